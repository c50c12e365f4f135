/*
 * Loads, saves, removes, copies and pastes arpeggiator patterns through the library's
 * QFArpsManager and checks the pattern list, the layers' engines, the files on disk and the
 * announcements. User patterns start as files in the patterns folder and enter the list after a
 * refresh or when the pop-up opens. Loading by name then fills the engine of the layer whose panel
 * is current, together with the linked layers if that one is linked, and records the name for each
 * layer it reached. A recorder collects the listener calls as text, so one comparison covers their
 * number and order.
 */
#include "core/QFDocumentTypes.h"
#include "library/LibraryFixture.h"
#include "library/QFArpsManager.h"
#include "model/QFLayer.h"
#include "performance/QFArpEngine.h"

#include <string>
#include <vector>

using namespace librarytest;

namespace
{
// Listens for as long as it lives, so it is created after the set-up steps whose events should not
// count, and it must go before the manager does because its destructor still uses it.
struct PatternRecorder : QFArpsManager::Listener
{
    explicit PatternRecorder (QFArpsManager& a) : arps (a) { arps.listeners.add (this); }
    ~PatternRecorder() override { arps.listeners.remove (this); }

    void arpPatternCopied() override { events.push_back ("copied"); }
    void showSaveArpPanelChanged (bool shown) override { events.push_back ("save panel " + std::to_string (shown)); }
    void currentArpEnginePanelChanged (QFArpEnginesPanels panel) override
    {
        // The number is the enum's own value and counts from zero: layer2 is recorded as "panel 1"
        // and layer4 as "panel 3".
        events.push_back ("panel " + std::to_string ((int) panel));
    }
    void currentSequencerTypeChanged (QFArpSequencerType type) override
    {
        events.push_back ("lane " + std::to_string ((int) type));
    }
    void showPatternsPopupChanged (bool shown, juce::Component*) override
    {
        events.push_back ("popup " + std::to_string (shown));
    }
    void currentPatternChanged() override { events.push_back ("pattern"); }
    void patternListChanged() override { events.push_back ("list"); }

    // Hands over the log and leaves it empty, so the next call returns only what happened in
    // between. A call whose result is dropped serves to forget earlier events.
    std::vector<std::string> take() { return std::exchange (events, {}); }

    QFArpsManager& arps;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;
} // namespace

class ArpsFixture : public LibraryFixture
{
public:
    QFArpsManager& arps() { return manager().getArpsManager(); }
    // Layers count from zero here, so the panel called layer3 belongs to arp (2).
    QFArpEngine& arp (int layer) { return render.live().getLayer (layer).getArpEngine(); }

    /** A user pattern file as another instance would have saved it, with its sequencer length. */
    juce::File writeUserPattern (const juce::String& name, int sequencerLength,
                                 const juce::String& root = QFDocumentTypes::patternTypeId)
    {
        // The document has no step elements, just their marker. Tests recognise a loaded file by
        // its sequencer length, so they pick one that differs from the other patterns involved.
        juce::XmlElement document (root);
        document.setAttribute ("v", 1);
        document.setAttribute ("sequencerActive", 1);
        document.setAttribute ("sequencerLength", sequencerLength);
        document.createNewChildElement ("sequencerSteps");
        const auto file = QFArpsManager::getPatternFile (arps().getPatternsFolder(), name);
        file.getParentDirectory().createDirectory();
        document.writeTo (file);
        return file;
    }

    std::vector<juce::String> listedNames()
    {
        std::vector<juce::String> names;
        for (const auto& entry : arps().getPatterns())
            names.push_back (entry.name);
        return names;
    }

