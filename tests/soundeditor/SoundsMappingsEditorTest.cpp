/*
 * Drives the mappings editor on a real layer and checks what reaches the layer's sounds, the
 * selection, the undo history and the popups. Imports enter either by setting the drop band and
 * key directly or through the file drag callbacks, and both routes are judged by the key and
 * velocity ranges read back from the layer. Other tests press buttons, send mouse events or call
 * the menu handler. The editor must be bound to the live layer for this work, so tests that swap
 * the state unbind it first and bind it again afterwards.
 */
#include "soundeditor/QFSoundsMappingsEditor.h"

#include "model/QFLayerSoundListOperations.h"
#include "session/QFEditorState.h"
#include "soundeditor/QFMappingGeometry.h"

#include "support/EditorComponentFixture.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

namespace
{
using Placement = std::tuple<int, int, int, int>; // key start, key end, velocity low, velocity high

class MappingsEditorTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    // The size is set before binding. Column positions and drop band heights depend on it, so the
    // points computed by dropPoint hold for 1000 by 400.
    MappingsEditorTest()
    {
        editor.setSize (1000, 400);
        editor.bind (layer());
    }

    // Unbinding happens here, while the fixture base and its layer still exist. The editor member
    // is destroyed next and the base last.
    ~MappingsEditorTest() override { editor.unbind(); }

    /** Where each sound of the layer lies, by the file name of its sample. */
    std::map<juce::String, Placement> placements()
    {
        // Keyed by bare file name, so two sounds with the same sample name collapse into one
        // entry. Tests that duplicate sounds count the layer's list instead.
        std::map<juce::String, Placement> result;
        for (const auto& sound : layer().sounds)
        {
            const auto keys = sound->keyRange.load();
            const auto velocities = sound->velocityRange.load();
            // Reads the first entry without a check, so a sound in the layer must have at least
            // one.
            result[sound->entries.front().file.getFile().getFileName()] = { keys.getStart(), keys.getEnd(),
                                                                            velocities.getStart(),
                                                                            velocities.getEnd() };
        }
        return result;
    }

    // Imports without a pointer position: the band and key are written straight into the editor,
    // which lets a test pass a key such as -1 that lies in no column. The list is cleared first
    // because the editor may still hold files from an earlier import.
    void import (const std::vector<juce::File>& files, int band, int key)
    {
        editor.importFiles.clear();
        for (const auto& file : files)
            editor.importFiles.add (qfl::File (file.getFullPathName()));
        editor.dropBand = band;
        editor.dropTargetKey = key;
        editor.importSamples();
    }

    std::vector<juce::File> threeFiles()
    {
        return { writeSample ("a.wav"), writeSample ("b.wav"), writeSample ("c.wav") };
    }

    /** The centre of a key's column at the height of a drop band. */
    juce::Point<int> dropPoint (int key, int band)
    {
        // Bands count upwards from the bottom in 14 equal steps, and the extra half aims at the
        // middle of one. In an area 280 high a band is 20 high, so band 2 lies 2.5 * 20 = 50 above
        // the bottom.
        const auto area = QFMappingGeometry::dropBandArea (editor.getWidth(), editor.getHeight());
        for (const auto& column : editor.keyColumns)
            if (column.key == key)
                return { (int) column.area.getCentreX(),
                         area.getBottom() - (int) ((band + 0.5f) * (float) area.getHeight() / 14.0f) };
        // This failure does not stop the test, which carries on with the point (0, 0). Later
        // failures in the same test may only follow from this one.
        ADD_FAILURE() << "no column for key " << key;
        return {};
    }

    std::vector<int> menuItems()
    {
        std::vector<int> ids;
        // Reads the menu that prepareSoundMenu has built, so that call must come first.
        juce::PopupMenu::MenuItemIterator items (*editor.soundMenu);
        while (items.next())
            ids.push_back (items.getItem().itemID);
        return ids;
    }

    // Declared in the derived class, so it is built after the fixture that supplies manager() and
    // destroyed before it.
    QFSoundsMappingsEditor editor { manager() };
};

