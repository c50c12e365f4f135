/*
 * Paints the background of a button from the style fields: paintBackground fills the backdrop,
 * gets the shape from getShapeArea, builds a path with the chosen rounded corners and hands it to
 * the ring or the plain painter. Both painters take their outline colour from getOutlineColour,
 * where pressed wins over toggled on. Everything is worked out afresh from the button's current
 * size and state at each paint, so nothing is kept between calls.
 */
#include "editor/QFButton.h"

namespace
{
juce::Rectangle<float> shrunk (juce::Rectangle<float> r, float by)
{
    return { r.getX() + by, r.getY() + by, juce::jmax (0.0f, r.getWidth() - 2.0f * by),
             juce::jmax (0.0f, r.getHeight() - 2.0f * by) };
}
} // namespace

juce::Rectangle<float> QFButton::getShapeArea (float width, float height) const
{
    // Both insets are shares of the height, so the gap doesn't grow with a wide button: at 100 x
    // 40 and 12 percent it is 4.8 on each side, leaving 90.4 x 30.4.
    const auto ix = height * insetXPercent / 100.0f;
    const auto iy = height * insetYPercent / 100.0f;
    juce::Rectangle<float> area (ix, iy, juce::jmax (0.0f, width - 2.0f * ix), juce::jmax (0.0f, height - 2.0f * iy));
    if (squareBackground)
    {
        const auto side = juce::jmin (area.getWidth(), area.getHeight());
        area = { area.getX() + (area.getWidth() - side) / 2.0f, area.getY() + (area.getHeight() - side) / 2.0f, side,
                 side };
    }
    return area;
}

void QFButton::paintBackground (juce::Button& button, juce::Graphics& g, bool pressed) const
{
    // Cleared here, before the painters are chosen, so neither fill, outline nor ring reacts to
    // the press.
    pressed = pressed && ! noPressedLook;
    if (backgroundColour.isOpaque())
        g.fillAll (backgroundColour);
    if (! drawBackground)
        return;

    const auto height = (float) button.getHeight();
    const auto area = getShapeArea ((float) button.getWidth(), height);
    const auto corner = height * cornerPercent / 100.0f;
    juce::Path shape;
    shape.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner,
                               roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight);

    // A ring needs a pressed or toggled-on button; otherwise even a style with a ring width is
    // painted plain.
    if (ringWidthPercent > 0.0f && (pressed || button.getToggleState()))
        paintRing (g, button, area, shape, pressed);
    else
        paintPlain (g, button, area, shape, pressed);
}

juce::Colour QFButton::getOutlineColour (const juce::Button& button, bool pressed) const
{
    if (pressed)
        return outlineColourDown;
    return button.getToggleState() ? outlineColourOn : outlineColour;
}

void QFButton::paintRing (juce::Graphics& g, const juce::Button& button, juce::Rectangle<float> area,
                          const juce::Path& shape, bool pressed) const
{
    const auto height = (float) button.getHeight();
    g.setColour (fillColour);
    g.fillPath (shape);

    const auto inner = shrunk (area, height * ringWidthPercent / 100.0f);
    const auto innerCorner = height * innerCornerPercent / 100.0f;
    g.setColour (pressed ? fillColourDown : fillColourOn);
    g.fillRoundedRectangle (inner, innerCorner);

    if (drawOutline)
    {
        // A stroke is centred on its rectangle, so shrinking by half the thickness keeps the
        // outline inside the filled shape.
        const auto thickness = height * outlineWidthPercent / 100.0f;
        g.setColour (getOutlineColour (button, pressed));
        g.drawRoundedRectangle (shrunk (inner, thickness / 2.0f), innerCorner, thickness);
    }
}

void QFButton::paintPlain (juce::Graphics& g, const juce::Button& button, juce::Rectangle<float> area,
                           const juce::Path& shape, bool pressed) const
{
    const auto height = (float) button.getHeight();
    // Disabled comes first, so it overrides pressed and toggled on; a colour that isn't fully
    // opaque falls through to those looks.
    if (! button.isEnabled() && fillColourDisabled.isOpaque())
        g.setColour (fillColourDisabled);
    else if (pressed)
        g.setColour (fillColourDown);
    else
        g.setColour (button.getToggleState() ? fillColourOn : fillColour);
    g.fillPath (shape);

    if (drawOutline)
    {
        const auto thickness = height * outlineWidthPercent / 100.0f;
        g.setColour (getOutlineColour (button, pressed));
        g.drawRoundedRectangle (shrunk (area, thickness / 2.0f), height * cornerPercent / 100.0f, thickness);
    }
}