    std::vector<juce::String> builtInNames()
    {
        std::vector<juce::String> names;
        // The manager's own file list supplies both the names and their expected order. Cutting at
        // the last dot turns "Analog Clock.pmpat" into "Analog Clock".
        for (const auto* file : QFArpsManager::builtInPatternFiles)
            names.push_back (juce::String (file).upToLastOccurrenceOf (".", false, false));
        return names;
    }
};

TEST_F (ArpsFixture, BuiltInPatternsComeFirstThenUserPatternsInNaturalOrder)
{
    // Written out of order on purpose. Plain text sorting would put "Beat 10" before "Beat 2" and
    // the lower-case "beat 3" last; natural order gives Beat 2, beat 3, Beat 10.
    for (const auto* name : { "Beat 10", "beat 3", "Beat 2", "Analog Clock" })
        writeUserPattern (name, 4);
    // A file with another extension and a folder with the pattern extension must both stay out of
    // the list.
    arps().getPatternsFolder().getChildFile ("notes.txt").replaceWithText ("not a pattern");
    arps().getPatternsFolder().getChildFile ("Folder.pmpat").createDirectory();
    arps().refreshPatternList();

    auto expected = builtInNames();
    // The user's "Analog Clock" is expected as a second entry beside the built-in one, since equal
    // names are not merged.
    for (const auto* name : { "Analog Clock", "Beat 2", "beat 3", "Beat 10" })
        expected.push_back (name);
    EXPECT_EQ (listedNames(), expected);

    const auto& first = *arps().getPatterns().begin();
    EXPECT_TRUE (first.builtIn);
    // A built-in entry's source is its resource name, while a user entry's source is the file name
    // without its extension.
    EXPECT_EQ (first.source, "Analog_Clock_pmpat");
    EXPECT_EQ (std::prev (arps().getPatterns().end())->source, "Beat 10");
}

TEST_F (ArpsFixture, UserFileNamedLikeABuiltInPatternLoadsTheBuiltInOne)
{
    // Length 3 sets the user's file apart from the built-in pattern, which has 16 steps.
    const auto userFile = writeUserPattern ("Analog Clock", 3);
    const auto userBytes = userFile.loadFileAsString();
    arps().refreshPatternList();

    ASSERT_TRUE (arps().loadPattern ("Analog Clock"));
    EXPECT_EQ (arp (0).getSequencerLength(), 16);
    EXPECT_EQ (arps().getCurrentPatternNames()[0], "Analog Clock");

    // A built-in name can be neither saved nor removed, so the user's file of that name keeps its
    // text and its place: twenty built-in entries and this one make 21.
    EXPECT_FALSE (arps().savePattern ("Analog Clock"));
    arps().removePattern ("Analog Clock");
    EXPECT_EQ (userFile.loadFileAsString(), userBytes);
    EXPECT_EQ (listedNames().size(), 21u);
}

TEST_F (ArpsFixture, SavingUnderABuiltInNameInOtherLetterCaseMakesAUserPattern)
{
    arp (0).setSequencerLength (5, false);
    ASSERT_TRUE (arps().savePattern ("analog clock"));
    EXPECT_EQ (listedNames().back(), "analog clock");

    // Loading the built-in pattern first replaces the length of 5 in the engine, so the 5 found at
    // the end can only come from the saved file.
    arps().loadPattern ("Analog Clock");
    ASSERT_TRUE (arps().loadPattern ("analog clock"));
    EXPECT_EQ (arp (0).getSequencerLength(), 5);
}

TEST_F (ArpsFixture, PatternReachesTheLinkedLayersOnlyWhileTheCurrentLayerIsLinked)
{
    // The layer with index 1 stays unlinked and acts as the control in both halves of the test.
    for (const int layer : { 0, 2, 3 })
        render.live().getLayer (layer).linked.setStoredTyped (true);

    // layer3 is index 2, which is linked, so the load also reaches 0 and 3. Index 1 keeps an empty
    // name and the default length.
    arps().setCurrentArpEnginePanel (QFArpEnginesPanels::layer3);
    ASSERT_TRUE (arps().loadPattern ("Triplet Drive"));
    EXPECT_EQ (arps().getCurrentPatternNames(),
               (std::array<juce::String, 4> { "Triplet Drive", "", "Triplet Drive", "Triplet Drive" }));
    for (const int layer : { 0, 2, 3 })
        EXPECT_EQ (arp (layer).getSequencerLength(), 24) << layer;
    EXPECT_EQ (arp (1).getSequencerLength(), QFArpEngine::defaultSequencerLength);

    // The current layer is now the unlinked one, so the load stays there and the linked layers
    // keep their 24 steps and their name.
    arps().setCurrentArpEnginePanel (QFArpEnginesPanels::layer2);
    ASSERT_TRUE (arps().loadPattern ("Razor Stabs"));
    EXPECT_EQ (arps().getCurrentPatternNames(),
               (std::array<juce::String, 4> { "Triplet Drive", "Razor Stabs", "Triplet Drive", "Triplet Drive" }));
    EXPECT_EQ (arp (1).getSequencerLength(), 4);
    EXPECT_EQ (arp (0).getSequencerLength(), 24);
    EXPECT_TRUE (arp (1).isActive());
}

TEST_F (ArpsFixture, ArrowsStepThroughBuiltInThenUserPatternsAndWrapRound)
{
    writeUserPattern ("Mine A", 4);
    writeUserPattern ("Mine B", 4);
    arps().refreshPatternList();
    const auto current = [this] { return arps().getCurrentPatternNames()[0]; };

    // With no current pattern, a step forward lands on the first entry.
    arps().loadAdjacentPattern (1);
    EXPECT_EQ (current(), "Analog Clock");
    // The argument counts as a direction, not a distance: 5 moves from Analog Clock to its
    // neighbour Analog Ladder.
    arps().loadAdjacentPattern (5);
    EXPECT_EQ (current(), "Analog Ladder");
    // Voltage Jump is the last built-in pattern, so the next step enters the user patterns. Two
    // more pass Mine B and wrap to the start, and one step back wraps to the end again.
    arps().loadPattern ("Voltage Jump");
    arps().loadAdjacentPattern (1);
    EXPECT_EQ (current(), "Mine A");
    arps().loadAdjacentPattern (1);
    arps().loadAdjacentPattern (1);
    EXPECT_EQ (current(), "Analog Clock");
    arps().loadAdjacentPattern (-1);
    EXPECT_EQ (current(), "Mine B");

    // An empty name clears the current pattern. Going backwards from there starts at the last
    // entry, Mine B; had Mine B still been current, the result would be Mine A.
    arps().loadPattern ({});
    arps().loadAdjacentPattern (-3);
    EXPECT_EQ (current(), "Mine B");
}

TEST_F (ArpsFixture, PatternThatCannotBeLoadedSaysSoAndLeavesTheList)
{
    struct Case
    {
        const char* name;
        // Damages the file after it has been listed, so the failure shows up on loading and not
        // during the scan.
        std::function<void (const juce::File&)> spoil;
    };
    // These cover a missing file, a wrong root, text that does not parse, a root that differs only
    // in letter case and a document type with an entity. The upper-case document carries length 9,
    // which would show in the engine if it were accepted.
    const Case cases[] = {
        { "deleted", [] (const juce::File& file) { file.deleteFile(); } },
        { "another document", [] (const juce::File& file) { file.replaceWithText ("<Quillfen.Plinkmoor_Group/>"); } },
        { "not XML", [] (const juce::File& file) { file.replaceWithText ("\x01\x02"); } },
        { "root in other letter case",
          [] (const juce::File& file)
          {
              file.replaceWithText ("<QUILLFEN.PLINKMOOR_PATTERN v=\"1\" sequencerLength=\"9\"><sequencerSteps/>"
                                    "</QUILLFEN.PLINKMOOR_PATTERN>");
          } },
        { "entity bomb",
          [] (const juce::File& file)
          {
              file.replaceWithText ("<!DOCTYPE p [<!ENTITY a \"a\">]><Quillfen.Plinkmoor_Pattern>&a;"
                                    "</Quillfen.Plinkmoor_Pattern>");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeUserPattern ("Spoilt", 9);
        arps().refreshPatternList();
        c.spoil (file);
        // Gives the layer a known name and a length of 4 before the failing load. Clearing the
        // pop-ups and creating the recorder come after it, so that both hold only what the failure
        // causes.
        arps().loadPattern ("Razor Stabs");
        takePopups();
        PatternRecorder recorder (arps());

        EXPECT_FALSE (arps().loadPattern ("Spoilt"));

        const auto popups = takePopups();
        ASSERT_EQ (popups.size(), 1u);
        EXPECT_EQ (popups[0].type, QFPopupType::failedToLoadPattern);
        EXPECT_EQ (popups[0].text, "Spoilt");
        EXPECT_EQ (arps().getCurrentPatternNames()[0], "");
        EXPECT_EQ (listedNames(), builtInNames());
        // The spoilt entry has left the list, but the only announcement is that the current
        // pattern changed.
        EXPECT_EQ (recorder.take(), (Events { "pattern" }));
        EXPECT_EQ (arp (0).getSequencerLength(), 4); // Razor Stabs stays
    }

    EXPECT_FALSE (arps().loadPattern ("Never Listed"));
    EXPECT_EQ (takePopups().size(), 1u);
}

TEST_F (ArpsFixture, SavedPatternIsAPatternDocumentAndRemovalForgetsIt)
{
    arps().loadPattern ("Neon Cascade");
    PatternRecorder recorder (arps());
    ASSERT_TRUE (arps().savePattern ("Mine"));
    // Saving makes the new name current and adds it to the list, yet announces only the pattern
    // change.
    EXPECT_EQ (recorder.take(), (Events { "pattern" }));
    EXPECT_EQ (arps().getCurrentPatternNames()[0], "Mine");
    EXPECT_EQ (listedNames().back(), "Mine");

    const auto file = QFArpsManager::getPatternFile (arps().getPatternsFolder(), "Mine");
    const auto document = juce::parseXML (file);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), QFDocumentTypes::patternTypeId);
    EXPECT_EQ (document->getAttributeName (0), "v");
    EXPECT_EQ (document->getStringAttribute ("pv"), "1.3.5");
    EXPECT_FALSE (document->hasAttribute ("active"));
    EXPECT_EQ (document->getChildElement (0)->getTagName(), "sequencerSteps");
    // The 32 step elements follow the marker as its siblings, which makes 33 children.
    EXPECT_EQ (document->getNumChildElements(), 1 + QFArpEngine::numSteps);
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));

    // Saved again under the same name: replaced without asking, listed once.
    ASSERT_TRUE (arps().savePattern ("Mine"));
    EXPECT_EQ (listedNames().size(), 21u);

    // Names that would leave the Patterns folder are refused.
    EXPECT_FALSE (arps().savePattern ("../Escape"));
    EXPECT_FALSE (arps().getPatternsFolder().getSiblingFile ("Escape.pmpat").exists());

    // Forgets the events of the second save and the refused one, leaving those of the removal
    // alone.
    recorder.take();
    arps().removePattern ("Mine");
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (listedNames(), builtInNames());
    EXPECT_EQ (arps().getCurrentPatternNames()[0], "");
    // Removing the current pattern clears its name on the layer and announces that before the list
    // change.
    EXPECT_EQ (recorder.take(), (Events { "pattern", "list" }));
}