// One table covers the stacking bands 0 and 13 and the spreading bands between them. For three
// stacked files 128 / 3 gives 42 whole velocity steps, so the layers start at 0, 42 and 84, and
// the topmost takes the remainder up to 127. When spreading, the band number is the count of keys
// per file: band 2 from key 60 starts the files at 60, 62 and 64. With band 12 from 120 the second
// file would start at 132, past the keyboard.
TEST_F (MappingsEditorTest, ImportPlacesFilesByBandAndKey)
{
    const struct
    {
        int band, key;
        std::map<juce::String, Placement> expected;
    } cases[] = {
        // Stacked at the bottom: velocity layers in file order from the bottom, on the single key.
        { 0,
          60,
          { { "a.wav", { 60, 61, 0, 41 } }, { "b.wav", { 60, 61, 42, 83 } }, { "c.wav", { 60, 61, 84, 127 } } } },
        // Stacked at the top: the first file on top.
        { 13,
          60,
          { { "c.wav", { 60, 61, 0, 41 } }, { "b.wav", { 60, 61, 42, 83 } }, { "a.wav", { 60, 61, 84, 127 } } } },
        // Spread, two keys each.
        { 2,
          60,
          { { "a.wav", { 60, 62, 0, 127 } }, { "b.wav", { 62, 64, 0, 127 } }, { "c.wav", { 64, 66, 0, 127 } } } },
        // Twelve keys each from 120: the first stops at the keyboard's end, the rest find no key.
        { 12, 120, { { "a.wav", { 120, 127, 0, 127 } } } },
        // Outside every column: nothing.
        { 1, -1, {} },
    };
    for (const auto& c : cases)
    {
        // Clearing the list directly tells nobody, so the notice is sent by hand. The rectangle
        // count below relies on the editor having followed the list.
        layer().sounds.clear();
        layer().listeners.call (&QFLayer::Listener::soundListChanged);
        import (threeFiles(), c.band, c.key);
        EXPECT_EQ (placements(), c.expected) << "band " << c.band << " key " << c.key;
        EXPECT_EQ ((int) editor.getSoundRectangles().size(), (int) c.expected.size());
    }
    // Files that found no key are dropped silently: the missing samples message is for files that
    // could not be opened.
    EXPECT_EQ (newestPopup(), nullptr);
}

// Band 1 gives one key per file from 50. The first sample takes 50, the folder none, the bogus
// file 51, the missing file none, and the last sample lands on 52.
TEST_F (MappingsEditorTest, ImportSkipsFoldersWithoutAKeyAndNamesUnopenedFilesOnce)
{
    auto bogus = samples.getFolder().getChildFile ("bogus.wav");
    bogus.replaceWithText ("not audio at all");
    const auto folder = samples.getFolder().getChildFile ("sub");
    folder.createDirectory();

    import ({ writeSample ("a.wav"), folder, bogus, samples.getFolder().getChildFile ("missing.wav"),
              writeSample ("b.wav") },
            1, 50);

    // The folder and the missing file use no key; the file that does not open does.
    const std::map<juce::String, Placement> expected { { "a.wav", { 50, 51, 0, 127 } },
                                                       { "b.wav", { 52, 53, 0, 127 } } };
    EXPECT_EQ (placements(), expected);
    // Fatal on failure, because the next lines dereference the newest popup. One message appears
    // for the whole import, and it leaves out the file that does not exist.
    ASSERT_EQ (popups().getMessages().size(), 1u);
    EXPECT_EQ (newestPopup()->type, QFPopupType::missingSamples);
    EXPECT_EQ (newestPopup()->text, "bogus.wav");
    EXPECT_EQ (manager().getEditorState().getLastFolder(), samples.getFolder().getFullPathName());
}

