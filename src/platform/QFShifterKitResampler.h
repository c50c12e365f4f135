#pragma once

#include <vector>

/** Changes the pitch of a stream by band-limited interpolation at a ratio that may change from one
    call to the next: a windowed sinc, widened by the ratio when it reads faster than one input
    sample per output sample, so that what would fold over stays out. Both qualities pitch through
    it: the fast one before its stretcher, the fine one after.

    Without latency: output sample 0 is input sample 0, and output sample n lies at input position
    sum of the ratios before it. It reads ahead instead (halfWidth input samples), so an output
    sample is given once the input up to that lookahead has been pushed. Built for a block size and
    the kit's ratio limits, it allocates nothing after construction. */
class QFShifterKitResampler
{
public:
    /** Zero crossings of the kernel on either side at ratios up to 1 (more input per output widens
        it by the ratio). */
    static constexpr int zeroCrossings = 16;

    QFShifterKitResampler (int numChannels, int maxPushSize);

    /** Input samples per output sample, within ztxMinRatio..ztxMaxRatio. */
    void setRatio (double inputPerOutput) noexcept;
    /** Forgets the stream: the next input sample pushed is input sample 0. */
    void reset() noexcept;
    /** Appends up to maxPushSize samples of each channel. */
    void push (const float* const* input, int numSamples) noexcept;
    /** Writes up to maxSamples output samples, as far as the input pushed reaches; returns how many. */
    int pull (float* const* output, int maxSamples) noexcept;
    /** How many output samples the input pushed gives now, and would give with extraInput more. */
    int getAvailable (int extraInput = 0) const noexcept;

private:
    /** The kernel, tabulated once for every instance. */
    class KernelTable;
    static const KernelTable& kernel();

    /** Input samples the kernel reaches on either side at the highest ratio. */
    int maxHalfWidth() const noexcept;
    /** Moves what is still needed to the start of the history, making room for a push. */
    void compact() noexcept;
    /** The kernel's weights around position for the present ratio and the scale that normalises
        them; returns the first input index. */
    int weigh (double at, int& numTaps, float& scale) noexcept;

    const int channels;
    const int pushCapacity;
    const KernelTable& kernelTable;
    std::vector<std::vector<float>> history;
    std::vector<float> weights;
    /** Input samples held in the history, counting the silence before the stream. */
    int held = 0;
    /** The next output sample's position in the history. */
    double position = 0.0;
    double ratio = 1.0;
    /** The kernel's cutoff relative to the input's band, and its reach in input samples (the
        input an output sample waits for beyond its position). */
    double cutoff = 1.0;
    double halfWidth = zeroCrossings;
};
