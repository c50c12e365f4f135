/*
 * Keeps one layer's controls and its stored parameters in step, in both directions. A control
 * change goes through writeToEditedLayers, which stores the value and calls the listeners of each
 * layer it reached; this component is one of them, so layerChanged then reloads the controls from
 * the model. Sliders are reloaded without notification, which keeps that circle from starting
 * again. Edits have an effect only between bind and unbind, and the state and layer must outlive
 * that span because they are held as plain pointers. Separately, a timer polls the modulation
 * values that the sliders and the octave marks show.
 */
#include "soundeditor/QFLayerControlsComponent.h"

#include "boundwidgets/QFManagerLookup.h"
#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "core/QFMusicalVocabulary.h"
#include "editor/QFProportions.h"
#include "editor/QFSliderProperties.h"
#include "editor/QFValueText.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "parameters/QFModulationDestDescriptor.h"
#include "soundeditor/QFLinkedLayers.h"

namespace
{
constexpr float sliderFontHeightPercent = 17.86f;
constexpr float centredModulationDotYPercent = 63.36f;
constexpr float centredModulationDotXPercent = 1.8f;

// The slider does not own the look, so the caller keeps it alive until the slider has let go of
// it. A double click, or a single click with alt held, returns the slider to 0, which lies within
// each range used here.
std::unique_ptr<QFSlider> makeSlider (const juce::String& title, bool horizontal, double minimum, double maximum,
                                      double interval, juce::LookAndFeel& lookAndFeel)
{
    auto slider = std::make_unique<QFSlider> (title, horizontal);
    slider->setRange (minimum, maximum, interval);
    slider->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    slider->setOpaque (true);
    slider->setColour (juce::Slider::backgroundColourId, juce::Colour (QFColours::panelBackground));
    slider->setLookAndFeel (&lookAndFeel);
    return slider;
}

// Treats the stored value as a fraction of the parameter's range: with a range of -100 to 100, a
// stored 0.75 gives -100 + 0.75 * 200 = 50.
float plainValue (const QFParameterRanged<float>& parameter)
{
    return parameter.getMin() + parameter.getStoredValue() * (parameter.getMax() - parameter.getMin());
}

// No value and an empty list differ: without a value the drawing is switched off and the values
// set earlier are left in place, while an empty list keeps it switched on.
void showModulation (juce::Component& target, const std::optional<std::vector<float>>& values)
{
    QFSliderProperties::setCanDrawModulation (target, values.has_value() ? 1.0f : 0.0f);
    if (values.has_value())
        QFSliderProperties::setModulationValues (target, *values);
}
} // namespace

using QFProportions::percentOf;
using QFProportions::truncatedPercentOf;

// Creates the controls once for the component's lifetime; bind and unbind only exchange handlers
// and values. The looks come first because makeSlider needs them.
QFLayerControlsComponent::QFLayerControlsComponent()
    : centredSliderLAF (std::make_unique<QFHorizontalWithCentredThumbSliderLAF>()),
      sliderLAF (std::make_unique<QFHorizontalSliderLAF>())
{
    centredSliderLAF->labelFontPercent = sliderFontHeightPercent;
    centredSliderLAF->modulationDotYPercent = centredModulationDotYPercent;
    centredSliderLAF->modulationDotXPercent = centredModulationDotXPercent;
    centredSliderLAF->formatAsPan = false;
    sliderLAF->labelFontPercent = sliderFontHeightPercent;

    envelope = std::make_unique<QFEnvelopeController>();
    addAndMakeVisible (*envelope);
    fineTuneSlider = makeSlider ("FINE TUNE", true, -100.0, 100.0, 1.0, *centredSliderLAF);
    QFSliderProperties::setUnitType (*fineTuneSlider, (int) QFUnitType::number);
    addAndMakeVisible (*fineTuneSlider);
    octaveSelector = std::make_unique<QFPentaSelector> (QFMusicalVocabulary::transposeNames);
    addAndMakeVisible (*octaveSelector);
    // 0 to 1 is the scale of the stored value itself, so glide is written and read without
    // conversion.
    glideSlider = makeSlider ("GLIDE", false, 0.0, 1.0, 0.01, *sliderLAF);
    addAndMakeVisible (*glideSlider);
    transposeSlider = makeSlider ("TRANSPOSE", true, -12.0, 12.0, 1.0, *centredSliderLAF);
    QFSliderProperties::setUnitType (*transposeSlider, (int) QFUnitType::number);
    addAndMakeVisible (*transposeSlider);

    // Transparent, so the image that paint draws on the column shows through the button while the
    // button takes the click.
    fxButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    fxButton->drawBackground = false;
    fxButton->hoverBackground = false;
    addAndMakeVisible (*fxButton);
    // Lowest in the z-order, so the controls lying over it get their clicks first.
    fxButton->toBack();

    voiceModeSelector = std::make_unique<QFVoiceModeSelector>();
    // A starting choice for the unbound column; layerChanged replaces it with the layer's own
    // mode.
    voiceModeSelector->setSelectedIndex ((int) QFVoiceMode::poly);
    addAndMakeVisible (*voiceModeSelector);

    // The drag starts only record undo steps, so they may stay installed while unbound.
    for (auto* slider : { glideSlider.get(), fineTuneSlider.get(), transposeSlider.get() })
        slider->onDragStart = [this] { recordUndoStep (*this); };
}

