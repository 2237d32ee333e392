#!/usr/bin/env python3
"""Writes the images and samples that BLYX embeds into resources/.

Standard library only, and seeded, so running it again gives the same bytes. The typefaces
are not made here: they are the Montserrat faces, committed as they come.

    python3 tools/make_resources.py [output folder]
"""

import math
import random
import struct
import sys
import zlib
from pathlib import Path

SAMPLE_RATE = 44100
C2 = 440.0 * 2.0 ** ((36 - 69) / 12.0)  # the voice plays every bass sample untransposed at C2

BASS_SHORT = 81415
BASS_MEDIUM = 162831
BASS_LONG = 651323
DRUM_FRAMES = 20354


# ---------------------------------------------------------------------------------------------
# WAV

def write_wav(path, left, right, float_samples=False):
    frames = len(left)
    assert len(right) == frames
    if float_samples:
        data = bytearray()
        pack = struct.Struct("<ff").pack
        for l, r in zip(left, right):
            data += pack(l, r)
        # Non-PCM formats carry the extension size and a fact chunk with the frame count.
        fmt = struct.pack("<HHIIHHH", 3, 2, SAMPLE_RATE, SAMPLE_RATE * 8, 8, 32, 0)
        extra = b"fact" + struct.pack("<II", 4, frames)
    else:
        def to16(x):
            return max(-32768, min(32767, int(round(x * 32767.0))))
        data = bytearray()
        pack = struct.Struct("<hh").pack
        for l, r in zip(left, right):
            data += pack(to16(l), to16(r))
        fmt = struct.pack("<HHIIHH", 1, 2, SAMPLE_RATE, SAMPLE_RATE * 4, 4, 16)
        extra = b""
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra
    body += b"data" + struct.pack("<I", len(data)) + bytes(data)
    Path(path).write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)


def normalised(samples, peak):
    top = max(abs(s) for s in samples)
    return [s * peak / top for s in samples]


def with_edges(samples, fade_in_s=0.0005, fade_out_s=0.02):
    """A sub-millisecond onset keeps the attack immediate without a click; the short fade at
    the end keeps the cut-off silent."""
    n = len(samples)
    fin = max(1, int(fade_in_s * SAMPLE_RATE))
    fout = max(1, int(fade_out_s * SAMPLE_RATE))
    out = list(samples)
    for i in range(min(fin, n)):
        out[i] *= i / fin
    for i in range(min(fout, n)):
        out[n - 1 - i] *= i / fout
    return out


def mono(samples, peak):
    s = normalised(with_edges(samples), peak)
    return s, list(s)


# ---------------------------------------------------------------------------------------------
# Bass sounds: one note at C2 each

TWO_PI = 2.0 * math.pi


def fifth_bass(frames):
    w = TWO_PI * C2 / SAMPLE_RATE
    out = []
    for i in range(frames):
        t = i / SAMPLE_RATE
        fundamental = math.sin(w * i) * math.exp(-t / 0.75)
        fifth = 0.5 * math.sin(1.5 * w * i) * math.exp(-t / 0.45)
        octave = 0.15 * math.sin(2.0 * w * i) * math.exp(-t / 0.3)
        out.append(fundamental + fifth + octave)
    return out


def deep_bass(frames):
    w = TWO_PI * C2 / SAMPLE_RATE
    drive = 1.3
    out = []
    for i in range(frames):
        t = i / SAMPLE_RATE
        x = (math.sin(w * i) + 0.06 * math.sin(2.0 * w * i)) * math.exp(-t / 0.85)
        out.append(math.tanh(drive * x) / math.tanh(drive))
    return out


def harmonic_bass(frames):
    # A saw whose upper partials die first, as if a low-pass closed over the note.
    w = TWO_PI * C2 / SAMPLE_RATE
    partials = [(n, 1.0 / n, 0.9 + 0.4 * n) for n in range(1, 17)]
    out = []
    for i in range(frames):
        t = i / SAMPLE_RATE
        x = 0.0
        for n, gain, rate in partials:
            x += gain * math.sin(n * w * i) * math.exp(-t * rate)
        out.append(x)
    return out


