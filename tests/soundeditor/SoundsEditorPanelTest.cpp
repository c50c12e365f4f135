/*
 * Exercises the sounds editor page through its keys, header buttons, groups panel, value boxes and
 * export. One fixture hosts a page and binds it by hand, so its tests unbind around anything that
 * swaps the state; the other uses the window's own page, which the window rebinds itself. Popups
 * pile up and are answered newest first. After an undo, a redo or a swap, layers and sounds are
 * other objects, so the tests fetch them again instead of keeping references. Group names are
 * stored with a leading G and shown without it.
 */
#include "soundeditor/QFSoundsEditorPanel.h"

#include "core/QFColours.h"
#include "engine/QFSamplerSound.h"
#include "model/QFLayerSoundListOperations.h"
#include "session/QFEditorState.h"
#include "soundeditor/QFSoundMappedComponent.h"
#include "window/QFEditor.h"

#include "soundeditor/GroupCleanup.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
class SoundsEditorPageTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    // The page is bound to the layer before the update, so the first view already shows that
    // layer.
    SoundsEditorPageTest()
    {
        host (page, { 0, 0, 1000, 700 });
        page.bind (layer());
        page.updateView();
    }

    // Answers No to whatever a test left open, and does so while the page is still bound, so no
    // question outlives the page that asked it. The loop counts on each answer taking one popup
    // away.
    ~SoundsEditorPageTest() override
    {
        while (newestPopup() != nullptr)
            answerNewest (QFPopupController::resultNo);
        page.unbind();
    }

    // Calls the page directly, so neither a window nor keyboard focus is needed. The result tells
    // whether the page used the key or leaves it to others.
    bool press (const juce::KeyPress& key) { return page.keyPressed (key, &page); }

    void showGroupsPanel() { groups.setShowGroupPopupForSoundEditor (true); }

    QFGroupManager& groups = manager().getGroupManager();
    // Declared between the manager's groups and the page: it can refer to the groups, and it is
    // destroyed after the page.
    soundeditortest::GroupCleanup cleanup { groups };
    QFSoundsEditorPanel page { manager() };
};

