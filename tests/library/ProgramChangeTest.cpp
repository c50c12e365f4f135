/*
 * Checks how MIDI bank and program numbers choose a preset: bank 0 holds the user presets, bank 1
 * the last pack, bank 2 the pack before it. The first test fills a library, selects programs
 * through the processor, then reads back the loaded key and the master volume. The second asks the
 * library for keys directly. A bank select must reach the processor before the program number it
 * applies to.
 */
#include "library/LibraryFixture.h"
#include "support/MessagePump.h"

using namespace librarytest;

namespace
{
/** Sends MIDI through the processor's input in one block. */
void sendMidi (QFProcessor& processor, std::initializer_list<juce::MidiMessage> messages)
{
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 64);
    juce::MidiBuffer midi;
    int position = 0;
    // Rising sample positions keep the messages in the order given, so a bank select precedes its
    // program change.
    for (const auto& message : messages)
        midi.addEvent (message, position++);
    processor.processBlock (buffer, midi);
}

float masterVolume (testsupport::RenderFixture& render)
{
    return render.live().getMasterEffects().getVolumePanState().volume.getStoredTyped();
}
} // namespace

TEST_F (LibraryFixture, ProgramChangeTable)
{
    for (const auto* key :
         { "UZeta", "UAlpha", "UPreset 10", "UPreset 9", "IFirst/a", "IFirst/b", "ILast/c", "ILast/a", "ILast/b" })
        writePreset (key);
    library().loadContent();
    addPack ("First", { "IFirst/b", "IFirst/a" });
    addPack ("Last", { "ILast/c", "ILast/a", "ILast/b" });

    struct Case
    {
        const char* name;
        int bank, program;
        const char* loaded; // nullptr: the initial state
    };
    const Case cases[] = {
        { "bank 0 counts the user presets in key order", 0, 1, "UAlpha" },
        { "natural order: 9 before 10", 0, 2, "UPreset 9" },
        { "bank 0 program 3", 0, 3, "UPreset 10" },
        { "last user preset", 0, 4, "UZeta" },
        { "past the user presets", 0, 5, "UBefore" },
        { "bank 1 is the last pack", 1, 3, "ILast/c" },
        { "bank 2 is the pack before it", 2, 1, "IFirst/a" },
        { "past the pack's presets", 2, 3, "UBefore" },
        { "bank beyond the packs", 3, 1, "UBefore" },
        { "program 0 installs the initial state", 1, 0, nullptr },
        { "program 0 whatever the bank", 100, 0, nullptr },
    };

    // The host's program selection, on the message thread, applies at once.
    for (const auto& c : cases)
    {
        // No preset is written as UBefore, so this key and the volume of 0.1 mark an untouched
        // state. Loading a preset or the initial state brings the volume to 0.75; a selection that
        // finds nothing leaves both marks.
        library().setLoadedPreset ("UBefore");
        render.live().getMasterEffects().getVolumePanState().volume.setStoredTyped (0.1f);
        sendMidi (render.processor, { juce::MidiMessage::controllerEvent (1, 0, c.bank) });
        render.processor.setCurrentProgram (c.program);

        EXPECT_EQ (library().getLoadedPreset(), c.loaded == nullptr ? "" : c.loaded) << c.name;
        EXPECT_FLOAT_EQ (masterVolume (render),
                         c.loaded == nullptr || c.loaded != juce::String ("UBefore") ? 0.75f : 0.1f)
            << c.name;
    }

    // A MIDI program change is applied on the message thread after the block.
    library().setLoadedPreset ("UBefore");
    // The pack was added as c, a, b but is counted in key order, so program 2 of bank 1 is
    // ILast/b.
    sendMidi (render.processor,
              { juce::MidiMessage::controllerEvent (1, 0, 1), juce::MidiMessage::programChange (1, 2) });
    EXPECT_EQ (library().getLoadedPreset(), "UBefore");
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return library().getLoadedPreset() == "ILast/b"; }));
    EXPECT_TRUE (takePopups().empty());
}

TEST_F (LibraryFixture, ProgramPresetKeysOutsideTheSetsAreEmpty)
{
    library().userPresets = { "UOne" };
    addPack ("Pack", { "IPack/x" });
    struct Case
    {
        int bank, program;
        const char* key;
    };
    // Programs count from 1. With one preset in each set, only program 1 of banks 0 and 1 has a
    // key.
    const Case cases[] = {
        { 0, 1, "UOne" }, { 1, 1, "IPack/x" }, { 0, 0, "" },  { 0, 2, "" },
        { 2, 1, "" },     { -1, 1, "" },       { 0, -1, "" }, { 1, 128, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (library().getProgramPresetKey (c.bank, c.program), c.key) << c.bank << "/" << c.program;
}
