"""Account trees of the Korvo test server: one folder per instance and account.

Layout under the data root (owned by the user the server runs as):

  ROOT/N/accounts/ID/...   the files and folders of account ID of instance N
  ROOT/N/staging/          scratch room of instance N (uploads not yet committed)

Every name that comes from the wire goes through `confine`: a path is split at
"/", empty and "." segments are skipped, and a segment that is "..", holds a
NUL, a control character or a backslash is refused (FsError). The joined path
must then lie inside the account folder once symbolic links are resolved, so a
link planted in a tree cannot lead outside it either.
"""

import base64
import binascii
import hashlib
import os
import shutil
import stat
import tempfile
import threading

HASH_BLOCK = 1 << 20


class FsError(Exception):
    """A refused name or a failed file operation; the text says which."""


def bad_segment(segment):
    """Why a path segment is refused, or None."""
    if segment == "..":
        return "a \"..\" segment"
    if "\\" in segment:
        return "a backslash"
    if any(ord(c) < 0x20 or ord(c) == 0x7F for c in segment):
        return "a control character"
    return None


def split_remote(path):
    """The segments of a remote path; FsError for a hostile one."""
    if not isinstance(path, str):
        raise FsError("the path must be a text")
    segments = []
    for segment in path.split("/"):
        if segment in ("", "."):
            continue
        why = bad_segment(segment)
        if why:
            raise FsError("refused path %r: %s" % (path, why))
        segments.append(segment)
    return segments


def inside(folder, path):
    """True when `path` (resolved) is `folder` itself or lies below it."""
    folder = os.path.realpath(folder)
    path = os.path.realpath(path)
    return path == folder or path.startswith(folder.rstrip(os.sep) + os.sep)


def file_md5(path):
    digest = hashlib.md5()
    with open(path, "rb") as handle:
        while True:
            block = handle.read(HASH_BLOCK)
            if not block:
                break
            digest.update(block)
    return digest.hexdigest()


