#!/usr/bin/python3
"""A test server of the Korvo hosting service's JSON API, on 127.0.0.1 over HTTPS.

Every test makes its own isolated service instance, talks to it as the client
would, then reads what the instance saw and switches faults on it. Strict by
design: a request the client got wrong is refused, so the mistake shows.

HTTP: HTTP/1.1 with keep-alive, "Expect: 100-continue" answered, request
bodies need Content-Length (411 without, 413 above 16 MiB). The path is
percent-decoded once; one trailing "/" is optional everywhere. Replies are
JSON (Content-Type application/json; charset=utf-8) unless a fault says
otherwise.

CONTROL ENDPOINTS (no credentials)

  POST /_test/instances        body: a JSON config (below; "{}" or empty for
                               the defaults). Answers 200 with
                               {"instance": N, "path": "/t/N/api/korvo/",
                                "base": "https://127.0.0.1:PORT/t/N/api/korvo/"}
                               where PORT is the port the request came in on.
  GET  /_test/N/log            JSON array, one object per service request of
                               instance N, in the order the answers finished.
  POST /_test/N/fault          body: a fault (below); answers {"fault": K}.
  GET  /_test/N/fault          JSON array of the faults still armed.
  DELETE /_test/N/fault        disarms every fault of instance N.
  GET  /_test/N/stalls         JSON array of the fault numbers of the waits
                               (stall, stall_body) that have begun, in order.
  GET  /_test/N/tree           the account trees of instance N: {"ID": TREE}
                               for every configured account.
  GET  /_test/N/tree/ID        TREE of one account: {"rel/path": "md5 hex"}
                               for each file, {"rel/folder/": ""} for each
                               folder (symbolic links left out).
  POST /_test/N/files          seeds an account tree. Body: {"account": ID,
                               "files": [{"path": "a/b.txt", "text": "abc"},
                               {"path": "bin", "base64": "..."},
                               {"path": "big", "size": 3221225472},
                               {"path": "d", "type": "dir"}, ...]}; each
                               item may carry "mtime" (seconds). Folders are
                               made as needed; "size" beyond the data makes a
                               sparse file. Answers {"written": count}.

  A bad config or fault answers 400 with {"error": "why"}; an unknown instance 404.

CONFIG (every member optional)

  {"users": [{"email": "u@x.org", "password": "pw", "group_id": 3,
              "accounts": [7, 8]}],
   "accounts": [{"id": 7, "slug": "mysite", "status": "active",
                 "type": "premium", "expires_on": 1893456000,
                 "stream_activated": "n", ...any reply member to override}],
   "actions": [{"id": 100, "url": "index.json"}, ...],
   "urls": [{"id": "help", "path": "/help/"}, ...],
   "rotation": false,
   "commands": {"900000": {"reply_id": 900100, "members": {"x": 1}}},
   "new_account": {"slug": "newsite", ...},
   "page_size": 50}

  users      who may log in (Basic credentials: email and password). A
             user's "accounts" are ids from "accounts", in reply order.
             Default: no users.
  accounts   hosting accounts (sites). Defaults per account: "status"
             "active", "type" "basic", "expires_on" 0, "stream_activated" "n",
             and, built from PORT and N of the request that reads them:
               api_url      https://127.0.0.1:PORT/t/N/api/korvo/acct/SLUG-ID/
               site_url     https://127.0.0.1:PORT/t/N/sites/SLUG/
               publish_url, stream_url, shop_url, storage_url, forms_url,
               albums_url   https://127.0.0.1:PORT/t/N/<publish|stream|shop|
                            storage|forms|albums>/SLUG/
             SLUG is percent-encoded in these addresses (UTF-8; "my site"
             gives my%20site), and the service decodes the path once, so
             .../acct/my%20site-7/ is the account's address. Any member given
             in the config replaces the default verbatim.
  actions    the action map of the 100100 reply, and the paths the instance
             serves (the base path is /t/N/api/korvo/). Default, every action
             of the protocol:
               100 index.json, 500000 account/create.json,
               100000 user/info.json, 600000 files/list.json,
               700000 files/get.json, 800000 files/delete.json,
               810000 files/move.json, 820000 files/mkdir.json,
               210000 download/folder.json, 200000 sync/manifest.json,
               400000 sync/close.json
             Leaving an id out of "actions" takes it out of the reply and
             out of the served paths.
  urls       the "urls" array of the 100100 reply, given verbatim; the
             member is left out of the reply when the config has none.
  rotation   true: every reply carries a fresh "session_id" and the one the
             request carried stops being valid (a client must always send
             the latest one).
  commands   extra request ids (decimal keys) the instance answers with a
             success reply: reply id "reply_id" (default request id + 100)
             and the given "members". They are served at every action
             path of their id, at the base path and at an account's api_url
             path (a passthrough command posted with request id 0).
  new_account  members of the account 500000 creates (default slug
             "newsiteK"); the new user is "newuserK@accounts.korvo.test"
             with a random password.
  page_size  entries per folder download page (210100), default 50.
  fixed_ids  true: session ids ("s-K-fixed") and upload tokens
             ("txT-ACCOUNT-ITEM") are the same in every instance, so a
             recorded request sequence can be replayed to a fresh one.

SERVICE (POST /t/N/api/korvo/...)

  Base path requests: 100, 500000, 100000. Account-scoped requests go to
  .../acct/SLUG-ID/<action url> (600000, 700000, 800000, 810000, 820000,
  210000, 200000, 400000) and need "korvo_account" equal to ID (400000 may
  leave it out). The request
  is the form field "message" (application/x-www-form-urlencoded; "+" and
  %XX decoded) holding one JSON object. Its header: "message_id" (integer),
  "message_version" (1), "application_id" (non-empty text), "session_id"
  (text, optional; when present it must be a session of this instance).
  100 and 500000 also need the application-information block:
  "client_version" (integer), "application_version", "platform",
  "platform_version", "language" (texts).

  Credentials: every request but 100 and 500000 needs HTTP Basic
  credentials of a known user (else 401, WWW-Authenticate: Basic
  realm="Korvo", and a server error message, code 401). 100 and 500000
  ignore credentials. Checked in this order: the method (405), the path
  (404), the credentials its action needs (401), then the body (400 and
  the rest); a client negotiating authentication may send no body at first.

  Replies: {"response": {"message_id": R, "status": "success",
  "session_id": "...", ...members}}.
    100    -> 100100 "actions" [{"id", "url"}] (100 included), "urls" when
              configured. A new session.
    500000 -> 500100 "user_account" {"email_address", "password"},
              "korvo_account" (the new account's record). A new session.
    100000 -> 100101 "user_account" {"email_address", "group_id"},
              "korvo_accounts" [records of the user's accounts: "id",
              "slug", "status", "type", "expires_on", "stream_activated",
              "api_url", "site_url", "publish_url", "stream_url",
              "shop_url", "storage_url", "forms_url", "albums_url"].
    600000 -> 600100 "files": the entries of the folder "path" (not below
              it), in name order: {"name", "type" ("file" or "dir"),
              "size", "mtime" (seconds), "permissions" (octal text)}.
    700000 -> the file "path" itself: status 200, Content-Type
              application/octet-stream, Content-Disposition: attachment
              with its name; a failure reply 700100 when it is no file.
    800000 -> 800100; "recursive" (1 or 0) needed to delete a non-empty
              folder.
    810000 -> 810100; moves "path" to "new_path" (whose folder must exist
              and which must not exist yet).
    820000 -> 820100; makes the folder "path" ("recursive" 1: its missing
              parents too; "mode", a text, is not applied).
    210000 -> 210100 "files": the whole subtree of the folder "path", names
              relative to it ("sub/x.txt"), each folder before its content,
              in pages of "page_size" entries; "pagination" {"page",
              "total_pages"}. "page" (from 1) is optional (default 1);
              "hash" (1 or 0): with 1 each entry carries "hash", the MD5 of
              a file ("" for a folder). Entries as for 600100.
    200000 -> 200100 (a manifest page; see UPLOAD TRANSACTIONS).
    400000 -> 400100 (the close; see UPLOAD TRANSACTIONS).
    other account-scoped requests: a failure reply (code 1007, not served).
  File requests check their members strictly: "path", "new_path" and "mode"
  texts, "recursive" and "hash" the numbers 1 or 0 (true/false refused),
  failure code 1003. A hostile path (ACCOUNT TREES) fails with code 1008, a
  missing file or folder, a non-empty folder without "recursive" and the
  like with code 2001.
  A request without "session_id" gets a new session; otherwise the reply
  carries the request's session id (or its successor under rotation).

  Refusals. Server error messages (no "message_id"; {"response":
  {"status": "failure", "session_id": "", "errors": [...]}}) with an HTTP
  error status: 400 (code 1001 no "message" field, 1002 not a JSON object,
  1003 no integer "message_id", 1004 the message id is not served at this
  path), 401 (code 401), 403 (code 1006: the account is not the user's or
  does not exist), 404 (code 404: no such path), 405 (code 405: not POST).
  Failure replies (reply id, HTTP 200, "status" "failure"): code 1003 a
  missing or mistyped header or block member, 1005 an unknown session,
  1007 not served by this test server. Each error entry is
  {"error_code": int, "error_description": text, "error_severity": 1}.

LOG ENTRY (GET /_test/N/log)

  {"method", "path" (decoded), "raw_path" (as sent), "query" (as sent; the
  service ignores it), "user" (Basic user
  name, "" without), "auth" (scheme of the Authorization header, "" without),
  "agent" (User-Agent), "body" (the form body as text), "message" (the
  parsed message object, or null), "reply_id" (the reply's message id, or
  null), "status" (HTTP status; 0 for a dropped connection), "fault" (the
  fault number that fired, or null), "reply" (the body sent)}.

FAULTS (POST /_test/N/fault)

  {"message_id": 100000} or {"request": 3}   which request: by its message id,
                               or the Nth service request of the instance
                               (counted from 1, every request to /t/N/)
  "repeat": "once" | "always"  default "once"
  "kind": one of
    empty          an empty body
    html           an HTML page; "doctype": true (default) starts it with
                   "<!DOCTYPE html>", false with "<html>"
    raw            "body" verbatim, "content_type" (default text/plain)
    leading_space  the normal reply with "\\n  " before it
    array          the normal reply inside a JSON array
    foo            {"foo":1}
    unknown_id     the normal reply with "message_id" set to "id"
                   (default 999999)
    no_message_id  the normal reply without "message_id"
    no_status      the normal reply without "status"
    no_session     the normal reply without "session_id"
    errors         a failure with "count" error entries (default 2, 1-100);
                   codes from "codes" (default 9001, 9002, ...) written
                   as "code_type": "int" (default), "digits" (a text such
                   as "9001"), "float" (a JSON number with a fraction or
                   exponent, e.g. 9001.0, 1e+300) or "raw" (the codes as
                   given); descriptions "Test error I of COUNT";
                   "server_message": true leaves out "message_id" (a server
                   error message), default false (the reply id stays)
    stall          waits "seconds" (0-60, default 20), then the normal reply
    drop           closes the connection without an answer
    no_attachment  a file reply (700000) without its Content-Disposition
                   header: the file's bytes as a plain body
    files_object   the reply's "files" array turned into an object keyed
                   "0", "1", ...
    entries        "entries" (a list of objects) appended verbatim to the
                   reply's "files": hostile names ("../x", "a/../../x",
                   "/etc/x") or other entry types, in 600100 or 210100
    items          (manifest pages, 200000) changes the reply entries of the
                   items named: "items": {"a.txt": {"upload_code": 0,
                   "reason_code": 5, "reason_severity": 1,
                   "reason_description": "d1", "upload_name": "b.txt"}}.
                   A member given null is left out of the entry ("upload_code":
                   null: an entry without it); "upload_code" 1 brings the
                   item's upload address along. "upload_url" may be "empty"
                   (""), "http" (the item's address with plain http),
                   "other_port" (the address on the server's other port,
                   whose certificate is the self-signed one) or any text.
  Faults on a PUT (see UPLOAD TRANSACTIONS) are selected with "message_id":
  300200 and optionally "name" (the item's name); they act after the body was
  read, but for these kinds:
    stall_body     waits "seconds" after "after_bytes" bytes of the body
                   (default: half of it), then reads on and answers; a
                   client that hangs up meanwhile ends the wait at once
                   (logged with "client_gone" true)
    drop_body      closes the connection after "after_bytes" bytes
  and these change the answer:
    instruction    answers 300100 {"upload_code": "upload_code" (default
                   1), "upload_url": "upload_url" (default the same
                   address), "id": the item's id}; the body is not kept
    errors         a failed upload (the body is not kept); with "status"
                   an HTTP error status as well
  "status": the HTTP status of the answer (default: that of the normal
  reply; empty and html default to 200).
  The request is handled as usual (a created account is kept) before a fault
  replaces or changes its answer. The first armed fault that matches fires;
  "once" faults are disarmed when they fire.

UPLOAD TRANSACTIONS

  One transaction per session and account, opened by the first manifest
  page (200000, at the account's sync/manifest.json) and ended by the close
  (400000, sync/close.json). A page carries "korvo_account", "bytes_total"
  (a text of decimal digits, the same on every page), "last" (0 or 1) and
  "files" (1 to 15 objects; absent on an empty page) with "id" (unique in
  the transaction), "hash" (32 hex digits for a file, "" for a folder),
  "name" (one name, no "/"), "path" (the remote folder, from "/"), "archive",
  "size", "writable", "modified" (integers), "type" ("folder", "resource" or
  "file") and optionally "copy_when_exists" (1 or 2). A page after a "last"
  1 page, or any bad member, gets a failure reply (code 1003).
  The 200100 reply has one entry per file: {"id", "upload_code",
  "upload_url"}. A folder gets 0 and is made when the transaction commits;
  a file gets 0 when the account holds the same path with the same MD5, else
  1 and its upload address https://127.0.0.1:PORT/t/N/upload/TOKEN/ (PORT
  the page's port).
  PUT to an upload address: HTTP Basic credentials of the user who opened
  the transaction (else 401), Content-Length (else 411); the body is streamed
  to the staging folder. The answer is 300200 with HTTP 200: "status"
  "success" when the body's size and MD5 are those announced, else "failed"
  with "errors" (code 1101 size, 1102 MD5, 1104 transaction closed). A
  second PUT replaces the first. Other methods 405; an unknown or closed
  token 404. PUTs appear in the log with "method" "PUT", "md5" and "size" of
  the body read; one that got to its body also with "client_gone": true
  when its client hung up before the body was whole (or while a stall_body
  held it): the body is discarded, nothing is answered ("status" 0).
  The close: "reason_code" 1 or 4 commits (folders made, staged files moved
  into the account's tree), 2 keeps (commits) what arrived so far, 3
  discards; success reply 400100. A close without an open transaction, or a
  bad "reason_code", gets a failure reply (code 1010).

SITES (GET /t/N/sites/SLUG/PATH, no credentials)

  What a site's web server serves at the account's default site_url: the
  file PATH below the "site" folder of the account with that slug (where a
  publish puts it; segments percent-decoded), its type guessed from its
  name. A folder, a missing file or an unknown slug: 404.

ACCOUNT TREES

  Each account of an instance has its own folder under the data root
  (--data-root; the rig gives srv/korvo of its folder): DATA/N/accounts/ID/.
  A new instance starts with empty trees. Remote paths are "/"-separated
  below the account's root; empty and "." segments are skipped, and a path
  with a ".." segment, a control character or a backslash, or one that would
  lead outside the account through a symbolic link, is refused (control
  endpoints: 400).

Run by the rig (tests/servers/start) as the test user: --port 8447 with the
rig CA's server certificate and --self-signed-port 8448 with the self-signed
one, and --data-root for the account trees. Standard output gets one JSON
line per service request (the log entry without "reply", plus "instance").
"""

