# SPDX-License-Identifier: MIT
# A fleet of BBS nodes behind a real sshd, for the tests and the benchmark:
# sshd from openssh-server on a free loopback port, with a host key of its
# own and one key it lets in, for the current user; one inventory host per
# node, each with its directory and its records in host_vars; and the
# playbook a fleet owner writes for it. Every file is in the scratch
# directory given; stop() ends sshd, its sessions and the clients' master
# connections.
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import time

from ansible_support import ansible_environment

SSHD = "/usr/sbin/sshd"
# sshd as root insists on its privilege-separation directory, which Debian's
# service makes at boot; a machine that never started the service lacks it.
PRIVSEP_DIR = "/run/sshd"
PR_SET_PDEATHSIG = 1
SANITIZER_SETTINGS = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
TASK = "TOVALINE.CFG of the node"

PLAYBOOK = """\
- name: File swaps of the BBS nodes
  hosts: bbs_nodes
  gather_facts: false
  tasks:
    - name: %s
      configmaker.bbs.configmaker_records:
        directory: "{{ bbs_directory }}"
        records: "{{ bbs_records }}"
        binary: "{{ configmaker_binary }}"
""" % TASK


def die_with_parent():
    """Run in the child before sshd starts: sshd gets SIGTERM when the test
    ends, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def node_name(number):
    return "node%03d" % number


def node_records(number, generation=0):
    """Node number's records as the program's JSON form has them: 1 to 3,
    different on every node; another generation changes FilesToSwap."""
    records = []
    for index in range(1, number % 3 + 2):
        records.append(
            dict(
                MasterPath="C:\\BBS\\N%03d" % number,
                MasterName="F%d.DAT" % index,
                SwapPath="D:\\SWAP\\N%03d" % number,
                SwapName="S%03d" % number,
                FilesToSwap=str((number + index + generation) % 5 + 1),
                TieToLast="n" if index == 1 or number % 2 else "y",
            )
        )
    return records


def records_yaml(records):
    """Records as a person writes them in YAML: FilesToSwap a number,
    TieToLast yes or no, the paths in single quotes."""
    if not records:
        return ["bbs_records: []"]
    lines = ["bbs_records:"]
    for record in records:
        lines += [
            "  - MasterPath: '%s'" % record["MasterPath"],
            "    MasterName: %s" % record["MasterName"],
            "    SwapPath: '%s'" % record["SwapPath"],
            "    SwapName: %s" % record["SwapName"],
            "    FilesToSwap: %s" % record["FilesToSwap"],
            "    TieToLast: %s" % ("yes" if record["TieToLast"] == "y" else "no"),
        ]
    return lines


class Fleet:
    """count nodes, each an inventory host with a directory under
    scratch/bbs, reached through sshd as the current user."""

    def __init__(self, scratch, program, collections, count, forks):
        self.scratch = scratch
        self.program = os.path.abspath(program)
        self.count = count
        self.forks = forks
        self.ssh = os.path.join(scratch, "ssh")
        self.root = os.path.join(scratch, "bbs")
        self.inventory = os.path.join(scratch, "inventory")
        self.playbook = os.path.join(scratch, "fleet.yml")
        self.user = subprocess.run(["id", "-un"], capture_output=True, text=True, check=True).stdout.strip()
        self.sshd = None
        self.made_privsep_dir = False
        os.makedirs(os.path.join(self.ssh, "cp"))
        os.makedirs(os.path.join(self.inventory, "host_vars"))
        with open(self.playbook, "w") as f:
            f.write(PLAYBOOK)
        self.generations = dict((n, 0) for n in self.numbers())
        for number in self.numbers():
            os.makedirs(self.directory(number))
            self.write_host_vars(number, 0)
        with open(os.path.join(self.inventory, "hosts.ini"), "w") as f:
            f.write("[bbs_nodes]\n")
            f.writelines(node_name(n) + "\n" for n in self.numbers())
            f.write("\n[bbs_nodes:vars]\nconfigmaker_binary=%s\n" % self.program)
        self.port = None
        self.env = ansible_environment(
            scratch,
            collections,
            ANSIBLE_SSH_ARGS="-F " + os.path.join(self.ssh, "config"),
            ANSIBLE_PIPELINING="1",
            ANSIBLE_FORKS=str(forks),
            ANSIBLE_TIMEOUT="60",
        )

    def numbers(self):
        return range(1, self.count + 1)

    def directory(self, number):
        return os.path.join(self.root, node_name(number))

    def write_host_vars(self, number, generation):
        self.generations[number] = generation
        lines = ["bbs_directory: %s" % self.directory(number)] + records_yaml(node_records(number, generation))
        with open(os.path.join(self.inventory, "host_vars", node_name(number) + ".yml"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def expected(self, number):
        return node_records(number, self.generations[number])

    def keys(self):
        for name in ("host_key", "client_key"):
            subprocess.run(
                ["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", name, "-f", os.path.join(self.ssh, name)],
                check=True,
                stdin=subprocess.DEVNULL,
            )
        with open(os.path.join(self.ssh, "client_key.pub")) as f:
            client = f.read()
        with open(os.path.join(self.ssh, "authorized_keys"), "w") as f:
            f.write(client)
        with open(os.path.join(self.ssh, "host_key.pub")) as f:
            host = f.read().split()
        with open(os.path.join(self.ssh, "known_hosts"), "w") as f:
            f.write("configmaker-fleet-sshd %s %s\n" % (host[0], host[1]))

    def configure(self, port):
        ssh = self.ssh
        with open(os.path.join(ssh, "sshd_config"), "w") as f:
            f.write(
                "\n".join(
                    [
                        "ListenAddress 127.0.0.1",
                        "Port %d" % port,
                        "HostKey %s/host_key" % ssh,
                        "PidFile none",
                        "AuthorizedKeysFile %s/authorized_keys" % ssh,
                        "AuthenticationMethods publickey",
                        "PasswordAuthentication no",
                        "KbdInteractiveAuthentication no",
                        "UsePAM no",
                        "PermitRootLogin prohibit-password",
                        "AllowUsers %s" % self.user,
                        # The key files are in the scratch directory, under
                        # /tmp, which every user may write.
                        "StrictModes no",
                        # Every fork's connection at once, none dropped.
                        "MaxStartups 1000",
                        "MaxSessions 50",
                        "AllowTcpForwarding no",
                        "X11Forwarding no",
                        "PrintMotd no",
                        "Subsystem sftp internal-sftp",
                    ]
                    # A sanitizer build's settings reach the program on the
                    # nodes, as ssh gives a session none of the client's.
                    + ["SetEnv %s=%s" % (name, os.environ[name]) for name in SANITIZER_SETTINGS if os.environ.get(name)]
                    + [""]
                )
            )
        # Each node its own master connection, as distinct hosts have; the
        # host key checked against the one the test made.
        with open(os.path.join(ssh, "config"), "w") as f:
            f.write(
                "\n".join(
                    [
                        "Host *",
                        "  HostName 127.0.0.1",
                        "  Port %d" % port,
                        "  User %s" % self.user,
                        "  IdentityFile %s/client_key" % ssh,
                        "  IdentitiesOnly yes",
                        "  HostKeyAlias configmaker-fleet-sshd",
                        "  UserKnownHostsFile %s/known_hosts" % ssh,
                        "  GlobalKnownHostsFile /dev/null",
                        "  StrictHostKeyChecking yes",
                        "  BatchMode yes",
                        "  ControlMaster auto",
                        "  ControlPersist 120s",
                        "  ControlPath %s/cp/%%n" % ssh,
                        "",
                    ]
                )
            )

    def start(self):
        """sshd on a free port, waited for until it listens; a port taken
        meanwhile by another program is tried again with another."""
        if not os.path.exists(SSHD) or not shutil.which("ssh"):
            raise SystemExit("%s or ssh is not installed (scripts/test installs openssh-server and openssh-client)" % SSHD)
        self.keys()
        if os.geteuid() == 0 and not os.path.isdir(PRIVSEP_DIR):
            os.mkdir(PRIVSEP_DIR, 0o755)
            self.made_privsep_dir = True
        log = os.path.join(self.ssh, "sshd.log")
        for _ in range(5):
            port = free_port()
            self.configure(port)
            open(log, "w").close()
            self.sshd = subprocess.Popen(
                [SSHD, "-D", "-f", os.path.join(self.ssh, "sshd_config"), "-E", log],
                preexec_fn=die_with_parent,
                stdin=subprocess.DEVNULL,
            )
            # A safety net only: sshd listens within a second.
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                with open(log) as f:
                    text = f.read()
                if "Server listening on 127.0.0.1 port %d" % port in text:
                    self.port = port
                    return
                if self.sshd.poll() is not None:
                    break
                time.sleep(0.05)
            self.stop_sshd()
            if "Address already in use" not in text:
                raise SystemExit("sshd did not start:\n" + text)
        raise SystemExit("sshd found no free port")

    def logins(self):
        """How many connections sshd has let in."""
        with open(os.path.join(self.ssh, "sshd.log")) as f:
            return sum(1 for line in f if line.startswith("Accepted publickey for %s " % self.user))

    def sessions(self):
        """The processes sshd started for the connections."""
        children = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[1]) == self.sshd.pid:
                    children.append(int(entry))
        return children

    def stop_sshd(self):
        if self.sshd is None:
            return
        if self.sshd.poll() is None:
            for pid in self.sessions():
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            self.sshd.terminate()
            try:
                self.sshd.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.sshd.kill()
                self.sshd.wait()
        self.sshd = None

    def stop(self):
        """The clients' master connections closed, then sshd and its sessions."""
        control = os.path.join(self.ssh, "cp")
        for name in os.listdir(control) if os.path.isdir(control) else []:
            subprocess.run(
                ["ssh", "-F", os.path.join(self.ssh, "config"), "-O", "exit", name],
                stdin=subprocess.DEVNULL,
                capture_output=True,
                timeout=30,
            )
        self.stop_sshd()
        if self.made_privsep_dir:
            os.rmdir(PRIVSEP_DIR)
            self.made_privsep_dir = False

    def run(self, *options, playbook=None):
        """ansible-playbook over ssh: the exit status, the seconds it took and
        its output."""
        command = ["ansible-playbook", "-i", os.path.join(self.inventory, "hosts.ini")] + list(options)
        start = time.monotonic()
        done = subprocess.run(command + [playbook or self.playbook], env=self.env, capture_output=True, text=True, timeout=1800)
        return done.returncode, time.monotonic() - start, done.stdout, done.stderr
