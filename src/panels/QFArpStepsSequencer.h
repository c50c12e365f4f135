#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QFArpsManager;

/** The arp page's strip of 32 numbered cells: shows the step count and the playing step, and
    drags the step count from its last cell. */
class QFArpStepsSequencer : public juce::Component
{
public:
    static constexpr int numCells = 32;
    static constexpr int minCount = 2;
    static constexpr int maxCount = 32;

    explicit QFArpStepsSequencer (QFArpsManager& arpsManager);

    /** The step count a drag of dx pixels from the anchor count gives, within 2..32. */
    static int draggedCount (int anchor, int dx, int cellWidth);

    void setStepCount (int count);
    int getStepCount() const noexcept { return stepCount; }
    void setSequencerActive (bool active);
    void setPlayingStep (int step);
    int getPlayingStep() const noexcept { return playingStep; }
    void setPlayingStepColour (juce::Colour colour);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    bool isOnCountEdge (int x) const;

    QFArpsManager& arps;
    int playingStep = -1;
    int stepCount = 16;
    bool sequencerActive = true;
    juce::Colour playingStepColour { juce::Colours::white };
    int cellWidth = 0;
    int dragAnchor = -1;
};