// The steps build on each other: each answer of No keeps the sounds and groups for the next key.
TEST_F (SoundsEditorPageTest, KeysActAsTheTableSays)
{
    using K = juce::KeyPress;
    // The framework's command modifier is Ctrl on Windows and Linux and the Command key on macOS.
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    addSound (layer(), writeSample ("a.wav"), 60, 61);
    // Gives layer 0 a group, which the question about deleting the group needs; the popup later
    // names it without the G.
    ASSERT_TRUE (groups.saveGroupWithName ("GDrums", 0));
    auto& editorState = manager().getEditorState();

    // Delete without the panel asks about the sounds, with the panel about the group.
    EXPECT_TRUE (press (K (K::deleteKey)));
    // Asserted, not just expected, since the next line reads through the pointer.
    ASSERT_NE (newestPopup(), nullptr);
    EXPECT_EQ (newestPopup()->type, QFPopupType::confirmDeleteSounds);
    answerNewest (QFPopupController::resultNo);
    showGroupsPanel();
    EXPECT_TRUE (press (K (K::backspaceKey)));
    ASSERT_NE (newestPopup(), nullptr);
    EXPECT_EQ (newestPopup()->type, QFPopupType::confirmDeleteGroup);
    EXPECT_EQ (newestPopup()->text, "Drums");
    answerNewest (QFPopupController::resultNo);

    // Escape closes the panel first, then the page.
    EXPECT_TRUE (press (K (K::escapeKey)));
    EXPECT_FALSE (page.groupsPanel->isVisible());
    // Set only after the first Escape, so the second one has an open page to close.
    editorState.setCurrentPanel (QFEditorPanel::soundEditor);
    EXPECT_TRUE (press (K (K::escapeKey)));
    EXPECT_EQ (editorState.getCurrentPanel(), QFEditorPanel::none);

    // Plain arrows are used up by the page, while a letter without Ctrl and an arrow with Shift
    // are passed on.
    EXPECT_TRUE (press (K (K::leftKey)));
    EXPECT_TRUE (press (K (K::rightKey)));
    EXPECT_FALSE (press (K ('a')));
    EXPECT_FALSE (press (K (K::leftKey, shift, 0)));

    // Ctrl+S is the header's SAVE.
    page.header->nameEditor->setText ("Keys", juce::dontSendNotification);
    // The name was typed without notification, so saving has to read it from the editor itself:
    // "Keys" becomes the group "GKeys".
    EXPECT_TRUE (press (K ('s', ctrl, 0)));
    EXPECT_TRUE (groups.containsGroup ("GKeys"));

    // Undo and redo; Ctrl+D without a selection leaves the redo list alone.
    history().recordState();
    // Counted relative to the steps already there, as the keys pressed above may have recorded
    // some.
    const auto steps = history().getNumUndoSteps();
    page.unbind(); // undo swaps the state: the window unbinds and binds again
    EXPECT_TRUE (press (K ('z', ctrl, 0)));
    // The layer is asked for again, because after the undo it is another object than the one
    // unbound.
    page.bind (layer());
    EXPECT_EQ (history().getNumUndoSteps(), steps - 1);
    EXPECT_EQ (history().getNumRedoSteps(), 1);
    layer().getSoundListOperations().clearSelection();
    // The key counts as used although nothing is duplicated. A newly recorded step would drop the
    // redo list, which the redo below still needs.
    EXPECT_TRUE (press (K ('d', ctrl, 0)));
    EXPECT_EQ (history().getNumRedoSteps(), 1);
    page.unbind();
    EXPECT_TRUE (press (K ('z', ctrl | shift, 0)));
    page.bind (layer());
    EXPECT_EQ (history().getNumRedoSteps(), 0);

    // Ctrl+D with a selection duplicates it.
    const auto soundsBefore = layer().sounds.size();
    // Undo and redo replaced the sounds, so the one to duplicate is taken from the current layer.
    layer().getSoundListOperations().selectOnly (layer().sounds.front().get());
    EXPECT_TRUE (press (K ('d', ctrl, 0)));
    EXPECT_EQ (layer().sounds.size(), soundsBefore + 1);
}

TEST_F (SoundsEditorPageTest, GroupListIsOneLineHighPerFourRows)
{
    // The count is divided by four and rounded up, then multiplied by the row height: 4 groups
    // fill one line of 30, and the fifth opens a second for 60.
    EXPECT_EQ (QFGroupsPanel::listHeightFor (0, 30), 0);
    EXPECT_EQ (QFGroupsPanel::listHeightFor (4, 30), 30);
    EXPECT_EQ (QFGroupsPanel::listHeightFor (5, 30), 60);

    addSound (layer(), writeSample ("a.wav"), 60, 61);
    // Groups may exist before the test, so the expected number of rows is this count plus five.
    const auto existing = (int) groups.getGroups().size();
    // All five are saved from layer 0, which ends up with the last name, GList4; this is why a
    // single row is on below.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (groups.saveGroupWithName ("GList" + juce::String (i), 0));
    showGroupsPanel();
    auto& list = *page.groupsPanel->list;
    ASSERT_EQ ((int) list.rows.size(), existing + 5);
    // The row height is taken from the list itself, so the check holds for whatever size the
    // layout gives. The size check above makes sure there is a first row.
    const auto rowHeight = list.rows.front()->getHeight();
    EXPECT_GT (rowHeight, 0);
    EXPECT_EQ (list.getHeight(), QFGroupsPanel::listHeightFor (existing + 5, rowHeight));
    for (const auto& row : list.rows)
        EXPECT_EQ (row->getToggleState(), row->getButtonText() == "List4") << "only the layer's group is on";
}

