#pragma once

#include "effects/QFNoise.h"
#include "effects/QFNoiseSamples.h"
#include "effects/QFNoiseSynth.h"

#include <atomic>
#include <memory>

/** The processing record of one noise effect instance: its synthesiser, the shared recordings it
    plays and the reset that the message thread may ask for. */
class QFNoiseEngine
{
public:
    QFNoiseEngine();

    /** The playback rate; silences the voice and lifts all pedals. */
    void prepare (double sampleRate);
    /** Any thread: the next sync on the audio thread silences the voice and lifts all pedals. */
    void requestReset() noexcept { resetRequested.store (true); }
    bool isResetPending() const noexcept { return resetRequested.load(); }

    /** Before every use of the synthesiser: applies a pending reset, then follows the State's
        type (a sounding voice goes on at its position in the new recording), tune, volume and
        envelope, read through their value getters, modulation included. */
    void syncParameters (const QFEffects::QFNoise::State& state);

    QFNoiseSynth& getSynth() noexcept { return *synth; }
    const QFNoiseSynth& getSynth() const noexcept { return *synth; }

private:
    void followType (int type);

    // Declared before the synthesiser, whose sound shares its samples, so that it outlives it.
    const std::shared_ptr<QFNoiseSamples> samples;
    const std::unique_ptr<QFNoiseSynth> synth;
    std::atomic<bool> resetRequested { false };
    int currentType = 0; // the recording the synthesiser's sound plays
};
