#!/usr/bin/env python3
"""Keeps the commands of the user's and operator's guides true.

Every ```sh block of a guide follows an HTML comment saying how it is
checked; a block without one fails the test:

  <!-- checked: run -->           run for real, by bash -euo pipefail, in a sandbox
  <!-- checked: run, service -->  the same, while the service runs the way its
                                  unit starts it (its ExecStartPre and ExecStart
                                  lines, on the sandbox's configuration file)
  <!-- checked: run, mariadb -->  the same, against the test suite's private
                                  MariaDB server (TARVEL_TEST_MARIADB=profile.ini)
  <!-- checked: package -->       needs root, systemd or apt: every absolute path,
                                  unit and package it names must be installed (or
                                  left by an earlier block), and every
                                  `tarvel-server COMMAND --option` must be listed
                                  by `tarvel-server --help`

The sandbox is a temporary folder standing for the root. The blocks of one
guide run in order in the same sandbox, as an operator would type them. Before
a block runs, its text is rewritten:
  - the absolute paths of the packages (/etc/tarvel-server, /var/lib/tarvel-server,
    /usr/share/tarvel-server, /usr/share/doc/tarvel-vadi) point into the sandbox,
    /usr/bin/tarvel-server is the build tree's program, and the build tree's
    bin/ comes first on PATH;
  - a leading `sudo -u tarvel-server` or `sudo` is dropped, and the service's
    user and group (which do not exist here) are the current ones where a
    command gives files to them;
  - the service's port 8080 and the TLS example's port 8443 become free ports
    on 127.0.0.1, and a listen address 0.0.0.0 becomes 127.0.0.1: the test
    talks to nothing but the loopback;
  - /run/mysqld/mysqld.sock is the test MariaDB server's socket, and `mariadb`
    and `mariadb-dump` reach that server as its administrator through a
    ~/.my.cnf of the sandbox's own HOME.
HOME and the XDG folders are private to the sandbox; no display is set.
Every command runs as the test's own user: what the service's user may or may
not read is not exercised here.

A fenced block of another language that follows <!-- file: PATH --> quotes
the file PATH of the source tree (a configuration file that a script uses):
it must hold that file's text exactly.

The packaged configuration file and unit come from the build tree installed
with `cmake --install` into a throwaway folder; while the build has no install
rules, from packaging/ in the source tree, and the paths a package block names
are then checked against the contract's list below.
"""

import argparse
import configparser
import ctypes
import getpass
import grp
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

MARK = re.compile(r"^<!--\s*checked:\s*(run|run,\s*service|run,\s*mariadb|package)\s*-->\s*$")
QUOTE = re.compile(r"^<!--\s*file:\s*(\S+)\s*-->\s*$")
FENCE_OPEN = re.compile(r"^```(\S*)\s*$")

PACKAGES = {"tarvel-vadi", "tarvel-server"}
UNITS = {"tarvel-server"}
# Units and paths of other Debian packages that the guides name (nginx or
# HAProxy in front, the MariaDB server): not ours to install.
OTHER_UNITS = {"nginx", "mariadb", "haproxy"}
OTHER_PACKAGES = {"nginx", "mariadb-server", "haproxy"}
OTHER_PATHS = ("/etc/nginx/", "/etc/mysql/", "/run/mysqld/", "/etc/haproxy/", "/run/haproxy/",
               "/etc/default/haproxy")

# Files that a guide asks the reader to write with an editor.
READER_FILES = {"mail.password": "mot-de-passe-du-compte\n"}

# What the packages install, as agreed, for a build without install rules.
CONTRACT_PATHS = [
    "/usr/bin/tarvel-vadi",
    "/usr/bin/tarvel-server",
    "/usr/lib/tarvel-vadi/download",
    "/usr/share/tarvel-vadi/resources/",
    "/usr/share/tarvel-vadi/resources/styles.qss",
    "/usr/share/tarvel-vadi/resources/vodorirurerev.db",
    "/usr/share/applications/fr.tarvelvadi.TarvelVadi.desktop",
    "/usr/share/metainfo/fr.tarvelvadi.TarvelVadi.metainfo.xml",
    "/usr/share/doc/tarvel-vadi/examples/tarvel.ini.sample",
    "/usr/share/tarvel-server/images/",
    "/etc/tarvel-server/",
    "/etc/tarvel-server/tarvel-server.conf",
    "/lib/systemd/system/tarvel-server.service",
    "/var/lib/tarvel-server/",
]

SERVICE_USER = "tarvel-server"
PR_SET_PDEATHSIG = 1


