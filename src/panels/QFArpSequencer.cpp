/*
 * Shows and edits one lane of step values. The bars are a view of the shown arpeggiator's engine:
 * refresh() copies its values into them silently, while a user's change goes through onValueChange
 * to writeStep() and so back to the engine. While the row is expanded, the bars hand their mouse
 * events to dragTo(), so that one stroke can paint across many steps; while collapsed they drag
 * like ordinary sliders. The setters for activity and target height only store their value, so the
 * caller has to follow them with applyAlphas() and moveHeightTowardsTarget().
 */
#include "panels/QFArpSequencer.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"
#include "panels/QFShownArpEngine.h"
#include "performance/QFArpEngine.h"

namespace
{
constexpr juce::uint32 pageBackground = 0xff373645;
constexpr juce::uint32 barBackground = 0xff25252f;
constexpr juce::uint32 highlightedSquare = 0xff555369;
constexpr juce::uint32 playingOverlay = 0x66aab6bd;
constexpr float textKerning = 0.1f;

bool isCentred (QFArpSequencerType lane)
{
    return lane == QFArpSequencerType::pan || lane == QFArpSequencerType::octave;
}

// The slider limits of a lane. Density leaves the switch for the last return, because its value is
// an index into ratchetCounts and its upper limit is the table's size minus one.
juce::Range<double> laneRange (QFArpSequencerType lane)
{
    switch (lane)
    {
        case QFArpSequencerType::volume:
            return { 0.0, 1.0 };
        case QFArpSequencerType::octave:
            return { -1.0, 1.0 };
        case QFArpSequencerType::pan:
            return { QFArpEngine::minStepPan, QFArpEngine::maxStepPan };
        case QFArpSequencerType::density:
            break;
    }
    return { 0.0, (double) QFArpEngine::ratchetCounts.size() - 1 };
}

double laneInterval (QFArpSequencerType lane)
{
    // Volume moves in thousandths; the other lanes hold whole numbers.
    return lane == QFArpSequencerType::volume ? 0.001 : 1.0;
}

std::unique_ptr<QFDrawableButton> makeLaneButton (const char* normal, const char* pressed, int inset)
{
    auto button = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    button->setImages (QFImages::getDrawable (normal), nullptr, QFImages::getDrawable (pressed));
    button->imageInsetPercent = inset;
    button->squareCircleBackground = true;
    return button;
}
} // namespace

//==============================================================================
QFArpSequencer::QFArpSequencer (QFArpSequencerType laneToEdit, QFArpsManager& arpsManager, bool isExpanded)
    : lane (laneToEdit),
      arps (arpsManager),
      expanded (isExpanded),
      heightPercent (isExpanded ? expandedPercent : collapsedPercent),
      targetHeightPercent (heightPercent)
{
    // An opaque component must cover its whole area, which paint() does with fillAll().
    setOpaque (true);
    // The row itself lets clicks through to whatever lies behind it; its bars and buttons still
    // take them.
    setInterceptsMouseClicks (false, true);
    barLook.fontHeightPercent = 32.0f;
    barLook.backgroundColour = juce::Colour (barBackground);
    barLook.drawBackground = true;

    diceButton = makeLaneButton ("dice3_off", "dice3_on", 32);
    diceButton->onClick = [this] { randomiseLane(); };
    addAndMakeVisible (*diceButton);
    resetButton = makeLaneButton ("reset_mod_off", "reset_mod_on", 30);
    resetButton->onClick = [this] { resetLane(); };
    addAndMakeVisible (*resetButton);
    for (int step = 0; step < numSteps; ++step)
        buildBar (step);
    // Has to follow the loop, since it dereferences every bar.
    applyTextBoxStyle();
}

QFArpSequencer::~QFArpSequencer()
{
    // barLook is declared after bars and is therefore destroyed before them, so the bars must let
    // go of it here.
    for (auto& bar : bars)
        bar->setLookAndFeel (nullptr);
}

