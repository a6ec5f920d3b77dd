#!/usr/bin/python3
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: MIT
"""Makes a TOVALINE.CFG hold exactly the records given, through the installed
configmaker: the program checks the records against the editor's entry rules
and saves them with the editor's own save, so this module takes the records
as YAML gives them, hands them over in the program's JSON form and reports
what the program says."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: configmaker_records
short_description: Set the file-swap records of a BBS node's TOVALINE.CFG
description:
  - Makes the C(TOVALINE.CFG) in I(directory) hold exactly the records given,
    in the given order, by running C(configmaker -C DIRECTORY --apply FILE --json)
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
  - A value of the wrong kind (a list for a name, a number for a path, a
    field the record does not have) fails the task before the program runs,
    with a message naming the record and the field.
version_added: 1.1.0
author:
  - ConfigMaker authors (@configmaker)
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
      - An empty list leaves a file of no records; a null (an unset variable)
        fails the task.
      - Every text is in the characters C(configmaker --json) writes.
    type: list
    elements: dict
    required: true
    suboptions:
      MasterPath:
        description:
          - Path of the BBS master file, given in full (at most 32
            characters). Write DOS paths in single quotes (C('C:\BBS')), so
            that the backslashes stay.
        type: str
        required: true
      MasterName:
        description:
          - File name with extension of the BBS master file (at most 12).
        type: str
        required: true
      SwapPath:
        description:
          - Path of the BBS swap file, given in full (at most 32).
        type: str
        required: true
      SwapName:
        description:
          - Name of the BBS swap file (at most 8). A name of digits only is
            quoted (C("1234")), as YAML would read it as a number.
        type: str
        required: true
      FilesToSwap:
        description:
          - Number of files to swap, at most 5.
          - An integer (C(3)) or a text of decimal digits (C("3")).
        type: raw
        required: true
      TieToLast:
        description:
          - Whether the file is tied to the last one; always C(n) in record 1.
          - C(y) or C(n), or a boolean (C(true) is C(y), C(false) and YAML's
            C(no) are C(n)).
        type: raw
        required: true
  binary:
    description:
      - The configmaker program to run. A name without a slash is looked up on
        the managed host's C(PATH).
    type: path
    default: configmaker
  backup:
    description:
      - Before the records are saved over a file that holds others, keep a
        copy of it beside it, its name carrying the time of the copy, as
        M(ansible.builtin.copy) does. Its path is returned as I(backup_file).
      - The program keeps the previous file as C(TL_CFG.BAK) in any case; that
        one is replaced by the next save, the copy is not.
    type: bool
    default: false
  repair:
    description:
      - Replace a damaged C(TOVALINE.CFG) (one that is not a whole number of
        records, or holds more than 3) by the records given, keeping the
        damaged bytes as C(TL_CFG.BAK), by running the program with
        C(--repair).
      - Without it, a damaged file fails the task with the program's words
        and is left as it is.
    type: bool
    default: false
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - ansible.builtin.files
attributes:
  check_mode:
    support: full
    description: Runs the program with C(--dry-run), which makes the same checks and writes nothing.
  diff_mode:
    support: full
    description: >-
      The before and after texts hold one line per field, C(record N FIELD: "VALUE").
  platform:
    platforms: posix
    description: Runs wherever configmaker runs with C(--apply), on the managed host.
notes:
  - The owner, group and mode options apply to the saved C(TOVALINE.CFG); a
    change of them alone is reported as a change.
requirements:
  - configmaker with C(--apply) on the managed host (C(--repair) for I(repair))
seealso:
  - module: configmaker.bbs.configmaker_records_info
"""

