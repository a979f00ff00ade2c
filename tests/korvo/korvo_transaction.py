"""Upload transactions of the Korvo test server.

One transaction per session and account: manifest pages (200000) announce
the items, the server answers which it wants (200100) with an upload address
each (a token below /t/N/upload/ on the port the page came in on), the
client PUTs those files there (answered 300200, HTTP 200 also when the
upload failed) and closes (400000): reason 1 or 4 commits what was staged
into the account's tree, 2 keeps (commits) what arrived so far, 3 discards.
"""

import hashlib
import itertools
import os
import secrets
import select
import tempfile
import threading

import korvo_fs

MANIFEST_ID, MANIFEST_REPLY = 200000, 200100
CLOSE_ID, CLOSE_REPLY = 400000, 400100
UPLOAD_REPLY, UPLOAD_INSTRUCTION = 300200, 300100
# Requests whose account is named by their address alone.
NO_ACCOUNT_MEMBER = (CLOSE_ID,)
# Manifest pages name at most this many items.
MAX_PAGE = 15
ITEM_TYPES = ("folder", "resource", "file")
FILE_MEMBERS = (("id", int), ("hash", str), ("name", str), ("path", str), ("archive", int),
                ("size", int), ("writable", int), ("modified", int), ("type", str))
# Fault kinds this module adds: "items" changes manifest reply entries,
# the others answer a PUT.
FAULT_KINDS = ("items", "instruction", "stall_body", "drop_body")
READ_BLOCK = 256 * 1024
# Why a body was not read whole.
DROPPED, CLIENT_GONE = "dropped", "client gone"


def _is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def _entry(code, text, severity=1):
    return {"error_code": code, "error_description": text, "error_severity": severity}


def remote_segments(path, name):
    """The segments of path/name, or None when a part is refused."""
    try:
        segments = korvo_fs.split_remote(path + "/" + name)
    except korvo_fs.FsError:
        return None
    if not path.startswith("/") or "/" in name or name in ("", ".", ".."):
        return None
    return segments


class Item:
    def __init__(self, entry, segments, token):
        self.id = entry["id"]
        self.name = entry["name"]
        self.type = entry["type"]
        self.hash = entry["hash"]
        self.size = entry["size"]
        self.segments = segments
        self.token = token
        self.staged = None  # path of the staged body
        self.wanted = False


class Transaction:
    def __init__(self, number, account, user, bytes_total):
        self.number = number
        self.account = account
        self.user = user
        self.bytes_total = bytes_total
        self.items = {}
        self.folders = []
        self.last_seen = False
        self.open = True


