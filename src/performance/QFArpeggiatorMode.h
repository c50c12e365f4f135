#pragma once

#include <cstdint>

/** The order in which the arpeggiator plays the held keys, stored by number. */
enum class QFArpeggiatorMode : std::uint8_t
{
    up = 0,
    down = 1,
    upDown = 2,
    downUp = 3,
    random = 4,
    all = 5,
};
