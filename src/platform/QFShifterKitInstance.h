#pragma once

#include "platform/QFShifterKit.h"

#include <rubberband/RubberBandStretcher.h>

#include <vector>

/** One shifter of the kit: a real-time stretcher with the buffers its streams need, built once
    and reset for every stream, so that a stream allocates nothing. */
struct QFShifterKitInstance
{
    QFShifterKitInstance (int numChannels, double sampleRate, int slot);

    /** Starts a new stream: forgets the last one and takes the default properties. */
    void start (ztxPullCallback pullCallback, void* pullUser);
    int setProperty (int property, double value);
    void process (float* const* outputs, int numSamples, void* user);

    const int channels;
    /** The instance's place in the kit's reserve. */
    const int slot;

private:
    /** Feeds the stretcher's preferred start padding and notes its start delay, so that the first
        output sample is the first input sample. */
    void prime();
    /** Pulls one block of input into the stretcher; false when the callback gave nothing. */
    bool feed (void* user);
    /** Takes up to numSamples of output, dropping the start delay first; returns how many it wrote. */
    int drain (float* const* outputs, int offset, int numSamples);
    /** Runs the stretcher through the ratios and the formant mode once, so that what it builds
        lazily is built here and not on the audio thread. */
    void warmUp();

    RubberBand::RubberBandStretcher stretcher;
    std::vector<std::vector<float>> input;
    std::vector<float*> inputPointers;
    std::vector<float> silence;
    std::vector<const float*> silencePointers;
    std::vector<float*> outputPointers;
    ztxPullCallback pull = nullptr;
    void* pullUser = nullptr;
    int blockSize = ztxMaxBlockSize;
    bool primed = false;
    bool formantPreserved = false;
    int startDelayLeft = 0;
};
