/*
 * Resamples by centring a windowed-sinc kernel on a fractional read position among the past and
 * pushed input. A caller fills the write pointers, calls push with the count and then produce,
 * which stops where the kernel would need input not yet pushed. The two marks written and position
 * count from the same buffer start and move back together when compact drops used input, so the
 * outputs' timing survives the move.
 */
#include "platform/QFShifterKitPitchResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double pi = 3.14159265358979323846;

/** The zeroth-order modified Bessel function, by its series. */
double bessel0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        // Each term is the last one times (x / 2k) squared: for x = 2 they run 1, 1, 0.25, 0.028
        // and add up to about 2.28.
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1.0e-12 * sum)
            break;
    }
    return sum;
}
} // namespace

// maxRatio must be at least 1, or the limits of setRatio's clamp would cross. With maxRatio 4 and
// 512 outputs, historyLength is 66 + 2 = 68 and capacity 136 + 2048 + 512 + 8 = 2704.
QFShifterKitPitchResampler::QFShifterKitPitchResampler (int numChannels, double maxRatio, int maxOutputsPerCall)
    : channels (numChannels),
      highestRatio (maxRatio),
      historyLength ((int) std::ceil (zeroCrossings * maxRatio / passBand) + 2),
      capacity (2 * historyLength + (int) std::ceil (maxOutputsPerCall * maxRatio) + maxOutputsPerCall + 8),
      table (kernelTable()),
      buffers ((size_t) numChannels, std::vector<float> ((size_t) (2 * capacity), 0.0f)),
      writePointers ((size_t) numChannels)
{
    reset();
}

const std::vector<float>& QFShifterKitPitchResampler::kernelTable()
{
    // Made once, by the first resampler, which is made off the audio thread.
    static const std::vector<float> kernel = []
    {
        std::vector<float> points ((size_t) (zeroCrossings * tableResolution + 2), 0.0f);
        const double windowScale = 1.0 / bessel0 (kaiserBeta);
        for (int i = 0; i <= zeroCrossings * tableResolution; ++i)
        {
            const double t = (double) i / tableResolution;
            const double sinc = i == 0 ? 1.0 : std::sin (pi * t) / (pi * t);
            const double edge = t / zeroCrossings;
            const double window = bessel0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - edge * edge))) * windowScale;
            points[(size_t) i] = (float) (sinc * window);
        }
        return points;
    }();
    return kernel;
}

void QFShifterKitPitchResampler::reset() noexcept
{
    // Clearing the past is enough: what lies from written on is filled by input before produce
    // reaches it.
    for (auto& buffer : buffers)
        std::fill (buffer.begin(), buffer.begin() + historyLength, 0.0f);
    written = historyLength;
    position = historyLength;
}

void QFShifterKitPitchResampler::setRatio (double newRatio) noexcept
{
    // historyLength covers the kernel's reach only up to highestRatio. At ratio 2 the cut-off is
    // 0.4875 and the half-width 32.8 samples; at 0.5 they are 0.975 and 16.4.
    ratio = std::clamp (newRatio, 1.0 / highestRatio, highestRatio);
    cutOff = passBand * std::min (1.0, 1.0 / ratio);
}

double QFShifterKitPitchResampler::halfWidth() const noexcept
{
    return zeroCrossings / cutOff;
}

int QFShifterKitPitchResampler::getFreeSpace() const noexcept
{
    // Compacting keeps the past an output needs; the rest of the buffer is free.
    const int oldestNeeded = std::max (0, (int) std::floor (position - historyLength));
    return (int) buffers[0].size() - (written - oldestNeeded);
}

float* const* QFShifterKitPitchResampler::getWritePointers() noexcept
{
    // True as soon as some past can be dropped; compacting then leaves the free space in one run
    // behind written.
    if (written + getFreeSpace() > (int) buffers[0].size())
        compact();
    for (int channel = 0; channel < channels; ++channel)
        writePointers[(size_t) channel] = buffers[(size_t) channel].data() + written;
    return writePointers.data();
}

void QFShifterKitPitchResampler::push (int numSamples) noexcept
{
    written = std::min (written + std::max (0, numSamples), (int) buffers[0].size());
}

void QFShifterKitPitchResampler::compact() noexcept
{
    const int shift = std::max (0, (int) std::floor (position - historyLength));
    if (shift == 0)
        return;
    for (auto& buffer : buffers)
        std::memmove (buffer.data(), buffer.data() + shift, (size_t) (written - shift) * sizeof (float));
    written -= shift;
    // The shift is a whole number, so position keeps its fraction.
    position -= shift;
}

int QFShifterKitPitchResampler::getAvailable (int extraInput) const noexcept
{
    // An output needs the input up to its kernel's reach ahead of it.
    const double lastReachable = written + extraInput - 1 - halfWidth();
    if (lastReachable < position)
        return 0;
    // At ratio 1, 100 samples pushed after a reset reach 82.6 past position, which gives 83
    // outputs: the one at position itself counts too.
    return (int) std::floor ((lastReachable - position) / ratio) + 1;
}

float QFShifterKitPitchResampler::kernelAt (double t) const noexcept
{
    const double index = std::abs (t) * tableResolution;
    const int below = (int) index;
    // This also keeps below + 1 inside the table.
    if (below >= zeroCrossings * tableResolution)
        return 0.0f;
    const auto fraction = (float) (index - below);
    return table[(size_t) below] + fraction * (table[(size_t) below + 1] - table[(size_t) below]);
}

int QFShifterKitPitchResampler::produce (float* const* output, int numOutputs) noexcept
{
    const int count = std::min (numOutputs, getAvailable());
    const double reach = halfWidth();
    for (int m = 0; m < count; ++m)
    {
        const int first = (int) std::ceil (position - reach);
        const int last = (int) std::floor (position + reach);
        double weights = 0.0;
        double sums[2] = { 0.0, 0.0 };
        for (int k = first; k <= last; ++k)
        {
            const float weight = kernelAt ((position - k) * cutOff);
            weights += weight;
            for (int channel = 0; channel < std::min (channels, 2); ++channel)
                sums[channel] += weight * buffers[(size_t) channel][(size_t) k];
        }
        // Normalised by the weights, so that a constant passes at exactly its level at any ratio.
        const double scale = weights != 0.0 ? 1.0 / weights : 0.0;
        for (int channel = 0; channel < std::min (channels, 2); ++channel)
            output[channel][m] = (float) (sums[channel] * scale);
        // Carried over between calls with its fraction, so that neither block sizes nor a new
        // ratio make the stream jump.
        position += ratio;
    }
    return count;
}
