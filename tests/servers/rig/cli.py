"""start, stop, status and logs of the loopback rig."""

import fcntl
import json
import os
import pwd
import subprocess
import sys
import time

from . import fixture as fixture_runs
from . import prepare, process, servers
from .paths import HOST, TEST_USER, RigPaths
from .prepare import RigError

PORT_WAIT = 10.0
LOCK_WAIT = 60.0
FETCH_SCRIPT = os.path.join(os.path.dirname(servers.TEMPLATE_DIR), "fetch-packages")
BASE_ENV = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}


class RigLock:
    """Serialises start and stop of one state folder (bounded wait)."""

    def __init__(self, paths):
        self.path = paths.lock
        self.fd = None

    def __enter__(self):
        self.fd = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
        deadline = time.monotonic() + LOCK_WAIT
        while True:
            try:
                fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return self
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise RigError("another start or stop holds %s" % self.path) from None
                time.sleep(0.1)

    def __exit__(self, *exc):
        os.close(self.fd)


def _require_root(what):
    if os.geteuid() != 0:
        raise RigError("%s needs root (the rig creates the test user, starts servers that "
                       "switch users and keeps its files root-only); run it as root" % what)


def _ensure_programs(paths, all_servers):
    missing = [s.program for s in all_servers if not os.path.exists(s.program)]
    if any(p.startswith(paths.pkg + os.sep) for p in missing):
        prepare.run([FETCH_SCRIPT], timeout=600)
        missing = [s.program for s in all_servers if not os.path.exists(s.program)]
    for tool in ("/usr/bin/setpriv", "/usr/bin/openssl", "/usr/bin/ssh-keygen",
                 servers.SFTP_SERVER):
        if not os.path.exists(tool):
            missing.append(tool)
    if missing:
        raise RigError("missing programs: %s (run scripts/install-deps rig as root)"
                       % ", ".join(sorted(set(missing))))


# ---- start

class Launch:
    """A server being brought up by this start."""

    def __init__(self, server, popen=None, pid=None):
        self.server = server
        self.popen = popen
        self.pid = pid if pid is not None else popen.pid


def _running(server):
    pid = process.read_pid(server.pid_file)
    if pid is not None and process.runs_program(pid, server.program):
        return pid
    return None


def _check_ports_free(to_start):
    held = []
    lines = None
    for server in to_start:
        for port in server.ports():
            if process.port_open(port):
                lines = process.listeners() if lines is None else lines
                held.append("port %d (%s) is held by another program: %s"
                            % (port, server.key, process.port_holder(port, lines)))
    if held:
        raise RigError("cannot start the rig:\n  " + "\n  ".join(held))


def _write_configs(server):
    for config in server.configs:
        prepare.write_file(config.path, config.render(), 0o644)
    if server.config_test:
        try:
            prepare.run(server.config_test, timeout=30)
        except RigError as err:
            raise RigError("%s: configuration test failed: %s" % (server.key, err)) from None


def _environment(server, account):
    env = dict(BASE_ENV)
    env.update(server.env)
    if server.as_test_user:
        env.update(HOME=account.home, USER=account.name, GF_RIG_PASSWORD=account.password)
    return env


def _hand_over_files(server):
    for path, user in server.files_for:
        entry = pwd.getpwnam(user)
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND | os.O_NOFOLLOW, 0o644)
        try:
            os.fchown(fd, entry.pw_uid, entry.pw_gid)
            os.fchmod(fd, 0o644)
        finally:
            os.close(fd)


# A log a server starts with is set aside (one generation kept) once it is
# this big: the rig's logs otherwise grow with every run on a machine, and
# tests that read a log from its start slow down with them.
LOG_KEEP_BYTES = 64 << 20


def _set_aside_big_logs(server):
    for path in {server.log, server.transcript, *(p for p, _ in server.files_for)}:
        try:
            if os.path.getsize(path) > LOG_KEEP_BYTES:
                os.replace(path, path + ".old")
        except FileNotFoundError:
            pass


def _launch(server, paths, account):
    process.remove(server.pid_file)
    # Only a server that is not running is launched: nobody writes its logs.
    _set_aside_big_logs(server)
    _hand_over_files(server)
    # A stub's transcript is its standard output; the others keep their own.
    stdout_path = server.transcript if server.as_test_user else server.log
    popen = process.spawn(server.argv, server.log, stdout_path, _environment(server, account),
                          cwd=paths.base, preexec_user=account if server.as_test_user else None)
    process.write_pid(server.pid_file, popen.pid)
    return Launch(server, popen)