import argparse
import base64
import binascii
import itertools
import json
import mimetypes
import os
import secrets
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qsl, quote, unquote, urlsplit

# The stubs' shared HTTPS set-up: beside the rig's copy of this folder
# (stubs/korvo/), or in the source tree.
_HERE = os.path.dirname(os.path.realpath(__file__))
for _folder in (os.path.dirname(_HERE), os.path.join(os.path.dirname(_HERE), "servers", "stubs")):
    if os.path.exists(os.path.join(_folder, "https_stub.py")):
        sys.path.insert(0, _folder)
        break
import https_stub  # noqa: E402
from https_stub import HOST, TimedLog, TlsServer, add_arguments, tls_context  # noqa: E402

import korvo_download
import korvo_files
import korvo_fs
import korvo_transaction

MAX_BODY = 16 * 1024 * 1024
MAX_STALL = 60
MAX_INSTANCES = 2000
MAX_LOG = 20000
MAX_ERRORS = 100
BASE_PREFIX = "api/korvo"
ACCOUNT_LINKS = ("publish", "stream", "shop", "storage", "forms", "albums")

DEFAULT_ACTIONS = [
    (100, "index.json"), (500000, "account/create.json"), (100000, "user/info.json"),
    (600000, "files/list.json"), (700000, "files/get.json"), (800000, "files/delete.json"),
    (810000, "files/move.json"), (820000, "files/mkdir.json"),
    (210000, "download/folder.json"), (200000, "sync/manifest.json"),
    (400000, "sync/close.json"),
]
REPLY_IDS = {100: 100100, 500000: 500100, 100000: 100101, 600000: 600100, 700000: 700100,
             800000: 800100, 810000: 810100, 820000: 820100, 210000: 210100,
             200000: 200100, 400000: 400100}
