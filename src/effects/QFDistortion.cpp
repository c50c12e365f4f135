/*
 * Bends samples along a sine or cosine curve and adds a tiny dither before they return to single
 * precision. process derives one set of constants per buffer from the smoothed drive, then sends
 * each sample through shapeSample and dither. The near-zero guard and the last dither value are
 * kept per channel, while both channels draw from one random sequence.
 */
#include "effects/QFDistortion.h"

#include <cmath>

namespace QFEffects
{
namespace
{
// The quarter turn of the shaping, as the sound was tuned with it (not the exact pi / 2).
constexpr double quarterTurn = 1.57079633;
constexpr double nearZero = 1.2e-38;
constexpr double guardScale = 1.0e-8 * 1.0e-8;
constexpr double outputLevelSlope = 0.65;
constexpr double driveScale = 5.0;

std::int32_t wrappingProduct (std::int32_t a, std::int32_t b) noexcept
{
    // Seeds above 46340 have squares beyond 32 bits. Signed overflow is undefined in C++, so the
    // product is formed unsigned, where it wraps.
    return (std::int32_t) ((std::uint32_t) a * (std::uint32_t) b);
}

double withSignOf (double magnitude, double sign) noexcept
{
    return sign > 0.0 ? magnitude : -magnitude;
}
} // namespace

int QFDistortion::NearZeroGuard::nextStep() noexcept
{
    // Keeps the seed within 1..1700021, after which it starts again at 1.
    seed = seed % 1700021 + 1;
    auto t = wrappingProduct (seed, seed) % 170003;
    // The last modulus bounds the result to 0..16. Seed 2, for example, runs through 4, 16, 256,
    // 142 and ends at 2.
    for (const std::int32_t modulus : { 17011, 1709, 173, 17 })
        t = wrappingProduct (t, t) % modulus;
    return (int) t;
}

double QFDistortion::NearZeroGuard::next() noexcept
{
    return (double) nextStep() * guardScale;
}

int QFDistortion::DitherSource::next() noexcept
{
    // The classic linear congruential rule, upper bits kept.
    seed = seed * 1103515245u + 12345u;
    // The remainder by 32768 keeps 15 bits; a fresh source gives 16838 first.
    return (int) ((seed / 65536u) % (std::uint32_t) (maxValue + 1));
}

QFDistortion::QFDistortion (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}

void QFDistortion::prepare (double sampleRate, int)
{
    reset();
    processing.drive.reset ((int) std::floor (sampleRate * rampSeconds));
    processing.drive.setCurrentAndTargetValue (getDistortionState().drive.getTyped());
}

void QFDistortion::reset()
{
    // Without this, the next stream's first sample would have the old stream's noise subtracted.
    // The guards and the random sequence run on.
    for (auto& channel : processing.channels)
        channel.previousDither = 0.0;
}

QFDistortion::Shape QFDistortion::currentShape (int numSamples)
{
    auto& state = getDistortionState();
    // Limited to the controls' range: a stored drive far above 1 would run countless sine passes.
    processing.drive.setTargetValue (juce::jlimit (0.0f, 1.0f, state.drive.getTyped()));
    // Moves the ramp on by the whole buffer, so this must run once per buffer and not once per
    // channel.
    const auto drive = (double) processing.drive.skip (numSamples);

    Shape shape;
    // d runs from -1 to 4. A drive of 0.7 gives d of about 2.5, amount 0.5, strength 6.25 and
    // level 0.545; at 0.2, d is about 0 and the curve has almost no share.
    const auto d = drive * driveScale - 1.0;
    shape.amount = std::abs (d);
    // Stops at 1 and not 0 for whole numbers, so a d of 4 gives the full curve.
    while (shape.amount > 1.0)
        shape.amount -= 1.0;
    // Squares d but keeps its sign, which later picks the sine or the cosine curve.
    shape.strength = d * std::abs (d);
    shape.level = 1.0 - outputLevelSlope * drive;
    shape.mix = (double) juce::jlimit (0.0f, 1.0f, state.dryWet.getTyped());
    return shape;
}

void QFDistortion::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const auto shape = currentShape (numSamples);

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        auto& channel = processing.channels[(size_t) c];
        for (int i = 0; i < numSamples; ++i)
            samples[i] = (float) dither (shapeSample ((double) samples[i], shape, channel), channel);
    }
}

double QFDistortion::shapeSample (double input, const Shape& shape, Channel& channel) noexcept
{
    auto y = std::abs (input) < nearZero ? channel.guard.next() : input;
    const auto dry = y;

    if (shape.strength > 1.0)
    {
        // A strength of 6.25 makes 6 passes and the top strength of 16 makes 15.
        auto passes = shape.strength;
        do
        {
            y = withSignOf (std::sin (std::min (std::abs (y) * quarterTurn, quarterTurn)), y);
            passes -= 1.0;
        } while (passes > 1.0);
    }

    const auto bend = std::min (std::abs (y) * quarterTurn, quarterTurn);
    // For an input of 0.5 the sine gives about 0.707 and lifts it, while the cosine form gives
    // about 0.293 and lowers it. Both are positive, so the next step subtracts the curve for
    // negative samples.
    const auto shaped = shape.strength > 0.0 ? std::sin (bend) : 1.0 - std::cos (bend);
    y = y > 0.0 ? y * (1.0 - shape.amount) + shaped * shape.amount : y * (1.0 - shape.amount) - shaped * shape.amount;

    if (shape.level < 1.0)
        y *= shape.level;
    if (shape.mix < 1.0)
        y = dry * (1.0 - shape.mix) + y * shape.mix;
    return y;
}

double QFDistortion::dither (double value, Channel& channel) noexcept
{
    // One least significant bit of the single-precision result, high-passed by subtracting the
    // previous sample's dither. Zero has no least significant bit and gets none: its exponent
    // would read as 0 and make a full 2^-24 of noise out of silence.
    int exponent = 0;
    const auto mantissa = std::frexp ((float) value, &exponent);
    const auto r = (double) processing.ditherSource.next();
    // The powers combine to 2^(exponent - 24). For a value of 1.0 the exponent is 1, so the noise
    // lies between 0 and 2^-23, the spacing of single-precision numbers there.
    const auto noise = mantissa == 0.0f ? 0.0
                                        : r / ((double) DitherSource::maxValue * std::ldexp (1.0, 86))
                                              * std::ldexp (1.0, exponent + 62);
    const auto result = value + noise - channel.previousDither;
    channel.previousDither = noise;
    return result;
}
} // namespace QFEffects
