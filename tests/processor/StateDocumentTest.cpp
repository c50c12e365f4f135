#include "core/QFDocumentTypes.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSoundDescription.h"
#include "library/QFGroupManager.h"
#include "library/QFLibraryManager.h"
#include "performance/QFModulationEngine.h"
#include "processor/QFUndoHistory.h"
#include "session/QFEditorState.h"
#include "session/QFMidiManager.h"
#include "session/QFPopupController.h"
#include "support/RenderFixture.h"
#include "support/SampleFolder.h"
#include "support/StandInEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace
{
using CountingDelay = testsupport::CountingEffect<QFEffectType::delay>;
using CountingFilter = testsupport::CountingEffect<QFEffectType::filter>;

/** An instance with a rich sound set-up: four layers with sounds (inside and outside the sample
    library folder), edited parameters, layer and master effects, master volume and pan, an edited
    modulation engine, a group name on a touched layer and instance settings. The effects are the
    test stand-ins under real type numbers, so the stack builds and stores them. */
struct RichStateFixture : ::testing::Test
{
    QFEffectFactory::ScopedBuilderForTesting delayBuilder { QFEffectType::delay,
                                                            QFEffectFactory::builderOf<CountingDelay>() };
    QFEffectFactory::ScopedBuilderForTesting filterBuilder { QFEffectType::filter,
                                                             QFEffectFactory::builderOf<CountingFilter>() };
    SampleFolder samples;
    testsupport::RenderFixture fixture;
    QFProcessor& processor = fixture.processor;
    QFManager& manager = fixture.manager();

    RichStateFixture() { manager.getLibraryManager().libraryPath = samples.getFolder().getChildFile ("Library"); }

    QFSoundDescription describe (const juce::String& relativePath, int rootNote)
    {
        QFSoundDescription description;
        const auto sample = samples.writeWav (relativePath, 2205, 44100.0);
        description.files.push_back ({ qfl::File (sample.getFullPathName()), 96 });
        description.rootNote = rootNote;
        description.keyRange = { rootNote - 12, rootNote + 12 };
        return description;
    }

    void buildRichState()
    {
        auto& state = fixture.live();
        for (int index = 0; index < QFState::numLayers; ++index)
        {
            auto& layer = state.getLayer (index);
            const auto name = juce::String (index);
            layer.addSound (describe ("Library/layer" + name + ".wav", 48 + index), 0, 0, true);
            layer.addSound (describe ("Elsewhere/layer" + name + ".wav", 60 + index), 1, 0, true);
            layer.transpose.setStoredTyped (index - 2);
            layer.attack.setStoredTyped (0.125f * (float) index);
            layer.solo.setStoredTyped (index == 3);
            layer.getEffects().getVolumePanState().pan.setStoredTyped (0.25f * (float) index - 0.5f);

            const std::lock_guard<qfl::CheckedMutex> guard (state.getLock());
            layer.getEffects().setEffectType (index, QFEffectType::delay);
            static_cast<CountingDelay::State&> (layer.getEffects().getSlot (index).getState())
                .gain.setStoredTyped (0.2f * (float) index);
        }

        {
            const std::lock_guard<qfl::CheckedMutex> guard (state.getLock());
            state.getMasterEffects().setEffectType (1, QFEffectType::filter);
        }
        state.getMasterEffects().setSlotEnabled (1, false);
        state.getMasterEffects().getVolumePanState().volume.setStoredTyped (0.3f);
        state.getMasterEffects().getVolumePanState().pan.setStoredTyped (-0.7f);
        state.getEngine (2).setFrequency (3.5f);

        manager.getGroupManager().setGroupName (1, "Gstrings");
        manager.getLibraryManager().setLoadedPreset ("Urich");
        manager.getMidiManager().setInputChannel (3);
        manager.getMidiManager().setMpePitchBendDepth (24);
    }

    juce::MemoryBlock chunk()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    juce::String documentText (QFSerializationMode mode)
    {
        juce::XmlElement element ("document");
        manager.getState (element, mode);
        return element.toString (juce::XmlElement::TextFormat().singleLine());
    }

    /** What a host chunk sets besides the sound set-up, with the layers' group names. */
    juce::String instanceSettings()
    {
        juce::XmlElement element ("settings");
        manager.getEditorState().saveToXml (element);
        manager.getMidiManager().saveToXml (element.createNewChildElement ("MidiManager"));
        element.setAttribute ("preset", manager.getLibraryManager().getLoadedPreset());
        element.setAttribute ("mpe", manager.getMidiManager().getMpePitchBendDepth());
        element.setAttribute ("global", manager.getMidiManager().getGlobalPitchBendDepth());
        for (int layer = 0; layer < QFState::numLayers; ++layer)
            element.setAttribute ("g" + juce::String (layer), manager.getGroupManager().getGroupName (layer));
        return element.toString();
    }

    /** Lets the states that a load swapped out go at once instead of after their fade. */
    void dropFadedStates()
    {
        if (fixture.model().getNumFadingStates() > 0)
            fixture.model().prepare (44100.0, fixture.blockSize);
    }

    /** PLINKMOOR_MUTATIONS multiplies the counts of the mutation tests, for longer runs (under a
        sanitizer, say). */
    static int mutationScale()
    {
        return std::max (1, juce::SystemStats::getEnvironmentVariable ("PLINKMOOR_MUTATIONS", "1").getIntValue());
    }

    static bool isFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;
        return true;
    }

    int numSounds()
    {
        int count = 0;
        for (int layer = 0; layer < QFState::numLayers; ++layer)
            count += (int) fixture.live().getLayer (layer).sounds.size();
        return count;
    }
};
} // namespace

