#include "platform/QFShifterKitFineEngine.h"

#include "platform/QFShifterKit.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr auto stretcherOptions = RubberBand::RubberBandStretcher::OptionProcessRealTime
                                  | RubberBand::RubberBandStretcher::OptionEngineFiner
                                  | RubberBand::RubberBandStretcher::OptionWindowShort;
/** Warming up runs the ratios and formant handling through this many blocks. */
constexpr int warmUpBlocks = 8;
constexpr double warmUpPitch = 1.5;
constexpr double warmUpTimeRatio = 1.25;
/** Blocks run at each of the ratios that size the stretcher's resampler. */
constexpr int sizingBlocks = 2;
/** The stretcher resamples internally at the pitch ratio, keeping two states that it swaps at every
    new ratio; each holds a table as long as the numerator of the ratio's nearest fraction (at most
    96000, 1.5 MB), which grows when a ratio needs more: a new pitch on the audio thread could
    allocate a megabyte and more. Run alternately through two fractions with the largest
    numerator, so that both states have the largest table. Their sample buffers are left to grow
    with the pitch (a few kilobytes): a state's buffer never gets shorter again, a stream's first
    state is built from the state set aside last, and a longer buffer there delays the stream's
    output beyond the start delay the stretcher reports. These fractions need the shortest buffer,
    and the warm-up at its own pitch runs after them, so that the state set aside is theirs. */
constexpr double sizingPitches[] { 96000.0 / 95999.0, 95999.0 / 96000.0, 96000.0 / 95999.0, 95999.0 / 96000.0 };
} // namespace

QFShifterKitFineEngine::QFShifterKitFineEngine (int numChannels, double sampleRate)
    : channels (numChannels), stretcher ((size_t) sampleRate, (size_t) numChannels, stretcherOptions)
{
    stretcher.setMaxProcessSize (ztxMaxBlockSize);
    warmUp();
    reset();
}

void QFShifterKitFineEngine::warmUp()
{
    stretcher.setPitchScale (warmUpPitch);
    stretcher.setTimeRatio (warmUpTimeRatio);
    stretcher.setFormantOption (RubberBand::RubberBandStretcher::OptionFormantPreserved);
    stretcher.setFormantScale (1.0 / warmUpPitch);
    for (const double pitch : sizingPitches)
        runSilence (pitch, sizingBlocks);
    runSilence (warmUpPitch, warmUpBlocks);
}

void QFShifterKitFineEngine::runSilence (double pitch, int blocks)
{
    stretcher.setPitchScale (pitch);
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
    stretcher.setPitchScale (1.0);
    stretcher.setTimeRatio (1.0);
    stretcher.setFormantOption (RubberBand::RubberBandStretcher::OptionFormantShifted);
    stretcher.setFormantScale (0.0);
    stretcher.reset();
    formantPreserved = false;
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
}

int QFShifterKitFineEngine::retrieve (float* const* output, int numSamples)
{
    return (int) stretcher.retrieve (output, (size_t) numSamples);
}
