#!/usr/bin/python3
"""A producer's first session with the standalone program, through a real X11 pointer and keyboard.

usage: standalone_flow.py <BLYX standalone program> <work folder>

Starts the program with a fresh HOME and a JACK dummy server as its audio device, rolls a new
seed, types one, previews the line, switches to the dark theme, saves the roll and drags the
line out as a MIDI file. Screenshots stay in <work folder>/shots.
"""

import hashlib
import os
import shutil
import signal
import subprocess
import time
import xml.etree.ElementTree as ElementTree

import mido

import editor_layout as layout
from desktop import Canvas, Desktop, Failure, CANVAS_HEIGHT, CANVAS_WIDTH, check, near, run_from_command_line, stop, wait_until

TYPED_SEED = "4242"
# The program's defaults: C minor, two bars, 126 BPM while no host sets a tempo.
EXPECTED_FILE = "BLYX C minor 2bars %s.mid" % TYPED_SEED
C_MINOR_PITCH_CLASSES = {0, 2, 3, 5, 7, 8, 10}
TICKS_PER_QUARTER = 960
LOOP_TICKS = 2 * 4 * TICKS_PER_QUARTER
MICROSECONDS_PER_QUARTER_AT_126 = 0x07441E


def start_jack(env, log):
    """A JACK server with the dummy driver paces the program's audio callback in real time,
    as a sound card would; ALSA's null device would let it spin a core instead."""
    server = subprocess.Popen(["jackd", "--no-realtime", "-n", env["JACK_DEFAULT_SERVER"],
                               "-d", "dummy", "-r", "48000", "-p", "1024"],
                              env=env, stdout=log, stderr=subprocess.STDOUT)

    def ports():
        if server.poll() is not None:
            raise Failure("jackd ended with %d; see %s" % (server.returncode, log.name))
        result = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True)
        return "system:playback_1" in result.stdout
    wait_until("the JACK server", ports, timeout=10)
    return server


def connections(env):
    return subprocess.run(["jack_lsp", "-c"], env=env, capture_output=True, text=True).stdout


def canvas_of(desktop, window):
    """JUCE's standalone window puts its title and options bar above the editor and a border
    of equal width round the sides and the bottom; the canvas is the rest."""
    x, y, width, height = desktop.geometry(window)
    border = (width - CANVAS_WIDTH) // 2
    check(border >= 0 and height - CANVAS_HEIGHT - border > 0,
          "window %dx%d cannot hold the %dx%d canvas" % (width, height, CANVAS_WIDTH, CANVAS_HEIGHT))
    return Canvas(desktop, x + border, y + height - CANVAS_HEIGHT - border)


def background_is(colour, canvas):
    return lambda shot: near(shot.mean(*canvas.in_shot(layout.EMPTY_CANVAS)), colour, 24)


def preview_button_on(shot, canvas):
    """The button that reads STOP: a brown fill with amber text, both of which PREVIEW lacks."""
    rect = canvas.in_shot(layout.PREVIEW_BUTTON)
    fill = shot.count_near(layout.BUTTON_ON_FILL, *rect, tolerance=12)
    text = shot.count_near(layout.BUTTON_ON_TEXT, *rect, tolerance=40)
    return fill > rect[2] * rect[3] // 3 and text > 20


def saved_seeds(rolls_file):
    try:
        root = ElementTree.parse(rolls_file).getroot()
    except (OSError, ElementTree.ParseError):
        return []
    return [roll.get("seed") for roll in root.iter("Roll")] if root.tag == "BlyxRolls" else []


def check_midi_file(path):
    data = open(path, "rb").read()
    # Format 1, one track, 960 ticks per quarter, written out so a wrong field shows plainly.
    check(data[:14] == b"MThd\x00\x00\x00\x06\x00\x01\x00\x01\x03\xc0", "MIDI header is %r" % data[:14])

    midi = mido.MidiFile(path)
    check(len(midi.tracks) == 1, "MIDI file has %d tracks" % len(midi.tracks))
    tick, names, tempos, sounding, notes, end = 0, [], [], {}, [], None
    for message in midi.tracks[0]:
        tick += message.time
        if message.type == "track_name":
            names.append(message.name)
        elif message.type == "set_tempo":
            tempos.append(message.tempo)
        elif message.type == "note_on" and message.velocity > 0:
            check(message.note not in sounding, "note %d starts twice at %d" % (message.note, tick))
            sounding[message.note] = tick
        elif message.type in ("note_off", "note_on"):
            check(message.note in sounding, "note %d ends unstarted at %d" % (message.note, tick))
            notes.append((sounding.pop(message.note), tick, message.note))
        elif message.type == "end_of_track":
            end = tick

    check(names == ["BLYX bassline"], "track names %r" % names)
    check(tempos == [MICROSECONDS_PER_QUARTER_AT_126], "tempos %r" % tempos)
    check(notes and not sounding, "notes %r, still sounding %r" % (notes, sounding))
    check(end == LOOP_TICKS, "track ends at %r, not at the end of two bars" % end)
    for start, stop_tick, note in notes:
        check(0 <= start < stop_tick <= LOOP_TICKS, "note %d from %d to %d leaves the loop" % (note, start, stop_tick))
        check(note % 12 in C_MINOR_PITCH_CLASSES, "note %d is not in C minor" % note)
    return notes