TEST_F (RichStateFixture, SaveLoadSaveGivesIdenticalBytesInEveryMode)
{
    buildRichState();
    ASSERT_EQ (numSounds(), 8);

    const auto first = chunk();
    restore (first);
    EXPECT_EQ (numSounds(), 8);
    EXPECT_EQ (manager.getGroupManager().getGroupName (1), "Gstrings");
    EXPECT_TRUE (chunk() == first) << "host chunk";

    for (auto mode : { QFSerializationMode::preset, QFSerializationMode::history })
    {
        const auto text = documentText (mode);
        const auto element = juce::parseXML (text);
        manager.setState (element.get(), mode);
        EXPECT_EQ (documentText (mode), text) << "mode " << (int) mode;
    }

    // The document holds what was built, not defaults written twice.
    const auto text = documentText (QFSerializationMode::state);
    for (const char* expected : { "type=\"2\"", "type=\"4\"", "volume=\"0.300000011920929\"", "preset=\"Urich\"",
                                  "g1=\"Gstrings\"", "layer3.wav" })
        EXPECT_TRUE (text.contains (expected)) << expected;
}

TEST_F (RichStateFixture, MissingPartsLoadWithDefaultsAndStaleGroupNamesGo)
{
    buildRichState();
    const auto full = juce::parseXML (documentText (QFSerializationMode::preset));

    // Only the first two layers: layers 2 and 3 keep the fresh state's defaults, and the group
    // name the instance held for them must not survive into the next save.
    manager.getGroupManager().setGroupName (2, "Gold");
    auto twoLayers = std::make_unique<juce::XmlElement> (*full);
    auto* layers = twoLayers->getChildByName ("Layers");
    layers->removeChildElement (layers->getChildElement (3), true);
    layers->removeChildElement (layers->getChildElement (2), true);
    twoLayers->removeChildElement (twoLayers->getChildByName ("Master"), true);
    manager.setState (twoLayers.get(), QFSerializationMode::preset);

    auto& live = fixture.live();
    EXPECT_EQ (live.getLayer (1).sounds.size(), 2u);
    EXPECT_EQ (live.getLayer (1).transpose.getStoredTyped(), -1);
    for (int layer : { 2, 3 })
    {
        EXPECT_TRUE (live.getLayer (layer).sounds.empty()) << layer;
        EXPECT_EQ (live.getLayer (layer).transpose.getStoredTyped(), 0) << layer;
        EXPECT_EQ (manager.getGroupManager().getGroupName (layer), "") << layer;
    }
    EXPECT_FLOAT_EQ (live.getMasterEffects().getVolumePanState().volume.getStoredTyped(), 0.75f);
    EXPECT_FLOAT_EQ (live.getMasterEffects().getVolumePanState().pan.getStoredTyped(), 0.0f);

    // A root without children at all is a default state.
    juce::XmlElement bare ("Quillfen.Plinkmoor_State");
    manager.setState (&bare, QFSerializationMode::state);
    EXPECT_EQ (numSounds(), 0);
}