class Transactions:
    """The transactions of one service instance."""

    def __init__(self, instance, tree, fixed_ids):
        self.instance = instance
        self.tree = tree
        self.fixed_ids = fixed_ids
        self.lock = threading.Lock()
        self.numbers = itertools.count(1)
        self.by_key = {}
        self.by_token = {}

    # -- helpers

    def new_body_file(self):
        """A fresh file in the instance's staging folder for one PUT body."""
        handle, path = tempfile.mkstemp(prefix="put-", dir=self.tree.staging_folder(
            self.instance.number))
        os.close(handle)
        return path

    def _md5_of(self, account, segments):
        try:
            path = self.tree.confine(self.instance.number, account, "/".join(segments))
        except korvo_fs.FsError:
            return None
        return korvo_fs.file_md5(path) if os.path.isfile(path) else None

    def _token(self, tx, item_id):
        if self.fixed_ids:
            return "tx%d-%d-%d" % (tx.number, tx.account, item_id)
        return secrets.token_hex(12)

    @staticmethod
    def upload_url(origin, number, token):
        return "%s/t/%d/upload/%s/" % (origin, number, token)

    # -- manifest

    def check_page(self, message):
        """A problem text of the page's members, or None."""
        total = message.get("bytes_total")
        if not isinstance(total, str) or not total.isdigit():
            return "Member \"bytes_total\" must be a text of decimal digits."
        if message.get("last") not in (0, 1) or not _is_int(message.get("last")):
            return "Member \"last\" must be 0 or 1."
        if "files" not in message:
            return None
        files = message["files"]
        if not isinstance(files, list) or not files:
            return "Member \"files\" must be a non-empty array (absent when the page is empty)."
        if len(files) > MAX_PAGE:
            return "A page names at most %d items." % MAX_PAGE
        for entry in files:
            if not isinstance(entry, dict):
                return "Each file is an object."
            for name, kind in FILE_MEMBERS:
                value = entry.get(name)
                if (kind is int and not _is_int(value)) or (kind is str and not isinstance(value, str)):
                    return "File member \"%s\" is missing or mistyped." % name
            if entry["type"] not in ITEM_TYPES:
                return "File member \"type\" must be folder, resource or file."
            if "copy_when_exists" in entry and entry["copy_when_exists"] not in (1, 2):
                return "File member \"copy_when_exists\" must be 1 or 2."
            if entry["type"] == "folder" and entry["hash"] != "":
                return "A folder has an empty \"hash\"."
            if entry["type"] == "file" and len(entry["hash"]) != 32:
                return "A file has an MD5 \"hash\" of 32 hexadecimal digits."
        return None

    def manifest(self, key, account, user, message, origin):
        """(members of a success reply, ({id: name}, {id: upload url})), or
        (None, problem text)."""
        problem = self.check_page(message)
        if problem:
            return None, problem
        with self.lock:
            tx = self.by_key.get(key)
            if tx is None or not tx.open:
                tx = Transaction(next(self.numbers), account, user, message["bytes_total"])
                self.by_key[key] = tx
            elif tx.last_seen:
                return None, "The transaction's last page was sent already."
            elif tx.bytes_total != message["bytes_total"]:
                return None, "Member \"bytes_total\" differs from the first page's."
        entries, names, urls = [], {}, {}
        for file in message.get("files", []):
            segments = remote_segments(file["path"], file["name"])
            if segments is None:
                return None, "Refused remote path %r + %r." % (file["path"], file["name"])
            with self.lock:
                if file["id"] in tx.items:
                    return None, "Item id %d was announced twice." % file["id"]
                item = Item(file, segments, self._token(tx, file["id"]))
                tx.items[item.id] = item
                self.by_token[item.token] = (key, item.id)
            names[item.id] = item.name
            urls[item.id] = self.upload_url(origin, self.instance.number, item.token)
            entries.append(self._answer(tx, item, origin))
        with self.lock:
            tx.last_seen = message["last"] == 1
        return {"files": entries}, (names, urls)

    def _answer(self, tx, item, origin):
        entry = {"id": item.id, "upload_code": 0, "upload_url": ""}
        if item.type == "folder":
            tx.folders.append(item.segments)
            return entry
        current = self._md5_of(tx.account, item.segments)
        if current is not None and current == item.hash:
            return entry
        item.wanted = True
        entry["upload_code"] = 1
        entry["upload_url"] = self.upload_url(origin, self.instance.number, item.token)
        return entry

    def token_of(self, key, item_id):
        with self.lock:
            tx = self.by_key.get(key)
            item = tx.items.get(item_id) if tx else None
            return item.token if item else None

    # -- close

    def close(self, key, reason):
        """None, or a problem text."""
        if not _is_int(reason) or reason not in (1, 2, 3, 4):
            return "Member \"reason_code\" must be 1, 2, 3 or 4."
        with self.lock:
            tx = self.by_key.pop(key, None)
            if tx is None or not tx.open:
                return "No transaction is open in this session."
            tx.open = False
            for item in tx.items.values():
                self.by_token.pop(item.token, None)
        try:
            if reason != 3:
                self._commit(tx)
        finally:
            for item in tx.items.values():
                if item.staged:
                    _remove_quietly(item.staged)
        return None

    def _commit(self, tx):
        number = self.instance.number
        for segments in tx.folders:
            self.tree.make_folder(number, tx.account, "/".join(segments))
        for item in tx.items.values():
            if item.staged:
                self.tree.commit_file(number, tx.account, "/".join(item.segments), item.staged)
                item.staged = None

    def rekey(self, old, new):
        """A rotated session takes its transactions along."""
        if old == new:
            return
        with self.lock:
            for key in [k for k in self.by_key if k[0] == old]:
                moved = (new, key[1])
                self.by_key[moved] = self.by_key.pop(key)
                for token, (k, item_id) in list(self.by_token.items()):
                    if k == key:
                        self.by_token[token] = (moved, item_id)

    # -- uploads

    def find(self, token):
        """(transaction key, transaction, item) of an open token, or None."""
        with self.lock:
            found = self.by_token.get(token)
            if found is None:
                return None
            tx = self.by_key.get(found[0])
            if tx is None or not tx.open:
                return None
            return found[0], tx, tx.items[found[1]]

    def stage(self, token, body_path, md5, size):
        """Checks an arrived body against its item; None, or (code, text)."""
        found = self.find(token)
        if found is None:
            _remove_quietly(body_path)
            return (1104, "The transaction of this upload is closed.")
        _, _, item = found
        problem = None
        if size != item.size:
            problem = (1101, "Size %d differs from the announced %d." % (size, item.size))
        elif item.hash and md5 != item.hash:
            problem = (1102, "MD5 %s differs from the announced %s." % (md5, item.hash))
        with self.lock:
            old, item.staged = item.staged, (None if problem else body_path)
        if old:
            _remove_quietly(old)
        if problem:
            _remove_quietly(body_path)
        return problem

    def discard(self, token):
        found = self.find(token)
        if found is None:
            return
        with self.lock:
            old, found[2].staged = found[2].staged, None
        if old:
            _remove_quietly(old)


