#pragma once

#include <cstdint>

/** The formant handling of the pitch and time shifter. */
enum class QFFormantMode : std::uint8_t
{
    formantA = 0,
    formantB = 1,
};
