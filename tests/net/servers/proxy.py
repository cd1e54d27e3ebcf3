"""A small recording forward proxy for the transfer tests. Prints "PORT <n>" once it listens.
Every request is appended to the record file argv[1] as "request-target<TAB>Header: value|...",
then forwarded to its origin without the proxy's own headers; the answer goes back whole."""
import http.client
import sys
import urllib.parse

from loopback import RecordingHandler, serve

RECORD = sys.argv[1]
HOP = {"proxy-authorization", "proxy-connection", "connection", "keep-alive", "transfer-encoding"}


class Handler(RecordingHandler):
    def do_GET(self):
        self.record()
        target = urllib.parse.urlsplit(self.path)
        origin = http.client.HTTPConnection(target.hostname, target.port or 80, timeout=30)
        forwarded = {k: v for k, v in self.headers.items() if k.lower() not in HOP}
        origin.request("GET", target.path or "/", headers=forwarded)
        answer = origin.getresponse()
        body = answer.read()
        self.send_response(answer.status, answer.reason)
        for k, v in answer.getheaders():
            if k.lower() not in HOP and k.lower() != "content-length":
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        origin.close()


serve(Handler, RECORD)
