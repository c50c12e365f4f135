/*
 * Round-trips an instrument's whole state through its save and load paths and checks what
 * survives, what is refused and what still plays. The tests build a known state in
 * RichStateFixture, save it as a host chunk or as XML text, then cut, edit or inflate the saved
 * form and load it again. A load that is accepted puts a new live state in place, so comparing the
 * address of fixture.live() before and after tells a load from a refusal. References into the live
 * state must therefore be fetched anew after a load. Tests that load repeatedly call
 * dropFadedStates so that replaced states do not pile up.
 */
#include "core/QFDocumentTypes.h"
#include "core/QFEffectVocabulary.h"
#include "core/QFGlobalSettings.h"
#include "core/qfl/GuardedXml.h"
#include "core/qfl/XmlChildren.h"
#include "effects/QFEqualiser.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSoundDescription.h"
#include "library/QFGroupManager.h"
#include "library/QFLibraryManager.h"
#include "model/QFMPESynthesiser.h"
#include "model/QFModulationManager.h"
#include "model/QFSynthesiser.h"
#include "performance/QFModulationEngine.h"
#include "processor/QFUndoHistory.h"
#include "session/QFEditorState.h"
#include "session/QFMidiManager.h"
#include "session/QFPopupController.h"
#include "support/HostileFile.h"
#include "support/LivenessWatchdog.h"
#include "support/RenderFixture.h"
#include "support/SampleFolder.h"
#include "support/StandInEffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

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
    // Declared ahead of the render fixture for the same reason, so the folder object outlives the
    // processor that plays files from it.
    SampleFolder samples;
    testsupport::RenderFixture fixture;
    QFProcessor& processor = fixture.processor;
    QFManager& manager = fixture.manager();

    // Makes "Library" below the sample folder the library path, which is what puts the
    // "Library/..." files of buildRichState inside the library and the "Elsewhere/..." files
    // outside it.
    RichStateFixture() { manager.getLibraryManager().libraryPath = samples.getFolder().getChildFile ("Library"); }

    // Writes a real file first, so that the path in the description can be loaded again later. The
    // file is 2205 frames at 44100 Hz, 50 ms of sound. The key range reaches an octave to each
    // side: root note 48 gives keys 36 to 60.
    QFSoundDescription describe (const juce::String& relativePath, int rootNote)
    {
        QFSoundDescription description;
        const auto sample = samples.writeWav (relativePath, 2205, 44100.0);
        description.files.push_back ({ qfl::File (sample.getFullPathName()), 96 });
        description.rootNote = rootNote;
        description.keyRange = { rootNote - 12, rootNote + 12 };
        return description;
    }

    // Most values depend on the layer's index, so a load that mixed up two layers would change the
    // saved text. Layer 1, for example, gets transpose -1, attack 0.125 and pan -0.25, while layer
    // 3 alone is solo. Each layer gets two sounds, and its delay sits in the slot with the layer's
    // own number.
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

            // The state's lock is held while an effect is exchanged, here and for the master
            // effects below. It is taken after addSound and released at the end of each pass.
            const std::lock_guard<qfl::CheckedMutex> guard (state.getLock());
            layer.getEffects().setEffectType (index, QFEffectType::delay);
            // The unchecked cast relies on two things: the slot was given the delay type just
            // above, and delayBuilder makes that type a CountingDelay. Without the builder the
            // slot would hold another class.
            static_cast<CountingDelay::State&> (layer.getEffects().getSlot (index).getState())
                .gain.setStoredTyped (0.2f * (float) index);
        }

        {
            // The inner scope ends the lock before the master settings that follow are written.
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

    // Saves by the route a host uses, so the result has the binary framing around the XML that
    // restore expects.
    juce::MemoryBlock chunk()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Loads by the host's route. It returns nothing about the outcome; a caller that needs it
    // compares the live state's address or the settings.
    void restore (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Saves without the binary framing, in the mode asked for. Single-line output lets two states
    // be compared as plain strings. The root is called "document", which manager.setState accepts;
    // tests that turn the text into a host chunk rename the root to stateTypeId first.
    juce::String documentText (QFSerializationMode mode)
    {
        juce::XmlElement element ("document");
        manager.getState (element, mode);
        return element.toString (juce::XmlElement::TextFormat().singleLine());
    }

    /** What a host chunk sets besides the sound set-up, with the layers' group names. */
    juce::String instanceSettings()
    {
        // Collects the settings in one string, so a single comparison before and after a refused
        // load shows that none of them moved. The pitch-bend depths and the preset name are added
        // by hand as attributes, next to what the editor and MIDI objects save themselves.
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
        // Preparing the model again is what discards the fading states. With nothing fading the
        // call is skipped, so the model is not prepared again for no reason.
        if (fixture.model().getNumFadingStates() > 0)
            fixture.model().prepare (44100.0, fixture.blockSize);
    }

    /** PLINKMOOR_MUTATIONS multiplies the counts of the mutation tests, for longer runs (under a
        sanitizer, say). */
    static int mutationScale()
    {
        // An unset variable reads as "1". Text that is no number gives 0, and this, like a
        // negative value, is raised to 1, so the loops never run zero times.
        return std::max (1, juce::SystemStats::getEnvironmentVariable ("PLINKMOOR_MUTATIONS", "1").getIntValue());
    }

    // One NaN or infinite sample in any channel is enough to fail; an empty buffer passes.
    static bool isFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;
        return true;
    }

    // Counts in the state that is live at the time of the call, so it can be called again after a
    // load. After buildRichState it gives 8, two sounds in each of four layers.
    int numSounds()
    {
        int count = 0;
        for (int layer = 0; layer < QFState::numLayers; ++layer)
            count += (int) fixture.live().getLayer (layer).sounds.size();
        return count;
    }
};
} // namespace

// Compares a save with the save made after loading it, so a field that is lost, rounded or
// reordered on the way shows up as a difference. The host chunk is compared as bytes, the other
// two modes as text.
TEST_F (RichStateFixture, SaveLoadSaveGivesIdenticalBytesInEveryMode)
{
    buildRichState();
    ASSERT_EQ (numSounds(), 8);

    const auto first = chunk();
    restore (first);
    EXPECT_EQ (numSounds(), 8);
    EXPECT_EQ (manager.getGroupManager().getGroupName (1), "Gstrings");
    EXPECT_TRUE (chunk() == first) << "host chunk";

    // These modes go through manager.setState directly. The state loaded by one pass is the one
    // saved by the next, so a loss in the preset mode would carry over into the history pass.
    for (auto mode : { QFSerializationMode::preset, QFSerializationMode::history })
    {
        const auto text = documentText (mode);
        const auto element = juce::parseXML (text);
        manager.setState (element.get(), mode);
        EXPECT_EQ (documentText (mode), text) << "mode " << (int) mode;
    }

    // The document holds what was built, not defaults written twice.
    const auto text = documentText (QFSerializationMode::state);
    // The long volume is 0.3f written as a double: the nearest float to 0.3 is about
    // 0.300000011920929. The other entries cover effect types, the preset name, a group name and a
    // sample file.
    for (const char* expected : { "type=\"2\"", "type=\"4\"", "volume=\"0.300000011920929\"", "preset=\"Urich\"",
                                  "g1=\"Gstrings\"", "layer3.wav" })
        EXPECT_TRUE (text.contains (expected)) << expected;
}