// The drag is accepted although one file holds noise, so a file that cannot be read comes to light
// at the drop and is reported there.
TEST_F (MappingsEditorTest, DroppedBytesThatAreNotAudioAreNamedAsUnopenedFiles)
{
    juce::MemoryBlock noise (65536);
    // The fixed seed gives the same bytes on each run, so the result cannot vary with the noise.
    juce::Random (75).fillBitsRandomly (noise.getData(), noise.getSize());
    const auto random = samples.getFolder().getChildFile ("noise.wav");
    ASSERT_TRUE (random.replaceWithData (noise.getData(), noise.getSize()));
    const juce::StringArray paths { writeSample ("a.wav").getFullPathName(), random.getFullPathName() };

    ASSERT_TRUE (editor.isInterestedInFileDrag (paths));
    const auto point = dropPoint (60, 2);
    // Enter, move and drop follow the order in which a desktop drag delivers them, all at one
    // point.
    editor.fileDragEnter (paths, point.x, point.y);
    editor.fileDragMove (paths, point.x, point.y);
    editor.filesDropped (paths, point.x, point.y);

    EXPECT_EQ (placements(), (std::map<juce::String, Placement> { { "a.wav", { 60, 62, 0, 127 } } }));
    ASSERT_NE (newestPopup(), nullptr);
    EXPECT_EQ (newestPopup()->type, QFPopupType::missingSamples);
    EXPECT_EQ (newestPopup()->text, "noise.wav");
}

TEST_F (MappingsEditorTest, DroppedFilesLandUnderThePointerAndAFolderGivesItsAudioFilesInNameOrder)
{
    const auto files = threeFiles();
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add (file.getFullPathName());

    ASSERT_TRUE (editor.isInterestedInFileDrag (paths));
    const auto point = dropPoint (60, 2);
    editor.fileDragEnter (paths, point.x, point.y);
    editor.fileDragMove (paths, point.x, point.y);
    // The band is already set by the move, before the drop arrives.
    EXPECT_EQ (editor.dropBand, 2);
    editor.filesDropped (paths, point.x, point.y);
    // The third file at two keys each starts at 60 + 2 * 2 = 64.
    EXPECT_EQ (placements().at ("c.wav"), Placement (64, 66, 0, 127));

    layer().sounds.clear();
    layer().listeners.call (&QFLayer::Listener::soundListChanged);
    const auto folder = samples.getFolder().getChildFile ("kit");
    // Written in reverse name order, so the expected kick before snare cannot come from the order
    // of creation.
    writeSample ("kit/snare.wav");
    writeSample ("kit/kick.wav");
    // Its name sorts between the two samples. If it used up a key, the snare would land on 52
    // instead of 51.
    folder.getChildFile ("notes.txt").replaceWithText ("not a sample");
    const juce::StringArray folderPath { folder.getFullPathName() };
    ASSERT_TRUE (editor.isInterestedInFileDrag (folderPath));
    const auto bottom = dropPoint (50, 1);
    editor.fileDragEnter (folderPath, bottom.x, bottom.y);
    editor.fileDragMove (folderPath, bottom.x, bottom.y);
    editor.filesDropped (folderPath, bottom.x, bottom.y);
    const std::map<juce::String, Placement> expected { { "kick.wav", { 50, 51, 0, 127 } },
                                                       { "snare.wav", { 51, 52, 0, 127 } } };
    EXPECT_EQ (placements(), expected);

    // Refused before the drag is shown as accepted: a folder without audio, a folder among files,
    // and anything while unbound.
    const auto empty = samples.getFolder().getChildFile ("empty");
    empty.createDirectory();
    EXPECT_FALSE (editor.isInterestedInFileDrag ({ empty.getFullPathName() }));
    EXPECT_FALSE (editor.isInterestedInFileDrag ({ folder.getFullPathName(), paths[0] }));
    EXPECT_FALSE (editor.isInterestedInFileDrag ({ folder.getChildFile ("notes.txt").getFullPathName() }));
    // The fixture's destructor unbinds once more, so unbind has to accept a second call.
    editor.unbind();
    EXPECT_FALSE (editor.isInterestedInFileDrag (paths));
}

