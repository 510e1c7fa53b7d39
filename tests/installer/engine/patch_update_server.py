#!/usr/bin/python3
"""A local stand-in for the product website's update interface, for the installer's update-client
tests.

    patch_update_server.py start DIR   make a test CA and a certificate for "localhost" in DIR
                                       (ca.der is the CA to trust), start two listeners on
                                       127.0.0.1 in the background: plain HTTP (port in DIR/port)
                                       and HTTPS (DIR/tls_port)
    patch_update_server.py stop DIR    stop them

Every request is appended to DIR/requests.jsonl ({"path": ..., "headers": {...}}, one line each)
before it is answered, so that a test sees what was sent, and what was never requested.

The answer is chosen by the slug of the path: /api/v1/patches/<slug>/update?current_version=<v>
(PATCH_ANSWERS, built from a valid answer that echoes the slug and version it was asked for) and
/api/v1/games/<slug> (GAME_ANSWERS). Unknown slugs are answered 404. Certificates, the background
start and the stop come from the splash tests' server.
"""

import http.server
import json
import pathlib
import re
import ssl
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "splash"))
import update_server  # noqa: E402

LIFETIME_SECONDS = 600
STALL_SECONDS = 6


def patch_answer(slug: str, version: str, **changes) -> dict:
    """A valid update answer for the request, with `changes` applied (None removes a key)."""
    record = {"slug": slug, "currentVersion": version, "latestVersion": "v1.0.11",
              "status": "update_available", "hasUpdate": True}
    for key, value in changes.items():
        if value is None:
            record.pop(key, None)
        else:
            record[key] = value
    return record


def padded(record: dict, size: int) -> bytes:
    """`record` with a "padding" key that makes its JSON text exactly `size` bytes."""
    record = dict(record, padding="")
    record["padding"] = "x" * (size - len(json.dumps(record).encode()))
    body = json.dumps(record).encode()
    assert len(body) == size
    return body


UP_TO_DATE = {"latestVersion": "v1.0.10", "status": "up_to_date", "hasUpdate": False}

# slug -> function(slug, version) giving (status, body, extra headers)
PATCH_ANSWERS = {
    "valid-update": lambda s, v: (200, patch_answer(s, v), {}),
    "up-to-date": lambda s, v: (200, patch_answer(s, v, **UP_TO_DATE), {}),
    "longest-version": lambda s, v: (200, patch_answer(s, v, latestVersion="1" + "0" * 31), {}),
    "mixed-case-keys": lambda s, v: (200, {"SLUG": s, "CurrentVersion": v, "latestversion": "2.0",
                                           "Status": "update_available", "HASUPDATE": True}, {}),
    "exact-key-wins": lambda s, v: (200, {"HasUpdate": False, **patch_answer(s, v)}, {}),
    "not-published": lambda s, v: (404, {"error": "not found"}, {}),
    "server-error": lambda s, v: (500, {"error": "internal"}, {}),
    "moved": lambda s, v: (302, {"moved": True}, {
        "Location": "/api/v1/patches/redirect-target/update?current_version=v1.0.10"}),
    "at-limit": lambda s, v: (200, padded(patch_answer(s, v), 65536), {}),
    "over-limit": lambda s, v: (200, padded(patch_answer(s, v), 65537), {}),
    "body-70000": lambda s, v: (200, padded(patch_answer(s, v), 70000), {}),
    "not-json": lambda s, v: (200, b"<html>update</html>", {}),
    "not-an-object": lambda s, v: (200, [patch_answer(s, v)], {}),
    "true-but-up-to-date": lambda s, v: (200, patch_answer(s, v, status="up_to_date"), {}),
    "false-but-available": lambda s, v: (200, patch_answer(s, v, hasUpdate=False), {}),
    "missing-has-update": lambda s, v: (200, patch_answer(s, v, hasUpdate=None), {}),
    "null-has-update": lambda s, v: (200, {**patch_answer(s, v), "hasUpdate": None}, {}),
    "text-has-update": lambda s, v: (200, patch_answer(s, v, hasUpdate="true"), {}),
    "blank-in-version": lambda s, v: (200, patch_answer(s, v, latestVersion="v1.0 11"), {}),
    "blank-in-version-false": lambda s, v: (
        200, patch_answer(s, v, **{**UP_TO_DATE, "latestVersion": "v1.0 10"}), {}),
    "underscore-in-version": lambda s, v: (200, patch_answer(s, v, latestVersion="v1_0_11"), {}),
    "underscore-in-version-false": lambda s, v: (
        200, patch_answer(s, v, **{**UP_TO_DATE, "latestVersion": "v1_0_10"}), {}),
    "version-of-33": lambda s, v: (200, patch_answer(s, v, latestVersion="1" + "0" * 32), {}),
    "version-of-33-false": lambda s, v: (
        200, patch_answer(s, v, **{**UP_TO_DATE, "latestVersion": "1" + "0" * 32}), {}),
    "empty-version": lambda s, v: (200, patch_answer(s, v, latestVersion=""), {}),
    "slug-in-other-case": lambda s, v: (200, patch_answer(s.upper(), v), {}),
    "other-current-version": lambda s, v: (200, patch_answer(s, v, currentVersion="v1.0.9"), {}),
    "set-cookie": lambda s, v: (404, {}, {"Set-Cookie": "dxsession=1; Path=/"}),
}

