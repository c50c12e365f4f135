/*
 * Keeps four stacked bars and one layer's envelope parameters in step. bind() installs the value
 * handlers, the layer listener and an animation step that polls the modulation routing; unbind()
 * takes all three off again. A change of a bar runs through writeToEditedLayers(), which stores
 * the value and calls the layers' listeners. That call comes back here as layerChanged(), which
 * sets the bars without a notification, so the round ends there. bars() is the one table that ties
 * each slider to its parameter and modulation destination.
 */
#include "soundeditor/QFEnvelopeController.h"

#include "boundwidgets/QFManagerLookup.h"
#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/qfl/Animator.h"
#include "editor/QFSliderProperties.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "parameters/QFModulationDestDescriptor.h"
#include "soundeditor/QFLinkedLayers.h"

namespace
{
constexpr float trackInsetPercent = 45.56f;
constexpr float fontHeightPercent = 29.95f;
constexpr float textOffsetPercent = -1.5f;
constexpr float modulationDotYPercent = 66.0f;

std::unique_ptr<QFSlider> makeBar (const juce::String& title, double midPoint, double doubleClickValue,
                                   QFHorizontalSliderLAF& lookAndFeel)
{
    auto slider = std::make_unique<QFSlider> (title, false);
    slider->setRange (0.0, 1.0, QFEnvelopeController::sliderInterval);
    // A midpoint of 0 leaves the bar linear, as for sustain. With 0.2 half the travel gives 0.2
    // and a quarter gives 0.2 squared, 0.04, so short times get the finer control.
    if (midPoint > 0.0)
        slider->setSkewFactorFromMidPoint (midPoint);
    slider->setDoubleClickReturnValue (true, doubleClickValue, juce::ModifierKeys::altModifier);
    slider->setOpaque (true);
    slider->setColour (juce::Slider::backgroundColourId, juce::Colour (QFColours::panelBackground));
    // The slider only refers to the look-and-feel, so the destructor has to detach it before
    // sliderLAF is destroyed.
    slider->setLookAndFeel (&lookAndFeel);
    return slider;
}
} // namespace

/** One bar with the parameter it edits and the modulation destination it shows. */
struct QFEnvelopeController::Bar
{
    QFSlider* slider;
    // A member pointer, so one loop can read or write the same parameter on whichever layer it is
    // applied to.
    Parameter QFSoundParameters::*parameter;
    QFModulationDestDescriptor::Kind destination;
};

QFEnvelopeController::QFEnvelopeController()
    : sliderLAF (std::make_unique<QFHorizontalSliderLAF>()), animator (qfl::Animator::getSharedInstance())
{
    sliderLAF->trackInsetPercent = trackInsetPercent;
    sliderLAF->labelFontPercent = fontHeightPercent;
    sliderLAF->textTopPercent = textOffsetPercent;
    sliderLAF->modulationDotYPercent = modulationDotYPercent;

    attackSlider = makeBar ("ATTACK", attackMidPoint, 0.0, *sliderLAF);
    decaySlider = makeBar ("DECAY", decayMidPoint, 0.2, *sliderLAF);
    sustainSlider = makeBar ("SUSTAIN", 0.0, 1.0, *sliderLAF);
    releaseSlider = makeBar ("RELEASE", releaseMidPoint, 0.1, *sliderLAF);
    for (const auto& bar : bars())
    {
        addAndMakeVisible (*bar.slider);
        // Needs no bound layer, so it is set once here and stays through bind() and unbind(),
        // unlike onValueChange.
        bar.slider->onDragStart = [this] { recordUndoStep (*this); };
    }
}

QFEnvelopeController::~QFEnvelopeController()
{
    // Comes first: the animation step and the layer's listener list both hold this object and must
    // let go of it.
    unbind();
    for (const auto& bar : bars())
        bar.slider->setLookAndFeel (nullptr);
}

