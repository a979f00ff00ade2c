"""One-time and every-start preparation: folders, test user, TLS, SSH key, data roots."""

import base64
import grp
import hashlib
import os
import pwd
import secrets
import shutil
import subprocess

from .paths import TEST_USER

COMMAND_TIMEOUT = 60


class RigError(Exception):
    """A failure the rig reports to its user as one clear message."""


def run(argv, input_text=None, timeout=COMMAND_TIMEOUT):
    """Runs a program by argument vector; raises RigError with its output on failure."""
    try:
        done = subprocess.run(argv, input=input_text, capture_output=True, text=True,
                              timeout=timeout, check=False)
    except FileNotFoundError:
        raise RigError("%s is not installed (scripts/install-deps rig)" % argv[0]) from None
    except subprocess.TimeoutExpired:
        raise RigError("%s did not finish within %d s" % (argv[0], timeout)) from None
    if done.returncode != 0:
        raise RigError("%s failed (exit %d):\n%s%s" % (
            " ".join(argv[:2]), done.returncode, done.stdout, done.stderr))
    return done.stdout


def make_dir(path, mode=0o755, uid=0, gid=0):
    if os.path.islink(path):
        raise RigError("%s is a symbolic link; the rig will not follow it" % path)
    os.makedirs(path, exist_ok=True)
    os.chown(path, uid, gid)
    os.chmod(path, mode)


def write_file(path, data, mode=0o644, uid=0, gid=0):
    """Writes through a temporary file and a rename, so readers never see half a file."""
    tmp = path + ".tmp"
    flags = os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW
    fd = os.open(tmp, flags, 0o600)
    try:
        os.write(fd, data.encode("utf-8") if isinstance(data, str) else data)
        os.fchown(fd, uid, gid)
        os.fchmod(fd, mode)
    finally:
        os.close(fd)
    os.replace(tmp, path)


def make_folders(paths):
    # logs/ must not be world-writable: proftpd refuses to log there otherwise.
    for folder in (paths.base, paths.run, paths.logs, paths.srv, paths.conf, paths.empty,
                   paths.tls, paths.stubs, paths.nginx, paths.apache, paths.pkg):
        make_dir(folder)
    make_dir(paths.ssh, 0o700)
    leftovers = os.listdir(paths.empty)
    if leftovers:
        raise RigError("%s must stay empty for vsftpd (found %s)" % (paths.empty, leftovers[0]))


# ---- test user

class Account:
    def __init__(self, name, uid, gid, home, password):
        self.name = name
        self.uid = uid
        self.gid = gid
        self.home = home
        self.password = password


def _password(paths):
    try:
        with open(paths.secret, encoding="utf-8") as f:
            saved = f.read().strip()
        if len(saved) >= 16:
            return saved
    except FileNotFoundError:
        pass
    # Never a fixed password: the distribution's own sshd may listen on port 22.
    fresh = secrets.token_urlsafe(24)
    write_file(paths.secret, fresh + "\n", 0o600)
    return fresh


def _group_exists(name):
    try:
        grp.getgrnam(name)
        return True
    except KeyError:
        return False


def ensure_account(paths):
    try:
        pwd.getpwnam(TEST_USER)
    except KeyError:
        # vsftpd's PAM stack checks the shell against /etc/shells.
        argv = ["useradd", "--create-home", "--shell", "/bin/bash", TEST_USER]
        if _group_exists(TEST_USER):
            argv[1:1] = ["--gid", TEST_USER]
        run(argv)
    entry = pwd.getpwnam(TEST_USER)
    # A home left from an earlier account of that name keeps its old owner.
    if os.path.isdir(entry.pw_dir) and os.stat(entry.pw_dir).st_uid != entry.pw_uid:
        os.chown(entry.pw_dir, entry.pw_uid, entry.pw_gid)
    password = _password(paths)
    run(["chpasswd"], input_text="%s:%s\n" % (TEST_USER, password))
    return Account(TEST_USER, entry.pw_uid, entry.pw_gid, entry.pw_dir, password)


def read_account(paths):
    """The account without changing anything (for stop, status and logs)."""
    try:
        entry = pwd.getpwnam(TEST_USER)
    except KeyError:
        return None
    try:
        with open(paths.secret, encoding="utf-8") as f:
            password = f.read().strip()
    except OSError:
        password = ""
    return Account(TEST_USER, entry.pw_uid, entry.pw_gid, entry.pw_dir, password)


# ---- test CA and certificates

class Tls:
    def __init__(self, paths):
        d = paths.tls
        self.ca_cert = os.path.join(d, "ca.pem")
        self.ca_key = os.path.join(d, "ca.key")
        self.server_cert = os.path.join(d, "server.pem")
        self.server_key = os.path.join(d, "server.key")
        self.other_cert = os.path.join(d, "other-name.pem")
        self.other_key = os.path.join(d, "other-name.key")
        self.self_cert = os.path.join(d, "self-signed.pem")
        self.self_key = os.path.join(d, "self-signed.key")


LOCAL_SAN = "subjectAltName=IP:127.0.0.1,DNS:localhost"
OTHER_SAN = "subjectAltName=DNS:other-name.localhost"
MIN_VALIDITY = 7 * 24 * 3600


def _valid(cert, key):
    if not (os.path.exists(cert) and os.path.exists(key)):
        return False
    done = subprocess.run(["openssl", "x509", "-checkend", str(MIN_VALIDITY), "-noout",
                           "-in", cert], capture_output=True, timeout=COMMAND_TIMEOUT, check=False)
    return done.returncode == 0


