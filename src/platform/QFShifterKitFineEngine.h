#pragma once

#include "platform/QFShifterKitEngine.h"
#include "platform/QFShifterKitResampler.h"

#include <rubberband/RubberBandStretcher.h>

#include <vector>

/** The fine quality: Rubber Band's finer real-time engine with its short window for the duration
    and the formants, then band-limited interpolation (QFShifterKitResampler) for the pitch. Exact
    pitch and time at any ratio, formants kept at the ratio asked for, at about 6.5 to 9 % of a core
    and a few megabytes per stream.

    The stretcher itself always works at a pitch of 1, stretching by the time ratio times the
    pitch, and the interpolation reads its output that much faster. Its own resampler, which it
    would use at any other pitch, builds new tables (up to a megabyte and more) for every new
    ratio and grows its buffers, and a buffer it has grown delays every later stream's onset
    beyond the start delay it reports; the interpolation allocates nothing once made and adds no
    delay. The formant ratio scales the stretcher's envelope before the interpolation moves it
    with the pitch, so that the two multiply as the kit's property says. */
class QFShifterKitFineEngine final : public QFShifterKitEngine
{
public:
    QFShifterKitFineEngine (int numChannels, double sampleRate);

    void setPitch (double ratio) override;
    void setTimeRatio (double ratio) override;
    void setFormantRatio (double ratio) override;
    void reset() override;
    void clearHistory() override;

    int getStartPad() const override { return (int) stretcher.getPreferredStartPad(); }
    /** The stretcher's start delay is dropped here, before the interpolation. */
    int getStartDelay() const override { return 0; }
    bool holdsStartDelay() const override { return startDelayLeft > 0; }
    int getSamplesRequired() const override { return (int) stretcher.getSamplesRequired(); }
    bool wantsInputAhead() const override;
    void setStaggered (bool realTime) override;

    void process (const float* const* input, int numSamples) override;
    int getAvailable() const override;
    int retrieve (float* const* output, int numSamples) override;

private:
    /** Runs the stretcher through the ratios and the formant mode once, so that what it builds
        lazily is built here and not on the audio thread. */
    void warmUp();
    /** Stretches a few blocks of silence at the stretch, taking what comes out. */
    void runSilence (double stretch, int blocks);
    /** Drops what the stretcher has given of its start delay, as it is fed. */
    void dropStartDelay();
    /** Moves up to one block of the stretcher's output into the interpolation; false when it had
        none (or still owes its start delay). */
    bool moveStretchedOutput();

    const int channels;
    RubberBand::RubberBandStretcher stretcher;
    QFShifterKitResampler pitchResampler;
    std::vector<std::vector<float>> stretched;
    std::vector<float*> stretchedPointers;
    double pitch = 1.0;
    double timeRatio = 1.0;
    /** What the stretcher still gives before the output of a stream's first sample. */
    int startDelayLeft = 0;
    /** The output the stream keeps ahead of what it was asked for, once its lead has grown (0: fed
        in step with its output). */
    int feedAhead = 0;
    /** The stream's output so far, counted up to the lead's ramp. */
    int outputGiven = 0;
    bool formantPreserved = false;
};