def knock_bass(frames, rng):
    # A fast pitch drop onto C2 and a short click give the knock; the body rings out long.
    drop, drop_time = 2.0, 0.011
    out = []
    for i in range(frames):
        t = i / SAMPLE_RATE
        phase = TWO_PI * C2 * (t + drop * drop_time * (1.0 - math.exp(-t / drop_time)))
        body = math.sin(phase) * (1.0 + 0.7 * math.exp(-t / 0.06)) * math.exp(-t / 2.2)
        click = 0.25 * (rng.random() * 2.0 - 1.0) * math.exp(-t / 0.0015)
        out.append(math.tanh(1.6 * (body + click)))
    return out


def lately_bass(frames):
    # Rounded and hollow: odd partials falling off steeply, a little second harmonic for warmth.
    w = TWO_PI * C2 / SAMPLE_RATE
    out = []
    for i in range(frames):
        t = i / SAMPLE_RATE
        x = (math.sin(w * i) + math.sin(3.0 * w * i) / 9.0 + math.sin(5.0 * w * i) / 25.0
             + 0.12 * math.sin(2.0 * w * i) * math.exp(-t / 0.5))
        out.append(x * math.exp(-t / 1.1))
    return out


def ukg_bass(frames):
    # A growl at the onset from frequency modulation that settles into a warm, held tone.
    w = TWO_PI * C2 / SAMPLE_RATE
    out = []
    for i in range(frames):
        t = i / SAMPLE_RATE
        index = 0.45 + 1.8 * math.exp(-t / 0.22)
        x = math.sin(w * i + index * math.sin(w * i))
        out.append(x * math.exp(-t / 3.6))
    return out


# ---------------------------------------------------------------------------------------------
# Drum hits, each starting at frame 0

class Biquad:
    """RBJ cookbook filters, enough for shaping noise."""

    def __init__(self, kind, freq, q):
        w0 = TWO_PI * freq / SAMPLE_RATE
        alpha = math.sin(w0) / (2.0 * q)
        c = math.cos(w0)
        if kind == "bandpass":
            b = (alpha, 0.0, -alpha)
        elif kind == "highpass":
            b = ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0)
        else:
            raise ValueError(kind)
        a0 = 1.0 + alpha
        self.b = [x / a0 for x in b]
        self.a = [-2.0 * c / a0, (1.0 - alpha) / a0]
        self.x1 = self.x2 = self.y1 = self.y2 = 0.0

    def __call__(self, x):
        y = (self.b[0] * x + self.b[1] * self.x1 + self.b[2] * self.x2
             - self.a[0] * self.y1 - self.a[1] * self.y2)
        self.x2, self.x1 = self.x1, x
        self.y2, self.y1 = self.y1, y
        return y


def kick(frames, rng):
    # The 909 recipe: a sine swept down from about 230 Hz to 50 Hz, a click, a short body.
    phase = 0.0
    out = []
    for i in range(frames):
        t = i / SAMPLE_RATE
        freq = 50.0 + 180.0 * math.exp(-t / 0.028)
        phase += TWO_PI * freq / SAMPLE_RATE
        body = math.sin(phase) * math.exp(-t / 0.17)
        click = 0.35 * (rng.random() * 2.0 - 1.0) * math.exp(-t / 0.0012)
        out.append(math.tanh(1.4 * (body + click)))
    return out


def clap(frames, rng, tail_rng):
    # Several hands a few milliseconds apart, then the room.
    bursts = (0.0, 0.0105, 0.0215, 0.0325)
    shape = Biquad("bandpass", 1150.0, 1.1)
    out = []
    for i in range(frames):
        t = i / SAMPLE_RATE
        env = 0.0
        for start in bursts:
            if t >= start:
                env += math.exp(-(t - start) / 0.0042)
        if t >= bursts[-1]:
            env += 0.55 * math.exp(-(t - bursts[-1]) / 0.085)
        noise = rng.random() * 2.0 - 1.0
        if t >= bursts[-1]:
            noise = 0.5 * noise + 0.5 * (tail_rng.random() * 2.0 - 1.0)
        out.append(shape(noise * min(env, 1.5)))
    return out


def closed_hat(frames, rng):
    # Noise and a cluster of detuned square waves, high-passed and choked quickly.
    partials = (205.3, 304.4, 369.6, 522.7, 540.0, 800.0)
    shape = Biquad("highpass", 7200.0, 0.8)
    out = []
    for i in range(frames):
        t = i / SAMPLE_RATE
        metal = 0.0
        for f in partials:
            metal += 1.0 if math.sin(TWO_PI * 2.3 * f * t) >= 0.0 else -1.0
        x = 0.6 * (rng.random() * 2.0 - 1.0) + 0.08 * metal
        out.append(shape(x) * math.exp(-t / 0.032))
    return out


