"""Loopback stand-in for the maker's update site: prints "PORT <n>" once it listens.

Serves the files under the folder argv[2] by their path ("/versions/Zov2_current.txt" is
<folder>/versions/Zov2_current.txt); a missing file gets a 404 HTML page. Every request is
appended to the record file argv[1].
"""
import os
import sys

from loopback import RecordingHandler, serve

RECORD = sys.argv[1]
ROOT = os.path.realpath(sys.argv[2])
NOT_FOUND = b"<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY>Not Found</BODY></HTML>"


class Handler(RecordingHandler):
    def do_GET(self):
        self.record()
        path = os.path.realpath(os.path.join(ROOT, self.path.split("?", 1)[0].lstrip("/")))
        if path.startswith(ROOT + os.sep) and os.path.isfile(path):
            with open(path, "rb") as f:
                self.send_body(f.read(), 200, "application/octet-stream")
        else:
            self.send_body(NOT_FOUND, 404, "text/html")


serve(Handler, RECORD)
