/*
 * Paints buttons into images in memory and checks single pixels, next to checks of the areas,
 * texts and colours the buttons report about themselves. Most painting goes through paintIn, which
 * sets a state, lays down a known backdrop and paints on it, and centreOf then reads the pixel in
 * the middle. The mouse tests come in two kinds: one calls the handlers directly with made-up
 * events, the others send clicks through a window and are skipped without a display. Sizes are
 * mostly round numbers, so that percentages turn into pixels that can be worked out by hand.
 */
#include "core/QFColours.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFDrawableButtonWithAlpha.h"
#include "editor/QFTextButton.h"

#include "support/ComponentSnapshot.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<float>;

// Opaque and unlike the fills used in the tests, so a pixel in this colour means the button drew
// nothing there.
const juce::Colour backdrop { 0xff102030 };

/** A button of the given size painted in a given state over a known colour. */
template <typename ButtonType>
juce::Image paintIn (ButtonType& button, juce::Button::ButtonState state = juce::Button::buttonNormal)
{
    // The state is set here without a mouse. It stays on the button after painting, but the next
    // paintIn sets its own, with buttonNormal as the default.
    button.setState (state);
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    // Painting on the opaque backdrop hides the button's own alpha, so a test that measures
    // opacity needs an image without it.
    button.paintEntireComponent (g, true);
    return image;
}

// For the default PlainButton of 100 x 40 this is pixel (50, 20), well inside the shape.
juce::Colour centreOf (const juce::Image& image)
{
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}

// The areas are shares computed in float, such as 12 % of 40, so exact equality would fail on
// rounding.
void expectRectNear (Rect actual, Rect expected)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3f);
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3f);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-3f);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-3f);
}

/** A text button without text, so that only its background shows at its centre. */
struct PlainButton
{
    // The defaults give a shape inset by 4.8 px. Tests that need whole pixel edges pass 100 x 100,
    // where the inset is 12.
    PlainButton (int width = 100, int height = 40) { button.setSize (width, height); }
    QFTextButton button { juce::Colours::transparentBlack };
};
} // namespace

TEST (ButtonStyle, ShapeIsInsetByShareOfTheHeightAndNeverNegative)
{
    // The inset is 12 % of the height on all four sides: 0.12 * 40 = 4.8, which leaves 100 - 9.6 =
    // 90.4 by 40 - 9.6 = 30.4.
    QFTextButton button (juce::Colours::transparentBlack);
    expectRectNear (button.getShapeArea (100.0f, 40.0f), { 4.8f, 4.8f, 90.4f, 30.4f });

    // The square takes the shorter side, 30.4, and is centred across the width: (100 - 30.4) / 2 =
    // 34.8.
    button.squareBackground = true;
    expectRectNear (button.getShapeArea (100.0f, 40.0f), { 34.8f, 4.8f, 30.4f, 30.4f });

    // Narrower than twice its inset: a shape of width 0 that draws nothing.
    button.squareBackground = false;
    // 8 - 9.6 would give a width of -1.6, which is held at 0, while the height keeps its 30.4.
    expectRectNear (button.getShapeArea (8.0f, 40.0f), { 4.8f, 4.8f, 0.0f, 30.4f });
    button.setSize (8, 40);
    EXPECT_EQ (testsupport::countPixelsUnlike (paintIn (button), { 0, 0, 8, 40 }, backdrop, 0), 0);
}

