/*
 * Fills a text field's background as a rounded rectangle whose corner radius is 1.5% of its width.
 */
#include "browser/QFPackBoxTextEditorLAF.h"

#include "core/QFColours.h"

void QFPackBox::TextEditorLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (QFColours::buttonFill);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.015f * (float) width);
}
