#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <bit>

/** Which of a synthesiser's voices may be sounding, one bit per voice: a voice is marked when it
    starts, and a render that finds it silent unmarks it. The others need not be looked at, which
    matters because a look at a voice is a cache miss in every block.

    Marking and rendering happen under the synthesiser's lock; the marks can be read anywhere. */
class QFSoundingVoices
{
public:
    static constexpr int maxVoices = 64;

    void mark (int index) noexcept { marks.fetch_or (bitOf (index), std::memory_order_acq_rel); }

    juce::uint64 get() const noexcept { return marks.load (std::memory_order_acquire); }
    bool any() const noexcept { return get() != 0; }

    /** Calls visit (index) for every marked voice, in order of index. */
    template <typename Visit>
    void forEach (Visit&& visit) const
    {
        forEachOf (get(), visit);
    }

    /** Calls visit (index) for every voice whose bit is set in voices, in order of index. */
    template <typename Visit>
    static void forEachOf (juce::uint64 voices, Visit&& visit)
    {
        for (auto rest = voices; rest != 0; rest &= rest - 1)
            visit (std::countr_zero (rest));
    }

    /** Calls render (index) for every marked voice, in order of index, and unmarks those for which
        it returns false (silent now). */
    template <typename Render>
    void render (Render&& renderVoice)
    {
        auto kept = get();
        forEach (
            [&] (int index)
            {
                if (! renderVoice (index))
                    kept &= ~bitOf (index);
            });
        marks.store (kept, std::memory_order_release);
    }

    static juce::uint64 bitOf (int index) noexcept { return juce::uint64 { 1 } << index; }

private:
    std::atomic<juce::uint64> marks { 0 };
};
