/*
 * Builds the XY pad page and keeps its controls in step with the bound QFXYPadEngine. A click or
 * drag reaches a handler, which changes the engine; the xy...Changed methods bring the engine's
 * values back to the controls with dontSendNotification, so showing a value does not set off a
 * handler again. bind() registers the panel as a listener and then replays the current state
 * through those same methods, because a notification only tells of later changes. While no engine
 * is bound the handlers return without doing anything. Positions and sizes are fractions of the
 * panel's size, worked out in resized().
 */
#include "panels/QFXYPadPanel.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFImages.h"
#include "core/QFMusicalVocabulary.h"
#include "core/QFProcessIdentity.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"

#include <functional>

namespace
{
// Caption and picture of one shape button. Two pairs of shapes share a caption and differ only in
// the picture.
struct ShapeLook
{
    const char* title;
    // A stem, not a full name: setUpShapeButtons() adds the ending, so "xy_circle" stands for
    // xy_circle_off and xy_circle_on.
    const char* image;
};

// In the order of QFMovementShapes.
const std::array<ShapeLook, QFXYPadPanel::numShapes> shapeLooks { {
    { "CIRCLE", "xy_circle" },
    { "SQUARE", "xy_square" },
    { "TRIANGLE", "xy_tri" },
    { "TRIANGLE", "xy_tri_invert" },
    { "INFINITE", "xy_infinite" },
    { "EIGHT", "xy_eigth" },
    { "RANDOM", "xy_random" },
    { "RANDOM", "xy_random_move" },
} };

/** The shapes with no path on the two layers' line: the triangles, INFINITE and EIGHT. */
bool needsThreeLayers (int shape)
{
    // A range test, so it holds only while the four shapes stay next to each other in the enum. In
    // the order of shapeLooks, 2 to 5 pass, while CIRCLE and SQUARE (0 and 1) and both RANDOMs (6
    // and 7) do not.
    return shape >= (int) QFMovementShapes::triangle && shape <= (int) QFMovementShapes::eight;
}

// Changes both together, so that a control that takes no input also looks dimmed, whatever its own
// drawing makes of the enabled state.
void setEnabledAndAlpha (juce::Component& component, bool enabled)
{
    component.setEnabled (enabled);
    component.setAlpha (enabled ? 1.0f : QFXYPadPanel::dimmedAlpha);
}

bool isPlugin()
{
    return ! QFProcessIdentity::isStandaloneApplication();
}
} // namespace

// setUpShapeButtons() has to run before addChildren() and installHandlers(), which both
// dereference the buttons it creates.
QFXYPadPanel::QFXYPadPanel (QFManager& managerToUse) : manager (managerToUse), padView (managerToUse)
{
    // Promises JUCE that paint() covers the whole area, which its fillAll() does; whatever lies
    // behind the panel need not be drawn.
    setOpaque (true);
    setUpSwitches();
    setUpRateControls();
    setUpAmplitudeSlider();
    setUpLayerToggles();
    setUpShapeButtons();
    setUpLabels();
    addChildren();
    installHandlers();
}

QFXYPadPanel::~QFXYPadPanel()
{
    // The engine holds a pointer to this panel as its listener, so the panel must leave the list
    // before it is gone. The panel's own pointer to the engine is raw as well: call unbind()
    // before a bound engine is destroyed.
    if (engine != nullptr)
        engine->listeners.remove (this);
    // The look-and-feel objects are members of this panel, and JUCE wants no component to be using
    // one when it is destroyed. A control given a look-and-feel in a setUp method needs its line
    // here too.
    loopLengthBox.setLookAndFeel (nullptr);
    frequencySlider.setLookAndFeel (nullptr);
    amplitudeSlider.setLookAndFeel (nullptr);
    for (auto& toggle : layerToggles)
        toggle.setLookAndFeel (nullptr);
    movementLabel.setLookAndFeel (nullptr);
    syncLabel.setLookAndFeel (nullptr);
}

//==================================================================================================
// Construction

void QFXYPadPanel::setUpSwitches()
{
    padSwitch.setButtonText ("VECTOR");
    padSwitch.trackWidthPercent = 22.58f;
    padSwitch.labelXPercent = 0.0f;
    padSwitch.stateTextXPercent = 34.5701f;
    padSwitch.fontHeightPercent = 39.2f;

    for (auto* button : { &syncSwitch, &movementSwitch })
    {
        button->labelXPercent = 4.20561f;
        button->stateTextXPercent = 43.5515f;
        button->fontHeightPercent = 37.5703f;
    }
}

