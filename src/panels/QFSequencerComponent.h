#pragma once

#include "panels/QFModulationSequencerVerticalSliderLAF.h"

#include <array>
#include <memory>

class QFState;
class QFModulationEngine;

/** The step editor of the modulation page: the selected engine's step values as bars, written by
    pressing and dragging across them, with the step that plays highlighted. */
class QFSequencerComponent : public juce::Component, public juce::Timer
{
public:
    static constexpr int numSliders = 32;
    static constexpr int timerIntervalMs = 30;
    static constexpr juce::uint32 highlightColour = 0x66aab6bd;

    QFSequencerComponent();
    ~QFSequencerComponent() override;

    /** Takes the state and shows its selected engine's steps. */
    void bind (QFState& newState);
    void unbind();
    /** Loads the step values into the bars, shows the steps in use and lays them out. */
    void refreshSliders();

    juce::Slider& getSlider (int step) { return *sliders[(size_t) step]; }
    int getPlayingStep() const noexcept { return playingStep; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void timerCallback() override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    QFModulationEngine* selectedEngine() const;
    void editAt (juce::Point<float> position);
    void repaintStep (int step);

    QFState* state = nullptr;
    QFModulationSequencerVerticalSliderLAF sliderLookAndFeel;
    std::array<std::unique_ptr<juce::Slider>, numSliders> sliders;
    int playingStep = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSequencerComponent)
};
