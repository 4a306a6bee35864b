#!/usr/bin/env python3
"""serve.py --root DIR [--cert FILE --key FILE] [--log FILE]: a loopback HTTP(S) server for the download tests.

Binds 127.0.0.1 on a port the system picks and prints that port alone on its first line. Serves
the files below DIR (GET and HEAD, Python's http.server; a POST is answered as a GET of its
path, its body read and otherwise ignored), plus fault paths:

    /status/<code>[/...]     answers <code> with a short text body
    /garbage[/...]           writes bytes that are not HTTP at all, then closes the connection
    /silent[/...]?ms=N       answers nothing for N ms (default 30000), then closes the connection
    /cut/<path>              announces the file's whole length, sends half of it, then closes
    /slow/<path>?ms=N        sends the headers and the first 1024 bytes (at most half), waits
                             N ms (default 30000), then the rest
    /redirect/<path>         302 to /<path> on the same server
    /redirect-longer/<path>  302 to /redirect-longer/<path>x: a longer redirect for ever
    /chunked/<path>          the file in chunks of 4096 bytes, no length announced
    /gzip/<path>             the file gzip-compressed (Content-Encoding), no length announced
    /gzip-cut/<path>         the first half of that, then closes
    /stall/<name>[/...]      reads the request and answers nothing (a host that stalls) until
                             /release/<name> is asked (then answers 503) or the server stops
    /release/<name>          lets every request stalled under <name> go; answers 200 with the
                             number it let go (0 when none had arrived yet: ask again)
    /raw/<file>              writes the bytes of <file> below DIR as the whole answer (status
                             line, head and body as they stand), then closes the connection
    /empty/<code>            answers <code> with "Content-Length: 0" and no body
    /trickle?bytes=N&ms=M&count=C[&length=L]
                             a 200 (with "Content-Length: L" when given, else none), then N bytes
                             every M ms, C times, then closes the connection
    /big-head?mb=N           a 200 whose head goes on with header lines for N MB (default 100)
    /reset?bytes=N           a 200 with no length, N bytes (default 5000), then a reset (RST)
                             instead of an orderly close
    /partial/<path>          206 Partial Content with the first half of the file, its
                             Content-Range and length (to a request that asked for no range)
    /redirect-to?to=URL      302 to URL (another server, another scheme)

With --proxy it is a forward proxy instead (plain http, no files): an absolute-form request
("GET http://host:port/path HTTP/1.1") is fetched from that server and its answer relayed;
CONNECT is refused with 403 unless to port 443 (the usual default of common proxies), which
it tunnels; with --tunnel-any-port it tunnels to any port (the tests' https servers listen on
ports the system picks). A request in origin form gets 400. With --log each request line is
written as above, so a test sees whether a download went through the proxy.

With --backend FILE it is also the stand-in of the chart service's backend, taught by the JSON
fixture FILE (read again at every request, so a test may rewrite it between requests; keep it
mode 0600 in the test's private folder: it holds the run's throwaway keys, which never go on
the command line):

    {"applicationId": "...", "clientApiKey": "...", "restApiKey": "...",
     "customers": {"<objectId>": {...row...}},
     "purchases": [{..., "CUSTOMER.EMAIL": "..."}],
     "noaa": [{...}],
     "sync": {"stale": true},                    the sync's answer (any JSON object)
     "faults": {"<route>": {"status": N, "body": "...", "bodyHex": "...", "delayMs": N,
                            "short": true, "silent": true, "empty": true}}}

    GET  /<applicationId>/<clientApiKey>/data/CUSTOMERS/<objectId>     the row; 404 unknown
    GET  /<applicationId>/<clientApiKey>/data/CHARTPURCHASES?where=CUSTOMER.EMAIL='x'
                                              &pageSize=N&offset=N    the matching rows' page
    GET  /<applicationId>/<clientApiKey>/data/NOAA_CHARTS?pageSize=N&offset=N
    POST /<applicationId>/<restApiKey>/services/chartaccountservice/sync   JSON body only (else 415)
    HEAD /                                    the web site's reachability test

Routes ("customers", "purchases", "noaa", "sync", "ping") answer their fault instead when the
fixture names one: the status and body given (bodyHex for bytes that are not text), after a
delay, a body shorter than its Content-Length ("short"), no body at all ("empty"), or no
answer at all ("silent"). The only where clause taken is CUSTOMER.EMAIL='literal' with '' for
a quote inside (else 400); a wrong application id or key gets 401. Faults have the body
{"code": N, "message": "..."}. The package files under /packages/ and /ENCs/ are files of DIR.

With --log, every request line received ("POST /PutData.xml?... HTTP/1.1") is appended to FILE,
followed for a request with a body by one line "body <the body>", before the answer is sent:
once a client has its answer, the line is in the file.

It stops when its standard input closes: the test that started it ended, crashed or was killed
(the pipe closes with the process). Started from a terminal it also stops after 120 s. A fixed
lifetime for a piped server would end it under a test that is merely slow: on a loaded machine a
test program sharing one server ran past two minutes and lost it mid-download. Files are read when asked for, so a test may add or change
files below DIR while the server runs.
"""

