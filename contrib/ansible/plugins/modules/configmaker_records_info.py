#!/usr/bin/python3
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: MIT
"""Reads the records of a TOVALINE.CFG through the installed configmaker, as
its --json gives them, for the tasks after it; changes nothing."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: configmaker_records_info
short_description: Read the file-swap records of a BBS node's TOVALINE.CFG
description:
  - Reads the C(TOVALINE.CFG) in I(directory) by running
    C(configmaker -C DIRECTORY --json) on the managed host, and returns its
    records as the program writes them, for later tasks.
  - A missing file holds no records. A file the editor would refuse (a
    partial record, more than 3 records, a file that cannot be read) fails
    the task with the program's words.
version_added: 1.1.0
author:
  - ConfigMaker authors (@configmaker)
options:
  directory:
    description:
      - The directory that holds C(TOVALINE.CFG), usually a BBS node's
        directory. It must exist.
    type: path
    required: true
  binary:
    description:
      - The configmaker program to run. A name without a slash is looked up on
        the managed host's C(PATH).
    type: path
    default: configmaker
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
    description: Reads in check mode as in any other; it never writes.
  diff_mode:
    support: none
  platform:
    platforms: posix
    description: Runs wherever configmaker runs, on the managed host.
requirements:
  - configmaker with C(--json) on the managed host
seealso:
  - module: configmaker.bbs.configmaker_records
"""

EXAMPLES = r"""
- name: Node 1's records
  configmaker.bbs.configmaker_records_info:
    directory: /srv/bbs/node1
  register: node1

- name: Node 2 made to swap what node 1 swaps
  configmaker.bbs.configmaker_records:
    directory: /srv/bbs/node2
    records: "{{ node1.records }}"
"""

RETURN = r"""
path:
  description: The configuration file, C(TOVALINE.CFG) in I(directory).
  returned: always
  type: str
  sample: /srv/bbs/node1/TOVALINE.CFG
records:
  description:
    - The records the file holds, record 1 first, every value a text in the
      characters C(configmaker --json) writes. Empty for a missing file.
  returned: success
  type: list
  elements: dict
  sample:
    - MasterPath: 'C:\BBS\NODE1'
      MasterName: USERS.DAT
      SwapPath: 'D:\SWAP'
      SwapName: USERS
      FilesToSwap: "3"
      TieToLast: n
rc:
  description: The program's exit status; the DOS error number for a file the editor would refuse.
  returned: when the program ran
  type: int
  sample: 0
stderr:
  description: The program's standard error, empty when it said nothing.
  returned: when the program ran
  type: str
  sample: "configmaker: TOVALINE.CFG: 150 bytes is not a whole number of 93-byte records"
stdout:
  description: The program's standard output, when it is not the outcome expected.
  returned: when the program's output cannot be read
  type: str
  sample: ""
stderr_lines:
  description: The program's standard error, one line an item.
  returned: when the program ran
  type: list
  elements: str
  sample:
    - "configmaker: TOVALINE.CFG: 150 bytes is not a whole number of 93-byte records"
"""

import os

from ansible_collections.configmaker.bbs.plugins.module_utils.configmaker import (
    CONFIG_NAME,
    ConfigmakerModule,
    check_text_options,
    fail_with_program,
    program_json,
    program_path,
    run_program,
)


def main():
    """Lists the records, or fails with the program's words."""
    module = ConfigmakerModule(
        argument_spec=dict(
            directory=dict(type="path", required=True),
            binary=dict(type="path", default="configmaker"),
        ),
        supports_check_mode=True,
    )
    check_text_options(module)
    directory = module.params["directory"]
    path = os.path.join(directory, CONFIG_NAME)
    rc, out, err = run_program(module, [program_path(module), "-C", directory, "--json"])
    if rc != 0:
        fail_with_program(module, "configmaker could not read %s (exit status %d)" % (path, rc), rc, err, path=path)
    listing = program_json(module, out, rc, (("records", list),))
    module.exit_json(changed=False, path=path, records=listing["records"], rc=rc, stderr=err, stderr_lines=err.splitlines())


if __name__ == "__main__":
    main()
