#pragma once

#include <memory>
#include <vector>

/** Changes the rate of a stream by a ratio that may change between calls (input samples per
    output sample), with a windowed-sinc kernel band-limited to the lower of the two rates, so
    that a stream read faster does not alias. The fine engine pitches its stretched output with
    it.

    Output sample 0 is input sample 0 (the stream's past is silence), whatever the ratio, so that
    it adds no delay. Everything is made at construction for the highest ratio and the largest
    call; pushing, producing and changing the ratio allocate nothing. */
class QFShifterKitPitchResampler
{
public:
    /** The kernel's half-width in zero crossings at ratios up to 1 (wider, in input samples, for
        higher ratios, whose cut-off lies lower). */
    static constexpr int zeroCrossings = 16;
    /** The kernel's table holds this many points per zero crossing; between them it interpolates. */
    static constexpr int tableResolution = 512;
    /** The cut-off, as a share of the lower rate's half: the band above it is left to the
        window's transition. */
    static constexpr double passBand = 0.975;
    /** The Kaiser window's shape: stop-band rejection around 80 dB. */
    static constexpr double kaiserBeta = 8.0;

    QFShifterKitPitchResampler (int numChannels, double maxRatio, int maxOutputsPerCall);

    /** Forgets the stream: the next input is sample 0. */
    void reset() noexcept;
    /** Input samples per output sample, within 1 / maxRatio .. maxRatio, from the next output on. */
    void setRatio (double ratio) noexcept;

    /** How many input samples push may take now. */
    int getFreeSpace() const noexcept;
    /** Where the next numSamples input samples go, one pointer per channel; push then takes them. */
    float* const* getWritePointers() noexcept;
    void push (int numSamples) noexcept;

    /** How many outputs what was pushed gives now, and would give with extraInput more. */
    int getAvailable (int extraInput = 0) const noexcept;
    /** Writes up to numOutputs outputs (at most getAvailable); returns how many. */
    int produce (float* const* output, int numOutputs) noexcept;

private:
    /** The kernel at t zero crossings from its centre (0 beyond the half-width). */
    static const std::vector<float>& kernelTable();
    float kernelAt (double t) const noexcept;
    /** The input samples either side of an output that its kernel reaches at the present ratio. */
    double halfWidth() const noexcept;
    void compact() noexcept;

    const int channels;
    const double highestRatio;
    /** The past needed at the highest ratio, and the room for the input of the largest call. */
    const int historyLength;
    const int capacity;
    const std::vector<float>& table;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> writePointers;
    double ratio = 1.0;
    /** The cut-off as a share of the input's half rate, and the kernel's scale for it. */
    double cutOff = passBand;
    /** Where the next output lies, in input samples from the buffers' start. */
    double position = 0.0;
    /** The end of what was pushed. */
    int written = 0;
};
