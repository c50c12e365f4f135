#pragma once

#include "engine/QFSamplerVoiceMPEBackendResampling.h"

/** The playback source of sounds in repitch mode: pitch, time ratio and formant through a pitch
    and time shifter, so that tempo sync and speed act independently of pitch.

    Least form: it pitches by resampling, exactly as the legacy source does, so that sounds in
    repitch mode play; the resamplers around the shifter, the shifter itself, the time ratio, the
    speed and the formant come with the source's own issue. */
class QFSamplerVoiceMPEBackendRepitching : public QFSamplerVoiceMPEBackendResampling
{
public:
    explicit QFSamplerVoiceMPEBackendRepitching (bool formant);

    /** Formant mode B: the voice sets it for every note (the source is made once per voice). */
    void setFormant (bool shouldCompensateFormant) noexcept { formant = shouldCompensateFormant; }
    bool getFormant() const noexcept { return formant; }

private:
    bool formant;
};