QFLayerControlsComponent::~QFLayerControlsComponent()
{
    // Has to come first: it stops the timer and leaves the layer's listeners while the controls
    // that both callbacks use still exist.
    unbind();
    // The sliders let go of the looks before either is destroyed.
    for (auto* slider : { glideSlider.get(), fineTuneSlider.get(), transposeSlider.get() })
        slider->setLookAndFeel (nullptr);
}

void QFLayerControlsComponent::bind (QFState& newState, QFLayer& newLayer)
{
    // Without this, changes of the previous layer would go on refreshing the column. Rebinding the
    // same layer skips it.
    if (layer != nullptr && layer != &newLayer)
        layer->listeners.remove (this);
    // Both pointers must be set before layerChanged runs below, since it returns at once without a
    // layer.
    state = &newState;
    layer = &newLayer;
    newLayer.listeners.add (this);
    installHandlers();
    envelope->bind (newState, newLayer);
    fxButton->setVisible (! newLayer.enabled.getStoredTyped());
    layerChanged();
    // At 41 ms the poll runs about 24 times a second.
    startTimer (modulationIntervalMs);
}

// The layer must still be alive here, and the pointers are cleared last because the layer is
// needed to leave its listeners. The main controls keep showing the last values.
void QFLayerControlsComponent::unbind()
{
    stopTimer();
    if (layer != nullptr)
        layer->listeners.remove (this);
    removeHandlers();
    envelope->unbind();
    state = nullptr;
    layer = nullptr;
}

// Octave and voice mode change with one click, so each records its undo step right before writing.
// The sliders record theirs at the start of a drag, which gives one step for the whole drag and
// not one for each value passed on the way.
void QFLayerControlsComponent::installHandlers()
{
    octaveSelector->onChange = [this] (int index)
    {
        recordUndoStep (*this);
        // The parameter takes the index of the button, not the number written on it.
        writeToEditedLayers ([index] (QFLayer& target) { target.octave.setStoredTyped (index); });
    };
    installSliderHandlers (*glideSlider,
                           [] (QFLayer& target, double value) { target.glide.setStoredValue ((float) value); });
    installSliderHandlers (*fineTuneSlider,
                           [] (QFLayer& target, double value) { target.fineTune.setStoredTyped ((float) value); });
    // Rounded because a plain cast would turn a value such as 2.9999 into 2.
    installSliderHandlers (*transposeSlider, [] (QFLayer& target, double value)
                           { target.transpose.setStoredTyped (juce::roundToInt (value)); });

    for (int mode = 0; mode < voiceModeSelector->getNumButtons(); ++mode)
    {
        auto& button = voiceModeSelector->getButton (mode);
        button.onClick = [this, mode, &button]
        {
            // A click that leaves this button off must not store its mode.
            if (! button.getToggleState())
                return;
            recordUndoStep (*this);
            writeToEditedLayers ([mode] (QFLayer& target) { target.voiceMode.setStoredTyped ((QFVoiceMode) mode); });
        };
    }

    fxButton->onClick = [this]
    {
        if (layer == nullptr)
            return;
        // Switches on this layer alone, even while it is linked to others.
        layer->enabled.setStoredTyped (true);
        // Comes back to this component as layerChanged, which shows the controls and hides this
        // button.
        layer->listeners.call (&QFLayer::Listener::layerChanged);
    };
}

// The write parameter is a plain function pointer, so the lambdas passed in cannot capture
// anything and get the layer and value as arguments.
void QFLayerControlsComponent::installSliderHandlers (QFSlider& slider, void (*write) (QFLayer&, double))
{
    slider.onValueChange = [this, &slider, write]
    {
        // Read once, before the loop over the layers: telling this layer's listeners reloads the
        // slider from the stored value, which may have been rounded, and the layers reached later
        // must still get the value that was set.
        const auto value = slider.getValue();
        writeToEditedLayers ([write, value] (QFLayer& target) { write (target, value); });
    };
}