// Five files from one folder must produce a single notice, not one per sound. A folder whose only
// file fails to open must produce none, since the list did not change.
TEST_F (MappingsEditorTest, ADroppedFolderIsOneSoundListChange)
{
    struct SoundListNotices : QFLayer::Listener
    {
        void soundListChanged() override { ++count; }
        int count = 0;
    };

    const auto kit = samples.getFolder().getChildFile ("kit");
    for (const auto* name : { "a.wav", "b.wav", "c.wav", "d.wav", "e.wav" })
        writeSample (juce::String ("kit/") + name);
    const auto broken = samples.getFolder().getChildFile ("broken");
    // Creating the file also creates its parent folder, which is not made anywhere else. The text
    // can be written only once the folder exists.
    broken.getChildFile ("x.wav").create();
    broken.getChildFile ("x.wav").replaceWithText ("not audio at all");

    const struct
    {
        juce::File folder;
        size_t sounds;
        int notices;
    } cases[] = {
        { kit, 5, 1 }, { broken, 0, 0 }, // nothing opened: the list is as it was
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder.getFileName());
        layer().sounds.clear();
        layer().listeners.call (&QFLayer::Listener::soundListChanged);
        SoundListNotices notices;
        // Added after the notice that goes with clearing the list, so the count covers the drop
        // alone.
        layer().listeners.add (&notices);
        const juce::StringArray paths { c.folder.getFullPathName() };
        const auto point = dropPoint (50, 1);
        editor.fileDragEnter (paths, point.x, point.y);
        editor.fileDragMove (paths, point.x, point.y);
        editor.filesDropped (paths, point.x, point.y);
        // The counter is a local of this pass and must leave the listener list before it goes out
        // of scope.
        layer().listeners.remove (&notices);
        EXPECT_EQ (layer().sounds.size(), c.sounds);
        EXPECT_EQ (notices.count, c.notices);
        // Answers whatever messages the drop left until none is open, so they do not carry over
        // into another pass.
        while (newestPopup() != nullptr)
            answerNewest (QFPopupController::resultNo);
    }
}

// Bar positions are keys divided by 126. Setting the minimum to 0.5 gives key 0.5 * 126 = 63, and
// reading it back as 63 / 126 gives 0.5 again.
TEST_F (MappingsEditorTest, ZoomBarKeysRoundTripAndTheZoomButtonsKeepTheirLimits)
{
    EXPECT_FLOAT_EQ (editor.zoomBar->getMin(), 39.0f / 126.0f);
    EXPECT_FLOAT_EQ (editor.zoomBar->getMax(), 86.0f / 126.0f);

    editor.zoomBar->setMin (0.5f, true);
    EXPECT_EQ (layer().visibleKeyStart, 63);
    EXPECT_FLOAT_EQ (editor.zoomBar->getMin(), 0.5f);

    layer().setVisibleKeyStart (50);
    layer().setVisibleKeyEnd (76);
    // At a span of 26 keys, 50 to 76, zooming in changes nothing.
    editor.zoomInButton->onClick();
    EXPECT_EQ (juce::Range<int> (layer().visibleKeyStart, layer().visibleKeyEnd), juce::Range<int> (50, 76));

    // Far more clicks than the keyboard needs, so the range reaches both ends and the remaining
    // clicks must leave it at 0 to 127.
    for (int i = 0; i < 200; ++i)
        editor.zoomOutButton->onClick();
    EXPECT_EQ (juce::Range<int> (layer().visibleKeyStart, layer().visibleKeyEnd), juce::Range<int> (0, 127));
    EXPECT_LT (editor.zoomBar->getMax(), 1.0f) << "a range touching the ends leaves the bar where it was";

    // One visible key: the columns still have a finite width.
    layer().setVisibleKeyStart (60);
    layer().setVisibleKeyEnd (60);
    // From 60 to 60 the range has length zero, and a key width obtained by dividing by that length
    // would not be finite.
    EXPECT_TRUE (std::isfinite (editor.keyboard->getKeyWidth()));
    EXPECT_GT (editor.keyboard->getKeyWidth(), 0.0f);
}

