#include "platform/QFShifterKitInstance.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto stretcherOptions = RubberBand::RubberBandStretcher::OptionProcessRealTime
                                  | RubberBand::RubberBandStretcher::OptionEngineFiner
                                  | RubberBand::RubberBandStretcher::OptionWindowShort;
/** A stream whose stretcher gives nothing after this many pulled blocks is left silent. */
constexpr int maxBlocksWithoutOutput = 64;
/** Warming up runs the ratios and formant handling through this many blocks. */
constexpr int warmUpBlocks = 8;
constexpr double warmUpPitch = 1.5;
constexpr double warmUpTimeRatio = 1.25;
} // namespace

QFShifterKitInstance::QFShifterKitInstance (int numChannels, double sampleRate, int slotIndex)
    : channels (numChannels),
      slot (slotIndex),
      stretcher ((size_t) sampleRate, (size_t) numChannels, stretcherOptions),
      input ((size_t) numChannels, std::vector<float> ((size_t) ztxMaxBlockSize, 0.0f)),
      silence ((size_t) ztxMaxBlockSize, 0.0f)
{
    stretcher.setMaxProcessSize (ztxMaxBlockSize);
    for (auto& channel : input)
        inputPointers.push_back (channel.data());
    silencePointers.assign ((size_t) numChannels, silence.data());
    outputPointers.resize ((size_t) numChannels);
    warmUp();
}

void QFShifterKitInstance::warmUp()
{
    stretcher.setPitchScale (warmUpPitch);
    stretcher.setTimeRatio (warmUpTimeRatio);
    stretcher.setFormantOption (RubberBand::RubberBandStretcher::OptionFormantPreserved);
    stretcher.setFormantScale (1.0 / warmUpPitch);

    std::vector<std::vector<float>> scratch ((size_t) channels, std::vector<float> ((size_t) ztxMaxBlockSize));
    std::vector<float*> scratchPointers;
    for (auto& channel : scratch)
        scratchPointers.push_back (channel.data());
    for (int block = 0; block < warmUpBlocks; ++block)
    {
        stretcher.process (silencePointers.data(), (size_t) ztxMaxBlockSize, false);
        while (stretcher.available() > 0)
            stretcher.retrieve (scratchPointers.data(),
                                std::min<size_t> ((size_t) stretcher.available(), ztxMaxBlockSize));
    }
    start (nullptr, nullptr);
}

void QFShifterKitInstance::start (ztxPullCallback pullCallback, void* user)
{
    stretcher.reset();
    stretcher.setPitchScale (1.0);
    stretcher.setTimeRatio (1.0);
    stretcher.setFormantOption (RubberBand::RubberBandStretcher::OptionFormantShifted);
    stretcher.setFormantScale (0.0);
    formantPreserved = false;
    pull = pullCallback;
    pullUser = user;
    blockSize = ztxMaxBlockSize;
    primed = false;
    startDelayLeft = 0;
}

int QFShifterKitInstance::setProperty (int property, double value)
{
    if (property == ztxPropertyBlockSize)
    {
        if (! std::isfinite (value) || value < 1.0)
            return ztxRefused;
        blockSize = (int) std::min (value, (double) ztxMaxBlockSize);
        return ztxOk;
    }

    if (! std::isfinite (value) || value <= 0.0)
        return ztxRefused;

    switch (property)
    {
        case ztxPropertyPitch:
            stretcher.setPitchScale (value);
            return ztxOk;
        case ztxPropertyTimeRatio:
            stretcher.setTimeRatio (value);
            return ztxOk;
        case ztxPropertyFormantRatio:
            // The stretcher's formant preservation, at the ratio asked for.
            if (! formantPreserved)
                stretcher.setFormantOption (RubberBand::RubberBandStretcher::OptionFormantPreserved);
            formantPreserved = true;
            stretcher.setFormantScale (value);
            return ztxOk;
        default:
            return ztxRefused;
    }
}

void QFShifterKitInstance::process (float* const* outputs, int numSamples, void* user)
{
    if (! primed)
        prime();

    int written = 0;
    for (int idleBlocks = 0; written < numSamples && idleBlocks < maxBlocksWithoutOutput;)
    {
        const int taken = drain (outputs, written, numSamples - written);
        written += taken;
        if (taken > 0)
            idleBlocks = 0;
        else if (written < numSamples && (! feed (user) || ++idleBlocks == maxBlocksWithoutOutput))
            break;
    }

    for (int channel = 0; channel < channels; ++channel)
        std::fill (outputs[channel] + written, outputs[channel] + numSamples, 0.0f);
}

void QFShifterKitInstance::prime()
{
    primed = true;
    for (auto pad = (int) stretcher.getPreferredStartPad(); pad > 0;)
    {
        const int n = std::min (pad, blockSize);
        stretcher.process (silencePointers.data(), (size_t) n, false);
        pad -= n;
    }
    startDelayLeft = (int) stretcher.getStartDelay();
}

bool QFShifterKitInstance::feed (void* user)
{
    if (pull == nullptr)
        return false;

    const int wanted = std::clamp ((int) stretcher.getSamplesRequired(), 1, blockSize);
    const int got = std::clamp (pull (inputPointers.data(), wanted, user != nullptr ? user : pullUser), 0, wanted);
    if (got == 0)
        return false;
    stretcher.process (inputPointers.data(), (size_t) got, false);
    return true;
}

int QFShifterKitInstance::drain (float* const* outputs, int offset, int numSamples)
{
    for (int available = stretcher.available(); available > 0 && startDelayLeft > 0; available = stretcher.available())
    {
        // The start delay goes into the input buffers, which the next pull overwrites anyway.
        const int n = std::min ({ available, startDelayLeft, (int) ztxMaxBlockSize });
        stretcher.retrieve (inputPointers.data(), (size_t) n);
        startDelayLeft -= n;
    }
    if (startDelayLeft > 0)
        return 0;

    const int available = std::min (stretcher.available(), numSamples);
    if (available <= 0)
        return 0;
    for (int channel = 0; channel < channels; ++channel)
        outputPointers[(size_t) channel] = outputs[channel] + offset;
    return (int) stretcher.retrieve (outputPointers.data(), (size_t) available);
}