TEST (ButtonStyle, FillFollowsPressedToggledAndDisabledStates)
{
    // Four different opaque colours, so the pixel at the centre tells exactly which fill was
    // chosen.
    const juce::Colour normal { 0xff112233 }, on { 0xff445566 }, down { 0xff778899 }, disabled { 0xffaabbcc };
    PlainButton plain;
    auto& button = plain.button;
    button.fillColour = normal;
    button.fillColourOn = on;
    button.fillColourDown = down;

    EXPECT_EQ (centreOf (paintIn (button)), normal);
    EXPECT_EQ (centreOf (paintIn (button, juce::Button::buttonDown)), down);
    // The toggle state persists across the following paints. It is changed without a notification
    // because only the look matters here.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centreOf (paintIn (button)), on);

    // Held down without the pressed look, a button keeps the colour it has.
    button.noPressedLook = true;
    // The button is still toggled, so the colour it keeps is the toggled fill. Two lines further
    // on, untoggled, it is the normal one.
    EXPECT_EQ (centreOf (paintIn (button, juce::Button::buttonDown)), on);
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (centreOf (paintIn (button, juce::Button::buttonDown)), normal);

    // A transparent disabled colour keeps the normal fill; an opaque one replaces it.
    button.setEnabled (false);
    EXPECT_EQ (centreOf (paintIn (button)), normal);
    button.fillColourDisabled = disabled;
    EXPECT_EQ (centreOf (paintIn (button)), disabled);

    // Disabled through a parent counts the same.
    juce::Component parent;
    parent.addAndMakeVisible (button);
    // The button itself is enabled again, so the disabled fill can come only from the parent. The
    // parent is declared after the button and goes first, which is harmless because a
    // juce::Component does not delete its children.
    button.setEnabled (true);
    parent.setEnabled (false);
    EXPECT_EQ (centreOf (paintIn (button)), disabled);
}

TEST (ButtonStyle, RingLookShowsOnlyWhileToggledOrPressed)
{
    const juce::Colour outer { 0xff112233 }, inner { 0xff445566 };
    // At 100 x 100 the inset is 12 and the ring 10 % of 100 = 10, so the shape's edges and the
    // ring's edges fall on whole pixels.
    PlainButton plain (100, 100);
    auto& button = plain.button;
    button.fillColour = outer;
    button.fillColourOn = inner;
    button.ringWidthPercent = 10.0f;

    // Untoggled it is a plain button in the normal fill.
    auto image = paintIn (button);
    EXPECT_EQ (image.getPixelAt (50, 50), outer);
    // This pixel lies where the ring will be. Both samples have the same colour now, so the
    // difference after toggling comes from the ring look.
    EXPECT_EQ (image.getPixelAt (17, 50), outer);

    // Toggled: a ring of 10 px in the normal fill around the inner area (shape 12..88, inner 22..78).
    button.setToggleState (true, juce::dontSendNotification);
    image = paintIn (button);
    EXPECT_EQ (image.getPixelAt (50, 50), inner);
    // x = 17 is in the middle of the ring (12..22), x = 30 is past its inner edge, and x = 5 is
    // outside the shape, where the backdrop must show.
    EXPECT_EQ (image.getPixelAt (17, 50), outer);
    EXPECT_EQ (image.getPixelAt (30, 50), inner);
    EXPECT_EQ (image.getPixelAt (5, 50), backdrop);
}

TEST (ButtonStyle, OpaqueBackgroundFillsTheWholeButtonAndMakesItOpaque)
{
    // The colour given to the constructor fills the whole component, unlike fillColour, which
    // fills only the inset shape. An opaque one also makes isOpaque true.
    QFTextButton opaque (juce::Colours::red);
    QFTextButton clear (juce::Colours::transparentBlack);
    EXPECT_TRUE (opaque.isOpaque());
    EXPECT_FALSE (clear.isOpaque());

    opaque.setSize (100, 40);
    // Without the shape and without text nothing covers the red, so even the corners and edges
    // must have it. A pixel left unpainted would show the backdrop.
    opaque.drawBackground = false;
    EXPECT_EQ (testsupport::countPixelsUnlike (paintIn (opaque), { 0, 0, 100, 40 }, juce::Colours::red), 0);
}

TEST (TextButton, ShowsToggledTextAndTheStateColours)
{
    QFTextButton button (juce::Colours::transparentBlack);
    button.setButtonText ("OFF");
    EXPECT_EQ (button.getShownText(), "OFF");
    button.setToggleState (true, juce::dontSendNotification);
    // As long as toggledText is empty, a toggled button goes on showing its ordinary text.
    EXPECT_EQ (button.getShownText(), "OFF");
    button.toggledText = "ON";
    EXPECT_EQ (button.getShownText(), "ON");

    // The text is bright if the button is toggled or the argument is true, and dimmed otherwise.
    // The disabled colour beats both, as the last check shows by still passing true.
    EXPECT_EQ (button.getShownTextColour (false), QFColours::text);
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (button.getShownTextColour (false), QFColours::textDimmed);
    EXPECT_EQ (button.getShownTextColour (true), QFColours::text);
    button.setEnabled (false);
    EXPECT_EQ (button.getShownTextColour (true), juce::Colour (0xff4c4c4c));
}

