// The category and pack grids: order, selection, the pack menu, preset drops and the export that
// the menu starts.

#include "browser/BrowserFixture.h"

#include "browser/QFPackThumbnail.h"
#include "browser/QFPackThumbnailBox.h"
#include "browser/QFPresetCategoryBox.h"
#include "browser/QFPresetCategoryThumbnail.h"
#include "core/QFDefaultFolders.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace browsertest
{
namespace
{
class ThumbnailGridTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        generateLibrary();
        packBox = std::make_unique<QFPackThumbnailBox> (manager(), nullptr);
        // With three packs this size gives two columns and two rows, which the positions checked
        // below depend on.
        packBox->setSize (300, 440);
    }

    // The box was built on the fixture's manager, so it is destroyed while that still exists.
    void TearDown() override { packBox.reset(); }

    // The pointer is not checked, so the pack must have a tile in the grid at this moment.
    QFPackThumbnail& tileOf (juce::int16 pack) { return *packBox->getThumbnailOfPack (pack); }

    juce::StringArray menuItems (juce::int16 pack)
    {
        // One menu object is filled again for each call. The fill has to empty it first, or a
        // second pack's list would start with the first pack's items.
        packBox->fillPackMenu (pack);
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator items (packBox->contextMenu); items.next();)
            texts.add (juce::String (items.getItem().itemID) + " " + items.getItem().text);
        return texts;
    }

    // Builds what a preset drag carries: an array with one string per preset, a "p" in front of
    // the whole key. "UMy Sketch 1" travels as "pUMy Sketch 1", with its own kind letter kept.
    static juce::var presetDrag (const juce::StringArray& keys)
    {
        juce::Array<juce::var> items;
        for (const auto& key : keys)
            items.add ("p" + key);
        return items;
    }

    std::unique_ptr<QFPackThumbnailBox> packBox;
};

TEST_F (ThumbnailGridTest, PacksShowLastFirst)
{
    ASSERT_EQ (packBox->thumbnails.size(), 3u);
    std::vector<int> shown;
    // The grid holds its tiles by their base type, so the cast is needed to reach the pack index.
    // The order is reversed: the tile at position 0 stands for pack 2.
    for (auto& tile : packBox->thumbnails)
        shown.push_back (static_cast<QFPackThumbnail&> (*tile).packIndex);
    EXPECT_EQ (shown, (std::vector<int> { 2, 1, 0 }));
    EXPECT_EQ (tileOf (2).getPackName(), "Night Drive Synths");
    EXPECT_EQ (tileOf (2).getComponentID(), "pT");
    EXPECT_EQ (&tileOf (2), packBox->thumbnails.front().get());

    // Two tiles a row, rows filling the box.
    EXPECT_EQ (packBox->thumbnails[0]->getBounds(), juce::Rectangle<int> (3, 0, 144, 220));
    // The second tile begins where the first ends, at 3 + 144 = 147, and two rows share the box
    // height of 440, which makes 220 each.
    EXPECT_EQ (packBox->thumbnails[1]->getBounds(), juce::Rectangle<int> (147, 0, 144, 220));
    EXPECT_EQ (packBox->thumbnails[2]->getY(), 220);
}

TEST_F (ThumbnailGridTest, ClickingATileSelectsAndClickingItAgainDeselects)
{
    tileOf (1).triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (library().getSelectedPackIndex(), 1);

    tileOf (0).triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (library().getSelectedPackIndex(), 0);
    EXPECT_FALSE (tileOf (1).getToggleState()) << "one tile lit at a time";

    // The same action that selects an unlit tile clears the selection on a lit one, so the result
    // depends on the state before the click.
    tileOf (0).triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (library().getSelectedPackIndex(), -1);

    // A selection made elsewhere (an import selects its pack) lights its tile.
    library().setSelectedPackIndex (2);
    // No messages are delivered here: the tile must follow a change in the library at once.
    EXPECT_TRUE (tileOf (2).getToggleState());

    // A press between the tiles clears the selection.
    packBox->mouseDown (testsupport::makeMouseEvent (*packBox, { 1.0f, 1.0f }));
    // The point at x = 1 lies to the left of the first column, which starts at x = 3, so the press
    // reaches the box and not a tile.
    EXPECT_EQ (library().getSelectedPackIndex(), -1);
}

