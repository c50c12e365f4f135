#!/usr/bin/env python3
"""Writes the 20 built-in arpeggiator pattern documents, one "<name>.pmpat" file per pattern.

Each document is the arpeggiator's stored form as a pattern (no "active" attribute) under the
pattern root, in the framework's default XML text format: the XML declaration, attributes wrapped
after 60 columns, CR LF line ends. Every pattern switches the step sequencer on.

A pattern's lanes are written for one cycle of its sequencer length; the cycle is repeated to
fill all 32 steps, so lengthening the sequencer in the editor keeps the figure going.
  volume:  "." silent, "1" to "8" eighths of full velocity
  octave:  "v" -2, "-" -1, "0" 0, "+" +1, "^" +2 (the playback shifts -2 like -1 and +2 like +1)
  density: "0" to "4", repeats within the step (1, 2, 3, 4 or 6 triggers)

Usage: make_arp_patterns.py [output folder]   (default: resources/patterns beside tools/)
"""

import sys
from pathlib import Path

ROOT_TAG = "Quillfen.Plinkmoor_Pattern"
FORMAT_VERSION = "1"
WRITER_VERSION = "1.1.1"
NUM_STEPS = 32
LINE_WRAP = 60
NEWLINE = "\r\n"

RANDOM, UP_DOWN = 4, 2
SIXTEENTH, EIGHTH = 13, 10

OCTAVES = {"v": -2, "-": -1, "0": 0, "+": 1, "^": 2}

# name, sequencer length, mode, step length, volume lane, octave lane, density lane
PATTERNS = [
    ("Analog Clock", 16, RANDOM, SIXTEENTH,
     "8353835383538366", "0000000000000+0+", "0000000000000011"),
    ("Analog Ladder", 8, RANDOM, SIXTEENTH,
     "56677888", "v-0+^+0-", "00000001"),
    ("Binary Blossom", 8, RANDOM, EIGHTH,
     "8.8..8.6", "00+00+0^", "00100020"),
    ("Chromatic Drift", 4, RANDOM, EIGHTH,
     "7546", "0-0+", "0001"),
    ("Floating Glass", 8, RANDOM, SIXTEENTH,
     "4.3.5..3", "+^+0+^0+", "00010002"),
    ("Grid Runner", 16, RANDOM, SIXTEENTH,
     "8565856585658568", "0000+0000000+0-0", "0000000100000020"),
    ("Horizon Move", 32, RANDOM, SIXTEENTH,
     "2.3.4.5.5.6.6.7.7.8.8.8.7.6.5.44", "--------00000000++++++++00000000",
     "00000000000000010000000000000012"),
    ("Neon Cascade", 16, RANDOM, EIGHTH,
     "8765876587658765", "^+0-^+0-^+0-^+0-", "2100210021002100"),
    ("Pixel Bounce", 8, RANDOM, SIXTEENTH,
     "8.6.8.66", "0+0+0+-+", "00000010"),
    ("Polysix Bounce", 16, RANDOM, SIXTEENTH,
     "8..6..8..6..8.6.", "0000+00000-00+00", "0000000000001000"),
    ("Pulse Runner", 16, RANDOM, EIGHTH,
     "8585858585858588", "0000000000000000", "0001000100010012"),
    ("Razor Stabs", 4, RANDOM, SIXTEENTH,
     "8..5", "00+0", "0000"),
    ("Retro Sequencer", 8, RANDOM, SIXTEENTH,
     "8676.676", "0+0-0+00", "00000000"),
    ("Skywave Spiral", 4, RANDOM, EIGHTH,
     "5678", "-0+^", "0012"),
    ("Starlit Sequencer", 16, RANDOM, EIGHTH,
     "6.4.7..5.6.3.8..", "+0^0+0++0^0+0^00", "0000200030000000"),
    ("Synthwave Glide", 8, RANDOM, SIXTEENTH,
     "67788776", "-0000+00", "00000000"),
    ("Trigger Bounce", 16, RANDOM, SIXTEENTH,
     "8.6.8.6.8.6.8.66", "000+000-000+0000", "1020103010201042"),
    ("Triplet Drive", 24, UP_DOWN, SIXTEENTH,
     "8..8..8..7..8..8..8..6..", "-v-v^00-+0^--v-v^0+0-^0+", "000000000000000000000000"),
    ("Turbo Runner", 4, RANDOM, SIXTEENTH,
     "8686", "0+0+", "1212"),
    ("Voltage Jump", 4, RANDOM, SIXTEENTH,
     "8787", "-+-^", "0001"),
]


def volume_text(code):
    """The framework's double attribute form: a whole value keeps one decimal place."""
    if code == ".":
        return "0.0"
    eighths = int(code)
    assert 1 <= eighths <= 8
    return "1.0" if eighths == 8 else repr(eighths / 8)


def steps_of(length, volumes, octaves, densities):
    assert len(volumes) == len(octaves) == len(densities) == length and 1 <= length <= NUM_STEPS
    steps = []
    for index in range(NUM_STEPS):
        at = index % length
        density = int(densities[at])
        assert 0 <= density <= 4
        steps.append([("volume", volume_text(volumes[at])), ("pan", "0.0"),
                      ("octaveIndex", str(OCTAVES[octaves[at]])), ("density", str(density))])
    return steps


def element_text(tag, attributes, indent):
    """One element's opening as the framework writes it: attributes go on a new line, aligned
    after the tag name, once the ones on the current line exceed the wrap length."""
    text = " " * indent + "<" + tag
    line_length = 0
    for name, value in attributes:
        if line_length > LINE_WRAP:
            text += NEWLINE + " " * (indent + len(tag) + 1)
            line_length = 0
        attribute = f' {name}="{value}"'
        text += attribute
        line_length += len(attribute)
    return text


def document_text(name, length, mode, step_length, volumes, octaves, densities):
    root = [("v", FORMAT_VERSION), ("pv", WRITER_VERSION), ("sequencerActive", "1"),
            ("sequencerLength", str(length)), ("swing", "0"), ("mode", str(mode)),
            ("stepLength", str(step_length))]
    children = [("sequencerSteps", [])]
    children += [(f"step{i}", step) for i, step in enumerate(steps_of(length, volumes, octaves, densities))]
    text = '<?xml version="1.0" encoding="UTF-8"?>' + NEWLINE + NEWLINE
    text += element_text(ROOT_TAG, root, 0) + ">"
    for tag, attributes in children:
        text += NEWLINE + element_text(tag, attributes, 2) + "/>"
    text += NEWLINE + "</" + ROOT_TAG + ">" + NEWLINE
    return text


def main():
    default = Path(__file__).resolve().parents[2] / "resources" / "patterns"
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    folder.mkdir(parents=True, exist_ok=True)
    assert len(PATTERNS) == 20 and len({p[0] for p in PATTERNS}) == 20
    assert len({p[1:] for p in PATTERNS}) == 20, "two patterns are the same"
    for pattern in PATTERNS:
        (folder / (pattern[0] + ".pmpat")).write_bytes(document_text(*pattern).encode("utf-8"))
    print(f"{folder}: {len(PATTERNS)} patterns")


if __name__ == "__main__":
    main()