class Block:
    def __init__(self, guide, line, kind, text):
        self.guide = guide
        self.line = line
        self.kind = kind  # None when the comment is missing
        self.text = text

    def where(self):
        return f"{self.guide.name}:{self.line}"


def blocks_of(path):
    lines = path.read_text(encoding="utf-8").splitlines()
    out = []
    i = 0
    while i < len(lines):
        m = FENCE_OPEN.match(lines[i])
        if not m:
            i += 1
            continue
        lang = m.group(1)
        start = i
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        i += 1  # the closing fence
        if lang != "sh":
            continue
        kind = None
        k = start - 1
        while k >= 0 and not lines[k].strip():
            k -= 1
        if k >= 0:
            mark = MARK.match(lines[k].strip())
            if mark:
                kind = re.sub(r"\s+", "", mark.group(1))
        out.append(Block(path, start + 1, kind, "\n".join(body) + "\n"))
    return out


def quoted_files(path, source_dir):
    """Each block quoting a file of the source tree: its line, the file, and what is
    wrong (nothing when it matches)."""
    lines = path.read_text(encoding="utf-8").splitlines()
    out = []
    for i, line in enumerate(lines):
        m = QUOTE.match(line.strip())
        if not m:
            continue
        k = i + 1
        while k < len(lines) and not lines[k].strip():
            k += 1
        if k >= len(lines) or not FENCE_OPEN.match(lines[k]):
            out.append((i + 1, m.group(1), ["no fenced block after the comment"]))
            continue
        end = k + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        quoted = "\n".join(lines[k + 1:end]) + "\n"
        target = source_dir / m.group(1)
        if not target.is_file():
            out.append((k + 1, m.group(1), [f"{m.group(1)}: no such file in the source tree"]))
        elif target.read_text(encoding="utf-8") != quoted:
            out.append((k + 1, m.group(1), [f"the block differs from {m.group(1)}"]))
        else:
            out.append((k + 1, m.group(1), []))
    return out


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_profile(path):
    parser = configparser.ConfigParser()
    parser.read(path)
    return dict(parser["mariadb"]) if parser.has_section("mariadb") else {}