TEST_F (ThumbnailGridTest, CategoryTilesSetAndClearTheCategoryFilter)
{
    library().setPresetFilterCategory (130);
    QFPresetCategoryBox box (library(), nullptr);
    box.setSize (300, 1500);
    ASSERT_EQ (box.thumbnails.size(), 14u);
    // A tile's category is its position plus 128: tile 2 belongs to 130 and tile 5, clicked below,
    // to 133. A filter of 0 means no category.
    EXPECT_TRUE (box.thumbnails[2]->getToggleState()) << "made from the filter";
    EXPECT_EQ (static_cast<QFPresetCategoryThumbnail&> (*box.thumbnails[13]).getLabel(), "Loops");

    box.thumbnails[5]->triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (library().getPresetFilterCategory(), 133);
    EXPECT_FALSE (box.thumbnails[2]->getToggleState());

    box.thumbnails[5]->triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (library().getPresetFilterCategory(), 0);
}

TEST_F (ThumbnailGridTest, TheMenuOffersWhatAppliesToThePack)
{
    // Without presets there is nothing to put into a pack file, so both export items must
    // disappear from this pack's menu.
    library().packs[1].presets.clear();
    const auto archived = library().isPackUsingArchivedSamples (0);
    ASSERT_FALSE (archived) << "the generated packs keep loose samples";
    // Compact and Expand share the item id 5. Just one of them is offered at a time, so code that
    // handles the id has to look at the pack to know which was meant.
    EXPECT_EQ (menuItems (0), (juce::StringArray { "1 Export", "2 Export (FLAC)", "5 Compact samples", "6 Delete" }));
    EXPECT_EQ (menuItems (1), (juce::StringArray { "5 Compact samples", "6 Delete" })) << "nothing to export";

    // A pack whose sample folder holds only its archive offers to expand it.
    library().packs[2].sampleFolder = "Night";
    // The path follows from the folder name set just before, so these two steps cannot change
    // places.
    const auto folder = library().getPackSampleFolder (library().packs[2]);
    ASSERT_TRUE (folder.createDirectory());
    // The text is no real archive, which is enough here: the menu does not need to read it to
    // offer Expand.
    ASSERT_TRUE (folder.getChildFile ("samples.pmsample").replaceWithText ("zip"));
    EXPECT_EQ (menuItems (2), (juce::StringArray { "1 Export", "2 Export (FLAC)", "5 Expand samples", "6 Delete" }));
}

TEST_F (ThumbnailGridTest, ARightClickOpensTheMenuAndSelectsThePack)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display for the menu";

    testsupport::DesktopWindow window (*packBox);
    auto& tile = tileOf (0);
    window.press (tile.getBounds().getCentre(), juce::ModifierKeys::rightButtonModifier);
    testsupport::deliverPendingMessages();
    EXPECT_EQ (library().getSelectedPackIndex(), 0);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the menu opened";
    testsupport::deliverPendingMessages();
    // The release arrives after the menu is gone. It must not count as a click, because a click on
    // the selected pack's tile would deselect it.
    window.release (tile.getBounds().getCentre());
    testsupport::deliverPendingMessages();
    EXPECT_EQ (library().getSelectedPackIndex(), 0) << "the dismissed menu changes nothing";
}

