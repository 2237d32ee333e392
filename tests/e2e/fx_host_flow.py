#!/usr/bin/python3
"""BLYX FX inside a host whose transport plays and stops, driven through a real X11 pointer.

usage: fx_host_flow.py <blyx_editor_host program> <BLYX FX.vst3 bundle> <work folder>

The status box must follow the host's transport, and after a click on BLYX the next loop of
MIDI the plug-in sends must be the new seed's line. The host computes that line with the
generator from the state it would save, and reports the note-ons it heard during one loop.
Screenshots stay in <work folder>/shots.
"""

import editor_layout as layout
from desktop import Failure, check, near, run_from_command_line, wait_until
from host_flow import hosted_editor

# Fast enough to keep a two-bar loop short (3.2 s); at 48 kHz a tick is then 20 samples.
TEMPO = 150


def status_of(shot, canvas):
    """'playing', 'stopped' or None, from the status box's light and text."""
    x, y, w, h = canvas.in_shot(layout.HOST_STATUS_LIGHT)
    light = shot.mean(x + 3, y + 3, w - 6, h - 6)
    text = canvas.in_shot(layout.HOST_STATUS_TEXT)
    # The playing text's anti-aliased edges pass through the stopped text's colour, so only
    # the bright colour tells the two apart.
    bright = shot.count_near(layout.HOST_TEXT_PLAYING, *text)
    dim = shot.count_near(layout.HOST_TEXT_STOPPED, *text)
    if near(light, layout.HOST_LIGHT_PLAYING, 24) and bright >= 40:
        return "playing"
    if near(light, layout.HOST_LIGHT_STOPPED, 16) and bright == 0 and dim >= 40:
        return "stopped"
    return None


def wait_for_status(desktop, canvas, wanted):
    return desktop.wait_for_shot("HOST %s in the status box" % wanted.upper(), "host-" + wanted,
                                 lambda shot: status_of(shot, canvas) == wanted)


def notes_of(line):
    """'<loop ticks> <tick>:<note>:<velocity> ...' as (loop ticks, [(tick, note, velocity)])."""
    fields = line.split()
    return int(fields[0]), [tuple(int(v) for v in f.split(":")) for f in fields[1:]]


def run(program, bundle, work):
    with hosted_editor(program, bundle, work) as (desktop, host, canvas, first):
        box_x, box_y, box_w, box_h = canvas.in_shot(layout.HOST_STATUS_BOX)
        check(near(first.pixel(box_x + box_w // 2, box_y), layout.HOST_STATUS_OUTLINE, 16),
              "no status box outline at the top of %s" % (layout.HOST_STATUS_BOX,))
        check(near(first.mean(box_x + box_w - 12, box_y + 6, 6, 6), layout.HOST_STATUS_FILL, 8),
              "no status box fill in %s" % (layout.HOST_STATUS_BOX,))
        wait_for_status(desktop, canvas, "stopped")

        host.ask("play %d" % TEMPO, "transport")
        wait_for_status(desktop, canvas, "playing")

        old_seed = host.saved_seed()
        old_line = host.ask("line", "line")
        canvas.click(layout.NEW_SEED_BUTTON)
        wait_until("a new seed in the saved state", lambda: host.saved_seed() != old_seed)
        new_seed = host.saved_seed()
        new_line = host.ask("line", "line")
        loop_ticks, expected = notes_of(new_line)
        check(expected, "seed %s gives no notes" % new_seed)
        check(new_line != old_line, "seeds %s and %s give the same line" % (old_seed, new_seed))

        loop_seconds = loop_ticks / 960 * 60 / TEMPO
        heard = host.ask("loop", "loop", timeout=loop_seconds + 5)
        if heard != new_line:
            raise Failure("after seed %s -> %s the plug-in sent\n  %s\nnot the new line\n  %s%s" % (
                old_seed, new_seed, heard, new_line, "\n(it is the old line)" if heard == old_line else ""))

        host.ask("stop", "transport")
        wait_for_status(desktop, canvas, "stopped")
        print("seed %s -> %s: heard the new line's %d notes in one loop of %d ticks" % (
            old_seed, new_seed, len(expected), loop_ticks))


if __name__ == "__main__":
    run_from_command_line(run, __doc__, 3)
