#include "platform/QFShifterKitFastEngine.h"

#include "platform/QFShifterKit.h"

#include <algorithm>
#include <array>
#include <atomic>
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
/** The overlap of the stretcher's sequences and the window it seeks the best-matching offset in,
    in ms: longer than its own choices (8 ms, and 15 to 20 ms), which leave a chord shifted down
    rough where the pieces meet (a four-note chord at pitch 0.7 kept what is not its shifted
    partials 11 dB below them, where these settings keep it 29 dB below), at about the same cost;
    other ratios gain up to a decibel. */
constexpr int overlapMs = 12;
constexpr int seekWindowMs = 28;
/** Twice the overlap: the stretcher would lengthen a shorter sequence to that itself. */
constexpr int shortestSequenceMs = 2 * overlapMs;

/** A stream is fed ahead once what the stretcher holds of its output falls below a share of a
    sequence: one of these, each new real-time stream the next (a stream that may wait takes the
    first). The stretcher does a sequence's work at once, in the call that completes its input, so
    streams started together (a chord's) would otherwise take it in the same call, sequence after
    sequence, and one block in every few would carry all of it. Lower shares feed later, never
    with more output waiting than before. */
constexpr std::array<double, 6> aheadShares { 1.0, 0.875, 0.75, 0.625, 0.5, 0.375 };
std::atomic<unsigned> streamsStarted { 0 };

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
    // Its quick seek finds offsets as good as the full search's here, at four fifths of the cost.
    stretcher.setSetting (SETTING_USE_QUICKSEEK, 1);
    stretcher.setSetting (SETTING_OVERLAP_MS, overlapMs);
    stretcher.setSetting (SETTING_SEEKWINDOW_MS, seekWindowMs);
    growBuffers();
    reset();
}

void QFShifterKitFastEngine::growBuffers()
{
    // The rate changer's buffers: one put.
    std::vector<float> silence ((size_t) (channels * putFrames), 0.0f);
    stretcher.putSamples (silence.data(), (unsigned int) putFrames);

    // The input: a sequence's skip at the highest tempo, the sequence, its overlap and seek window,
    // and one put, all at once.
    setStretcherTempo (highestTempo);
    const int inputFrames = stretcher.getSetting (SETTING_NOMINAL_INPUT_SEQUENCE)
                            + stretcher.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE)
                            + framesOf (overlapMs + seekWindowMs) + putFrames;
    silence.assign ((size_t) (channels * inputFrames), 0.0f);
    stretcher.putIntoTimeStretch (silence.data(), (unsigned int) inputFrames);

    // The output: what one fed block gives at the lowest tempo, beside what the instance leaves in
    // it (up to a sequence, while it is fed ahead) and the sequences that may complete with it.
    setStretcherTempo (lowestTempo);
    outputCapacity = 3 * (stretcher.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE) + framesOf (overlapMs))
                     + (int) ((double) ztxMaxBlockSize * ztxMaxRatio) + putFrames;
    // In small puts: at this tempo each input frame gives 64 output frames.
    constexpr int growthPut = 8;
    silence.assign ((size_t) (channels * growthPut), 0.0f);
    for (int put = 0; (int) stretcher.numSamples() < outputCapacity && put < 1 << 20; ++put)
        stretcher.putSamples (silence.data(), (unsigned int) growthPut);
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
    targetTempo = 1.0 / (timeRatio * pitch);
    applyTempo (0);
}

void QFShifterKitFastEngine::setStretcherTempo (double tempo)
{
    appliedTempo = tempo;
    stretcher.setTempo (tempo);
    const int wantedMs =
        tempo <= shorteningTempo
            ? 0
            : std::max (shortestSequenceMs, (int) std::lround (sequenceMsAtShorteningTempo * shorteningTempo / tempo));
    if (wantedMs != sequenceMs)
        stretcher.setSetting (SETTING_SEQUENCE_MS, wantedMs);
    sequenceMs = wantedMs;
}

int QFShifterKitFastEngine::framesOf (int ms) const noexcept
{
    return (int) (rate * ms / 1000.0);
}

int QFShifterKitFastEngine::sequenceInput() const
{
    // Its overlap in frames is a multiple of 8; a little less is counted for its rounding.
    const int overlap = framesOf (overlapMs) / 8 * 8;
    const int sequence = stretcher.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE) + overlap;
    return std::max (stretcher.getSetting (SETTING_NOMINAL_INPUT_SEQUENCE) + overlap, sequence)
           + framesOf (seekWindowMs) - 16;
}

void QFShifterKitFastEngine::applyTempo (int framesToPut)
{
    const double before = appliedTempo;
    if (targetTempo != appliedTempo)
        setStretcherTempo (targetTempo);
    if (targetTempo >= before)
        return;

    // At a much lower tempo the input it holds for the last one gives sequence after sequence at
    // once: the drop is followed only as far as the output buffer has room, the rest in later puts.
    const int held = (int) stretcher.numUnprocessedSamples() + framesToPut;
    const int sequence = stretcher.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE) + framesOf (overlapMs);
    const int room = outputCapacity - (int) stretcher.numSamples() - sequence;
    if ((double) std::max (0, held - sequenceInput()) / targetTempo <= room)
        return;
    setStretcherTempo (std::clamp ((double) held / std::max (1, room), targetTempo, before));
}

void QFShifterKitFastEngine::reset()
{
    aheadShare = aheadShares.front();
    resampler.setRatio (1.0);
    resampler.reset();
    stretcher.clear();
    pitch = 1.0;
    timeRatio = 1.0;
    followRatios();
}

void QFShifterKitFastEngine::setStaggered (bool realTime)
{
    aheadShare = realTime ? aheadShares[streamsStarted.fetch_add (1, std::memory_order_relaxed) % aheadShares.size()]
                          : aheadShares.front();
}

bool QFShifterKitFastEngine::wantsInputAhead() const
{
    return (int) stretcher.numSamples() < aheadShare * stretcher.getSetting (SETTING_NOMINAL_OUTPUT_SEQUENCE);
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
    if (appliedTempo != targetTempo)
        applyTempo (frames);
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