TEST_F (ThumbnailGridTest, TheDeleteQuestionDeletesOnYesAndNoButNotOnCancel)
{
    struct Case
    {
        const char* name;
        int answer;
        size_t packsLeft;
    };
    // The cases build on each other: three packs stay three, then become two, then one. No and Yes
    // both remove the pack and its own preset files, and Cancel alone keeps them.
    const Case cases[] {
        { "Cancel", QFPopupController::resultCancel, 3 },
        { "No", QFPopupController::resultNo, 2 },
        { "Yes", QFPopupController::resultYes, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A copy, because the answer may remove the pack and its name and keys are needed
        // afterwards. Index 1 stays usable: once a pack is removed, the one behind it moves up.
        const auto asked = library().packs[1];
        packBox->packMenuItemChosen (QFPackThumbnailBox::deleteItem, 1);
        ASSERT_EQ (openPopupCount(), 1);
        EXPECT_EQ (manager().getPopupController().getMessages().back().type, QFPopupType::confirmDeletePack);
        EXPECT_EQ (manager().getPopupController().getMessages().back().text, asked.name);
        // Worked out before the answer, while the old count is still known: 3 against 3 for Cancel
        // gives false, 3 against 2 for No and 2 against 1 for Yes give true.
        const bool removed = library().packs.size() != c.packsLeft;
        answerNewestPopup (c.answer);
        EXPECT_EQ (library().packs.size(), c.packsLeft);
        for (const auto& key : asked.presets)
            if (key.startsWith ("I"))
            {
                EXPECT_NE (library().getPresetFile (key).existsAsFile(), removed) << key;
            }
    }
    EXPECT_EQ (packBox->thumbnails.size(), 1u) << "the grid follows the pack list";
}

TEST_F (ThumbnailGridTest, DroppedUserPresetsMoveIntoThePack)
{
    library().addPresetToPack ("UMy Sketch 1", 0);
    library().addPresetToPack ("UMy Sketch 2", 2);
    library().setLoadedPreset ("UMy Sketch 1");
    library().setSelectedPackIndex (2);

    using Details = juce::DragAndDropTarget::SourceDetails;
    // A mixed drag on purpose: a user preset that is in pack 0, a preset that belongs to pack 1,
    // and a user preset that the test has put in no pack.
    const auto drag = presetDrag ({ "UMy Sketch 1", "IFelt Piano/Glass 2", "UMy Sketch 3" });
    EXPECT_FALSE (tileOf (2).isInterestedInDragSource (Details (drag, nullptr, {}))) << "the selected pack";
    EXPECT_TRUE (tileOf (1).isInterestedInDragSource (Details (drag, nullptr, {})));
    // An array alone is not enough, since group drags are arrays too. The entries have to be
    // presets, and an empty array has no entry to judge by.
    EXPECT_FALSE (tileOf (1).isInterestedInDragSource (Details (juce::Array<juce::var> { "G" }, nullptr, {})));
    EXPECT_FALSE (tileOf (1).isInterestedInDragSource (Details (juce::Array<juce::var>(), nullptr, {})));
    EXPECT_FALSE (tileOf (1).isInterestedInDragSource (Details ("pUMy Sketch 1", nullptr, {}))) << "not an array";

    tileOf (1).itemDragEnter (Details (drag, nullptr, {}));
    EXPECT_TRUE (tileOf (1).isDragHover);
    // JUCE does not follow a drop with itemDragExit(), so the drop has to clear the hover mark
    // itself or the tile would stay lit.
    tileOf (1).itemDropped (Details (drag, nullptr, {}));
    EXPECT_FALSE (tileOf (1).isDragHover);

    const auto& packs = library().packs;
    EXPECT_EQ (packs[1].presets.count ("UMy Sketch 1"), 1u);
    EXPECT_EQ (packs[1].presets.count ("UMy Sketch 3"), 1u);
    EXPECT_EQ (packs[0].presets.count ("UMy Sketch 1"), 0u) << "moved, not copied";
    EXPECT_EQ (packs[1].presets.count ("IFelt Piano/Glass 2"), 1u);
    EXPECT_EQ (packs[0].presets.count ("IFelt Piano/Glass 2"), 0u) << "pack presets stay where they are";
    EXPECT_EQ (packs[2].presets.count ("UMy Sketch 2"), 1u) << "not dragged";
    EXPECT_EQ (library().getLoadedPresetPackIndex(), 1) << "the loaded preset's pack follows";

    // The index is written in the background, so reading it at once could still give the state
    // before the drop.
    librarytest::waitForIndexSaves();
    EXPECT_TRUE (readIndex().contains ("UMy Sketch 3"));
}

TEST_F (ThumbnailGridTest, LongNamesAndNarrowTilesLayOutAsDrawn)
{
    // Up to 17 characters stay whole. A name of 18 keeps its first 16 and gets two dots, which is
    // again 18.
    EXPECT_EQ (QFPackThumbnail::shortenName ("Seventeen chars!!"), "Seventeen chars!!");
    EXPECT_EQ (QFPackThumbnail::shortenName ("Eighteen chars!!!!"), "Eighteen chars!!..");
    // These letters take two bytes each in UTF-8, so a limit counted in bytes would cut this name.
    EXPECT_EQ (QFPackThumbnail::shortenName (juce::CharPointer_UTF8 ("Ж"
                                                                     "ééééééééééééééé"
                                                                     "Ж")),
               juce::String (juce::CharPointer_UTF8 ("Ж"
                                                     "ééééééééééééééé"
                                                     "Ж")))
        << "counted in code points";

    auto& tile = tileOf (0);
    struct Case
    {
        int width, height;
        bool narrow;
    };
    // A tile is narrow below a width of 150. The last size is the one the grid gives its tiles in
    // a box of 300 x 440.
    for (const auto c : { Case { 150, 100, false }, Case { 149, 100, true }, Case { 144, 220, true } })
    {
        tile.setSize (c.width, c.height);
        EXPECT_EQ (tile.isNarrow, c.narrow) << c.width << " x " << c.height;
        EXPECT_TRUE (tile.getLocalBounds().toFloat().contains (tile.imageArea));
        // With its height set to 0 the label is tested by its top and its sides alone; its lower
        // edge is not checked.
        EXPECT_TRUE (tile.bodyArea.contains (tile.labelArea.withHeight (0.0f)));
    }
}

TEST_F (ThumbnailGridTest, TheExportFileIsOfferedUnderTheFilteredPackName)
{
    struct Case
    {
        const char* packName;
        const char* fileName;
    };
    // Full stops, slashes and colons are taken out of the name before the extension is added.
    // "../../etc/passwd" becomes one plain file name without folders, and an empty name leaves
    // just the extension.
    const Case cases[] {
        { "Cinematic Strings", "Cinematic Strings.pmpack" },
        { "../../etc/passwd", "etcpasswd.pmpack" },
        { "Dawn: Vol. 2 (Live)", "Dawn Vol 2 (Live).pmpack" },
        { "Été Ж_1", "Été Ж_1.pmpack" },
        { "", ".pmpack" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QFPackThumbnailBox::getExportFileName (juce::CharPointer_UTF8 (c.packName)),
                   juce::String (juce::CharPointer_UTF8 (c.fileName)))
            << c.packName;
}

TEST_F (ThumbnailGridTest, AnExportFromTheMenuImportsBack)
{
    testsupport::ScratchFolder scratch;
    packBox->lastExportFolder = scratch.getFolder();
    // Presets as the instrument saves them (the generated ones hold no layers to import).
    const QFKeySet keys { "ICinematic Strings/Aurora 1", "ICinematic Strings/Velvet 1" };
    for (const auto& key : keys)
        ASSERT_TRUE (library().savePreset (key, { 130, 0, 0 }, -1));
    // Leaves the pack with exactly the two presets saved above, so the imported set can be
    // compared as a whole.
    library().packs[0].presets = keys;
    takePopupTypes();

    juce::File offered;
    juce::String title;
    // The test does not make the folder "Exported", so the export has to create it.
    const auto target = scratch.getChildFile ("Exported/Strings.pmpack");
    // Takes the place of the system's file dialog, which would wait for a user, and answers at
    // once with the target.
    packBox->launchChooser =
        [&] (const juce::String& dialogTitle, const juce::File& startFile, std::function<void (const juce::URL&)> done)
    {
        offered = startFile;
        title = dialogTitle;
        done (juce::URL (target));
    };
    packBox->packMenuItemChosen (QFPackThumbnailBox::exportItem, 0);
    // The export runs as a pool job, so the file can be expected only after the jobs are done. The
    // same holds for the import below.
    finishPoolJobs();

    EXPECT_EQ (title, "Export pack Cinematic Strings..");
    EXPECT_EQ (offered, scratch.getFolder().getChildFile ("Cinematic Strings.pmpack"));
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_EQ (packBox->lastExportFolder, target.getParentDirectory()) << "the next export starts there";

    // The pack has to be gone before the import, or the checks could be met by the original.
    library().removePack (0, false);
    ASSERT_EQ (library().packs.size(), 2u);
    library().importPack (juce::URL (target));
    finishPoolJobs();
    ASSERT_EQ (library().packs.size(), 3u);
    // The file is called "Strings.pmpack", so the name must come from inside the pack and not from
    // the file.
    EXPECT_EQ (library().packs.back().name, "Cinematic Strings");
    EXPECT_EQ (library().packs.back().presets, keys);
    EXPECT_EQ (packBox->thumbnails.size(), 3u);
    // The import adds the pack at the end of the list, and the grid shows the last pack first.
    EXPECT_TRUE (packBox->thumbnails.front()->getToggleState()) << "the imported pack is selected and shown first";

    // A cancelled dialog or a remote result exports nothing.
    for (const auto& result : { juce::URL(), juce::URL ("https://example.com/x.pmpack") })
        packBox->exportFileChosen (result, 0, false);
    finishPoolJobs();
    // One popup for the export and one for the import. A third entry would mean that the empty or
    // the remote result had started an export.
    EXPECT_EQ (takePopupTypes(),
               (std::vector<QFPopupType> { QFPopupType::exportingProgress, QFPopupType::loadingProgress }));
}

TEST_F (ThumbnailGridTest, TheExportIsOfferedUnderThePackNameInAFolderThatExists)
{
    const auto documents = QFDefaultFolders::get().documentsFolder;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    testsupport::ScratchFolder scratch;
    // No folder remembered yet, and one that no longer exists: both must fall back to a folder
    // that is really there.
    for (const auto& last : { juce::File(), scratch.getChildFile ("Removed since") })
    {
        packBox->lastExportFolder = last;
        juce::File offered;
        // The callback is never called, as if the dialog were left open, so nothing is exported.
        // It writes to this pass's own variable and has to be set anew in each pass.
        packBox->launchChooser = [&] (const juce::String&, const juce::File& startFile,
                                      std::function<void (const juce::URL&)>) { offered = startFile; };
        packBox->packMenuItemChosen (QFPackThumbnailBox::exportItem, 0);

        EXPECT_EQ (offered.getFileName(), "Cinematic Strings.pmpack") << last.getFullPathName();
        const auto folder = offered.getParentDirectory();
        EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();
        // The machine running the test may have no documents folder, in which case the home folder
        // is expected.
        EXPECT_TRUE (folder == (documents.isDirectory() ? documents : home)) << folder.getFullPathName();
    }
}

TEST_F (ThumbnailGridTest, TheExportedFileAlwaysEndsInThePackExtension)
{
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // The extension is added to the chosen name and does not replace what follows the last dot, or
    // "Vol. 2" would become "Vol.pmpack". The comparison heeds case, so ".PMPACK" gets a second
    // ending.
    const Case cases[] {
        { "Mine", "Mine.pmpack" },
        { "Vol. 2", "Vol. 2.pmpack" },
        { "Shouting.PMPACK", "Shouting.PMPACK.pmpack" },
        { "Done.pmpack", "Done.pmpack" },
    };
    const QFKeySet keys { "ICinematic Strings/Aurora 1" };
    ASSERT_TRUE (library().savePreset (*keys.begin(), { 130, 0, 0 }, -1));
    library().packs[0].presets = keys;

    testsupport::ScratchFolder scratch;
    for (const auto& c : cases)
    {
        packBox->exportFileChosen (juce::URL (scratch.getChildFile (c.chosen)), 0, false);
        finishPoolJobs();
        EXPECT_TRUE (scratch.getChildFile (c.written).existsAsFile()) << c.chosen;
    }
    // One file per case in total: nothing may be left under the name as chosen, nor any helper
    // file of the export.
    EXPECT_EQ (scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles), (int) std::size (cases));
    EXPECT_EQ (scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles, "*.pmpack"), (int) std::size (cases))
        << "Import Pack's filter shows every exported file";
}
} // namespace
} // namespace browsertest
