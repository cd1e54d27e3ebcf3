"""Loopback FTP server for the transfer tests: anonymous, read-only, serving the folder argv[1].
Prints "PORT <n>" once it listens."""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

logging.disable(logging.CRITICAL)
authorizer = DummyAuthorizer()
authorizer.add_anonymous(sys.argv[1])
handler = FTPHandler
handler.authorizer = authorizer
handler.passive_ports = None
server = FTPServer(("127.0.0.1", 0), handler)
print(f"PORT {server.address[1]}", flush=True)
server.serve_forever()