def _failure(launch, why):
    server = launch.server
    text = "%s (pid %d) %s\n--- %s\n%s" % (server.key, launch.pid, why, server.log,
                                          process.tail(server.log))
    if server.transcript != server.log:
        text += "\n--- %s\n%s" % (server.transcript, process.tail(server.transcript))
    return text


def _wait_ready(launches):
    """Waits for every port of every launch; returns the failure texts."""
    failures = []
    pending = list(launches)
    deadline = time.monotonic() + PORT_WAIT
    while pending:
        still = []
        for launch in pending:
            ended = launch.popen.poll() if launch.popen else None
            if ended is not None:
                failures.append(_failure(launch, "exited with %d during start" % ended))
            elif launch.popen is None and not process.is_alive(launch.pid):
                failures.append(_failure(launch, "ended during start"))
            elif not all(process.port_open(p) for p in launch.server.ports()):
                still.append(launch)
        pending = still
        if pending and time.monotonic() > deadline:
            for launch in pending:
                failures.append(_failure(launch, "did not open port(s) %s within %d s" % (
                    launch.server.ports(), PORT_WAIT)))
            break
        if pending:
            time.sleep(0.05)
    return failures


def _write_rig_file(paths, account, all_servers):
    tls = prepare.Tls(paths)
    fingerprint = prepare.host_key_sha256(paths)
    data = {
        "host": HOST,
        "user": TEST_USER,
        "password": account.password,
        "home": account.home,
        "ca_file": tls.ca_cert,
        "rig_dir": paths.base,
        "servers": {s.key: s.describe(fingerprint) for s in all_servers},
    }
    text = json.dumps(data, indent=2, sort_keys=True, ensure_ascii=False) + "\n"
    prepare.write_file(paths.rig_file, text, 0o600)


def _prepare(paths):
    prepare.make_folders(paths)
    account = prepare.ensure_account(paths)
    renewed = prepare.ensure_tls(paths, account)
    prepare.ensure_host_key(paths)
    prepare.copy_stubs(servers.STUB_SOURCE_DIR, paths)
    prepare.copy_stubs(servers.KORVO_SOURCE_DIR, paths, servers.KORVO_STUB_FOLDER)
    os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
    return account, renewed


def _classify(all_servers):
    """Splits into servers already running (kept) and those to start; stale PID files go."""
    kept, to_start = [], []
    for server in all_servers:
        pid = _running(server)
        if pid is None:
            process.remove(server.pid_file)
            to_start.append(server)
        else:
            kept.append(Launch(server, pid=pid))
    return kept, to_start


def _restart_tls_servers(kept, to_start):
    """Running TLS servers still serve the certificates that were just replaced."""
    for launch in [k for k in kept if k.server.uses_tls]:
        _, survivors = process.stop_groups({(launch.pid, launch.server.program)})
        if survivors:
            raise RigError("%s (pid %d) did not stop for its new certificate"
                           % (launch.server.key, launch.pid))
        process.remove(launch.server.pid_file)
        kept.remove(launch)
        to_start.append(launch.server)


def _join_as_it_is(paths, runs, kept):
    """A fixture start over a rig that is up changes nothing: other runs are
    reading its files and seeded entries right now."""
    failures = _wait_ready(kept)
    if failures:
        raise RigError("the rig is not ready:\n" + "\n\n".join(failures))
    owner = "a test run's" if runs.join() else "started by hand"
    print("rig: %d servers up on %s, joined as they are (%s); rig file %s"
          % (len(kept), HOST, owner, paths.rig_file))
    return 0


def start(paths, fixture=False):
    _require_root("start")
    began = time.monotonic()
    prepare.make_dir(paths.base)
    prepare.make_dir(paths.run)
    runs = fixture_runs.FixtureRuns(paths) if fixture else None
    with RigLock(paths):
        all_servers = servers.build(paths)
        kept, to_start = _classify(all_servers)
        if runs is not None and not to_start and os.path.exists(paths.rig_file):
            return _join_as_it_is(paths, runs, kept)
        # Before anything is made or fetched: a busy port fails at once.
        _check_ports_free(to_start)
        _ensure_programs(paths, all_servers)
        account, tls_renewed = _prepare(paths)
        if tls_renewed:
            _restart_tls_servers(kept, to_start)
        for server in all_servers:
            if server.root:
                prepare.seed_root(server.root, account)
        for server in to_start:
            _write_configs(server)
        launches = [_launch(s, paths, account) for s in to_start]
        failures = _wait_ready(launches + kept)
        if failures:
            _, survivors = process.stop_groups({(l.pid, l.server.program) for l in launches})
            for launch in launches:
                if (launch.pid, launch.server.program) not in survivors:
                    process.remove(launch.server.pid_file)
            raise RigError("the rig did not start:\n" + "\n\n".join(failures))
        _write_rig_file(paths, account, all_servers)
        if runs is not None:
            runs.record_started([launch.server.key for launch in launches])
    print("rig: %d servers up on %s (%d started, %d kept) in %.1f s; rig file %s" % (
        len(all_servers), HOST, len(launches), len(kept), time.monotonic() - began,
        paths.rig_file))
    return 0


