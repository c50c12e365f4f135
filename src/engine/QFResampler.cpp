/*
 * Turns input at one rate into output at another by reading between neighbouring samples, with a
 * low-pass filter on the side that has the higher rate. render splits a call into pieces;
 * renderPiece settles ratio and filter first, then takeInput pulls and marks input, and last the
 * interpolation moves position on. The steps share one straight buffer in which position <=
 * pulledEnd <= readEnd: samples before position are spent, those up to pulledEnd are ready to play
 * (already filtered when going down in rate), and those up to readEnd are raw read-ahead.
 */
#include "engine/QFResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if JUCE_INTEL && (defined(__SSE2__) || defined(_M_X64))
#include <emmintrin.h>
// JUCE_INTEL is required as well because StereoFilter flushes tiny outputs in every build that has
// it, while filterSample does so only under JUCE_INTEL; tied together, the stereo and
// single-channel paths agree.
#define QF_RESAMPLER_STEREO_SSE2 1
#else
#define QF_RESAMPLER_STEREO_SSE2 0
#endif

#if QF_RESAMPLER_STEREO_SSE2
namespace
{
/** The two channels' filters in one register each: per lane the same operations in the same
    order as QFResampler::filterSample, so every output is the same to the bit, at half the
    instructions. The flush of tiny values costs a test that is nearly always passed rather than a
    mask in the chain from one output to the next. */
class StereoFilter
{
public:
    // _mm_set_pd takes the high lane first, so left lands in the low lane and right in the high
    // one, the order that load, store and storeLanes rely on.
    template <typename State>
    StereoFilter (const double* c, const State& left, const State& right) noexcept
        : c0 (_mm_set1_pd (c[0])),
          c1 (_mm_set1_pd (c[1])),
          c2 (_mm_set1_pd (c[2])),
          c4 (_mm_set1_pd (c[4])),
          c5 (_mm_set1_pd (c[5])),
          x1 (_mm_set_pd (right.x1, left.x1)),
          x2 (_mm_set_pd (right.x2, left.x2)),
          y1 (_mm_set_pd (right.y1, left.y1)),
          y2 (_mm_set_pd (right.y2, left.y2))
    {
    }

    // The state lives in the registers while samples run through process, so this must follow the
    // last of them; otherwise the next block would start from stale history and jump.
    template <typename State>
    void storeStates (State& left, State& right) const noexcept
    {
        storeLanes (x1, left.x1, right.x1);
        storeLanes (x2, left.x2, right.x2);
        storeLanes (y1, left.y1, right.y1);
        storeLanes (y2, left.y2, right.y2);
    }

    /** One left and one right sample (in the low lanes of pair) through their filters. */
    forcedinline __m128 process (__m128 pair) noexcept
    {
        const auto in = _mm_cvtps_pd (pair);
        auto out = _mm_add_pd (_mm_add_pd (_mm_mul_pd (c0, in), _mm_mul_pd (c1, x1)), _mm_mul_pd (c2, x2));
        out = _mm_sub_pd (_mm_sub_pd (out, _mm_mul_pd (c4, y1)), _mm_mul_pd (c5, y2));
        // Both comparisons are false for a NaN, so its lane is masked to 0 like a tiny value and
        // cannot keep circulating through y1 and y2.
        const auto audible =
            _mm_or_pd (_mm_cmplt_pd (out, _mm_set1_pd (-flushLevel)), _mm_cmpgt_pd (out, _mm_set1_pd (flushLevel)));
        if (_mm_movemask_pd (audible) != bothLanes)
            out = _mm_and_pd (out, audible);
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        return _mm_cvtpd_ps (out);
    }

    static __m128 load (const float* left, const float* right) noexcept
    {
        return _mm_unpacklo_ps (_mm_load_ss (left), _mm_load_ss (right));
    }

    static void store (__m128 pair, float* left, float* right) noexcept
    {
        _mm_store_ss (left, pair);
        _mm_store_ss (right, _mm_shuffle_ps (pair, pair, 1));
    }

private:
    static void storeLanes (__m128d pair, double& left, double& right) noexcept
    {
        _mm_store_sd (&left, pair);
        _mm_storeh_pd (&right, pair);
    }

    static constexpr double flushLevel = 1.0e-8;
    static constexpr int bothLanes = 3;

    __m128d c0, c1, c2, c4, c5, x1, x2, y1, y2;
};
} // namespace
#endif