# ---------------------------------------------------------------------------------------------
# PNG

def write_png(path, width, height, rows, filter_type):
    """rows: one bytes object of width * 4 RGBA bytes per row."""
    raw = bytearray()
    previous = bytes(width * 4)
    for row in rows:
        raw.append(filter_type)
        if filter_type == 0:
            raw += row
        elif filter_type == 2:
            raw += bytes((row[i] - previous[i]) & 0xFF for i in range(len(row)))
        else:
            raise ValueError(filter_type)
        previous = row

    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload
                + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                           + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def grain_overlay(rng, width=960, height=640):
    # Light and dark specks at a few percent opacity: laid over the panel they read as texture,
    # not as noise.
    rows = []
    for _ in range(height):
        row = bytearray()
        for _ in range(width):
            g = rng.gauss(0.0, 1.0)
            level = 255 if g > 0.0 else 0
            row += bytes((level, level, level, min(255, int(abs(g) * 9.0))))
        rows.append(bytes(row))
    return rows


def knob_face(size=512):
    # A slightly domed disc lit from the upper left, with a soft conical sheen as on satin
    # metal and a darker bevel at the rim. Outside the disc is transparent.
    centre = (size - 1) / 2.0
    radius = size / 2.0 - 6.0
    light = (-0.45, -0.6, 0.66)
    norm = math.sqrt(sum(c * c for c in light))
    light = tuple(c / norm for c in light)
    base = (150.0, 146.0, 140.0)
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            dx, dy = x - centre, y - centre
            d = math.hypot(dx, dy)
            coverage = max(0.0, min(1.0, radius - d + 0.5))
            if coverage <= 0.0:
                row += b"\x00\x00\x00\x00"
                continue
            nx, ny = dx / radius, dy / radius
            nz = math.sqrt(max(0.0, 1.0 - 0.3 * (nx * nx + ny * ny)))
            lambert = max(0.0, nx * light[0] + ny * light[1] + nz * light[2])
            angle = math.atan2(dy, dx)
            sheen = 0.07 * math.cos(2.0 * (angle + 0.8)) * min(1.0, d / (0.3 * radius))
            rim = min(1.0, max(0.0, (radius - d) / 10.0))
            shade = (0.55 + 0.5 * lambert + sheen) * (0.7 + 0.3 * rim)
            rgb = [max(0, min(255, int(round(c * shade)))) for c in base]
            row += bytes(rgb + [int(round(coverage * 255.0))])
        rows.append(bytes(row))
    return rows


# ---------------------------------------------------------------------------------------------

def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "resources"
    out.mkdir(parents=True, exist_ok=True)

    write_png(out / "grain_overlay.png", 960, 640, grain_overlay(random.Random(9601)), 0)
    write_png(out / "knob_face_satin.png", 512, 512, knob_face(), 2)

    bass_peak = 0.8
    write_wav(out / "5th Bass.wav", *mono(fifth_bass(BASS_SHORT), bass_peak), float_samples=True)
    write_wav(out / "Deep Bass.wav", *mono(deep_bass(BASS_SHORT), bass_peak))
    write_wav(out / "Harmonic Bass.wav", *mono(harmonic_bass(BASS_SHORT), bass_peak))
    write_wav(out / "Knock Bass.wav", *mono(knock_bass(BASS_LONG, random.Random(36)), bass_peak))
    write_wav(out / "Lately Bass.wav", *mono(lately_bass(BASS_MEDIUM), bass_peak))
    write_wav(out / "UKG Bass.wav", *mono(ukg_bass(BASS_LONG), bass_peak))

    drum_peak = 0.9
    left = normalised(clap(DRUM_FRAMES, random.Random(909), random.Random(910)), drum_peak)
    right = normalised(clap(DRUM_FRAMES, random.Random(909), random.Random(911)), drum_peak)
    write_wav(out / "QZRCLAP909.wav", with_edges(left, 0.0, 0.01), with_edges(right, 0.0, 0.01))
    hat = normalised(with_edges(closed_hat(DRUM_FRAMES, random.Random(42)), 0.0, 0.01), drum_peak)
    write_wav(out / "QZRHATK909.wav", hat, list(hat))
    kick_hit = normalised(with_edges(kick(DRUM_FRAMES, random.Random(7)), 0.0, 0.01), drum_peak)
    write_wav(out / "QZRKICK909.wav", kick_hit, list(kick_hit))


if __name__ == "__main__":
    main()
