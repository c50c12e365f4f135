#include "session/QFPlayhead.h"

#include <cmath>

const std::array<double, QFPlayhead::numNoteLengths> QFPlayhead::noteLengthFactors {
    1.5,        1.0,       2.0 / 3.0, 0.75,       0.5,        1.0 / 3.0, 0.375,
    0.25,       1.0 / 6.0, 0.1875,    0.125,      1.0 / 12.0, 0.09375,   0.0625,
    1.0 / 24.0, 3.0 / 64,  1.0 / 32,  1.0 / 48.0, 3.0 / 128,  1.0 / 64,  1.0 / 96.0,
};

const std::array<double, QFPlayhead::numLoopLengths> QFPlayhead::loopLengthFactors {
    1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1.0, 2.0, 4.0, 8.0, 16.0,
};

QFPlayhead::QFPlayhead (const juce::CriticalSection& callbackLock) : lock (callbackLock)
{
    recomputeTables();
}

void QFPlayhead::setTempo (double beatsPerMinute)
{
    // A host may report 0, a negative, NaN or infinite tempo: the last valid one stays.
    if (beatsPerMinute == tempo || ! std::isfinite (beatsPerMinute) || beatsPerMinute <= 0.0)
        return;

    const juce::ScopedLock sl (lock);
    // Keep the musical position where it was when the tempo changes; a tiny tempo must not
    // carry it beyond what the position can hold.
    const double ratio = tempo / beatsPerMinute;
    const double rescaled = std::floor ((double) position * ratio);
    position = std::isfinite (rescaled) && std::abs (rescaled) < maxPosition ? (juce::int64) rescaled : 0;
    tempo = beatsPerMinute;
    recomputeTables();
}

void QFPlayhead::setPlaying (bool isPlaying)
{
    const juce::ScopedLock sl (lock);
    if (isPlaying == playing)
        return;

    playing = isPlaying;
    recomputeTables();
}

void QFPlayhead::setSampleRate (double newSampleRate)
{
    const juce::ScopedLock sl (lock);
    sampleRate = newSampleRate;
    recomputeTables();
}

void QFPlayhead::recomputeTables()
{
    samplesPerWholeNote = 240.0 / tempo * sampleRate;
    samplesPerQuarterNote = samplesPerWholeNote * 0.25;

    for (int i = 0; i < numNoteLengths; ++i)
        noteLengths[(size_t) i] = samplesPerWholeNote * noteLengthFactors[(size_t) i];

    for (int i = 0; i < numLoopLengths; ++i)
        loopLengths[(size_t) i] = samplesPerWholeNote * loopLengthFactors[(size_t) i];
}
