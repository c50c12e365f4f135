#pragma once

#include "platform/QFReverbKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The reverb's credit box: a credit line above the kit's grey logo. The credit is shown only
    when the kit itself runs the reverberation; otherwise the box keeps its place and paints
    nothing. Message thread only. */
class QFRizavoraInfo : public juce::Component
{
public:
    static constexpr float textAreaPercent = 45.0f;
    static constexpr float fontHeightPercent = 40.0f;
    static constexpr float logoRightMarginShare = 0.68f;

    explicit QFRizavoraInfo (bool kitBacksReverb = qrevIsVendorKit);

    bool showsCredit() const noexcept { return creditShown; }
    juce::Rectangle<int> getTextArea() const;
    juce::Rectangle<float> getLogoArea() const;

    void paint (juce::Graphics& g) override;

private:
    const bool creditShown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFRizavoraInfo)
};
