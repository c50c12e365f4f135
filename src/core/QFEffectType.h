#pragma once

#include <cstdint>

/** The effect types of an effects-stack slot. The number is what documents store and what menus
    and drag and drop pass; it is also the position of the type's name in effectTypeNames. */
enum class QFEffectType : std::uint8_t
{
    empty = 0,
    reverb = 1,
    delay = 2,
    eq = 3,
    filter = 4,
    distortion = 5,
    chorus = 6,
    phaser = 7,
    lofi = 8,
    compressor = 9,
    limiter = 10,
    noise = 11,
};

constexpr int numEffectTypes = 12;