void QFXYPadPanel::setUpRateControls()
{
    // Item IDs are the rate's index plus one, because JUCE keeps ID 0 for "nothing selected". Rate
    // 0 gets ID 1.
    for (int rate = 0; rate < QFMusicalVocabulary::syncRateNames.size(); ++rate)
        loopLengthBox.addItem (QFMusicalVocabulary::syncRateNames[rate], rate + 1);
    loopLengthBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    loopLengthBox.setJustificationType (juce::Justification::centred);
    loopLengthBox.setColour (juce::ComboBox::textColourId, QFColours::text);
    loopLengthLookAndFeel.title = "RATE";
    loopLengthLookAndFeel.titleXPercent = 12.3365f;
    loopLengthLookAndFeel.titleYPercent = 0.467371f;
    loopLengthLookAndFeel.arrowXPercent = 80.8408f;
    loopLengthLookAndFeel.arrowYPercent = -1.49528f;
    loopLengthLookAndFeel.fontHeightPercent = 29.5f;
    loopLengthLookAndFeel.textYPercent = -1.61785f;
    loopLengthLookAndFeel.backgroundColour = QFColours::textEditorBackground;
    loopLengthLookAndFeel.cornerPercent = 16.15f;
    loopLengthBox.setLookAndFeel (&loopLengthLookAndFeel);

    frequencySlider.setSliderStyle (juce::Slider::LinearBarVertical);
    frequencySlider.setRange (0.1, 80.0, 0.1);
    frequencySlider.setNumDecimalPlacesToDisplay (1);
    frequencySlider.setColour (juce::Slider::textBoxTextColourId, QFColours::text);
    // A press does not make the value jump to the mouse; it moves relative to where the drag
    // began. With 800 pixels for the whole range of 79.9 Hz, one pixel is about one step of 0.1
    // Hz.
    frequencySlider.setSliderSnapsToMousePosition (false);
    frequencySlider.setMouseDragSensitivity (800);
    frequencySlider.setVelocityBasedMode (false);
    frequencyLookAndFeel.drawBackground = true;
    frequencyLookAndFeel.backgroundColour = QFColours::textEditorBackground;
    frequencyLookAndFeel.backgroundCornerPercent = 16.15f;
    frequencyLookAndFeel.showHzLabel = true;
    frequencyLookAndFeel.hzXPercent = 10.0935f;
    frequencyLookAndFeel.hzYPercent = 0.252336f;
    frequencyLookAndFeel.fontHeightPercent = 30.0f;
    frequencySlider.setLookAndFeel (&frequencyLookAndFeel);
}

void QFXYPadPanel::setUpAmplitudeSlider()
{
    amplitudeSlider.setRange (0.0, 1.0, 0.001);
    amplitudeSlider.setColour (juce::Slider::backgroundColourId, QFColours::panelBackground);
    amplitudeSlider.setColour (juce::Slider::thumbColourId, QFColours::text);
    amplitudeLookAndFeel.labelFontPercent = 17.7f;
    amplitudeSlider.setLookAndFeel (&amplitudeLookAndFeel);
}

void QFXYPadPanel::setUpLayerToggles()
{
    for (size_t i = 0; i < layerToggles.size(); ++i)
    {
        layerToggles[i].setButtonText (juce::String ((int) i + 1));
        layerToggles[i].setLookAndFeel (&layerToggleLookAndFeel);
    }
}