EXAMPLES = r"""
- name: Two file swaps for node 1
  configmaker.bbs.configmaker_records:
    directory: /srv/bbs/node1
    records:
      - MasterPath: 'C:\BBS\NODE1'
        MasterName: USERS.DAT
        SwapPath: 'D:\SWAP'
        SwapName: USERS
        FilesToSwap: 3
        TieToLast: no
      - MasterPath: 'C:\BBS\NODE1'
        MasterName: MSGS.DAT
        SwapPath: 'D:\SWAP'
        SwapName: MSGS
        FilesToSwap: 1
        TieToLast: yes

- name: No file swaps at all on node 2, a copy of the old file kept
  configmaker.bbs.configmaker_records:
    directory: /srv/bbs/node2
    records: []
    backup: true

- name: Node 3's damaged file replaced, readable by the BBS group only
  configmaker.bbs.configmaker_records:
    directory: /srv/bbs/node3
    records: "{{ node3_records }}"
    repair: true
    group: bbs
    mode: "0640"
    binary: /opt/configmaker/bin/configmaker
"""

RETURN = r"""
path:
  description: The configuration file, C(TOVALINE.CFG) in I(directory).
  returned: when the program ran
  type: str
  sample: /srv/bbs/node1/TOVALINE.CFG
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
  description: The records the file holds now (in check mode, would hold), every value a text.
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
repaired:
  description: Whether a damaged file was (in check mode, would be) replaced; see I(repair).
  returned: success
  type: bool
  sample: false
backup_file:
  description: The copy of the file the records replaced, made for I(backup).
  returned: when I(backup) is true and the records replaced a file
  type: str
  sample: /srv/bbs/node1/TOVALINE.CFG.4142.2027-01-05@10:12:03~
bak_file:
  description: The program's own backup, C(TL_CFG.BAK), which the save made of the file it replaced.
  returned: when the save replaced a file
  type: str
  sample: /srv/bbs/node1/TL_CFG.BAK
diff:
  description: The records before and after as text, one line per field.
  returned: success, in diff mode
  type: dict
  contains:
    before:
      description: 'The records before, C(record N FIELD: "VALUE") a line.'
      type: str
    after:
      description: The records after, in the same form.
      type: str
    before_header:
      description: The configuration file's path.
      type: str
    after_header:
      description: The configuration file's path.
      type: str
  sample:
    before: "record 1 FilesToSwap: \"2\"\n"
    after: "record 1 FilesToSwap: \"3\"\n"
    before_header: /srv/bbs/node1/TOVALINE.CFG
    after_header: /srv/bbs/node1/TOVALINE.CFG
rc:
  description: >-
    The program's exit status; 65 when records break the entry rules, 75 when
    the records are saved but the save is not confirmed, 100 for a damaged
    file without I(repair).
  returned: when the program ran
  type: int
  sample: 0
stderr:
  description: The program's standard error, empty when it said nothing.
  returned: when the program ran
  type: str
  sample: |
    configmaker: /srv/bbs/node1/TOVALINE.CFG: /tmp/ansible-moduletmp-1799-x/records-e1.json: record 1: FilesToSwap is "7", more than 5
stdout:
  description: The program's standard output, when it is not the outcome expected.
  returned: when the program's output cannot be read
  type: str
  sample: ""
stderr_lines:
  description: The program's standard error, one problem or failure a line.
  returned: when the program ran
  type: list
  elements: str
  sample:
    - 'configmaker: /srv/bbs/node1/TOVALINE.CFG: /tmp/ansible-moduletmp-1799-x/records-e1.json: record 1: FilesToSwap is "7", more than 5'
"""

import json
import os
import re
import tempfile

from ansible_collections.configmaker.bbs.plugins.module_utils.configmaker import (
    BACKUP_NAME,
    CONFIG_NAME,
    FIELDS,
    ConfigmakerModule,
    check_text_options,
    fail_with_program,
    program_json,
    program_path,
    run_program,
    surrogate_problem,
)

RULE_PROBLEM_EXIT = 65
SAVE_UNCONFIRMED_EXIT = 75


class FieldError(Exception):
    """A value of the wrong kind for its field, with the reason."""


