#include "platform/QFShifterKitResampler.h"

#include "platform/QFShifterKit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
/** Where the kernel's transition band sits, as a share of the narrower band of input and output:
    content up to about 85 % of it passes flat, and what would fold back lands beyond it, where the
    window holds it about 80 dB down. */
constexpr double cutoffShare = 0.95;
/** The Kaiser window's shape for about 80 dB of stopband. */
constexpr double kaiserBeta = 8.0;
/** The kernel is tabulated at this many points per zero crossing and read between them linearly. */
constexpr int pointsPerCrossing = 256;
/** At ratios up to 1 the kernel's weights are tabulated for this many fractions of a sample, read
    between them linearly. */
constexpr int numPhases = 128;
/** The taps of a tabulated phase: the kernel's reach on either side at ratios up to 1. */
constexpr int phaseHalfTaps = (int) (QFShifterKitResampler::zeroCrossings / cutoffShare) + 1;
constexpr int phaseTaps = 2 * phaseHalfTaps;

/** Four running sums, so that the additions do not wait for one another. */
float dot (const float* weights, const float* samples, int numTaps) noexcept
{
    float sums[4] {};
    int tap = 0;
    for (; tap + 4 <= numTaps; tap += 4)
        for (int lane = 0; lane < 4; ++lane)
            sums[lane] += weights[tap + lane] * samples[tap + lane];
    for (; tap < numTaps; ++tap)
        sums[0] += weights[tap] * samples[tap];
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}
} // namespace

/** The windowed sinc, sinc (u) times the window for u from -zeroCrossings to zeroCrossings (with a
    zero beyond either end), and its weights at ratios up to 1 for every tabulated fraction. */
class QFShifterKitResampler::KernelTable
{
public:
    static constexpr int reach = zeroCrossings * pointsPerCrossing;
    static constexpr int size = 2 * reach + 3;

    KernelTable() : values ((size_t) size, 0.0f), phases ((size_t) ((numPhases + 1) * phaseTaps), 0.0f)
    {
        const double window0 = std::cyl_bessel_i (0.0, kaiserBeta);
        for (int i = 1; i < size - 1; ++i)
        {
            const double u = (double) (i - 1 - reach) / pointsPerCrossing;
            const double x = std::min (std::abs (u) / zeroCrossings, 1.0);
            const double sinc = u == 0.0 ? 1.0 : std::sin (std::numbers::pi * u) / (std::numbers::pi * u);
            const double window = std::cyl_bessel_i (0.0, kaiserBeta * std::sqrt (1.0 - x * x)) / window0;
            values[(size_t) i] = (float) (sinc * window);
        }
        for (int phase = 0; phase <= numPhases; ++phase)
            tabulatePhase (phase);
    }

    /** The table's point for u (in zero crossings, within the kernel's reach or just beyond it). */
    static float pointOf (double u) noexcept { return (float) ((u + zeroCrossings) * pointsPerCrossing + 1.0); }
    /** The kernel at a point, read between the table's entries. */
    float at (float point) const noexcept
    {
        const int index = std::clamp ((int) point, 0, size - 2);
        const float fraction = point - (float) index;
        return values[(size_t) index] + fraction * (values[(size_t) index + 1] - values[(size_t) index]);
    }

    /** The phaseTaps weights, normalised, for input samples floor - phaseHalfTaps + 1 onwards of a
        position whose fraction is phase / numPhases. */
    const float* phase (int index) const noexcept { return phases.data() + index * phaseTaps; }

private:
    void tabulatePhase (int phase)
    {
        float* row = phases.data() + phase * phaseTaps;
        const double fraction = (double) phase / numPhases;
        double sum = 0.0;
        for (int tap = 0; tap < phaseTaps; ++tap)
        {
            row[tap] = at (pointOf (cutoffShare * ((double) (tap - phaseHalfTaps + 1) - fraction)));
            sum += row[tap];
        }
        for (int tap = 0; tap < phaseTaps; ++tap)
            row[tap] = (float) (row[tap] / sum);
    }

    std::vector<float> values, phases;
};

const QFShifterKitResampler::KernelTable& QFShifterKitResampler::kernel()
{
    static const KernelTable table;
    return table;
}

