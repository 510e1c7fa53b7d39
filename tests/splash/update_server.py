#!/usr/bin/python3
"""A local HTTPS stand-in for the product website's update interface, for the splash's fetch tests.

    update_server.py start DIR   make a test CA and a certificate for "localhost" in DIR, start the
                                 server in the background on a free port of 127.0.0.1, and write
                                 DIR/port once it accepts connections
    update_server.py stop DIR    stop it

The answer is chosen by the current_version parameter of the request, so that the splash's fetch
(whose path ends in that parameter) can ask for each case:

    ok        200, a small JSON body          echo      200, the request line and headers as JSON
    moved301  301 to ?current_version=ok      found302  302 to ?current_version=ok
    missing   404 with a body                 exact     200, 65536 bytes
    over      200, 65537 bytes                slow      200, headers at once, 100 body bytes over 3 s

Only the loopback address is used. The server stops by itself after 10 minutes.
"""

import http.server
import json
import os
import pathlib
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

LIFETIME_SECONDS = 600


def make_certificates(folder: pathlib.Path) -> None:
    def openssl(*args: str) -> None:
        subprocess.run(["openssl", *args], check=True, capture_output=True)

    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-keyout", str(folder / "ca.key"), "-out", str(folder / "ca.pem"),
            "-subj", "/CN=Dorvex Splash Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("x509", "-in", str(folder / "ca.pem"), "-outform", "DER", "-out", str(folder / "ca.der"))
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", str(folder / "server.key"),
            "-out", str(folder / "server.csr"), "-subj", "/CN=localhost")
    (folder / "server.ext").write_text(
        "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
        "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", str(folder / "server.csr"), "-CA", str(folder / "ca.pem"),
            "-CAkey", str(folder / "ca.key"), "-CAcreateserial", "-days", "2",
            "-extfile", str(folder / "server.ext"), "-out", str(folder / "server.pem"))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args) -> None:  # quiet
        pass

    def send_body(self, status: int, body: bytes, headers: dict = None) -> None:
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self) -> None:
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        case = query.get("current_version", [""])[0]
        base = self.path.split("?")[0]
        if case == "ok":
            self.send_body(200, b'{"slug": "call-of-duty-modern-warfare-2019"}')
        elif case == "echo":
            self.send_body(200, json.dumps({"path": self.path,
                                            "headers": dict(self.headers.items())}).encode())
        elif case in ("moved301", "found302"):
            self.send_body(int(case[-3:]), b'{"moved": true}',
                           {"Location": base + "?current_version=ok"})
        elif case == "missing":
            self.send_body(404, b'{"error": "not found"}')
        elif case == "exact":
            self.send_body(200, b"x" * 65536)
        elif case == "over":
            self.send_body(200, b"x" * 65537)
        elif case == "slow":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            for _ in range(10):
                time.sleep(0.3)
                self.wfile.write(b"y" * 10)
                self.wfile.flush()
        else:
            self.send_body(400, b"{}")


def serve(folder: pathlib.Path) -> None:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(str(folder / "server.pem"), str(folder / "server.key"))
    context.maximum_version = ssl.TLSVersion.TLSv1_2  # the version the tests were run with under Wine 8
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Timer(LIFETIME_SECONDS, server.shutdown).start()
    (folder / "port.tmp").write_text(str(server.server_address[1]))
    (folder / "port.tmp").rename(folder / "port")
    server.serve_forever()


def start(folder: pathlib.Path, serve=serve) -> None:
    """Starts `serve(folder)` in the background; it writes DIR/port once it listens there."""
    stop(folder)
    folder.mkdir(parents=True, exist_ok=True)
    make_certificates(folder)
    (folder / "port").unlink(missing_ok=True)
    pid = os.fork()
    if pid == 0:
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        try:
            serve(folder)
        finally:
            os._exit(0)
    (folder / "server.pid").write_text(str(pid))
    for _ in range(200):
        if (folder / "port").exists():
            port = int((folder / "port").read_text())
            with socket.create_connection(("127.0.0.1", port), timeout=2):
                print(f"update server on 127.0.0.1:{port}")
                return
        time.sleep(0.05)
    raise SystemExit("update_server: the server did not start")


def stop(folder: pathlib.Path) -> None:
    pid_file = folder / "server.pid"
    if pid_file.exists():
        try:
            os.kill(int(pid_file.read_text()), signal.SIGTERM)
        except (ProcessLookupError, ValueError):
            pass
        pid_file.unlink()


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        raise SystemExit("usage: update_server.py start|stop DIR")
    (start if sys.argv[1] == "start" else stop)(pathlib.Path(sys.argv[2]))