void QFArpSequencer::buildBar (int step)
{
    auto bar = std::make_unique<SliderBox> (*this, step);
    const auto range = laneRange (lane);
    bar->setRange (range.getStart(), range.getEnd(), laneInterval (lane));
    // Silent, because building a row must not write defaults over the steps stored in the engine.
    bar->setValue (defaultValue (lane), juce::dontSendNotification);
    bar->textFromValueFunction = [this] (double value) { return textFromValue (lane, value); };
    bar->valueFromTextFunction = [this] (const juce::String& text) { return valueFromText (lane, text); };
    // Pressing a collapsed bar keeps its value and dragging moves it from there, instead of
    // jumping to the mouse position.
    bar->setSliderSnapsToMousePosition (false);
    // paintCollapsed() draws the value itself, so the text box's own text is made invisible.
    bar->setColour (juce::Slider::textBoxTextColourId, juce::Colours::transparentBlack);
    bar->setLookAndFeel (&barLook);
    bar->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    bar->onValueChange = [this, step] { writeStep (step); };
    // Serves collapsed rows: an expanded bar does not pass its press on to juce::Slider and
    // records the undo step in its own mouseDown().
    bar->onDragStart = [this] { recordUndoStep (*this); };
    addAndMakeVisible (*bar);
    bars[(size_t) step] = std::move (bar);
}

// Must run again whenever expanded changes. The collapsed bars keep an editable text box, whose
// input goes through valueFromText(); the expanded ones have none, as the mouse paints on them.
void QFArpSequencer::applyTextBoxStyle()
{
    for (auto& bar : bars)
    {
        if (expanded)
            bar->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        else
            bar->setTextBoxStyle (juce::Slider::TextBoxAbove, false, 0, 0);
    }
}

//==============================================================================
double QFArpSequencer::defaultValue (QFArpSequencerType lane)
{
    return lane == QFArpSequencerType::volume ? 1.0 : 0.0;
}

// The text shown for a stored value: volume 0.456 gives "46", pan -20 gives "L20" and pan 0 gives
// "C". Density shows the ratchet count its index stands for, not the index.
juce::String QFArpSequencer::textFromValue (QFArpSequencerType lane, double value)
{
    const int whole = juce::roundToInt (value);
    switch (lane)
    {
        case QFArpSequencerType::volume:
            return juce::String (juce::roundToInt (value * 100.0));
        case QFArpSequencerType::octave:
            return juce::String (whole);
        case QFArpSequencerType::pan:
            if (whole == 0)
                return "C";
            return (whole < 0 ? "L" : "R") + juce::String (std::abs (whole));
        case QFArpSequencerType::density:
            break;
    }
    return juce::String (QFArpEngine::ratchetCounts[(size_t) QFArpEngine::limitedDensity (whole)]);
}

// The inverse of textFromValue(): volume "75" gives 0.75 and pan "L20" gives -20. A pan typed
// without a letter is read as a signed number.
double QFArpSequencer::valueFromText (QFArpSequencerType lane, const juce::String& text)
{
    const auto trimmed = text.trim();
    switch (lane)
    {
        case QFArpSequencerType::volume:
            return trimmed.getIntValue() * 0.01;
        case QFArpSequencerType::octave:
            return trimmed.getIntValue();
        case QFArpSequencerType::pan:
            if (trimmed == "C")
                return 0.0;
            if (trimmed.startsWith ("R"))
                return trimmed.substring (1).getIntValue();
            if (trimmed.startsWith ("L"))
                return -trimmed.substring (1).getIntValue();
            return trimmed.getIntValue();
        case QFArpSequencerType::density:
            break;
    }
    // Density text is a ratchet count and has to become an index: "1" to "4" give 0 to 3 by
    // subtracting one, while 6 and 8 break that pattern and are mapped by hand. Keep this in step
    // with QFArpEngine::ratchetCounts.
    if (trimmed == "6")
        return 4.0;
    if (trimmed == "8")
        return 5.0;
    return trimmed.getIntValue() - 1;
}

double QFArpSequencer::readStep (const QFArpEngine& engine, QFArpSequencerType lane, int step)
{
    switch (lane)
    {
        case QFArpSequencerType::volume:
            return engine.getVolumeForStep (step);
        case QFArpSequencerType::octave:
            return engine.getOctIndexForStep (step);
        case QFArpSequencerType::pan:
            return engine.getPanForStep (step);
        case QFArpSequencerType::density:
            break;
    }
    return engine.getDensityForStep (step);
}

// Being switched off wins over the length, so an inactive row is evenly dimmed. When active with a
// length of 16, step 15 is fully visible and step 16 is the first dimmed one.
float QFArpSequencer::barAlpha (bool active, int step, int sequencerLength)
{
    if (! active)
        return inactiveAlpha;
    return step < sequencerLength ? 1.0f : beyondLengthAlpha;
}

//==============================================================================
QFArpEngine* QFArpSequencer::shownEngine() const
{
    // Looked up afresh on each call rather than stored, so edits go to the engine that is shown
    // now; callers must handle null.
    return findShownArpEngine (*this, arps);
}

