"""The rig's ctest fixture among several runs: a stop acts only for the runs
that started servers, and only once no other run still uses them."""
import os
import re
import subprocess
import sys
import tempfile
import types
import unittest
from unittest import mock

SERVERS = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "servers")
sys.dont_write_bytecode = True
sys.path.insert(0, SERVERS)
from rig import cli, fixture  # noqa: E402
from rig.paths import RigPaths  # noqa: E402


class FixtureRunsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="gf-rig-fixture-")
        self.addCleanup(self.folder.cleanup)
        self.paths = RigPaths(self.folder.name)
        os.makedirs(self.paths.run)
        # Two live runs (this process and its parent) and one that ended.
        self.me = fixture.run_of(os.getpid())
        self.parent = fixture.run_of(os.getppid())
        self.ended = "%d-1" % os.getpid()

    def runs(self, run):
        return fixture.FixtureRuns(self.paths, run)

    def test_who_stops_what(self):
        cases = [
            # (what happens before the last leave, who leaves last, keys stopped)
            ("started by hand, a run joins", [("join", "me")], "me", []),
            ("one run started it", [("start", "me")], "me", ["sshd", "vsftpd"]),
            ("the starter leaves while another run uses it",
             [("start", "me"), ("join", "parent")], "me", []),
            ("the other run leaves last", [("start", "me"), ("join", "parent"),
                                           ("leave", "me")], "parent", ["sshd", "vsftpd"]),
            ("a run that joined has ended", [("start", "me"), ("join", "ended")], "me",
             ["sshd", "vsftpd"]),
            ("two starts each launched some", [("start", "me"), ("start2", "parent"),
                                               ("leave", "me")], "parent",
             ["nginx", "sshd", "vsftpd"]),
        ]
        for name, steps, last, stopped in cases:
            with self.subTest(name):
                folder = tempfile.TemporaryDirectory(prefix="gf-rig-fixture-")
                self.addCleanup(folder.cleanup)
                self.paths = RigPaths(folder.name)
                os.makedirs(self.paths.run)
                for action, who in steps:
                    runs = self.runs(getattr(self, who))
                    if action == "start":
                        runs.record_started(["vsftpd", "sshd"])
                    elif action == "start2":
                        runs.record_started(["nginx"])
                    elif action == "join":
                        runs.join()
                    else:
                        self.assertEqual(runs.leave(), [])
                self.assertEqual(sorted(self.runs(getattr(self, last)).leave()), stopped)

    def test_a_joined_hand_started_rig_records_nothing(self):
        self.assertFalse(self.runs(self.me).join())
        self.assertEqual(os.listdir(self.paths.run), [])

    def test_forget_keeps_only_what_survived(self):
        runs = self.runs(self.me)
        runs.record_started(["vsftpd", "sshd"])
        runs.forget(["vsftpd"])
        self.assertEqual(runs.started(), ["sshd"])
        runs.forget(["sshd"])
        self.assertIsNone(runs.started())


class LogsSetAsideTest(unittest.TestCase):
    """A server's logs that grew past the limit are set aside as it starts."""

    def test_only_big_logs_are_set_aside_one_generation_kept(self):
        folder = tempfile.TemporaryDirectory(prefix="gf-rig-logs-")
        self.addCleanup(folder.cleanup)
        path = lambda name: os.path.join(folder.name, name)  # noqa: E731
        sizes = {"big.log": 11, "small.transcript": 10, "handed.log": 12}
        for name, size in sizes.items():
            with open(path(name), "wb") as f:
                f.write(b"x" * size)
        with open(path("big.log.old"), "wb") as f:
            f.write(b"older")
        server = types.SimpleNamespace(log=path("big.log"), transcript=path("small.transcript"),
                                       files_for=[(path("handed.log"), "www-data"),
                                                  (path("never-made.log"), "www-data")])
        with mock.patch.object(cli, "LOG_KEEP_BYTES", 10):
            cli._set_aside_big_logs(server)
        self.assertEqual(sorted(os.listdir(folder.name)),
                         ["big.log.old", "handed.log.old", "small.transcript"])
        self.assertEqual(os.path.getsize(path("big.log.old")), 11)
        self.assertEqual(os.path.getsize(path("small.transcript")), 10)


@unittest.skipUnless(os.geteuid() == 0, "the rig's commands run as root")
class FixtureStopTest(unittest.TestCase):
    """tests/servers/stop --fixture in a state folder of its own (no server
    of the shared rig is named there, so none can be signalled)."""

    def stop(self, folder):
        env = dict(os.environ, GF_RIG_DIR=folder, GF_RIG_FILE=os.path.join(folder, "rig.json"))
        return subprocess.run([os.path.join(SERVERS, "stop"), "--fixture"], env=env,
                              capture_output=True, text=True, timeout=60)

    def test_a_hand_started_rig_is_left_running(self):
        with tempfile.TemporaryDirectory(prefix="gf-rig-fixture-") as folder:
            os.makedirs(os.path.join(folder, "run"))
            done = self.stop(folder)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("left running (started by hand)", done.stdout)

    def test_the_last_run_out_stops_what_the_fixture_started(self):
        with tempfile.TemporaryDirectory(prefix="gf-rig-fixture-") as folder:
            paths = RigPaths(folder)
            os.makedirs(paths.run)
            # The stop's parent is this process: it is the run that started.
            fixture.FixtureRuns(paths, fixture.run_of(os.getpid())).record_started(["vsftpd"])
            done = self.stop(folder)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("stopped 0 server(s)", done.stdout)
            self.assertIsNone(fixture.FixtureRuns(paths, "x").started())


class SuitesTakeTheRigAsAFixtureTest(unittest.TestCase):
    """A suite's own start or stop of the shared rig goes through the fixture:
    a bare stop at a suite's end took down a rig started by hand and the
    servers other runs were using."""

    def test_every_ctest_start_and_stop_names_the_fixture(self):
        tests = os.path.normpath(os.path.join(SERVERS, ".."))
        entries = []
        for folder, _, files in os.walk(tests):
            if "CMakeLists.txt" not in files:
                continue
            path = os.path.join(folder, "CMakeLists.txt")
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    if "add_test(" in line and re.search(r"tests/servers/(start|stop)\b", line):
                        entries.append(("%s:%d" % (os.path.relpath(path, tests), number), line))
        self.assertGreaterEqual(len(entries), 4, "the suites' rig entries were not found")
        for where, line in entries:
            with self.subTest(where):
                self.assertIn("--fixture", line)


if __name__ == "__main__":
    unittest.main()