BASE_REQUESTS = (100, 500000, 100000)
NO_CREDENTIALS = (100, 500000)
APPLICATION_BLOCK = (("client_version", int), ("application_version", str), ("platform", str),
                     ("platform_version", str), ("language", str))
FAULT_KINDS = ("empty", "html", "raw", "leading_space", "array", "foo", "unknown_id",
               "no_message_id", "no_status", "no_session", "errors", "stall", "drop",
               "no_attachment", "files_object", "entries") + korvo_transaction.FAULT_KINDS

_out_lock = threading.Lock()


def emit(entry):
    line = json.dumps(entry, ensure_ascii=False, sort_keys=True)
    with _out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class ConfigError(Exception):
    """A config or fault the control endpoints refuse (400)."""


def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def _require(cond, text):
    if not cond:
        raise ConfigError(text)


def error_entry(code, text):
    return {"error_code": code, "error_description": text, "error_severity": 1}


# ---- replies

class Reply:
    """What the service answers, before a fault changes it."""

    def __init__(self, status, document, headers=()):
        self.status = status
        self.document = document  # JSON value, or None for a raw body
        self.headers = list(headers)
        self.body = None
        self.content_type = "application/json; charset=utf-8"
        self.drop = False
        self.is_file = False

    def encode(self):
        if self.body is None:
            self.body = json.dumps(self.document, ensure_ascii=False).encode("utf-8")
        return self.body