def described(value):
    """A value as a message shows it, with its YAML kind."""
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "the boolean %s" % ("true" if value else "false")
    if isinstance(value, (int, float)):
        return "the number %r" % value
    if isinstance(value, str):
        return json.dumps(value, ensure_ascii=False)
    return {dict: "a mapping", list: "a list"}.get(type(value), "a %s" % type(value).__name__)


def checked_text(text):
    """text itself, or a FieldError when the program cannot be given it."""
    problem = surrogate_problem(text)
    if problem:
        raise FieldError(problem)
    return text


def text_field(value):
    """A path or a name: a text, never a number YAML made of it."""
    if not isinstance(value, str):
        raise FieldError("is %s, not a text (quote it in YAML)" % described(value))
    return checked_text(value)


def files_to_swap(value):
    """The number of files: an integer, or a text of digits as it is."""
    # bool is an int to Python, but "FilesToSwap: yes" is no number.
    if isinstance(value, int) and not isinstance(value, bool):
        return str(value)
    if isinstance(value, str) and re.match(r"[0-9]*\Z", value):
        return value
    raise FieldError("is %s, not an integer or a text of digits" % described(value))


def tie_to_last(value):
    """y or n from a boolean; a text as it is, for the program to judge."""
    # YAML reads no, false and off as False: the n a person meant.
    if isinstance(value, bool):
        return "y" if value else "n"
    if isinstance(value, str):
        return checked_text(value)
    raise FieldError("is %s, not y, n or a boolean" % described(value))


# The record's fields as an argument_spec: each one required, of the kind its
# type converts to the text the program reads. program_records checks the
# records against it: Ansible's own check of suboptions would name the field
# but not the record, and lets a null through.
RECORD_OPTIONS = dict(
    MasterPath=dict(type=text_field, required=True),
    MasterName=dict(type=text_field, required=True),
    SwapPath=dict(type=text_field, required=True),
    SwapName=dict(type=text_field, required=True),
    FilesToSwap=dict(type=files_to_swap, required=True),
    TieToLast=dict(type=tie_to_last, required=True),
)


def program_record(number, record):
    """One record as the program's JSON form has it, or a FieldError naming
    the record and the field."""
    if not isinstance(record, dict):
        raise FieldError("record %d is %s, not a mapping of the fields %s" % (number, described(record), ", ".join(FIELDS)))
    unknown = [key for key in record if key not in RECORD_OPTIONS]
    if unknown:
        raise FieldError(
            "record %d: unknown field%s %s (the fields are %s)"
            % (number, "" if len(unknown) == 1 else "s", ", ".join(described(key) for key in unknown), ", ".join(FIELDS))
        )
    converted = {}
    for field, option in RECORD_OPTIONS.items():
        if field not in record:
            raise FieldError("record %d: %s is missing" % (number, field))
        try:
            converted[field] = option["type"](record[field])
        except FieldError as e:
            raise FieldError("record %d: %s %s" % (number, field, e)) from e
    return converted


def program_records(module):
    """The records option as the program's JSON form has them; a record or
    field of the wrong kind fails the task."""
    records = module.params["records"]
    if records is None:
        module.fail_json(msg="records is null: give the list of records, or [] for none")
    if not isinstance(records, list):
        module.fail_json(msg="records is %s, not a list of records" % described(records))
    try:
        return [program_record(number, record) for number, record in enumerate(records, 1)]
    except FieldError as e:
        return module.fail_json(msg=str(e))


def records_text(records):
    """The records as diff text: one line per field, each naming its record."""
    lines = []
    for number, record in enumerate(records, 1):
        for field in FIELDS:
            lines.append('record %d %s: "%s"\n' % (number, field, record.get(field, "")))
    return "".join(lines)


def document_file(module, records):
    """The records as a JSON document in the module's temporary directory:
    a file, so that a program that ends before it reads (a directory that is
    not there) is never written to through a closed pipe."""
    descriptor, path = tempfile.mkstemp(prefix="records-", suffix=".json", dir=module.tmpdir)
    with os.fdopen(descriptor, "wb") as f:
        f.write(json.dumps({"records": records}, ensure_ascii=False).encode("utf-8"))
    return path