class Sandbox:
    def __init__(self, tmp, bin_dir, installed, source_dir):
        self.tmp = tmp
        self.bin = bin_dir
        self.root = tmp / "root"
        self.home = tmp / "home"
        self.work = tmp / "work"
        self.port_http = free_port()
        self.port_tls = free_port()
        self.user = getpass.getuser()
        self.group = grp.getgrgid(os.getgid()).gr_name
        self.mariadb_socket = None
        self.notes = []
        self.installed = installed

        for d in ("etc/tarvel-server", "usr/share/tarvel-server", "usr/share/doc/tarvel-vadi/examples",
                  "usr/bin"):
            (self.root / d).mkdir(parents=True, exist_ok=True)
        state = self.root / "var/lib/tarvel-server"
        (state / "affiches").mkdir(parents=True)
        state.chmod(0o750)
        for d in (self.home / ".config", self.home / ".local/share", self.home / ".cache",
                  self.home / ".local/state", self.work):
            d.mkdir(parents=True, exist_ok=True)
        (self.root / "usr/bin/tarvel-server").symlink_to(self.bin / "tarvel-server")
        for name, content in READER_FILES.items():
            (self.work / name).write_text(content)
            (self.work / name).chmod(0o600)

        images = self.find_installed("usr/share/tarvel-server/images") or self.bin / "resources/images"
        (self.root / "usr/share/tarvel-server/images").symlink_to(images)
        sample = (self.find_installed("usr/share/doc/tarvel-vadi/examples/tarvel.ini.sample")
                  or source_dir / "resources/tarvel.ini.sample")
        shutil.copy(sample, self.root / "usr/share/doc/tarvel-vadi/examples/tarvel.ini.sample")

        conf = self.find_installed("etc/tarvel-server/tarvel-server.conf") or self.find_source(
            source_dir, "tarvel-server.conf")
        if conf:
            (self.root / "etc/tarvel-server/tarvel-server.conf").write_text(
                self.rewrite(conf.read_text(encoding="utf-8")), encoding="utf-8")
        else:
            self.notes.append("no packaged tarvel-server.conf (installed tree or packaging/)")
        unit = (self.find_installed("lib/systemd/system/tarvel-server.service")
                or self.find_installed("usr/lib/systemd/system/tarvel-server.service")
                or self.find_source(source_dir, "tarvel-server.service"))
        self.unit_commands = self.read_unit(unit)

    # ---- the installed tree ----

    @staticmethod
    def install(build_dir, dest, notes):
        # Each package's component on its own: a client not built does not
        # keep the server's files from being checked.
        env = dict(os.environ, DESTDIR=str(dest))
        server_installed = False
        for component in ("server", "client"):
            r = subprocess.run(["cmake", "--install", str(build_dir), "--component", component,
                                "--prefix", "/usr"], env=env, capture_output=True, text=True,
                               timeout=120)
            if r.returncode == 0:
                server_installed |= component == "server"
                continue
            lines = [l.strip() for l in (r.stderr + r.stdout).splitlines() if l.strip()]
            first = next((i for i, l in enumerate(lines) if "Error" in l), 0)
            notes.append(f"cmake --install --component {component} failed: "
                         + " ".join(lines[first:first + 4]))
        if not server_installed:
            notes.append("no installed server: paths checked against the contract's list")
            return None
        return dest

    def find_installed(self, relative):
        if not self.installed:
            return None
        p = self.installed / relative
        return p if p.exists() else None

    @staticmethod
    def find_source(source_dir, name):
        found = sorted((source_dir / "packaging").rglob(name)) if (source_dir / "packaging").is_dir() else []
        return found[0] if found else None

    def read_unit(self, unit):
        conf = "/etc/tarvel-server/tarvel-server.conf"
        fallback = [(True, ["/usr/bin/tarvel-server", "init", "--config", conf]),
                    (False, ["/usr/bin/tarvel-server", "serve", "--config", conf])]
        if not unit:
            self.notes.append("no packaged unit: the service runs the contract's init and serve")
            return fallback
        commands = []
        for line in unit.read_text(encoding="utf-8").splitlines():
            m = re.match(r"^\s*(ExecStartPre|ExecStart)\s*=\s*(.*)$", line)
            if m and m.group(2).strip():
                words = shlex.split(m.group(2).lstrip("-+@!:"))
                commands.append((m.group(1) == "ExecStartPre", words))
        return commands or fallback

    # ---- rewriting ----

    def rewrite(self, text):
        # The service's user and group stand for the current ones where files are given to them.
        text = re.sub(r"\bsudo\s+-u\s+" + SERVICE_USER + r"\s+", "", text)
        text = re.sub(r"\bsudo\s+", "", text)
        owner = f"{self.user}:{self.group}"
        text = re.sub(r"\b(chown(?:\s+-R)?\s+)" + SERVICE_USER + ":" + SERVICE_USER + r"\b",
                      r"\g<1>" + owner, text)
        text = re.sub(r"\b(chown(?:\s+-R)?\s+)" + SERVICE_USER + r":(?=\s)", r"\g<1>" + owner, text)
        text = re.sub(r"\b(chown(?:\s+-R)?\s+)" + SERVICE_USER + r"\b", r"\g<1>" + self.user, text)
        text = re.sub(r"\b(chgrp(?:\s+-R)?\s+)" + SERVICE_USER + r"\b", r"\g<1>" + self.group, text)
        text = re.sub(r"(\s-o\s+)" + SERVICE_USER + r"\b", r"\g<1>" + self.user, text)
        text = re.sub(r"(\s-g\s+)" + SERVICE_USER + r"\b", r"\g<1>" + self.group, text)

        paths = {
            "/usr/bin/tarvel-server": str(self.bin / "tarvel-server"),
            "/etc/tarvel-server": str(self.root / "etc/tarvel-server"),
            "/var/lib/tarvel-server": str(self.root / "var/lib/tarvel-server"),
            "/usr/share/tarvel-server": str(self.root / "usr/share/tarvel-server"),
            "/usr/share/doc/tarvel-vadi": str(self.root / "usr/share/doc/tarvel-vadi"),
        }
        if self.mariadb_socket:
            paths["/run/mysqld/mysqld.sock"] = self.mariadb_socket
        alternation = "|".join(re.escape(p) for p in sorted(paths, key=len, reverse=True))
        text = re.sub(r"(?<![\w./-])(" + alternation + r")(?![\w.-])", lambda m: paths[m.group(1)], text)

        text = re.sub(r"\b0\.0\.0\.0:", "127.0.0.1:", text)
        text = re.sub(r"(?<=[:\s])8080\b", str(self.port_http), text)
        text = re.sub(r"(?<=[:\s])8443\b", str(self.port_tls), text)
        return text

    def env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TARVEL_SETTINGS",
                            "TARVEL_RESOURCES", "TARVEL_DB_PASSWORD", "XDG_RUNTIME_DIR")}
        env.update({
            "PATH": str(self.bin) + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_STATE_HOME": str(self.home / ".local/state"),
            "LC_ALL": "C.UTF-8",
        })
        return env

    # ---- MariaDB ----

    def use_mariadb(self, profile_path):
        profile = read_profile(profile_path)
        sock = profile.get("socket", "")
        if not sock:
            raise RuntimeError(f"{profile_path}: no socket")
        self.mariadb_socket = sock
        # The test server lets its OS user in through the socket, as Debian's lets root in.
        (self.home / ".my.cnf").write_text(f"[client]\nsocket={sock}\nuser={self.user}\n")
        self.mariadb_cleanup()

    def mariadb_cleanup(self):
        if not self.mariadb_socket:
            return
        subprocess.run(["mariadb", "-e",
                        "DROP DATABASE IF EXISTS tarvel; "
                        "DROP USER IF EXISTS 'tarvel'@'localhost', 'tarvel'@'127.0.0.1'"],
                       env=self.env(), capture_output=True, timeout=30)

    # ---- the service, as its unit starts it ----

    def start_service(self, log):
        env = self.env()
        for pre, words in self.unit_commands:
            if not pre:
                continue
            cmd = [self.rewrite(w) for w in words]
            r = subprocess.run(cmd, env=env, cwd="/", capture_output=True, text=True, timeout=60)
            if r.returncode != 0:
                raise RuntimeError("ExecStartPre " + " ".join(words) + " failed:\n" + r.stdout + r.stderr)
        main = [words for pre, words in self.unit_commands if not pre]
        if not main:
            raise RuntimeError("the unit has no ExecStart")
        cmd = [self.rewrite(w) for w in main[0]]
        with open(log, "w") as out:
            proc = subprocess.Popen(cmd, env=env, cwd="/", stdout=out, stderr=subprocess.STDOUT,
                                    preexec_fn=end_with_parent)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if "listening on" in Path(log).read_text(errors="replace"):
                return proc
            if proc.poll() is not None:
                break
            time.sleep(0.05)
        stop(proc)
        raise RuntimeError("the service did not start:\n" + Path(log).read_text(errors="replace"))


