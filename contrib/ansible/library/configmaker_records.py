#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: MIT
# Makes a TOVALINE.CFG hold exactly the records given, through the installed
# configmaker: the program checks the records against the editor's entry
# rules and saves them with the editor's own save, so this module only hands
# the records over and reports what the program says.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: configmaker_records
short_description: Set the file-swap records of a BBS node's TOVALINE.CFG
description:
  - Makes the C(TOVALINE.CFG) in I(directory) hold exactly the records given,
    in the given order, by running C(configmaker -C DIRECTORY --apply - --json)
    on the managed host.
  - The program checks every record against the editor's entry rules before
    anything is written; a value the editor would refuse fails the task with
    the program's own lines, and the file is left as it was.
  - When the file already holds the records nothing is written and no backup
    is rotated; otherwise the old file is kept as C(TL_CFG.BAK), as after a
    save in the editor.
  - When the records are saved but the save is not confirmed (exit status 75,
    the directory could not be flushed afterwards), the task fails with the
    program's line and reports the change.
  - The values are checked by the program, not by this module; it only checks
    that each record is a mapping of the six text fields.
options:
  directory:
    description:
      - The directory that holds (or is to hold) C(TOVALINE.CFG), usually a
        BBS node's directory. It must exist.
    type: path
    required: true
  records:
    description:
      - The records the file is to hold, record 1 first; 0 to 3 of them.
      - An empty list leaves a file of no records.
      - Every value is text in the characters C(configmaker --json) writes;
        quote numbers in YAML (C("3"), not C(3)).
    type: list
    elements: dict
    required: true
    suboptions:
      MasterPath:
        description: Path of the BBS master file, given in full (at most 32 characters).
        type: str
        required: true
      MasterName:
        description: File name with extension of the BBS master file (at most 12).
        type: str
        required: true
      SwapPath:
        description: Path of the BBS swap file, given in full (at most 32).
        type: str
        required: true
      SwapName:
        description: Name of the BBS swap file (at most 8).
        type: str
        required: true
      FilesToSwap:
        description: Number of files to swap, decimal digits, at most 5.
        type: str
        required: true
      TieToLast:
        description: >-
          C(y) or C(n), whether the file is tied to the last one; always C(n) in record 1.
        type: str
        required: true
  binary:
    description:
      - The configmaker program to run. A name without a slash is looked up on
        the managed host's C(PATH).
    type: path
    default: configmaker
notes:
  - Check mode runs the program with C(--dry-run), which makes the same checks
    and writes nothing.
  - >-
    In diff mode the before and after texts hold one line per field,
    C(record N FIELD: "VALUE").
requirements:
  - configmaker with C(--apply) on the managed host
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
"""

EXAMPLES = r"""
- name: Two file swaps for node 1
  configmaker_records:
    directory: /srv/bbs/node1
    records:
      - MasterPath: 'C:\BBS\NODE1'
        MasterName: USERS.DAT
        SwapPath: 'D:\SWAP'
        SwapName: USERS
        FilesToSwap: "3"
        TieToLast: n
      - MasterPath: 'C:\BBS\NODE1'
        MasterName: MSGS.DAT
        SwapPath: 'D:\SWAP'
        SwapName: MSGS
        FilesToSwap: "1"
        TieToLast: y

- name: No file swaps at all on node 2
  configmaker_records:
    directory: /srv/bbs/node2
    records: []

- name: A configmaker that is not on PATH
  configmaker_records:
    directory: /srv/bbs/node3
    records: "{{ node3_records }}"
    binary: /opt/configmaker/bin/configmaker
"""

RETURN = r"""
before:
  description: The records the file held before, in the form of C(configmaker --json).
  returned: success
  type: list
  elements: dict
  sample:
    - MasterPath: 'C:\BBS\NODE1'
      MasterName: USERS.DAT
      SwapPath: 'D:\SWAP'
      SwapName: USERS
      FilesToSwap: "2"
      TieToLast: n