import argparse
import gzip
import json
import re
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
import http.client
import select
import socket
import struct

LIFETIME_S = 120


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet: the tests read our first line only
        pass

    def _local(self, rest):
        path = urllib.parse.unquote(rest.split("?", 1)[0])
        full = os.path.realpath(os.path.join(self.server.root, path.lstrip("/")))
        if not full.startswith(self.server.root + os.sep) or not os.path.isfile(full):
            return None
        return full

    def _query(self):
        return urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)

    def _file_headers(self, code, length):
        self.send_response(code)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()

    def _not_found(self):
        self.send_error(404)

    def _log_request(self, body=b""):
        if not self.server.log_path:
            return
        line = self.requestline
        if self.server.backend_path:
            # The key segment of a backend path, right or wrong, is never written down.
            line = re.sub(r"^(\S+ /[^/ ]*/)[^/ ]+(/(?:data|services)/)", "\\1\u2026\\2", line)
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8", errors="backslashreplace") as f:
                f.write(line + "\n")
                if body:
                    f.write("body " + body.decode("utf-8", "backslashreplace") + "\n")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self._log_request(body)
        if not self._backend("POST", body):
            self._serve()

    def do_GET(self):
        self._log_request()
        if self.server.proxy:
            return self._forward()
        if not self._backend("GET"):
            self._serve()

    # ---- the forward proxy ----

    def do_CONNECT(self):
        self._log_request()
        self.close_connection = True
        host, _, port = self.path.rpartition(":")
        if not self.server.proxy or (port != "443" and not self.server.tunnel_any_port):
            self._plain(403, b"tunnels only to port 443\n")
            return
        try:
            upstream = socket.create_connection((host.strip("[]"), int(port)), timeout=10)
        except OSError:
            self._plain(502, b"cannot connect\n")
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        peers = [self.connection, upstream]
        try:
            while not self.server.stopping.is_set():
                ready, _, _ = select.select(peers, [], [], 0.1)
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is self.connection else self.connection).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()

    def _forward(self):
        self.close_connection = True
        target = urllib.parse.urlsplit(self.path)
        if target.scheme != "http" or not target.hostname:
            self._plain(400, b"a proxy takes absolute-form requests\n")
            return
        try:
            origin = http.client.HTTPConnection(target.hostname, target.port or 80, timeout=30)
            origin.request("GET", (target.path or "/") + ("?" + target.query if target.query else ""),
                           headers={"Host": target.netloc})
            answer = origin.getresponse()
            body = answer.read()
        except OSError:
            self._plain(502, b"the server did not answer\n")
            return
        self.send_response(answer.status, answer.reason)
        for name, value in answer.getheaders():
            if name.lower() not in ("connection", "transfer-encoding", "content-length"):
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def do_HEAD(self):
        if self.server.backend_path and urllib.parse.urlsplit(self.path).path == "/":
            self._log_request()
            self._backend("HEAD")
            return
        super().do_HEAD()

    # ---- the stand-in of the chart service's backend ----

    def _fixture(self):
        if not self.server.backend_path:
            return None
        with open(self.server.backend_path, encoding="utf-8") as f:
            return json.load(f)

    def _answer(self, code, body=b"", content_type="application/json", declared=None):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if declared is None else declared))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if self.command != "HEAD" and body:
            self.wfile.write(body)
        self.wfile.flush()

    def _fault_answer(self, code, message):
        self._answer(code, json.dumps({"code": code, "message": message}).encode())

    def _route_answer(self, fixture, route, code, payload):
        """Answers `payload` (JSON) with `code`, or the route's fault when the fixture names one."""
        fault = (fixture.get("faults") or {}).get(route)
        if fault is None:
            self._answer(code, json.dumps(payload).encode() if payload is not None else b"")
            return
        if fault.get("silent"):
            while not self.server.stopping.is_set():
                time.sleep(0.05)
            self.close_connection = True
            return
        if fault.get("delayMs"):
            deadline = time.monotonic() + fault["delayMs"] / 1000.0
            while time.monotonic() < deadline and not self.server.stopping.is_set():
                time.sleep(0.02)
        status = fault.get("status", code)
        if "bodyHex" in fault:
            body = bytes.fromhex(fault["bodyHex"])
        elif "body" in fault:
            body = fault["body"].encode()
        elif fault.get("empty"):
            body = b""
        elif status != code:
            body = json.dumps({"code": status, "message": "fault of " + route}).encode()
        else:
            body = json.dumps(payload).encode()
        if fault.get("short"):
            self._answer(status, body[: len(body) // 2], declared=len(body))
            return
        self._answer(status, body)

    def _page(self, rows, query):
        try:
            size = int(query.get("pageSize", ["10"])[0])
            offset = int(query.get("offset", ["0"])[0])
        except ValueError:
            return None
        if size < 1 or size > 100 or offset < 0:
            return None
        return rows[offset: offset + size]

    def _backend(self, method, body=b""):
        """Answers a request of the backend's routes; False when the path is not one."""
        fixture = self._fixture()
        if fixture is None:
            return False
        parts = urllib.parse.urlsplit(self.path)
        if method == "HEAD":
            self._route_answer(fixture, "ping", 200, None)
            return True
        segments = parts.path.strip("/").split("/")
        if len(segments) < 3 or segments[2] not in ("data", "services"):
            return False
        app, key = segments[0], segments[1]
        wanted = fixture.get("clientApiKey") if segments[2] == "data" else fixture.get("restApiKey")
        if app != fixture.get("applicationId") or not wanted or key != wanted:
            self._fault_answer(401, "invalid application id or key")
            return True
        rest = segments[2:]
        query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        if method == "POST" and rest == ["services", "chartaccountservice", "sync"]:
            if (self.headers.get("Content-Type") or "").split(";")[0].strip() != "application/json":
                self._fault_answer(415, "the body must be application/json")
                return True
            self._route_answer(fixture, "sync", 200, fixture.get("sync", {"stale": False}))
            return True
        if method != "GET" or rest[0] != "data" or len(rest) < 2:
            self._fault_answer(404, "no such service")
            return True
        table = rest[1]
        if table == "CUSTOMERS" and len(rest) == 3:
            row = (fixture.get("customers") or {}).get(rest[2])
            if row is None and "customers" not in (fixture.get("faults") or {}):
                self._fault_answer(404, "no object with that id")
                return True
            self._route_answer(fixture, "customers", 200, row)
            return True
        if table == "CHARTPURCHASES" and len(rest) == 2:
            clause = query.get("where", [None])[0]
            m = re.fullmatch(r"CUSTOMER\.EMAIL='((?:[^']|'')*)'", clause or "")
            if m is None:
                self._fault_answer(400, "unsupported where clause")
                return True
            email = m.group(1).replace("''", "'")
            rows = [r for r in fixture.get("purchases", []) if r.get("CUSTOMER.EMAIL") == email]
            page = self._page(rows, query)
            if page is None:
                self._fault_answer(400, "bad paging")
                return True
            self._route_answer(fixture, "purchases", 200, page)
            return True
        if table == "NOAA_CHARTS" and len(rest) == 2:
            page = self._page(fixture.get("noaa", []), query)
            if page is None:
                self._fault_answer(400, "bad paging")
                return True
            self._route_answer(fixture, "noaa", 200, page)
            return True
        self._fault_answer(404, "no such table")
        return True

    def _stall(self, name):
        """Holds the request without an answer until released or the server stops."""
        released = threading.Event()
        with self.server.stall_lock:
            self.server.stalls.setdefault(name, []).append(released)
        while not released.is_set() and not self.server.stopping.is_set():
            released.wait(0.05)
        self.close_connection = True
        if released.is_set():
            # An answer, not a closed connection: a client would send the request again on a
            # connection closed before any answer.
            try:
                self._plain(503, b"released\n")
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass

    def _release(self, name):
        with self.server.stall_lock:
            waiting = self.server.stalls.pop(name, [])
        for released in waiting:
            released.set()
        self._plain(200, f"{len(waiting)}\n".encode())

    def _plain(self, code, body):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def _serve(self):
        path = urllib.parse.urlsplit(self.path).path
        if path.startswith("/stall/"):
            return self._stall(path.split("/")[2])
        if path.startswith("/release/"):
            return self._release(path.split("/")[2])
        if path.startswith("/raw/"):
            full = self._local(path[len("/raw"):])
            if full is None:
                return self._not_found()
            self.close_connection = True
            with open(full, "rb") as f:
                data = f.read()
            try:
                self.wfile.write(data)
                self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            return
        if path.startswith("/empty/"):
            self.send_response(int(path.split("/")[2]))
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            return
        if path.startswith("/trickle"):
            query = self._query()
            piece = b"x" * int(query.get("bytes", ["1"])[0])
            ms = int(query.get("ms", ["1000"])[0])
            count = int(query.get("count", ["600"])[0])
            self.close_connection = True
            try:
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if "length" in query:
                    self.send_header("Content-Length", query["length"][0])
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.flush()
                for _ in range(count):
                    if self.server.stopping.is_set():
                        break
                    self.wfile.write(piece)
                    self.wfile.flush()
                    deadline = time.monotonic() + ms / 1000.0
                    while time.monotonic() < deadline and not self.server.stopping.is_set():
                        time.sleep(min(0.05, ms / 1000.0))
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            return
        if path.startswith("/big-head"):
            megabytes = int(self._query().get("mb", ["100"])[0])
            self.close_connection = True
            line = b"X-Filler: " + b"a" * 1000 + b"\r\n"
            try:
                self.wfile.write(b"HTTP/1.1 200 OK\r\n")
                for _ in range(megabytes * 1024 * 1024 // len(line)):
                    self.wfile.write(line)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            return
        if path.startswith("/reset"):
            count = int(self._query().get("bytes", ["5000"])[0])
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"x" * count)
            self.wfile.flush()
            # A linger of zero turns the close into a reset.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            return
        if path.startswith("/redirect-to"):
            self.send_response(302)
            self.send_header("Location", self._query().get("to", ["/"])[0])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path.startswith("/status/"):
            code = int(path.split("/")[2])
            self._plain(code, f"status {code}\n".encode())
            return
        if path.startswith("/silent"):
            self.close_connection = True
            deadline = time.monotonic() + int(self._query().get("ms", ["30000"])[0]) / 1000.0
            while time.monotonic() < deadline and not self.server.stopping.is_set():
                time.sleep(0.05)
            return
        if path.startswith("/garbage"):
            self.close_connection = True
            self.wfile.write(b"\x00\xffNOT-HTTP garbage \x07\x1b[2J" * 64)
            self.wfile.flush()
            return
        if path.startswith("/redirect/") or path.startswith("/redirect-longer/"):
            self.send_response(302)
            self.send_header("Location", path + "x" if path.startswith("/redirect-longer/") else path[len("/redirect"):])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        for prefix in ("/cut/", "/slow/", "/chunked/", "/gzip/", "/gzip-cut/", "/partial/"):
            if path.startswith(prefix):
                full = self._local(path[len(prefix) - 1:])
                if full is None:
                    return self._not_found()
                with open(full, "rb") as f:
                    data = f.read()
                self.close_connection = True
                try:
                    if prefix == "/partial/":
                        half = len(data) // 2
                        self.send_response(206)
                        self.send_header("Content-Type", "application/octet-stream")
                        self.send_header("Content-Range", f"bytes 0-{half - 1}/{len(data)}")
                        self.send_header("Content-Length", str(half))
                        self.send_header("Connection", "close")
                        self.end_headers()
                        self.wfile.write(data[:half])
                    elif prefix == "/cut/":
                        self._file_headers(200, len(data))
                        self.wfile.write(data[: len(data) // 2])
                    elif prefix == "/slow/":
                        ms = int(self._query().get("ms", ["30000"])[0])
                        self._file_headers(200, len(data))
                        first = min(1024, len(data) // 2)
                        self.wfile.write(data[:first])
                        self.wfile.flush()
                        deadline = time.monotonic() + ms / 1000.0
                        while time.monotonic() < deadline and not self.server.stopping.is_set():
                            time.sleep(0.05)
                        self.wfile.write(data[first:])
                    elif prefix in ("/gzip/", "/gzip-cut/"):
                        packed = gzip.compress(data, mtime=0)
                        if prefix == "/gzip-cut/":
                            packed = packed[: len(packed) // 2]
                        self.send_response(200)
                        self.send_header("Content-Type", "application/octet-stream")
                        self.send_header("Content-Encoding", "gzip")
                        self.send_header("Connection", "close")
                        self.end_headers()
                        self.wfile.write(packed)
                    else:
                        self.send_response(200)
                        self.send_header("Content-Type", "application/octet-stream")
                        self.send_header("Transfer-Encoding", "chunked")
                        self.send_header("Connection", "close")
                        self.end_headers()
                        for i in range(0, len(data), 4096):
                            part = data[i:i + 4096]
                            self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                        self.wfile.write(b"0\r\n\r\n")
                    self.wfile.flush()
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                    pass
                return
        full = self._local(path)
        if full is None:
            return self._not_found()
        # Streamed: a package of hundreds of megabytes is never held whole.
        with open(full, "rb") as f:
            self._file_headers(200, os.fstat(f.fileno()).st_size)
            try:
                while True:
                    chunk = f.read(1 << 20)
                    if not chunk:
                        break
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    tls = None

    def finish_request(self, request, client_address):
        # The TLS handshake runs in the connection's own thread: a client that connects and
        # never says hello (or gives up on the certificate) must not stall the accepting thread.
        if self.tls is not None:
            request.settimeout(10)
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
            request.settimeout(None)
        super().finish_request(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--log")
    parser.add_argument("--backend")
    parser.add_argument("--proxy", action="store_true")
    parser.add_argument("--tunnel-any-port", action="store_true")
    args = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    server.root = os.path.realpath(args.root)
    server.stopping = threading.Event()
    server.log_path = args.log
    server.backend_path = args.backend
    server.proxy = args.proxy
    server.tunnel_any_port = args.tunnel_any_port
    server.log_lock = threading.Lock()
    server.stall_lock = threading.Lock()
    server.stalls = {}
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.tls = context
    print(server.server_address[1], flush=True)

    def stop_when_stdin_closes():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except OSError:
            pass
        server.stopping.set()
        server.shutdown()

    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    if sys.stdin.isatty():
        timer = threading.Timer(LIFETIME_S, lambda: (server.stopping.set(), server.shutdown()))
        timer.daemon = True
        timer.start()
    server.serve_forever(poll_interval=0.1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