PRODUCT = "dx-mw19-tr"


def product(release, price=0, id=PRODUCT) -> dict:
    entry = {"id": id, "priceKurus": price}
    if release != "absent":
        entry["release"] = None if release is None else {"version": release}
    return entry


# slug -> (status, body)
GAME_ANSWERS = {
    "g-same": (200, {"products": [product("1.0.10")]}),
    "g-older": (200, {"products": [product("1.0.9")]}),
    "g-v-on-both": (200, {"products": [product("v1.0.10")]}),
    "g-priced": (200, {"products": [product("1.0.11", price=4900)]}),
    "g-first-qualifying": (200, {"slug": "ignored", "products": [
        product("2.0.0", price=4900), product("3.0.0", id=PRODUCT.upper()), product(None),
        product("absent"), product("1.0 12"), {"id": PRODUCT, "release": {"Version": "1.0.11"},
                                                "PriceKurus": 0}, product("1.0.12")]}),
    "g-release-null": (200, {"products": [product(None)]}),
    "g-release-absent": (200, {"products": [product("absent")]}),
    "g-no-products": (200, {"other": []}),
    "g-price-fraction": (200, {"products": [product("1.0.11", price=0.5)]}),
    "g-price-too-large": (200, {"products": [product("1.0.11", price=2 ** 31)]}),
    "g-price-text": (200, {"products": [product("1.0.11", price="0")]}),
    "g-over-limit": (200, padded({"products": [product("1.0.11")]}, 524289)),
    "g-at-limit": (200, padded({"products": [product("1.0.11")]}, 524288)),
    "g-not-json": (200, b"{\"products\": ["),
    "g-not-published": (404, {}),
}

PATCH_PATH = re.compile(r"^/api/v1/patches/([^/?]*)/update\?current_version=([^&]*)$")
GAME_PATH = re.compile(r"^/api/v1/games/([^/?]*)$")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_lock = threading.Lock()
    log_path: pathlib.Path = None

    def log_message(self, *args) -> None:  # quiet
        pass

    def send_body(self, status: int, body, headers: dict) -> None:
        if not isinstance(body, bytes):
            body = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers.items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self) -> None:
        with Handler.log_lock, open(Handler.log_path, "a") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
        patch = PATCH_PATH.match(self.path)
        game = GAME_PATH.match(self.path)
        slug = urllib.parse.unquote((patch or game).group(1)) if (patch or game) else ""
        if slug.startswith("stall-headers"):
            time.sleep(STALL_SECONDS)
            self.send_body(404, {}, {})
        elif slug.startswith("stall-body"):
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            for _ in range(10):
                time.sleep(STALL_SECONDS / 10)
                self.wfile.write(b"y" * 10)
                self.wfile.flush()
        elif patch and slug in PATCH_ANSWERS:
            version = urllib.parse.unquote_plus(patch.group(2))
            self.send_body(*PATCH_ANSWERS[slug](slug, version))
        elif game and slug in GAME_ANSWERS:
            self.send_body(*GAME_ANSWERS[slug], {})
        else:
            self.send_body(404, {}, {})


def serve(folder: pathlib.Path) -> None:
    Handler.log_path = folder / "requests.jsonl"
    Handler.log_path.write_text("")
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(str(folder / "server.pem"), str(folder / "server.key"))
    context.maximum_version = ssl.TLSVersion.TLSv1_2  # the version the tests were run with under Wine 8
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    for server in (plain, secure):
        server.daemon_threads = True
        threading.Timer(LIFETIME_SECONDS, server.shutdown).start()
    threading.Thread(target=secure.serve_forever, daemon=True).start()
    (folder / "tls_port").write_text(str(secure.server_address[1]))
    (folder / "port.tmp").write_text(str(plain.server_address[1]))
    (folder / "port.tmp").rename(folder / "port")
    plain.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        raise SystemExit("usage: patch_update_server.py start|stop DIR")
    folder = pathlib.Path(sys.argv[2])
    if sys.argv[1] == "start":
        update_server.start(folder, serve=serve)
    else:
        update_server.stop(folder)