void QFArpSequencer::refresh()
{
    for (int step = 0; step < numSteps; ++step)
        refreshStep (step);
}

void QFArpSequencer::refreshStep (int step)
{
    auto* engine = shownEngine();
    if (engine == nullptr || ! juce::isPositiveAndBelow (step, numSteps))
        return;
    // Without notification, or the value just read would go through writeStep() and be written
    // back to the engine.
    bars[(size_t) step]->setValue (readStep (*engine, lane, step), juce::dontSendNotification);
}

// Reads the bar rather than taking a value, so the engine receives what the slider's range and
// interval have made of it. Does nothing while no engine is shown.
void QFArpSequencer::writeStep (int step)
{
    auto* engine = shownEngine();
    if (engine == nullptr)
        return;
    const double value = bars[(size_t) step]->getValue();
    switch (lane)
    {
        case QFArpSequencerType::volume:
            engine->setVolumeForStep (step, (float) value);
            break;
        case QFArpSequencerType::octave:
            engine->setOctIndexForStep (step, juce::roundToInt (value));
            break;
        case QFArpSequencerType::pan:
            engine->setPanForStep (step, (float) value);
            break;
        case QFArpSequencerType::density:
            engine->setDensityForStep (step, juce::roundToInt (value));
            break;
    }
}

void QFArpSequencer::resetLane()
{
    applyToLane ({ &QFArpEngine::resetVolumeSequence, &QFArpEngine::resetOctSequence, &QFArpEngine::resetPanSequence,
                   &QFArpEngine::resetDensitySequence });
}

void QFArpSequencer::randomiseLane()
{
    applyToLane ({ &QFArpEngine::randomVolumeSequence, &QFArpEngine::randomOctSequence, &QFArpEngine::randomPanSequence,
                   &QFArpEngine::randomDensitySequence });
}

void QFArpSequencer::applyToLane (const LaneActions& actions)
{
    // Recorded before the engine changes, so that undo has the old lane to return to.
    recordUndoStep (*this);
    // The lane's enum value picks the action, so the lists in resetLane() and randomiseLane() must
    // keep the enum's order. Only the engine changes here; the bars follow at the next refresh().
    if (auto* engine = shownEngine())
        (engine->*actions[(size_t) lane])();
}

//==============================================================================
void QFArpSequencer::setHighlightedStep (int step)
{
    if (step == highlightedStep)
        return;
    // The old and the new bar both change their look. Either may be -1 for no step, which the
    // range check skips.
    for (int repainted : { highlightedStep, step })
        if (juce::isPositiveAndBelow (repainted, numSteps))
            bars[(size_t) repainted]->repaint();
    highlightedStep = step;
    // The expanded row's highlight is drawn by paintOverChildren(), so the row needs repainting
    // too.
    repaint();
}

void QFArpSequencer::setExpanded (bool shouldBeExpanded)
{
    expanded = shouldBeExpanded;
    applyTextBoxStyle();
    repaint();
}

// Changes only the stored percentage; the caller still has to resize the row. From 5 to 17 it
// passes 9 and 13 and arrives on the third call. The comparison is exact, so a target must lie a
// multiple of heightStepPercent away from the current height.
bool QFArpSequencer::moveHeightTowardsTarget()
{
    if (heightPercent == targetHeightPercent)
        return false;
    heightPercent += heightPercent < targetHeightPercent ? heightStepPercent : -heightStepPercent;
    return true;
}

void QFArpSequencer::applyAlphas (int sequencerLength)
{
    for (int step = 0; step < numSteps; ++step)
        bars[(size_t) step]->setAlpha (barAlpha (sequencerActive, step, sequencerLength));
    const float buttonAlpha = sequencerActive ? 1.0f : inactiveAlpha;
    diceButton->setAlpha (buttonAlpha);
    resetButton->setAlpha (buttonAlpha);
}

void QFArpSequencer::setThumbColour (juce::Colour colour)
{
    for (auto& bar : bars)
    {
        // Skips bars that already have the colour, which makes repeated calls cheap.
        if (bar->findColour (juce::Slider::thumbColourId) == colour)
            continue;
        bar->setColour (juce::Slider::thumbColourId, colour);
        bar->repaint();
    }
}

