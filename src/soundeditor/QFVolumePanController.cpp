/*
 * Edits a layer's volume and pan with two sliders and shows its meter, modulation and XY pad gain.
 * A slider move is scaled into the stored value of each edited layer, whose listeners are then
 * told. layerChanged is the way back, from stored value to slider, and it sends no notification,
 * which keeps the two directions from setting each other off. bind starts the listening and a
 * repeating animation step; unbind ends both and has to run before the bound layer or state is
 * destroyed.
 */
#include "soundeditor/QFVolumePanController.h"

#include "boundwidgets/QFManagerLookup.h"
#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/qfl/Animator.h"
#include "editor/QFSliderProperties.h"
#include "effects/QFEffectsStack.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "parameters/QFModulationDestDescriptor.h"
#include "performance/QFXYPadEngine.h"
#include "soundeditor/QFLinkedLayers.h"

namespace
{
QFParameterRanged<float>& volumeOf (QFLayer& layer)
{
    return layer.getEffects().getVolumePanState().volume;
}

QFParameterRanged<float>& panOf (QFLayer& layer)
{
    return layer.getEffects().getVolumePanState().pan;
}

// Stored values are fractions of the parameter's range: 0.75 in a range of -1 to 1 gives 0.5.
// applyToEditedLayers does the reverse.
float plainValue (const QFParameterRanged<float>& parameter)
{
    return parameter.getMin() + parameter.getStoredValue() * (parameter.getMax() - parameter.getMin());
}

int truncated (double value)
{
    return (int) value;
}
} // namespace

QFVolumePanController::QFVolumePanController()
    : volumeLookAndFeel (std::make_unique<QFHorizontalSliderLAF>()),
      panLookAndFeel (std::make_unique<QFHorizontalWithCentredThumbSliderLAF>()),
      volumeSlider (std::make_unique<QFSliderComponent> ("VOLUME", volumeLookAndFeel.get())),
      panSlider (std::make_unique<QFSlider> ("PAN", true)),
      meter (std::make_unique<QFMeter>()),
      animator (qfl::Animator::getSharedInstance())
{
    volumeLookAndFeel->modulationDotYPercent = modulationDotYPercent;
    panLookAndFeel->modulationDotYPercent = modulationDotYPercent;
    panLookAndFeel->modulationDotXPercent = panModulationDotXPercent;

    auto& volume = volumeSlider->slider;
    volume.setRange (0.0, 1.0, sliderInterval);
    // Has to follow setRange, as the skew is worked out from the range's ends.
    volume.setSkewFactorFromMidPoint (volumeMidPoint);
    // The modifier lets a single Alt-click reset the value, besides the double-click.
    volume.setDoubleClickReturnValue (true, defaultVolume, juce::ModifierKeys::altModifier);

    panSlider->setLookAndFeel (panLookAndFeel.get());
    panSlider->setRange (-1.0, 1.0, sliderInterval);
    panSlider->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);

    addAndMakeVisible (*volumeSlider);
    addAndMakeVisible (*panSlider);
    // Added last so that it lies in front: resized places it over the lower part of the volume
    // slider.
    addAndMakeVisible (*meter);
    installHandlers();
}

void QFVolumePanController::installHandlers()
{
    // Installed once and acting on the bound layer, so a rebind never replaces a handler while it runs.
    volumeSlider->slider.onValueChange = [this] { applyToEditedLayers (volumeSlider->slider.getValue(), volumeOf); };
    // Runs at the start of a drag, before the first value change, so the undo step is recorded
    // while the old value still stands.
    const auto recordStep = [this]
    {
        if (layer != nullptr)
            recordUndoStep (*this);
    };
    volumeSlider->slider.onDragStart = recordStep;
    panSlider->onValueChange = [this] { applyToEditedLayers (panSlider->getValue(), panOf); };
    panSlider->onDragStart = recordStep;
}

QFVolumePanController::~QFVolumePanController()
{
    // Comes first, so that the layer no longer calls into this object while its parts go. The
    // sliders are then destroyed ahead of the look-and-feel objects they point to, which are
    // members and outlive this body.
    unbind();
    meter.reset();
    panSlider->setLookAndFeel (nullptr);
    panSlider.reset();
    volumeSlider.reset();
}

void QFVolumePanController::bind (QFState& newState, QFLayer& newLayer)
{
    if (layer != nullptr && layer != &newLayer)
        layer->listeners.remove (this);
    state = &newState;
    layer = &newLayer;
    // Needs layer to be set already, and brings the sliders up to date without waiting for the
    // first change.
    layerChanged();
    meter->bindToLayer (newLayer);
    updateColours();
    animator->animate (this,
                       [this]
                       {
                           updateModulationDisplay();
                           return true;
                       });
    newLayer.listeners.add (this);
}