def sent_reply_id(body):
    """The reply id of a body sent, None when it is not a JSON object with one."""
    try:
        document = json.loads(body.decode("utf-8"))
    except ValueError:
        return None
    response = document.get("response") if isinstance(document, dict) else None
    if isinstance(response, dict) and is_int(response.get("message_id")):
        return response["message_id"]
    return None


def server_error(http_status, code, text, headers=()):
    return Reply(http_status, {"response": {"status": "failure", "session_id": "",
                                            "errors": [error_entry(code, text)]}}, headers)


def failure(reply_id, session, code, text):
    return Reply(200, {"response": {"message_id": reply_id, "status": "failure",
                                    "session_id": session, "errors": [error_entry(code, text)]}})


def success(reply_id, session, members):
    response = {"message_id": reply_id, "status": "success", "session_id": session}
    response.update(members)
    return Reply(200, {"response": response})


# ---- one service instance

class Instance:
    def __init__(self, number, config):
        self.number = number
        self.lock = threading.Lock()
        self.requests = 0
        self.log = []
        self.stalls = []
        self.faults = []
        self.fault_numbers = itertools.count(1)
        self.sessions = set()
        self.session_numbers = itertools.count(1)
        self.created = 0
        self._read_config(config)

    # -- config

    def _read_config(self, config):
        _require(isinstance(config, dict), "the config must be a JSON object")
        known = {"users", "accounts", "actions", "urls", "rotation", "commands", "new_account",
                 "page_size", "fixed_ids"}
        unknown = sorted(set(config) - known)
        _require(not unknown, "unknown config member(s): %s" % ", ".join(unknown))
        self.accounts = {}
        for account in config.get("accounts", []):
            _require(isinstance(account, dict) and is_int(account.get("id"))
                     and isinstance(account.get("slug"), str) and account["slug"],
                     "each account needs an integer \"id\" and a non-empty \"slug\"")
            self.accounts[account["id"]] = dict(account)
        self.users = {}
        for user in config.get("users", []):
            _require(isinstance(user, dict) and isinstance(user.get("email"), str)
                     and isinstance(user.get("password"), str),
                     "each user needs an \"email\" and a \"password\" text")
            ids = user.get("accounts", [])
            _require(isinstance(ids, list) and all(i in self.accounts for i in ids),
                     "user %s names an account that \"accounts\" lacks" % user["email"])
            _require(is_int(user.get("group_id", 0)), "\"group_id\" must be an integer")
            self.users[user["email"]] = {"password": user["password"], "accounts": list(ids),
                                         "group_id": user.get("group_id", 0)}
        actions = config.get("actions")
        if actions is None:
            self.actions = [{"id": i, "url": u} for i, u in DEFAULT_ACTIONS]
        else:
            _require(isinstance(actions, list) and all(
                isinstance(a, dict) and is_int(a.get("id")) and isinstance(a.get("url"), str)
                for a in actions), "\"actions\" must be a list of {\"id\": int, \"url\": text}")
            self.actions = [{"id": a["id"], "url": a["url"]} for a in actions]
        self.urls = config.get("urls")
        _require(self.urls is None or isinstance(self.urls, list), "\"urls\" must be a list")
        self.rotation = config.get("rotation", False)
        _require(isinstance(self.rotation, bool), "\"rotation\" must be true or false")
        self.commands = {}
        for key, command in config.get("commands", {}).items():
            _require(key.isdigit() and isinstance(command, dict)
                     and isinstance(command.get("members", {}), dict)
                     and is_int(command.get("reply_id", 0)),
                     "\"commands\" maps decimal ids to {\"reply_id\": int, \"members\": {}}")
            self.commands[int(key)] = (command.get("reply_id", int(key) + 100),
                                       command.get("members", {}))
        self.new_account = config.get("new_account", {})
        _require(isinstance(self.new_account, dict), "\"new_account\" must be an object")
        self.page_size = config.get("page_size", korvo_download.DEFAULT_PAGE_SIZE)
        _require(is_int(self.page_size) and self.page_size >= 1,
                 "\"page_size\" must be a number from 1")
        self.fixed_ids = config.get("fixed_ids", False)
        _require(isinstance(self.fixed_ids, bool), "\"fixed_ids\" must be true or false")
        self.transactions = korvo_transaction.Transactions(self, TREES, self.fixed_ids)

    def add_fault(self, wanted):
        _require(isinstance(wanted, dict), "a fault must be a JSON object")
        _require(("message_id" in wanted) != ("request" in wanted),
                 "a fault names either \"message_id\" or \"request\"")
        if "message_id" in wanted:
            _require(is_int(wanted["message_id"]), "\"message_id\" must be an integer")
        else:
            _require(is_int(wanted["request"]) and wanted["request"] >= 1,
                     "\"request\" must be an integer from 1")
        _require(wanted.get("repeat", "once") in ("once", "always"),
                 "\"repeat\" is \"once\" or \"always\"")
        kind = wanted.get("kind")
        _require(kind in FAULT_KINDS, "\"kind\" must be one of: " + ", ".join(FAULT_KINDS))
        if "status" in wanted:
            _require(is_int(wanted["status"]) and 200 <= wanted["status"] <= 599,
                     "\"status\" must be 200-599")
        if kind in ("stall", "stall_body"):
            seconds = wanted.get("seconds", 20)
            _require(isinstance(seconds, (int, float)) and not isinstance(seconds, bool)
                     and 0 <= seconds <= MAX_STALL, "\"seconds\" must be 0-%d" % MAX_STALL)
        if kind == "errors":
            count = wanted.get("count", 2)
            _require(is_int(count) and 1 <= count <= MAX_ERRORS,
                     "\"count\" must be 1-%d" % MAX_ERRORS)
            codes = wanted.get("codes")
            _require(codes is None or (isinstance(codes, list) and len(codes) >= count),
                     "\"codes\" must be a list of at least \"count\" codes")
            _require(wanted.get("code_type", "int") in ("int", "digits", "float", "raw"),
                     "\"code_type\" is int, digits, float or raw")
            if wanted.get("code_type", "int") != "raw" and codes is not None:
                _require(all(isinstance(c, (int, float)) and not isinstance(c, bool)
                             for c in codes), "\"codes\" must be numbers")
        if kind == "raw":
            _require(isinstance(wanted.get("body"), str), "\"body\" must be a text")
        _require(isinstance(wanted.get("name", ""), str), "\"name\" must be a text")
        if kind in korvo_transaction.FAULT_KINDS:
            problem = korvo_transaction.check_fault(wanted)
            _require(problem is None, problem)
        if kind == "unknown_id":
            _require(is_int(wanted.get("id", 0)), "\"id\" must be an integer")
        if kind == "entries":
            _require(isinstance(wanted.get("entries"), list)
                     and all(isinstance(e, dict) for e in wanted["entries"]),
                     "\"entries\" must be a list of objects")
        with self.lock:
            number = next(self.fault_numbers)
            armed = dict(wanted)
            armed["fault"] = number
            self.faults.append(armed)
        return number

    def take_fault(self, index, message_id, name=None):
        with self.lock:
            for fault in self.faults:
                hit = (fault.get("request") == index if "request" in fault
                       else message_id is not None and fault["message_id"] == message_id)
                hit = hit and fault.get("name", name) == name
                if hit:
                    if fault.get("repeat", "once") == "once":
                        self.faults.remove(fault)
                    return fault
        return None

    def account_with_slug(self, slug):
        """The id of the account with that slug, or None."""
        with self.lock:
            for number, account in self.accounts.items():
                if account["slug"] == slug:
                    return number
        return None

    def note_stall(self, fault_number):
        with self.lock:
            self.stalls.append(fault_number)

    def count_request(self):
        with self.lock:
            self.requests += 1
            return self.requests

    def record(self, entry):
        with self.lock:
            if len(self.log) < MAX_LOG:
                self.log.append(entry)

    # -- sessions

    def new_session(self):
        with self.lock:
            if self.fixed_ids:
                session = "s-%d-fixed" % next(self.session_numbers)
            else:
                session = "s%d-%d-%s" % (self.number, next(self.session_numbers),
                                         secrets.token_hex(6))
            self.sessions.add(session)
            return session

    def session_known(self, session):
        with self.lock:
            return session in self.sessions

    def reply_session(self, given):
        """The session id a reply carries for a request that carried `given`."""
        if given is None:
            return self.new_session()
        if not self.rotation:
            return given
        with self.lock:
            self.sessions.discard(given)
        return self.new_session()

    # -- accounts

    def account_record(self, account, origin):
        # Addresses as a web server writes them: the slug percent-encoded.
        slug, number = quote(account["slug"], safe=""), account["id"]
        root = "%s/t/%d/" % (origin, self.number)
        record = {"id": number, "slug": account["slug"], "status": "active", "type": "basic",
                  "expires_on": 0, "stream_activated": "n",
                  "api_url": "%s%s/acct/%s-%d/" % (root, BASE_PREFIX, slug, number),
                  "site_url": "%ssites/%s/" % (root, slug)}
        for link in ACCOUNT_LINKS:
            record[link + "_url"] = "%s%s/%s/" % (root, link, slug)
        record.update(account)
        return record

    def create_user(self):
        with self.lock:
            self.created += 1
            k = self.created
            number = max(list(self.accounts) + [0]) + 1
            account = {"slug": "newsite%d" % k}
            account.update(self.new_account)
            account["id"] = number
            self.accounts[number] = account
            email = "newuser%d-%d@accounts.korvo.test" % (self.number, k)
            password = secrets.token_urlsafe(12)
            self.users[email] = {"password": password, "accounts": [number], "group_id": 0}
            return email, password, account

    def user_with(self, email, password):
        with self.lock:
            user = self.users.get(email)
            if user is None or not secrets.compare_digest(user["password"].encode(),
                                                          password.encode()):
                return None
            return dict(user)

    def action_of(self, url):
        """The request ids served at an action path (a config may repeat a path)."""
        return [a["id"] for a in self.actions if a["url"].strip("/") == url]