def _signed_by(cert, ca):
    done = subprocess.run(["openssl", "verify", "-CAfile", ca, cert],
                          capture_output=True, timeout=COMMAND_TIMEOUT, check=False)
    return done.returncode == 0


def _make_ca(tls):
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256",
         "-days", "3650", "-subj", "/CN=Glintforge Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign",
         "-keyout", tls.ca_key, "-out", tls.ca_cert])


def _make_leaf(tls, cert, key, common_name, san):
    csr = cert + ".csr"
    ext = cert + ".ext"
    with open(ext, "w", encoding="ascii") as f:
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n%s\n" % san)
    try:
        run(["openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-sha256",
             "-subj", "/CN=" + common_name, "-keyout", key, "-out", csr])
        run(["openssl", "x509", "-req", "-sha256", "-days", "825", "-in", csr,
             "-CA", tls.ca_cert, "-CAkey", tls.ca_key, "-set_serial",
             str(secrets.randbits(63)), "-extfile", ext, "-out", cert])
    finally:
        for temp in (csr, ext):
            if os.path.exists(temp):
                os.unlink(temp)


def _make_self_signed(cert, key):
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256",
         "-days", "825", "-subj", "/CN=127.0.0.1", "-addext", LOCAL_SAN,
         "-addext", "basicConstraints=CA:FALSE", "-keyout", key, "-out", cert])


def ensure_tls(paths, account):
    """Makes the test CA and server certificates once; keeps them while valid.

    Returns True when anything was made anew (running TLS servers then hold
    stale certificates). The CA is never put in the system trust store.
    """
    tls = Tls(paths)
    made = False
    if not _valid(tls.ca_cert, tls.ca_key):
        _make_ca(tls)
        made = True
    leaves = ((tls.server_cert, tls.server_key, "127.0.0.1", LOCAL_SAN),
              (tls.other_cert, tls.other_key, "other-name.localhost", OTHER_SAN))
    for cert, key, name, san in leaves:
        if made or not _valid(cert, key) or not _signed_by(cert, tls.ca_cert):
            _make_leaf(tls, cert, key, name, san)
            made = True
    if made or not _valid(tls.self_cert, tls.self_key):
        _make_self_signed(tls.self_cert, tls.self_key)
        made = True
    os.chmod(tls.ca_key, 0o600)
    for cert in (tls.ca_cert, tls.server_cert, tls.other_cert, tls.self_cert):
        os.chmod(cert, 0o644)
    # The Python stubs run as the test user and read the server key.
    for key in (tls.server_key, tls.other_key, tls.self_key):
        os.chown(key, 0, account.gid)
        os.chmod(key, 0o640)
    return made


# ---- SSH host key

def host_key_path(paths):
    return os.path.join(paths.ssh, "host_ed25519")


def ensure_host_key(paths):
    key = host_key_path(paths)
    if not (os.path.exists(key) and os.path.exists(key + ".pub")):
        for old in (key, key + ".pub"):
            if os.path.exists(old):
                os.unlink(old)
        run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "glintforge-rig", "-f", key])
    os.chmod(key, 0o600)
    return key


def host_key_sha256(paths):
    """Base64 of the SHA-256 of the host key blob, as curl --hostpubsha256 takes it."""
    try:
        with open(host_key_path(paths) + ".pub", encoding="ascii") as f:
            blob = base64.b64decode(f.read().split()[1])
    except (OSError, IndexError, ValueError):
        return ""
    return base64.b64encode(hashlib.sha256(blob).digest()).decode("ascii")


# ---- data roots

SEED_FILES = {
    "a.txt": "a\n",
    "a b.txt": "a b\n",
    "\u00e9.txt": "\u00e9\n",
    ".hidden": "hidden\n",
    "sub/b.txt": "b\n",
}
SEED_FOLDERS = ("sub", "empty")


def _own_tree(root, account):
    """Hands back entries an earlier account of the test user left behind."""
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if os.lstat(path).st_uid != account.uid:
                os.lchown(path, account.uid, account.gid)


def _holds(path, data):
    try:
        with open(path, "rb") as f:
            return not os.path.islink(path) and f.read(len(data) + 1) == data
    except OSError:
        return False


def seed_root(root, account):
    """Creates the data root with its seeded entries; test folders beside them stay."""
    make_dir(root, 0o755, account.uid, account.gid)
    _own_tree(root, account)
    for folder in SEED_FOLDERS:
        make_dir(os.path.join(root, folder), 0o755, account.uid, account.gid)
    for name, text in SEED_FILES.items():
        path = os.path.join(root, name)
        if not _holds(path, text.encode("utf-8")):
            # Rewritten only when changed: a running test may be listing the root.
            write_file(path, text, 0o644, account.uid, account.gid)


def copy_stubs(source_dir, paths, folder=""):
    """The stubs run as the test user, who may not reach the source tree.

    folder: a subfolder of the stubs folder, for a group of programs whose
    names would clash with the others'.
    """
    target = os.path.join(paths.stubs, folder) if folder else paths.stubs
    if folder:
        make_dir(target)
    for name in sorted(os.listdir(source_dir)):
        if name.endswith(".py"):
            shutil.copyfile(os.path.join(source_dir, name), os.path.join(target, name))
            os.chmod(os.path.join(target, name), 0o644)