def end_with_parent():
    # The service must not outlive a test that was killed.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


# ---- package blocks ----

ABS_PATH = re.compile(r"(?<![\w:/.~$-])(/[\w.@+-]+(?:/[\w.@+*-]*)*)")


def help_text(bin_dir):
    r = subprocess.run([str(bin_dir / "tarvel-server"), "--help"], capture_output=True, text=True,
                       timeout=30)
    return r.stdout


def check_package(block, sandbox, help_):
    problems = []
    text = re.sub(r"\\\n", " ", block.text)
    text = re.sub(r"\bsudo\s+-u\s+" + SERVICE_USER + r"\s+", "", text)
    text = re.sub(r"\bsudo\s+", "", text)
    for raw in text.splitlines():
        line = raw.split(" #", 1)[0] if not raw.lstrip().startswith("#") else ""
        if not line.strip():
            continue
        for path in ABS_PATH.findall(line):
            if path.startswith(OTHER_PATHS):
                continue
            if not installed_path_exists(path, sandbox):
                problems.append(f"{path}: not installed by the packages")
        for m in re.finditer(r"\bsystemctl\s+(?:--\S+\s+)*[\w-]+\s+(?:--now\s+)?([\w@.-]+)", line):
            unit = m.group(1).removesuffix(".service")
            if unit not in OTHER_UNITS and not unit_exists(unit, sandbox):
                problems.append(f"unit {unit}: not installed")
        for m in re.finditer(r"\bjournalctl\b.*?-u\s+([\w@.-]+)", line):
            unit = m.group(1).removesuffix(".service")
            if unit not in OTHER_UNITS and not unit_exists(unit, sandbox):
                problems.append(f"unit {unit}: not installed")
        for m in re.finditer(r"\bapt(?:-get)?\s+install\s+(.*)", line):
            for arg in m.group(1).split():
                if arg.startswith("-"):
                    continue
                name = Path(arg).name.split("_", 1)[0]
                if name not in PACKAGES | OTHER_PACKAGES:
                    problems.append(f"package {name}: not one of {sorted(PACKAGES)}")
        for m in re.finditer(r"\btarvel-server\s+([a-z][\w-]*)((?:\s+[^|;&]*)?)", line):
            command = m.group(1)
            if f"\n  {command} " not in help_ and f"\n  {command}\n" not in help_:
                problems.append(f"tarvel-server {command}: not in tarvel-server --help")
            for option in re.findall(r"(?<!\S)(--[a-z][\w-]*)", m.group(2)):
                if not re.search(re.escape(option) + r"(?![\w-])", help_):
                    problems.append(f"tarvel-server {command} {option}: not in tarvel-server --help")
    return problems