class Registry:
    def __init__(self):
        self.lock = threading.Lock()
        self.instances = {}
        self.numbers = itertools.count(1)

    def create(self, config):
        with self.lock:
            number = next(self.numbers)
        instance = Instance(number, config)
        if TREES is not None:
            TREES.reset_instance(number)
        with self.lock:
            self.instances[number] = instance
            while len(self.instances) > MAX_INSTANCES:
                old = min(self.instances)
                del self.instances[old]
                if TREES is not None:
                    TREES.reset_instance(old)
        return instance

    def get(self, text):
        if not text.isdigit():
            return None
        with self.lock:
            return self.instances.get(int(text))


REGISTRY = Registry()
TREES = None  # korvo_fs.AccountTrees, made by main()
PORTS = []  # the ports served, made by main()


# ---- the service's own logic

class Request:
    """One service request as parsed from the wire."""

    def __init__(self, instance, subpath, form, is_form, user, password, origin):
        self.instance = instance
        self.subpath = subpath  # below /t/N/api/korvo/, no outer slashes
        self.form = form
        self.is_form = is_form
        self.user = user
        self.password = password
        self.origin = origin
        self.message = None


def parse_message(request):
    """Checks the form and the header; returns a refusal or None."""
    if not request.is_form:
        return server_error(400, 1001, "The request must be a form "
                            "(application/x-www-form-urlencoded).")
    values = [v for k, v in request.form if k == "message"]
    if len(values) != 1:
        return server_error(400, 1001, "The request needs exactly one form field \"message\".")
    try:
        message = json.loads(values[0])
    except ValueError:
        message = None
    if not isinstance(message, dict):
        return server_error(400, 1002, "The field \"message\" does not hold a JSON object.")
    request.message = message
    if not is_int(message.get("message_id")):
        return server_error(400, 1003, "Missing or mistyped member \"message_id\".")
    return None


def header_problem(message, message_id):
    if not is_int(message.get("message_version")) or message["message_version"] != 1:
        return "Missing or mistyped member \"message_version\" (must be 1)."
    if not isinstance(message.get("application_id"), str) or not message["application_id"]:
        return "Missing or mistyped member \"application_id\"."
    if "session_id" in message and not isinstance(message["session_id"], str):
        return "Mistyped member \"session_id\"."
    if message_id in NO_CREDENTIALS:
        for name, kind in APPLICATION_BLOCK:
            value = message.get(name)
            if kind is int and not is_int(value) or kind is str and not isinstance(value, str):
                return "Missing or mistyped member \"%s\"." % name
    return None