def _remove_quietly(path):
    try:
        os.remove(path)
    except OSError:
        pass


# ---- the manifest fault "items"

def check_fault(fault):
    """A problem text of a fault of this module's kinds, or None."""
    kind = fault["kind"]
    if kind == "items":
        items = fault.get("items")
        if not isinstance(items, dict) or not all(isinstance(v, dict) for v in items.values()):
            return "\"items\" maps item names to objects of reply members"
    if kind == "instruction" and fault.get("upload_code", 1) not in (0, 1):
        return "\"upload_code\" is 0 or 1"
    if kind in ("stall_body", "drop_body"):
        after = fault.get("after_bytes", 0)
        if not _is_int(after) or after < 0:
            return "\"after_bytes\" must be a whole number"
    return None


def apply_items(fault, reply, origin, other_origin):
    """Changes the entries of a manifest reply named by the fault's items.

    A member set to null is left out; "upload_url" may also be "empty",
    "http" (the address with plain http) or "other_port" (the address on the
    server's other port)."""
    response = reply.document.get("response") if isinstance(reply.document, dict) else None
    names = getattr(reply, "item_names", {})
    urls = getattr(reply, "item_urls", {})
    if not isinstance(response, dict) or not isinstance(response.get("files"), list):
        return
    for entry in response["files"]:
        changes = fault["items"].get(names.get(entry.get("id")))
        if changes is None:
            continue
        for member, value in changes.items():
            if value is None:
                entry.pop(member, None)
            else:
                entry[member] = value
        if changes.get("upload_code") == 1 and "upload_url" not in changes:
            entry["upload_url"] = urls.get(entry["id"], "")
        url = urls.get(entry.get("id"), "")
        special = {"empty": "", "http": url.replace("https://", "http://", 1),
                   "other_port": url.replace(origin, other_origin, 1) if other_origin else url}
        if entry.get("upload_url") in special:
            entry["upload_url"] = special[entry["upload_url"]]


# ---- the PUT