void QFXYPadPanel::setUpShapeButtons()
{
    for (size_t k = 0; k < shapeButtons.size(); ++k)
    {
        auto button = std::make_unique<QFDrawableButton> (QFColours::panelBackground);
        button->insetXPercent = 5.85982f;
        button->insetYPercent = 5.85982f;
        button->hoverOverlay = false;
        button->fillColour = juce::Colours::transparentBlack;
        button->fillColourOn = shapeOnFill;
        button->fillColourDown = shapeOnFill;
        button->imageInsetPercent = 31;
        button->imageOffsetYPercent = -10;
        button->fontHeightPercent = 10.2f;
        button->textOffsetYPercent = 27;
        button->textColour = QFColours::textDimmed;
        button->textColourOn = QFColours::text;
        button->caption = shapeLooks[k].title;
        const juce::String image (shapeLooks[k].image);
        button->setImages (QFImages::getDrawable (image + "_off"), nullptr, nullptr, nullptr,
                           QFImages::getDrawable (image + "_on"));
        button->setTriggeredOnMouseDown (true);
        button->setClickingTogglesState (true);
        // JUCE looks for the rest of a radio group among the siblings, so all shape buttons must
        // stay direct children of one parent. A click on the button that is already on leaves it
        // on and still calls onClick.
        button->setRadioGroupId (shapeRadioGroup, juce::dontSendNotification);
        // Drawn dimmed at half alpha, so what lies behind must still be painted.
        button->setOpaque (false);
        shapeButtons[k] = std::move (button);
    }
}

