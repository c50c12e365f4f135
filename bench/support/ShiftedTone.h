#pragma once

#include "platform/QFShifterKit.h"

/** A steady stereo stream of a 440 Hz tone through one of the kit's shifter instances (of the fine
    quality, or the one given) at a pitch ratio, started ahead as a note's start is, for the
    benchmarks that measure the kit alone. The owner's announced demand must leave an instance
    free for it. */
class ShiftedTone
{
public:
    static constexpr int numChannels = 2;

    ShiftedTone (const void* owner, double sampleRate, double pitch, int quality = ztxQualityFine);
    ~ShiftedTone();

    ShiftedTone (const ShiftedTone&) = delete;
    ShiftedTone& operator= (const ShiftedTone&) = delete;

    /** False when the owner had no free instance. */
    bool isRunning() const noexcept { return stream != nullptr; }

    /** One call of the kit: numSamples shifted samples into each of the two outputs. */
    void process (float* const* outputs, int numSamples);

private:
    static int pullTone (float* const* channels, int numSamples, void* user);

    const double phaseStep;
    double phase = 0.0;
    QFShifterKitInstance* stream = nullptr;
};
