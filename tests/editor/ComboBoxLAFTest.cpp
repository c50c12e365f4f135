/*
 * Checks the look of a combo box and its popup menu by calling the drawing and layout methods
 * directly and reading pixels from transparent images, where alpha 0 means nothing was drawn. The
 * fixture holds the look, a box of 200 x 40 with three items and the shared images needed for the
 * arrow. Tests change public settings of the look and paint again, and each test gets a fresh
 * fixture. Only the last test opens a real menu, which needs a display and delivered messages.
 */
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFComboBoxLAF.h"

#include "support/ComponentSnapshot.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
using RectF = juce::Rectangle<float>;

/** A combo box of 200 x 40 with its own look; the shared images are alive for the arrows. */
class ComboBoxFixture : public ::testing::Test
{
protected:
    ComboBoxFixture()
    {
        // The look must be set before the box is used and taken away again in the destructor,
        // since a LookAndFeel must not be deleted while a component still refers to it.
        box.setLookAndFeel (&look);
        box.setSize (200, 40);
        // The ids become 1, 2 and 3, because JUCE reserves 0 for no selection. No item is
        // selected.
        for (auto* name : { "Empty", "Reverb", "Delay" })
            box.addItem (name, box.getNumItems() + 1);
    }
    ~ComboBoxFixture() override { box.setLookAndFeel (nullptr); }

    juce::Image paintBox()
    {
        juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics g (image);
        // Calls the look directly instead of painting the component, so the label with the
        // selected text is not in the image.
        look.drawComboBox (g, box.getWidth(), box.getHeight(), false, 0, 0, 0, 0, box);
        return image;
    }

    // The three flags are passed on in the order active, highlighted, ticked. The item is 200 px
    // wide, and its height is chosen by the test.
    juce::Image paintItem (int height, const juce::String& text, bool active, bool highlighted, bool ticked)
    {
        juce::Image image (juce::Image::ARGB, 200, height, true);
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, 200, height }, false, active, highlighted, ticked, false, text, {}, nullptr,
                                nullptr);
        return image;
    }

    /** The arrow's square in a box painted without its body. */
    juce::Image paintArrowOnly()
    {
        // The body is made transparent only for this one painting and then restored, so tests can
        // go on comparing against backgroundColour. A title would still be drawn.
        const auto body = look.backgroundColour;
        look.backgroundColour = juce::Colours::transparentBlack;
        auto image = paintBox();
        look.backgroundColour = body;
        // The area is widened to whole pixels: 186.49..196.43 by 15.03..24.97 becomes 11 x 10
        // pixels from (186, 15). The size is fixed at 200 x 40, so the box must keep it.
        return image.getClippedImage (look.getArrowArea (200, 40).getSmallestIntegerContainer());
    }

    // Members are destroyed in reverse order: the box, then the look, then this share of the
    // images, which therefore outlives both.
    std::shared_ptr<QFImages> images = QFImages::getOrCreateSharedInstance();
    QFComboBoxLAF look;
    juce::ComboBox box;
};

// Gives 0 for an image in which nothing was drawn. The maximum is used because edge pixels are
// only partly covered.
int highestAlpha (const juce::Image& image)
{
    int highest = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            highest = juce::jmax (highest, (int) image.getPixelAt (x, y).getAlpha());
    return highest;
}
} // namespace

TEST_F (ComboBoxFixture, BodyHasRoundEndsAndTheArrowItsSquare)
{
    const auto body = look.getBoxArea (200, 40);
    // The body is inset by 2 px on every side, and the arrow is centred in its height: 2 + (36 -
    // 9.936) / 2 = 15.032.
    EXPECT_EQ (body, RectF (2.0f, 2.0f, 196.0f, 36.0f));
    const auto arrow = look.getArrowArea (200, 40);
    EXPECT_NEAR (arrow.getWidth(), 9.936f, 1.0e-3f);
    EXPECT_NEAR (arrow.getHeight(), 9.936f, 1.0e-3f);
    EXPECT_NEAR (arrow.getX(), 186.49f, 1.0e-2f);
    EXPECT_NEAR (arrow.getY(), 15.032f, 1.0e-3f);

    const auto image = paintBox();
    EXPECT_EQ (image.getPixelAt (100, 20), look.backgroundColour);
    EXPECT_EQ (image.getPixelAt (100, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 20).getAlpha(), 0);
    // The ends are half circles of radius 18: the corner stays empty, the middle of the end is filled.
    EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0);
    // The left circle has its centre at (20, 20). Pixel (4, 4) is about 22 px from it and so
    // outside the radius of 18, while (4, 20) is about 15.5 px away and inside.
    EXPECT_EQ (image.getPixelAt (4, 20), look.backgroundColour);
}