def installed_path_exists(path, sandbox):
    # Left by an earlier block of the guide, in the sandbox?
    sandboxed = sandbox.rewrite(path)
    if sandboxed != path and Path(sandboxed).exists():
        return True
    if sandbox.installed:
        candidates = [path]
        if path.startswith("/lib/"):
            candidates.append("/usr" + path)
        return any((sandbox.installed / c.lstrip("/")).exists() for c in candidates)
    for known in CONTRACT_PATHS:
        if path == known.rstrip("/") or (known.endswith("/") and path.startswith(known)):
            return True
    return False


def unit_exists(unit, sandbox):
    if unit not in UNITS:
        return False
    if sandbox.installed:
        return any((sandbox.installed / d / f"{unit}.service").exists()
                   for d in ("lib/systemd/system", "usr/lib/systemd/system"))
    return True


# ---- running ----

def run_block(block, sandbox, log_dir):
    script = sandbox.rewrite(block.text)
    service = None
    try:
        if block.kind == "run,service":
            service = sandbox.start_service(log_dir / f"service-{block.line}.log")
        r = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=sandbox.work,
                           env=sandbox.env(), capture_output=True, text=True, timeout=60,
                           stdin=subprocess.DEVNULL)
        if r.returncode != 0:
            return [f"exit status {r.returncode}", "--- script ---", script.rstrip(),
                    "--- stdout ---", r.stdout.rstrip()[-3000:], "--- stderr ---",
                    r.stderr.rstrip()[-3000:]]
        return []
    except subprocess.TimeoutExpired:
        return ["timed out after 60 s", "--- script ---", script.rstrip()]
    except RuntimeError as e:
        return [str(e)]
    finally:
        if service:
            stop(service)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, type=Path, help="the build tree's bin/ folder")
    parser.add_argument("--build", type=Path, help="the build tree, installed into the sandbox")
    parser.add_argument("--source", required=True, type=Path, help="the source tree")
    parser.add_argument("guides", nargs="+", type=Path)
    args = parser.parse_args()

    started = time.monotonic()
    failures = 0
    help_ = help_text(args.bin.resolve())
    profile = os.environ.get("TARVEL_TEST_MARIADB", "")
    installed_tmp = tempfile.TemporaryDirectory(prefix="tarvel-installed-")
    notes = []
    installed = None
    if args.build:
        installed = Sandbox.install(args.build.resolve(), Path(installed_tmp.name), notes)
    for note in notes:
        print(f"note: {note}")
    for guide in args.guides:
        blocks = blocks_of(guide)
        with tempfile.TemporaryDirectory(prefix="tarvel-guide-") as tmp:
            sandbox = Sandbox(Path(tmp), args.bin.resolve(), installed, args.source.resolve())
            for note in sandbox.notes:
                print(f"note: {guide.name}: {note}")
            try:
                if profile and any(b.kind == "run,mariadb" for b in blocks):
                    sandbox.use_mariadb(profile)
                for block in blocks:
                    begun = time.monotonic()
                    if block.kind is None:
                        problems = ["no <!-- checked: run|package --> comment before the block"]
                    elif block.kind == "package":
                        problems = check_package(block, sandbox, help_)
                    elif block.kind == "run,mariadb" and not sandbox.mariadb_socket:
                        problems = ["needs the MariaDB test server (TARVEL_TEST_MARIADB)"]
                    else:
                        problems = run_block(block, sandbox, Path(tmp))
                    status = "FAIL" if problems else "ok"
                    print(f"{status:4} {block.where()} [{block.kind}] "
                          f"{time.monotonic() - begun:.1f} s")
                    for p in problems:
                        print("     " + p.replace("\n", "\n     "))
                    failures += bool(problems)
            finally:
                sandbox.mariadb_cleanup()
        for line, name, problems in quoted_files(guide, args.source.resolve()):
            print(f"{'FAIL' if problems else 'ok':4} {guide.name}:{line} [file {name}]")
            for p in problems:
                print("     " + p)
            failures += bool(problems)
        if not blocks:
            print(f"FAIL {guide.name}: no ```sh block")
            failures += 1
    installed_tmp.cleanup()
    print(f"{failures} block(s) failed, {time.monotonic() - started:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