QFResampler::QFResampler (Input& source, Pulling howToPull) : input (source), pulling (howToPull) {}

void QFResampler::setRatio (double samplesInPerOutputSample) noexcept
{
    // The assertion is absent from release builds, where a negative or NaN ratio becomes 0, since
    // std::max returns its first argument when the comparison fails. The read position then stands
    // still.
    jassert (samplesInPerOutputSample > 0.0);
    ratio = std::max (0.0, samplesInPerOutputSample);
}

void QFResampler::prepare() noexcept
{
    // As the framework does: the filter is made for the present ratio, the last ratio stays.
    createLowPass (ratio);
    flush();
}

void QFResampler::flush() noexcept
{
    // Read-ahead that was not played is dropped as well, so the next render pulls from wherever
    // the input then stands. The ratio and the coefficients are left alone.
    position = pulledEnd = readEnd = 0;
    inputEnd = -1;
    subSampleOffset = 0.0;
    for (auto& state : filterStates)
        state = {};
}

//==================================================================================================
void QFResampler::render (const juce::AudioSourceChannelInfo& info)
{
    const auto channels = std::min (numChannels, info.buffer->getNumChannels());
    float* destination[numChannels] {};
    for (int c = 0; c < channels; ++c)
        destination[c] = info.buffer->getWritePointer (c, info.startSample);

    // A piece whose input would not fit the buffer is split; at one ratio that changes nothing.
    const auto longestPiece = std::max (1, (int) ((capacity - pullLength - 8) / std::max (1.0, ratio)));
    // With a capacity of 3072 a piece may use 3072 - 1024 - 8 = 2040 input samples, so ratio 4
    // gives pieces of 510 outputs. Such a piece needs 2043 samples; at most 2042 are held before
    // the last pull, and 1024 more make 3066, which still fits.
    int done = 0;
    do
    {
        const auto n = std::min (longestPiece, info.numSamples - done);
        float* piece[numChannels] {};
        for (int c = 0; c < channels; ++c)
            piece[c] = destination[c] + done;
        // A call for zero samples also gets here once, so it still takes on a new ratio and tops
        // up the input.
        renderPiece (piece, channels, n);
        done += n;
    } while (done < info.numSamples);
}

void QFResampler::renderPiece (float* const* destination, int channels, int numSamples)
{
    const double localRatio = ratio;
    // Must come before takeInput and the interpolation, which go by lastRatio and the coefficients
    // rather than by ratio.
    if (lastRatio != localRatio)
    {
        createLowPass (localRatio);
        lastRatio = localRatio;
    }

    // For 512 outputs at ratio 0.7 this asks for 358 + 3 = 361 samples. From an offset of 0.9 the
    // last output reads samples 358 and 359, and the position ends at 359, still short of
    // pulledEnd. The margin covers the rounding, the old offset and the neighbour on the right.
    takeInput (juce::roundToInt (numSamples * localRatio) + 3, channels);

    if (localRatio < 0.9999)
    {
        // Going up in rate: filtered afterwards, in one pass with the interpolation for a stereo pair.
        if (channels == numChannels)
            interpolateAndFilter (destination, numSamples);
        else
        {
            interpolate (destination, channels, numSamples);
            applyFilter (destination, channels, numSamples);
        }
        return;
    }

    interpolate (destination, channels, numSamples);
    if (localRatio <= 1.0001 && numSamples > 0)
        keepFilterPrimed (destination, channels, numSamples);
}

void QFResampler::takeInput (int needed, int channels)
{
    const auto missing = needed - (pulledEnd - position);
    if (missing <= 0)
        return;
    if (pulling == Pulling::asNeeded && readEnd - pulledEnd < missing)
        pullRun (missing - (readEnd - pulledEnd));
    while (readEnd - pulledEnd < missing)
        pullRun (pullLength);

    // Going down in rate, new input is filtered when the framework would pull it, at today's ratio.
    if (lastRatio > 1.0001)
    {
        // Only the newly marked range is filtered, in place, so that each sample passes the filter
        // once and in order; the read-ahead beyond it stays raw in case the ratio changes first.
        float* pulled[numChannels] = { buffer.getWritePointer (0) + pulledEnd, buffer.getWritePointer (1) + pulledEnd };
        applyFilter (pulled, channels, missing);
    }
    pulledEnd += missing;
}

