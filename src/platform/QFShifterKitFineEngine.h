#pragma once

#include "platform/QFShifterKitEngine.h"

#include <rubberband/RubberBandStretcher.h>

/** The fine quality: Rubber Band's finer real-time engine with its short window. Exact pitch and
    time at any ratio, formants kept at the ratio asked for, at about 6.5 to 9 % of a core and a few
    megabytes per stream. */
class QFShifterKitFineEngine final : public QFShifterKitEngine
{
public:
    QFShifterKitFineEngine (int numChannels, double sampleRate);

    void setPitch (double ratio) override { stretcher.setPitchScale (ratio); }
    void setTimeRatio (double ratio) override { stretcher.setTimeRatio (ratio); }
    void setFormantRatio (double ratio) override;
    void reset() override;

    int getStartPad() const override { return (int) stretcher.getPreferredStartPad(); }
    int getStartDelay() const override { return (int) stretcher.getStartDelay(); }
    int getSamplesRequired() const override { return (int) stretcher.getSamplesRequired(); }

    void process (const float* const* input, int numSamples) override;
    int getAvailable() const override { return stretcher.available(); }
    int retrieve (float* const* output, int numSamples) override;

private:
    /** Runs the stretcher through the ratios and the formant mode once, so that what it builds
        lazily is built here and not on the audio thread. */
    void warmUp();
    /** Processes blocks of silence at the pitch, taking what comes out. */
    void runSilence (double pitch, int blocks);

    const int channels;
    RubberBand::RubberBandStretcher stretcher;
    bool formantPreserved = false;
};