class AccountTrees:
    """The data of every instance and account, under one data root."""

    def __init__(self, root=None):
        self._own_root = root is None
        self.root = os.path.realpath(root or tempfile.mkdtemp(prefix="korvo-data-"))
        os.makedirs(self.root, mode=0o755, exist_ok=True)
        self.lock = threading.RLock()

    def close(self):
        """Removes a data root this object made itself (none given)."""
        if self._own_root:
            shutil.rmtree(self.root, ignore_errors=True)

    # -- folders

    def instance_folder(self, instance):
        return os.path.join(self.root, "%d" % int(instance))

    def account_folder(self, instance, account, create=True):
        folder = os.path.join(self.instance_folder(instance), "accounts", "%d" % int(account))
        if create:
            os.makedirs(folder, mode=0o755, exist_ok=True)
        return folder

    def staging_folder(self, instance):
        folder = os.path.join(self.instance_folder(instance), "staging")
        os.makedirs(folder, mode=0o755, exist_ok=True)
        return folder

    MARK = ".korvo-instance"

    def reset_instance(self, instance):
        """A new instance starts empty: data of an earlier server run under its number goes.

        Only a folder this server made is removed: it carries the mark (or,
        made before the mark, holds nothing but the server's own two
        folders); any other folder under that name is refused, never touched."""
        folder = self.instance_folder(instance)
        with self.lock:
            if os.path.lexists(folder):
                if not self._made_here(folder):
                    raise FsError("%s is not an instance folder of this server" % folder)
                shutil.rmtree(folder)
            os.mkdir(folder, 0o755)
            open(os.path.join(folder, self.MARK), "w").close()

    def _made_here(self, folder):
        if os.path.islink(folder) or not os.path.isdir(folder):
            return False
        names = set(os.listdir(folder))
        return self.MARK in names or names <= {"accounts", "staging"}

    def accounts_of(self, instance):
        folder = os.path.join(self.instance_folder(instance), "accounts")
        try:
            names = os.listdir(folder)
        except FileNotFoundError:
            return []
        return sorted(int(n) for n in names if n.isdigit())

    # -- names

    def confine(self, instance, account, remote):
        """The local path of a remote path of an account; FsError when refused."""
        base = self.account_folder(instance, account)
        path = os.path.join(base, *split_remote(remote))
        if not inside(base, path):
            raise FsError("refused path %r: it leads outside the account" % remote)
        return path

    def remote_name(self, instance, account, local):
        """The "/"-separated path of a local path of an account ("" for its root)."""
        base = self.account_folder(instance, account)
        rel = os.path.relpath(local, base)
        return "" if rel == "." else rel.replace(os.sep, "/")

    # -- reading

    def entry(self, path, name, with_hash=False):
        """A listing entry of a local path: name, type, size, mtime, permissions[, hash]."""
        info = os.lstat(path)
        is_dir = stat.S_ISDIR(info.st_mode)
        entry = {"name": name, "type": "dir" if is_dir else "file",
                 "size": 0 if is_dir else info.st_size, "mtime": int(info.st_mtime),
                 "permissions": "%o" % stat.S_IMODE(info.st_mode)}
        if with_hash:
            entry["hash"] = "" if is_dir else file_md5(path)
        return entry

    def listing(self, instance, account, remote, with_hash=False):
        """The entries of a remote folder, sorted by name; FsError when it is no folder."""
        folder = self.confine(instance, account, remote)
        if not os.path.isdir(folder):
            raise FsError("no folder %r" % remote)
        entries = []
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue  # a tree holds files and folders only
            entries.append(self.entry(path, name, with_hash))
        return entries

    def tree(self, instance, account):
        """Every entry of an account: {"rel/path": md5} for files, {"rel/folder/": ""}."""
        base = self.account_folder(instance, account)
        out = {}
        for folder, dirs, files in os.walk(base):
            dirs[:] = sorted(d for d in dirs if not os.path.islink(os.path.join(folder, d)))
            rel = os.path.relpath(folder, base)
            prefix = "" if rel == "." else rel.replace(os.sep, "/") + "/"
            for name in dirs:
                out[prefix + name + "/"] = ""
            for name in sorted(files):
                path = os.path.join(folder, name)
                if not os.path.islink(path):
                    out[prefix + name] = file_md5(path)
        return out

    def read_file(self, instance, account, remote):
        path = self.confine(instance, account, remote)
        if not os.path.isfile(path):
            raise FsError("no file %r" % remote)
        with open(path, "rb") as handle:
            return handle.read()

    # -- writing

    def write_file(self, instance, account, remote, data=b"", size=None, mtime=None):
        """Writes a file (its folders made); `size` without data makes a sparse file."""
        path = self.confine(instance, account, remote)
        if path == self.account_folder(instance, account):
            raise FsError("a file needs a name")
        with self.lock:
            os.makedirs(os.path.dirname(path), mode=0o755, exist_ok=True)
            if os.path.isdir(path):
                raise FsError("%r is a folder" % remote)
            with open(path, "wb") as handle:
                handle.write(data)
                if size is not None and size > len(data):
                    handle.truncate(size)
            if mtime is not None:
                os.utime(path, (mtime, mtime))
        return path

    def commit_file(self, instance, account, remote, staged):
        """Moves a staged file into place (its folders made)."""
        path = self.confine(instance, account, remote)
        with self.lock:
            os.makedirs(os.path.dirname(path), mode=0o755, exist_ok=True)
            if os.path.isdir(path):
                raise FsError("%r is a folder" % remote)
            os.replace(staged, path)
        return path

    def make_folder(self, instance, account, remote, recursive=True):
        path = self.confine(instance, account, remote)
        with self.lock:
            if os.path.isdir(path):
                return path
            if os.path.exists(path):
                raise FsError("%r exists and is no folder" % remote)
            if not recursive and not os.path.isdir(os.path.dirname(path)):
                raise FsError("the parent of %r does not exist" % remote)
            os.makedirs(path, mode=0o755, exist_ok=True)
        return path

    def delete(self, instance, account, remote, recursive=False):
        path = self.confine(instance, account, remote)
        with self.lock:
            if path == self.account_folder(instance, account):
                raise FsError("the account's root cannot be deleted")
            if os.path.isdir(path) and not os.path.islink(path):
                if os.listdir(path) and not recursive:
                    raise FsError("folder %r is not empty" % remote)
                shutil.rmtree(path)
            elif os.path.lexists(path):
                os.remove(path)
            else:
                raise FsError("no such file or folder %r" % remote)

    def move(self, instance, account, remote, new_remote):
        source = self.confine(instance, account, remote)
        target = self.confine(instance, account, new_remote)
        base = self.account_folder(instance, account)
        with self.lock:
            if source == base or target == base:
                raise FsError("the account's root cannot be moved")
            if not os.path.lexists(source):
                raise FsError("no such file or folder %r" % remote)
            if os.path.lexists(target):
                raise FsError("%r exists already" % new_remote)
            if inside(source, target):
                raise FsError("cannot move %r into itself" % remote)
            if not os.path.isdir(os.path.dirname(target)):
                raise FsError("the folder of %r does not exist" % new_remote)
            os.rename(source, target)


def seed(trees, instance, value):
    """Writes the files of a seed request ({"account": ID, "files": [...]}); their count."""
    files = value.get("files")
    if not isinstance(files, list):
        raise FsError("\"files\" must be a list")
    account = value.get("account")
    count = 0
    for item in files:
        if not isinstance(item, dict) or not isinstance(item.get("path"), str):
            raise FsError("each file needs a \"path\" text")
        mtime = item.get("mtime")
        if mtime is not None and not isinstance(mtime, int):
            raise FsError("\"mtime\" must be an integer")
        if item.get("type") == "dir":
            path = trees.make_folder(instance, account, item["path"])
            if mtime is not None:
                os.utime(path, (mtime, mtime))
        else:
            size = item.get("size")
            if size is not None and (not isinstance(size, int) or size < 0):
                raise FsError("\"size\" must be a number of bytes")
            if "base64" in item:
                try:
                    data = base64.b64decode(item["base64"], validate=True)
                except (binascii.Error, TypeError):
                    raise FsError("\"base64\" is not base64") from None
            else:
                text = item.get("text", "")
                if not isinstance(text, str):
                    raise FsError("\"text\" must be a text")
                data = text.encode("utf-8")
            trees.write_file(instance, account, item["path"], data, size, mtime)
        count += 1
    return count