TEST_F (MappingsEditorTest, LassoOnlyAddsWhatItTouched)
{
    auto& low = addSound (layer(), writeSample ("low.wav"), 42, 45);
    auto& high = addSound (layer(), writeSample ("high.wav"), 70, 73);
    // The sounds were put into the layer directly. Updating the view creates their rectangles, and
    // index 0 below belongs to the sound added first.
    editor.updateView();
    auto& operations = layer().getSoundListOperations();
    operations.selectOnly (&high);

    const auto lowBox = editor.getSoundRectangles()[0]->getBounds();
    // The press must land on empty map: 30 pixels right of the low sound's box and 5 below the top
    // of the map.
    const auto start = juce::Point<float> ((float) lowBox.getRight() + 30.0f, (float) editor.mapArea.getY() + 5.0f);
    const auto over = lowBox.getCentre().toFloat();
    editor.mouseDown (testsupport::makeMouseEvent (editor, start));
    EXPECT_TRUE (operations.selection.empty()) << "a press on the map clears the selection";
    // The lasso is drawn over the low sound and then shrunk to two pixels, where it touches
    // nothing. The sound must stay selected, because a lasso that shrinks takes nothing back.
    editor.mouseDrag (testsupport::makeDragEvent (editor, start, over));
    editor.mouseDrag (testsupport::makeDragEvent (editor, start, start + juce::Point<float> (2.0f, 2.0f)));
    editor.mouseUp (testsupport::makeDragEvent (editor, start, start + juce::Point<float> (2.0f, 2.0f)));

    // The high sound was selected before the press and the lasso never reached it, so it must be
    // absent.
    EXPECT_EQ (operations.selection, std::set<QFSamplerSound*> { &low });
    EXPECT_FALSE (editor.isLassoActive());
    EXPECT_EQ (editor.getLassoSelection().getNumSelected(), 0);
}

TEST_F (MappingsEditorTest, MenuOffersImportOnTheMapAndDuplicateAndRemoveOnASound)
{
    addSound (layer(), writeSample ("a.wav"), 50, 53);
    editor.updateView();
    const auto right = juce::ModifierKeys::rightButtonModifier;

    const auto& column = editor.keyColumns[10];
    // Preparing the menu also stores the clicked column as the drop target, so an import chosen
    // from it knows its key.
    ASSERT_TRUE (editor.prepareSoundMenu (testsupport::makeMouseEvent (editor, column.area.getCentre(), right)));
    EXPECT_EQ (menuItems(), std::vector<int> { QFSoundsMappingsEditor::importSamplesItem });
    EXPECT_EQ (editor.dropTargetKey, column.key);

    auto& rectangle = *editor.getSoundRectangles().front();
    // The event belongs to the rectangle and its position is relative to it. Two pixels in from
    // the corner lies on the sound's first key, hence the target 50.
    ASSERT_TRUE (editor.prepareSoundMenu (testsupport::makeMouseEvent (rectangle, { 2.0f, 2.0f }, right)));
    EXPECT_EQ (menuItems(),
               (std::vector<int> { QFSoundsMappingsEditor::duplicateItem, QFSoundsMappingsEditor::removeItem }));
    EXPECT_EQ (editor.dropTargetKey, 50);
}