// Drops whatever writes to the layer; bind installs the full set again.
void QFLayerControlsComponent::removeHandlers()
{
    octaveSelector->onChange = nullptr;
    for (auto* slider : { glideSlider.get(), fineTuneSlider.get(), transposeSlider.get() })
        slider->onValueChange = nullptr;
    for (int mode = 0; mode < voiceModeSelector->getNumButtons(); ++mode)
        voiceModeSelector->getButton (mode).onClick = nullptr;
    fxButton->onClick = nullptr;
}

void QFLayerControlsComponent::writeToEditedLayers (const std::function<void (QFLayer&)>& write)
{
    if (state == nullptr || layer == nullptr)
        return;
    // The list is complete before the first write, so a listener that changes a link flag on the
    // way does not alter which layers this edit reaches.
    for (auto* target : findEditedLayers (*state, *layer))
    {
        write (*target);
        // Each layer has its own listeners, so telling only the bound one would leave views of the
        // others with old values.
        target->listeners.call (&QFLayer::Listener::layerChanged);
    }
}

void QFLayerControlsComponent::layerChanged()
{
    if (layer == nullptr)
        return;
    octaveSelector->setSelectedIndex (layer->octave.getStoredTyped());
    // Without notification: linked layers may hold different values, and a refresh must not copy
    // this layer's into them.
    glideSlider->setValue ((double) layer->glide.getStoredValue(), juce::dontSendNotification);
    // The slider works in plain units, so the stored fraction is converted first; transpose
    // already comes out as a whole number.
    fineTuneSlider->setValue ((double) plainValue (layer->fineTune), juce::dontSendNotification);
    transposeSlider->setValue ((double) layer->transpose.getStoredTyped(), juce::dontSendNotification);
    voiceModeSelector->setSelectedIndex ((int) layer->voiceMode.getStoredTyped());
    showControls (layer->enabled.getStoredTyped());
}

void QFLayerControlsComponent::showControls (bool layerOn)
{
    for (juce::Component* control :
         { static_cast<juce::Component*> (octaveSelector.get()), static_cast<juce::Component*> (envelope.get()),
           static_cast<juce::Component*> (glideSlider.get()), static_cast<juce::Component*> (fineTuneSlider.get()),
           static_cast<juce::Component*> (transposeSlider.get()),
           static_cast<juce::Component*> (voiceModeSelector.get()) })
        control->setVisible (layerOn);
    fxButton->setVisible (! layerOn);
    // paint draws lines and marks for a layer that is on but an image for one that is off, so the
    // column itself has to be redrawn too.
    repaint();
}

void QFLayerControlsComponent::timerCallback()
{
    if (state == nullptr || layer == nullptr)
        return;
    using Kind = QFModulationDestDescriptor::Kind;
    const int index = layer->getIndex();
    auto& routing = state->getModulationManager();
    showModulation (*fineTuneSlider, routing.getModulationValues (
                                         QFModulationDestDescriptor::layerParameter (Kind::layerFineTune, index)));
    showModulation (*transposeSlider, routing.getModulationValues (
                                          QFModulationDestDescriptor::layerParameter (Kind::layerTranspose, index)));

    // The two sliders carry their values as properties, but the octave marks are painted by this
    // component, so their values are kept in members for the next paint.
    const auto octave =
        routing.getModulationValues (QFModulationDestDescriptor::layerParameter (Kind::layerOctave, index));
    octaveModulated = octave.has_value();
    octaveModulationValues = octave.value_or (std::vector<float>());
    if (octaveModulated)
    {
        // The strip comes from the last paint. Widening it by 3 percent of the height, 12 pixels
        // at a height of 400, also covers dots near its edges.
        const int grow = (int) (getHeight() * 3 / 100);
        repaint (octaveMarksArea.toNearestInt().expanded (grow));
    }
}

// bind does not call this, so the colours stay as they are until the owner asks for new ones.
// Without a layer they become black.
void QFLayerControlsComponent::updateColours()
{
    const auto colour = layer != nullptr ? findCurrentPackColour (*this, (juce::uint8) layer->getIndex())
                                         : juce::Colour (juce::Colours::black);
    for (auto* slider : { fineTuneSlider.get(), transposeSlider.get(), glideSlider.get() })
    {
        slider->setColour (juce::Slider::thumbColourId, colour);
        slider->repaint();
    }
    octaveSelector->setHighlightColour (colour);
    voiceModeSelector->setHighlightColour (colour);
    envelope->updateColours();
}