def apply_records(module, command, document):
    """Runs the program; fails the task unless it saved or found nothing to
    change. Returns its outcome and standard error."""
    rc, out, err = run_program(module, command)
    if rc == RULE_PROBLEM_EXIT:
        fail_with_program(module, "the records break the entry rules", rc, err, document)
    if rc not in (0, SAVE_UNCONFIRMED_EXIT):
        # The program's line for a damaged file names its --repair.
        hint = " (repair: true gives it --repair)" if "--repair" in err and "--repair" not in command else ""
        fail_with_program(module, "configmaker failed with exit status %d%s" % (rc, hint), rc, err, document)
    outcome = program_json(module, out, rc, (("changed", bool), ("before", list), ("after", list)))
    return rc, outcome, err


def main():
    """Applies the records, with a backup copy first when asked, then the
    file arguments."""
    module = ConfigmakerModule(
        argument_spec=dict(
            directory=dict(type="path", required=True),
            # Checked by program_records, which names the record: a list
            # would turn a text into a list of it, and a dict of the
            # RECORD_OPTIONS would be checked without naming the record.
            records=dict(type="raw", required=True),
            binary=dict(type="path", default="configmaker"),
            backup=dict(type="bool", default=False),
            repair=dict(type="bool", default=False),
        ),
        add_file_common_args=True,
        supports_check_mode=True,
    )
    check_text_options(module)
    records = program_records(module)
    directory = module.params["directory"]
    path = os.path.join(directory, CONFIG_NAME)
    document = document_file(module, records)
    command = [program_path(module), "-C", directory, "--apply", document, "--json"]
    if module.params["repair"]:
        command.append("--repair")

    backup_file = None
    if module.check_mode:
        rc, outcome, err = apply_records(module, command + ["--dry-run"], document)
    elif module.params["backup"] and os.path.isfile(path):
        # The copy is made only when the save will replace the file: a dry
        # run first says whether it will.
        rc, outcome, err = apply_records(module, command + ["--dry-run"], document)
        if outcome["changed"]:
            # Removed again on every way out but a save that replaced the file.
            backup_file = module.backup_local(path)
            module.add_cleanup_file(backup_file)
            rc, outcome, err = apply_records(module, command, document)
            if outcome["changed"]:
                module.cleanup_files.remove(backup_file)
            else:
                module.do_cleanup_files()
                backup_file = None
    else:
        rc, outcome, err = apply_records(module, command, document)

    changed = outcome["changed"]
    result = dict(
        path=path,
        before=outcome["before"],
        after=outcome["after"],
        repaired=outcome.get("repaired") is True,
        rc=rc,
        stderr=err,
        stderr_lines=err.splitlines(),
    )
    if backup_file:
        result["backup_file"] = backup_file
    bak = os.path.join(directory, BACKUP_NAME)
    if changed and not module.check_mode and os.path.isfile(bak):
        result["bak_file"] = bak
    if rc == SAVE_UNCONFIRMED_EXIT:
        # The records are in place, so the task reports the change; it fails
        # because the save is not confirmed.
        module.fail_json(msg="the records are saved, but not confirmed: %s" % "; ".join(result["stderr_lines"]), changed=changed, **result)
    # The owner, group and mode of the saved file; in check mode, of the file
    # there is (a file still to be made would be made anyway).
    if os.path.isfile(path):
        changed = module.set_fs_attributes_if_different(module.load_file_common_arguments(module.params, path=path), changed)
    if module._diff:  # pylint: disable=protected-access  # how a module learns of diff mode
        result["diff"] = dict(
            before=records_text(outcome["before"]),
            after=records_text(outcome["after"]),
            before_header=path,
            after_header=path,
        )
    module.exit_json(changed=changed, **result)


if __name__ == "__main__":
    main()