//==============================================================================
void QFArpSequencer::dragTo (juce::Point<int> position, bool rightButton, bool shift)
{
    // Right button with shift means resetting the lane, which mouseDown() has already started, so
    // moving the mouse must not paint as well.
    if (rightButton && shift)
        return;
    // Also stops the division by stepWidth below when the row has no layout yet or is too narrow
    // for its bars.
    if (position.x < 0 || position.x > getWidth() || stepWidth <= 0)
        return;

    const int firstBarX = bars[0]->getX();
    const int target = (position.x - firstBarX) / stepWidth;
    // The right button paints the default value. Otherwise the height in the row decides: in a 100
    // pixel row, y = 25 gives the proportion 0.75, and positions above or below the row are held
    // at the limits.
    const double value =
        rightButton ? defaultValue (lane)
                    : bars[0]->proportionOfLengthToValue (
                        juce::jlimit (0.0, 1.0, 1.0 - (double) position.y / juce::jmax (1, bars[0]->getHeight())));

    // With shift, the whole lane takes one value. Returning here leaves lastDragStep alone.
    if (shift)
    {
        for (int step = 0; step < numSteps; ++step)
            setStep (step, value);
        return;
    }

    bool interpolated = false;
    // A fast mouse can skip bars between two events. From a distance of two steps on, the bars in
    // between are filled in so that the stroke has no gaps.
    if (lastDragStep != noDragStep && std::abs (target - (int) lastDragStep) >= 2)
    {
        interpolateFrom (lastDragStep, target, value);
        interpolated = true;
    }
    if (juce::isPositiveAndBelow (target, numSteps)
        && (interpolated
            || bars[(size_t) target]->getValue()
                   != bars[(size_t) target]->snapValue (value, juce::Slider::notDragging)))
        setStep (target, value);
    // Clamped so that a stroke leaving the bars resumes from the nearest valid one, and so that
    // the stored step cannot equal noDragStep.
    lastDragStep = (juce::uint8) juce::jlimit (0, numSteps - 1, target);
}

// Fills the bars strictly between the two steps along a straight line; dragTo() sets the target
// itself. From step 2 at 0.2 to step 5 at 0.8, step 3 gets 0.4 and step 4 gets 0.6. The two steps
// must differ, and previous must be a valid bar because its value is the start.
void QFArpSequencer::interpolateFrom (int previous, int target, double value)
{
    const double start = bars[(size_t) previous]->getValue();
    const int direction = target > previous ? 1 : -1;
    // The target may lie outside the bars when the mouse is over a margin, so each step is
    // checked.
    for (int step = previous + direction; step != target; step += direction)
        if (juce::isPositiveAndBelow (step, numSteps))
            setStep (step, start + (step - previous) * (value - start) / (target - previous));
}

void QFArpSequencer::setStep (int step, double value)
{
    // Synchronous, so a changed value has passed through writeStep() before this returns.
    bars[(size_t) step]->setValue (value, juce::sendNotificationSync);
}

//==============================================================================
void QFArpSequencer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageBackground));
}

// Marks the highlighted step of an expanded row. It is drawn here because the bars are child
// components and would cover anything from paint(). Collapsed bars show the highlight in their own
// square.
void QFArpSequencer::paintOverChildren (juce::Graphics& g)
{
    if (! expanded || ! juce::isPositiveAndBelow (highlightedStep, numSteps))
        return;
    const auto area = bars[(size_t) highlightedStep]->getBounds().toFloat();
    const float inset = 0.04f * collapsedPixels;
    g.setColour (juce::Colour (playingOverlay));
    g.fillRoundedRectangle (area.reduced (inset, 0.0f), 0.15f * collapsedPixels);
}

void QFArpSequencer::resized()
{
    // Without a parent, its height is worked back from the row's own: 50 pixels at 5 percent stand
    // for a parent of 1000.
    const int parentHeight =
        getParentComponent() != nullptr ? getParentHeight() : getHeight() * 100 / juce::jmax (1, heightPercent);
    collapsedPixels = (float) (int) (parentHeight * collapsedPercent / 100.0f);
    expandedPixels = (float) (int) (parentHeight * expandedPercent / 100.0f);
    const int width = getWidth(), height = getHeight();
    const int margin = (int) (0.04f * width);
    // Whole pixels per bar, with the remainder left over at the right. A width of 1000 gives a
    // margin of 40 and bars of 28, ending at 936; the dice button then starts at 0 and the reset
    // button at 948.
    stepWidth = (width - 2 * margin) / numSteps;
    for (int step = 0; step < numSteps; ++step)
        bars[(size_t) step]->setBounds (margin + step * stepWidth, 0, stepWidth, height);
    const int buttonGap = (int) (0.012f * width);
    // The buttons keep their collapsed height while the row grows.
    const int buttonHeight = juce::jmin (height, (int) collapsedPixels);
    diceButton->setBounds (margin - buttonGap - stepWidth, 0, stepWidth, buttonHeight);
    resetButton->setBounds (bars.back()->getRight() + buttonGap, 0, stepWidth, buttonHeight);
}

