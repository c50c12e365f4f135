#pragma once

#include <cstdint>

/** How a sound's pitch is shifted: by resampling (pitch and speed change together) or through the
    pitch and time shifter. */
enum class QFRepitchMode : std::uint8_t
{
    legacy = 0,
    repitch = 1,
};
