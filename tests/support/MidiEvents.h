#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <vector>

namespace testsupport
{
struct MidiEvent
{
    int sample;
    juce::MidiMessage message;

    bool is (const juce::MidiMessage& other) const
    {
        return message.getRawDataSize() == other.getRawDataSize()
               && std::equal (message.getRawData(), message.getRawData() + message.getRawDataSize(),
                              other.getRawData());
    }
};

inline std::vector<MidiEvent> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<MidiEvent> events;
    for (const auto metadata : midi)
        events.push_back ({ metadata.samplePosition, metadata.getMessage() });
    return events;
}

/** Runs work on another thread (as the audio thread would) and ends the test run if it does not
    return: a deadlocked thread cannot be joined, and waiting for it would hang the whole suite. */
template <typename Work>
void runOnAudioThreadOrAbort (Work&& work, std::chrono::seconds timeout = std::chrono::seconds (5))
{
    auto done = std::async (std::launch::async, std::forward<Work> (work));
    if (done.wait_for (timeout) != std::future_status::ready)
    {
        std::cerr << "The audio-thread call did not return: deadlock" << std::endl;
        std::_Exit (EXIT_FAILURE);
    }
    done.get();
}
} // namespace testsupport
