#include "platform/QFShifterKitInstance.h"

#include "platform/QFShifterKitFastEngine.h"
#include "platform/QFShifterKitFineEngine.h"

#include "core/qfl/DecayingPeak.h"
#include "core/qfl/RenderDeadline.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
/** What a feed's lump is taken to cost before one has been measured: about what a fine hop and a
    fast sequence take on the machines measured. */
qfl::DecayingPeak largestFeeds[2] { qfl::DecayingPeak { 0.0005 }, qfl::DecayingPeak { 0.0005 } };

qfl::DecayingPeak& largestFeedOf (int quality) noexcept
{
    return largestFeeds[quality == ztxQualityFast ? 1 : 0];
}

std::unique_ptr<QFShifterKitEngine> makeEngine (int quality, int numChannels, double sampleRate)
{
    if (quality == ztxQualityFast)
        return std::make_unique<QFShifterKitFastEngine> (numChannels, sampleRate);
    return std::make_unique<QFShifterKitFineEngine> (numChannels, sampleRate);
}
} // namespace

QFShifterKitInstance::QFShifterKitInstance (int numChannels, double sampleRate, int slotIndex,
                                            QFShifterKitReserve* owningReserve, int engineQuality)
    : channels (numChannels),
      quality (engineQuality == ztxQualityFast ? ztxQualityFast : ztxQualityFine),
      slot (slotIndex),
      reserve (owningReserve),
      engine (makeEngine (quality, numChannels, sampleRate)),
      input ((size_t) numChannels, std::vector<float> ((size_t) ztxMaxBlockSize, 0.0f)),
      silence ((size_t) ztxMaxBlockSize, 0.0f)
{
    for (auto& channel : input)
        inputPointers.push_back (channel.data());
    silencePointers.assign ((size_t) numChannels, silence.data());
    outputPointers.resize ((size_t) numChannels);
    start (nullptr, nullptr);
}

void QFShifterKitInstance::start (ztxPullCallback pullCallback, void* user, bool realTime)
{
    // A lent instance was reset when it was built or cleared, off the audio thread: resetting it
    // again would clear megabytes at the note's start, once for every note of a chord.
    if (engineTouched)
    {
        engine->reset();
        ++numResets;
    }
    engineTouched = false;
    realTimeStream = realTime;
    engine->setStaggered (realTime);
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

void QFShifterKitInstance::clearHistory()
{
    engine->clearHistory();
    engineTouched = true;
    // Resets the engine as a new instance's construction does.
    start (nullptr, nullptr);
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

    engineTouched = true;
    // Beyond these the fine engine's hops leave their range (it warns, its output turns to NaN after
    // a large jump, and it can crash or take seconds per block), and the fast engine's buffers were
    // sized for them.
    const double ratio = std::clamp (value, ztxMinRatio, ztxMaxRatio);
    switch (property)
    {
        case ztxPropertyPitch:
            engine->setPitch (ratio);
            return ztxOk;
        case ztxPropertyTimeRatio:
            engine->setTimeRatio (ratio);
            return ztxOk;
        case ztxPropertyFormantRatio:
            engine->setFormantRatio (ratio);
            return ztxOk;
        default:
            return ztxRefused;
    }
}

int QFShifterKitInstance::process (float* const* outputs, int numSamples, void* user)
{
    engineTouched = true;
    if (stalled)
    {
        stall (outputs, numSamples);
        return ztxStalled;
    }

    if (! primed)
        prime();
    // Calls that needed no input leave their share for the next: an engine takes its input in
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
    engineTouched = true;
    if (! stalled && ! primed)
        prime();
    dropStartDelay();
    while (! stalled && awaitsFirstOutput() && startInput <= maxStartInput)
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

bool QFShifterKitInstance::awaitsFirstOutput() const
{
    // An engine that gives its output in lumps has none before its first lump, delay or not.
    return startDelayLeft > 0 || engine->holdsStartDelay()
           || (engine->wantsInputAhead() && engine->getAvailable() == 0);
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
    // An engine that gives its output in lumps is fed ahead, so that the next lump is ready when
    // the last one has been played.
    while (written == numSamples && credit > 0 && engine->wantsInputAhead() && aheadFeedFits())
    {
        const int pulled = feed (user);
        if (pulled == 0)
            break;
        credit -= pulled;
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
    const auto pad = std::clamp (engine->getStartPad(), 0, maxStartPadBlocks * blockSize);
    for (int left = pad; left > 0;)
    {
        const int n = std::min (left, blockSize);
        engine->process (silencePointers.data(), n);
        left -= n;
    }
    // Within the ratio limits the delay stays far below this; the bound only keeps the count sane.
    startDelayLeft = std::clamp (engine->getStartDelay(), 0, maxStartInput);
}

int QFShifterKitInstance::feed (void* user)
{
    if (pull == nullptr)
        return 0;

    const int wanted = std::clamp (engine->getSamplesRequired(), std::min (minFeedSize, blockSize), blockSize);
    const int got = std::clamp (pull (inputPointers.data(), wanted, user != nullptr ? user : pullUser), 0, wanted);
    // One non-finite sample would turn the engine's state to NaN for good.
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < got; ++i)
            if (! std::isfinite (input[(size_t) channel][(size_t) i]))
                input[(size_t) channel][(size_t) i] = 0.0f;
    if (got > 0)
    {
        const auto began = std::chrono::steady_clock::now();
        engine->process (inputPointers.data(), got);
        largestFeedOf (quality).add (std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count());
    }
    return got;
}

bool QFShifterKitInstance::aheadFeedFits() const noexcept
{
    return ! realTimeStream || qfl::RenderDeadline::leavesTimeFor (largestFeedOf (quality).get());
}

double QFShifterKitInstance::getLargestFeedSeconds (int quality) noexcept
{
    return largestFeedOf (quality).get();
}

void QFShifterKitInstance::dropStartDelay()
{
    for (int available = engine->getAvailable(); available > 0 && startDelayLeft > 0;
         available = engine->getAvailable())
    {
        // The start delay goes into the input buffers, which the next pull overwrites anyway.
        const int n = std::min ({ available, startDelayLeft, (int) ztxMaxBlockSize });
        engine->retrieve (inputPointers.data(), n);
        startDelayLeft -= n;
    }
}

int QFShifterKitInstance::drain (float* const* outputs, int offset, int numSamples)
{
    dropStartDelay();
    if (startDelayLeft > 0)
        return 0;

    const int available = std::min (engine->getAvailable(), numSamples);
    if (available <= 0)
        return 0;
    for (int channel = 0; channel < channels; ++channel)
        outputPointers[(size_t) channel] = outputs[channel] + offset;
    return engine->retrieve (outputPointers.data(), available);
}
