#!/usr/bin/env python3
"""The start-up benchmark's outside world on one loopback port: the first page,
the update server's version file and the application configuration. Every
answer waits --latency-ms; with --silent-version the version file's request is
accepted and never answered."""
import argparse
import http.server
import sys
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--latency-ms", type=int, default=0)
parser.add_argument("--silent-version", action="store_true")
parser.add_argument("--version", default="v2.0 Build 250")
args = parser.parse_args()

PAGE = (b"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Start-up page</title>"
        b"</head><body><h1>Start-up page</h1><p>A small local page.</p></body></html>")
CONFIG = b"[keyconfig]\r\nAppCount=0\r\n[appconfig]\r\nShop_Fan=0.3\r\nMyPid=mm_1_2_3\r\n"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        if self.path == "/qzConfig/renova/Beta.txt" and args.silent_version:
            threading.Event().wait()  # accepted, never answered
        time.sleep(args.latency_ms / 1000)
        routes = {
            "/page.html": (PAGE, "text/html; charset=utf-8"),
            "/qzConfig/renova/Beta.txt": ((args.version + "\r\n2026-1-1\r\n").encode(), "text/plain"),
            "/appconfig.ini": (CONFIG, "text/plain"),
        }
        body, kind = routes.get(self.path, (None, None))
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that closes a connection early (its favicon's 404, say) is no error.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


server = Server(("127.0.0.1", args.port), Handler)
server.daemon_threads = True
server.serve_forever()
