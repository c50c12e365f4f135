#pragma once

#include <array>

/** The FLAC recordings that the noise effect plays, embedded in the program: their bytes and
    sizes in noise-type order. Filled at load and read-only afterwards. */
namespace QFNoiseRecordings
{
constexpr int numRecordings = 15;

struct EmbeddedRecording
{
    const void* data;
    int size;
};

extern const std::array<EmbeddedRecording, numRecordings> embeddedRecordings;
} // namespace QFNoiseRecordings
