#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The collection over real ssh to 20 nodes, several at once: an sshd of the
# test's own on the loopback (tests/contrib/ssh_fleet.py), one inventory host
# per node directory, each node's records in its host_vars, written as a
# person writes YAML. The first run changes every node, the second none;
# --check --diff after some nodes' records changed reports those, with the
# diff, and writes nothing; a node whose directory becomes unwritable during
# a run fails with the program's words while every other node is right; the
# run after it repairs that node alone.
# Arguments: the configmaker program and the source directory.
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ansible_support import diff_lines, fail, failures, install_collection, records_on_disk, shown, task_results  # noqa: E402
from ssh_fleet import TASK, Fleet, node_name  # noqa: E402

NODES = 20
FORKS = 8
# The nodes whose records change after the second run, and the node whose
# directory is made unwritable.
CHANGED = (3, 8, 13, 20)
BROKEN = 13


class Unwritable:
    """Makes a node directory unwritable to the program, as its user. Root
    writes through directory modes, so as root the directory is made
    immutable (chattr +i) where the file system lets it; else the
    directory is replaced by a file of its name. Undone by restore()."""

    def __init__(self, scratch):
        self.way = "chmod"
        if os.geteuid() == 0:
            probe = os.path.join(scratch, "immutable-probe")
            os.mkdir(probe)
            made = subprocess.run(["chattr", "+i", probe], capture_output=True).returncode == 0
            if made:
                subprocess.run(["chattr", "-i", probe], check=True)
            os.rmdir(probe)
            self.way = "chattr" if made else "file"
        self.broken = None

    def play(self, directory):
        """A play that makes the directory unwritable, for the node alone."""
        commands = dict(
            chmod=["chmod", "a-w", directory],
            chattr=["chattr", "+i", directory],
            file=["sh", "-c", 'mv "$1" "$1.away" && : >"$1"', "sh", directory],
        )[self.way]
        self.broken = directory
        return dict(
            name="the node's directory made unwritable",
            hosts=node_name(BROKEN),
            gather_facts=False,
            tasks=[{"name": "unwritable", "ansible.builtin.command": dict(argv=commands)}],
        )

    def restore(self):
        directory, self.broken = self.broken, None
        if directory is None:
            return
        if self.way == "chmod":
            os.chmod(directory, 0o755)
        elif self.way == "chattr":
            subprocess.run(["chattr", "-i", directory], check=True)
        elif os.path.isfile(directory):
            os.remove(directory)
            os.rename(directory + ".away", directory)


def node_files(fleet):
    files = {}
    for number in fleet.numbers():
        path = os.path.join(fleet.directory(number), "TOVALINE.CFG")
        if os.path.exists(path):
            with open(path, "rb") as f:
                files[path] = (f.read(), os.stat(path).st_mtime_ns)
    return files


def results(fleet, label, stdout, stderr):
    hosts = task_results(stdout, TASK)
    if hosts is None or sorted(hosts) != [node_name(n) for n in fleet.numbers()]:
        raise SystemExit("%s: not every node's result\n%s\n%s" % (label, stdout[-4000:], stderr[-4000:]))
    return hosts


def check_nodes(fleet, label, hosts, changed, failed=()):
    """Every node reports the change expected of it, and holds its records."""
    for number in fleet.numbers():
        result = hosts[node_name(number)]
        if number in failed:
            continue
        if result.get("failed") or result.get("changed") is not (number in changed):
            fail("%s: %s reported %s" % (label, node_name(number), shown(result)))
        if records_on_disk(fleet.program, fleet.directory(number)) != fleet.expected(number):
            fail("%s: %s does not hold its records" % (label, node_name(number)))


def first_and_second_runs(fleet):
    for label, changed in (("first run", set(fleet.numbers())), ("second run", set())):
        before = node_files(fleet)
        rc, seconds, out, err = fleet.run()
        if rc != 0:
            fail("%s: ansible-playbook exit %d" % (label, rc))
        check_nodes(fleet, label, results(fleet, label, out, err), changed)
        if not changed and node_files(fleet) != before:
            fail("second run: the node files changed")
        print("%s over ssh, %d nodes, %d forks: %.1f s" % (label, fleet.count, fleet.forks, seconds))
    # Every node came in through the test's sshd, each on a connection of its own.
    logins = fleet.logins()
    if logins < fleet.count:
        fail("sshd let in %d connections for %d nodes" % (logins, fleet.count))