TEST (TextButton, TextAndImageAreasAreSharesOfTheButton)
{
    QFTextButton button (juce::Colours::transparentBlack);
    button.setSize (200, 50);
    // Inset 12 % of 50 = 6, margin 2 % of 200 = 4.
    EXPECT_EQ (button.getTextArea(), juce::Rectangle<int> (10, 0, 180, 50));
    button.textOffsetXPercent = 10.0f;
    button.textOffsetYPercent = 10.0f;
    // The offsets are shares of the width and the height, 20 and 5 px. They move the area but do
    // not shrink it.
    EXPECT_EQ (button.getTextArea(), juce::Rectangle<int> (30, 5, 180, 50));

    // Image inset 32.3 % of 50 and left edge 12.8 % of 200.
    expectRectNear (button.getImageArea(), { 25.6f, 16.15f, 17.7f, 17.7f });
}

TEST (TextButton, ToggleBarRunsAlongTheTopWhileOn)
{
    PlainButton plain (100, 100);
    auto& button = plain.button;
    // Without the background the backdrop shows everywhere but in the bar, so the samples cannot
    // mistake the shape for it.
    button.drawBackground = false;
    button.showToggleBar = true;
    EXPECT_EQ (paintIn (button).getPixelAt (50, 1), backdrop);
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = paintIn (button);
    EXPECT_EQ (image.getPixelAt (50, 1), juce::Colours::white);
    // The bar stops short of the left edge and is thin: row 1 has it, row 4 no longer does.
    EXPECT_EQ (image.getPixelAt (2, 1), backdrop);
    EXPECT_EQ (image.getPixelAt (50, 4), backdrop);
}

TEST (DrawableButton, ImageSquareIsInsetAndCentred)
{
    QFDrawableButton button (juce::Colours::transparentBlack);
    button.setSize (60, 30);
    // By default the inset is 36 % of the height: 0.36 * 30 = 10.8, which leaves a side of 30 -
    // 21.6 = 8.4, centred at (60 - 8.4) / 2 = 25.8.
    expectRectNear (button.getImageBounds(), { 25.8f, 10.8f, 8.4f, 8.4f });
    button.imageOffsetXPercent = 10;
    button.imageOffsetYPercent = 10;
    // 10 % of the width moves the square by 6 px and 10 % of the height by 3 px.
    expectRectNear (button.getImageBounds(), { 31.8f, 13.8f, 8.4f, 8.4f });
    button.imageInsetPercent = 60;
    // Twice 60 % of 30 is 36, more than the height. The side stops at 0 instead of becoming -6.
    EXPECT_EQ (button.getImageBounds().getWidth(), 0.0f);
}

TEST (DrawableButtonWithAlpha, ImageOpacityShowsTheState)
{
    juce::DrawableRectangle square;
    square.setRectangle (juce::Parallelogram<float> ({ 0.0f, 0.0f, 10.0f, 10.0f }));
    square.setFill (juce::Colours::white);

    QFDrawableButtonWithAlpha button (&square);
    button.setSize (40, 20);
    // Without an inset the square is as high as the button, 20, and centred in the width of 40.
    expectRectNear (button.getImageArea(), { 10.0f, 0.0f, 20.0f, 20.0f });
    button.imageInsetPercent = 25;
    button.imageOffsetXPercent = 10;
    // The inset is 25 % of 20 = 5, so the side is 10 and the centred left edge 15. The offset of
    // 10 % of 40 adds 4 and makes it 19.
    expectRectNear (button.getImageArea(), { 19.0f, 5.0f, 10.0f, 10.0f });

    // Paints on a transparent image instead of using paintIn, so that the alpha read back is that
    // of the drawn image. Pixel (24, 10) is at the centre of the area 19..29 by 5..15 and would
    // miss it if the inset or offset above changed.
    const auto alphaAtCentre = [&button] (juce::Button::ButtonState state)
    {
        button.setState (state);
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        button.paintEntireComponent (g, true);
        return image.getPixelAt (24, 10).getAlpha();
    };
    EXPECT_EQ (alphaAtCentre (juce::Button::buttonNormal), 255);
    EXPECT_EQ (alphaAtCentre (juce::Button::buttonOver), 255);
    // 51 is 20 % of 255. The tolerance of 1 allows for rounding when the opacity is applied.
    EXPECT_NEAR (alphaAtCentre (juce::Button::buttonDown), 51, 1);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_NEAR (alphaAtCentre (juce::Button::buttonNormal), 51, 1);

    button.image = nullptr;
    // A button without an image must still be paintable and leaves the pixel transparent.
    EXPECT_EQ (alphaAtCentre (juce::Button::buttonNormal), 0);
}

