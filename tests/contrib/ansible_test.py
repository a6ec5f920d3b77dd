#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The Ansible module as an operator runs it: the example playbook with its
# variables file, by ansible-playbook on this machine, against the built
# program, on node directories in a scratch directory. The first run writes
# every node's file, a second run changes nothing, --check --diff reports a
# node whose file drifted and writes nothing, and records the program refuses
# (or a node directory that is not there) fail their items and leave every
# file as it was, and a save not confirmed fails its task, which reports the
# change.
# Arguments: the configmaker program and the source directory.
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

FIELDS = ("MasterPath", "MasterName", "SwapPath", "SwapName", "FilesToSwap", "TieToLast")
CAPACITIES = (32, 12, 32, 8, 2, 1)
# Node 3 starts with a file of one record, which the example empties.
NODE3_RECORD = dict(zip(FIELDS, ("C:\\OLD", "OLD.DAT", "C:\\OLD", "OLD", "1", "n")))
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, file=sys.stderr)


def ansible_environment(scratch, program, source):
    """Ansible with nothing from the home directory or /etc, and the built
    program first on PATH, where the module looks for it."""
    home = os.path.join(scratch, "home")
    os.mkdir(home)
    config = os.path.join(scratch, "ansible.cfg")
    open(config, "w").close()
    env = dict(os.environ)
    env.update(
        HOME=home,
        PATH=os.path.dirname(os.path.abspath(program)) + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
        ANSIBLE_CONFIG=config,
        ANSIBLE_LOCAL_TEMP=os.path.join(scratch, "ansible-local"),
        ANSIBLE_REMOTE_TEMP=os.path.join(scratch, "ansible-remote"),
        ANSIBLE_LIBRARY=os.path.join(source, "contrib", "ansible", "library"),
        ANSIBLE_RETRY_FILES_ENABLED="0",
        ANSIBLE_NOCOWS="1",
        ANSIBLE_HOST_KEY_CHECKING="0",
        ANSIBLE_STDOUT_CALLBACK="json",
        ANSIBLE_PYTHON_INTERPRETER="/usr/bin/python3",
    )
    return env


class Playbook:
    """The example playbook, run with extra options; each run's seconds kept."""

    def __init__(self, source, scratch, env):
        self.path = os.path.join(source, "contrib", "ansible", "configure-nodes.yml")
        self.root = os.path.join(scratch, "bbs")
        self.env = env
        self.seconds = []

    def run(self, *options):
        """The exit status and the module task's results, one per node."""
        command = ["ansible-playbook", "-i", "localhost,", "-c", "local", "-e", "bbs_root=" + self.root]
        start = time.monotonic()
        done = subprocess.run(command + list(options) + [self.path], env=self.env, capture_output=True, text=True)
        self.seconds.append(time.monotonic() - start)
        try:
            play = json.loads(done.stdout)["plays"][0]
            task = [t for t in play["tasks"] if t["task"]["name"] == "TOVALINE.CFG of each node"][0]
            results = task["hosts"]["localhost"]["results"]
        except (ValueError, KeyError, IndexError) as e:
            raise SystemExit("ansible-playbook %s: no task results (%s)\n%s\n%s" % (options, e, done.stdout, done.stderr))
        return done.returncode, dict((r["item"]["directory"], r) for r in results)


def shown(result):
    """A task result without the arguments Ansible echoes back."""
    return dict((k, v) for k, v in result.items() if k not in ("invocation", "item") and not k.startswith("_"))


def node_files(root):
    """Every file in the node directories: its bytes and modification time."""
    files = {}
    for top, _, names in os.walk(root):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                files[path] = (f.read(), os.stat(path).st_mtime_ns)
    return files


def record_bytes(record):
    """One record as the file holds it: each field a length byte, then its
    capacity of characters."""
    out = b""
    for field, capacity in zip(FIELDS, CAPACITIES):
        value = record[field].encode("ascii")
        out += bytes([len(value)]) + value.ljust(capacity, b" ")
    return out


def records_on_disk(program, directory):
    done = subprocess.run([program, "-C", directory, "--json"], capture_output=True, text=True)
    if done.returncode != 0:
        fail("configmaker -C %s --json: exit %d: %s" % (directory, done.returncode, done.stderr))
        return None
    return json.loads(done.stdout)["records"]


