#include "editor/QFEditor.h"

#include "processor/QFProcessor.h"

QFEditor::QFEditor (QFProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (defaultWidth, defaultHeight);
}

QFEditor::~QFEditor() = default;

void QFEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1c23));
}
