/*
 * Paints a two-line credit in the upper part of the box and a logo below it, both sized from the
 * component's own bounds, or nothing when the constructor was told to hide the credit.
 */
#include "editor/QFRizavoraInfo.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"

namespace
{
const char* const creditText = "Powered by QREV Reverberation technology\nfrom Rizavora GmbH";
constexpr int creditLines = 2;
} // namespace

QFRizavoraInfo::QFRizavoraInfo (bool kitBacksReverb) : creditShown (kitBacksReverb)
{
    setInterceptsMouseClicks (false, false);
}

juce::Rectangle<int> QFRizavoraInfo::getTextArea() const
{
    const auto height = (float) getHeight();
    return { 0, 0, getWidth(), (int) juce::jmin (height, QFProportions::percentOf (height, textAreaPercent)) };
}

juce::Rectangle<float> QFRizavoraInfo::getLogoArea() const
{
    const auto width = (float) getWidth();
    const auto top = (float) getTextArea().getHeight();
    // Starts where the truncated text area ends, so the two never overlap; a width of 200 leaves
    // the logo 64.
    return { 0.0f, top, juce::jmax (0.0f, width - logoRightMarginShare * width), (float) getHeight() - top };
}

void QFRizavoraInfo::paint (juce::Graphics& g)
{
    if (! creditShown)
        return;

    const auto textArea = getTextArea();
    g.setColour (QFColours::textDimmed);
    // A text area 45 pixels high gives a font height of 18, so both lines fit.
    g.setFont (
        QFFonts::getSemiBoldFont (QFProportions::percentOf ((float) textArea.getHeight(), fontHeightPercent), 0.1f));
    g.drawFittedText (creditText, textArea, juce::Justification::centredLeft, creditLines, 1.0f);
    if (auto* logo = QFImages::getDrawable ("info_rizavora_logo_gray"))
        logo->drawWithin (g, getLogoArea(), juce::RectanglePlacement::centred, 1.0f);
}
