// The pack editor: entering and leaving editing on the library's copy of a pack, what SAVE commits
// and where, and that CANCEL leaves the library as it was.

#include "browser/BrowserFixture.h"

#include "browser/QFColourSelectorComponent.h"
#include "browser/QFPackBox.h"
#include "support/MessagePump.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace browsertest
{
namespace
{
// Drives a pack box over a generated library of three packs, with no file dialog. The tests enter
// editing through setEditing, which puts a pack copy in library().cachedPack, and leave through
// SAVE, CANCEL or a second setEditing call. In between they change the copy through the box's own
// controls, then compare it with the packs the library holds. Button clicks, text edits and slider
// changes reach their handlers as posted messages, so deliverPendingMessages has to run before a
// result is checked.
class PackBoxTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        generateLibrary();
        box = std::make_unique<QFPackBox> (manager());
        // Set ahead of setSize, which calls resized() at once when the size changes, and to the
        // same 700 pixels as the height given there.
        box->expandedHeight = 700;
        box->setSize (510, 700);
    }

    // Destroys the box while the manager it was built on still exists.
    void TearDown() override { box.reset(); }

    /** A picture file to choose as a cover. */
    juce::File writePicture (const juce::String& name)
    {
        juce::Image image (juce::Image::RGB, 8, 6, true);
        image.clear (image.getBounds(), juce::Colours::orange);
        const auto file = scratch.getChildFile (name);
        // Opening an existing file this way appends to it, so use a fresh name for each picture.
        // The destructor flushes the stream as the method returns, so the caller gets a complete
        // file.
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return file;
    }

    // Lists what the image cache folder holds now, not what a pack refers to, so a file left
    // behind shows up here. findChildFiles promises no order and StringArray compares element by
    // element, hence the sort.
    juce::StringArray coverFiles()
    {
        librarytest::waitForIndexSaves();
        juce::StringArray names;
        for (const auto& file : library().getImageCacheFolder().findChildFiles (juce::File::findFiles, false))
            names.add (file.getFileName());
        names.sort (true);
        return names;
    }

    // Stands in for the file dialog: the replaced launchChooser calls done immediately with the
    // given file. The lambda holds its own copy because it stays in the box after this method
    // returns. Finishing the pool jobs lets callers check the folder straight away.
    void chooseCover (const juce::File& file)
    {
        box->launchChooser = [file] (const juce::String&, const juce::File&,
                                     std::function<void (const juce::File&)> done) { done (file); };
        box->chooseCoverImage();
        finishPoolJobs();
    }

    testsupport::ScratchFolder scratch;
    std::unique_ptr<QFPackBox> box;
};

