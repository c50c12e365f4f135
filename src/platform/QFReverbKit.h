#pragma once

/** The reverberation kit, called through its C interface.

    The kit runs at the sample rate it is created with, raised to at least 22050 Hz. Before
    processing it is given a block of qrevNumParameters floats: the wet/dry amount (0 dry only,
    1 reverberation only), then the four values of a room (size, damping, stereo width and
    pre-delay, each 0..1). It mixes wet and dry itself. Only create allocates; the other calls
    may run on the audio thread. */
extern "C"
{
    typedef struct QFReverbKitInstance QFReverbKitInstance;

    enum
    {
        qrevNumParameters = 5
    };

    /** A new instance, or null when its memory could not be had. */
    QFReverbKitInstance* qrevCreate (float sampleRate);
    /** Takes effect for the following process calls; unchanged values cost nothing. */
    void qrevSetParameters (QFReverbKitInstance* instance, const float* parameters);
    /** Reads both inputs of a sample before writing its outputs, so the pointers may be the same. */
    void qrevProcess (QFReverbKitInstance* instance, const float* const* inputs, float* const* outputs, int numSamples);
    /** Clears the reverberation tails. */
    void qrevReset (QFReverbKitInstance* instance);
    /** Frees all memory of the instance; null is allowed. */
    void qrevDestroy (QFReverbKitInstance* instance);
}

/** Whether the vendor's own reverberation kit runs behind this interface. It does not: the
    reverberation is our own network (QFReverbNetwork) behind the kit's call shape, so nothing may
    credit the kit. */
inline constexpr bool qrevIsVendorKit = false;
