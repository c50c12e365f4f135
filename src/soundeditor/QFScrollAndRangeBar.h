#pragma once

#include "core/qfl/ListenerList.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A horizontal bar over 0..1 with two handles that choose a range: drag a handle to move one end,
    drag between them to move the whole range, double-click to restore the default range. Owners
    may write minimum and maximum directly (no notification) and repaint. Message thread only. */
class QFScrollAndRangeBar : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void minChanged (QFScrollAndRangeBar*, float) {}
        virtual void maxChanged (QFScrollAndRangeBar*, float) {}
        virtual void rangeChanged (QFScrollAndRangeBar*, float, float) {}
    };

    QFScrollAndRangeBar() = default;

    /** Refuses ranges that touch 0 or 1. */
    bool strict = false;
    /** The smallest distance between the handles, as a fraction of the bar. */
    float minimumDistance = 0.0f;
    juce::Range<float> defaultRange { 0.0f, 1.0f };
    float minimum = 0.0f;
    float maximum = 1.0f;

    /** Moves one end or the whole range within the rules; listeners hear of what changed. */
    void dragMinimumTo (float x);
    void dragMaximumTo (float x);
    void dragRangeTo (float newMinimum);
    void restoreDefaultRange();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    qfl::ListenerList<Listener> listeners;

private:
    enum class Grab
    {
        none,
        minimum,
        maximum,
        range
    };

    bool allows (float low, float high) const;
    float positionOf (float x) const;
    float xOf (float position) const;

    Grab grab = Grab::none;
    float grabOffset = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFScrollAndRangeBar)
};
