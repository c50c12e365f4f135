#pragma once

#include "editor/QFDrawableButton.h"
#include "editor/QFHorizontalSliderLAF.h"
#include "editor/QFSlider.h"

#include <array>
#include <memory>

class QFArpsManager;

/** The left column of the arp page: the six mode buttons and the RATE and SWING sliders. The page
    connects their actions to the shown layer's arpeggiator and sets their values. */
class QFArpTypeAndRateComponent : public juce::Component
{
public:
    static constexpr int numModes = 6;
    static constexpr int modeRadioGroup = 19;
    static constexpr int maxRate = 20;
    static constexpr double maxSwing = 100.0;
    static constexpr float inactiveAlpha = 0.5f;

    explicit QFArpTypeAndRateComponent (QFArpsManager& arpsManager);
    ~QFArpTypeAndRateComponent() override;

    /** "1/1D" .. "1/64T" for the rounded value, limited to the table. */
    static juce::String rateText (double value);
    /** The rounded percentage of the range with "%". */
    static juce::String swingText (double value);

    /** Half alpha while the shown arpeggiator is off; the controls still react. */
    void setArpActive (bool active);
    void updateColours();

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::array<std::unique_ptr<QFDrawableButton>, numModes> modeButtons;
    QFSlider swingSlider { "SWING", true };
    QFSlider rateSlider { "RATE", true };

private:
    void buildModeButton (int mode);
    void buildSlider (QFSlider& slider);

    QFArpsManager& arps;
    QFHorizontalSliderLAF sliderLook;
};
