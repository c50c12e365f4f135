/*
 * Connects two wheels and two alternative keyboards to the MIDI manager and draws the layers' key
 * ranges. A wheel moved by hand sends through onValueChange; values from MIDI input come back
 * through pitchWheelMoved and modWheelMoved, which set the slider silently so that nothing is sent
 * again. Letting go of the pitch wheel starts a timer that sends values up to the centre. Both
 * keyboards exist throughout, and the MPE setting decides which one is visible and which one the
 * lines are measured on. A change in a bound layer's sounds leads to a repaint, where the ranges
 * are computed afresh.
 */
#include "panels/QFKeyboardMPEComponent.h"

#include "boundwidgets/QFManagerLookup.h"
#include "core/QFGlobalSettings.h"
#include "engine/QFSamplerSound.h"
#include "model/QFState.h"
#include "processor/QFProcessor.h"

namespace
{
int truncated (double value)
{
    return (int) value;
}

std::unique_ptr<juce::Slider> makeWheel (juce::LookAndFeel& look, double maximum, double value)
{
    auto wheel = std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    wheel->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    wheel->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    // The slider does not own the look, which is why the destructor takes it off before the wheel
    // is destroyed.
    wheel->setLookAndFeel (&look);
    wheel->setRange (0.0, maximum, 1.0);
    wheel->setValue (value, juce::dontSendNotification);
    return wheel;
}

bool mpeSetting()
{
    return QFGlobalSettings::getInstance().mpeEnabled.load();
}
} // namespace

QFKeyboardMPEComponent::QFKeyboardMPEComponent (QFManager& owner)
    : manager (owner), midiManager (owner.getMidiManager())
{
    pitchWheelLookAndFeel.isPitchWheel = true;
    pitchWheelLookAndFeel.trackXPercent = pitchTrackXPercent;
    pitchWheel = makeWheel (pitchWheelLookAndFeel, pitchMaximum, pitchCentre);
    modWheel = makeWheel (modWheelLookAndFeel, modMaximum, 0);
    modWheel->setComponentID (modWheelId);

    keyboard = midiManager.makeKeyboardComponent<QFKeyboard> (midiManager.keyboardState);
    keyboard->setAvailableRange (0, plainKeyboardLastKey);
    if (QFProcessor::isStandaloneApplication())
        keyboard->clearKeyMappings(); // the editor plays the computer keyboard itself
    mpeKeyboard = midiManager.makeKeyboardComponent<QFKeyboardMPE> (midiManager.mpeKeyboard, owner);
    mpeKeyboard->setAvailableRange (0, mpeKeyboardLastKey);
    mpeKeyboard->setWantsKeyboardFocus (false);

    // Both keyboards are added hidden; showKeyboardForSetting at the end of the constructor makes
    // one of them visible.
    addChildComponent (*keyboard);
    addChildComponent (*mpeKeyboard);
    addAndMakeVisible (*pitchWheel);
    addAndMakeVisible (*modWheel);

    pitchWheel->onValueChange = [this] { midiManager.sendPitchWheel ((int) pitchWheel->getValue()); };
    // A new grab ends a spring-back in progress, which would otherwise pull the wheel out of the
    // user's hand.
    pitchWheel->onDragStart = [this] { stopTimer(); };
    pitchWheel->onDragEnd = [this] { pitchWheelReleased(); };
    modWheel->onValueChange = [this] { midiManager.sendModWheel ((int) modWheel->getValue()); };

    midiManager.listeners.add (this);
    manager.getEditorState().addListener (this);
    manager.listeners.add (this);
    showKeyboardForSetting();
}

QFKeyboardMPEComponent::~QFKeyboardMPEComponent()
{
    // The timer and the listener lists go first, so that no callback reaches the component while
    // its keyboards and wheels are taken down.
    stopTimer();
    manager.listeners.remove (this);
    manager.getEditorState().removeListener (this);
    midiManager.listeners.remove (this);
    unbind();
    // The keyboards were made by the MIDI manager and are handed back to it for destruction.
    midiManager.destroyKeyboardComponent (mpeKeyboard);
    midiManager.destroyKeyboardComponent (keyboard);
    modWheel->setLookAndFeel (nullptr);
    modWheel.reset();
    pitchWheel->setLookAndFeel (nullptr);
    pitchWheel.reset();
}

