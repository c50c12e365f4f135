#include "platform/QFShifterKitFineEngine.h"

#include "platform/QFShifterKit.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace
{
constexpr auto stretcherOptions = RubberBand::RubberBandStretcher::OptionProcessRealTime
                                  | RubberBand::RubberBandStretcher::OptionEngineFiner
                                  | RubberBand::RubberBandStretcher::OptionWindowShort;
/** A real-time stream keeps about a hop of the stretcher's output ahead of what it was asked for
    (the stretcher does its work in hops of about a block of its output), so that it may do its
    next hop in any of the calls that span, in one that has time for it (the kit feeds ahead only
    within the calling thread's render deadline): at small blocks, where a hop takes much of a
    block, the streams' hops then go to different blocks. Beside that, each new stream keeps one of
    these many output samples more: streams started together at one ratio (a chord's layers) would
    otherwise take their hops in the same blocks at any block size. The pitch is applied after the
    stretcher, so a pitch change is heard as soon as before; the time and formant ratios reach the
    output at most the lead later. */
constexpr int aheadHop = ztxMaxBlockSize;
/** Below this pitch the lead, in the output, grows no longer. */
constexpr double minLeadPitch = 0.25;
constexpr std::array<int, 4> feedAheads { 0, 128, 256, 384 };
/** A stream grows its lead over its first this many output samples: the input the lead takes
    would otherwise fall on the chord's first block, beside every note's start. */
constexpr int leadRampSamples = 8 * ztxMaxBlockSize;
std::atomic<unsigned> staggeredStreams { 0 };

/** Warming up runs the ratios and formant handling through this many blocks. */
constexpr int warmUpBlocks = 8;
constexpr double warmUpStretch = 1.5 * 1.25;
} // namespace

QFShifterKitFineEngine::QFShifterKitFineEngine (int numChannels, double sampleRate)
    : channels (numChannels),
      stretcher ((size_t) sampleRate, (size_t) numChannels, stretcherOptions),
      pitchResampler (numChannels, ztxMaxBlockSize),
      stretched ((size_t) numChannels, std::vector<float> ((size_t) ztxMaxBlockSize, 0.0f))
{
    for (auto& channel : stretched)
        stretchedPointers.push_back (channel.data());
    stretcher.setMaxProcessSize (ztxMaxBlockSize);
    warmUp();
    reset();
}

void QFShifterKitFineEngine::warmUp()
{
    stretcher.setFormantOption (RubberBand::RubberBandStretcher::OptionFormantPreserved);
    stretcher.setFormantScale (1.0 / 1.5);
    runSilence (warmUpStretch, warmUpBlocks);
}

void QFShifterKitFineEngine::runSilence (double stretch, int blocks)
{
    stretcher.setTimeRatio (stretch);
    std::vector<float> silence ((size_t) ztxMaxBlockSize, 0.0f), scratch ((size_t) (channels * ztxMaxBlockSize));
    std::vector<const float*> inputs ((size_t) channels, silence.data());
    std::vector<float*> outputs;
    for (int channel = 0; channel < channels; ++channel)
        outputs.push_back (scratch.data() + channel * ztxMaxBlockSize);
    for (int block = 0; block < blocks; ++block)
    {
        stretcher.process (inputs.data(), (size_t) ztxMaxBlockSize, false);
        while (stretcher.available() > 0)
            stretcher.retrieve (outputs.data(), std::min<size_t> ((size_t) stretcher.available(), ztxMaxBlockSize));
    }
}

void QFShifterKitFineEngine::reset()
{
    // The ratios go back to their defaults before the reset, so that nothing of the last stream's
    // ratios outlives it: a stream sounds the same on whichever instance it gets.
    pitch = 1.0;
    timeRatio = 1.0;
    stretcher.setTimeRatio (1.0);
    stretcher.setFormantOption (RubberBand::RubberBandStretcher::OptionFormantShifted);
    stretcher.setFormantScale (0.0);
    stretcher.reset();
    formantPreserved = false;
    pitchResampler.setRatio (1.0);
    pitchResampler.reset();
    startDelayLeft = (int) stretcher.getStartDelay();
    feedAhead = 0;
    outputGiven = 0;
}

void QFShifterKitFineEngine::setStaggered (bool realTime)
{
    feedAhead =
        realTime ? aheadHop + feedAheads[staggeredStreams.fetch_add (1, std::memory_order_relaxed) % feedAheads.size()]
                 : 0;
}

bool QFShifterKitFineEngine::wantsInputAhead() const
{
    if (startDelayLeft > 0 || feedAhead == 0)
        return false;
    // Counted in the stretcher's output, where its hops are of one size: a high pitch reads it
    // faster, a low one slower (down to a bound, so that a low note's time and formant changes
    // still come soon).
    const double stretchedLead = (double) feedAhead * outputGiven / leadRampSamples;
    return getAvailable() < (int) (stretchedLead / std::max (pitch, minLeadPitch));
}

void QFShifterKitFineEngine::clearHistory()
{
    // The stretcher's reset leaves some of its buffers as the last stream filled them, and a long
    // stream's remains colour the first few thousand samples of the next one's right channel. The
    // warm-up's silence overwrites them as it does in a new engine, so that a stream sounds the
    // same on an engine that has played before.
    warmUp();
}

void QFShifterKitFineEngine::setPitch (double ratio)
{
    pitch = ratio;
    stretcher.setTimeRatio (timeRatio * pitch);
    pitchResampler.setRatio (pitch);
}

void QFShifterKitFineEngine::setTimeRatio (double ratio)
{
    timeRatio = ratio;
    stretcher.setTimeRatio (timeRatio * pitch);
}

void QFShifterKitFineEngine::setFormantRatio (double ratio)
{
    // The stretcher's formant preservation, at the ratio asked for.
    if (! formantPreserved)
        stretcher.setFormantOption (RubberBand::RubberBandStretcher::OptionFormantPreserved);
    formantPreserved = true;
    stretcher.setFormantScale (ratio);
}

void QFShifterKitFineEngine::process (const float* const* input, int numSamples)
{
    stretcher.process (input, (size_t) numSamples, false);
    dropStartDelay();
}

void QFShifterKitFineEngine::dropStartDelay()
{
    for (int available = stretcher.available(); startDelayLeft > 0 && available > 0; available = stretcher.available())
    {
        const int dropped = std::min ({ available, startDelayLeft, (int) ztxMaxBlockSize });
        stretcher.retrieve (stretchedPointers.data(), (size_t) dropped);
        startDelayLeft -= dropped;
    }
}

int QFShifterKitFineEngine::getAvailable() const
{
    return pitchResampler.getAvailable (std::max (0, stretcher.available() - startDelayLeft));
}

int QFShifterKitFineEngine::retrieve (float* const* output, int numSamples)
{
    float* pieces[ztxMaxChannels] {};
    int done = 0;
    for (;;)
    {
        for (int channel = 0; channel < channels; ++channel)
            pieces[channel] = output[channel] + done;
        done += pitchResampler.pull (pieces, numSamples - done);
        if (done >= numSamples || ! moveStretchedOutput())
        {
            outputGiven = std::min (outputGiven + done, leadRampSamples);
            return done;
        }
    }
}

bool QFShifterKitFineEngine::moveStretchedOutput()
{
    const int available = std::min (stretcher.available(), (int) ztxMaxBlockSize);
    if (startDelayLeft > 0 || available <= 0)
        return false;
    stretcher.retrieve (stretchedPointers.data(), (size_t) available);
    pitchResampler.push (stretchedPointers.data(), available);
    return true;
}
