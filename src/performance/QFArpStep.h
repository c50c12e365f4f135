#pragma once

#include <atomic>

/** One step of the arpeggiator's sequencer. Written on the message thread and read whole, field
    by field, by the playback on the audio thread, so every field is a relaxed atomic. */
struct QFArpStep
{
    static constexpr float defaultVolume = 1.0f;
    static constexpr float defaultPan = 0.0f;

    /** Note velocity of the step as a fraction of 127 (0..1). */
    std::atomic<float> volume { defaultVolume };
    /** Pan value of the step (-50..50). */
    std::atomic<float> pan { defaultPan };
    /** Octave shift index (-2..2). */
    std::atomic<int> octaveIndex { 0 };
    /** Repeat index into the ratchet table (0..5). */
    std::atomic<int> density { 0 };
};
