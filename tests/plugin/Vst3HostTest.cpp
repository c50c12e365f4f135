#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Loads the built Plinkmoor.vst3 the way a host does: through the framework's VST3 hosting. */
struct Vst3HostFixture : ::testing::Test
{
    void SetUp() override
    {
        const juce::File bundle (PLINKMOOR_VST3_PATH);
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());
        ASSERT_EQ (types.size(), 1);
        description = *types[0];

        juce::String error;
        instance = format.createInstanceFromDescription (description, 44100.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void TearDown() override { instance.reset(); }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}
} // namespace

TEST_F (Vst3HostFixture, DescribesAnInstrumentFromQuillfen)
{
    EXPECT_EQ (description.name, "Plinkmoor");
    EXPECT_EQ (description.manufacturerName, "Quillfen");
    EXPECT_EQ (description.version, "1.3.5");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.category, "Instrument|Synth");
}

TEST_F (Vst3HostFixture, HasFiveNamedStereoOutputBuses)
{
    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 5);
    const char* names[] = { "Output", "Layer 1", "Layer 2", "Layer 3", "Layer 4" };
    for (int bus = 0; bus < 5; ++bus)
    {
        EXPECT_EQ (instance->getBus (false, bus)->getName(), names[bus]);
        EXPECT_EQ (instance->getBus (false, bus)->getLastEnabledLayout(), juce::AudioChannelSet::stereo());
    }
    EXPECT_TRUE (instance->acceptsMidi());
}

TEST_F (Vst3HostFixture, Has128NamedPrograms)
{
    ASSERT_EQ (instance->getNumPrograms(), 128);
    EXPECT_EQ (instance->getProgramName (0), "INIT");
    EXPECT_EQ (instance->getProgramName (1), "Preset 1");
    EXPECT_EQ (instance->getProgramName (127), "Preset 127");
}

TEST_F (Vst3HostFixture, StateChunkRoundTrips)
{
    juce::MemoryBlock first, second;
    instance->getStateInformation (first);
    ASSERT_GT (first.getSize(), 0u);
    instance->setStateInformation (first.getData(), (int) first.getSize());
    instance->getStateInformation (second);
    EXPECT_EQ (first, second);
}

TEST_F (Vst3HostFixture, RendersFiniteBlocks)
{
    instance->enableAllBuses();
    instance->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), 512);
    ASSERT_EQ (buffer.getNumChannels(), 10);

    for (int block = 0; block < 4; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        buffer.clear();
        instance->processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer)) << "block " << block;
    }
    instance->releaseResources();
}