// The page tells inside from outside by the component the event comes from, so the handler is
// called with events made for the menu button and for the map.
TEST_F (SoundsEditorPageTest, ClicksOutsideTheGroupAreaCloseThePanel)
{
    showGroupsPanel();
    ASSERT_TRUE (page.groupsPanel->isVisible());
    page.mouseDown (testsupport::makeMouseEvent (*page.header->menuButton, { 2.0f, 2.0f }));
    EXPECT_TRUE (page.groupsPanel->isVisible()) << "the menu button is part of the group area";
    page.mouseDown (testsupport::makeMouseEvent (*page.mappingEditor, { 5.0f, 5.0f }));
    EXPECT_FALSE (page.groupsPanel->isVisible());
}

// Clicks through the window's mouse input at the places the page draws its parts.
TEST_F (SoundsEditorPageTest, ClicksOnASoundAndTheHeaderButtonsAct)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";

    auto& first = addSound (layer(), writeSample ("a.wav"), 40, 50);
    auto& second = addSound (layer(), writeSample ("b.wav"), 60, 70);
    layer().listeners.call (&QFLayer::Listener::soundListChanged);
    // Starts from the other sound, so the click has to replace the selection and not just confirm
    // it.
    layer().getSoundListOperations().selectOnly (&first);
    page.updateView();
    // The editor goes on the desktop with the page inside it, where the page finds its history.
    testsupport::DesktopWindow window (editor());
    // This reference serves only the checks before the undo; the state swapped in then brings a
    // selection of its own.
    auto& selection = layer().getSoundListOperations().selection;

    const auto& boxes = page.mappingEditor->getSoundRectangles();
    ASSERT_EQ (boxes.size(), 2u);
    // Does not rely on the order of the rectangles: with two of them, the second sound belongs to
    // the first box or else to the other.
    auto* secondBox = &boxes[0]->getSound() == &second ? boxes[0].get() : boxes[1].get();
    ASSERT_EQ (&secondBox->getSound(), &second);
    window.clickOn (*secondBox);
    EXPECT_EQ (selection.size(), 1u);
    EXPECT_EQ (selection.count (&second), 1u) << "the clicked sound alone is selected";

    // Asks for the layer on every call, so it counts the sounds of whichever state is current.
    const auto soundCount = [this] { return layer().sounds.size(); };
    // Records the state with two sounds and then adds a third, so undo must give 2 and redo 3.
    history().recordState();
    addSound (layer(), writeSample ("c.wav"), 80, 90);
    ASSERT_EQ (soundCount(), 3u);
    window.clickOn (*page.header->undoButton);
    // The swap may arrive only after messages have run, so the count is polled while they are
    // pumped.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return soundCount() == 2u; })) << "undo";
    window.clickOn (*page.header->redoButton);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return soundCount() == 3u; })) << "redo";

    auto& editorState = manager().getEditorState();
    editorState.setCurrentPanel (QFEditorPanel::soundEditor);
    window.clickOn (*page.header->closeButton);
    EXPECT_EQ (editorState.getCurrentPanel(), QFEditorPanel::none);
}

// Only an existing copy leads to a question. The content of the copy's file tells whether it was
// overwritten.
TEST_F (SoundsEditorPageTest, DuplicateAsksBeforeOverwritingAnExistingCopy)
{
    addSound (layer(), writeSample ("a.wav"), 60, 61);
    ASSERT_TRUE (groups.saveGroupWithName ("GDrums", 0));
    page.groupsPanel->duplicateButton->onClick();
    EXPECT_EQ (newestPopup(), nullptr) << "no copy yet: nothing to ask";
    // The first duplicate moves layer 0 on to the copy.
    EXPECT_EQ (groups.getGroupName (0), "GDrums Copy");

    // Back to the original, so that the next duplicate aims at the same, now existing, name.
    ASSERT_TRUE (groups.loadGroupWithName ("GDrums", 0));
    const auto copyFile = groups.getGroupFile ("GDrums Copy");
    const auto stored = copyFile.loadFileAsString();
    // The sound b.wav is missing from the stored copy, so it marks a file written from here on.
    addSound (layer(), writeSample ("b.wav"), 62, 63);
    page.groupsPanel->duplicateButton->onClick();
    ASSERT_NE (newestPopup(), nullptr);
    EXPECT_EQ (newestPopup()->type, QFPopupType::confirmOverwriteGroup);
    EXPECT_EQ (newestPopup()->text, "Drums Copy");
    answerNewest (QFPopupController::resultNo);
    EXPECT_EQ (copyFile.loadFileAsString(), stored);

    // After the No, the layer is still on the original group with b.wav in it, so the same click
    // asks again, and Yes writes that sound into the copy.
    page.groupsPanel->duplicateButton->onClick();
    answerNewest (QFPopupController::resultYes);
    EXPECT_TRUE (copyFile.loadFileAsString().contains ("b.wav"));
}

