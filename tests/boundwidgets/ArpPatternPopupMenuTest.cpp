/*
 * Tests the arpeggiator's pattern list against the fixture's manager. Tests write user pattern
 * files where they need them, open the list through the patterns manager with the bar as anchor,
 * then check rows, geometry, loading, deleting and closing. The window has no code that shows or
 * hides the menu, so the menu has to follow the manager's flag by itself. Button clicks are posted
 * as messages, so the queue is pumped before their effects are read.
 */
#include "boundwidgets/QFArpPatternPopupMenu.h"
#include "core/QFDocumentTypes.h"

#include "library/LibraryFixture.h"
#include "support/ComponentSnapshot.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

using namespace librarytest;

namespace
{
/** An editor-sized window holding the arpeggiator page's pattern bar (the anchor) and the menu. */
struct Window : public juce::Component
{
    explicit Window (QFManager& manager) : menu (manager)
    {
        setSize (1024, 768);
        addAndMakeVisible (patternBar);
        patternBar.setBounds (300, 140, 240, 30);
        // Added hidden, so a visible menu later proves that opening it worked.
        addChildComponent (menu);
        menu.setBounds (getLocalBounds());
    }

    juce::Component patternBar;
    QFArpPatternPopupMenu menu;
};

class ArpPatternPopupMenuTest : public LibraryFixture
{
protected:
    QFArpsManager& arps() { return manager().getArpsManager(); }

    // Writes a small pattern document with an empty steps element, at the path the manager itself
    // derives from the name. The tests call it before open(), so the file is there when the list
    // is shown.
    juce::File writeUserPattern (const juce::String& name)
    {
        juce::XmlElement document (QFDocumentTypes::patternTypeId);
        document.setAttribute ("v", 1);
        document.setAttribute ("sequencerActive", 1);
        document.setAttribute ("sequencerLength", 8);
        document.createNewChildElement ("sequencerSteps");
        const auto file = QFArpsManager::getPatternFile (arps().getPatternsFolder(), name);
        // The folder may not exist yet, and writing the file would fail without it.
        file.getParentDirectory().createDirectory();
        document.writeTo (file);
        return file;
    }

    void open() { arps().setShowPatternsPopup (true, &window.patternBar); }
    // Gives -1 when no row has that text. Callers assert the result before casting it to size_t,
    // where -1 would become a huge index.
    int rowOf (const juce::String& name)
    {
        const auto& rows = window.menu.getList().getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->getButtonText() == name)
                return (int) i;
        return -1;
    }

    // manager() is called while the fixture is being constructed, so the base class must have its
    // manager ready before SetUp().
    Window window { manager() };
};
} // namespace

TEST_F (ArpPatternPopupMenuTest, ListsEveryPatternBelowItsAnchorWithDeleteButtonsOnUserPatternsOnly)
{
    writeUserPattern ("Mine A");
    writeUserPattern ("Mine B");
    open();

    auto& menu = window.menu;
    ASSERT_TRUE (menu.isVisible());
    const auto numPatterns = (size_t) QFArpsManager::numBuiltInPatterns + 2;
    ASSERT_EQ (menu.getList().getRows().size(), numPatterns);
    const auto& deletes = menu.getList().getDeleteButtons();
    // Built-in patterns come first and the two written ones last, so the delete buttons must start
    // to show exactly at index numBuiltInPatterns.
    for (size_t i = 0; i < numPatterns; ++i)
        EXPECT_EQ (deletes[i]->isVisible(), i >= (size_t) QFArpsManager::numBuiltInPatterns) << i;

    const auto area = menu.getListBoxArea();
    EXPECT_FLOAT_EQ (area.getX(), 300.0f);
    // The bar ends at 140 + 30 = 170, and a gap of half a percent of 768 puts the list at 173.84.
    // Its bottom is fixed at 76% of the height, 583.68, wherever the bar is.
    EXPECT_FLOAT_EQ (area.getY(), 170.0f + 768.0f * 0.005f);
    EXPECT_FLOAT_EQ (area.getBottom(), 768.0f * 0.76f);

    // No pattern on the layer: nothing lit, the top shown.
    for (const auto& row : menu.getList().getRows())
        EXPECT_FALSE (row->getToggleState());
    EXPECT_EQ (menu.getViewport().getViewPositionY(), 0);
}

