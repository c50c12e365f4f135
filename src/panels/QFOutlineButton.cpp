/*
 * Paints in three layers: a flat fill, the separator lines and the label. A pressed button looks
 * like one that is on, and a disabled parent greys the label just as the button's own disabled
 * state does.
 */
#include "panels/QFOutlineButton.h"

#include "editor/QFFonts.h"

namespace
{
constexpr juce::uint8 disabledOnFillAlpha = 204;
constexpr float separatorThickness = 0.5f;
// Text that is too wide may be squeezed to 80 percent before it is shortened.
constexpr float minimumSqueeze = 0.8f;

bool isDisabledHere (const juce::Component& c)
{
    return ! c.isEnabled() || (c.getParentComponent() != nullptr && ! c.getParentComponent()->isEnabled());
}
} // namespace

QFOutlineButton::QFOutlineButton() : QFTextButton (juce::Colours::transparentBlack) {}

void QFOutlineButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto on = getToggleState();
    const auto lit = on || down;
    const auto disabled = isDisabledHere (*this);
    const auto w = (float) getWidth(), h = (float) getHeight();

    // A lit but disabled button keeps its on colour at 204 / 255, which is 80 percent opacity.
    g.setColour (lit ? fillColourOn.withAlpha (disabled ? disabledOnFillAlpha : (juce::uint8) 255) : fillColour);
    g.fillRect (getLocalBounds());

    if (! outlineOnlyWhenOn || lit)
    {
        g.setColour (QFColours::darkBackground);
        g.fillRect (0.0f, 0.0f, w, separatorThickness);
        g.fillRect (0.0f, 0.0f, separatorThickness, h);
    }

    g.setFont (QFFonts::getMediumFont (h * fontHeightPercent / 100.0f, 0.0f));
    // Disabled wins over lit here.
    g.setColour (disabled ? QFColours::outline : (lit ? textColourOn : textColour));
    g.drawFittedText (getShownText(), getLocalBounds(), juce::Justification::centred, 1, minimumSqueeze);
}
