#!/usr/bin/python3
"""An FTP server on 127.0.0.1 that misbehaves in one chosen way.

Modes:
  refuse-port  PORT and EPRT are answered 500; passive mode works.
  reset-data   a download's data connection is reset after --reset-after bytes.
  throttle     data connections move --rate bytes per second.
  tnftpd       a tnftpd greeting; "LIST -a" sends nothing, plain LIST lists.
  dos          LIST answers in the DOS/IIS format.
  reset-first-before  the first download of each file has its data
               connection reset before its first byte; later ones work.
  reset-first-after   the same, after --reset-after bytes.
  rnto-slash   RNTO whose argument holds "/" is refused with a 550 that holds "/".
  size-500     SIZE is answered 500 (a server without SIZE).
  mdtm-fraction  MDTM of a file answers a time with fractions of a second.
  hostile-names  folder listings carry made-up entries whose names no client
               may join into a path: ".", "..", "a/b", one with a control
               character, and a link to /etc.
  mkd-521      a failed MKD is answered 521, never 550: '521 "<name>"
               directory already exists.' for a folder that is there, else
               "521 <reason>."; NLST sends no line end after its last name.
               Names travel as the bytes on disk, UTF-8 or not.

Every command and reply goes to standard output, one line each (the
password is masked). The password comes from $GF_RIG_PASSWORD.
"""

import argparse
import logging
import os
import socket
import struct
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS, FilesystemError
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

HOST = "127.0.0.1"
MODES = ("refuse-port", "reset-data", "throttle", "tnftpd", "dos", "reset-first-before",
         "reset-first-after", "rnto-slash", "size-500", "mdtm-fraction", "hostile-names",
         "mkd-521")


def transcript(handler, direction, text):
    stamp = time.strftime("%Y-%m-%dT%H:%M:%S")
    sys.stdout.write("%s %s:%s %s %s\n" % (stamp, handler.remote_ip, handler.remote_port,
                                         direction, text))
    sys.stdout.flush()


class RecordingHandler(FTPHandler):
    """Writes every command and reply to the transcript."""

    def pre_process_command(self, line, cmd, arg):
        shown = "PASS ******" if cmd == "PASS" else line
        transcript(self, ">", shown)
        super().pre_process_command(line, cmd, arg)

    def respond(self, resp, *args, **kwargs):
        transcript(self, "<", resp)
        super().respond(resp, *args, **kwargs)


class RefusePortHandler(RecordingHandler):
    def ftp_PORT(self, line):
        self.respond("500 Active mode is refused here.")

    def ftp_EPRT(self, line):
        self.respond("500 Active mode is refused here.")


class ResettingDTPHandler(DTPHandler):
    """Resets the connection once a download has sent reset_after bytes."""

    reset_after = 65536

    def use_sendfile(self):
        return False

    def send(self, data):
        sent = super().send(data)
        if not self.receive and self.tot_bytes_sent >= self.reset_after:
            # Linger 0: close() sends RST instead of FIN, so the client
            # sees a reset rather than a short transfer.
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.handle_close()
        return sent


def reset_connection(handler):
    # Linger 0: close() sends RST instead of FIN.
    handler.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    handler.handle_close()


class ResetFirstDTPHandler(DTPHandler):
    """Resets the first download of each file after reset_after bytes (0: before any)."""

    reset_after = 0
    # Files whose first download was reset, for the life of the server.
    reset_files = set()

    def use_sendfile(self):
        return False

    def _resets_this_transfer(self):
        if not hasattr(self, "_resetting"):
            name = getattr(getattr(self, "file_obj", None), "name", None)
            self._resetting = (not self.receive and name is not None
                               and name not in self.reset_files)
            if self._resetting:
                self.reset_files.add(name)
        return self._resetting

    def send(self, data):
        if not self._resets_this_transfer():
            return super().send(data)
        room = self.reset_after - self.tot_bytes_sent
        sent = super().send(data[:room]) if room > 0 else 0
        if self.tot_bytes_sent >= self.reset_after:
            reset_connection(self)
        return sent