void QFResampler::pullRun (int count)
{
    if (readEnd + count > capacity)
        compact();
    jassert (readEnd + count <= capacity);

    // The run is built on the storage's own channel pointers, so the input writes its samples
    // straight into place after readEnd.
    juce::AudioBuffer<float> run (buffer.getArrayOfWritePointers(), numChannels, readEnd, count);
    const auto own = input.pull (run);
    // Only the first sighting of the end counts. With readEnd at 2048, a run of 1024 of which 300
    // are the input's own puts inputEnd at 2348; the silence after it still counts towards readEnd
    // and can be played.
    if (inputEnd < 0 && (own < count || input.hasEnded()))
        inputEnd = readEnd + std::max (0, own);
    readEnd += count;
}

void QFResampler::compact() noexcept
{
    const auto shift = position;
    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        std::memmove (samples, samples + shift, (size_t) (readEnd - shift) * sizeof (float));
    }
    position = 0;
    pulledEnd -= shift;
    readEnd -= shift;
    // Clamped at 0 because a negative value means that the input has not ended: with inputEnd at
    // 100 and a shift of 300, -200 would read as still running.
    if (inputEnd >= 0)
        inputEnd = std::max (0, inputEnd - shift);
}

void QFResampler::interpolate (float* const* destination, int channels, int numSamples) noexcept
{
    if (lastRatio == 1.0 && subSampleOffset == 0.0)
    {
        interpolateAtSameRate (destination, channels, numSamples);
        return;
    }

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);
    auto at = position;
    auto offset = subSampleOffset;

    for (int m = 0; m < numSamples; ++m)
    {
        const auto alpha = (float) offset;
        if (channels > 0)
            destination[0][m] = left[at] + alpha * (left[at + 1] - left[at]);
        if (channels > 1)
            destination[1][m] = right[at] + alpha * (right[at + 1] - right[at]);

        // One output can step over several inputs: at ratio 2.5 an offset of 0.75 becomes 3.25,
        // which moves at on by 3 and leaves 0.25.
        offset += lastRatio;
        while (offset >= 1.0)
        {
            ++at;
            offset -= 1.0;
        }
    }

    jassert (at < pulledEnd);
    position = at;
    subSampleOffset = offset;
}

void QFResampler::interpolateAtSameRate (float* const* destination, int channels, int numSamples) noexcept
{
    // At ratio 1 from a whole sample the offset stays 0 and the position steps by one per sample.
    // The sum is still taken as in the general case, so that signed zeros, infinities and NaNs
    // come out as there; without a chain from one sample to the next it runs several at a time.
    constexpr float alpha = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        const float* __restrict in = buffer.getReadPointer (c) + position;
        float* __restrict out = destination[c];
        int m = 0;
#if QF_RESAMPLER_STEREO_SSE2
        const auto alphas = _mm_set1_ps (alpha);
        for (; m + 4 <= numSamples; m += 4)
        {
            const auto here = _mm_loadu_ps (in + m);
            const auto next = _mm_loadu_ps (in + m + 1);
            _mm_storeu_ps (out + m, _mm_add_ps (here, _mm_mul_ps (alphas, _mm_sub_ps (next, here))));
        }
#endif
        // Finishes the up to three samples left by the vector loop, or the whole channel without
        // SSE2. in[m + 1] reaches one sample past the piece, which takeInput's margin provides.
        for (; m < numSamples; ++m)
            out[m] = in[m] + alpha * (in[m + 1] - in[m]);
    }
    position += numSamples;
    jassert (position < pulledEnd);
}

//==================================================================================================
void QFResampler::createLowPass (double frequencyRatio) noexcept
{
    // Ratios 2 and 0.5 both give 0.25. There n is 1 / tan (pi / 4) = 1 and c1 is 1 / (2 + sqrt 2),
    // about 0.293, with feedback terms of 0 and about 0.172, so a constant input keeps its level.
    // The floor of 0.001 keeps the tangent above 0 as the ratio nears 0.
    const double proportionalRate = (frequencyRatio > 1.0) ? 0.5 / frequencyRatio : 0.5 * frequencyRatio;
    const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * juce::jmax (0.001, proportionalRate));
    const double nSquared = n * n;
    const double c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + nSquared);

    coefficients[0] = c1;
    coefficients[1] = c1 * 2.0;
    coefficients[2] = c1;
    coefficients[3] = 1.0;
    coefficients[4] = c1 * 2.0 * (1.0 - nSquared);
    coefficients[5] = c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + nSquared);
}

