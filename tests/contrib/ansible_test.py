#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The Ansible collection as an operator runs it: built from the source tree
# and installed from its tarball, the example playbook with its variables
# file (YAML numbers and booleans as people write them), by ansible-playbook
# on this machine against the built program, on node directories in a
# scratch directory. The first run writes every node's file, a second run
# changes nothing, --check --diff reports a node whose file drifted and
# writes nothing; records the program refuses, values of the wrong kind and
# a node directory that is not there fail their items and leave every file
# as it was; a save not confirmed fails its task, which reports the change;
# backup, the file arguments, repair and the info module.
# Arguments: the configmaker program and the source directory.
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ansible_support import (  # noqa: E402
    FIELDS,
    as_text,
    ansible_environment,
    diff_lines,
    fail,
    failures,
    install_collection,
    records_on_disk,
    shown,
    task_results,
)

CAPACITIES = (32, 12, 32, 8, 2, 1)
# Node 3 starts with a file of one record, which the example empties.
NODE3_RECORD = dict(zip(FIELDS, ("C:\\OLD", "OLD.DAT", "C:\\OLD", "OLD", "1", "n")))


class Playbook:
    """The example playbook, run with extra options; each run's seconds kept."""

    def __init__(self, source, scratch, env):
        self.path = os.path.join(source, "contrib", "ansible", "examples", "configure-nodes.yml")
        self.scratch = scratch
        self.root = os.path.join(scratch, "bbs")
        self.env = env
        self.seconds = []

    def run(self, *options):
        """The exit status and the module task's results, one per node."""
        command = ["ansible-playbook", "-i", "localhost,", "-c", "local", "-e", "bbs_root=" + self.root]
        start = time.monotonic()
        done = subprocess.run(command + list(options) + [self.path], env=self.env, capture_output=True, text=True)
        self.seconds.append(time.monotonic() - start)
        hosts = task_results(done.stdout, "TOVALINE.CFG of each node")
        if not hosts:
            raise SystemExit("ansible-playbook %s: no task results\n%s\n%s" % (options, done.stdout, done.stderr))
        return done.returncode, dict((r["item"]["directory"], r) for r in hosts["localhost"]["results"])

    def tasks(self, tasks, *options):
        """A playbook of the given tasks on this machine: the exit status and
        each task's result by its name."""
        play = os.path.join(self.scratch, "tasks.json")
        with open(play, "w") as f:
            json.dump([dict(hosts="all", gather_facts=False, tasks=tasks)], f)
        command = ["ansible-playbook", "-i", "localhost,", "-c", "local"] + list(options) + [play]
        done = subprocess.run(command, env=self.env, capture_output=True, text=True)
        results = {}
        for task in tasks:
            hosts = task_results(done.stdout, task["name"])
            if hosts is None:
                raise SystemExit("%s: no result for %s\n%s\n%s" % (command, task["name"], done.stdout, done.stderr))
            results[task["name"]] = hosts["localhost"]
        return done.returncode, results


def node_files(root):
    """Every file in the node directories: its bytes, mode and modification time."""
    files = {}
    for top, _, names in os.walk(root):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                status = os.stat(path)
                files[path] = (f.read(), status.st_mode, status.st_mtime_ns)
    return files


def record_bytes(record):
    """One record as the file holds it: each field a length byte, then its
    capacity of characters."""
    out = b""
    for field, capacity in zip(FIELDS, CAPACITIES):
        value = record[field].encode("ascii")
        out += bytes([len(value)]) + value.ljust(capacity, b" ")
    return out


def first_run(playbook, program):
    rc, results = playbook.run()
    if rc != 0:
        fail("first run: ansible-playbook exit %d" % rc)
    for directory, result in sorted(results.items()):
        wanted = [as_text(r) for r in result["item"]["records"]]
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
    if results.get(os.path.join(playbook.root, "node3"), {}).get("bak_file") != backup:
        fail("first run: node3's result does not name %s" % backup)
    return dict((d, [as_text(r) for r in result["item"]["records"]]) for d, result in results.items())


def second_run(playbook):
    before = node_files(playbook.root)
    rc, results = playbook.run()
    if rc != 0:
        fail("second run: ansible-playbook exit %d" % rc)
    for directory, result in sorted(results.items()):
        if result.get("changed") is not False or result.get("failed") or "bak_file" in result:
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
    # Put back, for the runs after this one.
    playbook.run()


def record(*values):
    return dict(zip(FIELDS, values))


GOOD = record("C:\\BBS", "USERS.DAT", "E:\\SWAP", "USERS", 2, False)

