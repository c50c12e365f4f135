/*
 * Paints a text button in layers and forwards its mouse events. Each repaint works from the
 * current toggle, mouse and enabled state, so nothing about the look is cached here: hover shape
 * and toggle bar come first, then the shared background, then picture and text. Geometry is worked
 * out anew from the current size, and the text area may depend on the picture's. The mouse methods
 * filter an event, let the JUCE button handle it, and then call the optional handler if the button
 * still exists.
 */
#include "editor/QFTextButton.h"

#include "core/QFColours.h"
#include "editor/QFFonts.h"

namespace
{
// The horizontal inset is a share of the width, while the next two values are plain pixels and
// stay the same at every button size.
constexpr float hoverInsetXPercent = 3.2f;
constexpr float hoverInsetY = 1.5f;
constexpr float hoverCorner = 4.2f;
// The bar's inset is a share of the button's width, its height a share of the button's height.
constexpr float toggleBarInsetPercent = 3.8f;
constexpr float toggleBarHeightPercent = 3.4f;
/** Text squeezed horizontally down to this share of its width before it is cut. */
constexpr float minimumTextScale = 0.5f;
} // namespace

QFTextButton::QFTextButton (juce::Colour background) : QFButton (background)
{
    // JUCE does not paint what lies behind an opaque component, so a translucent background has to
    // leave this off for the parent to show through.
    setOpaque (background.isOpaque());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void QFTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Only the mouse-down look is suppressed by noPressedLook; a toggled-on button still gets its
    // "on" picture and text colour.
    const auto pressed = down && ! noPressedLook;
    if (highlighted && hoverBackground)
        paintHover (g);
    if (getToggleState() && showToggleBar)
        paintToggleBar (g);
    // Anything drawn before this call lies under the background, anything after it on top. Moving
    // the picture or the text above this line could hide them.
    paintBackground (*this, g, pressed);
    if (showImage)
        paintImage (g, pressed);
    paintText (g, pressed, highlighted);
}

// A button 200 wide and 40 high gets insets of 6.4 and 1.5, so the shape measures 187.2 by 37. On
// a tiny button the sizes stop at 0 instead of turning negative.
void QFTextButton::paintHover (juce::Graphics& g) const
{
    const auto width = (float) getWidth();
    const auto insetX = width * hoverInsetXPercent / 100.0f;
    g.setColour (QFColours::panelBackground);
    g.fillRoundedRectangle (insetX, hoverInsetY, juce::jmax (0.0f, width - 2.0f * insetX),
                            juce::jmax (0.0f, (float) getHeight() - 2.0f * hoverInsetY), hoverCorner);
}

// Both lengths are cut to whole pixels: at 200 by 40 the bar starts at x 7, is 186 wide and 1
// high. Below a height of 30 the result is 0 and no bar appears.
void QFTextButton::paintToggleBar (juce::Graphics& g) const
{
    const auto x = (int) ((float) getWidth() * toggleBarInsetPercent / 100.0f);
    const auto height = juce::jmin (getHeight(), (int) ((float) getHeight() * toggleBarHeightPercent / 100.0f));
    g.setColour (juce::Colours::white);
    g.fillRect (x, 0, juce::jmax (0, getWidth() - 2 * x), juce::jmax (0, height));
}

// The side follows from the height alone, so widening the button moves the square but does not
// enlarge it. With the default percentages, 200 by 40 gives an inset of 12.92, a side of 14.16 and
// a left edge at 25.6.
juce::Rectangle<float> QFTextButton::getImageArea() const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto inset = height * imageInsetPercent / 100.0f;
    const auto side = juce::jmax (0.0f, height - 2.0f * inset);
    return { width * imageOffsetXPercent / 100.0f, inset + height * imageOffsetYPercent / 100.0f, side, side };
}

