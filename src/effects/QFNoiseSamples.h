#pragma once

#include "core/QFNoiseRecordings.h"
#include "effects/QFNoiseSound.h"

#include <array>
#include <atomic>
#include <memory>

/** The fifteen noise recordings, decoded once per process and shared by every noise effect
    instance: a layer slot's sixteen instances and every other slot and instrument instance of the
    process use one set, which lives as long as its last user. Read-only after decoding. */
class QFNoiseSamples
{
public:
    static constexpr int numRecordings = QFNoiseRecordings::numRecordings;

    /** The live set, or a new one decoded now on the calling thread (message thread). */
    static std::shared_ptr<QFNoiseSamples> getSharedInstance();

    /** Decodes the embedded recordings; use getSharedInstance instead of making sets. */
    QFNoiseSamples();

    /** Recording index, 0..numRecordings - 1. */
    const QFNoiseSound& getRecording (int index) const { return *recordings[(size_t) index]; }

    /** How many sets this process has decoded so far. */
    static int getNumSetsDecoded() noexcept { return numSetsDecoded.load(); }

private:
    std::array<std::unique_ptr<QFNoiseSound>, numRecordings> recordings;
    static inline std::atomic<int> numSetsDecoded { 0 };

    JUCE_DECLARE_NON_COPYABLE (QFNoiseSamples)
};
