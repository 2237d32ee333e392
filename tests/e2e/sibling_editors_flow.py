#!/usr/bin/python3
"""Two instances' editors open in one host, and one instance deleted with its editor open.

usage: sibling_editors_flow.py <blyx_editor_host program> <bundle.vst3> <work folder>

A DAW deleting a track takes its plug-in's editor down with it; the editor of the other
instance of the same bundle must go on drawing and taking clicks. JUCE's host, like many DAWs,
hands every editor the same run loop, so the plug-in must not let go of that loop while one of
its editors still uses it. After the first instance is deleted, a click on BLYX in the second
editor must reach the second instance's saved state and be drawn on its seed card.
Screenshots stay in <work folder>/shots.
"""

import editor_layout as layout
from desktop import CANVAS_WIDTH, Canvas, Failure, check, near, run_from_command_line, wait_until
from host_flow import hosted_editor

# Room for the two editors side by side, 20 pixels apart, from x = 40.
SCREEN_WIDTH = 40 + 2 * CANVAS_WIDTH + 20 + 40


def shows_editor(shot, canvas):
    return near(shot.mean(*canvas.in_shot(layout.EMPTY_CANVAS)), layout.LIGHT_BACKGROUND, 24)


def run(program, bundle, work):
    with hosted_editor(program, bundle, work, SCREEN_WIDTH) as (desktop, host, first_canvas, _):
        window = host.ask("open", "window")
        check(window.isdigit(), "the host opened no second editor: %r" % window)
        left, top, _, _ = desktop.geometry(window)
        canvas = Canvas(desktop, left, top)
        check(left >= first_canvas.left + CANVAS_WIDTH, "the second editor overlaps the first")
        desktop.wait_for_shot("both editors drawn", "both-open", lambda shot: shows_editor(
            shot, first_canvas) and shows_editor(shot, canvas), timeout=15)

        check(host.ask("destroy 0", "destroyed") == "0", "the host did not delete the first instance")
        before = desktop.wait_for_shot("the first editor gone with its instance", "first-deleted",
                                       lambda shot: not shows_editor(shot, first_canvas))
        check(shows_editor(before, canvas), "the second editor went with the first instance")
        check(host.saved_seed(0) == "none", "the first instance still answers")

        opened_with = host.saved_seed(1)
        check(opened_with.isdigit(), "the second instance saves no seed: %r" % opened_with)
        canvas.click(layout.NEW_SEED_BUTTON)
        try:
            wait_until("a new seed in the second instance's state", lambda: host.saved_seed(1) != opened_with)
        except Failure:
            desktop.screenshot("click-lost")
            raise Failure("the click on BLYX in the remaining editor never reached its instance: "
                          "the seed stayed %s" % opened_with)
        rolled = host.saved_seed(1)

        seed_area = canvas.in_shot(layout.SEED_NUMBER)
        try:
            desktop.wait_for_shot("the new seed drawn", "new-seed",
                                  lambda shot: shot.region(*seed_area) != before.region(*seed_area))
        except Failure:
            raise Failure("the remaining editor took the click (seed %s -> %s) but never redrew "
                          "its seed card" % (opened_with, rolled))
        check(host.process.poll() is None, "the host ended")
        print("after the first instance went, the second editor took a click: seed %s -> %s, "
              "drawn on its seed card" % (opened_with, rolled))


if __name__ == "__main__":
    run_from_command_line(run, __doc__, 3)
