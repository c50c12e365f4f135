#pragma once

#include <cstdint>

/** How a layer's synthesisers handle notes. */
enum class QFVoiceMode : std::uint8_t
{
    mono = 0,
    legato = 1,
    poly = 2,
};
