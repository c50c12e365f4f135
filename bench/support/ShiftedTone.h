#pragma once

#include "platform/QFShifterKit.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** A steady stereo stream through one of the kit's shifter instances (of the fine quality, or the
    one given) at a pitch ratio, started ahead as a note's start is, for the benchmarks that
    measure the kit alone: of a 440 Hz tone, or of a recording from its first sample (looped), so
    that the kit shifts what a scene's voices shift (its cost depends on what it shifts: a pure
    tone costs it about a fifth less than a tone with a little noise). The owner's announced demand
    must leave an instance free for it. */
class ShiftedTone
{
public:
    static constexpr int numChannels = 2;

    /** The recording, when given, must outlive the stream. */
    ShiftedTone (const void* owner, double sampleRate, double pitch, int quality = ztxQualityFine,
                 const juce::AudioBuffer<float>* recording = nullptr);
    ~ShiftedTone();

    ShiftedTone (const ShiftedTone&) = delete;
    ShiftedTone& operator= (const ShiftedTone&) = delete;

    /** False when the owner had no free instance. */
    bool isRunning() const noexcept { return stream != nullptr; }

    /** One call of the kit: numSamples shifted samples into each of the two outputs. */
    void process (float* const* outputs, int numSamples);

private:
    static int pullTone (float* const* channels, int numSamples, void* user);
    void readRecording (float* const* channels, int numSamples);

    const double phaseStep;
    double phase = 0.0;
    const juce::AudioBuffer<float>* const recording;
    int position = 0;
    QFShifterKitInstance* stream = nullptr;
};
