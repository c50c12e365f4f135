#!/usr/bin/env python3
"""Writes the word list of random names: 5,000 distinct lower-case names, one per line.

Every line pairs a first word (mostly adjectives and colours) with a noun; one line has three
words. The lines are sorted and joined by CR LF, without a line break after the last one. The
choice is drawn with a fixed seed from a generator written out below, so that the file does not
depend on the Python version: every run gives the same bytes.

Usage: make_word_list.py [output file]   (default: resources/words/words.txt beside tools/)
"""

import sys
from pathlib import Path

LINE_COUNT = 5000
TOTAL_BYTES = 72697
SEED = 0x51F15EED
THREE_WORD_LINE = "fire and ice"

FIRST_WORDS = """
amber ancient arctic ashen autumn azure balmy bold bright brisk bronze calm cedar cherry chrome
clear cloudy cobalt copper coral cosmic crimson crisp crystal dappled dawn deep desert distant
dreamy dusky dusty early eastern electric ember emerald endless evening faded far feathered fern
floating foggy frosty frozen gentle gilded glassy glowing golden granite hazy hidden hollow honey
icy indigo inner iron ivory jade jolly lazy lemon little lofty lucid lunar marble meadow mellow
midnight misty molten morning mossy muted mystic neon nimble noble northern ocean olive opal
orange pale paper pastel pearl pine plum polar quiet radiant rainy rapid restless rolling rosy
rustic rusty sandy satin scarlet secret serene shady shining silent silken silver sleepy slow
smoky snowy soft solar southern sparkling spring starry steady still stormy summer sunny swift
tender thunder tidal tiny twilight velvet violet vivid wandering warm western whispering wild
windy winter wintry wooden young zesty blooming cascading drifting flickering glimmering
gleaming humming luminous mountain rippling rumbling shimmering soaring spinning sunlit
tumbling twinkling weightless
"""

NOUNS = """
anchor anthem arrow aurora avenue ballad bay beacon bell birch bird blossom breeze brook canyon
cascade castle cave chime choir chord cinder circle circuit cliff cloud comet compass cove crane
creek crown current dancer dawn delta dream drift drum dune dusk eagle echo eclipse ember engine
falcon feather field flame flower forest fountain fox frost galaxy garden glacier glade glow grove
harbor harp haze heart heron hill horizon island journey kite lagoon lake lantern leaf light lily
lullaby machine meadow melody meteor mirage mirror mist moon mountain night oasis ocean orbit
orchard owl palace path peak pebble pixel planet pond prism pulse quartz rain rainbow raven reef
rhythm ridge ripple river road rocket rose sail shadow shell shore signal sky snow song spark
sparrow spire star stone storm stream summit sun swan temple tide torch tower trail tree tune
valley voyage wave whale willow wind wing wood afterglow butterfly caravan carousel cathedral
daydream dragonfly evergreen firefly harmony hummingbird kingdom labyrinth lighthouse meadowlark
moonbeam moonlight nebula nightfall overture riverbank seashell skyline snowfall starlight
sunflower sunrise sunset thunderbolt waterfall whirlwind wildflower
"""


class SplitMix64:
    """A small, fully specified random generator."""

    MASK = (1 << 64) - 1

    def __init__(self, seed):
        self.state = seed & self.MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & self.MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & self.MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & self.MASK
        return z ^ (z >> 31)

    def below(self, n):
        # Rejection sampling keeps the draw uniform.
        limit = (1 << 64) - ((1 << 64) % n)
        while True:
            value = self.next()
            if value < limit:
                return value % n

    def shuffle(self, items):
        for i in range(len(items) - 1, 0, -1):
            j = self.below(i + 1)
            items[i], items[j] = items[j], items[i]


def words_of(text):
    words = text.split()
    assert len(words) == len(set(words)), "a word list repeats a word"
    assert all(w.isascii() and w.isalpha() and w.islower() for w in words)
    return words


def sound_alike(first, second):
    """Pairs such as "snowy snow" or "dawn dawn" read as a stutter."""
    shorter, longer = sorted((first, second), key=len)
    return longer.startswith(shorter) or first[:4] == second[:4]


def candidate_pairs():
    return [f"{first} {noun}" for first in words_of(FIRST_WORDS) for noun in words_of(NOUNS)
            if not sound_alike(first, noun)]


def line_bytes(lines):
    return sum(len(line) for line in lines) + 2 * (len(lines) - 1)


def fit_total(chosen, spare, target):
    """Swaps chosen pairs, in order, for spare ones up to 3 letters longer or shorter until the
    file has the target size; the spare pairs of each length are taken in their drawn order."""
    spare_by_length = {}
    for line in spare:
        spare_by_length.setdefault(len(line), []).append(line)
    gap = target - line_bytes(chosen + [THREE_WORD_LINE])
    for i, line in enumerate(chosen):
        if gap == 0:
            return
        direction = 1 if gap > 0 else -1
        for change in range(min(abs(gap), 3), 0, -1):
            bucket = spare_by_length.get(len(line) + direction * change)
            if bucket:
                chosen[i] = bucket.pop(0)
                spare_by_length.setdefault(len(line), []).append(line)
                gap -= direction * change
                break
    if gap != 0:
        raise SystemExit(f"cannot reach {target} bytes (off by {gap})")


def make_lines():
    pairs = candidate_pairs()
    random = SplitMix64(SEED)
    random.shuffle(pairs)
    chosen, spare = pairs[:LINE_COUNT - 1], pairs[LINE_COUNT - 1:]
    fit_total(chosen, spare, TOTAL_BYTES)
    lines = sorted(chosen + [THREE_WORD_LINE])
    assert len(lines) == LINE_COUNT == len(set(lines))
    assert sum(1 for line in lines if len(line.split(" ")) == 3) == 1
    return lines


def main():
    default = Path(__file__).resolve().parents[2] / "resources" / "words" / "words.txt"
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    data = "\r\n".join(make_lines()).encode("ascii")
    assert len(data) == TOTAL_BYTES
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(data)
    print(f"{target}: {LINE_COUNT} lines, {len(data)} bytes")


if __name__ == "__main__":
    main()
