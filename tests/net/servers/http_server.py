"""Loopback HTTP server for the transfer tests: prints "PORT <n>" once it listens.

Paths: /body/N (N bytes with Content-Length), /chunked/N (N bytes, chunked, no length),
/zero (a body holding a zero byte), /text/<words> (the words as text), /missing (a 404 HTML page),
/stall (part of a body, then silence), /redirect/<path> (302 to that path on this server),
/to-file (302 to a file:// address), /files/<name> (a file of the folder given as argv[2]),
/endless (a body without length that never ends), /trickle (a byte every 20 ms, for ever),
/claim/N (a Content-Length of N, then 2048 bytes and the end of the connection).
With "tls" as argv[3] it answers over HTTPS with a self-signed certificate.
Every request is appended to the record file argv[1] as "path<TAB>Header: value|Header: value".
"""
import os
import shutil
import sys
import time

from loopback import RecordingHandler, serve

RECORD = sys.argv[1]
FILES = sys.argv[2] if len(sys.argv) > 2 else "."
TLS = len(sys.argv) > 3 and sys.argv[3] == "tls"


def pattern(n):
    return bytes((i * 7 + 13) % 251 + 1 for i in range(n))


class Handler(RecordingHandler):
    def do_GET(self):
        self.record()
        parts = self.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        arg = parts[2] if len(parts) > 2 else ""
        if kind == "body":
            self.send_body(pattern(int(arg)))
        elif kind == "chunked":
            body = pattern(int(arg))
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for at in range(0, len(body), 700):
                piece = body[at:at + 700]
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        elif kind == "zero":
            self.send_body(b"  before\x00after  ")
        elif kind == "text":
            self.send_body(arg.replace("_", " ").replace("~", "\n").encode(), content_type="text/plain")
        elif kind == "missing":
            page = b"<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY>Not Found</BODY></HTML>"
            self.send_body(page, status=404, content_type="text/html")
        elif kind == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(pattern(3000))
            self.wfile.flush()
            time.sleep(3600)
        elif kind == "redirect":
            self.send_response(302)
            self.send_header("Location", "/" + arg)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind == "to-file":
            self.send_response(302)
            self.send_header("Location", "file:///etc/hostname")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind in ("endless", "trickle"):
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            block, pause = (pattern(64 * 1024), 0) if kind == "endless" else (b"z", 0.02)
            try:
                while True:
                    self.wfile.write(block)
                    self.wfile.flush()
                    if pause:
                        time.sleep(pause)
            except OSError:
                self.close_connection = True
        elif kind == "claim":
            self.send_response(200)
            self.send_header("Content-Length", arg)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(pattern(2048))
            self.wfile.flush()
            self.close_connection = True
        elif kind == "files":
            path = os.path.join(FILES, os.path.basename(arg))
            size = os.path.getsize(path)
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            with open(path, "rb") as f:
                shutil.copyfileobj(f, self.wfile, 1 << 20)
        else:
            self.send_body(b"unknown", status=400, content_type="text/plain")


serve(Handler, RECORD, TLS)
