#pragma once

#include "platform/QFShifterKit.h"
#include "platform/QFShifterKitEngine.h"

#include <memory>
#include <vector>

class QFShifterKitReserve;

/** One shifter of the kit: the engine of its quality with the buffers its streams need, built once
    and reset for every stream, so that a stream allocates nothing.

    Every process call does bounded work: a stream earns ztxMaxInputPerOutput input samples per
    output sample asked, keeps at most ztxStartInput of them (its start), and pulls input only
    while it holds some; a call that runs out leaves the rest of its output silent. An engine that
    gives its output in lumps is also fed ahead while the credit lasts; in a real-time stream only
    while the calling thread's render deadline (qfl::RenderDeadline) leaves time for a feed at its
    largest, so that the streams' lumps go to the blocks that have room for them, and a stream does
    its lump early or late within its lead as the blocks allow. A stream stalls for good
    when its start needs more than maxStartInput, when it falls short for longer than maxShortfall
    output samples once it runs, or when its output is not finite. */
struct QFShifterKitInstance
{
    /** A stream whose start pulls more than this without giving output stalls. The slowest start
        within the ratio limits (lowest pitch at the lowest time ratio) pulls about 90,000. */
    static constexpr int maxStartInput = 1 << 17;
    /** A running stream that gives this many output samples less than asked, one call after
        another, stalls (about 0.1 s at 44.1 kHz). */
    static constexpr int maxShortfall = 4096;
    /** The engine's start padding is fed in at most this many blocks. */
    static constexpr int maxStartPadBlocks = 8;
    /** Input is pulled in blocks of at least this much (an engine would ask for a few samples
        at a time at high pitch, each call costing as much as a full block). */
    static constexpr int minFeedSize = 128;

    /** Built for slot of owningReserve (null for an instance outside the kit's reserves), with the
        engine of the quality (ztxQualityFine or ztxQualityFast). */
    QFShifterKitInstance (int numChannels, double sampleRate, int slot, QFShifterKitReserve* owningReserve = nullptr,
                          int quality = ztxQualityFine);

    /** Starts a new stream: forgets the last one and takes the default properties. The engine is
        reset only when something reached it since it last was. A real-time stream (one that must
        keep a deadline) lets the engine stagger its work against the other streams'. */
    void start (ztxPullCallback pullCallback, void* pullUser, bool realTime = false);
    /** Off the audio thread, after a stream: leaves the instance as it was when it was built. */
    void clearHistory();
    int setProperty (int property, double value);
    /** Returns how many samples are the shifter's output (the rest is silent), or ztxStalled. */
    int process (float* const* outputs, int numSamples, void* user);
    /** Primes the stream and drops its start delay now, pulling what that needs beyond the
        per-call bound (at most maxStartInput); ztxOk or ztxStalled. */
    int startAhead (void* user);
    bool hasStalled() const noexcept { return stalled; }
    /** For tests: how often start has reset the engine. */
    int getNumResets() const noexcept { return numResets; }
    /** What a feed of the quality's engines has lately taken at its largest, in seconds (its
        lump: a hop of the fine stretcher, a sequence of the fast one). */
    static double getLargestFeedSeconds (int quality) noexcept;

    const int channels;
    /** ztxQualityFine or ztxQualityFast. */
    const int quality;
    /** The instance's place in its reserve. */
    const int slot;
    QFShifterKitReserve* const reserve;

private:
    /** Feeds the engine's preferred start padding and notes its start delay, so that the first
        output sample is the first input sample. */
    void prime();
    /** Pulls one block of input into the engine; the samples pulled, 0 when the callback gave
        nothing. */
    int feed (void* user);
    /** A feed ahead of the output fits the calling thread's render deadline (always in a stream
        that may wait). */
    bool aheadFeedFits() const noexcept;
    /** True while the start delay is still to come, or no output at all. */
    bool awaitsFirstOutput() const;
    /** Drops what is available of the start delay. */
    void dropStartDelay();
    /** Takes up to numSamples of output, dropping the start delay first; returns how many it wrote. */
    int drain (float* const* outputs, int offset, int numSamples);
    /** Fills outputs[0, numSamples) while the stream's credit lasts; returns how many it wrote. */
    int fill (float* const* outputs, int numSamples, void* user);
    /** Notes a call that gave written of numSamples; false when the stream has stalled. */
    bool followProgress (int written, int numSamples);
    bool isFinite (float* const* outputs, int numSamples) const noexcept;
    void stall (float* const* outputs, int numSamples);
    const std::unique_ptr<QFShifterKitEngine> engine;
    std::vector<std::vector<float>> input;
    std::vector<float*> inputPointers;
    std::vector<float> silence;
    std::vector<const float*> silencePointers;
    std::vector<float*> outputPointers;
    ztxPullCallback pull = nullptr;
    void* pullUser = nullptr;
    int blockSize = ztxMaxBlockSize;
    bool primed = false;
    int startDelayLeft = 0;
    /** The stream has given output: its start is over. */
    bool running = false;
    /** Input samples the stream may still pull. */
    int credit = 0;
    int startInput = 0;
    int shortfall = 0;
    bool stalled = false;
    /** The engine may hold something of an earlier stream or property: the next start resets it. */
    bool engineTouched = true;
    /** The stream must keep a real-time deadline. */
    bool realTimeStream = false;
    int numResets = 0;
};
