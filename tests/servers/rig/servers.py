"""The table of rig servers: ports, programs, configs and what rig.json says of each."""

import os
import re
from dataclasses import dataclass, field

from .paths import HOST, TEST_USER
from .prepare import Tls, host_key_path

TEMPLATE_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                            "templates")
STUB_SOURCE_DIR = os.path.join(os.path.dirname(TEMPLATE_DIR), "stubs")
# The Korvo test server lives beside its client's tests; copied to stubs/korvo/.
KORVO_SOURCE_DIR = os.path.join(os.path.dirname(os.path.dirname(TEMPLATE_DIR)), "korvo")
KORVO_STUB_FOLDER = "korvo"

SFTP_SERVER = "/usr/lib/openssh/sftp-server"
THROTTLE_RATE = 32768
RESET_AFTER = 65536
# Bytes a reset-first-after stub sends before it resets the connection.
RESET_FIRST_AFTER = 4096
# Bytes per second of nginx's /slow/ location.
NGINX_SLOW_RATE = 65536
RECORDER_PORT = 8446
KORVO_PORT = 8447
KORVO_SELF_SIGNED_PORT = 8448
PYHTTP_PORT = 8083
STUB_MODES = (("refuse-port", 2131), ("reset-data", 2132), ("throttle", 2133),
              ("tnftpd", 2134), ("dos", 2135), ("reset-first-before", 2136),
              ("reset-first-after", 2137), ("rnto-slash", 2138), ("size-500", 2139),
              ("mdtm-fraction", 2140), ("hostile-names", 2141), ("mkd-521", 2142))


@dataclass
class ConfigFile:
    template: str
    path: str
    values: dict

    def render(self):
        with open(os.path.join(TEMPLATE_DIR, self.template), encoding="utf-8") as f:
            text = f.read()
        for name, value in self.values.items():
            text = text.replace("@%s@" % name, str(value))
        left = re.search(r"@[A-Z_]+@", text)
        if left:
            raise ValueError("%s: no value for %s" % (self.template, left.group(0)))
        return text


@dataclass
class Server:
    key: str
    scheme: str
    port: int
    program: str
    argv: list
    transcript: str
    log: str
    pid_file: str
    root: str = None
    remote_root: str = None
    extra_ports: list = field(default_factory=list)
    configs: list = field(default_factory=list)
    config_test: list = None
    as_test_user: bool = False
    uses_tls: bool = False
    extras: dict = field(default_factory=dict)
    # Files the server opens after it has dropped to another user: (path, user).
    files_for: list = field(default_factory=list)
    env: dict = field(default_factory=dict)

    def ports(self):
        return [self.port] + self.extra_ports

    def describe(self, host_key_sha256):
        """This server's entry in rig.json."""
        extras = dict(self.extras)
        if self.key == "sshd":
            extras["host_key_sha256"] = host_key_sha256
        return {
            "scheme": self.scheme,
            "port": self.port,
            "ports": self.ports(),
            "root": self.root,
            "remote_root": self.remote_root,
            "transcript": self.transcript,
            "log": self.log,
            "pid_file": self.pid_file,
            "extras": extras,
        }


def _passive(low):
    return (low, low + 49)


def _common(paths, key, remote_root=None):
    """remote_root: how a client names the data root (no server here chroots,
    so for FTP and SFTP it is the folder's own absolute path)."""
    return dict(key=key, pid_file=paths.pid_file(key), log=paths.log(key + ".log"),
                root=paths.srv_root(key), remote_root=remote_root or paths.srv_root(key))


