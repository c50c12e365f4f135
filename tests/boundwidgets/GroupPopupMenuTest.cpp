/*
 * Tests the group list that opens above a layer strip. The window listens to the group manager and
 * opens or closes the menu when the flag changes, so tests open the list by setting the flag, and
 * closing it has to go through the manager too. Presses and drags are passed straight to the
 * handlers of the list and its drag scroller, while the arrow buttons get posted clicks that need
 * the message queue pumped.
 */
#include "boundwidgets/QFGroupPopupMenu.h"

#include "library/GroupFixture.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace grouptest;

namespace
{
/** An editor-sized window holding a layer strip (the anchor) and the menu, which it opens and
    closes when the group manager's flag changes, as the editor does. */
struct Window : public juce::Component, QFGroupManager::Listener
{
    explicit Window (QFManager& manager) : menu (manager), groups (manager.getGroupManager())
    {
        setSize (1024, 768);
        addAndMakeVisible (strip);
        strip.setBounds (259, 492, 250, 271);
        addChildComponent (menu);
        menu.setBounds (getLocalBounds());
        groups.listeners.add (this);
    }
    // Without this the manager would go on calling a window that no longer exists.
    ~Window() override { groups.listeners.remove (this); }

    void showGroupPopupChanged (bool show, juce::Component* anchor, juce::int8 layer) override
    {
        if (show)
            menu.open (anchor, layer);
        else
            menu.close();
    }

    juce::Component strip;
    QFGroupPopupMenu menu;
    QFGroupManager& groups;
};

class GroupPopupMenuTest : public GroupFixture
{
protected:
    /** Groups "G00" .. up to count, each of one sample. */
    void writeGroups (int count)
    {
        const auto sample = writeSample ("one.wav");
        // Padding to two digits makes alphabetical order match the numbers ("G02" before "G10"),
        // so a group's number is also its row index. The groups share one sample file.
        for (int i = 0; i < count; ++i)
            writeGroup ("G" + juce::String (i).paddedLeft ('0', 2), { sample });
    }

    void openFor (int layer) { groups().setShowGroupPopup (true, &window.strip, (juce::int8) layer); }

    QFTextButton& row (int index) { return *window.menu.getList().getRows()[(size_t) index]; }

    Window window { manager() };
};
} // namespace

TEST_F (GroupPopupMenuTest, OpensAboveItsAnchorWithTheLayersGroupLitAndScrolledIntoView)
{
    writeGroups (30);
    groups().setGroupName (1, "G24");
    openFor (1);

    auto& menu = window.menu;
    ASSERT_TRUE (menu.isVisible());
    const auto area = menu.getListBoxArea();
    EXPECT_FLOAT_EQ (area.getX(), 259.0f);
    EXPECT_FLOAT_EQ (area.getWidth(), 250.0f);
    // The top is fixed at 23% of the height, 176.64. The bottom follows the strip: 492 less a gap
    // of 3.84 gives 488.16.
    EXPECT_FLOAT_EQ (area.getY(), 768.0f * 0.23f);
    EXPECT_FLOAT_EQ (area.getBottom(), 492.0f - 768.0f * 0.005f);

    const auto& rows = menu.getList().getRows();
    ASSERT_EQ (rows.size(), 30u);
    // The row's text differs from the group's name: "G00" shows as "00", while getGroupName()
    // gives the full name.
    EXPECT_EQ (row (0).getButtonText(), "00");
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ (row (i).getToggleState(), i == 24) << i;

    // The current row shows in proportion to its place in the list.
    auto& viewport = menu.getViewport();
    const auto listHeight = menu.getList().getHeight();
    // Rows are 4.5% of the height, 34.56 each: 30 of them plus 1 make 1037.8, rounded to 1038.
    // Rounding each row first would give 1051.
    EXPECT_EQ (listHeight, juce::roundToInt (768.0 * 0.045 * 30 + 1));
    EXPECT_EQ (viewport.getViewPositionY(), juce::roundToInt ((listHeight - viewport.getHeight()) * 24.0 / 30.0));
    EXPECT_TRUE (viewport.getViewArea().intersects (row (24).getBounds()));

    // A layer without a group lights nothing and shows the top.
    groups().setShowGroupPopup (false, nullptr, -1);
    // The list was closed first, so this is a fresh opening, now for a layer that the test gave no
    // group.
    openFor (2);
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE (row (i).getToggleState()) << i;
    EXPECT_EQ (viewport.getViewPositionY(), 0);
}

TEST_F (GroupPopupMenuTest, ClickOnARowLoadsThatGroupAndCloses)
{
    writeGroups (3);
    openFor (0);
    auto& list = window.menu.getList();
    // Made on row 2 but handed to the list, whose handlers do the loading.
    const auto event = testsupport::makeMouseEvent (row (2), { 20.0f, 10.0f });
    list.mouseDown (event);
    list.mouseUp (event);
    // No real mouse release reaches the scroller here, so the drag is ended by hand.
    window.menu.getDragScroller().endDrag();

    EXPECT_EQ (groups().getGroupName (0), "G02");
    EXPECT_EQ (liveLayer (0).sounds.size(), 1u);
    EXPECT_FALSE (window.menu.isVisible());
}

