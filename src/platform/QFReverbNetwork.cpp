#include "platform/QFReverbNetwork.h"

#include <algorithm>
#include <cmath>

namespace
{
// Line lengths of the largest room, chosen without common factors so that the echoes of the
// lines do not pile up on the same samples.
constexpr std::array<double, QFReverbNetwork::numLines> largestLineMilliseconds { 29.71, 37.13, 41.39, 47.57,
                                                                                  53.11, 59.83, 67.29, 73.97 };
// The smallest room's lines are this fraction of the largest room's.
constexpr double smallestRoomScale = 0.3;

// Input diffusion: short all-pass filters that smear an impulse into a dense burst.
constexpr std::array<double, 4> diffuserMilliseconds { 4.77, 3.59, 12.73, 9.31 };
constexpr std::array<float, 4> diffuserCoefficients { 0.75f, 0.75f, 0.625f, 0.625f };
// One more all-pass per side makes the early sound of the two sides differ.
constexpr std::array<double, 2> earlyDiffuserMilliseconds { 7.13, 5.27 };
constexpr float earlyDiffuserCoefficient = 0.6f;
constexpr float earlyLevel = 0.5f;

// Slow, different rates per line keep the tail from ringing at the lines' fixed resonances.
constexpr std::array<double, QFReverbNetwork::numLines> lfoHertz { 0.53, 0.61, 0.71, 0.79, 0.87, 0.97, 1.07, 1.19 };
constexpr double modulationDepthSeconds = 0.00025;

// How fast the line lengths glide to a new room size, in samples per sample.
constexpr float lengthGlide = 0.02f;

// The signs with which the input enters the lines and the lines feed the two outputs: the two
// output rows are orthogonal, so the left and right reverberation are uncorrelated.
constexpr std::array<float, QFReverbNetwork::numLines> inputSigns { 1, -1, 1, -1, -1, 1, -1, 1 };
constexpr std::array<float, QFReverbNetwork::numLines> leftTaps { 1, 1, 1, 1, -1, -1, -1, -1 };
constexpr std::array<float, QFReverbNetwork::numLines> rightTaps { 1, -1, 1, -1, 1, -1, 1, -1 };

// Level of the reverberation relative to the dry sound, so a middle-sized room at full mix is
// about as loud as the sound that excites it.
constexpr float wetLevel = 0.25f;

float limitToUnit (float value) noexcept
{
    return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
}

/** An orthogonal mix of eight values: every line feeds every other with equal weight. */
void hadamardMix (std::array<float, QFReverbNetwork::numLines>& values) noexcept
{
    for (size_t half = 1; half < values.size(); half *= 2)
        for (size_t start = 0; start < values.size(); start += 2 * half)
            for (size_t i = start; i < start + half; ++i)
            {
                const auto a = values[i];
                const auto b = values[i + half];
                values[i] = a + b;
                values[i + half] = a - b;
            }

    const auto scale = 1.0f / std::sqrt ((float) values.size());
    for (auto& value : values)
        value *= scale;
}
} // namespace

bool QFReverbNetwork::Settings::operator== (const Settings& other) const noexcept
{
    return mix == other.mix && size == other.size && damping == other.damping && width == other.width
           && preDelay == other.preDelay;
}

void QFReverbNetwork::Ring::allocate (int minimumLength)
{
    unsigned length = 2;
    while (length < (unsigned) minimumLength)
        length *= 2;
    samples.assign (length, 0.0f);
    mask = length - 1;
}

float QFReverbNetwork::Ring::readFractional (unsigned position, float delay) const noexcept
{
    const auto whole = (unsigned) delay;
    const auto fraction = delay - (float) whole;
    const auto newer = at (position - whole);
    const auto older = at (position - whole - 1);
    return newer + fraction * (older - newer);
}

void QFReverbNetwork::Ring::clear() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0f);
}

