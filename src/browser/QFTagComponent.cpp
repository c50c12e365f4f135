/*
 * Builds, paints and lays out one tag chip. The tag code decides the text and the slot decides the
 * patch colour, independently of each other. paint() reads the close button's position, so it
 * depends on resized() having placed it.
 */
#include "browser/QFTagComponent.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "core/QFLibraryVocabulary.h"
#include "editor/QFFonts.h"

QFFilterBox::TagComponent::TagComponent (juce::uint8 tagCode, juce::uint8 slot) : tag (tagCode), colourSlot (slot)
{
    closeButton.setImages (QFImages::getDrawable ("close_down"), nullptr, nullptr, QFImages::getDrawable ("close"));
    closeButton.imageInsetPercent = 35;
    closeButton.drawBackground = false;
    addAndMakeVisible (closeButton);
    // The false covers the chip itself and the true its children, so the close button still gets
    // its clicks.
    setInterceptsMouseClicks (false, true);
}

juce::String QFFilterBox::TagComponent::getText() const
{
    return QFLibraryVocabulary::getTagText (tag);
}

void QFFilterBox::TagComponent::paint (juce::Graphics& g)
{
    const auto h = getHeight();
    // At height 35 the margin truncates to 3, which leaves a patch 29 high.
    const auto margin = (int) (0.1f * (float) h);
    // A slot past the five colours gives a transparent patch, so only the text and button show.
    g.setColour (QFColours::getLayerColour (colourSlot));
    g.fillRoundedRectangle (0.0f, (float) margin, (float) getWidth(), (float) juce::jmax (0, h - 2 * margin),
                            0.4f * (float) h);

    g.setColour (juce::Colours::white);
    g.setFont (QFFonts::getSemiBoldFont (0.4f * (float) h, 0.1f));
    // The name stops at the close button rather than running under it.
    const auto x = (int) (0.5f * (float) h);
    g.drawText (getText(), x, 0, juce::jmax (0, closeButton.getX() - x), h, juce::Justification::centredLeft, true);
}

void QFFilterBox::TagComponent::resized()
{
    const auto side = juce::jmin (getWidth(), getHeight());
    closeButton.setBounds (getWidth() - side, 0, side, side);
}
