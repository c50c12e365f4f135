#pragma once

#include "core/QFColours.h"
#include <juce_gui_basics/juce_gui_basics.h>

class QFModel;

/** The stereo level meter of an instance's whole output: two rows of dots, one per channel, that
    span -60 dB .. +6 dB. It polls the model's peak values (taking and resetting them) while it is
    showing and repaints only when a level changed. Takes no mouse clicks. Message thread only. */
class QFMeterMaster : public juce::Component, private juce::Timer
{
public:
    static constexpr int segmentCount = 24;
    static constexpr int refreshMs = 41;
    static constexpr float floorDecibels = -100.0f;
    static constexpr float lowestShownDecibels = -60.0f;
    static constexpr float shownRangeDecibels = 66.0f;
    static constexpr float warningFromDecibels = 56.0f; // above the lowest shown level
    static constexpr float dangerFromDecibels = 60.0f;
    static inline const juce::Colour litColour = QFColours::text;
    static constexpr juce::uint32 warningColour = 0xffffb46b;
    static constexpr juce::uint32 dangerColour = 0xffff6370;
    static constexpr juce::uint8 unlitAlpha = 0x40;
    static constexpr float dotMarginPercent = 43.0f;
    static constexpr float leftRowPercent = 25.0f;
    static constexpr float rightRowPercent = 64.0f;

    explicit QFMeterMaster (QFModel* model);
    ~QFMeterMaster() override;

    /** max(20 log10 x, -100) for x > 0, else -100. */
    static float toDecibels (float magnitude);
    /** The last dot lit for a level: 0 at -60 dB, segmentCount at +6 dB (may lie outside). */
    static int litSegments (float decibels);
    /** The colour of dot i of a row with the given last lit dot. */
    static juce::Colour dotColour (int dot, int lastLit);

    float getLeftLevel() const noexcept { return leftLevel; }
    float getRightLevel() const noexcept { return rightLevel; }

    /** One poll of the model, as the timer runs it. */
    void refresh();

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;
    void paintRow (juce::Graphics& g, float level, float rowY) const;

    QFModel* model;
    float leftLevel = 0.0f;
    float rightLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFMeterMaster)
};
