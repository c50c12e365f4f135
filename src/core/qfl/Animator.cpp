/*
 * Holds one step function per component in a map and runs them from a timer, erasing an entry once
 * its step ends or its component is gone.
 */
#include "core/qfl/Animator.h"

#include "core/qfl/SharedInstanceHolder.h"

namespace qfl
{

Animator::Animator() : animations (initialBuckets)
{
    animations.max_load_factor (1.0f);
    startTimer (tickIntervalMs);
}

Animator::~Animator()
{
    stopTimer();
}

std::shared_ptr<Animator> Animator::getSharedInstance()
{
    static SharedInstanceHolder<Animator> holder;
    return holder.get();
}

void Animator::animate (juce::Component* component, std::function<bool()> step)
{
    Animation animation { component, std::move (step) };

    // Inserting now could rehash the map and invalidate the iterator that timerCallback is
    // holding.
    if (isStepping)
    {
        startedWhileStepping.emplace_back (component, std::move (animation));
        return;
    }

    animations.insert_or_assign (component, std::move (animation));
}

bool Animator::stepAndContinue (Animation& animation)
{
    // A deleted component's step is never called again: it may capture the component.
    return animation.component != nullptr && animation.step && animation.step();
}

void Animator::timerCallback()
{
    isStepping = true;

    for (auto it = animations.begin(); it != animations.end();)
    {
        if (stepAndContinue (it->second))
            ++it;
        else
            it = animations.erase (it);
    }

    isStepping = false;

    // Applied in the order they were started, so the last one wins for a component, even over an
    // animation that has just asked to continue.
    for (auto& [component, animation] : startedWhileStepping)
        animations.insert_or_assign (component, std::move (animation));

    startedWhileStepping.clear();
}

} // namespace qfl