class SteadyThrottledDTPHandler(ThrottledDTPHandler):
    """Holds the whole transfer to the rate: n bytes never take less than n/rate s.

    The base class only averages over one-second bursts, which lets a short
    transfer finish early.
    """

    def _throttle_bandwidth(self, len_chunk, max_speed):
        now = time.monotonic()
        if getattr(self, "_began", None) is None:
            self._began, self._moved = now, 0
        self._moved += len_chunk
        wait = self._began + self._moved / max_speed - now
        if wait <= 0:
            return

        def wake():
            self.add_channel(events=self.ioloop.READ if self.receive else self.ioloop.WRITE)

        self.del_channel()
        self._cancel_throttler()
        self._throttler = self.ioloop.call_later(wait, wake, _errback=self.handle_error)


class _EmptyProducer:
    def more(self):
        return b""


class TnftpdHandler(RecordingHandler):
    """LIST with an option word that holds "a" sends an empty listing."""

    banner = "tnftpd test stub ready."

    def pre_process_command(self, line, cmd, arg):
        words = arg.split()
        self._empty_listing = (cmd.upper() == "LIST" and bool(words)
                               and words[0].startswith("-") and "a" in words[0])
        super().pre_process_command(line, cmd, arg)

    def ftp_LIST(self, path):
        if getattr(self, "_empty_listing", False):
            self.push_dtp_data(_EmptyProducer(), isproducer=True, cmd="LIST")
            return path
        return super().ftp_LIST(path)


class DosFS(AbstractedFS):
    """Listings in the DOS/IIS form: "03-15-09  10:30AM       <DIR>          Backup"."""

    def format_list(self, basedir, listing, ignore_err=True):
        for name in listing:
            path = os.path.join(basedir, name)
            try:
                st = self.lstat(path)
            except OSError:
                if ignore_err:
                    continue
                raise
            stamp = time.strftime("%m-%d-%y  %I:%M%p", time.localtime(st.st_mtime))
            if os.path.isdir(path):
                line = "%s       <DIR>          %s" % (stamp, name)
            else:
                line = "%s %20d %s" % (stamp, st.st_size, name)
            yield (line + "\r\n").encode("utf-8", self.cmd_channel.unicode_errors)


class RntoSlashHandler(RecordingHandler):
    def pre_process_command(self, line, cmd, arg):
        if cmd.upper() == "RNTO" and "/" in arg:
            transcript(self, ">", line)
            self._rnfr = None
            self.respond("550 Refused: /%s crosses folders." % arg.lstrip("/"))
            return
        super().pre_process_command(line, cmd, arg)


class Size500Handler(RecordingHandler):
    def ftp_SIZE(self, path):
        self.respond("500 Command not understood.")


class MdtmFractionHandler(RecordingHandler):
    def ftp_MDTM(self, path):
        if self.fs.isfile(path):
            self.respond("213 20110315103000.123")
            return path
        return super().ftp_MDTM(path)


HOSTILE_LINES = (
    "drwxr-xr-x   2 owner    group        4096 Mar 15  2011 .",
    "drwxr-xr-x   2 owner    group        4096 Mar 15  2011 ..",
    "-rw-r--r--   1 owner    group           5 Mar 15  2011 a/b",
    "-rw-r--r--   1 owner    group           5 Mar 15  2011 ctl\x01name",
    "lrwxrwxrwx   1 owner    group           4 Mar 15  2011 lnk -> /etc",
)


class HostileFS(AbstractedFS):
    """Adds the made-up entries to the listing of a folder (not of a file)."""

    listing_folder = False

    def format_list(self, basedir, listing, ignore_err=True):
        yield from super().format_list(basedir, listing, ignore_err)
        if self.listing_folder:
            for line in HOSTILE_LINES:
                yield (line + "\r\n").encode("utf-8", self.cmd_channel.unicode_errors)