void QFTextButton::paintImage (juce::Graphics& g, bool pressed) const
{
    // Either picture may be missing; that state then shows none, with no fallback to the other
    // one.
    auto* image = (pressed || getToggleState()) ? imageOn : imageOff;
    if (image == nullptr)
        return;
    // On a drawn button the picture stays inside the shape the user sees as the button.
    const juce::Graphics::ScopedSaveState saved (g);
    if (drawBackground)
    {
        const auto shape = getShapeArea ((float) getWidth(), (float) getHeight());
        juce::Path outline;
        outline.addRoundedRectangle (shape, shape.getHeight() * cornerPercent / 100.0f);
        // The saved graphics state restores the former clip when this method returns, so the text
        // painted afterwards is not cut to the outline.
        g.reduceClipRegion (outline);
    }
    image->drawWithin (g, getImageArea(), juce::RectanglePlacement::centred, 1.0f);
}

// The side inset depends on the height, the extra margin is 2% of the width. At 200 by 40 with no
// inset or offset, the area starts at x 4 and is 192 wide. The offsets shift the area without
// narrowing it.
juce::Rectangle<int> QFTextButton::getTextArea() const
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto insetX = (int) ((float) height * insetXPercent / 100.0f);
    const auto margin = (int) (2.0f * (float) width / 100.0f);
    const auto x = insetX + margin + (int) ((float) width * textOffsetXPercent / 100.0f);
    const auto y = (int) ((float) height * textOffsetYPercent / 100.0f);
    const juce::Rectangle<int> area { x, y, juce::jmax (0, juce::jmax (0, width - 2 * insetX) - 2 * margin), height };
    if (! (showImage && textEndsAtImage))
        return area;
    const auto imageLeft = (int) std::floor (getImageArea().getX());
    // Rounding the picture's edge down keeps the text off a partly covered pixel. The limits mean
    // a picture left of the area leaves an empty width, and one beyond its right end does not
    // widen it.
    return area.withRight (juce::jlimit (area.getX(), area.getRight(), imageLeft));
}

juce::String QFTextButton::getShownText() const
{
    return toggledText.isNotEmpty() && getToggleState() ? toggledText : getButtonText();
}

// Disabled outranks every other state, so a disabled button that is toggled on still shows the
// disabled colour.
juce::Colour QFTextButton::getShownTextColour (bool pressed, bool highlighted) const
{
    if (! isEnabled())
        return textColourDisabled;
    return getToggleState() || pressed || (highlighted && highlightTurnsTextOn) ? textColourOn : textColour;
}

void QFTextButton::paintText (juce::Graphics& g, bool pressed, bool highlighted) const
{
    g.setFont (QFFonts::getMediumFont ((float) getHeight() * fontHeightPercent / 100.0f, 0.1f));
    g.setColour (getShownTextColour (pressed, highlighted));
    g.drawFittedText (getShownText(), getTextArea(), justification, 1, minimumTextScale);
}

// An ignored event reaches neither the JUCE button nor onMouseDown, so it cannot press the button.
void QFTextButton::mouseDown (const juce::MouseEvent& event)
{
    if (ignores (event))
        return;
    // The base class may run callbacks that delete this button. The pointer then reads null, and
    // it must be tested before the member handler is touched.
    const SafePointer<QFTextButton> alive (this);
    juce::TextButton::mouseDown (event);
    if (alive != nullptr && onMouseDown)
        onMouseDown (event);
}

void QFTextButton::mouseDrag (const juce::MouseEvent& event)
{
    if (ignores (event))
        return;
    // Dragging can change the button's down state and so run state callbacks, hence the same guard
    // as for the press.
    const SafePointer<QFTextButton> alive (this);
    juce::TextButton::mouseDrag (event);
    if (alive != nullptr && onMouseDrag)
        onMouseDrag (event);
}

// The base class goes first, so a click handler has already run by the time onMouseUp is called.
void QFTextButton::mouseUp (const juce::MouseEvent& event)
{
    if (ignores (event))
        return;
    // The release clicks the button, and a click handler may delete it.
    const SafePointer<QFTextButton> alive (this);
    juce::TextButton::mouseUp (event);
    if (alive == nullptr || ! onMouseUp)
        return;
    // A copy: the handler may delete this button, and with it its own closure.
    const auto handler = onMouseUp;
    handler (event);
}