TEST_F (ComboBoxFixture, ArrowShowsItsOnImageWhenAskedAndHalfOpacityWhenDisabled)
{
    const auto off = paintArrowOnly();
    // Makes sure that the arrow is clearly visible, as otherwise the comparison with half its
    // alpha below would prove little.
    EXPECT_GT (highestAlpha (off), 200);
    look.arrowAlwaysOn = true;
    const auto on = paintArrowOnly();
    EXPECT_FALSE (testsupport::imagesEqual (off, on));
    // Set back so that the disabled arrow is compared with the same image as off.
    look.arrowAlwaysOn = false;

    box.setEnabled (false);
    EXPECT_NEAR (highestAlpha (paintArrowOnly()), highestAlpha (off) / 2, 2);

    look.showArrow = false;
    EXPECT_EQ (highestAlpha (paintArrowOnly()), 0);
}

TEST_F (ComboBoxFixture, TitleIsDrawnOnTheLeftPartOnlyWhenSet)
{
    // This strip lies past the round end, which stops at x = 20, and well before the arrow at 186,
    // so only the title can change its pixels.
    const auto left = juce::Rectangle<int> (40, 5, 50, 30);
    EXPECT_EQ (testsupport::countPixelsUnlike (paintBox(), left, look.backgroundColour), 0);
    look.title = "MODE";
    EXPECT_GT (testsupport::countPixelsUnlike (paintBox(), left, look.backgroundColour, 8), 0);
}

TEST_F (ComboBoxFixture, SelectedItemLabelTakesTheBoxFontAndPlace)
{
    juce::Label label;
    look.textXPercent = 10.0f;
    look.textYPercent = 5.0f;
    look.positionComboBoxText (box, label);
    // 10 % of 200 is 20 and 5 % of 40 is 2. The label keeps the full size of the box, so the
    // offsets shift the centred text without shrinking its area.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (20, 2, 200, 40));
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    // The font height is 37.7 % of the box's height, here 15.08.
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 40.0f * 37.7f / 100.0f);
}

TEST_F (ComboBoxFixture, PopupOpensDownwardsAtLeastAsWideAsTheBox)
{
    juce::Component window;
    // The box needs a parent here, since the menu is to open inside the box's top-level component
    // rather than in a window of its own.
    window.addAndMakeVisible (box);
    look.popupMinColumns = 2;
    juce::Label label;
    const auto options = look.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getParentComponent(), &window);
    EXPECT_EQ (options.getMinimumWidth(), 200);
    EXPECT_EQ (options.getMinimumNumColumns(), 2);
    EXPECT_EQ (options.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::downwards);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 0);
    EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
}

TEST_F (ComboBoxFixture, EmptyItemIsTallerWithALineUnderIt)
{
    // The width starts at a value of its own to show that it is left alone until
    // popupItemWidthFromText is set. The standard height of 17 that is passed in has no effect on
    // the result.
    int width = 80, height = 0;
    look.getIdealPopupMenuItemSize ("Empty", false, 17, width, height);
    EXPECT_EQ (height, 50);
    EXPECT_EQ (width, 80);
    look.getIdealPopupMenuItemSize ("Reverb", false, 17, width, height);
    EXPECT_EQ (height, 45);

    look.popupItemWidthFromText = true;
    look.getIdealPopupMenuItemSize ("Reverb", false, 17, width, height);
    EXPECT_EQ (width, (int) std::ceil (look.getPopupMenuFont().getStringWidthFloat ("Reverb")) + 45);

    // A line of 0.5 px at 97 % of the item's height, across the whole item.
    const auto empty = paintItem (50, "Empty", true, false, false);
    // 97 % of 50 is 48.5, so the line covers only half of row 48 and its alpha is partial. Columns
    // 1 and 198 show that it runs nearly from edge to edge.
    EXPECT_GT (empty.getPixelAt (1, 48).getAlpha(), 0);
    EXPECT_GT (empty.getPixelAt (198, 48).getAlpha(), 0);
    juce::Image opaqueLine (juce::Image::ARGB, 1, 1, true);
    // The alpha is raised to 255 so that only the colour is compared. The tolerance of 4 covers
    // what is lost when a half-transparent colour is stored.
    opaqueLine.setPixelAt (0, 0, empty.getPixelAt (1, 48).withAlpha ((juce::uint8) 255));
    EXPECT_EQ (testsupport::countPixelsUnlike (opaqueLine, { 0, 0, 1, 1 }, QFColours::outline, 4), 0);
    EXPECT_EQ (empty.getPixelAt (1, 46).getAlpha(), 0);
    const auto other = paintItem (45, "Reverb", true, false, false);
    // At a height of 45 the line would be at 43.65, inside the five rows looked at here.
    EXPECT_EQ (testsupport::countPixelsUnlike (other, { 0, 40, 200, 5 }, juce::Colours::transparentBlack), 0);
}

