#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qfl
{

/** Steps short component animations (flashes, fades, highlight decay) from one 20 ms timer shared
    by the whole process. A panel hands over a step function per component; the step is called at
    every tick until it returns false or its component is deleted. Message thread only.
*/
class Animator : public juce::Timer
{
public:
    static constexpr int tickIntervalMs = 20;

    /** Starts the tick, which runs for as long as the animator exists. */
    Animator();
    ~Animator() override;

    /** The process's animator; panels keep the pointer as a member. */
    static std::shared_ptr<Animator> getSharedInstance();

    /** Sets the animation of a component, replacing an earlier one. The step is first called at
        the next tick and keeps being called while it returns true. */
    void animate (juce::Component* component, std::function<bool()> step);

    /** Number of animations still held (the finished ones go at the next tick). */
    size_t getNumAnimations() const noexcept { return animations.size(); }

    void timerCallback() override;

private:
    struct Animation
    {
        juce::WeakReference<juce::Component> component;
        std::function<bool()> step;
    };

    static constexpr size_t initialBuckets = 8;

    static bool stepAndContinue (Animation& animation);

    std::unordered_map<juce::Component*, Animation> animations;

    // Steps may start other animations while the map is walked; those wait here until the walk ends.
    bool isStepping = false;
    std::vector<std::pair<juce::Component*, Animation>> startedWhileStepping;

    JUCE_DECLARE_NON_COPYABLE (Animator)
};

} // namespace qfl
