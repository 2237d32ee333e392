#!/usr/bin/python3
"""The instrument's editor inside a host, driven through a real X11 pointer and keyboard.

usage: host_flow.py <blyx_editor_host program> <BLYX.vst3 bundle> <work folder>

The host opens the bundle's editor; a click on BLYX and a typed seed must both reach the state
the host would save with its project. The plug-in draws in an X window of its own, so the
test looks at the screen, not at the host's components. Screenshots stay in <work folder>/shots.
"""

import contextlib
import os
import queue
import shutil
import subprocess
import threading
import time

import editor_layout as layout
from desktop import Canvas, Desktop, Failure, check, near, run_from_command_line, stop, wait_until

TYPED_SEED = "777"


class Host:
    def __init__(self, program, bundle, env, log):
        self.process = subprocess.Popen([program, bundle], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=log, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self.read_output, daemon=True).start()

    def read_output(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())
        self.lines.put(None)

    def read_line(self, prefix, timeout=20.0):
        # The host answers each request with one line; a missing answer means it hung or died.
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise Failure("no '%s' line from the host" % prefix)
            if line is None:
                raise Failure("the host ended (exit %s)" % self.process.wait())
            if line.startswith(prefix + " "):
                return line[len(prefix) + 1:]

    def ask(self, command, answer, timeout=20.0):
        """Sends one command and returns the rest of the line that starts with `answer`."""
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.read_line(answer, timeout)

    def saved_seed(self, instance=0):
        return self.ask("seed %d" % instance, "seed")

    def quit(self):
        try:
            self.process.stdin.write("quit\n")
            self.process.stdin.close()
            self.process.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            pass
        stop(self.process)


@contextlib.contextmanager
def hosted_editor(program, bundle, work, screen_width=1024):
    """The host on a private display with the bundle's editor drawn; yields
    (desktop, host, canvas, the first screenshot). The plug-in's files go to a fresh HOME."""
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(home)
    desktop = Desktop(os.path.join(work, "shots"), width=screen_width)
    env = dict(desktop.env, HOME=home)
    for variable in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
        env.pop(variable, None)

    log = open(os.path.join(work, "host.log"), "w")
    host = None
    try:
        host = Host(program, bundle, env, log)
        window = host.read_line("window")
        # The host's window has no title bar without a window manager: the editor fills it.
        left, top, _, _ = desktop.geometry(window)
        canvas = Canvas(desktop, left, top)
        first = desktop.wait_for_shot("the editor drawn in the host's window", "open", lambda shot: near(
            shot.mean(*canvas.in_shot(layout.EMPTY_CANVAS)), layout.LIGHT_BACKGROUND, 24), timeout=15)
        yield desktop, host, canvas, first
        check(host.process.poll() is None, "the host ended during the session")
    finally:
        if host is not None:
            host.quit()
        desktop.close()
        log.close()


def run(program, bundle, work):
    with hosted_editor(program, bundle, work) as (desktop, host, canvas, first):
        opened_with = host.saved_seed()
        check(opened_with.isdigit(), "the host saves no seed: %r" % opened_with)

        canvas.click(layout.NEW_SEED_BUTTON)
        wait_until("a new seed in the saved state", lambda: host.saved_seed() != opened_with)
        rolled = host.saved_seed()
        seed_area = canvas.in_shot(layout.SEED_NUMBER)
        desktop.wait_for_shot("the new seed on the seed card", "new-seed",
                              lambda shot: shot.region(*seed_area) != first.region(*seed_area))

        canvas.click(layout.SEED_NUMBER)
        time.sleep(0.3)
        desktop.type_text(TYPED_SEED)
        desktop.key("Return")
        wait_until("seed %s in the saved state" % TYPED_SEED, lambda: host.saved_seed() == TYPED_SEED)
        desktop.screenshot("typed-seed")
        print("host saved seed %s, then %s, then %s" % (opened_with, rolled, TYPED_SEED))


if __name__ == "__main__":
    run_from_command_line(run, __doc__, 3)