def _vsftpd(paths, tls, key, port, passive, tls_mode, scheme="ftp", extra_lines=""):
    conf = os.path.join(paths.conf, key + ".conf")
    transcript = paths.log(key + ".transcript")
    variant = extra_lines
    if tls_mode != "none":
        variant += ("ssl_enable=YES\nrsa_cert_file=%s\nrsa_private_key_file=%s\n"
                    "force_local_logins_ssl=YES\nforce_local_data_ssl=YES\n"
                    "require_ssl_reuse=NO\nssl_ciphers=HIGH\n"
                    % (tls.server_cert, tls.server_key))
    if tls_mode == "implicit":
        variant += "implicit_ssl=YES\n"
    values = dict(PORT=port, PASV_MIN=passive[0], PASV_MAX=passive[1],
                  ROOT=paths.srv_root(key), EMPTY=paths.empty, TRANSCRIPT=transcript,
                  VARIANT=variant)
    server = Server(scheme=scheme, port=port, program="/usr/sbin/vsftpd",
                    argv=["/usr/sbin/vsftpd", conf], transcript=transcript,
                    configs=[ConfigFile("vsftpd.conf.in", conf, values)],
                    uses_tls=tls_mode != "none",
                    extras={"tls": tls_mode, "passive_ports": list(passive)},
                    **_common(paths, key))
    if server.uses_tls:
        openssl_conf = os.path.join(paths.conf, "openssl-tls12.cnf")
        server.configs.append(ConfigFile("openssl-tls12.cnf.in", openssl_conf, {}))
        server.env["OPENSSL_CONF"] = openssl_conf
        server.extras["tls_max"] = "1.2"
    return server


def _proftpd(paths):
    key, port, passive = "proftpd", 2123, _passive(21200)
    conf = os.path.join(paths.conf, "proftpd.conf")
    program = os.path.join(paths.pkg, "usr/sbin/proftpd")
    transcript = paths.log("proftpd.transcript")
    values = dict(PORT=port, PASV_MIN=passive[0], PASV_MAX=passive[1],
                  MODULES=os.path.join(paths.pkg, "usr/lib/proftpd"), RUN=paths.run,
                  LOGS=paths.logs, ROOT=paths.srv_root(key), TRANSCRIPT=transcript)
    return Server(scheme="ftp", port=port, program=program,
                  argv=[program, "-n", "-c", conf], transcript=transcript,
                  configs=[ConfigFile("proftpd.conf.in", conf, values)],
                  config_test=[program, "-t", "-c", conf],
                  extras={"tls": "none", "passive_ports": list(passive)},
                  **_common(paths, key))


def _pureftpd(paths):
    key, port, passive = "pureftpd", 2125, _passive(21250)
    program = os.path.join(paths.pkg, "usr/sbin/pure-ftpd")
    transcript = paths.log("pureftpd.transcript")
    # -x refuses names starting with a dot; -H skips reverse DNS.
    argv = [program, "-S", "%s,%d" % (HOST, port), "-p", "%d:%d" % passive, "-P", HOST,
            "-l", "unix", "-E", "-x", "-H", "-g", os.path.join(paths.run, "pure-ftpd.pid"),
            "-O", "w3c:" + transcript]
    return Server(scheme="ftp", port=port, program=program, argv=argv, transcript=transcript,
                  extras={"tls": "none", "passive_ports": list(passive),
                          "transcript_kind": "transfers"},
                  **_common(paths, key))


def _sshd(paths):
    key, port = "sshd", 2222
    conf = os.path.join(paths.conf, "sshd_config")
    transcript = paths.log("sshd.log")
    values = dict(PORT=port, HOST_KEY=host_key_path(paths), RUN=paths.run, USER=TEST_USER,
                  SFTP_SERVER=SFTP_SERVER, TRANSCRIPT=transcript)
    server = Server(scheme="sftp", port=port, program="/usr/sbin/sshd",
                    argv=["/usr/sbin/sshd", "-D", "-E", transcript, "-f", conf],
                    transcript=transcript,
                    configs=[ConfigFile("sshd_config.in", conf, values)],
                    config_test=["/usr/sbin/sshd", "-t", "-f", conf],
                    files_for=[(transcript, TEST_USER)],
                    **_common(paths, key))
    server.log = paths.log("sshd.console.log")
    return server