TEST_F (PackBoxTest, EditingWorksOnACopyThatSaveCommitsAndCancelDrops)
{
    // selected is the pack index set before editing and changedPack the index expected to hold the
    // edit afterwards; -1 means none in both. A new pack is appended, so with three packs it lands
    // at index 3 and packsAfter is 4.
    struct Case
    {
        const char* name;
        juce::int16 selected;
        bool createNew;
        bool save;
        size_t packsAfter;
        juce::int16 changedPack;
    };
    const Case cases[] {
        { "edit the selected pack, save", 1, false, true, 3, 1 },
        { "edit the selected pack, cancel", 1, false, false, 3, -1 },
        { "new pack, save", -1, true, true, 4, 3 },
        { "new pack while one is selected replaces it (the page clears the selection first)", 1, true, true, 3, 1 },
        { "new pack, cancel", -1, true, false, 3, -1 },
        { "edit without a selection makes a new pack", -1, false, true, 4, 3 },
    };
    // A copy by value, so it serves both to restore the library for each case and as the reference
    // for packs that must not change.
    const auto before = library().packs;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        library().packs = before;
        library().setSelectedPackIndex (c.selected);
        // An earlier case may have hidden the box, as cancelling a new pack does.
        box->setVisible (true);

        box->setEditing (true, c.createNew);
        ASSERT_NE (library().cachedPack, nullptr);
        EXPECT_TRUE (box->editing);
        EXPECT_TRUE (box->nameEditor->isVisible());
        EXPECT_FALSE (box->editButton->isVisible());
        // Only an edit of a selected pack starts from its contents. With createNew the copy starts
        // blank even when pack 1 is selected, so the name is empty and SAVE stays disabled until
        // one is typed.
        const auto copiesSelected = c.selected >= 0 && ! c.createNew;
        EXPECT_EQ (box->nameEditor->getText(), copiesSelected ? before[(size_t) c.selected].name : juce::String());
        EXPECT_EQ (box->saveButton->isEnabled(), copiesSelected);

        box->nameEditor->setText ("Renamed", true);
        testsupport::deliverPendingMessages();
        box->getColourRow (QFColourDestinations::panelTopColour).setSelectedColour (juce::Colour (0xff102030), true);
        // While a copy exists, the current pack colour is read from it. Destination 4 is the
        // panel's top colour, the one checked as gradientTop after SAVE.
        EXPECT_EQ (library().getCurrentPackColour (4), juce::Colour (0xff102030)) << "the edit shows at once";
        EXPECT_EQ (library().packs.size(), before.size()) << "the library is untouched while editing";

        (c.save ? box->saveButton : box->cancelButton)->triggerClick();
        testsupport::deliverPendingMessages();

        EXPECT_FALSE (box->editing);
        EXPECT_EQ (library().cachedPack, nullptr);
        ASSERT_EQ (library().packs.size(), c.packsAfter);
        // Covers the original packs only. For an appended pack changedPack is 3, which this loop
        // never reaches, so the three old names are compared; after CANCEL it is -1 and none is
        // skipped either.
        for (size_t i = 0; i < before.size(); ++i)
        {
            if ((int) i != c.changedPack)
            {
                EXPECT_EQ (library().packs[i].name, before[i].name) << i;
            }
        }
        if (c.changedPack >= 0)
        {
            const auto& saved = library().packs[(size_t) c.changedPack];
            EXPECT_EQ (saved.name, "Renamed");
            EXPECT_EQ (saved.gradientTop, juce::Colour (0xff102030));
            EXPECT_EQ (library().getSelectedPackIndex(), c.changedPack);
        }
        EXPECT_EQ (box->isVisible(), c.save || c.selected >= 0) << "CANCEL of a new pack hides the box";
        library().setSelectedPackIndex (-1);
    }
}

// SAVE is enabled exactly while the name is not empty, whether the text was typed, cleared or
// filled in by the random name button.
TEST_F (PackBoxTest, SaveFollowsTheNameAndLeavingTwiceDoesNothingMore)
{
    box->setEditing (true, true);
    EXPECT_FALSE (box->saveButton->isEnabled());
    box->nameEditor->insertTextAtCaret ("x");
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (box->saveButton->isEnabled());
    box->nameEditor->setText ({}, true);
    testsupport::deliverPendingMessages();
    EXPECT_FALSE (box->saveButton->isEnabled());
    box->randomNameButton->triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (box->nameEditor->getText().isNotEmpty());
    EXPECT_TRUE (box->saveButton->isEnabled());

    box->setEditing (false, false);
    library().setSelectedPackIndex (0);
    // Editing has already ended, so createNew must have no effect here: no new copy is made and
    // creatingNewPack stays false. EDIT shows because pack 0 is now selected.
    box->setEditing (false, true);
    EXPECT_TRUE (box->editButton->isVisible()) << "only EDIT's visibility follows";
    EXPECT_FALSE (box->creatingNewPack);
    EXPECT_EQ (library().cachedPack, nullptr);
}

TEST_F (PackBoxTest, CommittingKeepsWhatChangedInThePackMeanwhile)
{
    library().setSelectedPackIndex (0);
    box->setEditing (true, false);
    // Both changes reach the stored pack after the copy was taken, so the copy's preset set is out
    // of date. Writing it back whole would lose the added key and bring back the deleted one; SAVE
    // must keep the library's current set.
    library().addPresetToPack ("UMy Sketch 1", 0);
    library().deletePreset ("ICinematic Strings/Aurora 1", false, false);
    box->saveButton->triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (library().packs[0].presets.count ("UMy Sketch 1"), 1u);
    EXPECT_EQ (library().packs[0].presets.count ("ICinematic Strings/Aurora 1"), 0u);
}

