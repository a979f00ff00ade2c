"""Where the rig keeps its state."""

import os

DEFAULT_RIG_DIR = "/tmp/glintforge-rig"
HOST = "127.0.0.1"
TEST_USER = "gftest"


class RigPaths:
    """Folders and files of one rig state folder ($GF_RIG_DIR)."""

    def __init__(self, base=None):
        base = base or os.environ.get("GF_RIG_DIR") or DEFAULT_RIG_DIR
        self.base = os.path.abspath(base)
        self.tls = os.path.join(self.base, "tls")
        self.ssh = os.path.join(self.base, "ssh")
        self.run = os.path.join(self.base, "run")
        self.logs = os.path.join(self.base, "logs")
        self.srv = os.path.join(self.base, "srv")
        self.conf = os.path.join(self.base, "conf")
        # vsftpd's secure_chroot_dir: must stay empty and root-owned.
        self.empty = os.path.join(self.base, "empty")
        self.pkg = os.path.join(self.base, "pkg")
        self.stubs = os.path.join(self.base, "stubs")
        self.nginx = os.path.join(self.base, "nginx")
        self.apache = os.path.join(self.base, "apache2")
        self.secret = os.path.join(self.base, "secret")
        self.lock = os.path.join(self.base, "lock")
        self.rig_file = os.environ.get("GF_RIG_FILE") or os.path.join(self.base, "rig.json")

    def srv_root(self, key):
        return os.path.join(self.srv, key)

    def log(self, name):
        return os.path.join(self.logs, name)

    def pid_file(self, key):
        return os.path.join(self.run, key + ".pid")