TEST_F (RichStateFixture, ModesWithoutInstanceSettingsNeverChangeThem)
{
    buildRichState();
    auto& midi = manager.getMidiManager();
    auto& editor = manager.getEditorState();
    for (auto mode : { QFSerializationMode::preset, QFSerializationMode::history })
    {
        midi.setMpePitchBendDepth (24);
        midi.setGlobalPitchBendDepth (7);
        const auto document = juce::parseXML (documentText (mode));
        ASSERT_EQ (document->getIntAttribute ("mpePitchBendDepth"), 24);
        ASSERT_EQ (document->getIntAttribute ("globalPitchBendDepth"), 7);
        document->setAttribute ("e-width", 1500);
        document->setAttribute ("preset", "Uother");

        midi.setMpePitchBendDepth (36);
        midi.setGlobalPitchBendDepth (3);
        midi.setInputChannel (9);
        const auto bounds = editor.bounds;
        manager.setState (document.get(), mode);

        EXPECT_EQ (midi.getMpePitchBendDepth(), 36) << (int) mode;
        EXPECT_EQ (midi.getGlobalPitchBendDepth(), 3) << (int) mode;
        EXPECT_EQ (midi.getInputChannel(), 9) << (int) mode;
        EXPECT_EQ (editor.bounds, bounds) << (int) mode;
        EXPECT_EQ (manager.getLibraryManager().getLoadedPreset(), "Urich") << (int) mode;
        EXPECT_EQ (numSounds(), 8) << "the sound set-up itself loads, mode " << (int) mode;
    }
}

TEST_F (RichStateFixture, NewerVersionIsRefusedWholeInEveryPath)
{
    buildRichState();
    const auto before = documentText (QFSerializationMode::state);
    const auto* live = &fixture.live();
    const auto& messages = manager.getPopupController().getMessages();

    auto newer = juce::parseXML (documentText (QFSerializationMode::state));
    newer->setTagName (QFDocumentTypes::stateTypeId);
    newer->setAttribute ("v", "4294967296"); // would wrap to 0 as a 32-bit integer
    newer->setAttribute ("preset", "Unewer");
    newer->setAttribute ("mpePitchBendDepth", 2);

    juce::MemoryBlock newerChunk;
    juce::AudioProcessor::copyXmlToBinary (*newer, newerChunk);

    const std::pair<const char*, std::function<void()>> paths[] = {
        { "host chunk", [&] { restore (newerChunk); } },
        { "state mode", [&] { manager.setState (newer.get(), QFSerializationMode::state); } },
        { "preset mode", [&] { manager.setState (newer.get(), QFSerializationMode::preset); } },
        { "history mode", [&] { manager.setState (newer.get(), QFSerializationMode::history); } },
        { "preview", [&] { manager.previewPreset (newer.get(), 0); } },
    };
    for (const auto& [name, load] : paths)
    {
        const auto count = messages.size();
        load();
        ASSERT_EQ (messages.size(), count + 1) << name;
        EXPECT_EQ (messages.back().type, QFPopupType::savedWithNewerVersion) << name;
        EXPECT_EQ (QFPopupController::messageTextFor (messages.back().type, messages.back().text),
                   "The preset or plugin state was saved with newer version of Plinkmoor");
        EXPECT_EQ (&fixture.live(), live) << name;
        EXPECT_EQ (fixture.model().getPreviewState(), nullptr) << name;
        EXPECT_EQ (documentText (QFSerializationMode::state), before) << name;
    }
}