def route(request):
    """Which account (or None) and which request ids the path serves; or a refusal."""
    instance = request.instance
    subpath = request.subpath
    account = None
    if subpath == "acct" or subpath.startswith("acct/"):
        parts = subpath.split("/", 2)
        slug_id = parts[1] if len(parts) > 1 else ""
        slug, _, number = slug_id.rpartition("-")
        if not slug or not number.isdigit() or int(number) not in instance.accounts \
                or instance.accounts[int(number)]["slug"] != slug:
            return server_error(404, 404, "No such account address.")
        account = int(number)
        subpath = parts[2] if len(parts) > 2 else ""
    ids = list(instance.commands) if subpath == "" else instance.action_of(subpath)
    if not ids:
        return server_error(404, 404, "No such address.")
    return account, ids


def authenticate(request):
    challenge = [("WWW-Authenticate", 'Basic realm="Korvo"')]
    if request.user is None:
        return None, server_error(401, 401, "Authentication required.", challenge)
    user = request.instance.user_with(request.user, request.password)
    if user is None:
        return None, server_error(401, 401, "Invalid user name or password.", challenge)
    return user, None


def serve(request):
    """The normal answer of the service to one request."""
    # The address decides, before the body is read, whether credentials are
    # needed: a client negotiating authentication may send no body at first.
    routed = route(request)
    if isinstance(routed, Reply):
        return routed
    account, ids = routed
    user = None
    if any(i not in NO_CREDENTIALS for i in ids):
        user, refusal = authenticate(request)
        if refusal:
            return refusal
    refusal = parse_message(request)
    if refusal:
        return refusal
    message = request.message
    message_id = message["message_id"]
    if message_id not in ids:
        return server_error(400, 1004, "Message id %d is not served at this address."
                            % message_id)
    instance = request.instance
    reply_id = REPLY_IDS.get(message_id)
    if message_id in instance.commands:
        reply_id = instance.commands[message_id][0]
    given = message.get("session_id")
    problem = header_problem(message, message_id)
    if problem:
        return failure(reply_id, given if isinstance(given, str) else "", 1003, problem)
    if given is not None and not instance.session_known(given):
        return failure(reply_id, given, 1005, "Unknown session.")
    if message_id not in instance.commands and \
            (account is None) != (message_id in BASE_REQUESTS):
        # Account-scoped requests go to an account's api_url, the others to the base.
        return server_error(400, 1004, "Message id %d is not served at this address."
                            % message_id)
    if account is not None:
        if account not in user["accounts"]:
            return server_error(403, 1006, "The account is not one of the user's.")
        # The close names no account: its address does.
        optional = message_id in korvo_transaction.NO_ACCOUNT_MEMBER and \
            "korvo_account" not in message
        if not optional and message.get("korvo_account") != account:
            return failure(reply_id, given or "", 1003,
                           "Missing or mistyped member \"korvo_account\" (must be %d)."
                           % account)
    session = instance.reply_session(given)
    if message_id in instance.commands:
        return success(reply_id, session, instance.commands[message_id][1])
    if message_id == 100:
        members = {"actions": [dict(a) for a in instance.actions]}
        if instance.urls is not None:
            members["urls"] = instance.urls
        return success(reply_id, session, members)
    if message_id == 500000:
        email, password, created = instance.create_user()
        return success(reply_id, session, {
            "user_account": {"email_address": email, "password": password},
            "korvo_account": instance.account_record(created, request.origin)})
    if message_id == 100000:
        records = [instance.account_record(instance.accounts[i], request.origin)
                   for i in user["accounts"]]
        return success(reply_id, session, {
            "user_account": {"email_address": request.user, "group_id": user["group_id"]},
            "korvo_accounts": records})
    if message_id in korvo_files.FILE_REQUESTS or message_id == 210000:
        return file_reply(instance, account, message, reply_id, session)
    if message_id in (korvo_transaction.MANIFEST_ID, korvo_transaction.CLOSE_ID):
        return korvo_transaction.serve(request, account, user, reply_id, given, session,
                                       {"success": success, "failure": failure})
    return failure(reply_id, session, 1007, "Message id %d is not served by this test server."
                   % message_id)


def file_reply(instance, account, message, reply_id, session):
    """A request on an account tree: a JSON reply, or the file itself for a get."""
    if message["message_id"] == 210000:
        answer = korvo_download.answer(TREES, instance.number, account, message,
                                       instance.page_size)
    else:
        answer = korvo_files.answer(TREES, instance.number, account, message)
    if answer.kind == "failure":
        return failure(reply_id, session, answer.code, answer.text)
    if answer.kind == "success":
        return success(reply_id, session, answer.members)
    reply = Reply(200, None, [("Content-Disposition", korvo_files.disposition(answer.name))])
    reply.body = answer.data
    reply.content_type = "application/octet-stream"
    reply.is_file = True
    return reply


# ---- faults

def apply_fault(fault, reply, instance):
    """Changes the normal reply as the fault says; may wait (stall), which
    the instance notes as it begins."""
    kind = fault["kind"]
    response = None
    if isinstance(reply.document, dict) and isinstance(reply.document.get("response"), dict):
        response = reply.document["response"]
    if kind == "stall":
        instance.note_stall(fault["fault"])
        time.sleep(fault.get("seconds", 20))
    elif kind == "drop":
        reply.drop = True
    elif kind == "empty":
        reply.status, reply.body, reply.content_type = 200, b"", "text/plain; charset=utf-8"
    elif kind == "html":
        head = "<!DOCTYPE html>\n<html>" if fault.get("doctype", True) else "<html>"
        reply.status = 200
        reply.content_type = "text/html; charset=utf-8"
        reply.body = (head + "<head><title>Service unavailable</title></head>"
                      "<body><h1>Service unavailable</h1></body></html>\n").encode()
    elif kind == "raw":
        reply.body = fault["body"].encode("utf-8")
        reply.content_type = fault.get("content_type", "text/plain; charset=utf-8")
    elif kind == "leading_space":
        reply.body = b"\n  " + reply.encode()
    elif kind == "array":
        reply.body = b"[" + reply.encode() + b"]"
    elif kind == "foo":
        reply.body = b'{"foo":1}'
    elif kind in ("unknown_id", "no_message_id", "no_status", "no_session") and response:
        member = {"unknown_id": "message_id", "no_message_id": "message_id",
                  "no_status": "status", "no_session": "session_id"}[kind]
        if kind == "unknown_id":
            response[member] = fault.get("id", 999999)
        else:
            response.pop(member, None)
    elif kind == "errors":
        reply.document = {"response": error_response(fault, response)}
    elif kind == "no_attachment":
        reply.headers = [h for h in reply.headers if h[0].lower() != "content-disposition"]
    elif kind == "files_object" and response and isinstance(response.get("files"), list):
        response["files"] = {"%d" % i: e for i, e in enumerate(response["files"])}
    elif kind == "entries" and response and isinstance(response.get("files"), list):
        response["files"].extend(fault["entries"])
    if "status" in fault:
        reply.status = fault["status"]


