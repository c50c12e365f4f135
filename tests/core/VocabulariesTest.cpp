/*
 * Pins the word lists, tag texts, colours, process identifier and embedded noise recordings that
 * the program offers as constants and small lookups. The vocabulary and colour tests compare them
 * with literal values, so a reordered list or a changed shade shows up here. The process identity
 * tests work across processes: one prints the identifier, and the other starts this same program
 * twice, picks the printed value out of its output and compares the runs. The recordings are
 * checked by opening them with JUCE's FLAC reader, not by their bytes.
 */
#include "core/QFColours.h"
#include "core/QFLibraryVocabulary.h"
#include "core/QFMusicalVocabulary.h"
#include "core/QFNoiseRecordings.h"
#include "core/QFProcessIdentity.h"
#include "core/QFTargetVocabulary.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

TEST (MusicalVocabulary, ListsHoldTheirWordsAtTheirPositions)
{
    using namespace QFMusicalVocabulary;
    ASSERT_EQ (syncRateNames.size(), 9);
    EXPECT_EQ (syncRateNames[0], "1/16"); // rate menu item 1
    EXPECT_EQ (syncRateNames[8], "16");   // rate menu item 9
    EXPECT_EQ (transposeNames.joinIntoString (" "), "-24 -12 0 12 24");
    EXPECT_EQ (octaveNames.joinIntoString (" "), "-2 -1 0 1 2");
    ASSERT_EQ (noteNames.size(), 12);
    EXPECT_EQ (noteNames[1], "C#");
    EXPECT_EQ (noteNames[11], "B");
    EXPECT_EQ (arpRowNames.joinIntoString (" "), "VOLUME OCTAVE PAN DENSITY");
}