class HostileNamesHandler(RecordingHandler):
    def ftp_LIST(self, path):
        self.fs.listing_folder = self.fs.isdir(path)
        return super().ftp_LIST(path)


class Mkd521Handler(RecordingHandler):
    """Some servers refuse MKD of a folder that is there with 521 instead of
    550, and end a name listing's last name without a line end."""

    # The bytes of a name that is not UTF-8 go out as they are on disk.
    unicode_errors = "surrogateescape"

    def ftp_MKD(self, path):
        if self.fs.isdir(path):
            shown = self.fs.fs2ftp(path).rstrip("/").rpartition("/")[2]
            self.respond('521 "%s" directory already exists.' % shown.replace('"', '""'))
            return None
        try:
            self.run_as_current_user(self.fs.mkdir, path)
        except (OSError, FilesystemError) as err:
            self.respond("521 %s." % (getattr(err, "strerror", None) or err))
            return None
        self.respond('257 "%s" directory created.' % self.fs.fs2ftp(path).replace('"', '""'))
        return path

    def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
        if cmd == "NLST" and isinstance(data, bytes) and data.endswith(b"\r\n"):
            data = data[:-2]
        return super().push_dtp_data(data, isproducer=isproducer, file=file, cmd=cmd)


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mode", choices=MODES, required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--passive", required=True, help="LOW-HIGH")
    parser.add_argument("--user", required=True)
    parser.add_argument("--rate", type=int, default=32768, help="bytes per second (throttle)")
    parser.add_argument("--reset-after", type=int, default=65536, help="bytes (reset-data)")
    args = parser.parse_args(argv)
    low, _, high = args.passive.partition("-")
    if not (low.isdigit() and high.isdigit() and 1024 < int(low) <= int(high) < 65536):
        parser.error("--passive needs LOW-HIGH above 1024")
    args.passive_ports = list(range(int(low), int(high) + 1))
    if args.rate <= 0 or args.reset_after <= 0:
        parser.error("--rate and --reset-after must be positive")
    return args


def make_handler(args, password):
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, password, args.root, perm="elradfmwMT")
    base = {"refuse-port": RefusePortHandler, "tnftpd": TnftpdHandler,
            "rnto-slash": RntoSlashHandler, "size-500": Size500Handler,
            "mdtm-fraction": MdtmFractionHandler,
            "hostile-names": HostileNamesHandler,
            "mkd-521": Mkd521Handler}.get(args.mode, RecordingHandler)
    handler = type("StubHandler", (base,), {})
    handler.authorizer = authorizer
    handler.passive_ports = args.passive_ports
    handler.masquerade_address = None
    handler.permit_foreign_addresses = False
    if args.mode == "reset-data":
        handler.dtp_handler = type("Dtp", (ResettingDTPHandler,),
                                   {"reset_after": args.reset_after})
    elif args.mode in ("reset-first-before", "reset-first-after"):
        after = args.reset_after if args.mode == "reset-first-after" else 0
        handler.dtp_handler = type("Dtp", (ResetFirstDTPHandler,),
                                   {"reset_after": after, "reset_files": set()})
    elif args.mode == "throttle":
        handler.dtp_handler = type("Dtp", (SteadyThrottledDTPHandler,),
                                   {"read_limit": args.rate, "write_limit": args.rate})
    elif args.mode == "dos":
        handler.abstracted_fs = DosFS
    elif args.mode == "hostile-names":
        handler.abstracted_fs = HostileFS
    return handler


def main(argv):
    args = parse_args(argv)
    password = os.environ.get("GF_RIG_PASSWORD", "")
    if not password:
        print("ftp_faults: GF_RIG_PASSWORD is not set", file=sys.stderr)
        return 2
    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    server = FTPServer((HOST, args.port), make_handler(args, password))
    server.max_cons = 128
    server.serve_forever(handle_exit=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