# Items whose records the program refuses, each with the field names its
# lines must hold, and one whose directory is missing, with its exit status.
BAD_NODES = (
    ("node1", [record("C:\\BBS\\NODE1", "USERS DAT", "D:\\SWAP", "USERS", "7", "n")], 65, ("MasterName", "FilesToSwap")),
    ("node2", [record("C:\\BBS\\NODE2", "USERS.DAT", "E:\\SWAP", "USERS2", 2, True)], 65, ("TieToLast",)),
    ("node2", [record("C:\\BBS\\NODE2", "\u00c4PFEL.DAT", "E:\\SWAP", "USERS2", 2, False)], 65, ("MasterName",)),
    ("missing", [GOOD], 3, ()),
)


def refused_run(playbook):
    nodes = [dict(directory=os.path.join(playbook.root, n), records=r) for n, r, _, _ in BAD_NODES]
    extra = os.path.join(playbook.scratch, "bad-nodes.json")
    with open(extra, "w") as f:
        json.dump(dict(bbs_nodes=nodes), f)
    before = node_files(playbook.root)
    command = ["ansible-playbook", "-i", "localhost,", "-c", "local", "-e", "@" + extra, playbook.path]
    done = subprocess.run(command, env=playbook.env, capture_output=True, text=True)
    results = task_results(done.stdout, "TOVALINE.CFG of each node")["localhost"]["results"]
    if done.returncode == 0:
        fail("refused records: ansible-playbook exit 0")
    for (name, _, status, fields), result in zip(BAD_NODES, results):
        lines = result.get("stderr_lines", [])
        msg = result.get("msg", "")
        if not result.get("failed") or result.get("changed") or result.get("rc") != status or not lines:
            fail("refused records: %s reported %s" % (name, shown(result)))
        # The lines name the module's temporary document, which the
        # message leaves out: what they say of each record is in it.
        said = [line[line.index("record "):] if "record " in line else line for line in lines]
        missing = [text for text in list(fields) + said if text not in msg]
        if any(".json" in line for line in lines) and ".json" in msg:
            fail("refused records: %s: the message names the temporary document: %r" % (name, msg))
        if missing:
            fail("refused records: %s: the task's message %r lacks %s" % (name, msg, missing))
    if node_files(playbook.root) != before:
        fail("refused records: the node directories changed")
    if os.path.exists(os.path.join(playbook.root, "missing")):
        fail("refused records: the missing node directory was made")


# Arguments the module refuses before the program runs, each with what its
# message must say: the record and the field, or the option. The lone
# surrogates reach the playbook as JSON's \u escapes; the last two cases
# come from extra variables (WRONG_VARIABLES), as a JSON document of them
# or a variable set to null gives them.
WRONG_KINDS = (
    (dict(records=None), ("records is null",)),
    (dict(records=dict(GOOD)), ("records is a mapping, not a list",)),
    (dict(records=[GOOD, "USERS.DAT"]), ("record 2 is", "not a mapping")),
    (dict(records=[dict(GOOD, Comment="x")]), ("record 1", 'unknown field "Comment"')),
    (dict(records=[GOOD, dict((k, v) for k, v in GOOD.items() if k != "SwapName")]), ("record 2", "SwapName is missing")),
    (dict(records=[dict(GOOD, TieToLast=7)]), ("record 1", "TieToLast is the number 7")),
    (dict(records=[dict(GOOD, TieToLast=None)]), ("record 1", "TieToLast is null")),
    (dict(records=[GOOD, dict(GOOD, FilesToSwap="3 files")]), ("record 2", 'FilesToSwap is "3 files"')),
    (dict(records=[dict(GOOD, FilesToSwap=True)]), ("record 1", "FilesToSwap is the boolean true")),
    (dict(records=[dict(GOOD, FilesToSwap=2.5)]), ("record 1", "FilesToSwap is the number 2.5")),
    (dict(records=[dict(GOOD, MasterName=["USERS.DAT"])]), ("record 1", "MasterName is a list")),
    (dict(records=[dict(GOOD, SwapName=1234)]), ("record 1", "SwapName is the number 1234", "quote")),
    (dict(records=[dict(GOOD, TieToLast="\ud800")]), ("record 1", "TieToLast", "U+D800")),
    (dict(records=[dict(GOOD, **{"Comment\udc80": "x"})]), ("record 1", "unknown field")),
    (dict(directory="/srv/\udcff", records=[GOOD]), ("directory", "U+DCFF")),
    (dict(records=[GOOD], owner="bbs\udcff"), ("owner", "U+DCFF")),
    (dict(records=[GOOD], binary="/nonexistent/configmaker"), ("binary", "/nonexistent/configmaker")),
    (dict(records=[GOOD], binary="configmaker-not-installed"), ("configmaker-not-installed",)),
    (dict(records="{{ fleet_records }}"), ("record 3", "SwapPath", "U+DC80")),
    (dict(records="{{ unset_records }}"), ("records is",)),
)
WRONG_VARIABLES = dict(fleet_records=[GOOD, GOOD, dict(GOOD, SwapPath="D:\\\udc80")], unset_records=None)


