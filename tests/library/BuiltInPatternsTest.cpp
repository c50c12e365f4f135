/*
 * Compares the embedded pattern files with a table of expected names, lengths, modes and step
 * lengths. Each row's name leads to a resource, whose text is parsed into a document and loaded
 * into an arpeggiator engine. The tests check each stage on the way, and one writes the engine
 * back to text and compares that with the embedded bytes. A change to a pattern file, to the
 * attribute order or to the table therefore shows up here.
 */
#include "core/QFDocumentTypes.h"
#include "performance/ArpFixture.h"

#include <QFPatternData.h>

#include <set>
#include <tuple>

using namespace arptest;
using Mode = QFArpeggiatorMode;

namespace
{
struct BuiltInPattern
{
    const char* name;
    int sequencerLength;
    Mode mode;
    QFNoteLength stepLength;
};

constexpr auto sixteenth = QFNoteLength::sixteenth;
constexpr auto eighth = QFNoteLength::eighth;

// The size is fixed: a missing row would compile and leave an entry with a null name. The row
// count is also compared with the number of embedded resources, so a new pattern file needs a new
// row and a larger size.
const std::array<BuiltInPattern, 20> builtInPatterns { {
    { "Analog Clock", 16, Mode::random, sixteenth },   { "Analog Ladder", 8, Mode::random, sixteenth },
    { "Binary Blossom", 8, Mode::random, eighth },     { "Chromatic Drift", 4, Mode::random, eighth },
    { "Floating Glass", 8, Mode::random, sixteenth },  { "Grid Runner", 16, Mode::random, sixteenth },
    { "Horizon Move", 32, Mode::random, sixteenth },   { "Neon Cascade", 16, Mode::random, eighth },
    { "Pixel Bounce", 8, Mode::random, sixteenth },    { "Polysix Bounce", 16, Mode::random, sixteenth },
    { "Pulse Runner", 16, Mode::random, eighth },      { "Razor Stabs", 4, Mode::random, sixteenth },
    { "Retro Sequencer", 8, Mode::random, sixteenth }, { "Skywave Spiral", 4, Mode::random, eighth },
    { "Starlit Sequencer", 16, Mode::random, eighth }, { "Synthwave Glide", 8, Mode::random, sixteenth },
    { "Trigger Bounce", 16, Mode::random, sixteenth }, { "Triplet Drive", 24, Mode::upDown, sixteenth },
    { "Turbo Runner", 4, Mode::random, sixteenth },    { "Voltage Jump", 4, Mode::random, sixteenth },
} };

// Spaces and the dot of the file name become underscores: "Analog Clock.pmpat" is looked up as
// "Analog_Clock_pmpat".
juce::String resourceNameOf (const BuiltInPattern& pattern)
{
    return juce::String (pattern.name).replace (" ", "_") + "_pmpat";
}

/** The embedded bytes as text, empty when the lookup finds nothing. */
juce::String embeddedText (const BuiltInPattern& pattern)
{
    int size = 0;
    const char* data = QFPatternData::getNamedResource (resourceNameOf (pattern).toRawUTF8(), size);
    // The length is passed along, so the text does not depend on a terminating zero.
    return data == nullptr ? juce::String() : juce::String::fromUTF8 (data, size);
}

std::unique_ptr<juce::XmlElement> embeddedDocument (const BuiltInPattern& pattern)
{
    auto document = juce::parseXML (embeddedText (pattern));
    // A fatal assertion needs a function that returns void, so this one only records the failure
    // and can still return null. Callers that dereference the result assert on it first.
    EXPECT_NE (document, nullptr) << pattern.name << " does not parse";
    return document;
}

// Keeps the document's order, so comparing the whole list catches a missing, an extra or a moved
// attribute.
juce::StringArray attributeNamesOf (const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int index = 0; index < element.getNumAttributes(); ++index)
        names.add (element.getAttributeName (index));
    return names;
}

juce::StringArray attributeValuesOf (const juce::XmlElement& element)
{
    juce::StringArray values;
    for (int index = 0; index < element.getNumAttributes(); ++index)
        values.add (element.getAttributeValue (index));
    return values;
}