// Opens three questions, frees the state they were asked in and then answers Yes to all. Each must
// find its target by name or in the current layer, as pointers from the time of asking now lead to
// freed objects.
TEST_F (SoundsEditorPageTest, GroupQuestionsAnsweredAfterAStateSwapActOnWhatTheyNamed)
{
    addSound (layer(), writeSample ("a.wav"), 60, 61);
    ASSERT_TRUE (groups.saveGroupWithName ("GDrums", 0));
    // Makes the copy exist in advance, so that the duplicate button asks about overwriting.
    ASSERT_TRUE (groups.saveGroupWithName ("GDrums Copy", 1));
    ASSERT_TRUE (groups.loadGroupWithName ("GDrums", 0));
    page.groupsPanel->removeButton->onClick();
    page.groupsPanel->duplicateButton->onClick();
    // Gives the delete key a selection; the selected sound is freed with the old state.
    layer().getSoundListOperations().selectOnly (layer().sounds.front().get());
    press (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_EQ (popups().getMessages().size(), 3u);

    page.unbind();
    swapStateAndFreeTheOldOne();
    // Without this the answers could pass merely because the old layers were still alive.
    ASSERT_TRUE (oldStatesAreGone());
    page.bind (layer());

    // Answers run against the order of asking: delete was asked last and comes first, remove was
    // asked first and comes last.
    answerNewest (QFPopupController::resultYes); // delete the selected sounds: the new layer has none
    answerNewest (QFPopupController::resultYes); // overwrite "Drums Copy" from whatever layer 0 holds now
    answerNewest (QFPopupController::resultYes); // remove "Drums"
    EXPECT_TRUE (popups().getMessages().empty());
    EXPECT_FALSE (groups.containsGroup ("GDrums"));
    EXPECT_TRUE (groups.containsGroup ("GDrums Copy"));
}

TEST_F (SoundsEditorPageTest, ExportWritesTheGroupOfThePagesLayer)
{
    addSound (layer (0), writeSample ("drum.wav", 440.0, 4410), 60, 61);
    // With 8820 against 4410 for the drum, the two files differ in size, which is how the
    // archive's content is told apart below.
    const auto pad = writeSample ("pad.wav", 440.0, 8820);
    addSound (layer (2), pad, 60, 61);
    ASSERT_TRUE (groups.saveGroupWithName ("GDrums", 0));
    ASSERT_TRUE (groups.saveGroupWithName ("GPads", 2));
    // Moves the page away from layer 0, so an export that always took the first layer would write
    // the drum.
    page.bind (layer (2));

    const auto target = samples.getFolder().getChildFile ("out/pads.pmgroup");
    // The folder "out" does not exist yet in the samples' folder.
    target.getParentDirectory().createDirectory();
    page.groupsPanel->exportToChosenFile (juce::URL (target));
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return target.existsAsFile() && target.getSize() > 0; }));
    // A file that exists and is not empty may still be being written, so some more time passes
    // before it is opened as a zip.
    testsupport::pumpMessagesFor (200);
    // The archive holds the pad's sample (the longer recording), not the drum's.
    juce::ZipFile archive (target);
    // Stays at -1 when no sample is found, which can equal no file size.
    juce::int64 sampleSize = -1;
    for (int i = 0; i < archive.getNumEntries(); ++i)
        if (archive.getEntry (i)->filename.startsWith ("_samples/"))
            sampleSize = archive.getEntry (i)->uncompressedSize;
    EXPECT_EQ (sampleSize, pad.getSize());
    EXPECT_EQ (page.groupsPanel->lastFolder, target.getParentDirectory().getFullPathName());
}