void QFXYPadPanel::setUpLabels()
{
    labelLookAndFeel.fontHeightPercent = 28.972f;
    for (auto* label : { &movementLabel, &syncLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        // The labels let the mouse through, so they never block what lies beneath them.
        label->setInterceptsMouseClicks (false, false);
        label->setLookAndFeel (&labelLookAndFeel);
    }
}

void QFXYPadPanel::addChildren()
{
    // The order is also the drawing order, back to front. The pad view comes first because the
    // VECTOR switch can lie inside its square: at 1000 by 700 the view starts at y 35 and the
    // switch at about y 44.
    for (auto* child : std::initializer_list<juce::Component*> { &padView, &padSwitch, &syncSwitch, &movementSwitch,
                                                                 &loopLengthBox, &frequencySlider, &amplitudeSlider })
        addAndMakeVisible (child);
    for (auto& toggle : layerToggles)
        addAndMakeVisible (toggle);
    addAndMakeVisible (movementLabel);
    addAndMakeVisible (syncLabel);
    for (auto& button : shapeButtons)
        addAndMakeVisible (*button);
}

void QFXYPadPanel::installHandlers()
{
    // Gives the three on/off switches the same handler, differing only in the setter. The inner
    // lambda outlives this local one, so it copies the setter and refers only to the panel and to
    // a button that is a member of it.
    const auto onSwitch = [this] (QFSwitchButton& button, void (QFXYPadEngine::*setter) (bool))
    {
        button.onClick = [this, &button, setter]
        {
            if (engine == nullptr)
                return;
            // Comes before the setter, so that the step is recorded while the engine still has its
            // old value.
            recordUndoStep (*this);
            // Through std::invoke: GCC takes the temporary of a ->* call in a sanitized build for
            // one that may be used uninitialised.
            std::invoke (setter, *engine, button.getToggleState());
        };
    };
    onSwitch (padSwitch, &QFXYPadEngine::setActive);
    onSwitch (movementSwitch, &QFXYPadEngine::setMovementActive);
    onSwitch (syncSwitch, &QFXYPadEngine::setMovementSyncActive);

    loopLengthBox.onChange = [this]
    {
        if (engine == nullptr)
            return;
        recordUndoStep (*this);
        // Takes back the one added to the item IDs: ID 3 selects rate 2.
        engine->setMovementLoopLengthRate ((QFLoopLength) (loopLengthBox.getSelectedId() - 1));
    };

    // The undo step is recorded when a drag starts and not in onValueChange, which runs for each
    // new value on the way. One drag thus makes one step.
    for (auto* slider : std::initializer_list<juce::Slider*> { &frequencySlider, &amplitudeSlider })
        slider->onDragStart = [this]
        {
            if (engine != nullptr)
                recordUndoStep (*this);
        };
    frequencySlider.onValueChange = [this]
    {
        if (engine != nullptr)
            engine->setMovementFrequency ((float) frequencySlider.getValue());
    };
    amplitudeSlider.onValueChange = [this]
    {
        if (engine != nullptr)
            engine->setMovementShapeAmplitud ((float) amplitudeSlider.getValue());
    };

    // The index is captured by value, since the loop variable is gone by the time a click arrives.
    for (size_t i = 0; i < layerToggles.size(); ++i)
        layerToggles[i].onClick = [this, i] { layerToggleClicked ((int) i); };
    for (size_t k = 0; k < shapeButtons.size(); ++k)
        shapeButtons[k]->onClick = [this, k] { shapeClicked ((int) k); };
}

//==================================================================================================
// Binding

void QFXYPadPanel::bind (QFXYPadEngine& engineToUse)
{
    // Leaves the former engine first; otherwise it would go on moving the controls of a panel that
    // now shows another one.
    if (engine != nullptr && engine != &engineToUse)
        engine->listeners.remove (this);
    engine = &engineToUse;
    padView.bind (engineToUse);
    engine->listeners.add (this);
    // Needs the engine pointer set above, because updateView() returns at once without one.
    updateView();
    for (size_t i = 0; i < layerToggles.size(); ++i)
        layerToggles[i].setToggleState (engine->isLayerEnabled ((int) i), juce::dontSendNotification);
}

void QFXYPadPanel::unbind()
{
    if (engine != nullptr)
        engine->listeners.remove (this);
    engine = nullptr;
}

// Feeds the engine's current values through the notification methods, so a fresh binding and a
// later change take the same path to the controls. A new engine property shown on this page has to
// be added here as well as to the listener methods.
void QFXYPadPanel::updateView()
{
    if (engine == nullptr)
        return;
    xyActiveChanged (engine->isActive());
    xyMovementActiveChanged (engine->isMovementActive());
    xyMovementSyncActiveChanged (engine->isMovementSyncActive());
    xyMovementShapeChanged (engine->getMovementShape());
    xyMovementFrequencyChanged (engine->getMovementFrequency());
    xyMovementLoopLengthRateChanged (engine->getMovementLoopLength());
    xyMovementShapeAmplitudChanged (engine->getShapeAmplitud());
    xyLayersEnabledChanged();
    syncSwitch.setEnabled (isPlugin());
    // The pad view is brought up to date by the same means: on or off, moving or not, and the
    // current position.
    padView.xyActiveChanged (engine->isActive());
    padView.xyMovementActiveChanged (engine->isMovementActive());
    padView.xyPositionChanged (engine->getAngle(), engine->getDistance());
}

//==================================================================================================
// Handlers

void QFXYPadPanel::shapeClicked (int shape)
{
    // The radio group also clicks the button it turns off; only the one turned on acts.
    if (engine == nullptr || ! shapeButtons[(size_t) shape]->getToggleState())
        return;
    recordUndoStep (*this);
    // Choosing a shape also starts the movement, but only while the pad is on. With the pad off
    // the shape is merely selected, and the movement switch stays as it was.
    if (engine->isActive() && ! engine->isMovementActive())
        engine->setMovementActive (true);
    engine->setMovementShapeSelected ((QFMovementShapes) shape);
}

void QFXYPadPanel::layerToggleClicked (int layer)
{
    if (engine == nullptr)
        return;
    auto& toggle = layerToggles[(size_t) layer];
    // The count is read before the engine is told, so it still includes the layer being switched
    // off. From three layers one may go; at the minimum the next click is refused.
    const bool lastTwo = engine->getNumLayersTakingPart() == QFXYPadEngine::minLayersTakingPart;
    if (lastTwo && ! toggle.getToggleState())
    {
        // The click has already turned the toggle off, so it is put back on. Without a
        // notification this does not come round to layerToggleClicked() again, and the engine
        // never hears of the attempt.
        toggle.setToggleState (true, juce::dontSendNotification);
        return;
    }
    engine->setLayerEnabled (layer, toggle.getToggleState());
}

//==================================================================================================
// Engine notifications

void QFXYPadPanel::showState (QFSwitchButton& button, bool on)
{
    // Silent, because this shows what the engine already has; a notification would call the engine
    // again and record an undo step. The timer is started even when the state is unchanged.
    button.setToggleState (on, juce::dontSendNotification);
    button.startTimer (switchAnimationMs);
}

void QFXYPadPanel::xyActiveChanged (bool active)
{
    showState (padSwitch, active);
    setEnabledAndAlpha (movementSwitch, active);
    // Only enabled or disabled, with no alpha set: LayerToggleLAF already draws a disabled toggle
    // fainter, and dimming the component too would fade it twice.
    for (auto& toggle : layerToggles)
        toggle.setEnabled (active);
    refreshMovementControls();
}

void QFXYPadPanel::xyMovementActiveChanged (bool moving)
{
    showState (movementSwitch, moving);
    refreshMovementControls();
}

void QFXYPadPanel::xyMovementSyncActiveChanged (bool synced)
{
    showState (syncSwitch, synced);
    // The rate box and the frequency slider share the same bounds, so exactly one of them may be
    // visible: the box when synced, the slider when running free.
    loopLengthBox.setVisible (synced);
    frequencySlider.setVisible (! synced);
}

void QFXYPadPanel::xyMovementShapeChanged (QFMovementShapes shape)
{
    // Sets each button, not just the chosen one, so that a value matching no button leaves the
    // whole group off.
    for (size_t k = 0; k < shapeButtons.size(); ++k)
        shapeButtons[k]->setToggleState ((int) k == (int) shape, juce::dontSendNotification);
}

void QFXYPadPanel::xyMovementFrequencyChanged (float hz)
{
    // The slider rounds to its step of 0.1, so 3.14 Hz shows as 3.1. As nothing is sent, the
    // engine keeps its 3.14.
    frequencySlider.setValue (hz, juce::dontSendNotification);
}

void QFXYPadPanel::xyMovementLoopLengthRateChanged (QFLoopLength rate)
{
    // The inverse of the loop length handler: rate 2 selects ID 3.
    loopLengthBox.setSelectedId ((int) rate + 1, juce::dontSendNotification);
}

void QFXYPadPanel::xyMovementShapeAmplitudChanged (float amount)
{
    amplitudeSlider.setValue (amount, juce::dontSendNotification);
}

void QFXYPadPanel::xyLayersEnabledChanged()
{
    if (engine == nullptr)
        return;
    // This notification carries no value, so the states are read from the engine. That also
    // corrects a toggle whose layer was changed from elsewhere.
    for (size_t i = 0; i < layerToggles.size(); ++i)
        layerToggles[i].setToggleState (engine->isLayerEnabled ((int) i), juce::dontSendNotification);
    // With only the minimum of layers left, the shapes that needsThreeLayers() names cannot be
    // clicked until another layer joins.
    const bool moreThanTwo = engine->getNumLayersTakingPart() > QFXYPadEngine::minLayersTakingPart;
    for (int k = 0; k < numShapes; ++k)
        if (needsThreeLayers (k))
            setEnabledAndAlpha (*shapeButtons[(size_t) k], moreThanTwo);
}

// Called when either the pad or the movement is switched, since the controls depend on both.
void QFXYPadPanel::refreshMovementControls()
{
    // The movement can be switched on while the pad is off; that counts as not moving here.
    // Without an engine the result is false and everything is dimmed or disabled.
    const bool moving = engine != nullptr && engine->isActive() && engine->isMovementActive();
    setEnabledAndAlpha (syncSwitch, moving && isPlugin());
    loopLengthBox.setEnabled (moving);
    frequencySlider.setEnabled (moving);
    // Only dimmed, not disabled: a click on a shape while nothing moves is what starts the
    // movement in shapeClicked().
    for (auto& button : shapeButtons)
        button->setAlpha (moving ? 1.0f : dimmedAlpha);
    setEnabledAndAlpha (amplitudeSlider, moving);
}

//==================================================================================================
// Layout and drawing

void QFXYPadPanel::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::panelBackground);
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // A plate behind the SYNC label, its switch and the rate control. It spans about 0.415 to
    // 0.616 of the height, so it must be moved along with the bounds set in resized().
    g.setColour (rateBoxColour);
    g.fillRoundedRectangle (width * 0.0931778f, height * 0.414669f, width * 0.156729f, height * 0.201589f,
                            height * 0.01f);
}

void QFXYPadPanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    padSwitch.setBoundsRelative (0.437104f, 0.0623369f, 0.137104f, 0.058598f);

    // The pad is a centred square of nine tenths of the shorter side. A panel of 1000 by 700 gives
    // a side of 630 at x 185, y 35.
    const auto side = 0.9f * (float) std::min (width, height);
    const auto d = (int) std::lround (side);
    padView.setBounds ((int) std::lround (((float) width - side) / 2.0f),
                       (int) std::lround (((float) height - side) / 2.0f), d, d);

    const int labelLift = QFProportions::truncatedPercentOf (height, 5.04673f);
    movementSwitch.setBoundsRelative (0.120561f, 0.281963f, 0.107477f, 0.058598f);
    // Takes the switch's bounds, so the switch has to be placed first. The label has its size and
    // sits labelLift pixels higher.
    movementLabel.setBounds (movementSwitch.getBounds().translated (0, -labelLift));
    syncSwitch.setBoundsRelative (0.120561f, 0.466074f, 0.107477f, 0.058598f);
    syncLabel.setBounds (syncSwitch.getBounds().translated (0, -labelLift));

    // The same numbers as for the frequency slider on the next line; the two take turns in one
    // place and must be changed together.
    loopLengthBox.setBoundsRelative (0.0998f, 0.54084f, 0.142f, 0.058598f);
    frequencySlider.setBoundsRelative (0.0998f, 0.54084f, 0.142f, 0.058598f);
    amplitudeSlider.setBoundsRelative (0.0913084f, 0.69411f, 0.162337f, 0.1f);

    layOutLayerToggles();
    layOutShapeButtons();
}