# ---- stop

def _fixture_share(paths, all_servers):
    """The servers a fixture stop may stop: those fixture starts launched,
    once no other run uses them; None (after saying why) for none."""
    runs = fixture_runs.FixtureRuns(paths)
    by_hand = runs.started() is None
    keys = set(runs.leave())
    if not keys:
        print("rig: left running (%s)" % ("started by hand" if by_hand else
                                          "another test run still uses it"))
        return None, runs
    return [s for s in all_servers if s.key in keys], runs


def stop(paths, fixture=False):
    _require_root("stop")
    if not os.path.isdir(paths.base):
        print("rig: nothing to stop (%s does not exist)" % paths.base)
        return 0
    with RigLock(paths):
        all_servers = servers.build(paths)
        runs = None
        if fixture:
            all_servers, runs = _fixture_share(paths, all_servers)
            if all_servers is None:
                return 0
        groups = {}
        for server in all_servers:
            pid = process.read_pid(server.pid_file)
            if pid is not None:
                groups[(pid, server.program)] = server
        signalled, survivors = process.stop_groups(set(groups))
        process.await_reaped([g[0] for g in signalled - survivors])
        for group, server in groups.items():
            if group not in survivors:
                process.remove(server.pid_file)
        if runs is not None:
            survived = {groups[g].key for g in survivors}
            runs.forget([s.key for s in all_servers if s.key not in survived])
    if survivors:
        names = ", ".join("%s (pid %d)" % (groups[g].key, g[0]) for g in sorted(survivors))
        raise RigError("still running after TERM and KILL: " + names)
    print("rig: stopped %d server(s)" % len(signalled))
    return 0


# ---- status and logs

def status(paths):
    _require_root("status")
    all_servers = servers.build(paths)
    down = 0
    for server in all_servers:
        pid = process.read_pid(server.pid_file)
        if pid is None:
            state = "stopped"
        elif not process.runs_program(pid, server.program):
            state = "stale pid file"
        elif not all(process.port_open(p) for p in server.ports()):
            state = "running, port closed"
        else:
            state = "up"
        down += state != "up"
        ports = ",".join(str(p) for p in server.ports())
        print("%-22s %-16s %-8s %s" % (server.key, ports, pid or "-", state))
    return 0 if down == 0 else 3


def logs(paths, lines=40):
    _require_root("logs")
    if not os.path.isdir(paths.logs):
        print("rig: no logs in %s" % paths.logs)
        return 0
    account = prepare.read_account(paths)
    secret = account.password if account else ""
    for name in sorted(os.listdir(paths.logs)):
        path = os.path.join(paths.logs, name)
        if not os.path.isfile(path):
            continue
        text = process.tail(path, lines)
        if secret:
            text = text.replace(secret, "***")
        print("==> %s <==\n%s\n" % (path, text))
    return 0


def main(command, argv):
    paths = RigPaths()
    actions = {"start": start, "stop": stop, "status": status, "logs": logs}
    fixture = command in ("start", "stop") and argv == ["--fixture"]
    if argv and not fixture:
        extra = " [--fixture]" if command in ("start", "stop") else ""
        print("usage: tests/servers/%s%s (state folder: $GF_RIG_DIR, default %s)\n"
              "--fixture: as the ctest fixture runs it (see tests/servers/README.md)"
              % (command, extra, paths.base))
        return 0 if argv[0] in ("-h", "--help") else 2
    try:
        if fixture:
            return actions[command](paths, fixture=True)
        return actions[command](paths)
    except (RigError, OSError, ValueError, subprocess.SubprocessError) as err:
        print("rig %s: %s" % (command, err), file=sys.stderr)
        return 1
