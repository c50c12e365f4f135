#pragma once

#include "core/qfl/ListenerList.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A thin horizontal bar that selects a sub-range of 0..1: drag an end (an invisible square grab
    zone centred on it) to move that end, drag between the ends to move the whole range,
    double-click to restore the default range. The grab zones exist only once the bar has been
    painted. Owners push their model's range in with setRange without notification. Message thread
    only. */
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

    /** When set the range may never touch 0 or 1: setRange and the reset refuse such ranges. */
    bool excludeEnds = false;
    /** The smallest span that dragging one end may leave. */
    float minimumRange = 0.1f;
    /** The range a double-click restores; also where a moved range is pinned when it hits an end. */
    float defaultMin = 0.0f;
    float defaultMax = 1.0f;

    float getMin() const noexcept { return min; }
    float getMax() const noexcept { return max; }

    void setMin (float value, bool notify);
    void setMax (float value, bool notify);
    void setRange (float newMin, float newMax, bool notify);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    qfl::ListenerList<Listener> listeners;

private:
    enum class Drag
    {
        none,
        minimumEnd,
        maximumEnd,
        wholeRange
    };

    void updateZones();
    Drag hitTestZones (int x) const;
    float fractionOf (int x) const;
    void dragWholeRange (const juce::MouseEvent& event);

    juce::Rectangle<int> drawingArea;
    juce::Rectangle<int> leftZone, rightZone, middleZone;
    float min = 0.0f;
    float max = 1.0f;
    float pressMin = 0.0f;
    float pressMax = 1.0f;
    Drag drag = Drag::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFScrollAndRangeBar)
};
