#include "platform/QFShifterKitInstance.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto stretcherOptions = RubberBand::RubberBandStretcher::OptionProcessRealTime
                                  | RubberBand::RubberBandStretcher::OptionEngineFiner
                                  | RubberBand::RubberBandStretcher::OptionWindowShort;
/** Warming up runs the ratios and formant handling through this many blocks. */
constexpr int warmUpBlocks = 8;
constexpr double warmUpPitch = 1.5;
constexpr double warmUpTimeRatio = 1.25;
} // namespace

QFShifterKitInstance::QFShifterKitInstance (int numChannels, double sampleRate, int slotIndex,
                                            QFShifterKitReserve* owningReserve)
    : channels (numChannels),
      slot (slotIndex),
      reserve (owningReserve),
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
    // The ratios go back to their defaults before the reset, so that nothing of the last stream's
    // ratios outlives it: a stream sounds the same on whichever instance it gets.
    stretcher.setPitchScale (1.0);
    stretcher.setTimeRatio (1.0);
    stretcher.setFormantOption (RubberBand::RubberBandStretcher::OptionFormantShifted);
    stretcher.setFormantScale (0.0);
    stretcher.reset();
    formantPreserved = false;
    pull = pullCallback;
    pullUser = user;
    blockSize = ztxMaxBlockSize;
    primed = false;
    startDelayLeft = 0;
    running = false;
    credit = ztxStartInput;
    startInput = 0;
    shortfall = 0;
    stalled = false;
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

    // Beyond these the stretcher's hops leave their range: it warns, its output turns to NaN after
    // a large jump, and it can crash or take seconds per block.
    const double ratio = std::clamp (value, ztxMinRatio, ztxMaxRatio);
    switch (property)
    {
        case ztxPropertyPitch:
            stretcher.setPitchScale (ratio);
            return ztxOk;
        case ztxPropertyTimeRatio:
            stretcher.setTimeRatio (ratio);
            return ztxOk;
        case ztxPropertyFormantRatio:
            // The stretcher's formant preservation, at the ratio asked for.
            if (! formantPreserved)
                stretcher.setFormantOption (RubberBand::RubberBandStretcher::OptionFormantPreserved);
            formantPreserved = true;
            stretcher.setFormantScale (ratio);
            return ztxOk;
        default:
            return ztxRefused;
    }
}

int QFShifterKitInstance::process (float* const* outputs, int numSamples, void* user)
{
    if (stalled)
    {
        stall (outputs, numSamples);
        return ztxStalled;
    }

    if (! primed)
        prime();
    // Calls that needed no input leave their share for the next: the stretcher takes its input in
    // lumps of up to a block at a time.
    credit = std::min<int> (credit + numSamples * ztxMaxInputPerOutput, ztxStartInput);

    const int written = fill (outputs, numSamples, user);
    if (! isFinite (outputs, written) || ! followProgress (written, numSamples))
    {
        stall (outputs, numSamples);
        return ztxStalled;
    }
    for (int channel = 0; channel < channels; ++channel)
        std::fill (outputs[channel] + written, outputs[channel] + numSamples, 0.0f);
    return written;
}

int QFShifterKitInstance::startAhead (void* user)
{
    if (! stalled && ! primed)
        prime();
    dropStartDelay();
    while (! stalled && startDelayLeft > 0 && startInput <= maxStartInput)
    {
        const int pulled = feed (user);
        if (pulled == 0)
            break;
        startInput += pulled;
        dropStartDelay();
    }
    stalled = stalled || startInput > maxStartInput;
    return stalled ? ztxStalled : ztxOk;
}

int QFShifterKitInstance::fill (float* const* outputs, int numSamples, void* user)
{
    int written = drain (outputs, 0, numSamples);
    while (written < numSamples && credit > 0)
    {
        const int pulled = feed (user);
        if (pulled == 0)
            break;
        credit -= pulled;
        if (! running)
            startInput += pulled;
        written += drain (outputs, written, numSamples - written);
    }
    return written;
}

bool QFShifterKitInstance::followProgress (int written, int numSamples)
{
    if (! running)
    {
        running = written > 0;
        return startInput <= maxStartInput;
    }
    shortfall = written < numSamples ? shortfall + numSamples - written : 0;
    return shortfall <= maxShortfall;
}

bool QFShifterKitInstance::isFinite (float* const* outputs, int numSamples) const noexcept
{
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (outputs[channel][i]))
                return false;
    return true;
}

void QFShifterKitInstance::stall (float* const* outputs, int numSamples)
{
    stalled = true;
    for (int channel = 0; channel < channels; ++channel)
        std::fill (outputs[channel], outputs[channel] + numSamples, 0.0f);
}

void QFShifterKitInstance::prime()
{
    primed = true;
    const auto pad = (int) std::min (stretcher.getPreferredStartPad(), (size_t) (maxStartPadBlocks * blockSize));
    for (int left = pad; left > 0;)
    {
        const int n = std::min (left, blockSize);
        stretcher.process (silencePointers.data(), (size_t) n, false);
        left -= n;
    }
    // Within the ratio limits the delay stays far below this; the bound only keeps the count sane.
    startDelayLeft = (int) std::min (stretcher.getStartDelay(), (size_t) maxStartInput);
}

int QFShifterKitInstance::feed (void* user)
{
    if (pull == nullptr)
        return 0;

    const int wanted = std::clamp ((int) stretcher.getSamplesRequired(), std::min (minFeedSize, blockSize), blockSize);
    const int got = std::clamp (pull (inputPointers.data(), wanted, user != nullptr ? user : pullUser), 0, wanted);
    // One non-finite sample would turn the stretcher's state to NaN for good.
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < got; ++i)
            if (! std::isfinite (input[(size_t) channel][(size_t) i]))
                input[(size_t) channel][(size_t) i] = 0.0f;
    if (got > 0)
        stretcher.process (inputPointers.data(), (size_t) got, false);
    return got;
}

void QFShifterKitInstance::dropStartDelay()
{
    for (int available = stretcher.available(); available > 0 && startDelayLeft > 0; available = stretcher.available())
    {
        // The start delay goes into the input buffers, which the next pull overwrites anyway.
        const int n = std::min ({ available, startDelayLeft, (int) ztxMaxBlockSize });
        stretcher.retrieve (inputPointers.data(), (size_t) n);
        startDelayLeft -= n;
    }
}

int QFShifterKitInstance::drain (float* const* outputs, int offset, int numSamples)
{
    dropStartDelay();
    if (startDelayLeft > 0)
        return 0;

    const int available = std::min (stretcher.available(), numSamples);
    if (available <= 0)
        return 0;
    for (int channel = 0; channel < channels; ++channel)
        outputPointers[(size_t) channel] = outputs[channel] + offset;
    return (int) stretcher.retrieve (outputPointers.data(), (size_t) available);
}