def wrong_kinds_run(playbook):
    node1 = os.path.join(playbook.root, "node1")
    tasks = []
    for number, (arguments, _) in enumerate(WRONG_KINDS):
        arguments = dict(dict(directory=node1), **arguments)
        tasks.append({"name": "wrong kind %d" % number, "ignore_errors": True, "configmaker.bbs.configmaker_records": arguments})
    extra = os.path.join(playbook.scratch, "wrong-kinds.json")
    with open(extra, "w") as f:
        json.dump(WRONG_VARIABLES, f)
    before = node_files(playbook.root)
    _, results = playbook.tasks(tasks, "-e", "@" + extra)
    for task, (arguments, words) in zip(tasks, WRONG_KINDS):
        result = results[task["name"]]
        msg = result.get("msg", "")
        missing = [w for w in words if w not in msg]
        if not result.get("failed") or result.get("changed") or "exception" in result or "rc" in result or missing:
            fail("wrong kinds: %s: reported %s, its message lacking %s" % (arguments, shown(result), missing))
    if node_files(playbook.root) != before:
        fail("wrong kinds: the node directories changed")


UNCONFIRMED_LINE = (
    "configmaker: TOVALINE.CFG: saved, but flushing the current directory failed "
    "(input/output error): the save may not last through a power loss"
)


def unconfirmed_run(playbook, program):
    """A save the program ends with 75 (in place, not confirmed): a stand-in
    binary runs the real program, then ends as a failed directory flush
    would. The task fails with the line and reports the change."""
    stand_in = os.path.join(playbook.scratch, "unconfirmed-configmaker")
    with open(stand_in, "w") as f:
        f.write('#!/bin/sh\n"%s" "$@" || exit\necho "%s" >&2\nexit 75\n' % (os.path.abspath(program), UNCONFIRMED_LINE))
    os.chmod(stand_in, 0o755)
    directory = os.path.join(playbook.root, "node2")
    task = {
        "name": "unconfirmed",
        "configmaker.bbs.configmaker_records": dict(directory=directory, binary=stand_in, records=[NODE3_RECORD]),
    }
    _, results = playbook.tasks([task])
    result = results["unconfirmed"]
    if not result.get("failed") or result.get("changed") is not True or result.get("rc") != 75:
        fail("unconfirmed save: reported %s" % shown(result))
    if UNCONFIRMED_LINE not in result.get("msg", "") or result.get("after") != [NODE3_RECORD]:
        fail("unconfirmed save: the message or the records after: %s" % shown(result))
    if records_on_disk(program, directory) != [NODE3_RECORD]:
        fail("unconfirmed save: %s does not hold the new records" % directory)


def backup_and_mode_run(playbook):
    """backup: a timestamped copy of the replaced file beside it, only when
    the file is replaced; the mode applied to the saved file and reported as
    a change when it alone changes."""
    directory = os.path.join(playbook.root, "node1")
    path = os.path.join(directory, "TOVALINE.CFG")
    old = open(path, "rb").read()
    os.chmod(path, 0o644)

    def task(name, records, **options):
        arguments = dict(directory=directory, records=records, backup=True, **options)
        return {"name": name, "configmaker.bbs.configmaker_records": arguments}

    _, results = playbook.tasks(
        [
            task("replaced", [GOOD]),
            task("unchanged", [GOOD]),
            task("mode alone", [GOOD], mode="0640"),
            task("mode kept", [GOOD], mode="0640"),
        ]
    )
    replaced = results["replaced"]
    copy = replaced.get("backup_file", "")
    if not replaced.get("changed") or os.path.dirname(copy) != directory:
        fail("backup: the replacing save reported %s" % shown(replaced))
    elif not re.match(r"TOVALINE\.CFG\.\d+\.\d{4}-\d\d-\d\d@\d\d:\d\d:\d\d~\Z", os.path.basename(copy)):
        fail("backup: %s is not named as a timestamped copy" % copy)
    elif open(copy, "rb").read() != old:
        fail("backup: %s does not hold the replaced file" % copy)
    if replaced.get("bak_file") != os.path.join(directory, "TL_CFG.BAK"):
        fail("backup: bak_file is %s" % replaced.get("bak_file"))
    for name, changed in (("unchanged", False), ("mode alone", True), ("mode kept", False)):
        result = results[name]
        if result.get("changed") is not changed or "backup_file" in result or result.get("failed"):
            fail("backup: the %s save reported %s" % (name, shown(result)))
    if stat.S_IMODE(os.stat(path).st_mode) != 0o640:
        fail("mode: %s is %o" % (path, stat.S_IMODE(os.stat(path).st_mode)))
    copies = [n for n in os.listdir(directory) if n.startswith("TOVALINE.CFG.")]
    if copies != [os.path.basename(copy)]:
        fail("backup: copies %s" % copies)