float QFResampler::filterSample (float sample, FilterState& state) const noexcept
{
    const double in = sample;
    double out = coefficients[0] * in + coefficients[1] * state.x1 + coefficients[2] * state.x2
                 - coefficients[4] * state.y1 - coefficients[5] * state.y2;
#if JUCE_INTEL
    // Written as a negated test so that a NaN is flushed too, as in StereoFilter::process; a plain
    // range check would let it pass.
    if (! (out < -1.0e-8 || out > 1.0e-8))
        out = 0;
#endif
    state.x2 = state.x1;
    state.x1 = in;
    state.y2 = state.y1;
    state.y1 = out;
    return (float) out;
}

void QFResampler::applyFilter (float* const* channels, int numDestChannels, int numSamples) noexcept
{
    if (numDestChannels == numChannels)
    {
#if QF_RESAMPLER_STEREO_SSE2
        StereoFilter filter (coefficients, filterStates[0], filterStates[1]);
        for (int i = 0; i < numSamples; ++i)
            StereoFilter::store (filter.process (StereoFilter::load (channels[0] + i, channels[1] + i)),
                                 channels[0] + i, channels[1] + i);
        filter.storeStates (filterStates[0], filterStates[1]);
#else
        // The two channels' filters side by side, so that each waits less for its own last output.
        auto left = filterStates[0], right = filterStates[1];
        for (int i = 0; i < numSamples; ++i)
        {
            channels[0][i] = filterSample (channels[0][i], left);
            channels[1][i] = filterSample (channels[1][i], right);
        }
        filterStates[0] = left;
        filterStates[1] = right;
#endif
        return;
    }
    for (int c = 0; c < numDestChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] = filterSample (channels[c][i], filterStates[c]);
}

void QFResampler::interpolateAndFilter (float* const* destination, int numSamples) noexcept
{
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);
    auto at = position;
    auto offset = subSampleOffset;
#if QF_RESAMPLER_STEREO_SSE2
    StereoFilter filter (coefficients, filterStates[0], filterStates[1]);
#else
    auto leftState = filterStates[0], rightState = filterStates[1];
#endif

    for (int m = 0; m < numSamples; ++m)
    {
#if QF_RESAMPLER_STEREO_SSE2
        // Both channels' interpolation in the lanes of one register: the same float operations.
        const auto alpha = _mm_set1_ps ((float) offset);
        const auto here = StereoFilter::load (left + at, right + at);
        const auto next = StereoFilter::load (left + at + 1, right + at + 1);
        const auto values = _mm_add_ps (here, _mm_mul_ps (alpha, _mm_sub_ps (next, here)));
#else
        const auto alpha = (float) offset;
        const float leftValue = left[at] + alpha * (left[at + 1] - left[at]);
        const float rightValue = right[at] + alpha * (right[at + 1] - right[at]);
#endif

        offset += lastRatio;
        while (offset >= 1.0)
        {
            ++at;
            offset -= 1.0;
        }
#if QF_RESAMPLER_STEREO_SSE2
        StereoFilter::store (filter.process (values), destination[0] + m, destination[1] + m);
#else
        destination[0][m] = filterSample (leftValue, leftState);
        destination[1][m] = filterSample (rightValue, rightState);
#endif
    }

    jassert (at < pulledEnd);
    position = at;
    subSampleOffset = offset;
#if QF_RESAMPLER_STEREO_SSE2
    filter.storeStates (filterStates[0], filterStates[1]);
#else
    filterStates[0] = leftState;
    filterStates[1] = rightState;
#endif
}

void QFResampler::keepFilterPrimed (float* const* channels, int numDestChannels, int numSamples) noexcept
{
    // Outside the filter's range its state follows the output, so that it starts without a jump.
    for (int c = 0; c < numDestChannels; ++c)
    {
        const auto* last = channels[c] + numSamples - 1;
        auto& state = filterStates[c];
        // A one-sample piece has no earlier output of its own, so the previous latest values move
        // back one place instead.
        if (numSamples > 1)
            state.y2 = state.x2 = *(last - 1);
        else
        {
            state.y2 = state.y1;
            state.x2 = state.x1;
        }
        state.y1 = state.x1 = *last;
    }
}