// Cuts parts out of a complete document and loads it over an instance that already holds other
// values, so a default can only come from the fresh state and not from what was there before.
TEST_F (RichStateFixture, MissingPartsLoadWithDefaultsAndStaleGroupNamesGo)
{
    // The document is saved before group 2 gets its name below, so the name "Gold" exists in the
    // instance alone.
    buildRichState();
    const auto full = juce::parseXML (documentText (QFSerializationMode::preset));

    // Only the first two layers: layers 2 and 3 keep the fresh state's defaults, and the group
    // name the instance held for them must not survive into the next save.
    manager.getGroupManager().setGroupName (2, "Gold");
    // Edits a copy. Layer 3 is removed before layer 2 because removal moves later children down:
    // with index 2 gone first, nothing would be left at index 3.
    auto twoLayers = std::make_unique<juce::XmlElement> (*full);
    auto* layers = twoLayers->getChildByName ("Layers");
    layers->removeChildElement (layers->getChildElement (3), true);
    layers->removeChildElement (layers->getChildElement (2), true);
    twoLayers->removeChildElement (twoLayers->getChildByName ("Master"), true);
    manager.setState (twoLayers.get(), QFSerializationMode::preset);

    // Fetched after the load, since the load replaced the live state. Layer 1 was kept, so its
    // transpose is still 1 - 2 = -1.
    auto& live = fixture.live();
    EXPECT_EQ (live.getLayer (1).sounds.size(), 2u);
    EXPECT_EQ (live.getLayer (1).transpose.getStoredTyped(), -1);
    for (int layer : { 2, 3 })
    {
        EXPECT_TRUE (live.getLayer (layer).sounds.empty()) << layer;
        EXPECT_EQ (live.getLayer (layer).transpose.getStoredTyped(), 0) << layer;
        EXPECT_EQ (manager.getGroupManager().getGroupName (layer), "") << layer;
    }
    // The built state had volume 0.3 and pan -0.7, so 0.75 and 0 show that the removed "Master"
    // element led to defaults and not to the old values.
    EXPECT_FLOAT_EQ (live.getMasterEffects().getVolumePanState().volume.getStoredTyped(), 0.75f);
    EXPECT_FLOAT_EQ (live.getMasterEffects().getVolumePanState().pan.getStoredTyped(), 0.0f);

    // A root without children at all is a default state.
    juce::XmlElement bare ("Quillfen.Plinkmoor_State");
    // Nothing is taken over from the state before: the sounds of the two layers loaded above are
    // gone as well.
    manager.setState (&bare, QFSerializationMode::state);
    EXPECT_EQ (numSounds(), 0);
}

// Shows that a preset or history document carries instance settings and that loading it leaves
// those of the instance alone. The settings get one set of values before the save and another
// before the load, so either source can be recognised afterwards.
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
        // Makes sure the document really holds the depths 24 and 7. Without them in the document,
        // the unchanged values checked after the load would prove nothing.
        ASSERT_EQ (document->getIntAttribute ("mpePitchBendDepth"), 24);
        ASSERT_EQ (document->getIntAttribute ("globalPitchBendDepth"), 7);
        // The window width and the preset name are changed in the document itself, because the
        // instance keeps its own values for both until the load.
        document->setAttribute ("e-width", 1500);
        document->setAttribute ("preset", "Uother");

        // All three differ from what the document holds or the fixture set, so if the load applied
        // the document's depth, 24 would appear where 36 is expected.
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

// Sends one document with a version number that is too high through five ways of loading. Each
// must leave one message and no other trace, and because nothing may change, the same "before"
// text and live address serve for all five.
TEST_F (RichStateFixture, NewerVersionIsRefusedWholeInEveryPath)
{
    buildRichState();
    const auto before = documentText (QFSerializationMode::state);
    // Kept as an address only. A load that swapped in an equal copy would pass the text comparison
    // but not this one.
    const auto* live = &fixture.live();
    // A reference, not a copy, so it sees the messages that later loads add.
    const auto& messages = manager.getPopupController().getMessages();

    auto newer = juce::parseXML (documentText (QFSerializationMode::state));
    newer->setTagName (QFDocumentTypes::stateTypeId);
    newer->setAttribute ("v", "4294967296"); // would wrap to 0 as a 32-bit integer
    // The preset name and the depth differ from the instance's own, so a load that applied
    // settings before it looked at the version would change the saved text.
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
        // Counted anew for each path, because messages of earlier paths stay in the list. Exactly
        // one more is expected, so a path that reported twice would fail too.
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

// Damages a valid chunk in three ways: cut short, one byte changed, or four bytes overwritten.
// After each load either a new state is live or the instance settings are exactly as before, and
// the next block of audio is finite in both cases.
TEST_F (RichStateFixture, MutatedChunksNeverCrashAndLoadWholeOrNotAtAll)
{
    buildRichState();
    const auto original = chunk();
    const auto size = original.getSize();

    // Every load builds a whole state (about ten milliseconds), so the flips that parse set the pace.
    const int numTruncations = 1500 * mutationScale();
    const int numFlips = 500 * mutationScale();

    // The fixed seed makes a run repeatable with the same scale and standard library, so the
    // mutation number in a failure message leads back to the same bytes.
    std::mt19937 random (20240611);
    // Gives a number from 0 to n - 1. n must not be 0, since n - 1 would then wrap to the largest
    // size_t.
    const auto below = [&random] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); };

    int loaded = 0;
    for (int i = 0; i < numTruncations + numFlips; ++i)
    {
        juce::MemoryBlock mutated (original);
        // Used only by the branches that keep the size. In the truncating branch setSize may move
        // the block, after which this pointer must not be used.
        auto* data = static_cast<juce::uint8*> (mutated.getData());
        // A truncated size lies between 0 and size - 1, so at least one byte is missing and the
        // block may be empty. The single flip uses a mask of 1 to 255: a mask of 0 would leave the
        // byte as it was. The burst may write a byte's own value back or hit one place twice.
        if (i < numTruncations)
            mutated.setSize (below (size)); // often inside the header
        else if (i % 2 == 0)
            data[below (size)] ^= (juce::uint8) (1 + below (255));
        else
            for (int burst = 0; burst < 4; ++burst)
                data[below (size)] = (juce::uint8) below (256);

        // Both are taken anew in each pass, because a mutation that loaded leaves its own state
        // and settings behind for the next one.
        const auto settingsBefore = instanceSettings();
        const auto* live = &fixture.live();
        restore (mutated);

        if (&fixture.live() == live)
            ASSERT_EQ (instanceSettings(), settingsBefore) << "mutation " << i << " was refused but changed settings";
        else
            ++loaded;

        // Renders after a refusal too, so the state that stayed live is shown to play on. Faded
        // states are dropped only after the address comparison, while a replaced state that still
        // fades keeps its memory.
        fixture.render (fixture.blockSize);
        ASSERT_TRUE (isFinite (fixture.main)) << "mutation " << i;
        dropFadedStates();
    }

    // Both outcomes were exercised, and the original still loads afterwards.
    EXPECT_GT (loaded, numFlips / 20);
    // With a scale of 1, more than 25 and fewer than 500 of the 2000 mutations must load. The
    // lower bound shows that damaged values got past the parser, the upper one that at least 1500
    // chunks were refused.
    EXPECT_LT (loaded, numFlips);
    restore (original);
    EXPECT_TRUE (chunk() == original);
}