def _nginx(paths, tls):
    key, port = "nginx", 8080
    conf = os.path.join(paths.conf, "nginx.conf")
    site = os.path.join(paths.conf, "nginx-site.conf")
    transcript = paths.log("nginx.access.log")
    error_log = paths.log("nginx.error.log")
    values = dict(USER=TEST_USER, RUN=paths.run,
                  PREFIX=paths.nginx, ERROR_LOG=error_log, TRANSCRIPT=transcript,
                  PORT=port, SITE=site, CERT=tls.server_cert, KEY=tls.server_key,
                  OTHER_CERT=tls.other_cert, OTHER_KEY=tls.other_key,
                  SELF_CERT=tls.self_cert, SELF_KEY=tls.self_key)
    base = ["/usr/sbin/nginx", "-p", paths.nginx + "/", "-c", conf, "-e", error_log,
            "-g", "daemon off;"]
    return Server(scheme="http", port=port, program="/usr/sbin/nginx", argv=base,
                  transcript=transcript, extra_ports=[8443, 8444, 8445],
                  configs=[ConfigFile("nginx-site.conf.in", site,
                                      dict(ROOT=paths.srv_root(key), SLOW_RATE=NGINX_SLOW_RATE,
                                           RECORDER_PORT=RECORDER_PORT)),
                           ConfigFile("nginx.conf.in", conf, values)],
                  config_test=base[:1] + ["-t"] + base[1:], uses_tls=True,
                  extras={"dav_path": "/dav/", "https_port": 8443,
                          "name_mismatch_port": 8444, "unknown_issuer_port": 8445,
                          "slow_path": "/slow/", "slow_rate": NGINX_SLOW_RATE,
                          "recorder_path": "/recorder/", "approx_path": "/approx/"},
                  **_common(paths, key, "/"))


def _apache(paths):
    key, port = "apache", 8081
    conf = os.path.join(paths.conf, "apache2.conf")
    transcript = paths.log("apache.access.log")
    values = dict(PORT=port, DIR=paths.apache, RUN=paths.run, LOGS=paths.logs,
                  TRANSCRIPT=transcript, ROOT=paths.srv_root(key))
    return Server(scheme="http", port=port, program="/usr/sbin/apache2",
                  argv=["/usr/sbin/apache2", "-f", conf, "-DFOREGROUND"],
                  transcript=transcript,
                  configs=[ConfigFile("apache2.conf.in", conf, values)],
                  config_test=["/usr/sbin/apache2", "-t", "-f", conf],
                  extras={"paths": {"table": "/table/", "fancy": "/fancy/",
                                    "iconlinks": "/iconlinks/", "iconsize": "/iconsize/"}},
                  **_common(paths, key, "/"))


def _lighttpd(paths):
    key, port = "lighttpd", 8082
    conf = os.path.join(paths.conf, "lighttpd.conf")
    transcript = paths.log("lighttpd.access.log")
    values = dict(PORT=port, ROOT=paths.srv_root(key), RUN=paths.run, LOGS=paths.logs,
                  TRANSCRIPT=transcript)
    return Server(scheme="http", port=port, program="/usr/sbin/lighttpd",
                  argv=["/usr/sbin/lighttpd", "-D", "-f", conf], transcript=transcript,
                  configs=[ConfigFile("lighttpd.conf.in", conf, values)],
                  config_test=["/usr/sbin/lighttpd", "-tt", "-f", conf],
                  files_for=[(paths.log("lighttpd.error.log"), "www-data"),
                             (transcript, "www-data")],
                  **_common(paths, key, "/"))


# Debian's interpreter, which has python3-pyftpdlib (not whichever python3
# comes first on PATH).
PYTHON = "/usr/bin/python3"


def python_program():
    return os.path.realpath(PYTHON)