def error_response(fault, response):
    count = fault.get("count", 2)
    codes = fault.get("codes") or [9000 + i for i in range(1, count + 1)]
    kind = fault.get("code_type", "int")
    errors = []
    for i in range(count):
        code = codes[i]
        if kind == "int":
            code = int(code)
        elif kind == "digits":
            code = str(int(code))
        elif kind == "float":
            code = float(code)
        errors.append({"error_code": code,
                       "error_description": "Test error %d of %d" % (i + 1, count),
                       "error_severity": 1})
    out = {"status": "failure", "session_id": (response or {}).get("session_id", ""),
           "errors": errors}
    if not fault.get("server_message", False) and response and "message_id" in response:
        out = {"message_id": response["message_id"], **out}
    return out


# ---- HTTP

class BadRequest(Exception):
    def __init__(self, status, text):
        super().__init__(text)
        self.status = status


def basic_credentials(header):
    """(user, password) of a Basic Authorization header, else (None, None)."""
    scheme, _, value = (header or "").strip().partition(" ")
    if scheme.lower() != "basic":
        return None, None
    try:
        text = base64.b64decode(value.strip(), validate=True).decode("utf-8")
    except (binascii.Error, UnicodeDecodeError):
        return None, None
    user, sep, password = text.partition(":")
    return (user, password) if sep else (None, None)


