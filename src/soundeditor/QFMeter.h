#pragma once

#include "core/QFColours.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class QFLayer;

/** The level meter of one layer: a row of dots in the owner's colour, lit white from the left up
    to the peak level since the last poll, -75 dB .. 0 dB. It polls its level source every 41 ms
    while showing, taking the peak and leaving 0 behind, and draws faintly while another layer's
    solo mutes its layer. Unbound, it shows its dots unlit and never repaints by itself. Takes no
    mouse clicks. Message thread only. */
class QFMeter : public juce::Component, private juce::Timer
{
public:
    static constexpr int numDots = 38;
    static constexpr int refreshMs = 41;
    static constexpr float lowestDecibels = -75.0f;
    static constexpr float highestDecibels = 0.0f;
    static constexpr float mutedOpacity = 0.1f;
    static inline const juce::Colour litColour = QFColours::text;

    QFMeter();
    ~QFMeter() override;

    /** Reads that layer's peaks and muted-by-solo flag from now on. */
    void bindToLayer (QFLayer& layer);
    /** Forgets its sources (before the layer goes away) and shows nothing lit. */
    void unbind();

    /** A linear magnitude, taken (and reset) at each poll, and the opacity of the dots. */
    void setSources (std::function<float()> level, std::function<float()> opacity);
    bool isBound() const noexcept { return levelSource != nullptr; }

    /** The last level in dB. */
    float getLevel() const noexcept { return level; }
    /** The lit dots for a level: 0 at -75 dB, all at 0 dB, more above. */
    static int litDots (float decibels);
    /** The dots' opacity now, 0..255. */
    int getAlpha() const;

    /** One poll of the level source, as the timer runs it. */
    void refresh();

    void paint (juce::Graphics& g) override;

    /** The colour of unlit dots. */
    juce::Colour colour { QFColours::buttonFill };

private:
    void timerCallback() override;

    juce::Path dots;
    float level = lowestDecibels;
    std::function<float()> levelSource;
    std::function<float()> opacitySource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFMeter)
};