// The window's own page, bound and rebound by the window across state swaps.
class SoundsEditorInWindowTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    // Nothing is bound here; the window does that when the selected layer and the open panel
    // change.
    SoundsEditorInWindowTest() { editor().setSize (1024, 768); }

    ~SoundsEditorInWindowTest() override
    {
        while (newestPopup() != nullptr)
            answerNewest (QFPopupController::resultNo);
    }

    // Asks the window on each call. The cast is unchecked, so it relies on this page slot holding
    // a sounds editor.
    QFSoundsEditorPanel& page()
    {
        return *static_cast<QFSoundsEditorPanel*> (editor().getPage (QFEditor::Page::soundsEditor));
    }
    // The name as the header displays it, so "GLayer1" reads "Layer1".
    juce::String shownGroup() { return page().header->nameEditor->getText(); }

    QFGroupManager& groups = manager().getGroupManager();
    soundeditortest::GroupCleanup cleanup { groups };
};

// If the header followed any group being loaded, it would end up with another layer's name after a
// swap, so the test binds layer 1 and gives layer 0 a group as well.
TEST_F (SoundsEditorInWindowTest, TheHeaderShowsTheBoundLayersGroupAfterUndoAndRedo)
{
    // The groups of the other layers are loaded after the bound layer's in every swap.
    for (int index : { 1, 0 })
    {
        // Layer 1 is saved first and layer 0 last, so the bound layer's group is not the latest
        // one either.
        addSound (layer (index), writeSample ("s" + juce::String (index) + ".wav"), 60, 61);
        ASSERT_TRUE (groups.saveGroupWithName ("GLayer" + juce::String (index), (juce::uint8) index));
    }
    auto& editorState = manager().getEditorState();
    editorState.setSelectedLayer (1);
    editorState.setCurrentPanel (QFEditorPanel::soundEditor);
    ASSERT_TRUE (page().isVisible());
    EXPECT_EQ (shownGroup(), "Layer1");

    manager().getUndoHistory().recordState();
    // A change after the recorded state, so that undo and redo have two different states to swap
    // between.
    layer (1).solo.setStoredTyped (true);
    // The buttons are collected once, before the first swap: the page and its header stay while
    // the state behind them changes.
    for (auto* button : { page().header->undoButton.get(), page().header->redoButton.get() })
    {
        // Only the address is kept, to see that another state is live afterwards; it is not read
        // through.
        auto* before = &live();
        button->onClick();
        testsupport::deliverPendingMessages();
        ASSERT_NE (&live(), before);
        // The layer on the right belongs to the new state, so this fails if the page still holds
        // the old one.
        EXPECT_EQ (page().getLayer(), &layer (1));
        EXPECT_EQ (groups.getGroupName (1), "GLayer1");
        EXPECT_EQ (shownGroup(), "Layer1") << button->getName();
    }
}

