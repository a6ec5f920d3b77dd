# -*- coding: utf-8 -*-
# SPDX-License-Identifier: MIT
"""What the configmaker modules share: the record fields, the check of text
options, and running the program on the managed host and reading what it
says."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os

from ansible.module_utils.basic import AnsibleModule

FIELDS = ("MasterPath", "MasterName", "SwapPath", "SwapName", "FilesToSwap", "TieToLast")
CONFIG_NAME = "TOVALINE.CFG"
BACKUP_NAME = "TL_CFG.BAK"


def lone_surrogate(text):
    """The first character of text that UTF-8 cannot carry (half of a
    surrogate pair, as JSON's \\udc80 gives one), or None."""
    try:
        text.encode("utf-8")
    except UnicodeEncodeError as e:
        return text[e.start]
    return None


def surrogate_problem(text):
    """Why text cannot go to the program, or None."""
    bad = lone_surrogate(text)
    return None if bad is None else "holds U+%04X, half of a surrogate pair, which is no character" % ord(bad)


def check_text_options(module):
    """Fails the task when a text option holds what UTF-8 cannot carry."""
    for name, value in sorted(module.params.items()):
        problem = isinstance(value, str) and surrogate_problem(value)
        if problem:
            module.fail_json(msg="%s %s" % (name, problem))


class ConfigmakerModule(AnsibleModule):
    """AnsibleModule, but a text option with half of a surrogate pair fails
    the task naming the option: Ansible logs every text option as UTF-8
    before the module runs, which would end in a traceback."""

    def _log_invocation(self):
        check_text_options(self)
        super()._log_invocation()


def program_path(module):
    """The configmaker to run: the binary option, a bare name looked up on
    the managed host's PATH."""
    binary = module.params["binary"]
    if "/" not in binary:
        return module.get_bin_path(binary, required=True)
    if not (os.path.isfile(binary) and os.access(binary, os.X_OK)):
        module.fail_json(msg="binary: %s is not an executable file" % binary)
    return binary


def run_program(module, arguments):
    """The program's exit status, standard output and standard error lines.
    The arguments go as they are: a directory named with a $ or a ~ is not
    expanded. A byte of its output that is not UTF-8 must not cost the
    report."""
    rc, out, err = module.run_command(arguments, expand_user_and_vars=False, errors="replace")
    return rc, out, err


def fail_with_program(module, what, rc, err, document=None, **result):
    """Fails the task with the program's own lines in its message; the
    temporary document it was given, which the lines name and which is gone
    once the task ends, left out of the message."""
    lines = err.splitlines()
    said = [line.replace(document + ": ", "") for line in lines] if document else lines
    module.fail_json(
        msg="%s: %s" % (what, "; ".join(said) or "configmaker said nothing, exit status %d" % rc),
        rc=rc,
        stderr=err,
        stderr_lines=lines,
        **result
    )


def program_json(module, out, rc, keys):
    """The program's JSON object, with the given keys and their types."""
    try:
        result = json.loads(out)
        for key, kind in keys:
            if not isinstance(result[key], kind):
                raise ValueError("%s is not a %s" % (key, kind.__name__))
    except (ValueError, TypeError, KeyError) as e:
        module.fail_json(msg="configmaker printed no result that can be read (%s): %s" % (e, out), rc=rc, stdout=out)
    return result