after:
  description: The records the file holds now (in check mode, would hold).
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
  description: The program's exit status; 65 when records break the entry rules, 75 when the records are saved but the save is not confirmed.
  returned: always
  type: int
  sample: 0
stderr_lines:
  description: The program's standard error, one problem or failure a line.
  returned: failure
  type: list
  elements: str
  sample:
    - 'configmaker: standard input: record 1: FilesToSwap is "7", more than 5'
"""

import json
import os
import subprocess

from ansible.module_utils.basic import AnsibleModule

FIELDS = ("MasterPath", "MasterName", "SwapPath", "SwapName", "FilesToSwap", "TieToLast")
CONFIG_NAME = "TOVALINE.CFG"
RULE_PROBLEM_EXIT = 65
SAVE_UNCONFIRMED_EXIT = 75


def records_text(records):
    """The records as diff text: one line per field, each naming its record."""
    lines = []
    for number, record in enumerate(records, 1):
        for field in FIELDS:
            lines.append('record %d %s: "%s"\n' % (number, field, record.get(field, "")))
    return "".join(lines)


def run_program(command, document):
    # The program may end before it reads the document (a directory that is
    # not there ends it at once): communicate() takes that as the answer
    # instead of failing on the closed pipe, as a plain write would.
    done = subprocess.run(command, input=document.encode("utf-8"), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def program_path(module, binary):
    if "/" not in binary:
        return module.get_bin_path(binary, required=True)
    if not (os.path.isfile(binary) and os.access(binary, os.X_OK)):
        module.fail_json(msg="%s is not an executable file" % binary)
    return binary


def main():
    field_spec = dict((field, dict(type="str", required=True)) for field in FIELDS)
    module = AnsibleModule(
        argument_spec=dict(
            directory=dict(type="path", required=True),
            records=dict(type="list", elements="dict", required=True, options=field_spec),
            binary=dict(type="path", default="configmaker"),
        ),
        supports_check_mode=True,
    )
    directory = module.params["directory"]
    records = [dict((field, record[field]) for field in FIELDS) for record in module.params["records"]]

    command = [program_path(module, module.params["binary"]), "-C", directory, "--apply", "-", "--json"]
    if module.check_mode:
        command.append("--dry-run")
    document = json.dumps({"records": records}, ensure_ascii=False)
    # The program's lines are UTF-8 or ASCII, as the host's locale has them;
    # a byte that is neither must not cost the report.
    rc, out, err = run_program(command, document)

    stderr_lines = err.splitlines()
    if rc == RULE_PROBLEM_EXIT:
        module.fail_json(
            msg="the records break the entry rules: %s" % "; ".join(stderr_lines),
            rc=rc,
            stderr=err,
            stderr_lines=stderr_lines,
        )
    if rc != 0 and rc != SAVE_UNCONFIRMED_EXIT:
        module.fail_json(
            msg="configmaker failed with exit status %d: %s" % (rc, "; ".join(stderr_lines)),
            rc=rc,
            stderr=err,
            stderr_lines=stderr_lines,
        )
    try:
        result = json.loads(out)
        changed, before, after = result["changed"], result["before"], result["after"]
        if not isinstance(changed, bool) or not isinstance(before, list) or not isinstance(after, list):
            raise ValueError("unexpected types")
    except (ValueError, TypeError, KeyError) as e:
        module.fail_json(msg="configmaker printed no result that can be read (%s): %s" % (e, out), rc=rc, stdout=out)

    outcome = dict(changed=changed, before=before, after=after, rc=rc)
    if rc == SAVE_UNCONFIRMED_EXIT:
        # The records are in place, so the task reports the change; it fails
        # because the save is not confirmed.
        outcome.update(stderr=err, stderr_lines=stderr_lines)
        module.fail_json(msg="the records are saved, but not confirmed: %s" % "; ".join(stderr_lines), **outcome)
    if module._diff:
        header = os.path.join(directory, CONFIG_NAME)
        outcome["diff"] = dict(
            before=records_text(before),
            after=records_text(after),
            before_header=header,
            after_header=header,
        )
    module.exit_json(**outcome)


if __name__ == "__main__":
    main()