void QFXYPadPanel::layOutLayerToggles()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const juce::Rectangle<float> box (width * 0.091f, height * 0.834f, width * 0.171f, height * 0.07f);

    // No toggle grows, and the space left over goes between them. With four toggles of 0.2 of the
    // box each, the remaining 0.2 makes three gaps of about 0.067.
    juce::FlexBox row (juce::FlexBox::Direction::row, juce::FlexBox::Wrap::noWrap, juce::FlexBox::AlignContent::stretch,
                       juce::FlexBox::AlignItems::stretch, juce::FlexBox::JustifyContent::spaceBetween);
    for (auto& toggle : layerToggles)
        row.items.add (juce::FlexItem (toggle)
                           .withWidth (box.getWidth() * 0.2f)
                           .withHeight (box.getHeight())
                           .withFlex (0.0f, 1.0f));
    row.performLayout (box);
}

void QFXYPadPanel::layOutShapeButtons()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto r = width * 0.373458f;
    // Both sizes take off 2r, which comes from the width alone, so the height can fall below zero:
    // at 1000 by 700 it would be 700 - 746.9. std::max stops that at 0, while the width stays at
    // about 253.
    const juce::Rectangle<float> box (width * 0.7f, height * 0.1037f, std::max (0.0f, width - 2.0f * r),
                                      std::max (0.0f, height - 2.0f * r));

    juce::FlexBox rows (juce::FlexBox::Direction::row, juce::FlexBox::Wrap::wrap,
                        juce::FlexBox::AlignContent::flexStart, juce::FlexBox::AlignItems::stretch,
                        juce::FlexBox::JustifyContent::center);
    // This share decides the number of columns: two buttons take 0.74 of the box width and a third
    // would need 1.11, so the row wraps and the eight buttons form four rows of two.
    const auto minimum = box.getWidth() * 0.37f;
    for (auto& button : shapeButtons)
        rows.items.add (juce::FlexItem (*button)
                            .withMinWidth (minimum)
                            .withMinHeight (minimum)
                            .withMaxWidth (box.getWidth())
                            .withFlex (0.0f, 1.0f));
    rows.performLayout (box);
}

//==================================================================================================

void QFXYPadPanel::LayerToggleLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();
    const float alpha = button.isEnabled() ? 1.0f : 0.66f;
    const auto d = 0.35f * height;
    // Normally equal to d, which puts the disc at the left edge. On a button narrower than the
    // disc it is the width, so the disc is centred and overhangs evenly on both sides.
    const auto m = std::min (width, d);
    const auto disc = juce::Rectangle<float> ((m - d) / 2.0f, (height - d) / 2.0f, d, d);

    g.setColour (QFColours::buttonFill.withMultipliedAlpha (alpha));
    g.fillEllipse (disc);
    if (button.getToggleState())
    {
        g.setColour (juce::Colours::white.withMultipliedAlpha (alpha));
        g.fillEllipse (juce::Rectangle<float> (0.6f * d, 0.6f * d).withCentre (disc.getCentre()));
    }

    g.setColour (juce::Colours::white.withMultipliedAlpha (alpha));
    g.setFont (QFFonts::getSemiBoldFont (0.3f * height, 0.1f));
    // Starts a tenth of the height before the disc's right edge, which pulls the number towards
    // the disc. For a button 50 wide and 40 high, d is 14 and the text box runs from x 10 to 46.
    const juce::Rectangle<int> textBox ((int) std::lround (m - 0.1f * height), 0, (int) std::lround (width - m),
                                        button.getHeight());
    g.drawText (button.getButtonText(), textBox, juce::Justification::centred, true);
}
