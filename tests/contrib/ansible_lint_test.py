#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The collection as its reviewers read it, installed from the tarball that
# ansible-galaxy builds from the source tree: ansible-doc shows each module's
# documentation, Debian's pylint and pycodestyle find nothing in its Python,
# and its version is the project's.
# Arguments: the source directory and the project's version.
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ansible_support import COLLECTION, ansible_environment, fail, failures, install_collection  # noqa: E402

MODULES = ("configmaker_records", "configmaker_records_info")


def run(command, env, name):
    done = subprocess.run(command, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        fail("%s: exit %d\n%s%s" % (name, done.returncode, done.stdout, done.stderr))
    return done.stdout


def main(source, version):
    missing = [tool for tool in ("ansible-doc", "pylint", "pycodestyle") if not shutil.which(tool)]
    if missing:
        raise SystemExit("not installed: %s (scripts/test installs ansible-core, pylint and pycodestyle)" % ", ".join(missing))
    scratch = tempfile.mkdtemp(prefix="configmaker-ansible-lint-")
    try:
        collections = install_collection(source, scratch)
        env = ansible_environment(scratch, collections)
        installed = os.path.join(collections, "ansible_collections", *COLLECTION.split("."))
        with open(os.path.join(installed, "MANIFEST.json")) as f:
            built = json.load(f)["collection_info"]["version"]
        if built != version:
            fail("the collection's version is %s, the project's %s (contrib/ansible/galaxy.yml)" % (built, version))

        for module in MODULES:
            name = "%s.%s" % (COLLECTION, module)
            text = run(["ansible-doc", name], env, "ansible-doc " + name)
            # ansible-doc reads a document it cannot parse as no document,
            # and says so only in a warning.
            for heading in ("OPTIONS", "EXAMPLES:", "RETURN VALUES:"):
                if heading not in text:
                    fail("ansible-doc %s shows no %s" % (name, heading))

        python = sorted(
            os.path.join(top, name) for top, _, names in os.walk(os.path.join(installed, "plugins")) for name in names if name.endswith(".py")
        )
        if not python:
            raise SystemExit("the installed collection holds no Python")
        rcfile = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ansible_pylintrc")
        # The modules import their module_utils as ansible_collections.*,
        # as Ansible runs them.
        lint_env = dict(env, PYTHONPATH=collections)
        run(["pylint", "--rcfile=" + rcfile, "--score=n"] + python, lint_env, "pylint")
        # Ansible's own settings: its modules' imports follow DOCUMENTATION.
        run(["pycodestyle", "--max-line-length=160", "--ignore=E402,W503,W504"] + python, env, "pycodestyle")
    finally:
        shutil.rmtree(scratch)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
