/*
 * Paints text and drawable buttons as a flat rounded fill, with a caption for text buttons. Fill
 * and caption both ask looksOn, so their colours switch together when the button is pressed or
 * toggled on.
 */
#include "editor/QFPlainButtonLAF.h"

#include "editor/QFFonts.h"

void QFPlainButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                             bool down)
{
    fillBackground (g, button, down);
}

juce::Font QFPlainButtonLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 50 high gives a caption height of 18 at the default 36 percent, before QFFonts
    // applies the text size setting.
    return QFFonts::getSemiBoldFont ((float) buttonHeight * (float) fontHeightPercent / 100.0f, 0.1f);
}

void QFPlainButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (looksOn (button, down) ? textColourOn : textColour);
    // The last argument keeps the caption on one line, squeezed or shortened if it is too wide.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

void QFPlainButtonLAF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool down)
{
    // The framework draws the image itself, as the button's child.
    fillBackground (g, button, down);
}

void QFPlainButtonLAF::fillBackground (juce::Graphics& g, juce::Button& button, bool down) const
{
    const auto height = (float) button.getHeight();
    g.setColour (looksOn (button, down) ? backgroundColourOn : backgroundColour);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), height * (float) cornerPercent / 100.0f);
}
