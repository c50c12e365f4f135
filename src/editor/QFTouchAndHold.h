#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Turns a press held without moving for half a second into a "hold", for context menus on a long
    press. The owner starts it on the press and stops it (stopTimer) on the release or a move away;
    when the time runs out first, onHold receives the press. It fires once per start. */
class QFTouchAndHold : public juce::Timer
{
public:
    static constexpr int holdMilliseconds = 500;

    QFTouchAndHold() = default;
    ~QFTouchAndHold() override;

    /** Keeps a copy of the press and (re)starts the wait. */
    void start (const juce::MouseEvent& press);

    /** The press of the current or last hold; null before the first start. */
    const juce::MouseEvent* getPress() const noexcept { return press.get(); }

    std::function<void (const juce::MouseEvent&)> onHold;

    void timerCallback() override;

private:
    std::unique_ptr<juce::MouseEvent> press;

    JUCE_DECLARE_NON_COPYABLE (QFTouchAndHold)
};