TEST_F (PackBoxTest, ACoverChosenDuringAnEditThatIsDroppedIsDeleted)
{
    library().getImageCacheFolder().createDirectory();
    const auto first = writePicture ("first.png");
    const auto second = writePicture ("second.png");

    // The picture is in the cache folder before SAVE, so the box has to delete it when another is
    // chosen or the edit is dropped. The second round starts from a clean folder only if the first
    // one left nothing.
    for (const bool newPack : { true, false })
    {
        SCOPED_TRACE (newPack ? "new pack" : "existing pack");
        library().setSelectedPackIndex (newPack ? (juce::int16) -1 : (juce::int16) 1);
        box->setEditing (true, newPack);
        chooseCover (first);
        EXPECT_EQ (coverFiles(), juce::StringArray { "first.png" });
        chooseCover (second);
        EXPECT_EQ (coverFiles(), juce::StringArray { "second.png" }) << "the earlier choice is gone";
        box->cancelButton->triggerClick();
        testsupport::deliverPendingMessages();
        EXPECT_EQ (coverFiles(), juce::StringArray()) << "nothing is left of the dropped edit";
    }

    // A saved cover stays when a later edit that chose another one is dropped.
    library().setSelectedPackIndex (1);
    box->setEditing (true, false);
    chooseCover (first);
    box->saveButton->triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (coverFiles(), juce::StringArray { "first.png" });
    // Pack 1 is still selected after SAVE, so this edits the pack that now owns first.png. That
    // file belongs to the stored pack, and only second.png, chosen in this edit, may go.
    box->setEditing (true, false);
    chooseCover (second);
    box->cancelButton->triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (coverFiles(), juce::StringArray { "first.png" });
    box->setEditing (true, false);
    // Removing the cover affects only the copy until SAVE, so the stored file must not be deleted
    // at the click.
    box->coverRemoveButton->triggerClick();
    testsupport::deliverPendingMessages();
    box->cancelButton->triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (coverFiles(), juce::StringArray { "first.png" }) << "Remove then CANCEL keeps the stored cover";
}

TEST_F (PackBoxTest, OpacityAndColourRowsWriteTheCopyOnly)
{
    library().setSelectedPackIndex (2);
    box->setEditing (true, false);
    testsupport::deliverPendingMessages();
    EXPECT_EQ (box->opacitySlider->getValue(), 100.0);
    box->opacitySlider->setValue (40.0);
    testsupport::deliverPendingMessages();
    // The slider runs in percent and the pack stores a fraction: 40 becomes 0.4.
    EXPECT_FLOAT_EQ (library().cachedPack->panelAlpha, 0.4f);
    // Gives every destination its own colour, so a row wired to the wrong field is noticed.
    // Destination 3 gets 0xff000001 + 3 = 0xff000004 and goes to colours[3]; destination 6 gets
    // 0xff000007 and goes to buttonBack.
    for (juce::uint8 destination = 0; destination < 7; ++destination)
        box->getColourRow (destination).setSelectedColour (juce::Colour (0xff000001u + destination), true);
    EXPECT_EQ (library().cachedPack->colours[3], juce::Colour (0xff000004));
    EXPECT_EQ (library().cachedPack->buttonBack, juce::Colour (0xff000007));
    EXPECT_EQ (library().packs[2].colours[3], QFLibraryManager::Pack().colours[3]);

    box->cancelButton->triggerClick();
    testsupport::deliverPendingMessages();
    // With the copy gone, colours come from stored pack 2 again, which still has its defaults.
    for (juce::uint8 destination = 0; destination < 7; ++destination)
        EXPECT_EQ (library().getCurrentPackColour (destination),
                   QFLibraryManager::Pack::getDefaultColour (destination));

    // Without a copy (an import discards it) the controls change nothing.
    box->setEditing (true, false);
    // Takes the copy away while the box is still in editing mode. The control handlers must then
    // cope with a null cachedPack, and SAVE must still end editing without writing to pack 2.
    library().releaseCachedPack (false, -1);
    box->opacitySlider->setValue (10.0);
    testsupport::deliverPendingMessages();
    box->getColourRow (0).setSelectedColour (juce::Colours::red, true);
    box->saveButton->triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_FALSE (box->editing);
    EXPECT_FLOAT_EQ (library().packs[2].panelAlpha, 1.0f);
    EXPECT_EQ (library().packs[2].colours[0], QFLibraryManager::Pack().colours[0]);
}
} // namespace
} // namespace browsertest
