#pragma once

/** The shifter beneath one instance of the kit, one for each quality: it takes the ratios, is fed
    input and gives output. The instance around it keeps the kit's rules (bounded work per call,
    the start without latency, stalls), the same for every quality.

    Built off the audio thread, with what its ratios within ztxMinRatio..ztxMaxRatio need already
    made: after construction no call allocates or locks. */
class QFShifterKitEngine
{
public:
    virtual ~QFShifterKitEngine() = default;

    /** Ratios within ztxMinRatio..ztxMaxRatio. */
    virtual void setPitch (double ratio) = 0;
    virtual void setTimeRatio (double ratio) = 0;
    virtual void setFormantRatio (double ratio) = 0;
    /** Forgets the stream and goes back to ratios of 1 with the formants moving with the pitch, so
        that nothing of the last stream outlives it. */
    virtual void reset() = 0;
    /** Off the audio thread, between two streams, before a reset: clears what reset leaves of the
        last stream. It may take about as long as a short stream. */
    virtual void clearHistory() {}

    /** The silence to feed before a stream's first sample, and the output samples that then come
        before the output of that first sample. */
    virtual int getStartPad() const = 0;
    virtual int getStartDelay() const = 0;
    /** True while it still drops a start delay of its own, which getStartDelay does not count:
        the stream has given no output yet. */
    virtual bool holdsStartDelay() const { return false; }
    /** How much input it would take now to give more output (0 when it says nothing). */
    virtual int getSamplesRequired() const = 0;
    /** True while it should be fed beyond what the present call needs: it gives its output in
        lumps, and a lump that is fed only once the last one has been played comes too late; or it
        keeps a lead that staggers its work (setStaggered). */
    virtual bool wantsInputAhead() const { return false; }
    /** At a stream's start, after any reset: a stream that must keep a real-time deadline may have
        its work spread against the other streams that start with it; one that may wait (offline)
        is fed in step with its output, so that its renders are alike every time. */
    virtual void setStaggered (bool /*realTime*/) {}

    /** Feeds up to ztxMaxBlockSize samples of each channel. */
    virtual void process (const float* const* input, int numSamples) = 0;
    virtual int getAvailable() const = 0;
    /** Takes up to numSamples of what is available; returns how many. */
    virtual int retrieve (float* const* output, int numSamples) = 0;
};
