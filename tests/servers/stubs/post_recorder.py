#!/usr/bin/python3
"""An HTTPS server on 127.0.0.1 that records every request as one JSON line.

Each line on standard output holds method, path (percent-decoded; raw_path as
sent), query, headers (lower-case names) and the body: as text when it is UTF-8, else as base64 with
"body_encoding": "base64".

Replies by path:
  /echo                       the form fields of the body as JSON
  /inline                     a short text, Content-Disposition: inline
  /attachment?filename=NAME   a small zip, Content-Disposition: attachment
  /status/CODE                an empty reply with that status (200-599)
  /stall?seconds=N            waits N seconds (at most 60), then replies
  /slow?bytes=N&chunk=C&interval=S
                              N bytes of slow_body_bytes() (at most 16 MiB), C
                              bytes (default 1024) every S seconds (default
                              0.05, at most 1), never longer than 60 s in all
  /odd-headers                header lines without a blank after the colon,
                              with an empty value, ended by a bare LF, and
                              one of 64 KiB; body "ok\n"
  anything else               200 with {"recorded": true}
"""

import argparse
import base64
import email.parser
import email.policy
import io
import json
import sys
import threading
import time
import zipfile
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qs, parse_qsl, unquote, urlsplit

from https_stub import HOST, TimedLog, TlsServer, add_arguments, serve, tls_context

MAX_BODY = 64 * 1024 * 1024
MAX_STALL = 60
MAX_SLOW_BYTES = 16 * 1024 * 1024
SLOW_PATTERN = b"abcdefghijklmnopqrstuvwxyz0123456789\n"
BIG_HEADER = 64 * 1024
_out_lock = threading.Lock()


def record(entry):
    line = json.dumps(entry, ensure_ascii=False, sort_keys=True)
    with _out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def body_fields(body):
    try:
        return {"body": body.decode("utf-8"), "body_encoding": "text"}
    except UnicodeDecodeError:
        return {"body": base64.b64encode(body).decode("ascii"), "body_encoding": "base64"}


def add_field(fields, name, value):
    if name in fields:
        if not isinstance(fields[name], list):
            fields[name] = [fields[name]]
        fields[name].append(value)
    else:
        fields[name] = value


def form_fields(content_type, body):
    """Fields of a urlencoded or multipart body; files as name, size and type."""
    fields = {}
    if content_type.startswith("multipart/form-data"):
        head = ("Content-Type: %s\r\n\r\n" % content_type).encode("latin-1")
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
        for part in message.iter_parts():
            name = part.get_param("name", header="content-disposition")
            if name is None:
                continue
            payload = part.get_payload(decode=True) or b""
            filename = part.get_filename()
            if filename is None:
                add_field(fields, name, payload.decode("utf-8", "replace"))
            else:
                add_field(fields, name, {"filename": filename, "size": len(payload),
                                         "content_type": part.get_content_type()})
        return fields
    for name, value in parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True):
        add_field(fields, name, value)
    return fields


def small_zip():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("r.txt", "recorded\n")
    return buffer.getvalue()


def slow_body_bytes(count):
    """The body of /slow: the pattern repeated, cut to count bytes."""
    whole, rest = divmod(count, len(SLOW_PATTERN))
    return SLOW_PATTERN * whole + SLOW_PATTERN[:rest]


def number(query, name, default, low, high):
    """A bounded number from the query; ValueError when it is not one."""
    value = float(query.get(name, [default])[0])
    if value != value:  # NaN
        raise ValueError(name)
    return min(max(value, low), high)


def safe_filename(name):
    return bool(name) and len(name) <= 200 and not any(
        c in '"\\/' or ord(c) < 0x20 or ord(c) == 0x7f for c in name)


class BadRequest(Exception):
    pass


