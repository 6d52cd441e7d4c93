"""The end signal of a log-out that comes while the application is still starting ends it in
order, with status 0, as later on: the display the application opens answers only after the
signal was sent, which holds the start at the point where it waits for the display."""

import os
import secrets
import select
import signal
import socket
import subprocess
import threading

from harness import BIN_DIR, TIMEOUT, JourneyError, _wait, journey, main


class HeldDisplay:
    """A display address in front of the desktop's X server: connections to it wait, unanswered,
    until `release()`, then pass through to the server."""

    def __init__(self, real_display):
        self.number = 900 + secrets.randbelow(9000)
        self.real = "\0/tmp/.X11-unix/X" + real_display.lstrip(":").split(".")[0]
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(f"\0/tmp/.X11-unix/X{self.number}")
        self.listener.listen(8)
        self.released = threading.Event()
        self.connected = threading.Event()
        self.done = False
        threading.Thread(target=self._accept, daemon=True).start()

    @property
    def name(self):
        return f":{self.number}"

    def _accept(self):
        while not self.done:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            self.connected.set()
            threading.Thread(target=self._pass, args=(client,), daemon=True).start()

    def _pass(self, client):
        self.released.wait()
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.connect(self.real)
        ends = {client: server, server: client}
        try:
            while not self.done:
                ready, _, _ = select.select(list(ends), [], [], 0.5)
                for side in ready:
                    data = side.recv(65536)
                    if not data:
                        return
                    ends[side].sendall(data)
        except OSError:
            pass
        finally:
            client.close()
            server.close()

    def release(self):
        self.released.set()

    def close(self):
        self.done = True
        self.released.set()
        self.listener.close()


@journey
def the_end_signal_during_the_start_ends_the_application_in_order(s):
    display = HeldDisplay(s.env["DISPLAY"])
    log = open(os.path.join(s.root, "desktop_host.log"), "ab")
    process = subprocess.Popen([os.path.join(BIN_DIR, "desktop_host")],
                               env=dict(s.env, DISPLAY=display.name), stdin=subprocess.DEVNULL,
                               stdout=log, stderr=log)
    log.close()
    try:
        if not _wait(display.connected.is_set):
            raise JourneyError("the application did not open its display")
        process.send_signal(signal.SIGTERM)
        display.release()
        try:
            status = process.wait(max(TIMEOUT, 20))
        except subprocess.TimeoutExpired:
            raise JourneyError("the application did not end after the end signal") from None
        if status != 0:
            raise JourneyError(f"desktop_host ended with status {status} after an end signal "
                               "during its start")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        display.close()


if __name__ == "__main__":
    main()