void QFKeyboardMPEComponent::bind (QFState& newState)
{
    // Leaves the old state's layers first, so this component does not stay in their listener
    // lists.
    unbind();
    state = &newState;
    for (int i = 0; i < QFState::numLayers; ++i)
        state->getLayer (i).listeners.add (this);
    repaint();
}

// Reaches the layers through the stored pointer, so the old state must still be alive here.
// Repeated calls do nothing.
void QFKeyboardMPEComponent::unbind()
{
    if (state == nullptr)
        return;
    for (int i = 0; i < QFState::numLayers; ++i)
        state->getLayer (i).listeners.remove (this);
    state = nullptr;
}

void QFKeyboardMPEComponent::pitchWheelMoved (int value)
{
    pitchWheel->setValue (value, juce::dontSendNotification);
}

void QFKeyboardMPEComponent::modWheelMoved (int value)
{
    modWheel->setValue (value, juce::dontSendNotification);
}

void QFKeyboardMPEComponent::soundListChanged()
{
    repaint();
}

void QFKeyboardMPEComponent::mapLinesChanged (bool)
{
    repaint();
}

void QFKeyboardMPEComponent::mpeEnabledChanged()
{
    showKeyboardForSetting();
}

void QFKeyboardMPEComponent::showKeyboardForSetting()
{
    const bool mpe = mpeSetting();
    keyboard->setVisible (! mpe);
    mpeKeyboard->setVisible (mpe);
}

void QFKeyboardMPEComponent::pitchWheelReleased()
{
    const auto current = midiManager.getPitchWheel();
    // At the centre there is nothing to undo, and no timer is started.
    if (current == pitchCentre)
        return;
    springBackValue = current;
    startTimer (springBackIntervalMs);
}

// Moves by springBackStep per tick and clamps at the centre. With a step of 500, a wheel released
// 1200 above it goes to 700 above, then 200 above; the third step would pass the centre, so it
// lands there and the timer stops.
void QFKeyboardMPEComponent::timerCallback()
{
    // The side is judged by the manager's present value. If that is at or below the centre while
    // springBackValue is still above it, the test below is met at once and the wheel goes straight
    // to the centre.
    if (midiManager.getPitchWheel() <= pitchCentre)
    {
        springBackValue += springBackStep;
        if (springBackValue > pitchCentre - 1)
        {
            springBackValue = pitchCentre;
            stopTimer();
        }
    }
    else
    {
        springBackValue -= springBackStep;
        if (springBackValue <= pitchCentre)
        {
            springBackValue = pitchCentre;
            stopTimer();
        }
    }
    // Sent on the final tick as well, so the last value to go out is exactly the centre.
    midiManager.sendPitchWheel (springBackValue);
    // The manager reports only the values that arrive from MIDI input, never those sent here.
    pitchWheel->setValue (springBackValue, juce::dontSendNotification);
}

juce::KeyboardComponentBase& QFKeyboardMPEComponent::shownKeyboard() const
{
    if (mpeSetting())
        return *mpeKeyboard;
    return *keyboard;
}

// Clips the sounds' keys to the keyboard. On keys 0 to 119, sounds reaching from 110 to 128 give
// 110 to 119, and sounds from 121 to 128 give nothing, as low 121 exceeds high 119. The inner jmax
// calls make a reversed range end at its own start, which also gives an empty result.
juce::Range<int> QFKeyboardMPEComponent::mapLineKeys (int lo, int hi, int rangeStart, int rangeEnd)
{
    const auto low = juce::jmax (lo, rangeStart);
    const auto high = juce::jmin (juce::jmax (rangeStart, rangeEnd), juce::jmax (lo, hi));
    if (high <= low)
        return {};
    return { low, high };
}