TEST (LibraryVocabulary, TagTextsOfGenresAndCategories)
{
    using namespace QFLibraryVocabulary;
    ASSERT_EQ (genreNames.size(), numGenres);
    ASSERT_EQ (soundCategoryNames.size(), numSoundCategories);
    ASSERT_EQ (soundCategoryImageKeys.size(), numSoundCategories);

    struct Case
    {
        int tag;
        const char* text;
    };
    // Tags 0 to 67 are genres and 128 to 141 are sound categories, whose index is the tag less
    // 128, so tag 130 is category 2. The cases sit at the edges of both ranges: 68, 127, 142, 255
    // and -1 must give an empty text, not a neighbour's word.
    const Case cases[] = {
        { 0, "-" },      { 18, "Dubstep" },       { 19, "Disco" },  { 67, "World" }, { 68, "" },  { 127, "" },
        { 128, "Bass" }, { 130, "Drums & Perc" }, { 141, "Loops" }, { 142, "" },     { 255, "" }, { -1, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (getTagText (c.tag), c.text) << c.tag;

    // Image keys run parallel to the category names, so index 2 belongs to tag 130 and index 13 to
    // tag 141.
    EXPECT_EQ (soundCategoryImageKeys[2], "Sounds_Menu_DRUMS_PERC");
    EXPECT_EQ (soundCategoryImageKeys[13], "Sounds_Menu_LOOPS");
}

TEST (TargetVocabulary, LabelsThatModulationParsesEndInLayer)
{
    const auto& labels = QFTargetVocabulary::modulationTargetLabels;
    EXPECT_EQ (labels.volumeMaster, "VOLUME MASTER");
    EXPECT_EQ (labels.modulationWheel, "MODULATION WHEEL");
    EXPECT_EQ (labels.fineLayer, "FINE LAYER");
    // A layer's number follows its label after a space, which is why the label itself must end in
    // LAYER.
    EXPECT_EQ (labels.arpSwingLayer + " 2", "ARP SWING LAYER 2");
}

TEST (ColourCopies, TakeThePaletteValuesAndGuardTheChipTable)
{
    EXPECT_EQ (QFColours::textEditorBackground.getARGB(), 0xff25252fu);
    EXPECT_EQ (QFColours::textEditorOutline, QFColours::buttonFill);
    EXPECT_EQ (QFColours::valueBoxFill, QFColours::buttonFill);
    EXPECT_EQ (QFColours::soundEditorBackground.getARGB(), 0xff1c1c23u);

    ASSERT_EQ (QFColours::layerColours.size(), 5);
    EXPECT_EQ (QFColours::getLayerColour (0).getARGB(), 0xffa14dffu);
    EXPECT_EQ (QFColours::getLayerColour (4).getARGB(), 0xff70cf97u);
    // Index 5 is one past the last colour. An index off either end answers with 0, fully
    // transparent, and must not read outside the table.
    EXPECT_EQ (QFColours::getLayerColour (5).getARGB(), 0u);
    EXPECT_EQ (QFColours::getLayerColour (-1).getARGB(), 0u);
}

namespace
{
bool isLowerCaseHex (const juce::String& text)
{
    // The length check also rejects the empty string, which containsOnly accepts and which
    // uuidOfAnotherRun returns when the child cannot start or prints no identifier.
    return text.length() == 32 && text.containsOnly ("0123456789abcdef");
}

/** The identifier of a fresh run of this test program. */
juce::String uuidOfAnotherRun()
{
    juce::ChildProcess child;
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // The filter limits the child to the test that prints the identifier. Without it the child
    // would also run the test that calls this function, and would start children of its own
    // without end.
    if (! child.start (juce::StringArray { program, "--gtest_filter=ProcessIdentity.IsThirtyTwoLowerCaseHexDigits" }))
        return {};
    const auto output = child.readAllProcessOutput();
    // The identifier is followed by more test output, so only the 32 characters after "uuid=" are
    // kept.
    return output.fromFirstOccurrenceOf ("uuid=", false, false).substring (0, 32);
}
} // namespace

TEST (ProcessIdentity, IsThirtyTwoLowerCaseHexDigits)
{
    EXPECT_TRUE (isLowerCaseHex (QFProcessIdentity::processUuid)) << QFProcessIdentity::processUuid;
    // Read by the test below from other runs of this program.
    std::cout << "uuid=" << QFProcessIdentity::processUuid << std::endl;
}

TEST (ProcessIdentity, DiffersBetweenRunsOfTheProgram)
{
    const auto first = uuidOfAnotherRun();
    const auto second = uuidOfAnotherRun();
    EXPECT_TRUE (isLowerCaseHex (first)) << first;
    EXPECT_TRUE (isLowerCaseHex (second)) << second;
    EXPECT_NE (first, second);
    EXPECT_NE (first, QFProcessIdentity::processUuid);
}

TEST (NoiseRecordings, FifteenEmbeddedStereo48kHz24BitFlacFiles)
{
    juce::FlacAudioFormat flac;
    for (int index = 0; index < QFNoiseRecordings::numRecordings; ++index)
    {
        const auto& recording = QFNoiseRecordings::embeddedRecordings[(size_t) index];
        ASSERT_NE (recording.data, nullptr) << index;
        // The false makes the stream read the embedded bytes in place instead of copying them. The
        // true deletes the stream if the format refuses it; on success the reader owns it.
        std::unique_ptr<juce::AudioFormatReader> reader (
            flac.createReaderFor (new juce::MemoryInputStream (recording.data, (size_t) recording.size, false), true));
        ASSERT_NE (reader, nullptr) << index;
        EXPECT_EQ (reader->numChannels, 2u) << index;
        EXPECT_EQ (reader->sampleRate, 48000.0) << index;
        EXPECT_EQ (reader->bitsPerSample, 24u) << index;
        const double seconds = (double) reader->lengthInSamples / reader->sampleRate;
        // At 48 kHz these bounds allow 16320 to 611040 samples.
        EXPECT_GE (seconds, 0.34) << index;
        EXPECT_LE (seconds, 12.73) << index;
    }
}
