#include "engine/QFTempoGuess.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
constexpr float rate = 44100.0f;

/** The length in samples of a number of beats at a tempo. */
float beatsAt (float beats, float tempo)
{
    return beats * 60.0f / tempo * rate;
}

struct NameCase
{
    const char* path;
    std::vector<int> candidates;
};

struct GuessCase
{
    const char* path;
    float lengthInSamples;
    int expected;
    bool looksAtRecording;
};
} // namespace

TEST (TempoGuess, CandidatesAreTheNumbersOfTheFileNameThatCanBeTempos)
{
    const NameCase cases[] = {
        { "/lib/Loop-120-Cmin.wav", { 120 } },
        { "/lib/take-0090.wav", { 90 } },   // leading zeros
        { "/lib/Pad 100/kick-01.wav", {} }, // folders do not count; 1 is no tempo
        { "/lib/Beat 100 take 200.aif", { 100, 200 } },
        { "/lib/200 then 100 then 200.wav", { 100, 200 } }, // sorted, duplicates removed
        { "/lib/60 240 59 241.wav", { 60, 240 } },          // the range is inclusive
        { "/lib/99999999999 120.wav", { 120 } },            // a run past 32 bits is skipped
        { "/lib/4294967416.wav", {} },                      // 2^32 + 120 does not wrap to 120
        { "/lib/Bass 120.5.wav", { 120 } },                 // only the last dot starts the extension
        { "/lib/samples.pmsample\\Loop 95.wav", { 95 } },   // an archive entry's own name
        { "C:\\Loops\\Beat 100\\pad.wav", {} },
        { "/lib/no-extension-128", { 128 } },
        { "/lib.v2/pad", {} }, // a dot before the last separator is no extension
    };

    for (const auto& c : cases)
        EXPECT_EQ (QFTempoGuess::findCandidates (QFTempoGuess::nameOf (c.path)), c.candidates) << c.path;
}

TEST (TempoGuess, OctavesRunFromSixtyToTwoHundredForty)
{
    EXPECT_EQ (QFTempoGuess::octavesOf (60), (std::vector<int> { 60, 120, 240 }));
    EXPECT_EQ (QFTempoGuess::octavesOf (100), (std::vector<int> { 100, 200 }));
    EXPECT_EQ (QFTempoGuess::octavesOf (240), (std::vector<int> { 60, 120, 240 }));
    EXPECT_EQ (QFTempoGuess::octavesOf (75), (std::vector<int> { 75, 150 }));
    EXPECT_EQ (QFTempoGuess::octavesOf (179), (std::vector<int> { 89, 179 }));
}

TEST (TempoGuess, LengthTempoIsTheSlowestWholePowerOfTwoBeatCount)
{
    EXPECT_EQ (QFTempoGuess::findLengthTempo (beatsAt (4, 120), rate), 60);  // 2 beats at 60 ties and is slower
    EXPECT_EQ (QFTempoGuess::findLengthTempo (beatsAt (8, 100), rate), 100); // 50 is out of range
    EXPECT_EQ (QFTempoGuess::findLengthTempo (beatsAt (2, 75), rate), 75);
    EXPECT_EQ (QFTempoGuess::findLengthTempo (0.0f, rate), std::nullopt);
    EXPECT_EQ (QFTempoGuess::findLengthTempo (beatsAt (4, 120), 0.0f), std::nullopt);
}

TEST (TempoGuess, GuessTable)
{
    const GuessCase cases[] = {
        { "/lib/Loop-120-Cmin.wav", beatsAt (3, 97), 120, false }, // one number decides alone
        { "/lib/take-0090.wav", 0.0f, 90, false },
        { "/lib/pad.wav", beatsAt (4, 120), 120, true }, // octaves 60, 120, 240: nearest to 140
        { "/lib/kick-01.wav", beatsAt (4, 120), 120, true },
        { "/lib/Beat 100 take 200.wav", beatsAt (8, 100), 100, true }, // 100 lies on the octaves 100, 200
        { "/lib/Groove 90 and 93.wav", beatsAt (4, 90), 90, true },
        { "/lib/Groove 91 and 93.wav", beatsAt (4, 90), 91, true },  // within 1 of an octave
        { "/lib/Groove 92 and 93.wav", beatsAt (2, 75), 75, true },  // neither fits: 75 and 150 tie, the smaller wins
        { "/lib/pad.wav", 0.0f, QFTempoGuess::fallbackTempo, true }, // an empty recording still ends in range
        { "/lib/Groove 90 and 93.wav", 0.0f, 90, true },
    };

    for (const auto& c : cases)
    {
        bool looked = false;
        const auto tempo = QFTempoGuess::guess (c.path,
                                                [&]
                                                {
                                                    looked = true;
                                                    return std::pair (c.lengthInSamples, rate);
                                                });
        EXPECT_EQ (tempo, c.expected) << c.path;
        EXPECT_EQ (looked, c.looksAtRecording) << c.path;
        EXPECT_GE (tempo, QFTempoGuess::minTempo);
        EXPECT_LE (tempo, QFTempoGuess::maxTempo);
    }
}
