#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The Ansible collection over ssh to a fleet of nodes, timed: for each count
# of nodes, an sshd of the benchmark's own on the loopback and one inventory
# host per node directory (tests/contrib/ssh_fleet.py), then a first run
# (every node changed) and a second (none), each a playbook of three tasks:
# a ping that opens every node's connection, configmaker_records, and
# ansible.builtin.copy of a 372-byte file into the same node directories.
# Prints each run's wall time and each task's, with the task's time per
# node (its wall time over the count of nodes, the forks working at once).
# Run:
#   python3 bench/ansible_fleet_bench.py build/configmaker [--forks N] [COUNT...]
# (COUNT 20 and 100 unless given; forks 10.) Everything it makes is in a
# scratch directory it removes.
import argparse
import datetime
import json
import os
import shutil
import signal
import sys
import tempfile

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "tests", "contrib"))
from ansible_support import install_collection  # noqa: E402
from ssh_fleet import TASK, Fleet  # noqa: E402

COPY_TASK = "a 372-byte file"
PLAYBOOK = """\
- name: File swaps of the BBS nodes, and a file copied beside them
  hosts: bbs_nodes
  gather_facts: false
  tasks:
    - name: connection
      ansible.builtin.ping:
    - name: %s
      configmaker.bbs.configmaker_records:
        directory: "{{ bbs_directory }}"
        records: "{{ bbs_records }}"
        binary: "{{ configmaker_binary }}"
    - name: %s
      ansible.builtin.copy:
        src: %%s
        dest: "{{ bbs_directory }}/COPY.BIN"
        mode: "0644"
""" % (TASK, COPY_TASK)


def seconds(duration):
    start, end = (datetime.datetime.fromisoformat(duration[k].rstrip("Z")) for k in ("start", "end"))
    return (end - start).total_seconds()


def task_times(stdout):
    """Each task's wall time, and whether every node came out as expected."""
    play = json.loads(stdout)["plays"][0]
    times = {}
    for task in play["tasks"]:
        hosts = task["hosts"].values()
        times[task["task"]["name"]] = (
            seconds(task["task"]["duration"]),
            sum(1 for r in hosts if r.get("changed")),
            sum(1 for r in hosts if r.get("failed")),
        )
    return times


def bench(program, source, count, forks):
    scratch = tempfile.mkdtemp(prefix="configmaker-fleet-bench-")
    fleet = None
    try:
        fleet = Fleet(scratch, program, install_collection(source, scratch), count, forks)
        payload = os.path.join(scratch, "payload.bin")
        with open(payload, "wb") as f:
            f.write(bytes(i % 251 for i in range(372)))
        playbook = os.path.join(scratch, "bench.yml")
        with open(playbook, "w") as f:
            f.write(PLAYBOOK % payload)
        fleet.start()
        for label in ("first run", "second run"):
            rc, wall, out, err = fleet.run(playbook=playbook)
            if rc != 0:
                raise SystemExit("%s, %d nodes: ansible-playbook exit %d\n%s\n%s" % (label, count, rc, out[-3000:], err[-3000:]))
            times = task_times(out)
            print("%d nodes, %d forks, %s: %.2f s" % (count, forks, label, wall))
            for name in ("connection", TASK, COPY_TASK):
                took, changed, failed = times[name]
                print(
                    "    %-26s %6.2f s, %5.1f ms a node (%d changed, %d failed)"
                    % (name, took, 1000 * took / count, changed, failed)
                )
    finally:
        if fleet:
            fleet.stop()
        shutil.rmtree(scratch)


def main():
    parser = argparse.ArgumentParser(description="The Ansible collection over ssh to a fleet of nodes, timed.")
    parser.add_argument("program")
    parser.add_argument("counts", nargs="*", type=int, default=[20, 100])
    parser.add_argument("--forks", type=int, default=10)
    arguments = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended by SIGTERM"))
    for count in arguments.counts:
        bench(arguments.program, top, count, arguments.forks)


if __name__ == "__main__":
    main()