void QFKeyboardMPEComponent::paint (juce::Graphics& g)
{
    if (state == nullptr || ! manager.getEditorState().getMapLines())
        return;

    const auto h = getHeight();
    const auto top = truncated (h * mapLinesTopPercent / 100.0);
    // Each layer gets an equal row below top. At a height of 200, top is 12 and the area share
    // takes 130, which leaves 70 pixels to divide among the layers.
    const auto pitch = juce::jmax (0, h - truncated (h * mapLinesAreaPercent / 100.0)) / QFState::numLayers;
    for (int i = 0; i < QFState::numLayers; ++i)
        paintMapLine (g, i, top + i * pitch, pitch);
}

void QFKeyboardMPEComponent::paintMapLine (juce::Graphics& g, int layerIndex, int top, int pitch)
{
    auto& layer = state->getLayer (layerIndex);
    if (layer.sounds.empty())
        return;

    // Starting from the opposite extremes lets the first sound set both ends; an empty list has
    // already returned.
    int lo = std::numeric_limits<int>::max();
    int hi = std::numeric_limits<int>::min();
    for (const auto& sound : layer.sounds)
    {
        const auto range = sound->keyRange.load();
        lo = juce::jmin (lo, range.getStart());
        hi = juce::jmax (hi, range.getEnd());
    }

    auto& shown = shownKeyboard();
    const auto keys = mapLineKeys (lo, hi, shown.getRangeStart(), shown.getRangeEnd());
    if (keys.isEmpty())
        return;

    const auto keyArea = [&shown] (int note)
    {
        if (note < shown.getRangeStart() || note > shown.getRangeEnd())
            return juce::Rectangle<float>();
        // The key's rectangle is relative to the keyboard, so it is shifted by the keyboard's x to
        // fit this component.
        return shown.getRectangleForKey (note).translated ((float) shown.getX(), 0.0f);
    };
    const auto first = keyArea (keys.getStart());
    const auto last = keyArea (keys.getEnd());
    // If one end key has no area, the line covers the other one alone.
    const auto span = first.isEmpty() ? last : (last.isEmpty() ? first : first.getUnion (last));
    if (span.isEmpty())
        return;

    const auto colour = findCurrentPackColour (*this, (juce::uint8) layerIndex);
    // The line lies at the bottom of its row: a pitch of 17 and a top of 12 give a thickness of
    // 6.8, drawn from 22.2 to 29.
    const auto thickness = juce::jmax (0.0f, mapLineThicknessShare * (float) pitch);
    juce::ColourGradient gradient (colour.withAlpha ((juce::uint8) 0), span.getX(), 0.0f,
                                   colour.withAlpha ((juce::uint8) 0), span.getRight(), 0.0f, false);
    gradient.addColour (0.5, colour.withAlpha ((juce::uint8) 255));
    g.setGradientFill (gradient);
    g.fillRect (juce::Rectangle<float> (span.getX(), (float) (top + pitch) - thickness, span.getWidth(), thickness));
}

void QFKeyboardMPEComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // At 1000 by 100 the margin is 17 and the lift 5, so the wheels start at y 12 and are 66 high;
    // each is 25 wide, which leaves 950 for the keyboards.
    const auto margin = truncated (h * wheelMarginPercentOfHeight / 100.0);
    const auto wheelY = margin - truncated (h * wheelLiftPercentOfHeight / 100.0);
    const auto wheelHeight = juce::jmax (0, h - 2 * margin);
    const auto pitchWidth = juce::jmax (0, juce::jmin (w, truncated (w * wheelWidthPercentOfWidth / 100.0)));
    const auto modWidth = juce::jmax (0, juce::jmin (w - pitchWidth, truncated (w * wheelWidthPercentOfWidth / 100.0)));

    pitchWheel->setBounds (0, wheelY, pitchWidth, wheelHeight);
    modWheel->setBounds (pitchWidth, wheelY, modWidth, wheelHeight);
    const auto keyWidth = (float) w * keyWidthPercentOfWidth / 100.0f;
    // The hidden keyboard is laid out too, so a change of the MPE setting needs only a switch of
    // visibility.
    for (juce::KeyboardComponentBase* shown : { static_cast<juce::KeyboardComponentBase*> (keyboard.get()),
                                                static_cast<juce::KeyboardComponentBase*> (mpeKeyboard.get()) })
    {
        shown->setBounds (pitchWidth + modWidth, 0, w - pitchWidth - modWidth, h);
        shown->setKeyWidth (keyWidth);
    }
}
