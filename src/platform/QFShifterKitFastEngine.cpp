#include "platform/QFShifterKitFastEngine.h"

#include "platform/QFShifterKit.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The most frames put into the stretcher at once. */
constexpr int putFrames = ztxMaxBlockSize;
/** Above this tempo the stretcher's sequences are shortened from the 40 ms it takes there itself:
    it skips tempo times a sequence of input for every sequence it gives, so its input buffer, and
    with it every instance's memory, would otherwise grow to two seconds of input at the highest
    tempo, where long sequences add nothing that can be heard. */
constexpr double shorteningTempo = 4.0;
constexpr double sequenceMsAtShorteningTempo = 40.0;
/** Twice the stretcher's overlap (8 ms): it would lengthen a shorter sequence to that itself. */
constexpr int shortestSequenceMs = 16;
/** The overlap and the longest seek window the stretcher uses, in ms. */
constexpr int overlapMs = 8;
constexpr int longestSeekMs = 20;

/** The stretcher's tempo at the ends of the kit's ratios: pitch and time ratio both at one end. */
constexpr double highestTempo = 1.0 / (ztxMinRatio * ztxMinRatio);
constexpr double lowestTempo = 1.0 / (ztxMaxRatio * ztxMaxRatio);
} // namespace

QFShifterKitFastEngine::QFShifterKitFastEngine (int numChannels, double sampleRate)
    : channels (numChannels),
      rate (sampleRate),
      resampler (numChannels, ztxMaxBlockSize),
      pitched ((size_t) numChannels, std::vector<float> ((size_t) putFrames)),
      interleaved ((size_t) (numChannels * putFrames))
{
    for (auto& channel : pitched)
        pitchedPointers.push_back (channel.data());
    stretcher.setSampleRate ((unsigned int) std::lround (sampleRate));
    stretcher.setChannels ((unsigned int) numChannels);
    // Its rate changer stays at 1, where the filter would only cost time and delay the output.
    stretcher.setSetting (SETTING_USE_AA_FILTER, 0);
    stretcher.setSetting (SETTING_USE_QUICKSEEK, 1);
    growBuffers();
    reset();
}

void QFShifterKitFastEngine::growBuffers()
{
    const auto framesOf = [this] (int ms) { return (int) std::ceil (rate * ms / 1000.0); };
    std::vector<float> silence;

    // The input: a sequence's skip at the highest tempo, the sequence, its overlap and seek window,
    // and one put, all at once.
    pitch = ztxMinRatio;
    timeRatio = ztxMinRatio;
    followRatios();
    const int inputFrames = stretcher.getSetting (SETTING_NOMINAL_INPUT_SEQUENCE)
                            + stretcher.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE)
                            + framesOf (overlapMs + longestSeekMs) + putFrames;
    silence.assign ((size_t) (channels * inputFrames), 0.0f);
    stretcher.putIntoTimeStretch (silence.data(), (unsigned int) inputFrames);

    // The output: what one fed block gives at the lowest tempo, beside what the instance leaves in
    // it (up to a sequence, while it is fed ahead) and the sequence that may complete with it.
    pitch = ztxMaxRatio;
    timeRatio = ztxMaxRatio;
    followRatios();
    const int outputFrames = 2 * (stretcher.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE) + framesOf (overlapMs))
                             + (int) ((double) ztxMaxBlockSize * ztxMaxRatio) + putFrames;
    silence.assign ((size_t) (channels * putFrames), 0.0f);
    for (int put = 0; (int) stretcher.numSamples() < outputFrames && put < 1 << 16; ++put)
        stretcher.putSamples (silence.data(), (unsigned int) putFrames);
    stretcher.clear();
}

void QFShifterKitFastEngine::setPitch (double ratio)
{
    pitch = ratio;
    resampler.setRatio (ratio);
    followRatios();
}

void QFShifterKitFastEngine::setTimeRatio (double ratio)
{
    timeRatio = ratio;
    followRatios();
}

void QFShifterKitFastEngine::followRatios()
{
    const double tempo = 1.0 / (timeRatio * pitch);
    stretcher.setTempo (tempo);
    const int wantedMs =
        tempo <= shorteningTempo
            ? 0
            : std::max (shortestSequenceMs, (int) std::lround (sequenceMsAtShorteningTempo * shorteningTempo / tempo));
    if (wantedMs != sequenceMs)
        stretcher.setSetting (SETTING_SEQUENCE_MS, wantedMs);
    sequenceMs = wantedMs;
}

void QFShifterKitFastEngine::reset()
{
    resampler.setRatio (1.0);
    resampler.reset();
    pitch = 1.0;
    timeRatio = 1.0;
    followRatios();
    stretcher.clear();
}

bool QFShifterKitFastEngine::wantsInputAhead() const
{
    return (int) stretcher.numSamples() < stretcher.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE);
}

void QFShifterKitFastEngine::process (const float* const* input, int numSamples)
{
    resampler.push (input, numSamples);
    for (int frames = resampler.pull (pitchedPointers.data(), putFrames); frames > 0;
         frames = resampler.pull (pitchedPointers.data(), putFrames))
        put (frames);
}

void QFShifterKitFastEngine::put (int frames)
{
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            interleaved[(size_t) (i * channels + channel)] = pitched[(size_t) channel][(size_t) i];
    stretcher.putSamples (interleaved.data(), (unsigned int) frames);
}

int QFShifterKitFastEngine::retrieve (float* const* output, int numSamples)
{
    int taken = 0;
    while (taken < numSamples)
    {
        const auto frames = (int) stretcher.receiveSamples (interleaved.data(),
                                                            (unsigned int) std::min (numSamples - taken, putFrames));
        if (frames == 0)
            break;
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < frames; ++i)
                output[channel][taken + i] = interleaved[(size_t) (i * channels + channel)];
        taken += frames;
    }
    return taken;
}
