/*
 * Paints an image button in layers and forwards mouse events to optional callbacks. paintButton
 * draws a background or the square-circle image, lets the framework's button paint, then adds the
 * hover overlay and the caption. The three mouse handlers share one pattern: drop events that
 * ignores() rejects, let the framework act, then call the callback if the button still exists.
 */
#include "editor/QFDrawableButton.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"

namespace
{
constexpr float hoverCorner = 7.0f;
const juce::Colour hoverColour = QFColours::outline.withAlpha ((juce::uint8) 0x80);
} // namespace

QFDrawableButton::QFDrawableButton (juce::Colour background)
    : juce::DrawableButton ({}, juce::DrawableButton::ImageFitted), QFButton (background)
{
    setOpaque (background.isOpaque());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Rectangle<float> QFDrawableButton::getImageBounds() const
{
    const auto width = getWidth();
    const auto height = (float) getHeight();
    // With the default inset of 36 %, a 100 by 50 button gives inset 18, side 14, x = 25 + 18 = 43
    // and y = 18. An inset of 50 % or more gives side 0 instead of a negative size.
    const auto inset = height * (float) imageInsetPercent / 100.0f;
    const auto side = juce::jmax (0.0f, height - 2.0f * inset);
    const auto x = (float) ((width - getHeight()) / 2) + inset + (float) width * (float) imageOffsetXPercent / 100.0f;
    const auto y = inset + height * (float) imageOffsetYPercent / 100.0f;
    return { x, y, side, side };
}

void QFDrawableButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // noPressedLook hides the press from the background, the framework's painting and the caption
    // alike.
    const auto pressed = down && ! noPressedLook;
    if (squareCircleBackground)
        paintSquareCircle (g);
    else
        paintBackground (*this, g, pressed);

    juce::DrawableButton::paintButton (g, highlighted, pressed);

    if (highlighted && hoverOverlay)
        paintHoverOverlay (g);
    if (caption.isNotEmpty())
        paintCaption (g, pressed);
}

void QFDrawableButton::paintSquareCircle (juce::Graphics& g) const
{
    // The longer side's spare room is split evenly: 60 by 40 gives a side of 39 at x 10.5, y 0.5.
    const auto side = (float) (juce::jmin (getWidth(), getHeight()) - 1);
    const juce::Rectangle<float> square (((float) getWidth() - side) / 2.0f, ((float) getHeight() - side) / 2.0f, side,
                                         side);
    if (auto* image = QFImages::getDrawable ("squareCircle"))
        image->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);
}

void QFDrawableButton::paintHoverOverlay (juce::Graphics& g) const
{
    g.setColour (hoverColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), hoverCorner);
}

void QFDrawableButton::paintCaption (juce::Graphics& g, bool pressed) const
{
    const auto width = getWidth();
    const auto height = getHeight();
    g.setFont (QFFonts::getSemiBoldFont ((float) height * fontHeightPercent / 100.0f, 0.1f));
    g.setColour (getToggleState() || pressed ? textColourOn : textColour);
    // The area keeps the full button size and only its origin moves, so a text offset shifts the
    // centred caption by that amount.
    const juce::Rectangle<int> area ((int) ((float) width * (float) textOffsetXPercent / 100.0f),
                                     (int) ((float) height * (float) textOffsetYPercent / 100.0f), width, height);
    g.drawFittedText (caption, area, juce::Justification::centred, 1, 1.0f);
}

void QFDrawableButton::mouseDown (const juce::MouseEvent& event)
{
    if (ignores (event))
        return;
    // Listeners run inside the base call and may delete the button, so onMouseDown is read only
    // after alive is tested.
    const SafePointer<QFDrawableButton> alive (this);
    juce::DrawableButton::mouseDown (event);
    if (alive != nullptr && onMouseDown)
        onMouseDown (event);
}

void QFDrawableButton::mouseDrag (const juce::MouseEvent& event)
{
    if (ignores (event))
        return;
    const SafePointer<QFDrawableButton> alive (this);
    juce::DrawableButton::mouseDrag (event);
    if (alive != nullptr && onMouseDrag)
        onMouseDrag (event);
}

void QFDrawableButton::mouseUp (const juce::MouseEvent& event)
{
    if (ignores (event))
        return;
    // The release clicks the button, and a click handler may delete it.
    const SafePointer<QFDrawableButton> alive (this);
    juce::DrawableButton::mouseUp (event);
    if (alive != nullptr && onMouseUp)
        onMouseUp (event);
}