TEST_F (SoundsEditorInWindowTest, TheValueBoxesShowTheStateAfterEveryUndoAndRedo)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    layer (0).getSoundListOperations().selectOnly (&addSound (layer (0), writeSample ("a.wav"), 60, 72));
    auto& editorState = manager().getEditorState();
    editorState.setSelectedLayer (0);
    editorState.setCurrentPanel (QFEditorPanel::soundEditor);
    testsupport::DesktopWindow window (editor());
    auto& view = *page().soundEditor;
    // Goes through the page's own layer each time, since every swap brings new sounds; null means
    // that the selection did not survive the swap.
    const auto shown = [this]
    { return page().soundEditor->getLayer()->getSoundListOperations().getFirstSelectedSound(); };
    ASSERT_NE (shown(), nullptr);

    using Read = std::function<double (const QFSamplerSound&)>;
    // Sets a value through the real box and reads it back from the sound, so both sides are
    // checked independently.
    struct Case
    {
        const char* box;
        juce::Slider& slider;
        double edited;
        // Tune and volume are stored as shown. Pan is scaled by 50 and fade-in by 100, so -10 in
        // the PAN box is a stored -0.2 and 20 in the FADE IN box is 0.2.
        Read stored; // in the box's own units
    };
    const Case cases[] = {
        { "TUNE", view.tuneBox.slider, 5, [] (auto& s) { return (double) s.tune.load(); } },
        { "PAN", view.panBox.slider, -10, [] (auto& s) { return 50.0 * s.pan.load(); } },
        { "VOLUME", view.volumeBox.slider, 80, [] (auto& s) { return (double) s.volume.load(); } },
        { "FADE IN", view.fadeInBox.slider, 20, [] (auto& s) { return 100.0 * s.fadeIn.load(); } },
    };
    const auto ctrl = juce::ModifierKeys::commandModifier;
    for (const auto& c : cases)
    {
        const auto before = c.stored (*shown());
        // A real drag on the box, upward to raise the value, until the sound holds the new value.
        auto at = editor().getLocalArea (&c.slider, c.slider.getLocalBounds()).getCentre();
        // Screen coordinates grow downwards, so going up by 1 raises the value and going down
        // lowers it.
        const auto step = c.edited > before ? -1 : 1;
        window.press (at);
        // Moves one pixel at a time and stops within 0.5 of the goal; the limit of 400 keeps a box
        // that does not react from looping forever.
        for (int i = 0; i < 400 && std::abs (c.stored (*shown()) - c.edited) > 0.5; ++i)
            window.drag (at += { 0, step });
        window.release (at);
        ASSERT_NEAR (c.stored (*shown()), c.edited, 0.5) << c.box;
        // The drag may stop up to 0.5 away from the goal, so redo is compared with what was really
        // stored.
        const auto edited = c.stored (*shown());

        // The header's buttons, then the keys through the window; each swaps the state in, and the
        // box follows.
        const auto key = [&] (juce::ModifierKeys mods)
        { window.getPeer().handleKeyPress (juce::KeyPress ('z', mods, 0)); };
        // Undo has to go straight back to the value before the press, so the many small drags must
        // form one step. The order of undo, redo, undo, redo leaves the edited value in place for
        // the next box.
        const std::pair<std::function<void()>, double> steps[] = {
            { [&] { window.clickOn (*page().header->undoButton); }, before },
            { [&] { window.clickOn (*page().header->redoButton); }, edited },
            { [&] { key (ctrl); }, before },
            { [&] { key (ctrl | juce::ModifierKeys::shiftModifier); }, edited },
        };
        for (const auto& [act, expected] : steps)
        {
            auto* old = &live();
            act();
            // Waits for another state to become live before reading, as the old one would still
            // show the former value.
            ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return &live() != old; })) << c.box;
            // The box may be refreshed by messages that come after the swap.
            testsupport::deliverPendingMessages();
            ASSERT_NE (shown(), nullptr);
            EXPECT_NEAR (c.stored (*shown()), expected, 0.5) << c.box;
            // The line above checks the sound and this one the box; a box still tied to the old
            // state would pass the first and fail here.
            EXPECT_NEAR (c.slider.getValue(), expected, 0.5) << c.box;
        }
    }
}

