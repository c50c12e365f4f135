#pragma once

#include "platform/QFShifterKitEngine.h"
#include "platform/QFShifterKitResampler.h"

#include <soundtouch/SoundTouch.h>

#include <vector>

/** The fast quality, at about a tenth of the fine one's cost and memory: the pitch by band-limited
    interpolation (QFShifterKitResampler), then SoundTouch's time-domain stretcher (overlap-add
    at the best-matching offset) for the duration, so that pitch and time ratio are as exact as
    the fine quality's. The formants move with the pitch: the formant ratio is taken and has no
    effect.

    SoundTouch's own rate changer stays at a rate of 1 (its interpolation then passes the input
    through unchanged): it designs a new filter, allocating, at every change of rate, which the
    audio thread may not. Its buffers grow as they fill, so they are grown at construction to what
    the kit's ratio limits can ask, and are kept: after construction nothing allocates. */
class QFShifterKitFastEngine final : public QFShifterKitEngine
{
public:
    QFShifterKitFastEngine (int numChannels, double sampleRate);

    void setPitch (double ratio) override;
    void setTimeRatio (double ratio) override;
    void setFormantRatio (double) override {}
    void reset() override;

    int getStartPad() const override { return 0; }
    int getStartDelay() const override { return 0; }
    int getSamplesRequired() const override { return 0; }
    bool wantsInputAhead() const override;
    void setStaggered (bool realTime) override;

    void process (const float* const* input, int numSamples) override;
    int getAvailable() const override { return (int) stretcher.numSamples(); }
    int retrieve (float* const* output, int numSamples) override;

private:
    /** SoundTouch with its time stretcher reachable: at a rate of 1 that is its last stage. */
    class Stretcher : public soundtouch::SoundTouch
    {
    public:
        /** Puts frames (interleaved) straight into the time stretcher, past the rate changer, so
            that its input buffer grows without the rate changer's growing with it. */
        void putIntoTimeStretch (const float* frames, unsigned int numFrames)
        {
            output->putSamples (frames, numFrames);
        }
    };

    /** The stretcher's tempo for the present ratios: input length over output length, of what
        the resampler gives it. */
    void followRatios();
    /** Sets the target tempo, or on a drop as much of it as the output buffer has room for, given
        what the stretcher holds and framesToPut more. */
    void applyTempo (int framesToPut);
    /** Sets the stretcher's tempo and the sequence length that goes with it. */
    void setStretcherTempo (double tempo);
    int framesOf (int ms) const noexcept;
    /** About the input (a little less) the stretcher needs for a sequence at its tempo. */
    int sequenceInput() const;
    /** Fills the stretcher's buffers as far as the ratio limits can: they keep their size. */
    void growBuffers();
    /** Puts frames (interleaved) into the stretcher. */
    void put (int frames);

    const int channels;
    const double rate;
    Stretcher stretcher;
    QFShifterKitResampler resampler;
    std::vector<std::vector<float>> pitched;
    std::vector<float*> pitchedPointers;
    std::vector<float> interleaved;
    double pitch = 1.0, timeRatio = 1.0;
    double targetTempo = 1.0, appliedTempo = 1.0;
    /** The output buffer's size: what the lowest tempo gives at once, with room to spare. */
    int outputCapacity = 0;
    /** The sequence length set last (0: the stretcher's own choice). */
    int sequenceMs = 0;
    /** The share of a sequence of output below which this stream is fed ahead. */
    double aheadShare = 1.0;
};