std::array<QFEnvelopeController::Bar, 4> QFEnvelopeController::bars() const
{
    using Kind = QFModulationDestDescriptor::Kind;
    return { {
        { attackSlider.get(), &QFSoundParameters::attack, Kind::layerAttack },
        { decaySlider.get(), &QFSoundParameters::decay, Kind::layerDecay },
        { sustainSlider.get(), &QFSoundParameters::sustain, Kind::layerSustain },
        { releaseSlider.get(), &QFSoundParameters::release, Kind::layerRelease },
    } };
}

void QFEnvelopeController::bind (QFState& newState, QFLayer& newLayer)
{
    // The old layer must drop this listener before the pointer is overwritten; unbind() would no
    // longer reach it, and its changes would go on refreshing bars that show another layer.
    if (layer != nullptr && layer != &newLayer)
        layer->listeners.remove (this);
    state = &newState;
    layer = &newLayer;
    newLayer.listeners.add (this);
    for (const auto& bar : bars())
    {
        // The handler captures copies, because bar refers into the temporary array from bars(),
        // which is gone after the loop.
        auto* slider = bar.slider;
        const auto parameter = bar.parameter;
        slider->onValueChange = [this, slider, parameter] { writeToEditedLayers (parameter, slider->getValue()); };
    }
    // Returning true keeps the step running, so the modulation marks follow the routing without
    // any call from outside.
    animator->animate (this,
                       [this]
                       {
                           updateModulationDisplay();
                           return true;
                       });
    layerChanged();
    updateColours();
}

void QFEnvelopeController::unbind()
{
    if (layer == nullptr)
        return;
    // Replaces the running step by one that ends at the next tick.
    animator->animate (this, [] { return false; });
    layer->listeners.remove (this);
    state = nullptr;
    layer = nullptr;
    for (const auto& bar : bars())
        bar.slider->onValueChange = nullptr;
}

void QFEnvelopeController::writeToEditedLayers (Parameter QFSoundParameters::*parameter, double value)
{
    if (state == nullptr || layer == nullptr)
        return;
    // Each layer's listeners are called before the next layer is written, so during a linked edit
    // a listener can still find the old value on the layers that follow.
    for (auto* target : findEditedLayers (*state, *layer))
    {
        (target->*parameter).setStoredValue ((float) value);
        target->listeners.call (&QFLayer::Listener::layerChanged);
    }
}

void QFEnvelopeController::layerChanged()
{
    if (layer == nullptr)
        return;
    for (const auto& bar : bars())
        bar.slider->setValue ((double) (layer->*bar.parameter).getStoredValue(), juce::dontSendNotification);
}

void QFEnvelopeController::updateModulationDisplay()
{
    if (state == nullptr || layer == nullptr)
        return;
    auto& routing = state->getModulationManager();
    for (const auto& bar : bars())
    {
        const auto values = routing.getModulationValues (
            QFModulationDestDescriptor::layerParameter (bar.destination, layer->getIndex()));
        // No value means no link moves this parameter: the flag goes to 0 and the values set
        // earlier stay on the slider, not refreshed.
        QFSliderProperties::setCanDrawModulation (*bar.slider, values.has_value() ? 1.0f : 0.0f);
        if (values.has_value())
            QFSliderProperties::setModulationValues (*bar.slider, *values);
    }
}

void QFEnvelopeController::updateColours()
{
    const auto colour = layer != nullptr ? findCurrentPackColour (*this, (juce::uint8) layer->getIndex())
                                         : juce::Colour (juce::Colours::black);
    for (const auto& bar : bars())
    {
        bar.slider->setColour (juce::Slider::thumbColourId, colour);
        bar.slider->repaint();
    }
}

void QFEnvelopeController::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::panelBackground);
}

void QFEnvelopeController::resized()
{
    // Each top is taken from the full height, so rounding does not add up: at height 110 the rows
    // are 27 high and start at 0, 27, 55 and 82.
    const int rowHeight = std::max (0, (int) (getHeight() * 25 / 100.0));
    int index = 0;
    for (const auto& bar : bars())
        bar.slider->setBounds (0, (int) (getHeight() * 25 * index++ / 100.0), getWidth(), rowHeight);
}
