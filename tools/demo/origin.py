#!/usr/bin/env python3
"""The demo origin: serves one folder over HTTP/1.1 on 127.0.0.1 with keep-alive
and byte ranges, the way a package host does.

    origin.py FOLDER [--port N] [--port-file FILE] [--max-seconds S] [--rate BYTES_PER_S]

With --port 0 (the default) the system picks a free port; it is printed and,
with --port-file, written to FILE once the server listens. The server stops by
itself after --max-seconds (default 1800).
"""
import argparse
import http.server
import os
import re
import socketserver
import sys
import threading
import time

RANGE = re.compile(r"^bytes=(\d*)-(\d*)$")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    rate = 0  # bytes per second per connection; 0 = as fast as possible

    def log_message(self, fmt, *args):  # quiet: the demo prints its own lines
        pass

    def handle(self):
        # Downloaders close connections they no longer need; that is no error.
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def _path(self):
        rel = self.path.split("?", 1)[0].lstrip("/")
        full = os.path.realpath(os.path.join(self.root, rel))
        if not full.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(full):
            return None
        return full

    def _send_error(self, code):
        body = b"not here\n"
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        full = self._path()
        if full is None:
            return self._send_error(404)
        size = os.path.getsize(full)
        start, end, code = 0, size - 1, 200
        header = self.headers.get("Range")
        if header:
            m = RANGE.match(header.strip())
            if not m or (m.group(1) == "" and m.group(2) == ""):
                return self._send_error(416)
            if m.group(1) == "":
                start = max(0, size - int(m.group(2)))
            else:
                start = int(m.group(1))
                if m.group(2) != "":
                    end = min(int(m.group(2)), size - 1)
            if start >= size or start > end:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            code = 206
        length = end - start + 1 if size else 0
        self.send_response(code)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(length))
        if code == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.end_headers()
        if self.command == "HEAD":
            return
        step = 1 << 16
        if self.rate:
            step = max(1024, min(step, self.rate // 10))
        with open(full, "rb") as f:
            f.seek(start)
            left = length
            while left > 0:
                chunk = f.read(min(left, step))
                if not chunk:
                    break
                self.wfile.write(chunk)
                left -= len(chunk)
                if self.rate:
                    time.sleep(len(chunk) / self.rate)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--max-seconds", type=float, default=1800)
    parser.add_argument("--rate", type=int, default=0)
    args = parser.parse_args()
    Handler.root = os.path.abspath(args.folder)
    Handler.rate = args.rate
    server = Server(("127.0.0.1", args.port), Handler)
    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.port_file)
    print("demo origin on http://127.0.0.1:%d/ serving %s" % (port, Handler.root), flush=True)
    threading.Timer(args.max_seconds, server.shutdown).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
