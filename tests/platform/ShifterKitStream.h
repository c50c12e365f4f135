#pragma once

#include "platform/QFShifterKit.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace shifterkittest
{
/** The voices' piece: the kit is called with this many samples at a time. */
constexpr int piece = 32;

/** The owner the streams of one rate share: its demand stays, so that one stream after another
    runs on the same instance of a quality. */
inline const void* ownerFor (float rate)
{
    static const int owners[] { 0, 0, 0, 0 };
    const float rates[] { 22050.0f, 44100.0f, 48000.0f, 96000.0f };
    const auto found = std::find (std::begin (rates), std::end (rates), rate);
    return &owners[found == std::end (rates) ? 1 : found - std::begin (rates)];
}

/** One stream of the kit over a generated input (a sine unless told otherwise), played in the
    voices' pieces; it notes how much input every process call pulled. */
class KitStream
{
public:
    /** The next input sample for position (counted from the stream's first input sample). */
    using Signal = std::function<float (long position)>;

    explicit KitStream (double inputFrequency, int streamQuality = ztxQualityFine, float streamRate = 44100.0f)
        : KitStream (sine (inputFrequency, streamRate), streamQuality, streamRate)
    {
    }

    /** On the instances of streamOwner (by default the one of the rate). */
    KitStream (Signal inputSignal, int streamQuality, float streamRate, const void* streamOwner = nullptr)
        : signal (std::move (inputSignal)),
          quality (streamQuality),
          rate (streamRate),
          owner (streamOwner != nullptr ? streamOwner : ownerFor (streamRate))
    {
        ztxSetDemand (owner, 2, rate, 1);
        instance = ztxCreate (owner, ztxModeStreaming, quality, 2, rate, &KitStream::pull, this);
    }

    ~KitStream() { ztxDestroy (instance); }

    /** Gives the instance back and starts a new stream from the input's first sample. */
    void recreate()
    {
        ztxDestroy (instance);
        position = 0;
        instance = ztxCreate (owner, ztxModeStreaming, quality, 2, rate, &KitStream::pull, this);
    }

    /** As recreate, through the create that may wait (offline). */
    void recreateWaiting()
    {
        ztxDestroy (instance);
        position = 0;
        instance = ztxCreateWaiting (owner, ztxModeStreaming, quality, 2, rate, &KitStream::pull, this, 1000);
    }

    /** Makes room for numSamples more, so that playing them allocates nothing here. */
    void reserve (int numSamples)
    {
        const int pieces = (numSamples + piece - 1) / piece;
        output.reserve (output.size() + (size_t) (pieces * piece));
        given.reserve (given.size() + (size_t) (pieces * piece));
        pulledPerCall.reserve (pulledPerCall.size() + (size_t) pieces);
    }

    static Signal sine (double frequency, float rate)
    {
        return [frequency, rate] (long position)
        { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) position / rate); };
    }

    void set (int property, double value) { ztxSetProperty (instance, property, value); }

    /** Plays numSamples; returns false once the stream reports that it has stalled. */
    bool play (int numSamples)
    {
        float* outputs[] = { left.data(), right.data() };
        for (int done = 0; done < numSamples; done += piece)
        {
            if (beforePiece)
                beforePiece (*this);
            pulledInCall = 0;
            const int written = ztxProcess (outputs, piece, instance, this);
            pulledPerCall.push_back (pulledInCall);
            output.insert (output.end(), left.begin(), left.end());
            given.insert (given.end(), left.begin(), left.begin() + std::max (written, 0));
            if (written == ztxStalled)
                return false;
        }
        return true;
    }

    /** The frequency of the output after its first quarter, from its rising zero crossings. */
    double outputFrequency() const
    {
        const auto begin = output.size() / 4;
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (auto i = begin + 1; i < output.size(); ++i)
            if (output[i - 1] < 0.0f && output[i] >= 0.0f)
            {
                const double at = (double) (i - 1) + output[i - 1] / (double) (output[i - 1] - output[i]);
                first = crossings++ == 0 ? at : first;
                last = at;
            }
        return crossings < 2 ? 0.0 : (crossings - 1) * (double) rate / (last - first);
    }

    bool allFinite() const
    {
        return std::all_of (output.begin(), output.end(), [] (float sample) { return std::isfinite (sample); });
    }

    float peakOfLast (int numSamples) const
    {
        float peak = 0.0f;
        for (auto i = output.size() - (size_t) std::min ((int) output.size(), numSamples); i < output.size(); ++i)
            peak = std::max (peak, std::abs (output[i]));
        return peak;
    }

    /** Input pulled per output sample over the second half of what was played. */
    double inputPerOutput() const
    {
        const auto half = pulledPerCall.size() / 2;
        double pulled = 0.0;
        for (auto i = half; i < pulledPerCall.size(); ++i)
            pulled += pulledPerCall[i];
        return pulled / (double) ((pulledPerCall.size() - half) * piece);
    }

    long getInputPulled() const noexcept { return position; }

    QFShifterKitInstance* instance = nullptr;
    /** The left channel of every call, silence included. */
    std::vector<float> output;
    /** The samples the shifter gave (its silence left out), as play collects them. */
    std::vector<float> given;
    std::vector<int> pulledPerCall;
    bool nonFiniteInput = false;
    bool inputRunsDry = false;
    /** Called before every piece (to move the properties while the stream plays). */
    std::function<void (KitStream&)> beforePiece;

private:
    static int pull (float* const* channels, int numSamples, void* user)
    {
        auto& self = *static_cast<KitStream*> (user);
        if (self.inputRunsDry)
            return 0;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto value = self.nonFiniteInput ? (i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                 : std::numeric_limits<float>::infinity())
                                                   : self.signal (self.position);
            ++self.position;
            channels[0][i] = channels[1][i] = value;
        }
        self.pulledInCall += numSamples;
        return numSamples;
    }

    Signal signal;
    const int quality;
    const float rate;
    const void* const owner;
    long position = 0;
    int pulledInCall = 0;
    std::vector<float> left = std::vector<float> ((size_t) piece), right = std::vector<float> ((size_t) piece);
};
} // namespace shifterkittest