def check_diff_run(fleet):
    """Some nodes' records change in their host_vars: --check --diff shows
    them as changes, with the diff, and writes nothing."""
    was = dict((n, fleet.expected(n)) for n in CHANGED)
    for number in CHANGED:
        fleet.write_host_vars(number, 1)
    before = node_files(fleet)
    rc, _, out, err = fleet.run("--check", "--diff")
    if rc != 0:
        fail("check mode: ansible-playbook exit %d" % rc)
    hosts = results(fleet, "check mode", out, err)
    for number in fleet.numbers():
        result = hosts[node_name(number)]
        diff = result.get("diff", {})
        if result.get("failed") or result.get("changed") is not (number in CHANGED):
            fail("check mode: %s reported %s" % (node_name(number), shown(result)))
        elif number in CHANGED:
            for side, records in (("before", was[number]), ("after", fleet.expected(number))):
                if sorted(diff.get(side, "").splitlines()) != diff_lines(records):
                    fail("check mode: %s's diff %s is %r" % (node_name(number), side, diff.get(side)))
    if node_files(fleet) != before:
        fail("check mode: the node files changed")


def program_words(fleet, number):
    """What the program itself says when it saves node number's records
    into its directory as it is now."""
    document = os.path.join(fleet.scratch, "expected.json")
    with open(document, "w") as f:
        json.dump(dict(records=fleet.expected(number)), f)
    said = subprocess.run([fleet.program, "-C", fleet.directory(number), "--apply", document], capture_output=True, text=True)
    return said.returncode, said.stderr.splitlines()


def unwritable_run(fleet, unwritable):
    """A play ahead of the fleet's makes one node's directory unwritable:
    that node fails with the program's words, every other changed node is
    changed and every node right. The run after it repairs the node."""
    playbook = os.path.join(fleet.scratch, "unwritable.yml")
    with open(playbook, "w") as f:
        json.dump([unwritable.play(fleet.directory(BROKEN)), {"import_playbook": fleet.playbook}], f)
    rc, _, out, err = fleet.run(playbook=playbook)
    if rc == 0:
        fail("unwritable: ansible-playbook exit 0")
    hosts = results(fleet, "unwritable", out, err)
    status, words = program_words(fleet, BROKEN)
    result = hosts[node_name(BROKEN)]
    if status == 0 or not words:
        fail("unwritable (%s): the program saved into the directory: %d %s" % (unwritable.way, status, words))
    if not result.get("failed") or result.get("rc") != status or result.get("stderr_lines") != words:
        fail("unwritable: %s reported %s, the program says %d %s" % (node_name(BROKEN), shown(result), status, words))
    elif any(line not in result.get("msg", "") for line in words):
        fail("unwritable: %s's message %r lacks the program's %s" % (node_name(BROKEN), result.get("msg"), words))
    check_nodes(fleet, "unwritable", hosts, set(CHANGED) - {BROKEN}, failed={BROKEN})
    print("unwritable (%s): %s: %s" % (unwritable.way, node_name(BROKEN), result.get("msg")))

    unwritable.restore()
    rc, _, out, err = fleet.run()
    if rc != 0:
        fail("after unwritable: ansible-playbook exit %d" % rc)
    check_nodes(fleet, "after unwritable", results(fleet, "after unwritable", out, err), {BROKEN})


def main(program, source):
    # A test killed by its timeout still stops its sshd and removes its files.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended by SIGTERM"))
    scratch = tempfile.mkdtemp(prefix="configmaker-ssh-")
    fleet = None
    unwritable = None
    try:
        fleet = Fleet(scratch, program, install_collection(source, scratch), NODES, FORKS)
        unwritable = Unwritable(scratch)
        fleet.start()
        for run in (
            first_and_second_runs,
            check_diff_run,
            lambda f: unwritable_run(f, unwritable),
        ):
            if failures:
                break
            run(fleet)
    finally:
        if unwritable:
            unwritable.restore()
        if fleet:
            fleet.stop()
        shutil.rmtree(scratch)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