// Keeps the document's structure valid and replaces its values, so the loads get past parsing and
// reach the code that reads single fields. A second save and load then shows that the values have
// settled.
TEST_F (RichStateFixture, HostileValuesLoadIntoAStableState)
{
    buildRichState();
    const auto original = juce::parseXML (documentText (QFSerializationMode::state));
    // Covers both ends of int, numbers too large for 32 or 64 bits, doubles a float cannot hold,
    // NaN, infinity and empty text. The ones with a dot imitate the framework's text form of
    // binary data, a size before the dot and the data after it, with sizes that are negative or do
    // not fit the data.
    const char* hostile[] = {
        "-2147483648", "2147483647", "99999999999999999999", "-1e308",  "1e308", "nan", "-inf", "",
        "-1",          "1.5",        "4000000000.AAAA",      "-7.////", "11.",   "x"
    };

    std::mt19937 random (99);
    std::uniform_int_distribution<size_t> pickValue (0, std::size (hostile) - 1);
    // Each value is replaced with a chance of three in ten, so a load meets several bad values
    // together and still has good ones beside them.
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
        // Setting an attribute that exists replaces its value, so the number and order of
        // attributes stay the same during the loop.
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (replace (random))
                element.setAttribute (element.getAttributeName (i), hostile[pickValue (random)]);
        // Text elements returned above, so only real elements are descended into.
        for (auto* child : element.getChildIterator())
            poison (*child);
    };

    for (int round = 0; round < 20 * mutationScale(); ++round)
    {
        // Starts from the unharmed original in each round, so replacements do not add up over the
        // rounds.
        juce::XmlElement document (*original);
        poison (document);
        // Set after the poisoning, which may have hit the version as well. A version taken as too
        // new would have the document refused, and the round would test nothing else.
        document.setAttribute ("v", 1);
        manager.setState (&document, QFSerializationMode::state);

        fixture.render (fixture.blockSize);
        ASSERT_TRUE (isFinite (fixture.main)) << "round " << round;

        // What loaded is within range: it stores and reloads unchanged.
        const auto loaded = documentText (QFSerializationMode::state);
        // Loading the first save must reproduce it. A value that was corrected only while saving,
        // or corrected differently the second time, would make the two texts differ.
        const auto reloaded = juce::parseXML (loaded);
        manager.setState (reloaded.get(), QFSerializationMode::state);
        ASSERT_EQ (documentText (QFSerializationMode::state), loaded) << "round " << round;
        dropFadedStates();
    }
}

// Gives each engine seven unreadable link items followed by one usable item. The number of links
// afterwards shows that bad items are passed over one by one and do not end the reading of their
// engine or of the document.
TEST_F (RichStateFixture, OlderEngineLinksWithHostileStatesInAHostChunkLoadWhatTheyCan)
{
    buildRichState();

    // The older form: no "Modulations", each engine's links inside its own element.
    auto document = juce::parseXML (documentText (QFSerializationMode::state));
    document->setTagName (QFDocumentTypes::stateTypeId);
    document->removeChildElement (document->getChildByName ("Modulations"), true);
    auto* engines = document->getChildByName ("Engines");
    ASSERT_NE (engines, nullptr);
    ASSERT_EQ (engines->getNumChildElements(), QFState::numEngines);

    // The size is given explicitly because the data begins with zero bytes; measured as a C string
    // it would be empty.
    const juce::String usable = juce::MemoryBlock ("\0\0\0\077\0\0\0\0\0", 9).toBase64Encoding(); // depth 0.5
    const char* const hostileStates[] = {
        "-1.x", "-1.", "4294967296.AAAA", "2147483648.", "99999999999999999999.AA", "4000000000.AAAA", "-7.////"
    };
    // Counted up once per engine, so the first engine's items name layer 1, the second's layer 2,
    // and each engine ends up with a destination of its own.
    int layer = 1;
    for (auto* engine : engines->getChildIterator())
    {
        const auto name = "ATTACK LAYER (" + juce::String (layer++) + ")";
        for (const auto* text : hostileStates)
        {
            auto* item = engine->createNewChildElement ("T");
            item->setAttribute ("name", name);
            item->setAttribute ("state", text);
        }
        // The usable item comes last on purpose: a reader that gave up at the first bad item would
        // never get to it.
        auto* item = engine->createNewChildElement ("T");
        item->setAttribute ("name", name);
        item->setAttribute ("state", usable);
    }

    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*document, older);
    const auto* live = &fixture.live();
    restore (older);

    // A replaced live state is required first, since the links counted next would otherwise be
    // those of the old state.
    ASSERT_NE (&fixture.live(), live) << "the document loads";
    const auto& links = fixture.live().getModulationManager().getLinks();
    ASSERT_EQ (links.size(), (size_t) QFState::numEngines) << "one usable item per engine";
    for (const auto& link : links)
        EXPECT_TRUE (link->isConnected());
    fixture.render (fixture.blockSize);
    EXPECT_TRUE (isFinite (fixture.main));
}

// Adds a sound on an unusable path next to a good one. The load must finish, drop the bad sound,
// keep the good one and still make finite, audible sound.
TEST_F (RichStateFixture, HostileSampleFilesLoadAsMissingInBoundedTimeAndPlayFiniteSound)
{
    auto& layer = fixture.live().getLayer (0);
    QFSoundDescription good;
    // One second of audio over all keys, so whichever notes are played later, this sound answers
    // them and is still running in the blocks that are checked.
    good.files.push_back ({ qfl::File (samples.writeWav ("good.wav", 44100, 44100.0).getFullPathName()), 96 });
    good.keyRange = { 0, 127 };
    layer.addSound (good, 0, 0, true);
    ASSERT_EQ (layer.sounds.size(), 1u);

    const auto& folder = samples.getFolder();
    const auto wavWith = [&] (const char* name, int numChannels, juce::uint32 rate)
    {
        // Starts from a valid file and then changes only its format fields, so the channel count
        // or the rate is the single thing wrong with it.
        const auto wav = samples.writeWav (name, 2205, 44100.0);
        EXPECT_TRUE (testsupport::patchWavFormat (wav, numChannels, rate));
        return wav.getFullPathName();
    };
    // The paths come from functions, so each special file is made just before its case and not for
    // all cases in advance.
    const std::pair<const char*, std::function<juce::String()>> cases[] = {
        { "folder",
          [&]
          {
              const auto dir = folder.getChildFile ("folder.wav");
              // Creating the inner file also creates its parent, which turns "folder.wav" into a
              // folder with a sample's name.
              dir.getChildFile ("inside.wav").create();
              return dir.getFullPathName();
          } },
        { "FIFO",
          [&]
          {
              // Opening a FIFO to read normally waits until someone opens it for writing. No one
              // does here, so a loader that simply opened it would hang.
              const auto fifo = folder.getChildFile ("fifo.wav");
              ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
              return fifo.getFullPathName();
          } },
        { "device", [] { return juce::String ("/dev/zero"); } },
        { "link to a device",
          [&]
          {
              // The name looks like an ordinary sample, but reading it reaches a device that never
              // comes to an end.
              const auto link = folder.getChildFile ("zero.wav");
              ::symlink ("/dev/zero", link.getFullPathName().toRawUTF8());
              return link.getFullPathName();
          } },
        { "rate of 2 GHz", [&] { return wavWith ("fast.wav", 1, 2000000000u); } },
        { "rate of 10 Hz", [&] { return wavWith ("slow.wav", 1, 10u); } },
        { "no channels", [&] { return wavWith ("silent.wav", 0, 44100u); } },
        { "no frames", [&] { return samples.writeWav ("empty.wav", 0, 44100.0).getFullPathName(); } },
    };

    for (const auto& [what, makePath] : cases)
    {
        SCOPED_TRACE (what);
        const auto path = makePath();

        // The good sound, then one that names the hostile path.
        auto document = juce::parseXML (documentText (QFSerializationMode::state));
        // Renamed because this document travels as a host chunk. It is saved anew for each case
        // from a live state that has the good sound only, so bad sounds of earlier cases are not
        // in it.
        document->setTagName (QFDocumentTypes::stateTypeId);
        auto* sounds = document->getChildByName ("Layers")->getChildElement (0)->getChildByName ("Sounds");
        ASSERT_NE (sounds, nullptr);
        // A copy of the good sound with just its path exchanged, so the path is the only reason to
        // drop it. The parent takes ownership of the new element in addChildElement.
        auto* hostile = new juce::XmlElement (*sounds->getChildElement (0));
        hostile->setAttribute ("f0", path);
        sounds->addChildElement (hostile);

        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*document, chunk);
        {
            // The inner scope limits the watchdog to the load; the rendering below does not count
            // towards its time.
            const testsupport::LivenessWatchdog watchdog (juce::String ("loading a sound from ") + what);
            restore (chunk);
        }
        ASSERT_EQ (fixture.live().getLayer (0).sounds.size(), 1u) << "only the good sound loads";

        juce::MidiBuffer notes;
        // Every seventh key from 0 to 126, 19 notes at once, so that low and high transpositions
        // of the sample are covered.
        for (int note = 0; note < 128; note += 7)
            notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        fixture.render (fixture.blockSize, notes);
        // Each pass checks the block rendered before it and then renders the next. The fifth block
        // is left for the level check below, which shows that the sound goes on past the first
        // block.
        for (int block = 0; block < 4; ++block)
        {
            EXPECT_TRUE (isFinite (fixture.main));
            fixture.render (fixture.blockSize);
        }
        EXPECT_GT (fixture.main.getMagnitude (0, 0, fixture.blockSize), 0.0f) << "the good sound plays";
        dropFadedStates();
    }
}

namespace
{
/** The framework's binary form of a document text, built from the text itself so that markup the
    framework would never write (or would take long to build) can go in. */
juce::MemoryBlock chunkOfText (const juce::String& text)
{
    // The order is fixed: magic number, length in UTF-8 bytes, text, zero byte. The length leaves
    // out the closing zero and is stored as an int, so the text must stay below 2 GB.
    juce::MemoryOutputStream out;
    out.writeInt ((int) qfl::GuardedXml::binaryMagic);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** Count copies of an element after the parent's children, each edited with its number. */
void appendCopies (juce::XmlElement& parent, const juce::XmlElement& original, int count,
                   const std::function<void (juce::XmlElement&, int)>& edit = {})
{
    // The parent is not touched until all copies exist, so the original may be one of the parent's
    // own children, as it is for the engines. Adding the copies in one go avoids walking the child
    // list to its end for each of them, which would make building the test document itself slow.
    std::vector<std::unique_ptr<juce::XmlElement>> copies;
    for (int i = 0; i < count; ++i)
    {
        // The edit sees the finished copy and its number from 0 to count - 1; the original stays
        // unchanged.
        copies.push_back (std::make_unique<juce::XmlElement> (original));
        if (edit)
            edit (*copies.back(), i);
    }
    qfl::appendChildElements (parent, std::move (copies));
}

/** Markup of count items, each the prefix, a distinct seven-digit number (descending, the framework
    pool's worst order) and the suffix. */
juce::String numberedMarkup (int count, const char* prefix, const char* suffix)
{
    // A count of 3 with "<n" and "/>" gives <n0000002/><n0000001/><n0000000/>. The padding keeps
    // the names equally long; a count of 0 gives an empty string.
    juce::MemoryOutputStream out;
    for (int i = count; --i >= 0;)
        out << prefix << juce::String (i).paddedLeft ('0', 7) << suffix;
    return out.toString();
}
} // namespace

// Loads documents that are well formed but extreme in size or number. Each case says whether the
// document loads or is refused, and the watchdog catches a step whose time grows too fast with the
// count.
TEST_F (RichStateFixture, HostileDocumentShapesLoadOrAreRefusedWithoutHanging)
{
    buildRichState();
    auto original = juce::parseXML (documentText (QFSerializationMode::state));
    original->setTagName (QFDocumentTypes::stateTypeId);

    // Sizes at which a step costing time with the square of the count would run for many minutes,
    // while a linear one takes about a second.
    constexpr int many = 20000;
    // 16 << 20 is 16,777,216 bytes, given to a single value.
    constexpr int hugeValueBytes = 16 << 20;
    constexpr int numReferences = 2000000;
    const int soundsBefore = (int) fixture.live().getLayer (0).sounds.size();

    // These helpers expect the structure that buildRichState saved and do not test for missing
    // elements. They look inside the document passed to them, so they can be used on each case's
    // own copy.
    const auto layer0 = [] (juce::XmlElement& d) { return d.getChildByName ("Layers")->getChildElement (0); };
    const auto sounds0 = [&] (juce::XmlElement& d) { return layer0 (d)->getChildByName ("Sounds"); };
    const auto firstSound = [&] (juce::XmlElement& d)
    { return juce::XmlElement (*sounds0 (d)->getFirstChildElement()); };
    // The two attributes are the whole description of a slot; the copies made from it get their
    // own values in manySlots.
    const auto slotChild = [] (int slot, QFEffectType type)
    {
        juce::XmlElement child ("S");
        child.setAttribute ("SlotNum", slot);
        child.setAttribute ("type", (int) type);
        return child;
    };
    // Slots named many times over; the last of each names FILTER.
    const auto manySlots = [&] (juce::XmlElement& effects)
    {
        // Slot numbers go round in turn, and the last numSlots copies have consecutive numbers, so
        // between them they name each slot once. Those copies alone ask for the filter, so a slot
        // that ends as a filter took the last of its many entries.
        appendCopies (effects, slotChild (0, QFEffectType::delay), many,
                      [&] (juce::XmlElement& child, int i)
                      {
                          child.setAttribute ("SlotNum", i % QFEffectsStack::numSlots);
                          child.setAttribute ("type",
                                              (int) (i >= many - QFEffectsStack::numSlots ? QFEffectType::filter
                                                                                          : QFEffectType::delay));
                      });
    };
    const auto layer0Slots = [&]
    {
        // Looks up the effects when it is called, after the load, so it sees the new live state.
        auto& effects = fixture.live().getLayer (0).getEffects();
        for (int n = 0; n < QFEffectsStack::numSlots; ++n)
            EXPECT_EQ (effects.getSlot (n).getType(), QFEffectType::filter) << "slot " << n;
    };
    // Returns the check instead of running it, because the sounds can be counted only after the
    // load. The expected number is copied into the check, as the argument is gone by then.
    const auto layer0Sounds = [&] (int expected)
    { return [&, expected] { EXPECT_EQ ((int) fixture.live().getLayer (0).sounds.size(), expected); }; };

    struct Case
    {
        const char* name;
        // Edits a fresh copy of the original document; may be empty when the case needs raw markup
        // only.
        std::function<void (juce::XmlElement&)> shape;
        juce::String markupInRoot; // raw markup put at the end of the root's content
        bool loads;
        // Run only if a new state went live, so the refused cases leave it empty.
        std::function<void()> check;
    };
    // The framework's path parsing costs time with the square of the steps it removes or keeps.
    constexpr int pathSteps = 1000000; // 2 MB of "./" or "/a"
    const auto soundWithPath = [&] (const juce::String& path)
    {
        // The path is captured by value because the returned function runs long after
        // soundWithPath has ended.
        return [&, path] (juce::XmlElement& d)
        {
            auto sound = firstSound (d);
            sound.setAttribute ("f0", path);
            appendCopies (*sounds0 (d), sound, 1);
        };
    };

    // The path cases add one sound and expect the old number of sounds: the document loads and
    // only that sound is left out. The relative path repeats five bytes 2 * 1000000 / 5 = 400,000
    // times, which again makes 2 MB.
    const Case cases[] = {
        { "a sample path of 2 MB of \"./\" steps",
          soundWithPath ("/" + juce::String::repeatedString ("./", pathSteps)),
          {},
          true,
          layer0Sounds (soundsBefore) },
        { "a relative sample path of 2 MB of \"../\" steps",
          soundWithPath (juce::String::repeatedString ("a/../", 2 * pathSteps / 5)),
          {},
          true,
          layer0Sounds (soundsBefore) },
        { "a sample path of 2 MB of folders",
          soundWithPath (juce::String::repeatedString ("/a", pathSteps)),
          {},
          true,
          layer0Sounds (soundsBefore) },
        { "a sample path of 16 MB",
          [&] (juce::XmlElement& d)
          {
              auto sound = firstSound (d);
              sound.setAttribute ("f0", juce::String::repeatedString ("x", hugeValueBytes));
              appendCopies (*sounds0 (d), sound, 1);
          },
          {},
          true,
          layer0Sounds (soundsBefore) },
        { "a settings record of 16 MB",
          [&] (juce::XmlElement& d)
          {
              // Here the file path stays good and only the text record is oversized, so the sound
              // still loads and the count goes up by one.
              auto sound = firstSound (d);
              sound.deleteAllTextElements();
              sound.addTextElement ("87." + juce::String::repeatedString ("A", hugeValueBytes));
              appendCopies (*sounds0 (d), sound, 1);
          },
          {},
          true,
          layer0Sounds (soundsBefore + 1) },
        { "two million references in an attribute value",
          [&] (juce::XmlElement& d) { d.setAttribute ("preset", juce::String::repeatedString ("&", numReferences)); },
          {},
          false,
          {} },
        { "two million references in a text",
          [&] (juce::XmlElement& d)
          {
              // Each of these characters must be written as a reference, so the saved text is
              // several times longer than the value. In a sound's text this is accepted; in the
              // attribute of the case before, the whole document is refused.
              auto sound = firstSound (d);
              sound.deleteAllTextElements();
              sound.addTextElement (juce::String::repeatedString ("<", numReferences));
              appendCopies (*sounds0 (d), sound, 1);
          },
          {},
          true,
          layer0Sounds (soundsBefore + 1) },
        { "many slots of a layer's effects",
          [&] (juce::XmlElement& d) { manySlots (*layer0 (d)->getChildByName ("Effects")); },
          {},
          true,
          layer0Slots },
        { "many slots of the master effects",
          [&] (juce::XmlElement& d) { manySlots (*d.getChildByName ("Master")->getChildByName ("Effects")); },
          {},
          true,
          [&]
          {
              // The same rule as for a layer, checked on the master's own stack: the last entry
              // for a slot counts.
              for (int n = 0; n < QFEffectsStack::numSlots; ++n)
                  EXPECT_EQ (fixture.live().getMasterEffects().getSlot (n).getType(), QFEffectType::filter);
          } },
        { "many sounds on one file",
          [&] (juce::XmlElement& d) { appendCopies (*sounds0 (d), firstSound (d), many); },
          {},
          true,
          layer0Sounds (soundsBefore + many) },
        { "sounds with many sample entries of one file",
          [&] (juce::XmlElement& d)
          {
              // The sound already has entry 0; entries 1 to 119 are added on the same file, which
              // makes 120 per sound. With 20000 / 10 = 2000 copies, 240,000 entries are read from
              // one file.
              auto sound = firstSound (d);
              for (int entry = 1; entry < 120; ++entry)
              {
                  sound.setAttribute ("f" + juce::String (entry), sound.getStringAttribute ("f0"));
                  sound.setAttribute ("bpm" + juce::String (entry), 120);
              }
              appendCopies (*sounds0 (d), sound, many / 10);
          },
          {},
          true,
          [&]
          {
              // All added sounds load, but the last one holds maxSampleEntries entries: a surplus
              // is cut off and does not cost the sound.
              const auto& sounds = fixture.live().getLayer (0).sounds;
              ASSERT_EQ ((int) sounds.size(), soundsBefore + many / 10);
              EXPECT_EQ (sounds.back()->entries.size(), (size_t) QFSamplerSound::maxSampleEntries);
          } },
        { "many engines",
          [&] (juce::XmlElement& d)
          {
              auto* engines = d.getChildByName ("Engines");
              appendCopies (*engines, *engines->getFirstChildElement(), many);
          },
          {},
          true,
          {} },
        { "many older engine links",
          [&] (juce::XmlElement& d)
          {
              // The newer "Modulations" element is removed so that the links inside the engine are
              // the ones read. All copies join the same source and destination, and each is
              // expected to become a link of its own.
              d.removeChildElement (d.getChildByName ("Modulations"), true);
              juce::XmlElement item ("T");
              item.setAttribute ("name", "ATTACK LAYER (1)");
              item.setAttribute ("state", juce::MemoryBlock ("\0\0\0\077\0\0\0\0\0", 9).toBase64Encoding());
              appendCopies (*d.getChildByName ("Engines")->getFirstChildElement(), item, many);
          },
          {},
          true,
          [&] { EXPECT_EQ ((int) fixture.live().getModulationManager().getLinks().size(), many); } },
        { "many links",
          [&] (juce::XmlElement& d)
          {
              // Adds to the element that is already there, so links the document had before may
              // come on top; hence the check for at least this many.
              auto* modulations = d.getChildByName ("Modulations");
              juce::XmlElement link ("M");
              link.setAttribute ("source", QFModulationSourceDescriptor::engine (1).toString());
              link.setAttribute (
                  "dest", QFModulationDestDescriptor::layerParameter (QFModulationDestDescriptor::Kind::layerAttack, 2)
                              .toString());
              appendCopies (*modulations, link, many);
          },
          {},
          true,
          [&] { EXPECT_GE ((int) fixture.live().getModulationManager().getLinks().size(), many); } },
        { "many layers",
          [&] (juce::XmlElement& d) { appendCopies (*d.getChildByName ("Layers"), juce::XmlElement ("L"), many); },
          {},
          true,
          {} },
        { "many distinct names", {}, numberedMarkup (200000, "<n", "/>"), false, {} },
        { "an element with a million attributes",
          {},
          "<X" + juce::String::repeatedString (" f0='x'", 1000000) + "/>",
          false,
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from the same original, so the expected sound counts do not add up from
        // case to case.
        juce::XmlElement document (*original);
        if (c.shape)
            c.shape (document);
        auto text = document.toString (juce::XmlElement::TextFormat().singleLine());
        if (c.markupInRoot.isNotEmpty())
        {
            // Takes the closing root tag off, adds the raw markup and closes the root again, so
            // the markup becomes the root's last content. This needs a root with a separate
            // closing tag, which the original has because it has children.
            const auto end = "</" + document.getTagName() + ">";
            text = text.upToLastOccurrenceOf (end, false, false) + c.markupInRoot + end;
        }
        const auto hostile = chunkOfText (text);

        // Taken before the watchdog starts, so that its time covers only the load, the checks, the
        // save and one block of audio.
        const auto settingsBefore = instanceSettings();
        const auto* live = &fixture.live();
        {
            const testsupport::LivenessWatchdog watchdog (juce::String ("loading and saving ") + c.name);
            restore (hostile);
            // Only an expectation, so a wrong outcome is reported and the later cases still run.
            // The branch below follows what really happened, not what the case expected.
            EXPECT_EQ (&fixture.live() != live, c.loads);
            if (&fixture.live() == live)
                EXPECT_EQ (instanceSettings(), settingsBefore);
            else if (c.check)
                c.check();

            chunk(); // the host saves what it restored
            fixture.render (fixture.blockSize);
        }
        EXPECT_TRUE (isFinite (fixture.main));
        dropFadedStates();
    }
}

//==================================================================================================
namespace
{
/** One stored numeric field: how an extreme value gets into the saved documents, how the loaded
    value reads and the range its control can set. */
struct StoredField
{
    const char* name;
    // Changes the live object directly and may put in a value no control could set, which the
    // following save then writes out.
    std::function<void (QFManager&, double)> write;
    // Takes the manager and not a reference to the field, since the field it reads belongs to
    // whichever state is live after the load.
    std::function<double (QFManager&)> read;
    // Both limits belong to the permitted range.
    double lowest, highest;
    // Set for values that a preset load leaves as they are, such as the pitch-bend depths; a round
    // trip through a preset would say nothing about them.
    bool hostChunkOnly = false;
};

// Needs at least one sound in layer 0. The reference belongs to the current live state and must
// not be kept across a load.
QFSamplerSound& firstSound (QFManager& manager)
{
    return *manager.getModel().getLiveState().getLayer (0).sounds.front();
}

// Needs an equaliser in master slot 2, which the test puts there before it saves its starting
// point. With another effect in the slot the cast throws std::bad_cast. The equaliser is the real
// effect, as the fixture replaces only delay and filter.
QFEffects::QFEqualiser::State& masterEqualiser (QFManager& manager)
{
    return dynamic_cast<QFEffects::QFEqualiser::State&> (
        manager.getModel().getLiveState().getMasterEffects().getSlot (2).getState());
}

/** A double as the int a record field holds, saturated. */
int saturated (double value)
{
    // Handled first because clamping leaves NaN as NaN, and converting that to int is undefined.
    if (std::isnan (value))
        return 0;
    // The clamp happens while the value is still a double, so the conversion stays in range: 1e30
    // becomes 2147483647 and minus infinity becomes -2147483648.
    return (int) std::clamp (value, (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
}

// Builds the write and read functions for one member of QFSamplerSound from a pointer to that
// member. The sound is looked up inside the functions, so the entry stays usable when a load
// replaces the sounds.
template <typename T>
StoredField soundField (const char* name, std::atomic<T> QFSamplerSound::*field, double lowest, double highest)
{
    return { name,
             [field] (QFManager& m, double value)
             {
                 // Integer fields go through saturated because an out-of-range conversion to int
                 // is undefined. Floating-point fields take the value as it is, so NaN and
                 // infinity do reach the save.
                 if constexpr (std::is_integral_v<T>)
                     (firstSound (m).*field) = saturated (value);
                 else
                     (firstSound (m).*field) = (T) value;
             },
             [field] (QFManager& m) { return (double) (firstSound (m).*field).load(); }, lowest, highest };
}

std::vector<StoredField> storedFields()
{
    using Sound = QFSamplerSound;
    // Returns a reference, so writes reach the live parameters. The functions below hold this
    // helper by copy, which they need because they outlive this function.
    const auto masterVolumePan = [](QFManager & m) -> auto&
    {
        return m.getModel().getLiveState().getMasterEffects().getVolumePanState();
    };
    // Limits come from the constants of the classes that own the fields where such constants
    // exist. The last two entries are marked as host chunk only, the trailing true.
    return {
        soundField ("sound volume", &Sound::volume, Sound::lowestVolume, Sound::highestVolume),
        soundField ("sound tune", &Sound::tune, -Sound::highestTune, Sound::highestTune),
        soundField ("sound root note", &Sound::rootNote, 0, Sound::highestNote),
        soundField ("sound low key", &Sound::lowKey, 0, Sound::highestNote),
        soundField ("sound pan", &Sound::pan, -1.0, 1.0),
        soundField ("sound fade in", &Sound::fadeIn, 0.0, 1.0),
        soundField ("sound fade out", &Sound::fadeOut, 0.0, 1.0),
        soundField ("sound loop crossfade", &Sound::loopCrossfade, 0.0, Sound::maxLoopCrossfade),
        soundField ("sound speed factor", &Sound::speedFactor, Sound::minSpeedFactor, Sound::maxSpeedFactor),
        soundField ("sound region start", &Sound::start, 0.0, 1.0),
        soundField ("sound loop end", &Sound::loopEnd, 0.0, 1.0),
        { "master volume", [=] (QFManager& m, double v) { masterVolumePan (m).volume.setStoredValue ((float) v); },
          [=] (QFManager& m) { return (double) masterVolumePan (m).volume.getStoredTyped(); }, 0.0, 1.0 },
        { "master pan", [=] (QFManager& m, double v) { masterVolumePan (m).pan.setStoredValue ((float) v); },
          [=] (QFManager& m) { return (double) masterVolumePan (m).pan.getStoredTyped(); }, -1.0, 1.0 },
        { "master equaliser gain",
          [] (QFManager& m, double v) { masterEqualiser (m).gain1.setStoredValue ((float) v); },
          [] (QFManager& m) { return (double) masterEqualiser (m).gain1.getStoredTyped(); },
          QFEffectVocabulary::eqBandGainRange.getStart(), QFEffectVocabulary::eqBandGainRange.getEnd() },
        { "master equaliser frequency",
          [] (QFManager& m, double v) { masterEqualiser (m).freq1.setStoredValue ((float) v); },
          [] (QFManager& m) { return (double) masterEqualiser (m).freq1.getStoredTyped(); },
          QFEffects::QFEqualiser::highMinHz, QFEffects::QFEqualiser::highMaxHz },
        { "MPE pitch-bend depth",
          [] (QFManager& m, double v) { m.getMidiManager().setMpePitchBendDepth (saturated (v)); },
          [] (QFManager& m) { return (double) m.getMidiManager().getMpePitchBendDepth(); },
          QFMidiManager::minPitchBendDepth, QFMidiManager::maxPitchBendDepth, true },
        { "global pitch-bend depth",
          [] (QFManager& m, double v) { m.getMidiManager().setGlobalPitchBendDepth (saturated (v)); },
          [] (QFManager& m) { return (double) m.getMidiManager().getGlobalPitchBendDepth(); },
          QFMidiManager::minPitchBendDepth, QFMidiManager::maxPitchBendDepth, true },
    };
}
} // namespace

// Runs 17 fields through seven extreme values. The two pitch-bend depths go through a host chunk
// alone, the other 15 fields through a preset as well, which makes 15 * 14 + 2 * 7 = 224 round
// trips.
TEST_F (RichStateFixture, ExtremeStoredValuesLoadWithinTheirControlsRanges)
{
    buildRichState();
    {
        // Slot 2 gets its equaliser before the starting chunk is saved, so each later restore of
        // that chunk brings it back for masterEqualiser to find.
        auto& state = fixture.live();
        const std::lock_guard<qfl::CheckedMutex> guard (state.getLock());
        state.getMasterEffects().setEffectType (2, QFEffectType::eq);
    }
    const auto pristine = chunk();

    constexpr double intMax = std::numeric_limits<int>::max();
    constexpr double intMin = std::numeric_limits<int>::min();
    const double extremes[] = { intMax,
                                intMin,
                                1.0e30,
                                -1.0e30,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity() };

    for (const auto& field : storedFields())
    {
        for (const double extreme : extremes)
        {
            for (const bool throughPreset : { false, true })
            {
                if (throughPreset && field.hostChunkOnly)
                    continue;
                // Undoes the previous round, so only one field is extreme at a time and a failure
                // points at that field.
                restore (pristine);
                dropFadedStates();
                field.write (manager, extreme);
                if (throughPreset)
                {
                    // Asserted, because a preset that could not be saved would leave an older one
                    // of the same name, from the round before, to be loaded and judged.
                    ASSERT_TRUE (manager.getLibraryManager().savePreset ("ULevels", {}, -1));
                    // Puts normal values back between saving and loading, so the value read at the
                    // end must have come out of the preset and cannot be left over from the write.
                    restore (pristine);
                    dropFadedStates();
                    manager.getLibraryManager().loadPreset ("ULevels");
                }
                else
                {
                    // The same three steps for the host's route: save the extreme value, return to
                    // normal, then load what was saved.
                    const auto written = chunk();
                    restore (pristine);
                    dropFadedStates();
                    restore (written);
                }

                // Read through the manager after the load, so it comes from the new live state.
                const double loaded = field.read (manager);
                const auto context = juce::String (field.name) + " stored as " + juce::String (extreme)
                                     + (throughPreset ? " in a preset" : " in a host chunk");
                EXPECT_TRUE (std::isfinite (loaded)) << context;
                // Compared as the floats the parameters hold: a limit such as 10^(-24/20) has no
                // exact float.
                EXPECT_GE ((float) loaded, (float) field.lowest) << context;
                EXPECT_LE ((float) loaded, (float) field.highest) << context;
                dropFadedStates();
            }
        }
    }
}

// Measures loudness instead of the stored number: a sound saved with the largest int as its volume
// must play no louder than one saved with the highest permitted volume.
TEST (StoredSoundVolume, LargestStoredVolumePlaysNoLouderThanTheControlsHighest)
{
    const auto peakAfterReload = [] (int storedVolume)
    {
        // A new fixture for each measurement, so notes and levels of the first cannot reach the
        // second.
        testsupport::RenderFixture fixture;
        auto& layer = fixture.live().getLayer (0);
        testsupport::RenderFixture::prepareForMeasuring (fixture.live());
        const int note = testsupport::RenderFixture::firstConstantNote;
        // The constant sample has one level throughout, so the peak depends on the volume and not
        // on the part of a waveform a block happens to hold.
        layer.addSound (fixture.describeConstant (0.5f, note), 0, 0, false);
        layer.getEffects().getVolumePanState().volume.setStoredValue (1.0f);
        // Written straight into the sound, past the control's limit, so that it gets into the
        // chunk as it is.
        layer.sounds.front()->volume = storedVolume;

        juce::MemoryBlock chunk;
        fixture.processor.getStateInformation (chunk);
        fixture.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        // Drops the replaced state, which was never saved and reloaded, so that it cannot add to
        // the measured level.
        if (fixture.model().getNumFadingStates() > 0)
            fixture.model().prepare (fixture.sampleRate, fixture.blockSize);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
        fixture.render (fixture.blockSize, midi);
        float peak = 0.0f;
        // The block with the note-on is not measured; the eight after it are.
        for (int block = 0; block < 8; ++block)
        {
            fixture.render (fixture.blockSize);
            // Takes the louder of the main output and the layer's own buffer, so the result does
            // not depend on which of them carries the sound.
            peak = std::max ({ peak, fixture.main.getMagnitude (0, fixture.blockSize),
                               fixture.layerBuffers[0].getMagnitude (0, fixture.blockSize) });
        }
        return peak;
    };

    const float atHighest = peakAfterReload (QFSamplerSound::highestVolume);
    // Two silent renders would also satisfy the comparison below, so the first must be clearly
    // audible.
    ASSERT_GT (atHighest, 0.1f) << "the sound plays";
    // Allows 0.1 % for rounding: a peak of 0.5 may be passed by 0.0005.
    EXPECT_LE (peakAfterReload (std::numeric_limits<int>::max()), atHighest * 1.001f);
}

// Puts 3000 sounds on the same keys and plays one note, first with the plain and then with the MPE
// synthesiser. Which sounds started can be read from the entry each one stands on afterwards,
// without looking into the voices.
TEST_F (RichStateFixture, ThousandsOfSoundsOnOneKeyStartNoMoreVoicesThanThereAre)
{
    constexpr int numSounds = 3000;
    constexpr float sampleLevel = 0.5f; // the sine SampleFolder writes
    const auto sample = qfl::File (samples.writeWav ("one.wav", 44100, 44100.0).getFullPathName());
    QFSoundDescription description;
    // Two entries, played in turn: a sound starts on its last, and its first voice moves it to the first.
    description.files = { { sample, 0 }, { sample, 0 } };
    description.keyRange = { 0, 127 };
    fixture.live().getLayer (0).addSound (description, 0, 0, true);

    auto document = juce::parseXML (documentText (QFSerializationMode::state));
    document->setTagName (QFDocumentTypes::stateTypeId);
    auto* sounds = document->getChildByName ("Layers")->getChildElement (0)->getChildByName ("Sounds");
    // The layer already has the first sound, so 2999 copies make 3000.
    appendCopies (*sounds, *sounds->getFirstChildElement(), numSounds - 1);
    juce::MemoryBlock hostChunk;
    juce::AudioProcessor::copyXmlToBinary (*document, hostChunk);

    auto& mpeEnabled = QFGlobalSettings::getInstance().mpeEnabled;
    // The setting is shared by the whole process. The guard puts the old value back on every way
    // out, including the early return of a failed ASSERT, so later tests find it unchanged.
    const juce::ScopeGuard restoreMpe { [&, before = mpeEnabled.load()] { mpeEnabled = before; } };
    for (const bool mpe : { false, true })
    {
        SCOPED_TRACE (mpe ? "MPE" : "plain");
        mpeEnabled = mpe;
        const int numVoices = mpe ? QFMPESynthesiser::numVoices : QFSynthesiser::numVoices;
        juce::MidiBuffer noteOn;
        // Channel 2 suits both passes: in MPE's lower zone channel 1 is the master channel and
        // notes come on the channels above it.
        noteOn.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 0);
        float peak = 0.0f;
        {
            const testsupport::LivenessWatchdog watchdog ("loading and playing 3,000 sounds on one key");
            // Loaded again for each pass, so that all sounds are back on their last entry and
            // those started in the plain pass do not count in the MPE pass.
            restore (hostChunk);
            fixture.render (fixture.blockSize); // the synthesiser in use follows the setting
            fixture.render (fixture.blockSize, noteOn);
            for (int block = 0; block < 8; ++block)
            {
                ASSERT_TRUE (isFinite (fixture.main));
                peak = std::max (peak, fixture.main.getMagnitude (0, fixture.blockSize));
                fixture.render (fixture.blockSize);
            }
        }

        const auto& loaded = fixture.live().getLayer (0).sounds;
        ASSERT_EQ ((int) loaded.size(), numSounds);
        // With two entries a fresh sound stands on entry 1, and its first voice moves it to entry
        // 0. A second start would move it back to 1, so this also relies on each sound being
        // started once by the single note.
        const auto wasStarted = [] (const auto& sound) { return sound->playingSample == 0; };
        const auto started = std::count_if (loaded.begin(), loaded.end(), wasStarted);
        EXPECT_EQ (started, numVoices) << "the first sounds, one a voice; the rest are not looked at";
        // Together with the count this fixes which sounds played: if the first "started" sounds
        // all did, none further down the list can have.
        EXPECT_TRUE (std::all_of (loaded.begin(), loaded.begin() + started, wasStarted));
        EXPECT_GT (peak, 0.0f);
        // The most that all voices can add up to when each plays the sample at its full level of
        // 0.5 and their peaks coincide.
        EXPECT_LE (peak, (float) numVoices * sampleLevel) << "no more than every voice at once";
        dropFadedStates();
    }
}
