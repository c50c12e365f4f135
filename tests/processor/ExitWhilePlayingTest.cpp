#include "engine/QFShiftedStreamBudget.h"
#include "platform/QFShifterKitPool.h"
#include "support/ChildScenario.h"
#include "support/PlayingFixture.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

using testsupport::ChildScenario;
using testsupport::PlayingFixture;

namespace
{
constexpr int rootKey = 60;
/** The chord, in semitones from the root: every note shifts. */
constexpr int chordIntervals[] = { -12, -5, -1, 3, 7, 10, 14, 19 };
/** Blocks from one chord's note-ons to the next's; its note-offs come halfway. */
constexpr int chordBlocks = 24;
constexpr int runs = 20;
} // namespace

/* Four layers of shifted notes rendered on a thread paced like an audio device's, while another
   thread ends the process, as a host's framework does when its display goes away. The process must
   end with the status it was given, whatever the render is doing at that moment. */
PLINKMOOR_CHILD_SCENARIO (renderShiftedChordsAndExit)
{
    PlayingFixture fixture;
    const auto file = fixture.sine (220.0, PlayingFixture::sampleRate, 1 << 17);
    for (int layer = 0; layer < QFState::numLayers; ++layer)
    {
        auto description = PlayingFixture::describe (file, { 24, 108 }, rootKey);
        description.repitchMode = QFRepitchMode::repitch;
        fixture.addSound (description, layer);
    }
    if (! testsupport::waitFor ([] { return QFShifterKitPool::getInstance().isSettled(); }, 60 * 1000))
        return 3;

    std::atomic<long> shiftedBlocks { 0 };
    std::thread audio (
        [&]
        {
            auto& processor = fixture.rendering.processor;
            juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), PlayingFixture::blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (4096);
            const auto blockTime =
                std::chrono::duration<double> (PlayingFixture::blockSize / PlayingFixture::sampleRate);
            auto due = std::chrono::steady_clock::now();
            for (long b = 0;; ++b)
            {
                midi.clear();
                for (const int interval : chordIntervals)
                {
                    if (b % chordBlocks == 0)
                        midi.addEvent (PlayingFixture::noteOn (rootKey + interval), 0);
                    else if (b % chordBlocks == chordBlocks / 2)
                        midi.addEvent (PlayingFixture::noteOff (rootKey + interval), 0);
                }
                processor.processBlock (block, midi);
                if (QFShiftedStreamBudget::getFineStreams() > 0)
                    shiftedBlocks.fetch_add (1);
                due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
                std::this_thread::sleep_until (due);
            }
        });

    if (! testsupport::waitFor ([&] { return shiftedBlocks.load() > 4; }, 30 * 1000))
        std::_Exit (4);
    // Within a chord's blocks, at a different moment in every run.
    std::mt19937 random ((unsigned) std::random_device {}());
    std::this_thread::sleep_for (std::chrono::microseconds (random() % 200000));
    std::exit (1);
}

TEST (ExitWhilePlaying, AProcessEndedWhileShiftedChordsRenderEndsWithItsOwnStatus)
{
    for (int run = 0; run < runs; ++run)
    {
        const auto outcome = ChildScenario::run ("renderShiftedChordsAndExit", 120 * 1000);
        ASSERT_TRUE (outcome.exited && outcome.exitStatus == 1) << "run " << run << ": " << outcome.describe();
    }
}