TEST_F (ArpPatternPopupMenuTest, ClickOnARowLoadsThePatternAndCloses)
{
    writeUserPattern ("Mine");
    open();
    const auto row = rowOf ("Mine");
    ASSERT_GE (row, 0);
    window.menu.getList().getRows()[(size_t) row]->triggerClick();
    // triggerClick() only posts the click; without this the checks below would run before the row
    // reacted.
    testsupport::deliverPendingMessages();

    EXPECT_EQ (arps().getCurrentPatternNames()[0], "Mine");
    EXPECT_FALSE (arps().isShowPatternsPopup());
    EXPECT_FALSE (window.menu.isVisible());

    // Opened again, the layer's pattern is lit and scrolled into view in proportion to its place.
    open();
    auto& menu = window.menu;
    EXPECT_EQ (menu.getSelectedRow(), row);
    EXPECT_TRUE (menu.getList().getRows()[(size_t) row]->getToggleState());
    // The part of the list that does not fit in the view. If 600 pixels are hidden, row 10 of 20
    // scrolls to 300; dividing by the row count means that even the last row, 19, stops at 570,
    // short of the end.
    const auto hidden = menu.getList().getHeight() - menu.getViewport().getHeight();
    EXPECT_EQ (menu.getViewport().getViewPositionY(),
               juce::roundToInt (hidden * (double) row / (double) menu.getList().getRows().size()));
}

TEST_F (ArpPatternPopupMenuTest, DeletingAPatternRemovesItsFileAndRowAndKeepsTheMenuOpen)
{
    const auto file = writeUserPattern ("Doomed");
    writeUserPattern ("Kept");
    open();
    const auto row = rowOf ("Doomed");
    ASSERT_GE (row, 0);
    window.menu.getList().getDeleteButtons()[(size_t) row]->triggerClick();
    testsupport::deliverPendingMessages();

    EXPECT_FALSE (file.exists());
    // Looked up by name again, because removing a row can shift the indices of those after it.
    EXPECT_EQ (rowOf ("Doomed"), -1);
    EXPECT_GE (rowOf ("Kept"), 0);
    EXPECT_TRUE (window.menu.isVisible());
    EXPECT_TRUE (arps().isShowPatternsPopup());
}

TEST_F (ArpPatternPopupMenuTest, APressOutsideTheListBoxClosesWithoutLoading)
{
    open();
    auto& menu = window.menu;
    // The point lies below the list's lower limit of 583.68, but still inside the menu component,
    // which covers the whole window.
    testsupport::sendClick (menu, { 900.0f, 700.0f });
    EXPECT_FALSE (menu.isVisible());
    EXPECT_FALSE (arps().isShowPatternsPopup());
    EXPECT_EQ (arps().getCurrentPatternNames()[0], "");
}

TEST_F (ArpPatternPopupMenuTest, AnAnchorBelowTheLimitLeavesNoRoom)
{
    // The bar now ends at 630, so the list would start at 633.84, below its limit of 583.68. The
    // height must come out as zero, not negative.
    window.patternBar.setTopLeftPosition (300, 600);
    open();
    EXPECT_FLOAT_EQ (window.menu.getListBoxArea().getHeight(), 0.0f);
    EXPECT_EQ (window.menu.getViewport().getHeight(), 0);
}

TEST_F (ArpPatternPopupMenuTest, TheRowUnderTheMouseTurnsWhite)
{
    // Hovering needs a real window and mouse position, so the test is skipped where there is no
    // display.
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    testsupport::DesktopWindow desktop (window);
    open();
    const auto& rows = window.menu.getList().getRows();
    ASSERT_GE (rows.size(), 3u);
    auto& hovered = *rows[1];
    auto& other = *rows[2];
    // A lit row could be coloured for that reason alone, which would make the hover check
    // meaningless.
    ASSERT_FALSE (hovered.getToggleState());
    desktop.move (window.getLocalPoint (&hovered, hovered.getLocalBounds().getCentre()));
    ASSERT_TRUE (hovered.isOver());

    const auto image = testsupport::snapshot (window);
    EXPECT_TRUE (testsupport::writeGalleryImage (image, "boundwidgets", "arp-pattern-menu-hover").existsAsFile());
    // Cut to the window, so the pixel count stays within the picture.
    const auto textOf = [this] (const QFTextButton& row)
    { return window.getLocalArea (&row, row.getTextArea()).getIntersection (window.getLocalBounds()); };
    // The other row is counted in both colours: no pixels in the text colour, but more than 10 in
    // the dimmed one, which shows that its letters were drawn and not just missing.
    EXPECT_GT (testsupport::countPixelsLike (image, textOf (hovered), QFColours::text, 30), 10) << "white letters";
    EXPECT_EQ (testsupport::countPixelsLike (image, textOf (other), QFColours::text, 30), 0) << "dimmed letters";
    EXPECT_GT (testsupport::countPixelsLike (image, textOf (other), QFColours::textDimmed, 30), 10);
}
