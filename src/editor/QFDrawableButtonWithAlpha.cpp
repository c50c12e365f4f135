/*
 * Draws one image it does not own at one of two opacities, in a centred square inset by a share of
 * the button's height.
 */
#include "editor/QFDrawableButtonWithAlpha.h"

QFDrawableButtonWithAlpha::QFDrawableButtonWithAlpha (juce::Drawable* imageToShow)
    : juce::Button ({}), image (imageToShow)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Rectangle<float> QFDrawableButtonWithAlpha::getImageArea() const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto inset = (float) imageInsetPercent * height / 100.0f;
    const auto side = juce::jmax (0.0f, height - 2.0f * inset);
    // A 100 by 40 button with inset 10 gives x = 30 + 4 = 34 and side 32, before the offset.
    const auto x = (width - height) / 2.0f + inset + width * (float) imageOffsetXPercent / 100.0f;
    return { x, inset, side, side };
}

void QFDrawableButtonWithAlpha::paintButton (juce::Graphics& g, bool, bool down)
{
    if (image == nullptr)
        return;
    const auto alpha = down || getToggleState() ? activeAlpha : normalAlpha;
    image->drawWithin (g, getImageArea(), juce::RectanglePlacement::fillDestination, alpha);
}
