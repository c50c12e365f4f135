#pragma once

namespace qfl
{

/** Marks the threads that must not allocate (the audio thread while it renders a block), so that
    code which would allocate can tell, count it and assert in debug builds. */
class RealtimeThread
{
public:
    /** Marks the calling thread as real-time while it lives (nests). */
    class Scope
    {
    public:
        Scope() noexcept;
        ~Scope();

    private:
        bool wasRealtime;
    };

    static bool isCurrent() noexcept;

    /** Called where work is about to allocate: on a marked thread it is counted and, in debug
        builds, asserted. */
    static void allocationAhead() noexcept;

    /** How often allocationAhead was reached on a marked thread in this process. */
    static int getNumAllocationsAhead() noexcept;

    RealtimeThread() = delete;
};

} // namespace qfl