def diff_lines(records):
    return sorted('record %d %s: "%s"' % (n, f, r[f]) for n, r in enumerate(records, 1) for f in FIELDS)


def first_run(playbook, program):
    rc, results = playbook.run()
    if rc != 0:
        fail("first run: ansible-playbook exit %d" % rc)
    for directory, result in sorted(results.items()):
        wanted = result["item"]["records"]
        was = [NODE3_RECORD] if directory.endswith("node3") else []
        if not result.get("changed"):
            fail("first run: %s not reported changed" % directory)
        if result.get("before") != was or result.get("after") != wanted:
            fail("first run: %s before %s, after %s" % (directory, result.get("before"), result.get("after")))
        on_disk = records_on_disk(program, directory)
        if on_disk != wanted:
            fail("first run: %s holds %s, not %s" % (directory, on_disk, wanted))
    backup = os.path.join(playbook.root, "node3", "TL_CFG.BAK")
    if not os.path.exists(backup) or open(backup, "rb").read() != record_bytes(NODE3_RECORD):
        fail("first run: node3's old file is not its TL_CFG.BAK")
    return results


def second_run(playbook):
    before = node_files(playbook.root)
    rc, results = playbook.run()
    if rc != 0:
        fail("second run: ansible-playbook exit %d" % rc)
    for directory, result in sorted(results.items()):
        if result.get("changed") is not False or result.get("failed"):
            fail("second run: %s reported %s" % (directory, shown(result)))
    if node_files(playbook.root) != before:
        fail("second run: the node directories changed")


def check_mode_run(playbook, wanted):
    """Node 2's file drifts to node 1's records; --check --diff names node 2
    alone, with the drifted records before and its own after."""
    node1, node2 = (os.path.join(playbook.root, n) for n in ("node1", "node2"))
    shutil.copyfile(os.path.join(node1, "TOVALINE.CFG"), os.path.join(node2, "TOVALINE.CFG"))
    before = node_files(playbook.root)
    rc, results = playbook.run("--check", "--diff")
    if rc != 0:
        fail("check mode: ansible-playbook exit %d" % rc)
    for directory, result in sorted(results.items()):
        diff = result.get("diff", {})
        if directory != node2:
            if result.get("changed") is not False or diff.get("before") != diff.get("after"):
                fail("check mode: %s reported %s" % (directory, shown(result)))
            continue
        if result.get("changed") is not True:
            fail("check mode: the drifted %s not reported changed: %s" % (directory, shown(result)))
        header = os.path.join(node2, "TOVALINE.CFG")
        if diff.get("before_header") != header or diff.get("after_header") != header:
            fail("check mode: diff headers %s, %s" % (diff.get("before_header"), diff.get("after_header")))
        for side, records in (("before", wanted[node1]), ("after", wanted[node2])):
            if sorted(diff.get(side, "").splitlines()) != diff_lines(records):
                fail("check mode: the diff's %s is\n%s\nnot the lines of %s" % (side, diff.get(side), records))
    if node_files(playbook.root) != before:
        fail("check mode: the node directories changed")


# Items whose records the program refuses, each with the field names its
# lines must hold, and one whose directory is missing, with its exit status.
BAD_NODES = (
    ("node1", [dict(zip(FIELDS, ("C:\\BBS\\NODE1", "USERS DAT", "D:\\SWAP", "USERS", "7", "n")))],
     65, ("MasterName", "FilesToSwap")),
    ("node2", [dict(zip(FIELDS, ("C:\\BBS\\NODE2", "USERS.DAT", "E:\\SWAP", "USERS2", "2", "y")))],
     65, ("TieToLast",)),
    ("missing", [dict(zip(FIELDS, ("C:\\BBS", "USERS.DAT", "E:\\SWAP", "USERS", "2", "n")))],
     3, ()),
)