TEST_F (GroupPopupMenuTest, ADragScrollsAndIsNotAClick)
{
    writeGroups (30);
    openFor (0);
    auto& menu = window.menu;
    auto& list = menu.getList();
    const juce::Point<float> start { 20.0f, 10.0f };
    // Moving 60 pixels up pulls the content up, so the view position has to grow.
    const auto end = start.translated (0.0f, -60.0f);

    list.mouseDown (testsupport::makeMouseEvent (row (5), start));
    menu.getDragScroller().mouseDrag (testsupport::makeDragEvent (row (5), start, end));
    EXPECT_GT (menu.getViewport().getViewPositionY(), 0);
    // The release still refers to row 5, yet must not load its group, because the pointer has
    // moved since the press.
    list.mouseUp (testsupport::makeDragEvent (row (5), start, end));
    menu.getDragScroller().endDrag();

    EXPECT_EQ (groups().getGroupName (0), "");
    EXPECT_TRUE (menu.isVisible());
}

TEST_F (GroupPopupMenuTest, OnlyTheListBoxTakesPressesAndPressesOnItsArrowsKeepItOpen)
{
    writeGroups (30);
    openFor (0);
    auto& menu = window.menu;
    const auto area = menu.getListBoxArea();
    // The box starts at 176.64, so 177 is the first whole pixel inside it and 176 is outside. The
    // left edge counts as inside, the right edge as outside.
    const auto top = (int) std::ceil (area.getY());
    EXPECT_TRUE (menu.hitTest ((int) area.getX(), top));
    EXPECT_FALSE (menu.hitTest ((int) area.getX(), top - 1));
    EXPECT_FALSE (menu.hitTest ((int) area.getRight(), top));
    EXPECT_FALSE (menu.hitTest (10, 10));

    // This check goes by component, not by position: arrows and rows belong to the menu, the
    // anchor strip does not.
    EXPECT_TRUE (QFGroupPopupMenu::isInsideMenuArea (&menu.getUpButton()));
    EXPECT_TRUE (QFGroupPopupMenu::isInsideMenuArea (&row (3)));
    EXPECT_FALSE (QFGroupPopupMenu::isInsideMenuArea (&window.strip));

    // Each arrow step moves the view by half a percent of the editor's height.
    const int step = (int) (0.5f * 768.0f / 100.0f);
    menu.getDownButton().triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (menu.getViewport().getViewPositionY(), step);
    menu.getUpButton().triggerClick();
    // A second step up from position 3 would lead to -3; the view has to stop at 0.
    menu.getUpButton().triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (menu.getViewport().getViewPositionY(), 0);
}

TEST_F (GroupPopupMenuTest, AnAnchorTooHighLeavesNoRoomAndAnEmptyListHasHeightOne)
{
    openFor (0);
    EXPECT_EQ (window.menu.getList().getRows().size(), 0u);
    // With no rows, only the extra pixel of the height formula is left.
    EXPECT_EQ (window.menu.getList().getHeight(), 1);
    groups().setShowGroupPopup (false, nullptr, -1);

    writeGroups (2);
    // The list needs the strip's top at 23.5% of the height or lower: 23% for its own top plus the
    // gap. Here the strip is at 180 - 1 = 179, so the bottom would be 175.16, above the top at
    // 176.64, and the height must become zero.
    window.strip.setTopLeftPosition (259, (int) (768 * 0.235f) - 1);
    openFor (0);
    EXPECT_FLOAT_EQ (window.menu.getListBoxArea().getHeight(), 0.0f);
    EXPECT_EQ (window.menu.getViewport().getHeight(), 0);
}

TEST_F (GroupPopupMenuTest, EscapeClosesTheListThroughTheGroupManagerAndLoadsNothing)
{
    writeGroups (3);
    openFor (0);
    auto& menu = window.menu;

    // The keys reach the list once a press on one of its arrows gave it the focus.
    EXPECT_FALSE (menu.keyPressed (juce::KeyPress ('a')));
    // The modifier is part of the key, so Shift with Escape does not count as Escape. False means
    // the key was not used.
    EXPECT_FALSE (menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (groups().isShowGroupPopup()) << "other keys leave it open";

    EXPECT_TRUE (menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The manager's flag is checked as well as the menu: hiding the menu alone would leave the
    // manager believing that the list is still open.
    EXPECT_FALSE (groups().isShowGroupPopup());
    EXPECT_FALSE (menu.isVisible());
    EXPECT_EQ (groups().getGroupName (0), "");
}
