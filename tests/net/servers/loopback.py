"""What the loopback servers of the transfer tests share: a threaded server on a free port that
prints "PORT <n>", and the record of every request it receives."""
import http.server
import os
import socketserver
import ssl
import threading

_record_lock = threading.Lock()


class RecordingHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    record_file = None

    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, content_type="application/octet-stream"):
        """Answers with the body and its length."""
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def record(self):
        """Appends "request-target<TAB>Header: value|Header: value" to the record file."""
        headers = "|".join(f"{k}: {v}" for k, v in self.headers.items())
        with _record_lock, open(self.record_file, "a") as f:
            f.write(f"{self.path}\t{headers}\n")


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def serve(handler, record_file, tls=False):
    """With tls, answers over HTTPS with the self-signed certificate beside this file."""
    handler.record_file = record_file
    server = _Server(("127.0.0.1", 0), handler)
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(os.path.dirname(__file__), "self_signed.pem"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()
