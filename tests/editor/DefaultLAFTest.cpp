/*
 * Checks the general look: the colours it sets, where tooltips go, and how popup items, scroll
 * bars, title bars and button texts are drawn. The drawing methods are called directly on
 * transparent images, so no window has to be on screen and alpha 0 marks untouched pixels. Sizes
 * that depend on text are computed from the look's own layout or font, as text widths vary with
 * the fonts of the system.
 */
#include "core/QFColours.h"
#include "editor/QFDefaultLAF.h"

#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

// The last argument clears the image. Without it the pixels could hold anything, and the checks
// for alpha 0 would mean nothing.
juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}

// Takes highlighted before active, while the look's method takes active first. Two bools in the
// wrong order still compile, so callers have to watch this.
juce::Image paintPopupItem (QFDefaultLAF& look, Rect area, const juce::String& text, bool highlighted, bool active,
                            bool separator = false)
{
    // Sized to the right and bottom edges of the area, not to its width and height, so an area
    // that does not start at 0 fits as well.
    auto image = blankImage (area.getRight(), area.getBottom());
    juce::Graphics g (image);
    look.drawPopupMenuItem (g, area, separator, active, highlighted, false, false, text, {}, nullptr, nullptr);
    return image;
}
} // namespace

TEST (DefaultLAF, SetsTheDarkColoursAndKeepsTheComboLookTransparent)
{
    QFDefaultLAF look;
    EXPECT_EQ (look.findColour (juce::TextEditor::backgroundColourId), QFColours::buttonFill);
    EXPECT_EQ (look.findColour (juce::TextEditor::outlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (look.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId), juce::Colour (0xff4c4c4c));
    EXPECT_EQ (look.findColour (juce::CaretComponent::caretColourId), juce::Colours::white);
    EXPECT_EQ (look.findColour (juce::ProgressBar::backgroundColourId), QFColours::buttonFill);
    EXPECT_EQ (look.findColour (juce::DrawableButton::backgroundOnColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (look.getCurrentColourScheme().getUIColour (
                   juce::LookAndFeel_V4::ColourScheme::UIColour::widgetBackground),
               QFColours::darkBackground);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId), juce::Colours::transparentBlack);
}

TEST (DefaultLAF, TooltipOpensAwayFromTheNearCornerAndStaysInside)
{
    QFDefaultLAF look;
    const Rect window (0, 0, 1024, 768);
    const juce::String tip ("Drag to change the value");
    const auto layout = QFDefaultLAF::layOutTooltip (tip);
    // The box is the text layout plus 14 px in width and 6 px in height. The cast cuts off the
    // fraction.
    const auto width = (int) (layout.getWidth() + 14.0f);
    const auto height = (int) (layout.getHeight() + 6.0f);

    // Near the bottom-right corner: above and to the left of the mouse, inside the window.
    const auto nearCorner = look.getTooltipBounds (tip, { 1015, 760 }, window);
    // To the left of the mouse the gap is 12 px and above it 6 px. On the other side it is 24 px
    // to the right and 6 px below, which turns (10, 10) into (34, 16).
    EXPECT_EQ (nearCorner, Rect (1015 - width - 12, 760 - height - 6, width, height));
    EXPECT_TRUE (window.contains (nearCorner));

    // Near the top-left corner: below and to the right.
    EXPECT_EQ (look.getTooltipBounds (tip, { 10, 10 }, window), Rect (34, 16, width, height));

    // Pressed against the edge, it is moved in; larger than the area, it is shrunk to it.
    EXPECT_EQ (look.getTooltipBounds (tip, { 1020, 5 }, window).getRight(), 1020 - 12);
    EXPECT_EQ (look.getTooltipBounds (tip, { 400, 10 }, window).getY(), 16);
    const Rect tiny (100, 100, 40, 20);
    // The text needs more than 40 x 20 pixels, so the result is exactly the given area, at its
    // position as well.
    EXPECT_EQ (look.getTooltipBounds (tip, { 130, 115 }, tiny), tiny);
}

TEST (DefaultLAF, LongTooltipsWrapWithinFourHundredPixels)
{
    const auto text = juce::String::repeatedString ("Every word of this long explanation of a control ", 4);
    const auto layout = QFDefaultLAF::layOutTooltip (text);
    EXPECT_LE (layout.getWidth(), QFDefaultLAF::tooltipMaxWidth);
    // Shows that the limit above was kept by wrapping and not because the text happened to be
    // short.
    EXPECT_GT (layout.getNumLines(), 1);
}

TEST (DefaultLAF, PopupItemIsHighlightedInsideItsInsetArea)
{
    QFDefaultLAF look;
    const Rect item (0, 0, 300, 25);
    // Without text the highlight is the only thing drawn, so the samples below cannot hit a
    // letter.
    const auto image = paintPopupItem (look, item, {}, true, true);
    // The highlight spans (6.6, 3.6, 286.8, 17.8) with corners of 4.
    EXPECT_EQ (image.getPixelAt (150, 12), QFColours::panelBackground);
    // The highlight runs from 6.6 to 293.4, so 7 and 292 are the first and last columns it covers
    // completely, and 5 and 294 lie wholly outside.
    EXPECT_EQ (image.getPixelAt (7, 12), QFColours::panelBackground);
    EXPECT_EQ (image.getPixelAt (292, 12), QFColours::panelBackground);
    EXPECT_EQ (image.getPixelAt (5, 12).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (294, 12).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (150, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (150, 22).getAlpha(), 0);
    // The corner's centre is at (10.6, 7.6). This pixel is about 4.4 px from it, just beyond the
    // radius of 4, so it is covered by less than half.
    EXPECT_LT (image.getPixelAt (7, 4).getAlpha(), 128);

    // Highlighted but inactive items are not highlighted.
    EXPECT_EQ (paintPopupItem (look, item, {}, true, false).getPixelAt (150, 12).getAlpha(), 0);

    // The text is drawn in upper case.
    EXPECT_TRUE (testsupport::imagesEqual (paintPopupItem (look, item, "reverb", false, true),
                                           paintPopupItem (look, item, "REVERB", false, true)));
    // Guards the comparison before it, which would also succeed if no text were drawn at all.
    EXPECT_FALSE (testsupport::imagesEqual (paintPopupItem (look, item, "reverb", false, true),
                                            paintPopupItem (look, item, "DELAY", false, true)));

    int width = 0, height = 0;
    look.getIdealPopupMenuItemSize ("REVERB", false, 17, width, height);
    // The height is 25 whatever standard height is passed, here 17, and the width is that of the
    // text rounded up plus 25.
    EXPECT_EQ (height, 25);
    EXPECT_EQ (width, (int) std::ceil (look.getPopupMenuFont().getStringWidthFloat ("REVERB")) + 25);
}

TEST (DefaultLAF, ScrollBarDrawsOnlyItsLastQuarter)
{
    QFDefaultLAF look;
    juce::ScrollBar bar (true);
    auto image = blankImage (8, 100);
    {
        juce::Graphics g (image);
        // The thumb starts at 40 and is 30 long, so it covers rows 40..69 of the 100. A quarter of
        // the width of 8 is 2 px.
        look.drawScrollbar (g, bar, 0, 0, 8, 100, true, 40, 30, false, false);
    }
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ (image.getPixelAt (x, 50).getAlpha(), 0) << x;
    // Track and thumb: the two columns at x 6 and 7 (their rounded edges lose a little alpha).
    EXPECT_EQ (testsupport::countPixelsUnlike (image, { 6, 5, 2, 30 }, QFColours::buttonFill, 4), 0);
    // Rows 45..64 keep 5 px away from both ends of the thumb, where its rounding would mix the
    // colours. The track is sampled above the thumb for the same reason.
    EXPECT_EQ (testsupport::countPixelsUnlike (image, { 6, 45, 2, 20 }, juce::Colours::white, 4), 0);
}

TEST (DefaultLAF, TitleBarOfNoHeightDrawsNothing)
{
    QFDefaultLAF look;
    // The last argument keeps the window off the desktop, so the test runs without a display.
    juce::DocumentWindow window ("Plinkmoor", juce::Colours::black, 0, false);
    auto image = blankImage (200, 20);
    {
        juce::Graphics g (image);
        look.drawDocumentWindowTitleBar (window, g, 200, 0, 0, 200, nullptr, false);
    }
    EXPECT_EQ (testsupport::countPixelsUnlike (image, image.getBounds(), juce::Colours::transparentBlack), 0);

    {
        juce::Graphics g (image);
        // The same image is used again, which works because the first call left it untouched.
        look.drawDocumentWindowTitleBar (window, g, 200, 20, 0, 200, nullptr, false);
    }
    EXPECT_EQ (image.getPixelAt (1, 1), QFColours::darkBackground);
    // Pixels that differ from the background are those of the title. The tolerance leaves out tiny
    // differences in colour.
    EXPECT_GT (testsupport::countPixelsUnlike (image, image.getBounds(), QFColours::darkBackground, 8), 0);
}

TEST (DefaultLAF, TextButtonTextIsDimmedUntilPressedOrOn)
{
    QFDefaultLAF look;
    juce::TextButton button ("SAVE");
    button.setSize (200, 60);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 60).getHeight(), 60.0f * 0.35f);

    // Returns the last fully opaque pixel in reading order and does not compare brightness. That
    // is enough because the text has one colour, and pixels that are only partly covered are left
    // out. If no pixel is fully covered, the result is transparent black and the checks fail, so
    // the button is made large enough for thick strokes.
    const auto brightest = [&] (bool down)
    {
        auto image = blankImage (200, 60);
        juce::Graphics g (image);
        look.drawButtonText (g, button, false, down);
        juce::Colour best;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.getPixelAt (x, y).getAlpha() == 255)
                    best = image.getPixelAt (x, y);
        return best;
    };
    EXPECT_EQ (brightest (false), juce::Colour (0xff515e6f));
    EXPECT_EQ (brightest (true), juce::Colours::white);
    button.setToggleState (true, juce::dontSendNotification);
    // The toggle state alone gives white here, as the button is not passed as down.
    EXPECT_EQ (brightest (false), juce::Colours::white);
}