def run(program, work):
    # The program takes XDG_RUNTIME_DIR only as an absolute path.
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    home, runtime = os.path.join(work, "home"), os.path.join(work, "runtime")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    desktop = Desktop(os.path.join(work, "shots"))
    # JACK keeps a machine-wide table of eight servers, and a server that does not end cleanly
    # keeps its row until one of the same name starts: one name per work folder keeps the
    # table from filling up, and parallel builds apart.
    server = "blyx-e2e-" + hashlib.sha1(work.encode()).hexdigest()[:10]
    env = dict(desktop.env, HOME=home, XDG_RUNTIME_DIR=runtime, JACK_DEFAULT_SERVER=server)
    for variable in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
        env.pop(variable, None)

    jack_log = open(os.path.join(work, "jackd.log"), "w")
    program_log = open(os.path.join(work, "standalone.log"), "w")
    jack = blyx = None
    try:
        jack = start_jack(env, jack_log)
        blyx = subprocess.Popen([program], env=env, stdout=program_log, stderr=subprocess.STDOUT)
        window = desktop.find_window("BLYX")
        canvas = canvas_of(desktop, window)
        first = desktop.wait_for_shot("the editor in the light theme", "start",
                                      background_is(layout.LIGHT_BACKGROUND, canvas), timeout=15)
        check("BLYX:out_1" in connections(env), "the program is not playing through JACK:\n" + connections(env))
        print("standalone window %s, canvas at %d,%d" % (window, canvas.left, canvas.top))

        seed_area = canvas.in_shot(layout.SEED_NUMBER)

        def seed_differs_from(before):
            return lambda shot: shot.region(*seed_area) != before.region(*seed_area)

        canvas.click(layout.NEW_SEED_BUTTON)
        rolled = desktop.wait_for_shot("a new seed on the seed card", "new-seed", seed_differs_from(first))

        canvas.click(layout.SEED_NUMBER)
        time.sleep(0.3)
        desktop.type_text(TYPED_SEED)
        desktop.key("Return")
        desktop.wait_for_shot("the typed seed on the seed card", "typed-seed", seed_differs_from(rolled))

        canvas.click(layout.EMPTY_CANVAS)
        desktop.key("space")
        desktop.wait_for_shot("PREVIEW to read STOP", "preview-playing",
                              lambda shot: preview_button_on(shot, canvas))
        desktop.key("space")
        desktop.wait_for_shot("STOP to read PREVIEW again", "preview-stopped",
                              lambda shot: not preview_button_on(shot, canvas))

        panel = canvas.in_shot(layout.SETTINGS_PANEL)
        canvas.click(layout.GEAR_BUTTON)
        desktop.wait_for_shot("the settings panel", "settings", lambda shot: shot.count_near(
            layout.PANEL_FILL, *panel, tolerance=6) > panel[2] * panel[3] // 3)
        canvas.click(layout.SETTINGS_DARK)
        time.sleep(0.2)
        canvas.click(layout.SETTINGS_CLOSE)
        desktop.wait_for_shot("the editor in the dark theme", "dark", background_is(layout.DARK_BACKGROUND, canvas))

        rolls_file = os.path.join(home, ".config", "Valdoran", "BLYX", "rolls.xml")
        canvas.click(layout.SAVE_ROLL_GLYPH)
        wait_until("seed %s in %s" % (TYPED_SEED, rolls_file), lambda: TYPED_SEED in saved_seeds(rolls_file))
        saved = desktop.screenshot("saved")

        exported = os.path.join(runtime, "BLYX", EXPECTED_FILE)
        start = canvas.centre(layout.DRAG_BOX)
        desktop.drag(start, (start[0] - 300, start[1] + 200))
        wait_until(exported, lambda: os.path.isfile(exported) and os.path.getsize(exported) > 0)
        desktop.screenshot("dragging")
        notes = check_midi_file(exported)
        # Released over no drop target, the drag ends and the box reads DRAG MIDI OUT again
        # (inside its outline, whose rounded corners keep a trace of the drag's accent colour).
        x, y, w, h = canvas.in_shot(layout.DRAG_BOX)
        drag_box = (x + 4, y + 4, w - 8, h - 8)
        desktop.wait_for_shot("the drag box to show its caption again", "dropped",
                              lambda shot: shot.region(*drag_box) == saved.region(*drag_box), timeout=5)
        check(os.listdir(os.path.dirname(exported)) == [EXPECTED_FILE],
              "export folder holds %r" % os.listdir(os.path.dirname(exported)))
        check(blyx.poll() is None, "the program ended during the session")
        print("dragged %s with %d notes" % (EXPECTED_FILE, len(notes)))

        # Ctrl+C quits a JUCE program as its close button does, closing its JACK client;
        # a client that just vanishes leaves the server hanging at its own exit.
        blyx.send_signal(signal.SIGINT)
        check(blyx.wait(10) == 0, "the program quit with exit code %d" % blyx.returncode)
    finally:
        stop(blyx, how=signal.SIGINT)
        stop(jack)
        desktop.close()
        jack_log.close()
        program_log.close()


if __name__ == "__main__":
    run_from_command_line(run, __doc__, 2)