def read_body(handler, fault, target, stall):
    """Streams the body into target; MD5 and size, or why it was not read
    whole: DROPPED when a fault closed the connection, CLIENT_GONE when the
    client hung up first. A stall_body or drop_body fault acts after
    "after_bytes" bytes (default: half the body); stall() holds the body and
    tells whether the client hung up meanwhile."""
    length = int(handler.headers["Content-Length"])
    act_at = None
    if fault and fault["kind"] in ("stall_body", "drop_body"):
        act_at = fault.get("after_bytes", length // 2)
    digest, done = hashlib.md5(), 0
    with open(target, "wb") as out:
        while done < length:
            if act_at is not None and done >= act_at:
                if fault["kind"] == "drop_body":
                    return DROPPED
                if stall():
                    return CLIENT_GONE
                act_at = None
            want = min(READ_BLOCK, length - done)
            if act_at is not None:
                want = min(want, act_at - done) or want
            try:
                block = handler.rfile.read(want)
            except OSError:
                block = b""
            if not block:
                return CLIENT_GONE
            out.write(block)
            digest.update(block)
            done += len(block)
    if act_at is not None and fault["kind"] == "drop_body":
        return DROPPED
    return digest.hexdigest(), done


def _hold(handler, seconds):
    """Waits seconds; True as soon as the client hangs up (or resets) its
    connection, even with body bytes still unread: a client that lets go of
    its upload is seen at once, not when the wait ends."""
    poller = select.poll()
    # Hang-ups and errors are reported without asking; POLLRDHUP is the
    # peer's close with data still queued.
    poller.register(handler.connection.fileno(), select.POLLRDHUP)
    return bool(poller.poll(seconds * 1000))


def _stall_body(instance, fault, handler):
    """Holds a body for the fault's "seconds" or until its client hangs up
    (True then). A test sees the hold begin in the instance's stalls."""
    instance.note_stall(fault["fault"])
    return _hold(handler, fault.get("seconds", 20))


# ---- the service's side, called by server.py

def serve(request, account, user, reply_id, given, session, make):
    """The answer to a manifest page or a close; make holds the server's
    reply builders ("success", "failure")."""
    transactions = request.instance.transactions
    if given is not None:
        transactions.rekey(given, session)
    key = (session, account)
    message = request.message
    if message["message_id"] == MANIFEST_ID:
        members, extra = transactions.manifest(key, account, request.user, message,
                                                    request.origin)
        if members is None:
            return make["failure"](reply_id, session, 1003, extra)
        reply = make["success"](reply_id, session, members)
        reply.item_names, reply.item_urls = extra
        return reply
    problem = transactions.close(key, message.get("reason_code"))
    if problem:
        return make["failure"](reply_id, session, 1010, problem)
    return make["success"](reply_id, session, {})


def serve_put(handler, instance, token, entry, make):
    """Answers a PUT to an upload address. entry: the log entry so far;
    make: the server's helpers ("success", "server_error", "apply_fault",
    "user_with", "send")."""
    transactions = instance.transactions
    index = instance.count_request()
    found = transactions.find(token)
    user, password = entry.pop("credentials")
    fault, body_path, reply = None, None, None
    if found is None:
        reply = make["server_error"](404, 404, "No such upload address.")
    elif handler.command != "PUT":
        reply = make["server_error"](405, 405, "Only PUT is served here.", [("Allow", "PUT")])
    elif user != found[1].user or make["user_with"](user or "", password or "") is None:
        reply = make["server_error"](401, 401, "Authentication required.",
                                     [("WWW-Authenticate", 'Basic realm="Korvo"')])
    elif not handler.headers.get("Content-Length", "").strip().isdigit():
        reply = make["server_error"](411, 411, "Content-Length required.")
    if reply is not None:
        # The body is not read: the connection ends with the answer.
        handler.close_connection = True
        make["send"](reply, entry)
        return
    key, tx, item = found
    session = key[0]
    fault = instance.take_fault(index, UPLOAD_REPLY, item.name)
    entry["fault"] = fault["fault"] if fault else None
    body_path = transactions.new_body_file()
    read = read_body(handler, fault, body_path, lambda: _stall_body(instance, fault, handler))
    entry["client_gone"] = read == CLIENT_GONE
    if read in (DROPPED, CLIENT_GONE):
        _remove_quietly(body_path)
        transactions.discard(token)
        reply = make["success"](UPLOAD_REPLY, session, {})
        reply.drop = True
        make["send"](reply, entry)
        return
    entry["md5"], entry["size"] = read
    problem = transactions.stage(token, body_path, read[0], read[1])
    if problem:
        reply = make["success"](UPLOAD_REPLY, session, {"errors": [_entry(problem[0], problem[1])]})
        reply.document["response"]["status"] = "failed"
    else:
        reply = make["success"](UPLOAD_REPLY, session, {})
    if fault and fault["kind"] == "instruction":
        code = fault.get("upload_code", 1)
        transactions.discard(token)
        url = fault.get("upload_url", transactions.upload_url(
            handler.origin(), instance.number, token))
        reply = make["success"](UPLOAD_INSTRUCTION, session, {"upload_code": code,
                                                              "upload_url": url, "id": item.id})
    elif fault and fault["kind"] not in ("stall_body", "drop_body"):
        if fault["kind"] == "errors":
            transactions.discard(token)
        make["apply_fault"](fault, reply, instance)
    make["send"](reply, entry)
