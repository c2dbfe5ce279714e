"""An FTP server for the upload client's tests, on 127.0.0.1 with a port the system picks.

Usage: ftpserver.py ROOT. Prints "port N" once listening. Users (password "pw"):
  user     home ROOT, full rights, starts in "/"
  up       home ROOT, full rights, starts in "/up"
  reader   home ROOT, may list and read only
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class Handler(FTPHandler):
    permit_foreign_addresses = False
    permit_privileged_ports = False
    auth_failed_timeout = 0.1  # no delay worth waiting for in tests

    def on_login(self, username):
        if username == "up":
            self.fs.cwd = "/up"


def main():
    root = sys.argv[1]
    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "pw", root, perm="elradfmwMT")
    authorizer.add_user("up", "pw", root, perm="elradfmwMT")
    authorizer.add_user("reader", "pw", root, perm="elr")
    Handler.authorizer = authorizer
    Handler.banner = "test server ready"
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("port %d" % server.address[1], flush=True)
    server.serve_forever(timeout=0.2)


if __name__ == "__main__":
    main()
