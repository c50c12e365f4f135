/*
 * Works out a tempo from the digits in a file name and, when those leave it open, from the
 * recording's length. The name is stripped to its bare form and scanned for numbers, and a single
 * hit settles the matter. Otherwise findLengthTempo scores each whole tempo in the range, and
 * chooseAmongOctaves weighs its halvings and doublings against the numbers found. Both lists are
 * kept sorted, which settles ties in favour of the smaller value.
 */
#include "engine/QFTempoGuess.h"

#include "engine/QFSoundFileHandle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
void sortUnique (std::vector<int>& values)
{
    std::sort (values.begin(), values.end());
    values.erase (std::unique (values.begin(), values.end()), values.end());
}

// The pattern's digits: ASCII only, as in an ECMAScript "\d".
bool isAsciiDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

bool isTempo (juce::int64 value)
{
    return value >= QFTempoGuess::minTempo && value <= QFTempoGuess::maxTempo;
}
} // namespace

juce::String QFTempoGuess::nameOf (const juce::String& fullPath)
{
    // Without a separator both searches give -1, and the substring from 0 is the whole text.
    const auto lastSeparator = std::max (fullPath.lastIndexOfChar ('/'), fullPath.lastIndexOfChar ('\\'));
    const auto fileName = fullPath.substring (lastSeparator + 1);
    const auto lastDot = fileName.lastIndexOfChar ('.');
    return lastDot < 0 ? fileName : fileName.substring (0, lastDot);
}

std::vector<int> QFTempoGuess::findCandidates (const juce::String& name)
{
    constexpr auto largest = (juce::int64) std::numeric_limits<juce::int32>::max();
    std::vector<int> candidates;

    auto c = name.getCharPointer();
    while (! c.isEmpty())
    {
        if (! isAsciiDigit (*c))
        {
            ++c;
            continue;
        }

        // One maximal run of digits; a run past 32 bits is skipped.
        juce::int64 value = 0;
        // The value is held at one past the 32-bit limit, so a run of any length cannot overflow
        // 64 bits and is still seen as too large, while the loop goes on to consume its remaining
        // digits.
        for (; isAsciiDigit (*c); ++c)
            value = std::min (value * 10 + (*c - '0'), largest + 1);

        if (value <= largest && isTempo (value))
            candidates.push_back ((int) value);
    }

    sortUnique (candidates);
    return candidates;
}

std::optional<int> QFTempoGuess::findLengthTempo (float lengthInSamples, float sampleRate)
{
    // Written as negated comparisons so that a NaN is turned away too.
    if (! (lengthInSamples > 0.0f) || ! (sampleRate > 0.0f))
        return std::nullopt;

    std::optional<int> best;
    // Each of the two distances is at most 0.5, so an error is at most about 0.71 and the first
    // finite one is accepted.
    float bestError = 1.0f;
    for (int tempo = minTempo; tempo <= maxTempo; ++tempo)
    {
        // For 88200 samples at 44100 Hz, tempo 60 gives 2 beats and an error of 0. Tempo 120 gives
        // 4 beats and also 0, so 60 stays.
        const float beats = lengthInSamples / ((60.0f / (float) tempo) * sampleRate);
        const float octave = std::log2 (beats);
        const float offOctave = std::round (octave) - octave;
        const float offBeat = std::round (beats) - beats;
        const float error = std::sqrt (offOctave * offOctave + offBeat * offBeat);

        if (error < bestError) // strictly smaller: on a tie the slower tempo stays
        {
            bestError = error;
            best = tempo;
        }
    }
    return best;
}

std::vector<int> QFTempoGuess::octavesOf (int tempo)
{
    std::vector<int> octaves { tempo };
    // Integer halving drops the fraction: 125 gives 62, and the next step, 31, ends the loop.
    for (int slower = tempo / 2; slower >= minTempo; slower /= 2)
        octaves.push_back (slower);
    for (int faster = tempo * 2; faster <= maxTempo; faster *= 2)
        octaves.push_back (faster);
    sortUnique (octaves);
    return octaves;
}

int QFTempoGuess::chooseAmongOctaves (const std::vector<int>& candidates, std::optional<int> lengthTempo)
{
    if (! lengthTempo.has_value())
        return candidates.empty() ? fallbackTempo : candidates.front();

    const auto octaves = octavesOf (*lengthTempo);
    for (const auto candidate : candidates)
        for (const auto octave : octaves)
            if (std::abs (candidate - octave) < 2)
                return candidate;

    // For a length tempo of 60 the octaves are 60, 120 and 240 with a mean of 140, so 120 is
    // taken.
    double mean = 0.0;
    for (const auto octave : octaves)
        mean += octave;
    mean /= (double) octaves.size();

    // Ascending order and a strict comparison keep the smaller octave on a tie.
    int nearest = octaves.front();
    for (const auto octave : octaves)
        if (std::abs (octave - mean) < std::abs (nearest - mean))
            nearest = octave;
    return nearest;
}

int guessTempo (const qfl::File& file, const QFSoundFileHandle& handle)
{
    return QFTempoGuess::guess (file.getFullPathName(),
                                [&handle] {
                                    return std::pair ((float) handle.getLengthInSamples(),
                                                      (float) handle.getSampleRate());
                                });
}