void QFLayerControlsComponent::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    g.fillAll (QFColours::panelBackground);

    // An unbound column is drawn like that of a layer that is on.
    if (layer == nullptr || layer->enabled.getStoredTyped())
    {
        g.setColour (juce::Colour (QFColours::textEditorBackground));
        const int x = truncatedPercentOf (width, 9.36f);
        const int w = std::max (truncatedPercentOf (width, 81.16f), 0);
        // The two lines lie in gaps left by resized: glide ends at 25.7 percent of the height and
        // transpose starts at 32.3, fine tune ends at 61.5 and the envelope starts at 69.29.
        // Moving a control means checking these too.
        g.fillRect (x, truncatedPercentOf (height, 27.52f), w, 1);
        g.fillRect (x, truncatedPercentOf (height, 63.1f), w, 1);
        paintOctaveMarks (g);
    }
    else
    {
        paintLayerOff (g);
    }

    // The right edge carries a divider, which the column of the last layer does without.
    if (layer == nullptr || layer->getIndex() != lastLayerIndex)
    {
        const auto divider = juce::Colour (QFColours::textEditorBackground);
        // Two thirds of each channel. The product is an int, so 200 * 2 does not wrap before the
        // division and gives 133.
        const auto darker =
            juce::Colour ((juce::uint8) (divider.getRed() * 2 / 3), (juce::uint8) (divider.getGreen() * 2 / 3),
                          (juce::uint8) (divider.getBlue() * 2 / 3));
        const float w = std::min (width, 0.5f);
        const float top = percentOf (height, 8.14f);
        g.setColour (darker);
        g.fillRect (juce::Rectangle<float> (width - w, top, w, std::max (percentOf (height, 91.76f) - top, 0.0f)));
    }
}

void QFLayerControlsComponent::paintOctaveMarks (juce::Graphics& g)
{
    if (! octaveModulated || octaveModulationValues.empty())
        return;
    const auto height = (float) getHeight();
    g.setColour (juce::Colour (QFColours::text));
    for (const auto value : octaveModulationValues)
    {
        // At 49.6 percent of the height the strip fits between the octave buttons, which end at
        // about 48.6, and the fine tune slider, which starts at 51. timerCallback reads it to
        // limit its repaint.
        octaveMarksArea = juce::Rectangle<float> ((float) octaveSelector->getX(), percentOf (height, 49.6f),
                                                  (float) octaveSelector->getWidth(), std::max (height / 100.0f, 0.0f));
        // Values outside 0 to 1 are held at the ends. With a strip 160 wide, 0.5 puts the dot at
        // 80 + 16 = 96.
        const auto p = juce::jlimit (0.0f, 100.0f, value * 100.0f);
        const auto areaWidth = octaveMarksArea.getWidth();
        const auto side = std::max (octaveMarksArea.getHeight() * 50.0f / 100.0f, 0.0f);
        g.fillEllipse (areaWidth * p / 100.0f + areaWidth * 10.0f / 100.0f, octaveMarksArea.getY(), side, side);
    }
}

void QFLayerControlsComponent::paintLayerOff (juce::Graphics& g)
{
    // The height sets the border on both axes, so a column narrower than 38 percent of its height
    // has no width left for the image; the size is then held at 0.
    const auto border = percentOf ((float) getHeight(), 19.0f);
    const juce::Rectangle<float> area (border, border, std::max ((float) getWidth() - 2.0f * border, 0.0f),
                                       std::max ((float) getHeight() - 2.0f * border, 0.0f));
    // Without the image the column just stays plain.
    if (auto* image = QFImages::getDrawable ("fx_off"))
        image->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}

void QFLayerControlsComponent::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // Glide and envelope share the left edge c and the width b. Transpose and fine tune reach e
    // further on both sides, which keeps them centred on the others.
    const int c = truncatedPercentOf (width, 8.27f);
    const int b = std::max (truncatedPercentOf (width, 83.0f), 0);
    const int d = std::max (truncatedPercentOf (height, 10.5f), 0);
    const int e = truncatedPercentOf (width, 1.43f);

    glideSlider->setBounds (c, truncatedPercentOf (height, 15.2f), b, d);
    transposeSlider->setBounds (c - e, truncatedPercentOf (height, 32.3f), std::max (b + 2 * e, 0), d);
    fineTuneSlider->setBounds (c - e, truncatedPercentOf (height, 51.0f), std::max (b + 2 * e, 0), d);
    envelope->setBounds (c, truncatedPercentOf (height, 69.29f), b, std::max (truncatedPercentOf (height, 25.34f), 0));
    voiceModeSelector->setBoundsRelative (0.1328f, 0.0799f, 0.7369f, 0.0537f);
    octaveSelector->setBoundsRelative (0.0946f, 0.432f, 0.8163f, 0.0537f);
    // Spans the gaps between the controls as well, so a click anywhere on a switched-off column
    // reaches it.
    fxButton->setBounds (getLocalBounds());
}
