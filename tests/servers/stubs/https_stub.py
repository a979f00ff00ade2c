"""The HTTPS set-up the rig's Python stubs share (the POST recorder, the
Korvo test server): a threading HTTP server on 127.0.0.1 whose TLS
handshake runs in the request thread, so that a silent client cannot hold
up the accept loop."""

import ssl
import sys
import threading
import time
from http.server import ThreadingHTTPServer

HOST = "127.0.0.1"


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True
    # One thread accepts, and it shares the interpreter with every handler:
    # a short queue overflows under a burst of parallel tests, and a dropped
    # handshake comes back only after TCP's backoff (1, 3, 7, 15 s...).
    request_queue_size = 1024

    def __init__(self, port, handler, context):
        super().__init__((HOST, port), handler)
        self.socket = context.wrap_socket(self.socket, server_side=True,
                                          do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        # A refused certificate or a client gone mid-reply is one line, not a trace.
        error = sys.exc_info()[1]
        if isinstance(error, OSError):
            sys.stderr.write("%s %s connection ended: %s\n" % (stamp(), client_address[0], error))
        else:
            super().handle_error(request, client_address)


def stamp():
    """The wall clock to the millisecond, so that a log line can be set
    beside the time of a test's failure."""
    now = time.time()
    return time.strftime("%H:%M:%S", time.localtime(now)) + ".%03d" % (now * 1000 % 1000)


class TimedLog:
    """A request handler's log line on stderr, with its time (put before
    BaseHTTPRequestHandler among the bases)."""

    def log_message(self, format, *args):  # noqa: A002 (the base class's name)
        sys.stderr.write("%s %s %s\n" % (stamp(), self.address_string(), format % args))


def tls_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    context.set_alpn_protocols(["http/1.1"])
    return context


def add_arguments(parser):
    """--port, --cert and --key, which every stub takes."""
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)


def serve(servers):
    """The first server in this thread, the others beside it, until
    interrupted."""
    for extra in servers[1:]:
        threading.Thread(target=extra.serve_forever, daemon=True).start()
    try:
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass
