/*
 * Exercises a layer by building it around a real processor and temporary WAV files, changing it,
 * saving it to XML and loading it into a fresh layer. The fixture owns the processor and the
 * sample folder, and its helpers create layers, describe sounds, write group files and save
 * elements, so a test mostly chains those calls and then compares. State shared within a test sits
 * in the processor's manager: the library path, the group name of a layer index, the popup
 * messages and the sound file pool, whose handle count shows whether sounds were really released.
 * The first tests pin the packed state and settings records, the middle ones cover sounds, groups,
 * previews and waveforms, and the later ones edit round-robin layers, partly while a second thread
 * reads or plays them.
 */
#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "core/qfl/PackedRecord.h"
#include "effects/QFEffectsStack.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSamplerVoice.h"
#include "engine/QFSoundDescription.h"
#include "engine/QFSoundFilePool.h"
#include "library/QFGroupManager.h"
#include "library/QFLibraryManager.h"
#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"
#include "model/QFLayerSoundListOperations.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "model/QFSynthesiser.h"
#include "processor/QFProcessor.h"
#include "session/QFPopupController.h"
#include "support/SampleFolder.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// Written by hand from the record layouts (see the tests' byte checks).
const juce::String defaultStateRecord = "11.A............8C";
// Its 33 bytes are one for the voice mode and four each for glide, transpose, fine tune, octave
// and the four envelope values: 1 + 8 * 4.
const juce::String defaultSettingsRecord = "33.B................H..........MyLS9....9SyLybO";
const juce::String pannedStateRecord = "11.A.......+B...8C";                                 // pan -0.5, volume 0.75
const juce::String editedSettingsRecord = "33.A....5S9++++...RAM........vO...f9....8C...fO"; // see editSettings

// Must stay in step with editedSettingsRecord, which is the packed form of exactly these values.
// All lie inside the limits applied on loading, and the fractions are exact in binary, so tests
// can compare the loaded floats with EXPECT_EQ instead of a tolerance.
void editSettings (QFLayer& layer)
{
    layer.voiceMode.setStoredTyped (QFVoiceMode::legato);
    layer.glide.setStoredTyped (0.25f);
    layer.transpose.setStoredTyped (-7);
    layer.fineTune.setStoredTyped (12.5f);
    layer.octave.setStoredTyped (3);
    layer.attack.setStoredTyped (0.5f);
    layer.decay.setStoredTyped (0.25f);
    layer.sustain.setStoredTyped (0.75f);
    layer.release.setStoredTyped (0.125f);
}

// Logs the callbacks in the order they arrive, so a test can check the sequence as well as the
// fact of a notification. The tests detach it from the layer before it goes out of scope, because
// the listener list keeps a plain pointer.
struct Recorder : QFLayer::Listener
{
    std::vector<juce::String> events;
    void groupChanged() override { events.push_back ("group"); }
    void layerChanged() override { events.push_back ("layer"); }
    void soundListChanged() override { events.push_back ("sounds"); }
};

// Locals of a test body are destroyed before the fixture, so layers made by the helpers go away
// while the manager they refer to is still alive.
struct LayerFixture : ::testing::Test
{
    QFProcessor processor;
    SampleFolder samples;
    // Initialised from samples, so it has to stay declared after it.
    juce::File library = samples.getFolder().getChildFile ("Library");

    // Points the manager at the temporary library before any test runs. Relative sample references
    // and group files then resolve under this folder.
    LayerFixture() { manager().getLibraryManager().libraryPath = library; }

    QFManager& manager() { return processor.getManager(); }
    QFGroupManager& groups() { return manager().getGroupManager(); }
    QFSoundFilePool& pool() { return manager().getSoundFilePool(); }

    // The layer belongs to the test and is not part of the model's live state. With the default
    // index, several layers in one test share group name slot 0, which is how a test sees what a
    // load did to that name.
    std::unique_ptr<QFLayer> makeLayer (int mode = QFLayer::liveMode, int index = 0)
    {
        return std::make_unique<QFLayer> (index, manager(), nullptr, nullptr, mode);
    }

    // The default of 4410 samples at 44100 Hz is a tenth of a second, enough to open as audio and
    // quick to write.
    juce::File writeSample (const juce::String& path, int numSamples = 4410)
    {
        return samples.writeWav (path, numSamples, 44100.0);
    }

    // Gives each file a tempo of 120, so nothing has to be guessed from the file's length unless a
    // test sets bpm to 0 itself. The files need not exist, as opening happens later, in addSound.
    static QFSoundDescription describe (std::initializer_list<juce::File> files, juce::Range<int> keys = { 0, 127 })
    {
        QFSoundDescription d;
        for (const auto& file : files)
            d.files.push_back ({ qfl::File (file.getFullPathName()), 120 });
        d.keyRange = keys;
        return d;
    }

    /** A layer of three round-robin layers: sounds a0, b1, c2, d1 (letter, round-robin layer). */
    std::unique_ptr<QFLayer> makeRoundRobinLayer()
    {
        auto layer = makeLayer();
        // Has to come before the addSound calls: a sound's round-robin layer is limited to those
        // the layer has, so with the initial single one all four sounds would land in layer 0.
        layer->roundRobinLayers = 3;
        const int rr[] = { 0, 1, 2, 1 };
        for (int i = 0; i < 4; ++i)
        {
            auto d = describe ({ writeSample ("Library/rr" + juce::String (i) + ".wav") });
            d.rootNote = 40 + i; // tells the sounds apart
            layer->addSound (d, 0, rr[i], false);
        }
        return layer;
    }

    // Saves into a new element with the neutral tag "L". The default mode is preset, one of the
    // two modes that leave an untouched group's sounds out.
    std::unique_ptr<juce::XmlElement> saved (const QFLayer& layer,
                                             QFSerializationMode mode = QFSerializationMode::preset)
    {
        auto element = std::make_unique<juce::XmlElement> ("L");
        layer.saveToXml (*element, mode);
        return element;
    }

    // Stores the sounds of a layer as a group document where the group manager will look for it.
    // ASSERT_TRUE needs a void function and returns from this helper alone, so after a failed
    // write the calling test carries on.
    void writeGroup (const juce::String& groupId, const QFLayer& from)
    {
        juce::XmlElement group (QFDocumentTypes::groupTypeId);
        from.saveSounds (group);
        const auto file = groups().getGroupFile (groupId);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (group.writeTo (file));
    }
};

// Root notes in list order. As makeRoundRobinLayer numbers them from 40, the result tells which
// sounds survived an edit and whether their order held.
std::vector<int> rootNotesOf (const QFLayer& layer)
{
    std::vector<int> notes;
    for (const auto& sound : layer.sounds)
        notes.push_back (sound->rootNote);
    return notes;
}

std::vector<int> roundRobinLayersOf (const QFLayer& layer)
{
    std::vector<int> layers;
    for (const auto& sound : layer.sounds)
        layers.push_back (sound->roundRobinLayer);
    return layers;
}

/** The record text of the first numBytes bytes of another record. */
juce::String cut (const juce::String& text, size_t numBytes)
{
    // The new text declares the shortened size, so the result is a well-formed record that simply
    // ends early. That differs from a record whose declared size disagrees with its characters.
    // numBytes must not exceed the decoded size, since that many bytes are copied from the block.
    juce::MemoryBlock block;
    block.fromBase64Encoding (text);
    return juce::MemoryBlock (block.getData(), numBytes).toBase64Encoding();
}

// Uses EXPECT_TRUE because a function that returns a value cannot contain a fatal ASSERT. After a
// failure the caller still gets a block, so it should check the size before reading.
juce::MemoryBlock decoded (const juce::String& text)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (block.fromBase64Encoding (text));
    return block;
}
} // namespace

//==================================================================================================
TEST_F (LayerFixture, StateAndSettingsRecordsMatchTheGoldenTexts)
{
    // A new layer pins the defaults, then the edited one pins the position and width of the
    // fields. Comparing with fixed text catches a format change that a plain save and load would
    // miss, since writer and reader could change together.
    auto layer = makeLayer();
    auto element = saved (*layer);
    EXPECT_EQ (element->getStringAttribute ("state"), defaultStateRecord);
    EXPECT_EQ (element->getStringAttribute ("settings"), defaultSettingsRecord);

    layer->getEffects().getVolumePanState().pan.setStoredTyped (-0.5f);
    editSettings (*layer);
    element = saved (*layer);
    EXPECT_EQ (element->getStringAttribute ("state"), pannedStateRecord);
    EXPECT_EQ (element->getStringAttribute ("settings"), editedSettingsRecord);

    // The state record holds 01 00 00, then -0.5 and 0.75 as little-endian floats.
    const auto bytes = decoded (pannedStateRecord);
    // Fatal on purpose: the memcmp below reads 11 bytes and must not run on a shorter block.
    ASSERT_EQ (bytes.getSize(), 11u);
    const juce::uint8 expected[] = { 1, 0, 0, 0x00, 0x00, 0x00, 0xbf, 0x00, 0x00, 0x40, 0x3f };
    EXPECT_EQ (std::memcmp (bytes.getData(), expected, sizeof (expected)), 0);

    // The loading direction, into a layer that still has its defaults. Except for the volume, each
    // value checked here differs from its default, so a field that was skipped on reading would
    // show.
    auto loaded = makeLayer();
    loaded->loadFromXml (*element, {});
    EXPECT_EQ (loaded->getEffects().getVolumePanState().pan.getStoredTyped(), -0.5f);
    EXPECT_EQ (loaded->getEffects().getVolumePanState().volume.getStoredTyped(), 0.75f);
    EXPECT_EQ (loaded->voiceMode.getStoredTyped(), QFVoiceMode::legato);
    EXPECT_EQ (loaded->glide.getStoredTyped(), 0.25f);
    EXPECT_EQ (loaded->transpose.getStoredTyped(), -7);
    EXPECT_EQ (loaded->fineTune.getStoredTyped(), 12.5f);
    EXPECT_EQ (loaded->octave.getStoredTyped(), 3);
    EXPECT_EQ (loaded->attack.getStoredTyped(), 0.5f);
    EXPECT_EQ (loaded->decay.getStoredTyped(), 0.25f);
    EXPECT_EQ (loaded->sustain.getStoredTyped(), 0.75f);
    EXPECT_EQ (loaded->release.getStoredTyped(), 0.125f);
}

TEST_F (LayerFixture, SwitchesReadOnForAnyNonZeroByte)
{
    // Three switches, then pan 0 and volume 1 as little-endian floats. Saving writes 1 for a
    // switch that is on, but 7, 2 and 255 must read as on too. The volume check shows that each
    // switch still took exactly one byte, because a shift would spoil the float at offset 7.
    const juce::uint8 bytes[] = { 7, 2, 255, 0, 0, 0, 0, 0, 0, 0x80, 0x3f };
    juce::XmlElement element ("L");
    element.setAttribute ("state", juce::MemoryBlock (bytes, sizeof (bytes)).toBase64Encoding());

    auto layer = makeLayer();
    layer->loadFromXml (element, {});
    EXPECT_TRUE (layer->enabled.getStoredTyped());
    EXPECT_TRUE (layer->linked.getStoredTyped());
    EXPECT_TRUE (layer->solo.getStoredTyped());
    EXPECT_EQ (layer->getEffects().getVolumePanState().volume.getStoredTyped(), 1.0f);
}

// Loading must never fail on a damaged record. Fields are taken in order for as long as whole ones
// remain, the rest keep their defaults, finite numbers outside a range go to its nearest end, and
// NaN or infinity becomes the default.
TEST_F (LayerFixture, BadRecordsLoadAsDefaultsOrLimitedValues)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Lets a case pack values that a layer would not hold itself, by writing the fields directly.
    // The writers below must follow the record's field order and widths.
    const auto record = [] (auto&& write)
    {
        qfl::PackedRecord r;
        write (r);
        return r.toText();
    };
    // Writes the switches as off because enabled is on by default. An expected enabled of false
    // therefore proves that the start of the record was read, even where pan and volume fell back.
    const auto state = [&] (float pan, float volume)
    {
        return record (
            [&] (qfl::PackedRecord& r)
            {
                for (int i = 0; i < 3; ++i)
                    r.writeBool (false);
                r.writeFloat32 (pan);
                r.writeFloat32 (volume);
            });
    };
    // The single envelope value fills attack, decay, sustain and release alike. The cases then
    // check sustain alone, whose default of 1 differs from the 0.3 used in the cut records.
    const auto settings = [&] (int mode, float glide, int transpose, float fine, int octave, float envelope)
    {
        return record (
            [&] (qfl::PackedRecord& r)
            {
                r.writeUInt8 ((juce::uint8) mode);
                r.writeFloat32 (glide);
                r.writeInt32 (transpose);
                r.writeFloat32 (fine);
                r.writeInt32 (octave);
                for (int i = 0; i < 4; ++i)
                    r.writeFloat32 (envelope);
            });
    };

    // The two record texts to load, followed by what the layer must hold afterwards. The label is
    // added to each failure message, since all cases share the same assertions.
    struct Case
    {
        const char* label;
        juce::String state, settings;
        bool enabled;
        float pan, volume;
        QFVoiceMode voiceMode;
        float glide;
        int transpose;
        float fineTune;
        int octave;
        float sustain;
    };
    // Cutting the state to 3 bytes leaves the switches and no pan; 5 bytes leave half a pan, which
    // is dropped whole. Cutting the settings to 5 bytes keeps mode and glide (1 + 4), and 7 bytes
    // add half a transpose, so both give mono, 0.5 and then defaults. In the out-of-range case
    // transpose 99 becomes 12 and octave -3 becomes 0, while the unknown voice mode 9 becomes
    // poly, its default, not the nearest mode.
    const Case cases[] = {
        { "missing records", {}, {}, true, 0.0f, 0.75f, QFVoiceMode::poly, 0.0f, 0, 0.0f, 2, 1.0f },
        { "not base-64", "11.A$.....", "33.%%%", true, 0.0f, 0.75f, QFVoiceMode::poly, 0.0f, 0, 0.0f, 2, 1.0f },
        { "negative count", "-11.A..........8C", "-3.B", true, 0.0f, 0.75f, QFVoiceMode::poly, 0.0f, 0, 0.0f, 2, 1.0f },
        { "cut after a field", cut (state (-0.5f, 0.5f), 3), cut (settings (0, 0.5f, 5, 50.0f, 4, 0.3f), 5), false,
          0.0f, 0.75f, QFVoiceMode::mono, 0.5f, 0, 0.0f, 2, 1.0f },
        { "cut inside a field", cut (state (-0.5f, 0.5f), 5), cut (settings (0, 0.5f, 5, 50.0f, 4, 0.3f), 7), false,
          0.0f, 0.75f, QFVoiceMode::mono, 0.5f, 0, 0.0f, 2, 1.0f },
        { "declared longer than carried",
          "99999999." + state (-0.5f, 0.5f).fromFirstOccurrenceOf (".", false, false),
          {},
          false,
          -0.5f,
          0.5f,
          QFVoiceMode::poly,
          0.0f,
          0,
          0.0f,
          2,
          1.0f },
        { "out of range", state (5.0f, -2.0f), settings (9, 7.0f, 99, 1000.0f, -3, 4.0f), false, 1.0f, 0.0f,
          QFVoiceMode::poly, 1.0f, 12, 100.0f, 0, 1.0f },
        { "not finite", state (nan, std::numeric_limits<float>::infinity()), settings (1, nan, -99, -nan, 77, nan),
          false, 0.0f, 0.75f, QFVoiceMode::legato, 0.0f, -12, 0.0f, 4, 1.0f },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement element ("L");
        // An empty text leaves the attribute off altogether, so the first case tests absent
        // records and not empty ones.
        if (c.state.isNotEmpty())
            element.setAttribute ("state", c.state);
        if (c.settings.isNotEmpty())
            element.setAttribute ("settings", c.settings);

        auto layer = makeLayer();
        layer->loadFromXml (element, {});
        const auto& volumePan = layer->getEffects().getVolumePanState();
        EXPECT_EQ (layer->enabled.getStoredTyped(), c.enabled) << c.label;
        EXPECT_EQ (volumePan.pan.getStoredTyped(), c.pan) << c.label;
        EXPECT_EQ (volumePan.volume.getStoredTyped(), c.volume) << c.label;
        EXPECT_EQ (layer->voiceMode.getStoredTyped(), c.voiceMode) << c.label;
        EXPECT_EQ (layer->glide.getStoredTyped(), c.glide) << c.label;
        EXPECT_EQ (layer->transpose.getStoredTyped(), c.transpose) << c.label;
        EXPECT_EQ (layer->fineTune.getStoredTyped(), c.fineTune) << c.label;
        EXPECT_EQ (layer->octave.getStoredTyped(), c.octave) << c.label;
        EXPECT_EQ (layer->sustain.getStoredTyped(), c.sustain) << c.label;
    }
}

//==================================================================================================
TEST_F (LayerFixture, LayerElementIsWrittenInItsOrderAndReadBackUnchanged)
{
    auto layer = makeLayer();
    layer->roundRobinLayers = 2;
    layer->roundRobinMode = 1;
    // One file inside the library and one outside it, to get both forms of stored path from a
    // single sound.
    auto first =
        describe ({ writeSample ("Library/Kit/kick.wav"), writeSample ("Outside/kick-2.wav", 88200) }, { 36, 48 });
    // The file has 88200 samples at 44100 Hz, so it lasts 2 seconds; 4 beats in that time make 120
    // beats per minute, the value expected in bpm1 below.
    first.files[1].bpm = 0; // guessed (4 beats at 120), then stored
    first.loopOn = true;
    layer->addSound (first, 1, 1, true);
    layer->addSound (describe ({ writeSample ("Library/pad 90.wav") }, { 48, 72 }), 2, 0, true);
    editSettings (*layer);

    const auto element = saved (*layer);
    // The order of children and attributes is checked as well as their presence, because documents
    // are compared as text and a reordering would change each saved file.
    juce::StringArray children;
    for (const auto* child : element->getChildIterator())
        children.add (child->getTagName());
    EXPECT_EQ (children.joinIntoString (","), "Effects,Sounds,Chords,Arp");
    EXPECT_EQ (element->getAttributeName (0), "state");
    EXPECT_EQ (element->getAttributeName (1), "settings");

    const auto* sounds = element->getChildByName ("Sounds");
    ASSERT_NE (sounds, nullptr);
    EXPECT_EQ (sounds->getIntAttribute ("rrLayers"), 2);
    EXPECT_EQ (sounds->getIntAttribute ("rrMode"), 1);
    const auto* s = sounds->getFirstChildElement();
    juce::StringArray names;
    for (int i = 0; i < s->getNumAttributes(); ++i)
        names.add (s->getAttributeName (i));
    EXPECT_EQ (names.joinIntoString (","), "f0,bpm0,rrMode,f1,bpm1,rrLayer");
    EXPECT_EQ (s->getStringAttribute ("f0"), "Kit/kick.wav"); // inside the library: relative
    EXPECT_EQ (s->getStringAttribute ("f1"), samples.getFolder().getChildFile ("Outside/kick-2.wav").getFullPathName());
    EXPECT_EQ (s->getIntAttribute ("bpm1"), 120);
    // The remaining settings of a sound travel as the element's text, which must be the very blob
    // the sound itself produces.
    EXPECT_EQ (s->getAllSubText(), layer->sounds[0]->saveToBlob());

    auto loaded = makeLayer();
    loaded->loadFromXml (*element, {});
    ASSERT_EQ (loaded->sounds.size(), 2u);
    // Saving the loaded layer again and comparing the whole text covers the fields that have no
    // assertion of their own, such as the key ranges and the loop switch.
    EXPECT_EQ (saved (*loaded)->toString(), element->toString());
}

TEST_F (LayerFixture, ProcessorStateKeepsTheLayersSounds)
{
    auto& live = manager().getModel().getLiveState().getLayer (1);
    live.addSound (describe ({ writeSample ("Library/a.wav"), writeSample ("Library/b.wav") }), 0, 0, true);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

    auto& restored = manager().getModel().getLiveState().getLayer (1);
    // Restoring puts new layer objects into the live state. The reference taken before it must not
    // be used to reach the layer afterwards; here only its address is compared.
    ASSERT_NE (&restored, &live);
    ASSERT_EQ (restored.sounds.size(), 1u);
    EXPECT_EQ (restored.sounds[0]->entries.size(), 2u);
    EXPECT_TRUE (restored.touched);

    // A second save has to give the same bytes, so a host that compares states sees no change
    // after a plain restore.
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    EXPECT_EQ (again, chunk);
}

// A sample that turned into bytes that are not audio is left out as a missing one is: the rest of
// the state loads, and the file stays as it is.
TEST_F (LayerFixture, StateSampleThatIsNotAudioLeavesOnlyItsSoundOutAndTheFileAsItWas)
{
    auto& live = manager().getModel().getLiveState().getLayer (1);
    const auto kept = writeSample ("Library/kept.wav");
    const auto spoilt = writeSample ("Library/spoilt.wav");
    // The intact sound comes first and the spoilt one second; both are saved as normal, since the
    // file is only overwritten after the chunk exists.
    live.addSound (describe ({ kept }), 0, 0, true);
    live.addSound (describe ({ spoilt }), 0, 0, true);
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    // A fixed seed makes the noise the same on each run, so the test cannot now and then produce
    // something a reader accepts as audio.
    juce::MemoryBlock noise (65536);
    juce::Random (75).fillBitsRandomly (noise.getData(), noise.getSize());
    ASSERT_TRUE (spoilt.replaceWithData (noise.getData(), noise.getSize()));

    QFProcessor restoring; // its pool has nothing open yet
    restoring.getManager().getLibraryManager().libraryPath = library;
    restoring.setStateInformation (chunk.getData(), (int) chunk.getSize());

    const auto& restored = restoring.getManager().getModel().getLiveState().getLayer (1);
    ASSERT_EQ (restored.sounds.size(), 1u);
    EXPECT_EQ (restored.sounds[0]->entries.front().file.getFile(), kept);
    // Leaving the sound out is silent: no popup may appear while a host restores its state.
    EXPECT_TRUE (restoring.getManager().getPopupController().getMessages().empty());
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (spoilt.loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, noise);
}

TEST_F (LayerFixture, SoundEntriesAreReadInIndexOrderWithBothSeparators)
{
    const auto kick = writeSample ("Library/Kit/kick.wav");
    const auto snare = writeSample ("Library/Kit/snare.wav");
    juce::XmlElement sounds ("Sounds");
    auto* s = sounds.createNewChildElement ("S");
    s->setAttribute ("f1", "Kit\\snare.wav"); // sample 1 named first, with the other system's separator
    s->setAttribute ("bpm1", 99);
    s->setAttribute ("rrLayer", 0);
    s->setAttribute ("f", "Kit/kick.wav"); // "f" alone is sample 0
    s->setAttribute ("bpm0", 131);
    s->setAttribute ("rrMode", 2);

    // The entry number comes from the attribute's name and not from its position, and each tempo
    // must follow its own file. Were the attributes taken as they come, the snare at 99 would
    // become entry 0.
    auto layer = makeLayer();
    layer->loadSounds (sounds);
    ASSERT_EQ (layer->sounds.size(), 1u);
    const auto& sound = *layer->sounds[0];
    ASSERT_EQ (sound.entries.size(), 2u);
    EXPECT_EQ (sound.entries[0].file.getFile(), kick);
    EXPECT_EQ (sound.entries[0].bpm.load(), 131);
    EXPECT_EQ (sound.entries[1].file.getFile(), snare);
    EXPECT_EQ (sound.entries[1].bpm.load(), 99);
    EXPECT_EQ (sound.sampleRoundRobinMode.load(), 2);
    // No record: the description's defaults, repitch among them.
    EXPECT_EQ (sound.repitchMode.load(), QFRepitchMode::repitch);
    EXPECT_EQ (sound.keyRange.load(), juce::Range<int> (0, 127));
}

TEST_F (LayerFixture, ASoundTakesTheEntriesWithTheLowestIndicesUpToWhatTheEditorMakes)
{
    // Twelve entries named in a shuffled order, each with its own tempo; the last four point at
    // files that do not exist, which would drop the whole sound were they opened.
    constexpr int numNamed = 12;
    const int order[numNamed] = { 11, 3, 0, 7, 9, 1, 4, 10, 6, 2, 8, 5 };
    juce::XmlElement sounds ("Sounds");
    auto* s = sounds.createNewChildElement ("S");
    for (const int index : order)
    {
        const auto name = "Library/entry" + juce::String (index) + ".wav";
        // Files are written just for the indices that should be kept. If a higher index were
        // opened, its missing file would cost the sound and the size check below would fail.
        if (index < QFSamplerSound::maxSampleEntries)
            writeSample (name);
        // Removes the "Library/" part, because references are stored relative to the library while
        // writeSample works from its parent folder.
        s->setAttribute ("f" + juce::String (index), name.fromFirstOccurrenceOf ("/", false, false));
        s->setAttribute ("bpm" + juce::String (index), 100 + index);
    }

    auto layer = makeLayer();
    layer->loadSounds (sounds);
    ASSERT_EQ (layer->sounds.size(), 1u);
    const auto& entries = layer->sounds[0]->entries;
    ASSERT_EQ (entries.size(), (size_t) QFSamplerSound::maxSampleEntries);
    for (int index = 0; index < QFSamplerSound::maxSampleEntries; ++index)
    {
        EXPECT_EQ (entries[(size_t) index].file.getFile().getFileName(), "entry" + juce::String (index) + ".wav");
        EXPECT_EQ (entries[(size_t) index].bpm.load(), 100 + index);
    }
    EXPECT_EQ (pool().getNumHandles(), QFSamplerSound::maxSampleEntries) << "the others are never opened";
}

TEST_F (LayerFixture, SampleReferencesResolveAgainstTheLibrary)
{
    const auto separator = juce::File::getSeparatorString();
    // Both separators must lead to the same file, so a document saved on one system opens on
    // another. A full path is used as it is, and an empty reference gives an empty file instead of
    // the library folder.
    EXPECT_EQ (groups().getSampleFile ("Imported Samples/Kit/kick.wav").getFile(),
               library.getChildFile ("Imported Samples").getChildFile ("Kit").getChildFile ("kick.wav"));
    EXPECT_EQ (groups().getSampleFile ("Imported Samples\\Kit\\kick.wav").getFile(),
               library.getChildFile ("Imported Samples").getChildFile ("Kit").getChildFile ("kick.wav"));
    EXPECT_EQ (groups().getSampleFile ("/data/full/path.wav").getFullPathName(), "/data/full/path.wav");
    EXPECT_TRUE (groups().getSampleFile ({}).isEmpty());

    // The backslash before an archive's entry name stays: it names the entry, not a folder.
    EXPECT_EQ (groups().getSampleFile ("Packs\\Drums\\samples.pmsample\\kick.wav").getFullPathName(),
               library.getFullPathName() + separator + "Packs" + separator + "Drums" + separator
                   + "samples.pmsample\\kick.wav");
}

//==================================================================================================
TEST_F (LayerFixture, UntouchedGroupLayerLeavesItsSoundsToTheGroup)
{
    // Group sounds are stored once, in the group document. A layer that has not changed them saves
    // just its other data and fetches them by group id on loading.
    auto source = makeLayer();
    source->addSound (describe ({ writeSample ("Library/g1.wav") }), 0, 0, false);
    source->addSound (describe ({ writeSample ("Library/g2.wav") }), 0, 0, false);
    writeGroup ("GStrings", *source);

    auto layer = makeLayer();
    ASSERT_TRUE (groups().loadGroupWithName ("GStrings", *layer, false));
    EXPECT_EQ (layer->sounds.size(), 2u);
    EXPECT_FALSE (layer->touched);
    EXPECT_EQ (groups().getGroupName (0), "GStrings");

    // State and preset leave the sounds out, as the group can supply them again. History keeps
    // them, so going back a step does not depend on the group file still being the same.
    EXPECT_EQ (saved (*layer, QFSerializationMode::state)->getChildByName ("Sounds"), nullptr);
    EXPECT_EQ (saved (*layer, QFSerializationMode::preset)->getChildByName ("Sounds"), nullptr);
    EXPECT_NE (saved (*layer, QFSerializationMode::history)->getChildByName ("Sounds"), nullptr);

    // Loading such a layer asks the group for its sounds.
    const auto element = saved (*layer);
    auto loaded = makeLayer();
    Recorder recorder;
    loaded->listeners.add (&recorder);
    loaded->loadFromXml (*element, "GStrings");
    EXPECT_EQ (loaded->sounds.size(), 2u);
    EXPECT_FALSE (loaded->touched);
    // The listener must hear about the sounds last, once the group's list is in place; a view that
    // redraws on this event then shows the final content.
    EXPECT_EQ (recorder.events.back(), "sounds");
    loaded->listeners.remove (&recorder);

    layer->touched = true; // an edit: the sounds now differ from the group's
    EXPECT_NE (saved (*layer)->getChildByName ("Sounds"), nullptr);
}

TEST_F (LayerFixture, DocumentSoundsLoadTouchedAndRecordTheGroupName)
{
    // This source has no group name, so its sounds are saved although it is untouched. Sounds
    // found in the document win over the named group, which need not exist, and they mark the
    // layer as touched because they may differ from the group's.
    auto source = makeLayer();
    source->addSound (describe ({ writeSample ("Library/d.wav") }), 0, 0, false);
    const auto element = saved (*source);

    auto layer = makeLayer();
    Recorder recorder;
    layer->listeners.add (&recorder);
    layer->loadFromXml (*element, "GOld");
    layer->listeners.remove (&recorder);

    EXPECT_TRUE (layer->touched);
    EXPECT_EQ (groups().getGroupName (0), "GOld");
    // The sequence is part of what is checked: the sound list is reported both before and after
    // the layer, and the group name comes last. Adding or moving a notification in the load path
    // breaks this line.
    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "sounds", "layer", "sounds", "group" }));
    EXPECT_NE (saved (*layer)->getChildByName ("Sounds"), nullptr); // touched: written despite the group
}

TEST_F (LayerFixture, MissingGroupKeepsTheSoundsAndReportsTheName)
{
    // The document names a group but holds no sounds, so loading has to ask for the group file,
    // which was never written. The current sounds stay, and the slot's name is cleared so the
    // layer does not claim a group it did not load.
    auto layer = makeLayer();
    layer->addSound (describe ({ writeSample ("Library/keep.wav") }), 0, 0, false);
    groups().setGroupName (0, "GGone");

    juce::XmlElement element ("L");
    layer->loadFromXml (element, "GGone");
    EXPECT_EQ (layer->sounds.size(), 1u);
    EXPECT_EQ (groups().getGroupName (0), "");
    const auto& messages = manager().getPopupController().getMessages();
    ASSERT_FALSE (messages.empty());
    EXPECT_EQ (messages.back().type, QFPopupType::failedToLoadGroup);
    // The message shows the name without the leading "G" of the id: "GGone" becomes "Gone".
    EXPECT_EQ (messages.back().text, "Gone");

    // A group id that would reach outside the Groups folder names no file.
    EXPECT_EQ (groups().getGroupFile ("G../../settings"), juce::File());
}

TEST_F (LayerFixture, PreviewLayerBuildsOnlyMiddleCSoundsAndLeavesTheLiveGroupName)
{
    auto source = makeLayer();
    // Middle C is note 60 and the end of a juce::Range is exclusive. So 36 to 48 misses it, 48 to
    // 72 holds it, and 50 to 60 stops at 59 and is the edge case.
    source->addSound (describe ({ writeSample ("Library/low.wav") }, { 36, 48 }), 0, 0, false);
    source->addSound (describe ({ writeSample ("Library/mid.wav") }, { 48, 72 }), 0, 0, false);
    source->addSound (describe ({ writeSample ("Library/edge.wav") }, { 50, 60 }), 0, 0, false);
    const auto element = saved (*source);

    groups().setGroupName (0, "GLive");
    auto preview = makeLayer (QFLayer::previewMode);
    preview->loadFromXml (*element, "GPreset");
    ASSERT_EQ (preview->sounds.size(), 1u);
    EXPECT_EQ (preview->sounds[0]->keyRange.load(), juce::Range<int> (48, 72));
    EXPECT_EQ (preview->sounds[0]->thumbnail, nullptr); // only live sounds draw a waveform
    EXPECT_EQ (groups().getGroupName (0), "GLive");

    // The same element in live mode builds all three sounds and does record the group name, which
    // shows that the mode made the difference and not the document.
    auto live = makeLayer();
    live->loadFromXml (*element, "GPreset");
    EXPECT_EQ (live->sounds.size(), 3u);
    EXPECT_NE (live->sounds[0]->thumbnail, nullptr);
    EXPECT_EQ (groups().getGroupName (0), "GPreset");
}

TEST_F (LayerFixture, LoadingBuildsNoWaveformUntilAViewAsksForIt)
{
    auto source = makeLayer();
    source->addSound (describe ({ writeSample ("Library/a.wav") }, { 36, 48 }), 0, 0, false);
    source->addSound (describe ({ writeSample ("Library/b.wav") }, { 48, 60 }), 0, 0, false);
    const auto element = saved (*source);

    auto live = makeLayer();
    live->loadFromXml (*element, "GPreset");
    ASSERT_EQ (live->sounds.size(), 2u);
    // A thumbnail learns its length the moment it is given a file, before its thread decodes
    // anything, so a length of 0 shows no file was handed over, however slow that thread is.
    for (auto& sound : live->sounds)
    {
        // Reads the thumbnail member directly. Calling getThumbnail here would itself hand over
        // the file and defeat the check.
        EXPECT_EQ (sound->thumbnail->getTotalLength(), 0.0) << "no file given to a waveform at load";
        EXPECT_EQ (sound->thumbnail->getNumSamplesFinished(), 0) << "nothing decoded for a waveform at load";
    }

    auto* viewed = live->sounds[1]->getThumbnail();
    ASSERT_NE (viewed, nullptr);
    EXPECT_GT (viewed->getTotalLength(), 0.0);
    // Decoding runs on another thread, so the test waits for it. The other sound is checked
    // afterwards, once there has been time for a wrongly started load to show.
    EXPECT_TRUE (testsupport::waitFor ([viewed] { return viewed->isFullyLoaded(); }));
    EXPECT_EQ (live->sounds[0]->thumbnail->getTotalLength(), 0.0);
    EXPECT_EQ (live->sounds[0]->thumbnail->getNumSamplesFinished(), 0);

    auto* viewedLater = live->sounds[0]->getThumbnail();
    EXPECT_TRUE (testsupport::waitFor ([viewedLater] { return viewedLater->isFullyLoaded(); }));
}

//==================================================================================================
TEST_F (LayerFixture, SoundIsBuiltOnlyWhenEveryFileOpens)
{
    auto layer = makeLayer();
    const auto good = writeSample ("Library/good.wav");
    const auto notAudio = samples.getFolder().getChildFile ("Library/text.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("not audio"));

    // The good file is opened before the bad one fails, so this also tests the way back: the
    // handle already taken must be returned and no half-built sound may stay in the list.
    layer->addSound (describe ({ good, good.getSiblingFile ("missing.wav") }), 0, 0, false);
    layer->addSound (describe ({ good, notAudio }), 0, 0, false);
    layer->addSound (QFSoundDescription {}, 0, 0, true); // no file at all
    EXPECT_TRUE (layer->sounds.empty());
    EXPECT_EQ (pool().getNumHandles(), 0); // the handles already taken went back
    // The last call asked for the layer to be marked as touched, and that happens even though no
    // sound came of it.
    EXPECT_TRUE (layer->touched);

    // The layer has a single round-robin layer, so the requested 5 becomes 0. Naming the same file
    // twice still counts as two handles, one for each entry, and both go back when the layer is
    // destroyed.
    layer->addSound (describe ({ good, good }), 0, 5, false); // round-robin layer limited to the layer's
    ASSERT_EQ (layer->sounds.size(), 1u);
    EXPECT_EQ (layer->sounds[0]->roundRobinLayer.load(), 0);
    EXPECT_EQ (pool().getNumHandles(), 2);
    layer.reset();
    EXPECT_EQ (pool().getNumHandles(), 0);
}

TEST_F (LayerFixture, StoredRoundRobinCountsAreLimited)
{
    // The count is kept between 1 and 8, and a sound's index between 0 and the count minus one.
    // With the stored index 50, a count of 1000 gives 8 and index 7, a count of 3 gives index 2,
    // and 0 or -4 give 1 and index 0.
    for (const auto& [stored, expected] : { std::pair { "0", 1 }, { "-4", 1 }, { "1000", 8 }, { "3", 3 } })
    {
        juce::XmlElement sounds ("Sounds");
        sounds.setAttribute ("rrLayers", stored);
        auto* s = sounds.createNewChildElement ("S");
        s->setAttribute ("f0", writeSample ("Library/one.wav").getFullPathName());
        s->setAttribute ("rrLayer", 50);

        auto layer = makeLayer();
        layer->loadSounds (sounds);
        EXPECT_EQ (layer->roundRobinLayers.load(), expected) << stored;
        ASSERT_EQ (layer->sounds.size(), 1u);
        EXPECT_EQ (layer->sounds[0]->roundRobinLayer.load(), expected - 1) << stored;
    }
}

TEST_F (LayerFixture, RemovingARoundRobinLayerMovesTheOthersDown)
{
    struct Case
    {
        int removed, selectedBefore, selectedAfter;
        std::vector<int> rootNotes, roundRobinLayers;
    };
    // The sounds start as 40, 41, 42 and 43 on round-robin layers 0, 1, 2 and 1. Removing 1 drops
    // 41 and 43 and moves 42 from 2 to 1; removing 0 drops 40 and moves the others down by one.
    // The selection follows its layer down, moves to the new last one if it was the removed last,
    // and stays put when it is below the removed one.
    const Case cases[] = {
        { 1, 2, 1, { 40, 42 }, { 0, 1 } },        // below the selected one
        { 2, 2, 1, { 40, 41, 43 }, { 0, 1, 1 } }, // the selected last one
        { 0, 1, 0, { 41, 42, 43 }, { 0, 1, 0 } },
        { 1, 0, 0, { 40, 42 }, { 0, 1 } },
    };

    for (const auto& c : cases)
    {
        auto layer = makeRoundRobinLayer();
        layer->selectedRoundRobinLayer = c.selectedBefore;
        auto& selection = layer->getSoundListOperations().selection;
        // Selects all sounds first. The selection holds plain pointers, so removal has to take
        // each destroyed sound out of it as well as out of the list.
        for (auto& sound : layer->sounds)
            selection.insert (sound.get());

        Recorder recorder;
        layer->listeners.add (&recorder);
        layer->removeRoundRobinLayer (c.removed);
        layer->listeners.remove (&recorder);

        EXPECT_EQ (layer->roundRobinLayers.load(), 2) << c.removed;
        EXPECT_EQ (layer->selectedRoundRobinLayer, c.selectedAfter) << c.removed;
        EXPECT_EQ (rootNotesOf (*layer), c.rootNotes) << c.removed;
        EXPECT_EQ (roundRobinLayersOf (*layer), c.roundRobinLayers) << c.removed;
        EXPECT_EQ (selection.size(), layer->sounds.size()) << c.removed; // no pointer to a destroyed sound
        EXPECT_EQ (pool().getNumHandles(), (int) layer->sounds.size()) << c.removed;
        EXPECT_TRUE (layer->touched);
        EXPECT_EQ (recorder.events, (std::vector<juce::String> { "layer", "sounds" }));
    }

    // The last remaining round-robin layer cannot be removed, and an index past the end changes
    // nothing. Both calls leave the sounds as they were.
    auto single = makeLayer();
    single->addSound (describe ({ writeSample ("Library/only.wav") }), 0, 0, false);
    single->removeRoundRobinLayer (0);
    EXPECT_EQ (single->sounds.size(), 1u);
    auto layer = makeRoundRobinLayer();
    layer->removeRoundRobinLayer (3); // no such round-robin layer
    EXPECT_EQ (layer->sounds.size(), 4u);
}

TEST_F (LayerFixture, SoundListChangesWaitForTheAudioCallback)
{
    // A stand-in for the audio thread: under the callback lock it walks the sound list and reads
    // every sound, as the synthesisers do. Run under AddressSanitizer, a sound destroyed while
    // still reachable shows up as a use after free.
    auto layer = makeRoundRobinLayer();
    std::atomic<bool> running { true };
    std::atomic<long> reads { 0 };
    juce::Array<juce::File> files;
    for (int i = 0; i < 3; ++i)
        files.add (writeSample ("Library/rr" + juce::String (i) + ".wav"));

    std::thread audio (
        [&]
        {
            while (running)
            {
                // Taken anew for each walk, so the list cannot change halfway through one, while
                // the main thread gets its turn in between.
                const juce::ScopedLock sl (processor.getCallbackLock());
                for (const auto& sound : layer->sounds)
                    reads += sound->keyRange.load().getLength() + sound->roundRobinLayer;
            }
        });

    for (int round = 0; round < 20; ++round)
    {
        // Each round sets the count back to 3, or the new sounds would all be limited to layer 0.
        // Both removals together always take out round-robin layer 0, where the survivors of the
        // round before sit, so the list does not grow over the 20 rounds.
        layer->roundRobinLayers = 3;
        for (int i = 0; i < 3; ++i)
            layer->addSound (describe ({ files[i] }), 0, i, false);
        layer->removeRoundRobinLayer (round % 3);
        layer->removeRoundRobinLayer (0);
    }
    // The thread must be joined before the list is read without the lock and before the captured
    // locals go away. Keep fatal assertions out of the part above: returning with the thread still
    // running would end the program.
    running = false;
    audio.join();

    EXPECT_EQ (layer->roundRobinLayers.load(), 1);
    for (const auto& sound : layer->sounds)
        EXPECT_EQ (sound->roundRobinLayer.load(), 0);
    EXPECT_EQ (pool().getNumHandles(), (int) layer->sounds.size());
}

TEST_F (LayerFixture, RemovingARoundRobinLayerWhileItsVoicesSoundIsSafe)
{
    // The live layer plays its round-robin sounds on an audio thread, under the callback lock as a
    // host holds it, while the message thread removes round-robin layers and adds their sounds
    // back. Under AddressSanitizer a voice that still played a destroyed sound would show.
    processor.prepareToPlay (44100.0, 512);
    auto& layer = manager().getModel().getLiveState().getLayer (0);
    juce::Array<juce::File> files;
    for (int i = 0; i < 3; ++i)
        files.add (writeSample ("Library/playing" + juce::String (i) + ".wav", 44100));

    std::atomic<bool> running { true };
    std::atomic<bool> allFinite { true };
    std::atomic<int> soundingBlocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
            for (int block = 0; running; ++block)
            {
                juce::MidiBuffer midi;
                // Each block starts one note, cycling through 40 to 63 at a moving sample offset.
                // No note-off is ever sent, so voices are likely to be sounding at the moment
                // their sound is removed.
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 24, (juce::uint8) 100), block % 512);
                {
                    const juce::ScopedLock sl (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    if (! std::isfinite (buffer.getMagnitude (channel, 0, 512)))
                        allFinite = false;
                if (buffer.getMagnitude (0, 0, 512) > 0.0f)
                    ++soundingBlocks;
                // Sleeps outside the lock's scope, so the main thread gets a chance to take it.
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });

    for (int round = 0; round < 20; ++round)
    {
        layer.roundRobinLayers = 3;
        for (int i = 0; i < 3; ++i)
            layer.addSound (describe ({ files[i] }), 0, i, false);
        // Gives the audio thread time for some blocks with the new sounds. Without the pause they
        // could be gone before any voice had picked them up.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        layer.removeRoundRobinLayer (round % 3);
        layer.removeRoundRobinLayer (0);
    }
    running = false;
    audio.join();

    EXPECT_TRUE (allFinite);
    // Guards the test itself: if everything stayed silent, the removals would have met no playing
    // voice and the other checks would prove little.
    EXPECT_GT (soundingBlocks.load(), 0) << "the sounds played while they were removed";
    auto& synthesiser = layer.getRenderer().getSynthesiser();
    for (int i = 0; i < QFSynthesiser::numVoices; ++i)
    {
        // A voice may be idle or hold a sound that is still in the list. Just the addresses are
        // compared, so a stale pointer is reported as a failure without being followed.
        const auto* playing = synthesiser.getSamplerVoice (i).getSound();
        EXPECT_TRUE (
            playing == nullptr
            || std::any_of (layer.sounds.begin(), layer.sounds.end(), [&] (auto& s) { return s.get() == playing; }))
            << "voice " << i;
    }
    EXPECT_EQ (pool().getNumHandles(), (int) layer.sounds.size());
}

TEST_F (LayerFixture, VisibleKeyRangeKeepsItsOrder)
{
    // The start may not pass the end. Whichever edge is set wins and pushes the other along: from
    // 39 to 86, a start of 90 lifts the end to 90, and an end of 20 then pulls the start down to
    // 20.
    auto layer = makeLayer();
    EXPECT_EQ (layer->visibleKeyStart, 39);
    EXPECT_EQ (layer->visibleKeyEnd, 86);
    layer->setVisibleKeyStart (90);
    EXPECT_EQ (layer->visibleKeyEnd, 90);
    layer->setVisibleKeyEnd (20);
    EXPECT_EQ (layer->visibleKeyStart, 20);
    EXPECT_EQ (layer->visibleKeyEnd, 20);
}
