/*
 * Shows either the outline of one cycle with a moving cursor or the step editor, which is a child
 * over the same area. updateView makes the choice and runs the timer of the chosen mode while it
 * stops the other. The outline itself is not stored: paint asks the selected engine for its shape
 * and position and rebuilds the path. Without a bound state there is no engine, and just the
 * background is drawn.
 */
#include "panels/QFModulationWaveformComponent.h"

#include "model/QFState.h"
#include "performance/QFModulationEngine.h"

namespace
{
const juce::Colour fieldColour { 0xff25252f };
const juce::Colour lineColour { 0xff4a4b56 };
const juce::Colour fadedLineColour { 0xff26272f };
constexpr float strokePercentOfHeight = 2.5f;

/** Points of the outlines, in percent of the width and the height. */
struct Percent
{
    float x, y;
};

// Percent are measured from the top left, so a small y is high up: { 50, 2.5 } in 400 by 200 gives
// (200, 5).
juce::Point<float> at (Percent p, float width, float height)
{
    return { width * p.x / 100.0f, height * p.y / 100.0f };
}
} // namespace

QFModulationWaveformComponent::QFModulationWaveformComponent()
{
    sequencer = std::make_unique<QFSequencerComponent>();
    addAndMakeVisible (*sequencer);
}

QFModulationWaveformComponent::~QFModulationWaveformComponent()
{
    // The timer stops first so that no callback meets a half-destroyed object. unbind still uses
    // the sequencer, so the reset comes last.
    stopTimer();
    unbind();
    sequencer.reset();
}

void QFModulationWaveformComponent::bind (QFState& newState)
{
    state = &newState;
    sequencer->bind (newState);
}

void QFModulationWaveformComponent::unbind()
{
    // The own timer may keep running after this; timerCallback then finds no engine and goes idle
    // after at most one more repaint.
    state = nullptr;
    sequencer->unbind();
}

QFModulationEngine* QFModulationWaveformComponent::selectedEngine() const
{
    // Looked up afresh on each call because the selected engine can change; callers should not
    // keep the pointer.
    return state == nullptr ? nullptr : &state->getEngine (state->getSelectedEngine());
}

void QFModulationWaveformComponent::updateView()
{
    // Comes before the engine test so that a view that has lost its engine is redrawn too.
    repaint();
    auto* engine = selectedEngine();
    if (engine == nullptr)
        return;
    const auto isSequence = engine->getSelectedShapeType() == QFModulationShapeTypes::sequence;
    sequencer->setVisible (isSequence);
    if (isSequence)
    {
        sequencer->refreshSliders();
        // Starting a running JUCE timer resets its countdown, so frequent updates could hold the
        // next callback back.
        if (! sequencer->isTimerRunning())
            sequencer->startTimer (QFSequencerComponent::timerIntervalMs);
        stopTimer();
        return;
    }
    if (! isTimerRunning())
        startTimer (timerIntervalMs);
    sequencer->stopTimer();
}

void QFModulationWaveformComponent::timerCallback()
{
    auto* engine = selectedEngine();
    // While the engine runs, each tick moves the cursor. Once it is bypassed or the view is
    // hidden, a single last repaint clears the cursor, and idleRepainted blocks further ones until
    // activity returns.
    if (isShowing() && engine != nullptr && ! engine->isBypassAllActive())
    {
        repaint();
        idleRepainted = false;
    }
    else if (! idleRepainted)
    {
        repaint();
        idleRepainted = true;
    }
}

void QFModulationWaveformComponent::resized()
{
    sequencer->setBounds (getLocalBounds());
}

juce::Path QFModulationWaveformComponent::createShapePath (QFModulationShapeTypes shape, float width, float height)
{
    juce::Path path;
    const auto p = [width, height] (float x, float y) { return at ({ x, y }, width, height); };
    // The first point opens a sub-path and the later ones are joined to it by straight lines.
    const auto lines = [&path, &p] (std::initializer_list<Percent> points)
    {
        auto first = true;
        for (auto point : points)
        {
            if (first)
                path.startNewSubPath (p (point.x, point.y));
            else
                path.lineTo (p (point.x, point.y));
            first = false;
        }
    };

    switch (shape)
    {
        case QFModulationShapeTypes::sine:
            // One curve per quarter cycle: from the middle to the crest at (25, 2.5), back to the
            // middle at 50, down to the trough at (75, 97.5) and up to the middle again.
            path.startNewSubPath (p (0, 50));
            path.quadraticTo (p (0, 2.5f), p (25, 2.5f));
            path.quadraticTo (p (50, 0.5f), p (50, 50));
            path.quadraticTo (p (50, 97.5f), p (75, 97.5f));
            path.quadraticTo (p (100, 97.5f), p (100, 50));
            break;
        case QFModulationShapeTypes::triangle:
            // The margin of 2.5 percent at top and bottom keeps the stroke inside: it is 2.5
            // percent of the height thick, so 1.25 percent lies on either side of the path.
            lines ({ { 0, 97.5f }, { 50, 2.5f }, { 100, 97.5f } });
            break;
        case QFModulationShapeTypes::square:
            // The two points at x 50 make the vertical edge.
            lines ({ { 0, 97.5f }, { 50, 97.5f }, { 50, 2.5f }, { 100, 2.5f } });
            break;
        case QFModulationShapeTypes::rampUp:
            lines ({ { 0, 97.5f }, { 100, 2.5f } });
            break;
        case QFModulationShapeTypes::rampDown:
            lines ({ { 0, 2.5f }, { 100, 97.5f } });
            break;
        case QFModulationShapeTypes::sequence:
        default:
            break;
    }
    return path;
}

void QFModulationWaveformComponent::paintBackground (juce::Graphics& g) const
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (fieldColour);
    g.setColour (lineColour);
    g.fillRect (0, (h - 1) / 2, w, 1);

    // Both side edges are brightest at mid-height and fade towards the ends. Using h - half for
    // both parts covers odd heights: at 101 they are 51 pixels each and share one row.
    const auto half = h / 2;
    for (const auto x : { 0, w - 1 })
    {
        g.setGradientFill (juce::ColourGradient::vertical (lineColour, (float) half, fadedLineColour, (float) h));
        g.fillRect (x, half, 1, h - half);
        g.setGradientFill (juce::ColourGradient::vertical (fadedLineColour, 0.0f, lineColour, (float) (h - half)));
        g.fillRect (x, 0, 1, h - half);
    }
}

void QFModulationWaveformComponent::paint (juce::Graphics& g)
{
    paintBackground (g);
    auto* engine = selectedEngine();
    // In sequence mode the child fills the area, so the background is enough.
    if (engine == nullptr || engine->getSelectedShapeType() == QFModulationShapeTypes::sequence)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto path = createShapePath (engine->getSelectedShapeType(), w, h);
    g.setColour (QFColours::text);
    if (! path.isEmpty())
        g.strokePath (path, juce::PathStrokeType (h * strokePercentOfHeight / 100.0f, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::butt));
    // The cursor needs the running timer, otherwise it would stand still at an old place. A
    // position of 0.25 at width 400 puts it at x 100.
    if (isTimerRunning() && ! engine->isBypassAllActive())
        g.fillRect (w * engine->getCyclePosition(), 0.0f, 1.0f, h);
}
