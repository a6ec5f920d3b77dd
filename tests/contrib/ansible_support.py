# SPDX-License-Identifier: MIT
# What the Ansible tests share: the collection built from the source tree
# and installed from its tarball, as an operator installs it; Ansible with
# nothing from the home directory or /etc; the playbooks' JSON results.
import json
import os
import subprocess
import sys

FIELDS = ("MasterPath", "MasterName", "SwapPath", "SwapName", "FilesToSwap", "TieToLast")
COLLECTION = "configmaker.bbs"
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, file=sys.stderr)


def collection_source(source):
    return os.path.join(source, "contrib", "ansible")


def run_galaxy(command, env):
    done = subprocess.run(["ansible-galaxy", "collection"] + command, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit("ansible-galaxy collection %s: exit %d\n%s\n%s" % (command, done.returncode, done.stdout, done.stderr))


def install_collection(source, scratch):
    """ansible-galaxy collection build, then install from the tarball into
    scratch/collections, offline; the collections directory."""
    built = os.path.join(scratch, "built")
    collections = os.path.join(scratch, "collections")
    home = os.path.join(scratch, "home")
    os.makedirs(home, exist_ok=True)
    config = os.path.join(scratch, "galaxy.cfg")
    open(config, "w").close()
    env = dict(os.environ, HOME=home, ANSIBLE_CONFIG=config)
    run_galaxy(["build", collection_source(source), "--output-path", built], env)
    tarballs = [name for name in os.listdir(built) if name.endswith(".tar.gz")]
    if len(tarballs) != 1:
        raise SystemExit("ansible-galaxy collection build left %s" % tarballs)
    run_galaxy(["install", "--offline", "-p", collections, os.path.join(built, tarballs[0])], env)
    return collections


def ansible_environment(scratch, collections, **settings):
    """Ansible with only the installed collection and the given settings."""
    home = os.path.join(scratch, "home")
    os.makedirs(home, exist_ok=True)
    config = os.path.join(scratch, "ansible.cfg")
    open(config, "w").close()
    env = dict(os.environ)
    env.update(
        HOME=home,
        ANSIBLE_CONFIG=config,
        ANSIBLE_COLLECTIONS_PATH=collections,
        ANSIBLE_LOCAL_TEMP=os.path.join(scratch, "ansible-local"),
        ANSIBLE_REMOTE_TEMP=os.path.join(scratch, "ansible-remote"),
        ANSIBLE_RETRY_FILES_ENABLED="0",
        ANSIBLE_NOCOWS="1",
        ANSIBLE_STDOUT_CALLBACK="json",
        ANSIBLE_PYTHON_INTERPRETER="/usr/bin/python3",
    )
    env.update(settings)
    return env


def task_results(stdout, task_name):
    """The named task's result for each host, from the json callback's
    output; None when the output holds none."""
    try:
        plays = json.loads(stdout)["plays"]
    except (ValueError, KeyError):
        return None
    for play in plays:
        for task in play["tasks"]:
            if task["task"]["name"] == task_name:
                return task["hosts"]
    return None


def shown(result):
    """A task result without the arguments Ansible echoes back."""
    return dict((k, v) for k, v in result.items() if k not in ("invocation", "item") and not k.startswith("_"))


def as_text(record):
    """A record as the program's JSON form has it, from YAML's values:
    FilesToSwap an integer or digits, TieToLast a boolean or y/n."""
    text = dict(record)
    if not isinstance(text["FilesToSwap"], str):
        text["FilesToSwap"] = str(text["FilesToSwap"])
    if isinstance(text["TieToLast"], bool):
        text["TieToLast"] = "y" if text["TieToLast"] else "n"
    return text


def records_on_disk(program, directory):
    done = subprocess.run([program, "-C", directory, "--json"], capture_output=True, text=True)
    if done.returncode != 0:
        fail("configmaker -C %s --json: exit %d: %s" % (directory, done.returncode, done.stderr))
        return None
    return json.loads(done.stdout)["records"]


def diff_lines(records):
    return sorted('record %d %s: "%s"' % (n, f, r[f]) for n, r in enumerate(records, 1) for f in FIELDS)