class Handler(TimedLog, BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KorvoTest/1"
    timeout = 120
    # Headers and body go out in separate writes: with Nagle's algorithm the
    # body waits for the client's delayed ACK (about 40 ms a reply on a
    # keep-alive connection), which would swamp every client's own time.
    disable_nagle_algorithm = True

    def origin(self):
        return "https://%s:%d" % (HOST, self.connection.getsockname()[1])

    def other_origin(self):
        """The origin of the server's other port, None without one."""
        mine = self.connection.getsockname()[1]
        others = [p for p in PORTS if p != mine]
        return "https://%s:%d" % (HOST, others[0]) if others else None

    def read_body(self):
        if "Transfer-Encoding" in self.headers:
            raise BadRequest(411, "Transfer-Encoding is not served; send Content-Length")
        length = self.headers.get("Content-Length")
        if length is None:
            if self.command == "POST":
                raise BadRequest(411, "Content-Length required")
            return b""
        length = length.strip()
        if not length.isdigit():
            raise BadRequest(400, "bad Content-Length")
        if int(length) > MAX_BODY:
            raise BadRequest(413, "body too large")
        return self.rfile.read(int(length))

    def send(self, status, body, content_type="application/json; charset=utf-8", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        self.wfile.flush()

    def send_json(self, status, value):
        self.send(status, (json.dumps(value, ensure_ascii=False) + "\n").encode("utf-8"))

    def handle_any(self):
        raw_path = urlsplit(self.path).path
        path = unquote(raw_path, errors="replace")
        parts = path.strip("/").split("/")
        if len(parts) == 4 and parts[0] == "t" and parts[2] == "upload":
            self.upload(parts[1], parts[3], path, raw_path)
            return
        raw_parts = raw_path.strip("/").split("/")
        if len(raw_parts) >= 4 and raw_parts[0] == "t" and raw_parts[2] == "sites":
            self.site_page(raw_parts[1], raw_parts[3:])
            return
        try:
            body = self.read_body()
        except BadRequest as err:
            self.close_connection = True
            self.send_json(err.status, {"error": str(err)})
            return
        parts = path.strip("/").split("/")
        if parts[0] == "_test":
            self.control(parts[1:], body)
        elif len(parts) >= 3 and parts[0] == "t" and "/".join(parts[2:4]) == BASE_PREFIX:
            instance = REGISTRY.get(parts[1])
            if instance is None:
                self.send_json(404, {"error": "no instance %s" % parts[1]})
                return
            self.service(instance, path, raw_path, "/".join(parts[4:]), body)
        else:
            self.send_json(404, {"error": "no such path"})

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = handle_any

    # -- control

    def control(self, parts, body):
        try:
            value = json.loads(body.decode("utf-8")) if body.strip() else {}
        except ValueError:
            self.send_json(400, {"error": "the body is not JSON"})
            return
        try:
            if parts == ["instances"] and self.command == "POST":
                instance = REGISTRY.create(value)
                path = "/t/%d/%s/" % (instance.number, BASE_PREFIX)
                self.send_json(200, {"instance": instance.number, "path": path,
                                     "base": self.origin() + path})
                return
            instance = REGISTRY.get(parts[0]) if len(parts) >= 2 else None
            if instance is not None and parts[1] in ("tree", "files"):
                self.control_files(instance, parts[1], parts[2:], value)
            elif instance is None or len(parts) != 2:
                self.send_json(404, {"error": "no such instance or control path"})
            elif parts[1] == "log" and self.command == "GET":
                with instance.lock:
                    entries = list(instance.log)
                self.send_json(200, entries)
            elif parts[1] == "stalls" and self.command == "GET":
                with instance.lock:
                    stalls = list(instance.stalls)
                self.send_json(200, stalls)
            elif parts[1] == "fault" and self.command == "POST":
                self.send_json(200, {"fault": instance.add_fault(value)})
            elif parts[1] == "fault" and self.command == "GET":
                with instance.lock:
                    armed = list(instance.faults)
                self.send_json(200, armed)
            elif parts[1] == "fault" and self.command == "DELETE":
                with instance.lock:
                    instance.faults.clear()
                self.send_json(200, {"cleared": True})
            else:
                self.send_json(405, {"error": "method not served here"})
        except ConfigError as err:
            self.send_json(400, {"error": str(err)})

    def control_files(self, instance, kind, rest, value):
        """GET tree[/ID] reads the account trees; POST files seeds one."""
        if rest and not (len(rest) == 1 and rest[0].isdigit()
                         and int(rest[0]) in instance.accounts and kind == "tree"):
            self.send_json(404, {"error": "no such account or control path"})
            return
        try:
            if kind == "tree" and self.command == "GET":
                if rest:
                    self.send_json(200, TREES.tree(instance.number, int(rest[0])))
                else:
                    self.send_json(200, {"%d" % a: TREES.tree(instance.number, a)
                                         for a in sorted(instance.accounts)})
            elif kind == "files" and self.command == "POST":
                if not isinstance(value, dict) or value.get("account") not in instance.accounts:
                    raise korvo_fs.FsError("\"account\" must be an account of the instance")
                self.send_json(200, {"written": korvo_fs.seed(TREES, instance.number, value)})
            else:
                self.send_json(405, {"error": "method not served here"})
        except korvo_fs.FsError as err:
            self.send_json(400, {"error": str(err)})

    # -- uploads

    def upload(self, number, token, path, raw_path):
        """A PUT to an upload address: streamed, not read whole."""
        instance = REGISTRY.get(number)
        if instance is None:
            self.close_connection = True
            self.send_json(404, {"error": "no instance %s" % number})
            return
        entry = {"method": self.command, "path": path, "raw_path": raw_path,
                 "query": urlsplit(self.path).query,
                 "credentials": basic_credentials(self.headers.get("Authorization")),
                 "auth": (self.headers.get("Authorization") or "").split(" ")[0],
                 "agent": self.headers.get("User-Agent", ""), "body": "", "message": None,
                 "reply_id": None, "status": 0, "fault": None, "reply": ""}
        entry["user"] = entry["credentials"][0] or ""

        korvo_transaction.serve_put(self, instance, token, entry, {
            "success": success, "server_error": server_error, "apply_fault": apply_fault,
            "user_with": instance.user_with,
            "send": lambda reply, entry: self.answer(instance, reply, entry)})

    # -- sites

    def site_page(self, number, raw_segments):
        """A file of a site, as its web server serves it."""
        if self.command not in ("GET", "HEAD"):
            # A body, if any, is not read.
            self.close_connection = True
            self.send_json(405, {"error": "only GET and HEAD are served here"})
            return
        segments = [unquote(s, errors="replace") for s in raw_segments]
        instance = REGISTRY.get(number)
        account = instance.account_with_slug(segments[0]) if instance else None
        try:
            if account is None:
                raise korvo_fs.FsError("no site %r" % segments[0])
            data = TREES.read_file(instance.number, account, "/".join(["site"] + segments[1:]))
        except korvo_fs.FsError as err:
            self.send_json(404, {"error": str(err)})
            return
        kind = mimetypes.guess_type(segments[-1])[0] or "application/octet-stream"
        self.send(200, data, kind)

    # -- service

    @staticmethod
    def record(instance, entry):
        instance.record(entry)
        line = {k: v for k, v in entry.items() if k != "reply"}
        emit(dict(line, instance=instance.number))

    def service(self, instance, path, raw_path, subpath, body):
        index = instance.count_request()
        user, password = basic_credentials(self.headers.get("Authorization"))
        form = []
        if self.command != "POST":
            reply = server_error(405, 405, "Only POST is served.", [("Allow", "POST")])
        else:
            is_form = self.headers.get("Content-Type", "").split(";")[0].strip().lower() == \
                "application/x-www-form-urlencoded"
            if is_form:
                form = parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True)
            request = Request(instance, subpath, form, is_form, user, password, self.origin())
            reply = serve(request)
        message = None
        for name, value in form:
            if name == "message":
                try:
                    message = json.loads(value)
                except ValueError:
                    message = None
        message_id = message.get("message_id") if isinstance(message, dict) else None
        fault = instance.take_fault(index, message_id if is_int(message_id) else None)
        if fault and fault["kind"] == "items":
            korvo_transaction.apply_items(fault, reply, self.origin(), self.other_origin())
        elif fault:
            apply_fault(fault, reply, instance)
        entry = {"method": self.command, "path": path, "raw_path": raw_path,
                 "query": urlsplit(self.path).query,
                 "user": user or "",
                 "auth": (self.headers.get("Authorization") or "").split(" ")[0],
                 "agent": self.headers.get("User-Agent", ""),
                 "body": body.decode("utf-8", "replace"),
                 "message": message if isinstance(message, dict) else None,
                 "reply_id": None, "status": 0, "fault": fault["fault"] if fault else None,
                 "reply": ""}
        self.answer(instance, reply, entry)

    def answer(self, instance, reply, entry):
        """Sends reply (or drops the connection) and logs it as entry."""
        if reply.drop:
            self.record(instance, entry)
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        data = reply.encode()
        entry.update(reply_id=None if reply.is_file else sent_reply_id(data), status=reply.status,
                     reply=("(file, %d bytes)" % len(data)) if reply.is_file
                     else data.decode("utf-8", "replace"))
        self.record(instance, entry)
        self.send(reply.status, data, reply.content_type, reply.headers)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    add_arguments(parser)
    parser.add_argument("--self-signed-port", type=int)
    parser.add_argument("--self-signed-cert")
    parser.add_argument("--self-signed-key")
    parser.add_argument("--data-root", help="folder of the account trees (default: a "
                        "temporary folder removed at exit)")
    args = parser.parse_args(argv)
    global TREES
    TREES = korvo_fs.AccountTrees(args.data_root)
    servers = [TlsServer(args.port, Handler, tls_context(args.cert, args.key))]
    PORTS.extend(p for p in (args.port, args.self_signed_port) if p)
    if args.self_signed_port:
        if not (args.self_signed_cert and args.self_signed_key):
            parser.error("--self-signed-port needs --self-signed-cert and --self-signed-key")
        servers.append(TlsServer(args.self_signed_port, Handler,
                                 tls_context(args.self_signed_cert, args.self_signed_key)))
    try:
        https_stub.serve(servers)
    finally:
        TREES.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
