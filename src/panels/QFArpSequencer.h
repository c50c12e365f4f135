#pragma once

#include "editor/QFDrawableButton.h"
#include "editor/QFStepperSliderLAF.h"
#include "performance/QFArpSequencerType.h"

#include <array>
#include <memory>

class QFArpsManager;
class QFArpEngine;

/** One lane of the arp page's step sequencer: 32 step bars with a dice and a reset button. The
    expanded row is drawn as bars and painted with the mouse; a collapsed row shows each step's
    value in a small square. */
class QFArpSequencer : public juce::Component
{
public:
    static constexpr int numSteps = 32;
    static constexpr int collapsedPercent = 5;
    static constexpr int expandedPercent = 17;
    static constexpr int heightStepPercent = 4;
    static constexpr juce::uint8 noDragStep = 255;
    static constexpr float inactiveAlpha = 0.5f;
    static constexpr float beyondLengthAlpha = 0.35f;

    /** A step bar; an expanded row takes its mouse gestures. */
    class SliderBox : public juce::Slider
    {
    public:
        SliderBox (QFArpSequencer& owner, int stepIndex);
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void mouseDoubleClick (const juce::MouseEvent& event) override;

        const int index;

    private:
        void paintCollapsed (juce::Graphics& g, juce::Rectangle<float> area);
        void paintExpanded (juce::Graphics& g, juce::Rectangle<float> area);
        QFArpSequencer& row;
    };

    QFArpSequencer (QFArpSequencerType lane, QFArpsManager& arpsManager, bool expanded);
    ~QFArpSequencer() override;

    // The lane's values and texts.
    static double defaultValue (QFArpSequencerType lane);
    static juce::String textFromValue (QFArpSequencerType lane, double value);
    static double valueFromText (QFArpSequencerType lane, const juce::String& text);
    static double readStep (const QFArpEngine& engine, QFArpSequencerType lane, int step);
    /** A bar's alpha: half while the sequencer is off, dimmed beyond the step count. */
    static float barAlpha (bool sequencerActive, int step, int sequencerLength);

    /** All bars from the shown arpeggiator, without notification. */
    void refresh();
    void refreshStep (int step);

    void setHighlightedStep (int step);
    int getHighlightedStep() const noexcept { return highlightedStep; }
    void setSequencerActive (bool active) { sequencerActive = active; }
    bool isSequencerActive() const noexcept { return sequencerActive; }
    void setExpanded (bool shouldBeExpanded);
    bool isExpanded() const noexcept { return expanded; }
    void setTargetHeightPercent (int percent) { targetHeightPercent = percent; }
    int getHeightPercent() const noexcept { return heightPercent; }
    /** One animation step towards the target; false when already there. */
    bool moveHeightTowardsTarget();
    void applyAlphas (int sequencerLength);
    void setThumbColour (juce::Colour colour);

    /** The expanded row's paint gesture at a position in the row's coordinates. */
    void dragTo (juce::Point<int> position, bool rightButton, bool shift);
    void endDrag() { lastDragStep = noDragStep; }
    void resetLane();
    void randomiseLane();

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    const QFArpSequencerType lane;
    std::unique_ptr<QFDrawableButton> diceButton;
    std::unique_ptr<QFDrawableButton> resetButton;
    std::array<std::unique_ptr<SliderBox>, numSteps> bars;

private:
    /** One engine call per lane, in the lanes' order (volume, octave, pan, density). */
    using LaneActions = std::array<void (QFArpEngine::*)(), numArpSequencerLanes>;
    /** Records an undo step and applies the shown lane's action to the shown layer's engine. */
    void applyToLane (const LaneActions& actions);

    void buildBar (int step);
    void applyTextBoxStyle();
    void writeStep (int step);
    void setStep (int step, double value);
    void interpolateFrom (int previous, int target, double value);
    QFArpEngine* shownEngine() const;
    float collapsedHeight() const noexcept { return collapsedPixels; }

    QFArpsManager& arps;
    QFStepperSliderLAF barLook;
    int highlightedStep = -1;
    bool sequencerActive = true;
    bool expanded;
    int heightPercent;
    int targetHeightPercent;
    float collapsedPixels = 0.0f;
    float expandedPixels = 0.0f;
    int stepWidth = 0;
    juce::uint8 lastDragStep = noDragStep;

    friend class SliderBox;
};