float QFReverbNetwork::Diffuser::process (unsigned position, float input) noexcept
{
    const auto delayed = ring.at (position - (unsigned) delay);
    const auto fed = input + coefficient * delayed;
    ring.put (position, fed);
    return delayed - coefficient * fed;
}

float QFReverbNetwork::Line::readAndDamp (unsigned position, float depth) noexcept
{
    const auto delayed = ring.readFractional (position, length + depth * lfoSin);
    filterState = gain * (1.0f - damping) * delayed + damping * filterState;

    if (length != targetLength)
        length += std::clamp (targetLength - length, -lengthGlide, lengthGlide);

    return filterState;
}

void QFReverbNetwork::Line::advanceLfo() noexcept
{
    const auto c = lfoCos * lfoStepCos - lfoSin * lfoStepSin;
    lfoSin = lfoSin * lfoStepCos + lfoCos * lfoStepSin;
    lfoCos = c;
}

QFReverbNetwork::QFReverbNetwork (double sampleRate) : rate (std::max (sampleRate, minimumSampleRate))
{
    preDelayRing.allocate ((int) std::ceil (longestPreDelaySeconds * rate) + 1);

    for (size_t i = 0; i < diffusers.size(); ++i)
        prepareDiffuser (diffusers[i], diffuserMilliseconds[i] * 0.001, diffuserCoefficients[i], rate);
    for (size_t i = 0; i < earlyDiffusers.size(); ++i)
        prepareDiffuser (earlyDiffusers[i], earlyDiffuserMilliseconds[i] * 0.001, earlyDiffuserCoefficient, rate);

    modulationDepth = (float) (modulationDepthSeconds * rate);
    const auto twoPi = 2.0 * 3.14159265358979323846;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        auto& line = lines[i];
        const auto longest = largestLineMilliseconds[i] * 0.001 * rate;
        line.ring.allocate ((int) std::ceil (longest + modulationDepth) + 4);
        line.lfoStepCos = (float) std::cos (twoPi * lfoHertz[i] / rate);
        line.lfoStepSin = (float) std::sin (twoPi * lfoHertz[i] / rate);
        // Spread the starting phases so the lines do not swing together.
        const auto phase = twoPi * (double) i / (double) lines.size();
        line.lfoCos = (float) std::cos (phase);
        line.lfoSin = (float) std::sin (phase);
    }

    applySettings();
}

void QFReverbNetwork::prepareDiffuser (Diffuser& diffuser, double delaySeconds, float coefficient, double rate)
{
    diffuser.delay = std::max (1, (int) std::lround (delaySeconds * rate));
    diffuser.coefficient = coefficient;
    diffuser.ring.allocate (diffuser.delay + 1);
}

void QFReverbNetwork::setSettings (const Settings& newSettings) noexcept
{
    if (newSettings == settings)
        return;

    settings = newSettings;
    applySettings();
}

void QFReverbNetwork::applySettings() noexcept
{
    const auto size = (double) limitToUnit (settings.size);
    const auto damping = (double) limitToUnit (settings.damping);
    const auto roomScale = smallestRoomScale + (1.0 - smallestRoomScale) * size;
    const auto decaySeconds = shortestDecaySeconds * std::pow (decayRange, size);
    const auto highDecaySeconds = decaySeconds * std::pow (strongestDampingRatio, damping);

    for (size_t i = 0; i < lines.size(); ++i)
    {
        auto& line = lines[i];
        const auto length = largestLineMilliseconds[i] * 0.001 * rate * roomScale;
        line.targetLength = (float) length;
        if (! hasProcessed)
            line.length = line.targetLength;

        // Each pass through a line loses what makes the whole network fall 60 dB in the decay
        // time; the one-pole filter loses more at high frequencies, for the shorter high decay.
        const auto lowGain = std::pow (10.0, -3.0 * length / (rate * decaySeconds));
        const auto highGain = std::pow (10.0, -3.0 * length / (rate * highDecaySeconds));
        const auto ratio = highGain / lowGain;
        line.gain = (float) lowGain;
        line.damping = (float) ((1.0 - ratio) / (1.0 + ratio));
    }

    preDelaySamples = (int) std::lround ((double) limitToUnit (settings.preDelay) * longestPreDelaySeconds * rate);

    const auto mix = limitToUnit (settings.mix);
    wetGain = mix * wetLevel;
    dryGain = 1.0f - mix;
    width = limitToUnit (settings.width);

    if (! hasProcessed)
    {
        wetGainStart = wetGain;
        dryGainStart = dryGain;
        widthStart = width;
    }
}