TEST_F (ArpsFixture, CopiedPatternPastesIntoTheLayerNowShown)
{
    // Pasting before anything was copied does nothing, not even switch the arpeggiator on.
    arps().pasteArpPattern();
    EXPECT_EQ (arps().getCopiedPattern(), nullptr);
    EXPECT_FALSE (arp (0).isActive());

    arps().loadPattern ("Triplet Drive");
    PatternRecorder recorder (arps());
    arps().copyCurrentArpPattern();
    ASSERT_NE (arps().getCopiedPattern(), nullptr);
    // The copy has its own root name, "Pattern", and not the type name that saved files carry.
    EXPECT_EQ (arps().getCopiedPattern()->getTagName(), "Pattern");
    EXPECT_FALSE (arps().getCopiedPattern()->hasAttribute ("active"));

    // The copy comes from layer 0, so finding its 24 steps in arp (3) shows that the paste follows
    // the current panel.
    arps().setCurrentArpEnginePanel (QFArpEnginesPanels::layer4);
    arps().pasteArpPattern();
    EXPECT_EQ (arp (3).getSequencerLength(), 24);
    EXPECT_EQ (arp (3).getArpeggiatorMode(), QFArpeggiatorMode::upDown);
    // Pasted content belongs to no listed pattern, so the layer shows no name.
    EXPECT_EQ (arps().getCurrentPatternNames()[3], "");
    EXPECT_EQ (recorder.take(), (Events { "copied", "panel 3", "pattern" }));
}

TEST_F (ArpsFixture, PageStateChangesAreAnnouncedOnlyWhenTheyChange)
{
    PatternRecorder recorder (arps());
    arps().setShowSaveArpPanel (true);
    arps().setShowSaveArpPanel (true);
    arps().setCurrentArpEnginePanel (QFArpEnginesPanels::layer2);
    arps().setCurrentArpEnginePanel (QFArpEnginesPanels::layer2);
    arps().setCurrentSequencerType (QFArpSequencerType::density);
    arps().setCurrentSequencerType (QFArpSequencerType::density);
    // Each setter ran twice and its repeat left no event. Changing the layer also closes the save
    // panel, before the panel and the pattern are announced.
    EXPECT_EQ (recorder.take(), (Events { "save panel 1", "save panel 0", "panel 1", "pattern", "lane 3" }));

    // Opening the pop-up rescans the folder.
    writeUserPattern ("New One", 4);
    arps().setShowPatternsPopup (true, nullptr);
    arps().setShowPatternsPopup (true, nullptr);
    EXPECT_EQ (listedNames().back(), "New One");
    // The rescan triggered by opening adds the file without a "list" event.
    EXPECT_EQ (recorder.take(), (Events { "popup 1" }));
}