// Pictures of the page for a person to look at, in build/gallery/soundeditor.
TEST_F (SoundsEditorPageTest, Gallery)
{
    // Ends at 52 where the next two begin, so the boxes touch without sharing a key.
    auto& a = addSound (layer(), writeSample ("Piano_C2.wav"), 44, 52, 0, 127);
    addSound (layer(), writeSample ("Piano_C3_soft.wav"), 52, 64, 0, 70);
    addSound (layer(), writeSample ("Piano_C3_hard.wav"), 52, 64, 71, 127);
    layer().listeners.call (&QFLayer::Listener::soundListChanged);
    layer().getSoundListOperations().selectOnly (&a);
    ASSERT_TRUE (groups.saveGroupWithName ("GGrand Piano", 0));
    page.updateView();
    const auto image = testsupport::snapshot (page);
    EXPECT_TRUE (testsupport::writeGalleryImage (image, "soundeditor", "page_three_sounds").existsAsFile());

    // Every box is filled alike, each at its place on the map; the selected one alone is outlined
    // (half a pixel in, so its second row is half outline over the fill). Every box shows its name
    // above the bottom strip that holds the root dot and the range mark.
    const auto fill =
        juce::Colour (0xff25262e).overlaidWith (QFSoundMappedComponent::fillColour (QFColours::mappingBlue));
    // The colour of a selected box's second row, halfway between its fill and its outline.
    const auto outlined = fill.interpolatedWith (QFSoundMappedComponent::outlineColour (QFColours::mappingBlue), 0.5f);
    for (const auto& box : page.mappingEditor->getSoundRectangles())
    {
        // The picture is of the whole page, so the box's own bounds are converted to the page's
        // coordinates.
        const auto bounds = page.getLocalArea (box.get(), box->getLocalBounds());
        // Avoids the outline and the name at the top: of a box 100 pixels high, 92 remain after
        // the reduction and 42 after the upper 50 are cut.
        const auto lowerHalf = bounds.reduced (4).withTrimmedTop (bounds.getHeight() / 2);
        const auto filled = testsupport::countPixelsLike (image, lowerHalf, fill, 6);
        const auto outline =
            testsupport::countPixelsLike (image, bounds.reduced (3, 0).withY (bounds.getY() + 1).withHeight (1),
                                          outlined, 10);
        // Leaves out the lowest 16 pixels, as the white root dot there would otherwise count as
        // lettering.
        const auto nameInWhite =
            testsupport::countPixelsLike (image, bounds.withTrimmedBottom (16), juce::Colours::white, 60);
        EXPECT_GT (filled, lowerHalf.getWidth() * lowerHalf.getHeight() / 4) << "the fill";
        EXPECT_GT (nameInWhite, 10) << "the name";
        if (&box->getSound() == &a)
            EXPECT_GT (outline, bounds.getWidth() / 2) << "the selected sound's outline";
        else
            EXPECT_EQ (outline, 0) << "an unselected sound's outline";
    }

    auto& editor = *page.mappingEditor;
    const auto& boxes = editor.getSoundRectangles();
    // The events are handed to the map itself and not to a box, so the lasso starts wherever this
    // point lies, here 40 pixels left of the second box near the map's top.
    const auto start = juce::Point<float> ((float) boxes[1]->getX() - 40.0f, (float) editor.mapArea.getY() + 4.0f);
    const auto end = boxes[1]->getBounds().getCentre().toFloat() + juce::Point<float> (0.0f, 30.0f);
    editor.mouseDown (testsupport::makeMouseEvent (editor, start));
    editor.mouseDrag (testsupport::makeDragEvent (editor, start, end));
    // Taken between the drag and the release, while the lasso is still being dragged.
    EXPECT_TRUE (testsupport::writeGallerySnapshot (page, "soundeditor", "page_lasso").existsAsFile());
    editor.mouseUp (testsupport::makeDragEvent (editor, start, end));

    // Saved from layer 1, so layer 0 keeps "Grand Piano" in the header. Together that makes at
    // least six groups, enough for a second line in the list of four per line.
    for (auto name : { "Strings", "Pads Warm", "Bass Deep", "Choir", "Mallets" })
        ASSERT_TRUE (groups.saveGroupWithName (juce::String ("G") + name, 1));
    showGroupsPanel();
    EXPECT_TRUE (testsupport::writeGallerySnapshot (page, "soundeditor", "page_groups_panel").existsAsFile());
}
} // namespace
