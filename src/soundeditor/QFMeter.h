#pragma once

#include "core/QFColours.h"
#include <juce_gui_basics/juce_gui_basics.h>

class QFLayer;

/** The level meter of one layer: a thin bar over a track in the owner's background colour that
    shows the peak of the layer's output since the last refresh, falling back smoothly. It draws
    faintly while another layer's solo mutes its layer. Message thread only. */
class QFMeter : public juce::Component, private juce::Timer
{
public:
    static constexpr int refreshHz = 30;
    /** Each refresh keeps this share of the shown level when the new peak is lower. */
    static constexpr float fallFactor = 0.8f;
    static constexpr float floorDecibels = -60.0f;
    static constexpr float mutedAlpha = 0.1f;

    QFMeter();
    ~QFMeter() override;

    /** Reads that layer's peaks from now on. */
    void bindToLayer (QFLayer& layer);
    /** Forgets the layer (before the layer goes away). */
    void unbind();
    QFLayer* getLayer() const noexcept { return layer; }

    /** The shown level, 0..1 of the bar. */
    float getLevel() const noexcept { return level; }
    /** The bar's share for a linear peak: 0 at floorDecibels and below, 1 at 0 dB and above. */
    static float proportionForPeak (float peak);

    /** Takes the layer's peak (resetting it) and updates the shown level. */
    void refresh();

    void paint (juce::Graphics& g) override;

    juce::Colour backgroundColour { QFColours::buttonFill };

private:
    void timerCallback() override { refresh(); }

    QFLayer* layer = nullptr;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFMeter)
};
