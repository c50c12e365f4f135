#include "engine/QFSoundDescription.h"
#include "engine/QFSoundFilePool.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "support/PlayingFixture.h"
#include "support/SampleFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
// Far longer than the preloaded heads, so that a note outruns them within the test.
constexpr int fileLength = 1 << 16;
constexpr int firstKey = 60;

/** A host's view of a small scene: a stored state with a WAV and a FLAC sound, loaded into new
    instances that play both notes at time 0 in the first block after the load. */
struct StateLoadFixture : ::testing::Test
{
    SampleFolder samples;
    juce::MemoryBlock chunk;
    juce::XmlElement soundList { "Group" };

    StateLoadFixture()
    {
        QFProcessor source;
        source.prepareToPlay (sampleRate, blockSize);
        auto& layer = source.getManager().getModel().getLiveState().getLayer (0);
        const juce::File files[] = {
            samples.writeSine ("sine.wav", 441.0, 0.5f, fileLength, sampleRate),
            samples.writeSine ("sine.flac", 551.25, 0.5f, fileLength, sampleRate, 2, 24),
        };
        for (int i = 0; i < 2; ++i)
            layer.addSound (testsupport::PlayingFixture::describe (files[i], { firstKey + i, firstKey + i + 1 },
                                                                   firstKey + i),
                            0, 0, false);
        source.getStateInformation (chunk);
        layer.saveSounds (soundList);
    }

    /** A new instance with the stored scene, rendering offline or as a device does. */
    std::unique_ptr<QFProcessor> load (bool offline)
    {
        auto processor = std::make_unique<QFProcessor>();
        processor->setNonRealtime (offline);
        processor->prepareToPlay (sampleRate, blockSize);
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        return processor;
    }

    /** Renders numBlocks blocks, both notes starting at time 0; returns the main bus's samples. */
    static juce::AudioBuffer<float> play (QFProcessor& processor, int numBlocks)
    {
        juce::MidiBuffer notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, firstKey, (juce::uint8) 100), 0);
        notes.addEvent (juce::MidiMessage::noteOn (1, firstKey + 1, (juce::uint8) 100), 0);
        juce::AudioBuffer<float> rendered (2, numBlocks * blockSize);
        juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer none;
        for (int b = 0; b < numBlocks; ++b)
        {
            processor.processBlock (block, b == 0 ? notes : none);
            for (int c = 0; c < 2; ++c)
                rendered.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
        return rendered;
    }

    static QFSoundFilePool::MissCounts misses (QFProcessor& processor)
    {
        return processor.getManager().getSoundFilePool().getMissCounts();
    }
};

// Once the load returns, the heads are in memory: the first block of a device's render misses no
// block and sounds exactly as an offline render of the same block, which waits for whatever it misses.
TEST_F (StateLoadFixture, TheFirstBlockAfterAStateLoadFindsEveryHeadInMemory)
{
    auto device = load (false);
    const auto first = play (*device, 1);
    EXPECT_EQ (misses (*device).atNoteStart, 0u);
    EXPECT_EQ (misses (*device).afterNoteStart, 0u);
    EXPECT_GT (first.getRMSLevel (0, 0, blockSize), 0.01f);

    auto offline = load (true);
    const auto reference = play (*offline, 1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (first.getSample (c, i), reference.getSample (c, i)) << "channel " << c << " sample " << i;
}

// A group or a preset's layer loaded into a playing instance: the list goes live with its heads in
// memory, so a key pressed in the next block sounds whole.
TEST_F (StateLoadFixture, TheFirstBlockAfterASoundListLoadFindsEveryHeadInMemory)
{
    QFProcessor device;
    device.prepareToPlay (sampleRate, blockSize);
    device.getManager().getModel().getLiveState().getLayer (0).loadSounds (soundList);

    const auto first = play (device, 1);
    EXPECT_EQ (misses (device).atNoteStart, 0u);
    EXPECT_GT (first.getRMSLevel (0, 0, blockSize), 0.01f);
}

// A sample added to a playing instance (dropped on a layer) goes live with its head in memory.
TEST_F (StateLoadFixture, TheFirstBlockAfterAddingASoundFindsItsHeadInMemory)
{
    QFProcessor device;
    device.prepareToPlay (sampleRate, blockSize);
    auto& layer = device.getManager().getModel().getLiveState().getLayer (0);
    layer.addSound (testsupport::PlayingFixture::describe (samples.getFolder().getChildFile ("sine.flac"),
                                                           { firstKey, firstKey + 2 }, firstKey),
                    0, 0, false);

    const auto first = play (device, 1);
    EXPECT_EQ (misses (device).atNoteStart, 0u);
    EXPECT_GT (first.getRMSLevel (0, 0, blockSize), 0.01f);
}

// An offline render plays the notes whole, far past the preloaded heads, however far it runs ahead
// of the read cache: every block it misses is waited for, never left silent.
TEST_F (StateLoadFixture, AnOfflineRenderIsWholePastThePreloadedHeads)
{
    constexpr int numBlocks = fileLength / blockSize - 8;
    auto offline = load (true);
    const auto rendered = play (*offline, numBlocks);
    for (int b = 0; b < numBlocks; ++b)
        ASSERT_GT (rendered.getRMSLevel (0, b * blockSize, blockSize), 0.01f) << "block " << b;
}
} // namespace