class Recorder(TimedLog, BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "RigRecorder/1"
    timeout = 120

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            return self.read_chunked()
        length = self.headers.get("Content-Length", "0").strip() or "0"
        if not length.isdigit() or int(length) > MAX_BODY:
            raise BadRequest("bad Content-Length")
        return self.rfile.read(int(length))

    def read_chunked(self):
        body = bytearray()
        while True:
            size_line = self.rfile.readline(1024).split(b";")[0].strip()
            try:
                size = int(size_line, 16)
            except ValueError:
                raise BadRequest("bad chunk size") from None
            if size == 0:
                while self.rfile.readline(1024).strip():
                    pass
                return bytes(body)
            if len(body) + size > MAX_BODY:
                raise BadRequest("body too large")
            body += self.rfile.read(size)
            self.rfile.readline(1024)

    def reply(self, code, body=b"", content_type="text/plain; charset=utf-8", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        no_body = code in (204, 304) or code < 200
        if not no_body:
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not no_body and self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        url = urlsplit(self.path)
        try:
            body = self.read_body()
        except BadRequest as err:
            self.close_connection = True
            self.reply(400, (str(err) + "\n").encode())
            return
        # Routed and recorded by the decoded path, as a web server resolves
        # it ("%2D" is "-"); raw_path is what the client sent.
        url = url._replace(path=unquote(url.path, errors="replace"))
        entry = {"method": self.command, "path": url.path, "raw_path": urlsplit(self.path).path,
                 "query": url.query, "headers": {}}
        for name, value in self.headers.items():
            key = name.lower()
            old = entry["headers"].get(key)
            entry["headers"][key] = value if old is None else old + ", " + value
        entry.update(body_fields(body))
        record(entry)
        self.route(url, body)

    def route(self, url, body):
        query = parse_qs(url.query)
        if url.path == "/echo":
            fields = form_fields(self.headers.get("Content-Type", ""), body)
            self.reply(200, json.dumps(fields, ensure_ascii=False, sort_keys=True).encode(),
                       "application/json")
        elif url.path == "/inline":
            self.reply(200, b"inline reply\n", headers=[("Content-Disposition", "inline")])
        elif url.path == "/attachment":
            name = query.get("filename", ["r.zip"])[0]
            if not safe_filename(name):
                self.reply(400, b"bad filename\n")
                return
            self.reply(200, small_zip(), "application/zip",
                       [("Content-Disposition", 'attachment; filename="%s"' % name)])
        elif url.path.startswith("/status/"):
            code = url.path[len("/status/"):]
            if not (code.isdigit() and 200 <= int(code) <= 599):
                self.reply(400, b"status must be 200-599\n")
                return
            self.reply(int(code), ("status %s\n" % code).encode())
        elif url.path == "/stall":
            seconds = query.get("seconds", ["0"])[0]
            try:
                wait = min(max(float(seconds), 0.0), MAX_STALL)
            except ValueError:
                self.reply(400, b"seconds must be a number\n")
                return
            time.sleep(wait)
            self.reply(200, ("stalled %g s\n" % wait).encode())
        elif url.path == "/slow":
            self.reply_slowly(query)
        elif url.path == "/odd-headers":
            self.reply_odd_headers()
        else:
            self.reply(200, b'{"recorded": true}', "application/json")

    def reply_slowly(self, query):
        try:
            count = int(number(query, "bytes", 65536, 0, MAX_SLOW_BYTES))
            chunk = int(number(query, "chunk", 1024, 1, MAX_SLOW_BYTES))
            interval = number(query, "interval", 0.05, 0.0, 1.0)
        except ValueError:
            self.reply(400, b"bytes, chunk and interval must be numbers\n")
            return
        body = slow_body_bytes(count)
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        deadline = time.monotonic() + MAX_STALL
        for start in range(0, len(body), chunk):
            self.wfile.write(body[start:start + chunk])
            self.wfile.flush()
            if time.monotonic() > deadline:
                self.close_connection = True
                return
            time.sleep(interval)

    def reply_odd_headers(self):
        body = b"ok\n"
        head = (b"HTTP/1.1 200 OK\r\n"
                b"Content-Type:text/plain\r\n"
                b"X-Empty:\r\n"
                b"X-Bare-Lf: yes\n"
                b"X-Big: " + b"a" * BIG_HEADER + b"\r\n"
                b"Content-Length: " + str(len(body)).encode() + b"\r\n"
                b"\r\n")
        self.wfile.write(head + body)
        self.wfile.flush()

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = handle_any


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    add_arguments(parser)
    args = parser.parse_args(argv)
    serve([TlsServer(args.port, Recorder, tls_context(args.cert, args.key))])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