void QFReverbNetwork::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                               int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Mix and width glide over the block, so automation does not click.
    const auto step = 1.0f / (float) numSamples;
    const auto wetStep = (wetGain - wetGainStart) * step;
    const auto dryStep = (dryGain - dryGainStart) * step;
    const auto widthStep = (width - widthStart) * step;

    for (int n = 0; n < numSamples; ++n)
    {
        const auto left = inLeft[n];
        const auto right = inRight[n];

        preDelayRing.put (writePosition, 0.5f * (left + right));
        const auto excitation = diffuseInput (preDelayRing.at (writePosition - (unsigned) preDelaySamples));

        auto wetLeft = earlyLevel * earlyDiffusers[0].process (writePosition, excitation);
        auto wetRight = earlyLevel * earlyDiffusers[1].process (writePosition, excitation);
        runNetwork (excitation, wetLeft, wetRight);
        ++writePosition;

        const auto wet = wetGainStart + wetStep * (float) (n + 1);
        const auto dry = dryGainStart + dryStep * (float) (n + 1);
        const auto sideScale = widthStart + widthStep * (float) (n + 1);
        const auto mid = 0.5f * (wetLeft + wetRight);
        const auto side = 0.5f * (wetLeft - wetRight) * sideScale;

        outLeft[n] = dry * left + wet * (mid + side);
        outRight[n] = dry * right + wet * (mid - side);
    }

    wetGainStart = wetGain;
    dryGainStart = dryGain;
    widthStart = width;
    hasProcessed = true;
    renormaliseLfos();
}

float QFReverbNetwork::diffuseInput (float monoInput) noexcept
{
    auto value = monoInput;
    for (auto& diffuser : diffusers)
        value = diffuser.process (writePosition, value);
    return value;
}

void QFReverbNetwork::runNetwork (float input, float& wetLeft, float& wetRight) noexcept
{
    std::array<float, numLines> outputs {};
    for (size_t i = 0; i < lines.size(); ++i)
    {
        outputs[i] = lines[i].readAndDamp (writePosition, modulationDepth);
        lines[i].advanceLfo();
        wetLeft += leftTaps[i] * outputs[i];
        wetRight += rightTaps[i] * outputs[i];
    }

    hadamardMix (outputs);

    for (size_t i = 0; i < lines.size(); ++i)
        lines[i].ring.put (writePosition, outputs[i] + inputSigns[i] * input);
}

void QFReverbNetwork::renormaliseLfos() noexcept
{
    // The rotation drifts in magnitude by rounding; one Newton step pulls it back to 1.
    for (auto& line : lines)
    {
        const auto correction = 1.5f - 0.5f * (line.lfoCos * line.lfoCos + line.lfoSin * line.lfoSin);
        line.lfoCos *= correction;
        line.lfoSin *= correction;
    }
}

void QFReverbNetwork::reset() noexcept
{
    preDelayRing.clear();
    for (auto& diffuser : diffusers)
        diffuser.ring.clear();
    for (auto& diffuser : earlyDiffusers)
        diffuser.ring.clear();
    for (auto& line : lines)
    {
        line.ring.clear();
        line.filterState = 0.0f;
        line.length = line.targetLength;
    }
}