def info_run(playbook, program):
    """The info module reads a node's records, in check mode too, and fails
    on a damaged file with the program's words."""
    node1, node2 = (os.path.join(playbook.root, n) for n in ("node1", "node2"))
    damaged = os.path.join(playbook.scratch, "damaged")
    os.mkdir(damaged)
    with open(os.path.join(damaged, "TOVALINE.CFG"), "wb") as f:
        f.write(bytes(150))
    said = subprocess.run([program, "-C", damaged, "--json"], capture_output=True, text=True)

    def task(name, directory):
        return {"name": name, "ignore_errors": True, "configmaker.bbs.configmaker_records_info": dict(directory=directory)}

    for options in ((), ("--check",)):
        _, results = playbook.tasks([task("node1", node1), task("node2", node2), task("damaged", damaged)], *options)
        for name, directory in (("node1", node1), ("node2", node2)):
            result = results[name]
            if result.get("changed") or result.get("records") != records_on_disk(program, directory):
                fail("info %s: %s reported %s" % (options, name, shown(result)))
        result = results["damaged"]
        lines = said.stderr.splitlines()
        if not result.get("failed") or result.get("rc") != said.returncode or result.get("stderr_lines") != lines:
            fail("info %s: the damaged file reported %s, the program %d %s" % (options, shown(result), said.returncode, lines))
        elif not lines or lines[0] not in result.get("msg", ""):
            fail("info %s: the damaged file's message %r" % (options, result.get("msg")))


def repair_run(playbook, program):
    """A damaged file (150 bytes, 4 records) fails the task with the
    program's words; repair: true replaces it, keeps the damaged bytes as
    TL_CFG.BAK and says so."""
    for name, damage in (("partial", bytes(150)), ("four records", record_bytes(NODE3_RECORD) * 4)):
        directory = os.path.join(playbook.scratch, "damaged-" + name.replace(" ", "-"))
        os.mkdir(directory)
        with open(os.path.join(directory, "TOVALINE.CFG"), "wb") as f:
            f.write(damage)
        said = subprocess.run([program, "-C", directory, "--json"], capture_output=True, text=True)

        def task(label, **options):
            arguments = dict(directory=directory, records=[GOOD], **options)
            return {"name": label, "ignore_errors": True, "configmaker.bbs.configmaker_records": arguments}

        _, results = playbook.tasks([task("as it is"), task("checked", repair=True)], "--check")
        _, results2 = playbook.tasks([task("repaired", repair=True), task("again", repair=True)])
        results.update(results2)
        refused = results["as it is"]
        lines = said.stderr.splitlines()
        msg = refused.get("msg", "")
        if not refused.get("failed") or refused.get("rc") != said.returncode or not lines or lines[0] not in msg or "repair: true" not in msg:
            fail("repair, %s: without repair the task reported %s, the program %s" % (name, shown(refused), lines))
        for label, changed, repaired in (("checked", True, True), ("repaired", True, True), ("again", False, False)):
            result = results[label]
            if result.get("failed") or result.get("changed") is not changed or result.get("repaired") is not repaired:
                fail("repair, %s: the %s task reported %s" % (name, label, shown(result)))
        if records_on_disk(program, directory) != [as_text(GOOD)]:
            fail("repair, %s: the file does not hold the records" % name)
        backup = os.path.join(directory, "TL_CFG.BAK")
        if not os.path.isfile(backup) or open(backup, "rb").read() != damage:
            fail("repair, %s: TL_CFG.BAK does not hold the damaged bytes" % name)


def main(program, source):
    scratch = tempfile.mkdtemp(prefix="configmaker-ansible-")
    try:
        program = os.path.abspath(program)
        # The built program first on PATH, where the module looks for it.
        path = os.path.dirname(program) + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
        env = ansible_environment(scratch, install_collection(source, scratch), PATH=path)
        playbook = Playbook(source, scratch, env)
        for node in ("node1", "node2", "node3"):
            os.makedirs(os.path.join(playbook.root, node))
        with open(os.path.join(playbook.root, "node3", "TOVALINE.CFG"), "wb") as f:
            f.write(record_bytes(NODE3_RECORD))
        # Each run starts from the files the one before it left.
        wanted = first_run(playbook, program)
        for run in (
            second_run,
            lambda p: check_mode_run(p, wanted),
            refused_run,
            wrong_kinds_run,
            lambda p: unconfirmed_run(p, program),
            backup_and_mode_run,
            lambda p: info_run(p, program),
            lambda p: repair_run(p, program),
        ):
            if failures:
                break
            run(playbook)
        print("ansible-playbook runs of the example: %s seconds" % ", ".join("%.1f" % s for s in playbook.seconds))
    finally:
        shutil.rmtree(scratch)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