TEST_F (RichStateFixture, MutatedChunksNeverCrashAndLoadWholeOrNotAtAll)
{
    buildRichState();
    const auto original = chunk();
    const auto size = original.getSize();

    // Every load builds a whole state (about ten milliseconds), so the flips that parse set the pace.
    const int numTruncations = 1500 * mutationScale();
    const int numFlips = 500 * mutationScale();

    std::mt19937 random (20240611);
    const auto below = [&random] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); };

    int loaded = 0;
    for (int i = 0; i < numTruncations + numFlips; ++i)
    {
        juce::MemoryBlock mutated (original);
        auto* data = static_cast<juce::uint8*> (mutated.getData());
        if (i < numTruncations)
            mutated.setSize (below (size)); // often inside the header
        else if (i % 2 == 0)
            data[below (size)] ^= (juce::uint8) (1 + below (255));
        else
            for (int burst = 0; burst < 4; ++burst)
                data[below (size)] = (juce::uint8) below (256);

        const auto settingsBefore = instanceSettings();
        const auto* live = &fixture.live();
        restore (mutated);

        if (&fixture.live() == live)
            ASSERT_EQ (instanceSettings(), settingsBefore) << "mutation " << i << " was refused but changed settings";
        else
            ++loaded;

        fixture.render (fixture.blockSize);
        ASSERT_TRUE (isFinite (fixture.main)) << "mutation " << i;
        dropFadedStates();
    }

    // Both outcomes were exercised, and the original still loads afterwards.
    EXPECT_GT (loaded, numFlips / 20);
    EXPECT_LT (loaded, numFlips);
    restore (original);
    EXPECT_TRUE (chunk() == original);
}

TEST_F (RichStateFixture, HostileValuesLoadIntoAStableState)
{
    buildRichState();
    const auto original = juce::parseXML (documentText (QFSerializationMode::state));
    const char* hostile[] = {
        "-2147483648", "2147483647", "99999999999999999999", "-1e308",  "1e308", "nan", "-inf", "",
        "-1",          "1.5",        "4000000000.AAAA",      "-7.////", "11.",   "x"
    };

    std::mt19937 random (99);
    std::uniform_int_distribution<size_t> pickValue (0, std::size (hostile) - 1);
    std::bernoulli_distribution replace (0.3);

    // Every attribute and text of the document may take a hostile value, many at once per load.
    std::function<void (juce::XmlElement&)> poison = [&] (juce::XmlElement& element)
    {
        if (element.isTextElement())
        {
            if (replace (random))
                element.setText (hostile[pickValue (random)]);
            return;
        }
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (replace (random))
                element.setAttribute (element.getAttributeName (i), hostile[pickValue (random)]);
        for (auto* child : element.getChildIterator())
            poison (*child);
    };

    for (int round = 0; round < 20 * mutationScale(); ++round)
    {
        juce::XmlElement document (*original);
        poison (document);
        document.setAttribute ("v", 1);
        manager.setState (&document, QFSerializationMode::state);

        fixture.render (fixture.blockSize);
        ASSERT_TRUE (isFinite (fixture.main)) << "round " << round;

        // What loaded is within range: it stores and reloads unchanged.
        const auto loaded = documentText (QFSerializationMode::state);
        const auto reloaded = juce::parseXML (loaded);
        manager.setState (reloaded.get(), QFSerializationMode::state);
        ASSERT_EQ (documentText (QFSerializationMode::state), loaded) << "round " << round;
        dropFadedStates();
    }
}
