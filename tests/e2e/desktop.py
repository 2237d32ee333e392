"""A private X display with a real pointer and keyboard, screenshots and pixel probes.

Each end-to-end test starts its own Xvfb: the pointer and the keyboard focus belong to the
whole display, so two tests sharing one (ctest runs them in parallel) would click into each
other's windows.
"""

import os
import shutil
import signal
import subprocess
import sys
import time

CANVAS_WIDTH = 760
CANVAS_HEIGHT = 672


class Failure(Exception):
    pass


def wait_until(what, predicate, timeout=10.0, interval=0.1):
    """Polls predicate until it returns something true; a timeout fails the test with `what`."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def check(condition, message):
    if not condition:
        raise Failure(message)


class Shot:
    """One screenshot of the whole screen: raw RGB for probing, a PNG beside it for a person."""

    def __init__(self, width, height, rgb, path):
        self.width, self.height, self.rgb, self.path = width, height, rgb, path

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def region(self, x, y, w, h):
        return [self.pixel(x + i, y + j) for j in range(h) for i in range(w)]

    def mean(self, x, y, w, h):
        pixels = self.region(x, y, w, h)
        return tuple(sum(p[c] for p in pixels) / len(pixels) for c in range(3))

    def count_near(self, colour, x, y, w, h, tolerance=24):
        return sum(1 for p in self.region(x, y, w, h) if near(p, colour, tolerance))


def rgb_of(argb):
    return ((argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff)


def near(pixel, colour, tolerance):
    if isinstance(colour, int):
        colour = rgb_of(colour)
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


class Desktop:
    def __init__(self, shots_dir, width=1024, height=800):
        self.shots_dir = shots_dir
        self.width, self.height = width, height
        self.shot_count = 0
        self.last_label = None
        shutil.rmtree(shots_dir, ignore_errors=True)
        os.makedirs(shots_dir)

        # -displayfd lets the server pick a free display number and tell us which.
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        check(number, "Xvfb reported no display")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("XAUTHORITY", None)

    def close(self):
        stop(self.server)

    def run(self, *args):
        return subprocess.run(list(args), env=self.env, check=True, capture_output=True, text=True).stdout

    def xdotool(self, *args):
        return self.run("xdotool", *[str(a) for a in args])

    def find_window(self, name, timeout=20.0):
        """The id of the first visible top-level window whose title is exactly `name`."""
        def search():
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                                    env=self.env, capture_output=True, text=True)
            ids = result.stdout.split()
            return ids[0] if ids else None
        return wait_until("a window called " + name, search, timeout)

    def geometry(self, window):
        values = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", window).split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def screenshot(self, label):
        """Screenshots taken while polling for one thing share one file, the last one kept."""
        if label != self.last_label:
            self.shot_count += 1
            self.last_label = label
        path = os.path.join(self.shots_dir, "%02d-%s.png" % (self.shot_count, label))
        self.run("import", "-window", "root", path)
        rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
        check(len(rgb) == self.width * self.height * 3, "screenshot %s has %d bytes" % (path, len(rgb)))
        return Shot(self.width, self.height, rgb, path)

    def wait_for_shot(self, what, label, accept, timeout=10.0):
        """Takes screenshots until `accept` takes one, and returns that one."""
        def look():
            shot = self.screenshot(label)
            return shot if accept(shot) else None
        return wait_until(what, look, timeout)

    def click(self, x, y):
        # A busy machine may deliver a press that follows the move at once before the window
        # has seen the pointer arrive; a hand never clicks that fast either.
        self.xdotool("mousemove", x, y)
        time.sleep(0.15)
        self.xdotool("click", 1)

    def key(self, name):
        self.xdotool("key", name)

    def type_text(self, text):
        self.xdotool("type", "--delay", 30, text)

    def drag(self, start, end, steps=8):
        """A real pointer drag: press, move in steps as a hand would, release."""
        self.xdotool("mousemove", start[0], start[1], "mousedown", 1)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.xdotool("mousemove", x, y)
            time.sleep(0.03)
        self.xdotool("mouseup", 1)


class Canvas:
    """Maps the editor's canvas coordinates (760 x 672 at scale 1) onto the screen."""

    def __init__(self, desktop, left, top):
        self.desktop, self.left, self.top = desktop, left, top

    def at(self, x, y):
        return self.left + x, self.top + y

    def centre(self, rect):
        x, y, w, h = rect
        return self.at(x + w // 2, y + h // 2)

    def click(self, rect):
        self.desktop.click(*self.centre(rect))

    def in_shot(self, rect):
        x, y, w, h = rect
        return (self.left + x, self.top + y, w, h)


def stop(process, timeout=5.0, how=signal.SIGTERM):
    if process is None or process.poll() is not None:
        return
    process.send_signal(how)
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def run_from_command_line(run, usage, arguments):
    """Runs a flow on its command line's `arguments`, the last of them its work folder, and ends
    the program: with the usage when the count is wrong, with what failed and where the
    screenshots are when the flow fails."""
    if len(sys.argv) != arguments + 1:
        sys.exit(usage)
    try:
        run(*sys.argv[1:])
    except (Failure, subprocess.TimeoutExpired) as failure:
        sys.exit("FAILED: %s (screenshots in %s)" % (failure, os.path.join(sys.argv[-1], "shots")))
    print("passed")