def refused_run(playbook, scratch):
    nodes = [dict(directory=os.path.join(playbook.root, n), records=r) for n, r, _, _ in BAD_NODES]
    extra = os.path.join(scratch, "bad-nodes.json")
    with open(extra, "w") as f:
        json.dump(dict(bbs_nodes=nodes), f)
    before = node_files(playbook.root)
    rc, results = playbook.run("-e", "@" + extra)
    if rc == 0:
        fail("refused records: ansible-playbook exit 0")
    for name, _, status, fields in BAD_NODES:
        result = results.get(os.path.join(playbook.root, name), {})
        lines = result.get("stderr_lines", [])
        msg = result.get("msg", "")
        if not result.get("failed") or result.get("changed") or result.get("rc") != status or not lines:
            fail("refused records: %s reported %s" % (name, shown(result)))
        missing = [text for text in list(fields) + lines if text not in msg]
        if missing:
            fail("refused records: %s: the task's message %r lacks %s" % (name, msg, missing))
    if node_files(playbook.root) != before:
        fail("refused records: the node directories changed")
    if os.path.exists(os.path.join(playbook.root, "missing")):
        fail("refused records: the missing node directory was made")


UNCONFIRMED_LINE = (
    "configmaker: TOVALINE.CFG: saved, but flushing the current directory failed "
    "(input/output error): the save may not last through a power loss"
)


def unconfirmed_run(playbook, program, scratch):
    """A save the program ends with 75 (in place, not confirmed): a stand-in
    binary runs the real program, then ends as a failed directory flush
    would. The task fails with the line and reports the change."""
    stand_in = os.path.join(scratch, "unconfirmed-configmaker")
    with open(stand_in, "w") as f:
        f.write('#!/bin/sh\n"%s" "$@" || exit\necho "%s" >&2\nexit 75\n' % (os.path.abspath(program), UNCONFIRMED_LINE))
    os.chmod(stand_in, 0o755)
    directory = os.path.join(playbook.root, "node2")
    play = os.path.join(scratch, "unconfirmed.yml")
    with open(play, "w") as f:
        json.dump(
            [
                dict(
                    hosts="all",
                    gather_facts=False,
                    tasks=[
                        dict(
                            name="unconfirmed",
                            configmaker_records=dict(directory=directory, binary=stand_in, records=[NODE3_RECORD]),
                        )
                    ],
                )
            ],
            f,
        )
    command = ["ansible-playbook", "-i", "localhost,", "-c", "local", play]
    done = subprocess.run(command, env=playbook.env, capture_output=True, text=True)
    try:
        result = json.loads(done.stdout)["plays"][0]["tasks"][0]["hosts"]["localhost"]
    except (ValueError, KeyError, IndexError) as e:
        fail("unconfirmed save: no task result (%s)\n%s\n%s" % (e, done.stdout, done.stderr))
        return
    if not result.get("failed") or result.get("changed") is not True or result.get("rc") != 75:
        fail("unconfirmed save: reported %s" % shown(result))
    if UNCONFIRMED_LINE not in result.get("msg", "") or result.get("after") != [NODE3_RECORD]:
        fail("unconfirmed save: the message or the records after: %s" % shown(result))
    if records_on_disk(program, directory) != [NODE3_RECORD]:
        fail("unconfirmed save: %s does not hold the new records" % directory)


def main(program, source):
    scratch = tempfile.mkdtemp(prefix="configmaker-ansible-")
    try:
        playbook = Playbook(source, scratch, ansible_environment(scratch, program, source))
        for node in ("node1", "node2", "node3"):
            os.makedirs(os.path.join(playbook.root, node))
        with open(os.path.join(playbook.root, "node3", "TOVALINE.CFG"), "wb") as f:
            f.write(record_bytes(NODE3_RECORD))
        # Each run starts from the files the one before it left.
        results = first_run(playbook, program)
        wanted = dict((d, r["item"]["records"]) for d, r in results.items())
        for run in (
            second_run,
            lambda p: check_mode_run(p, wanted),
            lambda p: refused_run(p, scratch),
            lambda p: unconfirmed_run(p, program, scratch),
        ):
            if failures:
                break
            run(playbook)
        print("ansible-playbook runs: %s seconds" % ", ".join("%.1f" % s for s in playbook.seconds))
    finally:
        shutil.rmtree(scratch)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