//==============================================================================
QFArpSequencer::SliderBox::SliderBox (QFArpSequencer& owner, int stepIndex)
    : juce::Slider (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox), index (stepIndex), row (owner)
{
}

void QFArpSequencer::SliderBox::mouseDown (const juce::MouseEvent& event)
{
    if (! row.expanded)
        return juce::Slider::mouseDown (event);
    if (event.mods.isRightButtonDown() && event.mods.isShiftDown())
        return row.resetButton->triggerClick(); // the reset records its own undo step
    recordUndoStep (row);
    // Treats the press as the first point of the stroke, so a click without movement also sets a
    // step.
    mouseDrag (event);
}

void QFArpSequencer::SliderBox::mouseDrag (const juce::MouseEvent& event)
{
    if (! row.expanded)
        return juce::Slider::mouseDrag (event);
    // JUCE keeps sending drags to the bar that was pressed, so the position is converted to the
    // row's coordinates to reach the other bars.
    row.dragTo (event.getEventRelativeTo (&row).getPosition(), event.mods.isRightButtonDown(),
                event.mods.isShiftDown());
}

void QFArpSequencer::SliderBox::mouseUp (const juce::MouseEvent& event)
{
    if (! row.expanded)
        return juce::Slider::mouseUp (event);
    row.endDrag();
}

// JUCE calls this after the second press, whose mouseDown() has already recorded an undo step, so
// none is recorded here.
void QFArpSequencer::SliderBox::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (! row.expanded)
        return;
    if (event.mods.isShiftDown())
        return row.resetButton->triggerClick();
    row.endDrag();
    row.setStep (index, defaultValue (row.lane));
}

void QFArpSequencer::SliderBox::paint (juce::Graphics& g)
{
    const float inset = 0.04f * row.collapsedPixels;
    const auto area = getLocalBounds().toFloat().reduced (inset, 0.0f);
    // Tests the animated height, not the expanded flag, so a closing row is drawn as bars until it
    // has fully shrunk.
    if (row.heightPercent == collapsedPercent)
        paintCollapsed (g, area);
    else
        paintExpanded (g, area);
}

void QFArpSequencer::SliderBox::paintCollapsed (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float side = juce::jmin (area.getHeight(), area.getWidth());
    const auto square = juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    g.setColour (juce::Colour (index == row.highlightedStep ? highlightedSquare : barBackground));
    g.fillRoundedRectangle (square, 0.15f * row.collapsedPixels);
    g.setColour (juce::Colours::white);
    g.setFont (QFFonts::getSemiBoldFont (0.32f * row.collapsedPixels, textKerning));
    g.drawText (getTextFromValue (getValue()), square, juce::Justification::centred, false);
}

void QFArpSequencer::SliderBox::paintExpanded (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float corner = 0.15f * row.collapsedPixels;
    // Volume and density fill up from the bottom; pan and octave grow from the centre line, up for
    // positive values and down for negative ones.
    const bool fromBottom = ! isCentred (row.lane);
    g.setColour (juce::Colour (barBackground));
    g.fillRoundedRectangle (fromBottom ? area.withTrimmedBottom (1.0f) : area, corner);

    const float proportion = (float) valueToProportionOfLength (juce::jlimit (getMinimum(), getMaximum(), getValue()));
    const float valueY = area.getBottom() - proportion * area.getHeight();
    // An octave of 1 fills from the top to the centre and -1 from the centre to the bottom. Zero
    // would leave no height to fill, so it gets a thin line of at least one pixel.
    juce::Rectangle<float> fill;
    if (fromBottom)
        fill = area.withTop (valueY);
    else if (juce::approximatelyEqual (getValue(), 0.0))
        fill = area.withSizeKeepingCentre (area.getWidth(), juce::jmax (1.0f, 0.01f * row.expandedPixels));
    else
        fill = juce::Rectangle<float>::leftTopRightBottom (area.getX(), juce::jmin (valueY, area.getCentreY()),
                                                           area.getRight(), juce::jmax (valueY, area.getCentreY()));
    g.setColour (findColour (juce::Slider::thumbColourId));
    g.fillRoundedRectangle (fill, corner);
}
