/*
 * Paints a flat fill and a centred label, with one flag choosing the colours of both.
 */
#include "panels/QFRetriggerButton.h"

#include "editor/QFFonts.h"

namespace
{
constexpr float minimumSqueeze = 0.8f;
}

QFRetriggerButton::QFRetriggerButton() : QFTextButton (juce::Colours::transparentBlack) {}

void QFRetriggerButton::paintButton (juce::Graphics& g, bool, bool down)
{
    // A disabled button that is toggled on gives false here; its toggle state is kept, and its on
    // look returns with enabling.
    const auto lit = (getToggleState() || down) && isEnabled();
    g.setColour (lit ? fillColourOn : fillColour);
    g.fillRect (getLocalBounds());
    g.setFont (QFFonts::getMediumFont ((float) getHeight() * fontHeightPercent / 100.0f, 0.0f));
    g.setColour (lit ? textColourOn : textColour);
    g.drawFittedText (getShownText(), getLocalBounds(), juce::Justification::centred, 1, minimumSqueeze);
}