QFShifterKitResampler::QFShifterKitResampler (int numChannels, int maxPushSize)
    : channels (numChannels), pushCapacity (maxPushSize), kernelTable (kernel())
{
    // The silence before the stream, what the kernel reaches on either side, a push and the
    // fraction of a sample the position may lie beyond the last sample.
    const auto capacity = (size_t) (3 * maxHalfWidth() + pushCapacity + 4);
    history.assign ((size_t) channels, std::vector<float> (capacity, 0.0f));
    weights.assign ((size_t) (2 * maxHalfWidth() + 4), 0.0f);
    setRatio (1.0);
    reset();
}

int QFShifterKitResampler::maxHalfWidth() const noexcept
{
    return (int) std::ceil (zeroCrossings * ztxMaxRatio / cutoffShare) + 1;
}

void QFShifterKitResampler::setRatio (double inputPerOutput) noexcept
{
    ratio = std::clamp (inputPerOutput, ztxMinRatio, ztxMaxRatio);
    cutoff = cutoffShare / std::max (1.0, ratio);
    // At ratios up to 1 the tabulated phases reach their last tap: an output sample waits for it.
    halfWidth = ratio <= 1.0 ? (double) phaseHalfTaps : zeroCrossings / cutoff;
}

void QFShifterKitResampler::reset() noexcept
{
    // Silence before the stream, so that its first samples are read as any other.
    held = maxHalfWidth();
    for (auto& channel : history)
        std::fill (channel.begin(), channel.end(), 0.0f);
    position = held;
}

void QFShifterKitResampler::compact() noexcept
{
    const int keepFrom = std::clamp ((int) std::floor (position) - maxHalfWidth(), 0, held);
    if (keepFrom == 0)
        return;
    for (auto& channel : history)
        std::copy (channel.begin() + keepFrom, channel.begin() + held, channel.begin());
    held -= keepFrom;
    position -= keepFrom;
}

void QFShifterKitResampler::push (const float* const* input, int numSamples) noexcept
{
    numSamples = std::clamp (numSamples, 0, pushCapacity);
    if (held + numSamples > (int) history.front().size())
        compact();
    for (int channel = 0; channel < channels; ++channel)
        std::copy (input[channel], input[channel] + numSamples, history[(size_t) channel].begin() + held);
    held += numSamples;
}

int QFShifterKitResampler::weigh (double at, int& numTaps, float& scale) noexcept
{
    const double whole = std::floor (at);
    if (ratio <= 1.0)
    {
        // Between the two tabulated fractions around the position's.
        const double place = (at - whole) * numPhases;
        const int index = std::min ((int) place, numPhases - 1);
        const auto fraction = (float) (place - index);
        const float* below = kernelTable.phase (index);
        const float* above = kernelTable.phase (index + 1);
        for (int tap = 0; tap < phaseTaps; ++tap)
            weights[(size_t) tap] = below[tap] + fraction * (above[tap] - below[tap]);
        numTaps = phaseTaps;
        scale = 1.0f;
        return (int) whole - phaseHalfTaps + 1;
    }

    const int first = (int) std::floor (at - halfWidth) + 1;
    numTaps = (int) std::floor (at + halfWidth) - first + 1;
    // The taps lie a fixed step apart in the table.
    const float start = KernelTable::pointOf (cutoff * ((double) first - at));
    const auto step = (float) (cutoff * pointsPerCrossing);
    float sum = 0.0f;
    for (int tap = 0; tap < numTaps; ++tap)
    {
        const float weight = kernelTable.at (start + (float) tap * step);
        weights[(size_t) tap] = weight;
        sum += weight;
    }
    // Normalised, so that a constant input gives the same constant at every fraction and ratio.
    scale = sum != 0.0f ? 1.0f / sum : 0.0f;
    return first;
}

int QFShifterKitResampler::getAvailable (int extraInput) const noexcept
{
    // An output sample needs the input up to halfWidth beyond its position.
    const double room = held + extraInput - halfWidth - position;
    return room > 0.0 ? (int) std::ceil (room / ratio) : 0;
}

int QFShifterKitResampler::pull (float* const* output, int maxSamples) noexcept
{
    int written = 0;
    for (; written < maxSamples && std::floor (position + halfWidth) < held; ++written)
    {
        int numTaps = 0;
        float scale = 0.0f;
        const int first = weigh (position, numTaps, scale);
        for (int channel = 0; channel < channels; ++channel)
            output[channel][written] = scale * dot (weights.data(), history[(size_t) channel].data() + first, numTaps);
        position += ratio;
    }
    return written;
}
