"""A real SMTP server on loopback for the alert mail tests.

Usage: smtp_sink.py DIRECTORY COUNT READY_PORT

Listens on 127.0.0.1 at a free port and, once it accepts connections, sends
that port (a line of digits) on a connection to 127.0.0.1:READY_PORT, where
the test waits for it. Stores each message it receives as
DIRECTORY/message-N.envelope (a "from <address>" line and one "to <address>"
line per recipient) and DIRECTORY/message-N.eml (the message as delivered).
Stops once the client that sent the COUNTth message quits, or after 20 seconds with exit code 1.
"""

import os
import socket
import sys
import threading

from aiosmtpd.controller import Controller


class Sink:
    def __init__(self, directory, count):
        self.directory = directory
        self.count = count
        self.received = 0
        self.done = threading.Event()

    async def handle_DATA(self, server, session, envelope):
        self.received += 1
        base = os.path.join(self.directory, "message-%d" % self.received)
        with open(base + ".envelope", "w", encoding="utf-8", newline="\n") as f:
            f.write("from %s\n" % envelope.mail_from)
            for rcpt in envelope.rcpt_tos:
                f.write("to %s\n" % rcpt)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        return "250 Message accepted for delivery"

    async def handle_QUIT(self, server, session, envelope):
        # The sink stops once the last client has taken its leave.
        if self.received >= self.count:
            self.done.set()
        return "221 Bye"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    directory, count, ready_port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    sink = Sink(directory, count)
    port = free_port()
    controller = Controller(sink, hostname="127.0.0.1", port=port)
    controller.start()
    try:
        with socket.create_connection(("127.0.0.1", ready_port), timeout=20) as ready:
            ready.sendall(b"%d\n" % port)
        finished = sink.done.wait(20)
    finally:
        controller.stop()
    return 0 if finished else 1


if __name__ == "__main__":
    sys.exit(main())