TEST_F (ComboBoxFixture, InactiveItemsAreFaintAndNeverHighlighted)
{
    // Tall items, so that the text has pixels it covers fully.
    const auto active = paintItem (100, "REVERB", true, true, false);
    // Pixel (20, 50) is beside the text, so it shows the highlight alone.
    EXPECT_EQ (active.getPixelAt (20, 50), QFColours::panelBackground);

    const auto inactive = paintItem (100, "REVERB", false, true, false);
    EXPECT_EQ (inactive.getPixelAt (20, 50).getAlpha(), 0);
    // 84 of 255 is about a third of full opacity. The highest alpha is that of a pixel which the
    // text covers completely.
    EXPECT_NEAR (highestAlpha (inactive), 84, 1);
}

TEST_F (ComboBoxFixture, SectionHeaderIsUnderlined)
{
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (image);
        look.drawPopupMenuSectionHeader (g, { 0, 0, 200, 40 }, "FILTERS");
    }
    // The line runs from 8 % to 92 % of the width in the last half pixel row.
    EXPECT_GT (image.getPixelAt (20, 39).getAlpha(), 0);
    // 8 % of 200 is 16, so x = 10 is before the start of the line and x = 20 is on it.
    EXPECT_EQ (image.getPixelAt (10, 39).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 37).getAlpha(), 0);
}

TEST_F (ComboBoxFixture, OpenPopupShowsTheOnArrowAndTallerEmptyItem)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";

    juce::Component content;
    content.setBounds (0, 0, 400, 400);
    // The same size as in the fixture, because paintArrowOnly cuts out the arrow for a box of 200
    // x 40.
    box.setBounds (100, 20, 200, 40);
    content.addAndMakeVisible (box);
    testsupport::DesktopWindow window (content);

    const auto closed = paintArrowOnly();
    box.showPopup();
    // The menu is opened through the message loop, so pending messages are delivered before its
    // state and components are looked at.
    testsupport::deliverPendingMessages();
    ASSERT_TRUE (box.isPopupActive());
    // The setting is switched on only to get a reference image. With it off again, the open popup
    // alone must produce the same arrow.
    look.arrowAlwaysOn = true;
    const auto alwaysOn = paintArrowOnly();
    look.arrowAlwaysOn = false;
    EXPECT_TRUE (testsupport::imagesEqual (paintArrowOnly(), alwaysOn));
    EXPECT_FALSE (testsupport::imagesEqual (closed, alwaysOn));

    // The menu opens inside the box's top-level component: its items are 50 and 45 pixels high,
    // and it is at least as wide as the box.
    juce::Component* menu = nullptr;
    // The content holds only the box and the menu, so the other child that is showing must be the
    // menu.
    for (auto* child : content.getChildren())
        if (child != &box && child->isShowing())
            menu = child;
    // An ASSERT rather than an EXPECT, because the pointer is used right after it.
    ASSERT_NE (menu, nullptr);
    juce::Array<int> heights;
    for (auto* child : menu->getChildren())
        if (child->isVisible() && child->getHeight() > 0)
            heights.add (child->getHeight());
    EXPECT_EQ (heights, juce::Array<int> ({ 50, 45, 45 }));
    EXPECT_GE (menu->getWidth(), 200);

    // Closed and its messages delivered while the window and content still exist, as both are
    // destroyed before the box.
    box.hidePopup();
    testsupport::deliverPendingMessages();
    EXPECT_FALSE (box.isPopupActive());
}