// What an engine reports for one step, without the pan. The ordering lets vectors of steps serve
// as part of a set's key, and volumes are compared exactly, with no tolerance.
struct Step
{
    float volume;
    int octaveIndex;
    int density;
    auto tied() const { return std::tie (volume, octaveIndex, density); }
    bool operator<(const Step& other) const { return tied() < other.tied(); }
    bool operator== (const Step& other) const { return tied() == other.tied(); }
};

// By default this reads all 32 steps, including those past the sequencer length. Pass that length
// as the count to get only the steps that play.
std::vector<Step> stepsOf (const QFArpEngine& engine, int count = QFArpEngine::numSteps)
{
    std::vector<Step> steps;
    for (int index = 0; index < count; ++index)
        steps.push_back (
            { engine.getVolumeForStep (index), engine.getOctIndexForStep (index), engine.getDensityForStep (index) });
    return steps;
}
} // namespace

TEST (BuiltInPatterns, EmbeddedResourcesAreExactlyTheTwentyPatternFiles)
{
    // Equal counts, together with a successful lookup for every row, mean that no further file is
    // embedded.
    EXPECT_EQ (QFPatternData::namedResourceListSize, (int) builtInPatterns.size());
    for (const auto& pattern : builtInPatterns)
    {
        SCOPED_TRACE (pattern.name);
        const auto resourceName = resourceNameOf (pattern);
        EXPECT_TRUE (embeddedText (pattern).isNotEmpty());
        EXPECT_EQ (juce::String (QFPatternData::getNamedResourceOriginalFilename (resourceName.toRawUTF8())),
                   juce::String (pattern.name) + QFDocumentTypes::patternFileExtension);
    }
    // The original file name is not a valid key. Starting at -1 shows that the failed lookup
    // itself sets the size to 0.
    int size = -1;
    EXPECT_EQ (QFPatternData::getNamedResource ("Analog Clock.pmpat", size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (BuiltInPatterns, DocumentsCarryThePatternHeaderAndThirtyTwoSteps)
{
    const juce::StringArray rootAttributes { "v",     "pv",   "sequencerActive", "sequencerLength",
                                             "swing", "mode", "stepLength" };
    const juce::StringArray stepAttributes { "volume", "pan", "octaveIndex", "density" };

    for (const auto& pattern : builtInPatterns)
    {
        SCOPED_TRACE (pattern.name);
        const auto document = embeddedDocument (pattern);
        ASSERT_NE (document, nullptr);

        EXPECT_EQ (document->getTagName(), QFDocumentTypes::patternTypeId);
        EXPECT_EQ (attributeNamesOf (*document), rootAttributes);
        // Values are compared as text, in the order of the names above. For Triplet Drive they
        // begin "1", "1.1.1", "1", "24", "0", followed by the mode and the step length as enum
        // numbers.
        EXPECT_EQ (attributeValuesOf (*document),
                   (juce::StringArray { "1", "1.1.1", "1", juce::String (pattern.sequencerLength), "0",
                                        juce::String ((int) pattern.mode), juce::String ((int) pattern.stepLength) }));

        // The marker is an empty first child and the steps are its siblings, so step n is child 1
        // + n.
        ASSERT_EQ (document->getNumChildElements(), 1 + QFArpEngine::numSteps);
        const auto* marker = document->getChildElement (0);
        EXPECT_EQ (marker->getTagName(), "sequencerSteps");
        EXPECT_EQ (marker->getNumAttributes(), 0);
        EXPECT_EQ (marker->getNumChildElements(), 0);

        for (int index = 0; index < QFArpEngine::numSteps; ++index)
        {
            SCOPED_TRACE ("step " + std::to_string (index));
            const auto* step = document->getChildElement (1 + index);
            EXPECT_EQ (step->getTagName(), "step" + juce::String (index));
            EXPECT_EQ (attributeNamesOf (*step), stepAttributes);
            EXPECT_EQ (step->getStringAttribute ("pan"), "0.0");
            // The fallbacks lie outside the accepted ranges, here -1 and below 99, so an attribute
            // that is missing fails the check and does not pass as a zero.
            const double volume = step->getDoubleAttribute ("volume", -1.0);
            EXPECT_TRUE (volume >= 0.0 && volume <= 1.0) << volume;
            const int octaveIndex = step->getIntAttribute ("octaveIndex", 99);
            EXPECT_TRUE (octaveIndex >= -2 && octaveIndex <= 2) << octaveIndex;
            const int density = step->getIntAttribute ("density", 99);
            EXPECT_TRUE (density >= 0 && density <= 4) << density;
        }
    }
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
struct BuiltInPatternLoading : ArpFixture
{
};

TEST_F (BuiltInPatternLoading, EachPatternSwitchesTheSequencerOnAndIsWrittenBackUnchanged)
{
    for (const auto& pattern : builtInPatterns)
    {
        SCOPED_TRACE (pattern.name);
        // A fresh engine for each pattern, asserted to be inactive, so that the active state found
        // later comes from this document and not from the previous one.
        renewLiveState();
        ASSERT_FALSE (arp().isActive());
        const auto document = embeddedDocument (pattern);
        ASSERT_NE (document, nullptr);

        arp().loadFromXml (document.get(), true);

        EXPECT_TRUE (arp().isSequencerActive());
        // The document has no "active" attribute; the arpeggiator counts as active once its
        // sequencer is switched on.
        EXPECT_TRUE (arp().isActive());
        EXPECT_EQ (arp().getSequencerLength(), pattern.sequencerLength);
        EXPECT_EQ (arp().getArpeggiatorMode(), pattern.mode);
        EXPECT_EQ (arp().getArpeggiatorNoteLength(), pattern.stepLength);
        EXPECT_EQ (arp().getSwing(), 0);

        // Written the way a saved pattern is, the document comes out byte for byte as embedded.
        juce::XmlElement rewritten (QFDocumentTypes::patternTypeId);
        // Attributes keep the order in which they were added and the comparison is on text, so
        // these two go in before the engine adds its own. Copying "pv" keeps the embedded 1.1.1.
        rewritten.setAttribute ("v", document->getStringAttribute ("v"));
        rewritten.setAttribute ("pv", document->getStringAttribute ("pv"));
        arp().saveToXml (rewritten, true);
        EXPECT_EQ (rewritten.toString(), embeddedText (pattern));
    }
}

TEST_F (BuiltInPatternLoading, EveryPatternPlaysItsOwnFigure)
{
    // The key is the sequencer length, the step length and the steps within that length. The mode
    // is left out, so two patterns that differ only in mode count as a repeat.
    std::set<std::tuple<int, int, std::vector<Step>>> figures;
    for (const auto& pattern : builtInPatterns)
    {
        arp().loadFromXml (embeddedDocument (pattern).get(), true);
        const auto played = stepsOf (arp(), pattern.sequencerLength);
        // The second member of insert's result is false when an equal figure is already in the
        // set.
        EXPECT_TRUE (figures.insert ({ pattern.sequencerLength, (int) pattern.stepLength, played }).second)
            << pattern.name << " repeats another pattern";
        // One step with volume above zero is enough, but it must lie within the part that plays.
        const bool sounds = std::any_of (played.begin(), played.end(), [] (const Step& s) { return s.volume > 0.0f; });
        EXPECT_TRUE (sounds) << pattern.name << " is silent";
    }
}

TEST_F (BuiltInPatternLoading, TripletDriveStartsWithAnAccentEveryThirdStep)
{
    const auto tripletDrive = std::find_if (builtInPatterns.begin(), builtInPatterns.end(),
                                            [] (const auto& p) { return juce::String (p.name) == "Triplet Drive"; });
    // Must stop the test here, because the iterator is dereferenced next.
    ASSERT_NE (tripletDrive, builtInPatterns.end());
    arp().loadFromXml (embeddedDocument (*tripletDrive).get(), true);

    const auto steps = stepsOf (arp());
    // Each entry is volume, octave index and density. Steps 0 and 3 have full volume and the two
    // after each are silent, which gives the accent on every third step.
    const std::vector<Step> opening { { 1.0f, -1, 0 }, { 0.0f, -2, 0 }, { 0.0f, -1, 0 },
                                      { 1.0f, -2, 0 }, { 0.0f, 2, 0 },  { 0.0f, 0, 0 } };
    EXPECT_EQ (std::vector<Step> (steps.begin(), steps.begin() + 6), opening);
    // Covers all 32 steps, so also the eight beyond the pattern's length of 24.
    EXPECT_TRUE (std::all_of (steps.begin(), steps.end(), [] (const Step& s) { return s.density == 0; }));
}