// Does nothing when no layer is bound, so the destructor can call it in either state. Once the
// pointers are null, slider moves and drag starts have no effect until the next bind.
void QFVolumePanController::unbind()
{
    if (layer == nullptr)
        return;
    layer->listeners.remove (this);
    // Replaces the running step by one that ends at the next tick.
    animator->animate (this, [] { return false; });
    meter->unbind();
    state = nullptr;
    layer = nullptr;
}

// Scales by each parameter's own range, which must not be empty: 0.5 in a range of -1 to 1 is
// stored as 0.75. If the bound layer is among the targets, the call to its listeners comes
// straight back to layerChanged here.
void QFVolumePanController::applyToEditedLayers (double sliderValue, StageParameter& (*parameterOf) (QFLayer&) )
{
    if (layer == nullptr || state == nullptr)
        return;
    for (auto* target : findEditedLayers (*state, *layer))
    {
        auto& parameter = parameterOf (*target);
        const auto range = parameter.getMax() - parameter.getMin();
        parameter.setStoredValue ((float) ((sliderValue - parameter.getMin()) / range));
        target->listeners.call (&QFLayer::Listener::layerChanged);
    }
}

void QFVolumePanController::layerChanged()
{
    if (layer == nullptr)
        return;

    const auto volume = (double) plainValue (volumeOf (*layer));
    // Compares before setValue, while the slider still holds the old value. The text is repainted
    // only if the percentage it shows differs.
    if (volumeSlider->getValuePercent (volume) != volumeSlider->getValuePercent (volumeSlider->slider.getValue()))
        volumeSlider->repaintValueText();
    volumeSlider->slider.setValue (volume, juce::dontSendNotification);
    panSlider->setValue ((double) plainValue (panOf (*layer)), juce::dontSendNotification);
}

void QFVolumePanController::updateModulationDisplay()
{
    if (layer == nullptr || state == nullptr)
        return;

    const int index = layer->getIndex();
    auto& pad = state->getXYPad();
    const bool padDrives = pad.isActive() && pad.isLayerEnabled (index);
    volumeSlider->setCanDrawControl (padDrives);
    if (padDrives)
        volumeSlider->setControlValue (pad.getLayerGain (index));

    using Kind = QFModulationDestDescriptor::Kind;
    auto& routing = state->getModulationManager();
    // An empty result means there is nothing to show: the overlay is switched off and no values
    // are passed on.
    const auto volumeValues =
        routing.getModulationValues (QFModulationDestDescriptor::layerParameter (Kind::layerVolume, index));
    volumeSlider->setCanDrawModulation (volumeValues.has_value());
    if (volumeValues.has_value())
        volumeSlider->setModulationValues (*volumeValues);

    showModulation (*panSlider,
                    routing.getModulationValues (QFModulationDestDescriptor::layerParameter (Kind::layerPan, index)));
}

void QFVolumePanController::showModulation (juce::Component& target, const std::optional<std::vector<float>>& values)
{
    QFSliderProperties::setCanDrawModulation (target, values.has_value() ? 1.0f : 0.0f);
    if (values.has_value())
        QFSliderProperties::setModulationValues (target, *values);
}

void QFVolumePanController::updateColours()
{
    const auto layerColour = layer != nullptr ? findCurrentPackColour (*this, (juce::uint8) layer->getIndex())
                                              : juce::Colour (juce::Colours::black);
    // The cast gives both entries the same pointer type, without which the braced list could not
    // be deduced.
    for (juce::Slider* slider : { &volumeSlider->slider, static_cast<juce::Slider*> (panSlider.get()) })
        if (slider->findColour (juce::Slider::thumbColourId) != layerColour)
        {
            slider->setColour (juce::Slider::thumbColourId, layerColour);
            slider->colourChanged();
        }

    const auto track = findCurrentPackColour (*this, buttonBackColourIndex);
    meter->colour = layerColour;
    volumeLookAndFeel->trackColour = track;
    panLookAndFeel->trackColour = track;
    // The track and meter colours are plain fields, so assigning them redraws nothing by itself.
    volumeSlider->repaint();
    panSlider->repaint();
    meter->repaint();
}

void QFVolumePanController::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto margin = truncated (w * marginPercentOfWidth / 100.0);
    // An odd height leaves the extra pixel to the pan slider: 101 gives 50 and 51.
    const auto half = juce::jmin (juce::jmax (0, h), truncated (h * 0.5));
    const auto overhang = truncated (w * panOverhangPercentOfWidth / 100.0);

    volumeSlider->setBounds (margin, 0, juce::jmax (0, w - 2 * margin), half);
    // Wider than the volume slider by the overhang on both sides, so the two keep a common centre.
    panSlider->setBounds (margin - overhang, half, juce::jmax (0, w - 2 * margin + 2 * overhang),
                          juce::jmax (0, h - half));
    meter->setBoundsRelative (0.06f, 0.414f, 0.889f, 0.045f);
}