def _ftp_stub(paths, tls, mode, port, passive_low):
    key = "ftpstub_" + mode
    passive = _passive(passive_low)
    transcript = paths.log(key + ".transcript")
    argv = [python_program(), os.path.join(paths.stubs, "ftp_faults.py"), "--mode", mode,
            "--port", str(port), "--root", paths.srv_root(key),
            "--passive", "%d-%d" % passive, "--user", TEST_USER]
    extras = {"mode": mode, "tls": "none", "passive_ports": list(passive)}
    if mode == "throttle":
        argv += ["--rate", str(THROTTLE_RATE)]
        extras["rate"] = THROTTLE_RATE
    if mode == "reset-data":
        argv += ["--reset-after", str(RESET_AFTER)]
        extras["reset_after"] = RESET_AFTER
    if mode == "reset-first-after":
        argv += ["--reset-after", str(RESET_FIRST_AFTER)]
        extras["reset_after"] = RESET_FIRST_AFTER
    # The stub's own file system view starts at its root.
    return Server(scheme="ftp", port=port, program=python_program(), argv=argv,
                  transcript=transcript, as_test_user=True, extras=extras,
                  **_common(paths, key, "/"))


def _python_http(paths):
    """Python's own index pages, which no listing style matches."""
    key, port = "pyhttp", PYHTTP_PORT
    log = paths.log("pyhttp.log")
    argv = [python_program(), "-m", "http.server", "--bind", HOST, "--directory",
            paths.srv_root(key), str(port)]
    server = Server(scheme="http", port=port, program=python_program(), argv=argv,
                    transcript=log, as_test_user=True, **_common(paths, key, "/"))
    server.log = log
    return server


def _post_recorder(paths, tls):
    key, port = "post_recorder", RECORDER_PORT
    transcript = paths.log("post_recorder.jsonl")
    argv = [python_program(), os.path.join(paths.stubs, "post_recorder.py"),
            "--port", str(port), "--cert", tls.server_cert, "--key", tls.server_key]
    server = Server(scheme="https", port=port, program=python_program(), argv=argv,
                    transcript=transcript, as_test_user=True, uses_tls=True,
                    **_common(paths, key))
    server.root = server.remote_root = None
    return server


def _korvo(paths, tls):
    key, port = "korvo", KORVO_PORT
    transcript = paths.log("korvo.jsonl")
    argv = [python_program(), os.path.join(paths.stubs, KORVO_STUB_FOLDER, "server.py"),
            "--port", str(port), "--cert", tls.server_cert, "--key", tls.server_key,
            "--self-signed-port", str(KORVO_SELF_SIGNED_PORT),
            "--self-signed-cert", tls.self_cert, "--self-signed-key", tls.self_key,
            "--data-root", paths.srv_root(key)]
    server = Server(scheme="https", port=port, program=python_program(), argv=argv,
                    transcript=transcript, as_test_user=True, uses_tls=True,
                    extra_ports=[KORVO_SELF_SIGNED_PORT],
                    extras={"self_signed_port": KORVO_SELF_SIGNED_PORT,
                            "instances_path": "/_test/instances"},
                    **_common(paths, key))
    # root: the account trees (owned by the test user, made by the start); no remote root.
    server.remote_root = None
    return server


def build(paths):
    """Every rig server, in start order."""
    tls = Tls(paths)
    servers = [
        _vsftpd(paths, tls, "vsftpd", 2121, _passive(21000), "none"),
        _vsftpd(paths, tls, "vsftpd_ftpes", 2122, _passive(21050), "explicit"),
        _vsftpd(paths, tls, "vsftpd_ftps", 2990, _passive(21100), "implicit", scheme="ftps"),
        _vsftpd(paths, tls, "vsftpd_noport", 2124, _passive(21150), "none",
                extra_lines="port_enable=NO\n"),
        _proftpd(paths),
        _pureftpd(paths),
        _sshd(paths),
        _nginx(paths, tls),
        _apache(paths),
        _lighttpd(paths),
        _python_http(paths),
    ]
    for index, (mode, port) in enumerate(STUB_MODES):
        servers.append(_ftp_stub(paths, tls, mode, port, 21300 + 50 * index))
    servers.append(_post_recorder(paths, tls))
    servers.append(_korvo(paths, tls))
    return servers