TEST_F (MappingsEditorTest, DuplicateCopiesTheSelectionAndTouchesNoHistoryWithoutOne)
{
    addSound (layer(), writeSample ("a.wav"), 50, 53, 10, 90);
    // Recording and undoing leaves one redo step. It serves as a probe, because a new snapshot
    // empties the redo list.
    history().recordState();
    history().undo();
    ASSERT_EQ (history().getNumRedoSteps(), 1);
    // Undo swapped a state in (with the sound): the window binds its pages to it.
    editor.unbind();
    editor.bind (layer());
    // The selection is cleared after binding, so the first duplicate request certainly has nothing
    // to work on.
    layer().getSoundListOperations().clearSelection();

    editor.handleSoundMenuResult (QFSoundsMappingsEditor::duplicateItem);
    EXPECT_EQ (history().getNumRedoSteps(), 1) << "nothing selected: no snapshot, the redo list stays";
    EXPECT_EQ (layer().sounds.size(), 1u);

    auto& sameLayer = layer();
    sameLayer.getSoundListOperations().selectOnly (sameLayer.sounds.front().get());
    editor.handleSoundMenuResult (QFSoundsMappingsEditor::duplicateItem);
    ASSERT_EQ (sameLayer.sounds.size(), 2u);
    // The copy is appended, so it is the last sound. It keeps the key and velocity ranges of its
    // source and takes over the selection.
    const auto& copy = *sameLayer.sounds.back();
    EXPECT_EQ (copy.keyRange.load(), juce::Range<int> (50, 53));
    EXPECT_EQ (copy.velocityRange.load(), juce::Range<int> (10, 90));
    EXPECT_EQ (sameLayer.getSoundListOperations().selection,
               std::set<QFSamplerSound*> { sameLayer.sounds.back().get() });
    // This time a snapshot was taken, and it discarded the redo step.
    EXPECT_EQ (history().getNumRedoSteps(), 0);
    EXPECT_EQ (editor.getSoundRectangles().size(), 2u);
}

TEST_F (MappingsEditorTest, DeleteQuestionNamesFilesCutAtEitherSeparator)
{
    auto& plain = addSound (layer(), writeSample ("kick.wav"), 40, 41);
    // A backslash is an ordinary character in a file name here, and a separator in other documents.
    auto& odd = addSound (layer(), writeSample ("drums\\snare.wav"), 42, 43);
    auto& operations = layer().getSoundListOperations();
    operations.addToSelection (&plain);
    operations.addToSelection (&odd);

    // Trailing line breaks are trimmed before counting. The selection is a set ordered by address,
    // so the checks below do not depend on which name comes first.
    const auto lines = juce::StringArray::fromLines (QFSoundsMappingsEditor::deleteQuestionText (layer()).trimEnd());
    EXPECT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines.contains ("kick.wav"));
    EXPECT_TRUE (lines.contains ("snare.wav"));
}

// An empty selection gives a question with empty text. Answering yes still leaves one undo step in
// the history, while the sound stays.
TEST_F (MappingsEditorTest, RemoveWithNothingSelectedStillAsksAndRemovesNothing)
{
    addSound (layer(), writeSample ("a.wav"), 40, 41);
    editor.removeButton->onClick();
    ASSERT_NE (newestPopup(), nullptr);
    EXPECT_EQ (newestPopup()->type, QFPopupType::confirmDeleteSounds);
    EXPECT_EQ (newestPopup()->text, "");
    answerNewest (QFPopupController::resultYes);
    EXPECT_EQ (history().getNumUndoSteps(), 1);
    EXPECT_EQ (layer().sounds.size(), 1u);
}

TEST_F (MappingsEditorTest, DeleteQuestionAnsweredAfterAStateSwapTouchesOnlyTheLiveLayer)
{
    auto& doomed = addSound (layer(), writeSample ("a.wav"), 40, 41);
    editor.updateView();
    layer().getSoundListOperations().selectOnly (&doomed);
    // Opens the question and leaves it unanswered, so it outlives the layer it was asked about.
    editor.removeButton->onClick();
    ASSERT_NE (newestPopup(), nullptr);

    // The window unbinds its pages around the swap and binds them to the new state after it.
    editor.unbind();
    swapStateAndFreeTheOldOne();
    // The case counts only if the old state is really freed. From here on the reference to the
    // doomed sound dangles and must not be used.
    ASSERT_TRUE (oldStatesAreGone());
    editor.bind (layer());
    addSound (layer(), writeSample ("b.wav"), 40, 41);

    // The answer must act on the layer that is live now. Its sound has the same key range as the
    // old one but is not selected, so it stays, and the question still closes.
    answerNewest (QFPopupController::resultYes);
    EXPECT_EQ (layer().sounds.size(), 1u) << "the new layer's sound was not selected";
    EXPECT_TRUE (popups().getMessages().empty());
}
} // namespace