TEST (ButtonMouse, IgnoredRightButtonReachesNoCallback)
{
    // Generic, so both button types go through the same steps. The handlers refer to the local
    // list of calls, so the button must get no more mouse events once check has returned.
    const auto check = [] (auto& button)
    {
        button.setSize (80, 30);
        juce::StringArray calls;
        button.onMouseDown = [&calls] (const juce::MouseEvent&) { calls.add ("down"); };
        button.onMouseDrag = [&calls] (const juce::MouseEvent&) { calls.add ("drag"); };
        button.onMouseUp = [&calls] (const juce::MouseEvent&) { calls.add ("up"); };

        const auto send = [&button] (juce::ModifierKeys mouseButton)
        {
            // The handlers are called directly in the order in which a real press, drag and
            // release would arrive, so no window is needed.
            button.mouseDown (testsupport::makeMouseEvent (button, { 10.0f, 10.0f }, mouseButton));
            button.mouseDrag (testsupport::makeDragEvent (button, { 10.0f, 10.0f }, { 12.0f, 10.0f }, mouseButton));
            button.mouseUp (testsupport::makeMouseEvent (button, { 12.0f, 10.0f }, mouseButton));
        };
        send (juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (calls.joinIntoString (" "), "down drag up");

        calls.clear();
        button.ignoreRightClick = true;
        send (juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (calls.joinIntoString (" "), "");
        // The list is still empty here, so it needs no second clear. The left button must get
        // through although ignoreRightClick is still set.
        send (juce::ModifierKeys::leftButtonModifier);
        EXPECT_EQ (calls.joinIntoString (" "), "down drag up");
    };
    QFTextButton text (juce::Colours::transparentBlack);
    check (text);
    QFDrawableButton drawable (juce::Colours::transparentBlack);
    check (drawable);
}

TEST (ButtonMouseOnScreen, RightClickClicksUnlessIgnored)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";

    QFTextButton button (juce::Colours::transparentBlack);
    button.setBounds (0, 0, 120, 40);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    // Declared after the button and the counter, so the window goes away before the things it
    // uses.
    testsupport::DesktopWindow window (button);

    window.click ({ 60, 20 }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (clicks, 1);

    button.ignoreRightClick = true;
    // Press and release are sent separately so that the state between them can be checked: an
    // ignored press must not leave the button down.
    window.press ({ 60, 20 }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (button.isDown());
    window.release ({ 60, 20 });
    EXPECT_EQ (clicks, 1);

    window.click ({ 60, 20 });
    EXPECT_EQ (clicks, 2);
}

TEST (ButtonMouse, CallbackAfterTheClickSurvivesAClickHandlerThatDeletesTheButton)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";

    juce::Component content;
    content.setBounds (0, 0, 120, 40);
    auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    button->setBounds (content.getLocalBounds());
    content.addAndMakeVisible (*button);
    int releases = 0;
    button->onMouseUp = [&releases] (const juce::MouseEvent&) { ++releases; };
    // Deletes the button while its own mouse handling is still running. Whatever follows the click
    // has to notice this before it touches a member.
    button->onClick = [&button] { button.reset(); };

    testsupport::DesktopWindow window (content);
    window.click ({ 60, 20 });
    EXPECT_EQ (button, nullptr);
    // onMouseUp comes after the click and belongs to the deleted button, so it must not be called
    // any more.
    EXPECT_EQ (releases, 0);
}
