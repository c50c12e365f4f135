#include "soundeditor/QFLayerControlsComponent.h"

#include "boundwidgets/QFManagerLookup.h"
#include "core/QFColours.h"
#include "core/QFMusicalVocabulary.h"
#include "model/QFLayer.h"

namespace
{
std::unique_ptr<QFSlider> makeSlider (juce::Component& parent, const juce::String& title, bool horizontal,
                                      double minimum, double maximum, double interval)
{
    auto slider = std::make_unique<QFSlider> (title, horizontal);
    slider->setRange (minimum, maximum, interval);
    parent.addAndMakeVisible (*slider);
    return slider;
}

/** Stacks the children top to bottom in equal rows with a small gap. */
void layOutRows (juce::Rectangle<int> area, std::initializer_list<juce::Component*> rows)
{
    const int rowHeight = area.getHeight() / (int) rows.size();
    for (auto* row : rows)
        row->setBounds (area.removeFromTop (rowHeight).reduced (0, rowHeight / 10));
}
} // namespace

//==================================================================================================
QFLayerControlsComponent::EnvelopeController::EnvelopeController()
{
    attackSlider = makeSlider (*this, "ATTACK", true, 0.0, 1.0, 0.0001);
    decaySlider = makeSlider (*this, "DECAY", true, 0.0, 1.0, 0.0001);
    sustainSlider = makeSlider (*this, "SUSTAIN", true, 0.0, 1.0, 0.0001);
    releaseSlider = makeSlider (*this, "RELEASE", true, 0.0, 1.0, 0.0001);
}

void QFLayerControlsComponent::EnvelopeController::resized()
{
    layOutRows (getLocalBounds(), { attackSlider.get(), decaySlider.get(), sustainSlider.get(), releaseSlider.get() });
}

//==================================================================================================
QFLayerControlsComponent::QFLayerControlsComponent()
{
    envelope = std::make_unique<EnvelopeController>();
    addAndMakeVisible (*envelope);
    fineTuneSlider = makeSlider (*this, "FINE TUNE", true, -100.0, 100.0, 1.0);
    octaveSelector = std::make_unique<QFPentaSelector> (QFMusicalVocabulary::transposeNames);
    addAndMakeVisible (*octaveSelector);
    glideSlider = makeSlider (*this, "GLIDE", true, 0.0, 1.0, 0.01);
    transposeSlider = makeSlider (*this, "TRANSPOSE", true, -12.0, 12.0, 1.0);
}

QFLayerControlsComponent::~QFLayerControlsComponent()
{
    unbind();
}

void QFLayerControlsComponent::bind (QFState& newState, QFLayer& newLayer)
{
    unbind();
    state = &newState;
    layer = &newLayer;
    updateColours();
}

void QFLayerControlsComponent::unbind()
{
    state = nullptr;
    layer = nullptr;
}

void QFLayerControlsComponent::updateColours()
{
    if (layer == nullptr)
        return;

    const auto colour = findCurrentPackColour (*this, (juce::uint8) layer->getIndex());
    for (auto* slider : { glideSlider.get(), transposeSlider.get(), fineTuneSlider.get(), envelope->attackSlider.get(),
                          envelope->decaySlider.get(), envelope->sustainSlider.get(), envelope->releaseSlider.get() })
        slider->setColour (juce::Slider::thumbColourId, colour);
    repaint();
}

void QFLayerControlsComponent::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::panelBackground);
}

void QFLayerControlsComponent::resized()
{
    auto area = getLocalBounds().reduced (getWidth() / 20, getHeight() / 40);
    auto top = area.removeFromTop (area.getHeight() / 2);
    layOutRows (top, { glideSlider.get(), transposeSlider.get(), octaveSelector.get(), fineTuneSlider.get() });
    envelope->setBounds (area);
}
