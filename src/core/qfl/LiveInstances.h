#pragma once

#include <atomic>

namespace qfl
{

/** Counts the instrument instances alive in the process (in this module: a plug-in module keeps
    its own count), so that the process-wide objects their renders use know whether a render can
    still run through them (RenderSingleton). */
class LiveInstances
{
public:
    /** Held by each instance for as long as it lives. */
    class Token
    {
    public:
        Token() noexcept;
        ~Token();

        Token (const Token&) = delete;
        Token& operator= (const Token&) = delete;
    };

    static int count() noexcept;

    LiveInstances() = delete;
};

} // namespace qfl
