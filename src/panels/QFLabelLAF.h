#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of plain captions: white semi-bold text at a share of the label's height, no outline. */
class QFLabelLAF : public juce::LookAndFeel_V4
{
public:
    QFLabelLAF();

    float fontHeightPercent = 40.0f;

    juce::Font getLabelFont (juce::Label& label) override;
};
