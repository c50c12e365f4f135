#pragma once

/** The pitch and time shifter kit, called through its C interface.

    An instance shifts the pitch (property 100, a frequency ratio), stretches the duration
    (property 101, output length over input length) and moves the formants (property 102, a ratio
    applied after the pitch shift: 1 / pitch keeps the formants where they were) of a stream of
    audio. It pulls its input through the callback given at creation, from inside ztxProcess,
    whenever it needs more; property 104 is the largest number of samples it pulls at once.

    Two qualities, chosen with the second mode argument of ztxCreate: fine (ztxQualityFine) and
    fast (ztxQualityFast, about a tenth of the fine one's cost and memory). Both keep the pitch and
    the time ratio exact and follow the same rules below. The fast quality takes the formant ratio
    and ignores it (its formants move with the pitch), and its time stretch is made of overlapping
    pieces of the input 24 to 90 ms long: within a piece the output runs at the pitch's speed, so a
    moment later in a stream comes out up to about a piece from where the time ratio puts it, and a
    click may be dropped or doubled where the stream is shortened or lengthened (a stream's first
    sample is exact). A jump of pitch and time ratio that slows its stretch steeply (by more than
    about a factor of four, as from both ratios at their lowest to both at their highest) is
    followed over a few pieces.

    Real time: building an instance allocates, so instances are built ahead, off the audio thread,
    for what the owners (instrument instances, each rendered on a thread of its own) announce with
    ztxSetDemand, within a bound per quality for the whole process (ztxSetPreparedBound): the owners
    at one rate share what is built. ztxCreate takes one of the built ones and resets it,
    ztxDestroy gives it back (to be lent again once the builder has cleared what its stream left in
    it), and neither they nor ztxSetProperty
    (any ratios within the limits, jumping or sweeping) or ztxProcess lock or allocate. A stream
    starts without latency: ztxProcess primes the instance and drops the shifter's start delay, so
    output sample 0 is input sample 0, whatever the instance played before. Instances are
    stereo-capable and work at the rate they were reserved for; one created for
    another rate keeps its pitch and time ratios exact (only its analysis window follows the
    reserved rate).

    Bounded work: the pitch, time and formant ratios are limited to ztxMinRatio..ztxMaxRatio (a
    stream asked for more plays at the nearest end), and a stream pulls at most ztxMaxInputPerOutput
    input samples per output sample, no more than ztxStartInput (and one block) in one ztxProcess
    call. A stream that needs more, at its start or later, gives silence for the rest of that call;
    one that keeps falling short, or whose output stops being finite, stalls for good.

    Lumps: a shifter does its work in lumps (a hop of the fine one, a sequence of the fast one) that
    at small blocks take much of a block. A stream from ztxCreate keeps some of its output ready
    ahead and does its next lump early, in a call whose thread's render deadline
    (qfl::RenderDeadline) leaves time for it, or late, once its output asks for it: so the lumps of
    many streams go to the blocks that have room. One from ztxCreateWaiting is fed in step. */

/** The lowest and highest pitch, time and formant ratio: within them the shifter's hops stay in
    their working range, ratios may jump anywhere from one call to the next, and a stream's start
    needs a bounded amount of input. */
inline constexpr double ztxMinRatio = 1.0 / 8.0;
inline constexpr double ztxMaxRatio = 8.0;

extern "C"
{
    typedef struct QFShifterKitInstance QFShifterKitInstance;

    /** Fills numSamples samples of each of the instance's channels; returns how many it wrote (the
        kit takes only those: 0 means the input has run dry). Non-finite samples are taken as 0. */
    typedef int (*ztxPullCallback) (float* const* channels, int numSamples, void* user);

    enum
    {
        /** First mode argument: streaming (real-time) processing. */
        ztxModeStreaming = 201,
        /** Second mode argument: the finer engine (exact pitch, longer analysis). */
        ztxQualityFine = 300,
        /** Second mode argument: the fast engine (exact pitch and time, formants moving with the
            pitch, at about a tenth of the fine one's cost). */
        ztxQualityFast = 301,

        ztxPropertyPitch = 100,
        ztxPropertyTimeRatio = 101,
        ztxPropertyFormantRatio = 102,
        ztxPropertyBlockSize = 104,

        ztxMaxChannels = 2,
        /** The largest block an instance pulls at once (property 104 is limited to it). */
        ztxMaxBlockSize = 512,

        /** A stream pulls at most this many input samples per output sample: twice what the
            lowest time ratio needs, so a stream that fell behind catches up. */
        ztxMaxInputPerOutput = 16,
        /** What a stream may pull at once: its start (usual ratios start at once; a far higher or
            lower pitch as soon as its lookahead has been pulled), or a lump the stretcher asks. */
        ztxStartInput = 4096,

        ztxOk = 0,
        ztxRefused = -1,
        /** From ztxProcess: the stream has stopped for good (its output is silent from now on). */
        ztxStalled = -2
    };

    /** Message thread: owner's voices may run up to streams streams of channels at rate at once (0
        withdraws the owner). Of each quality the kit keeps as many ready as the owners at that rate
        may run together beside their streams running, within the quality's prepared bound and the
        capacity of a reserve (QFShifterKitPool::fineCapacity and fastCapacity, 128 and 256) and,
        of the fast quality, fastPerOwner (64) for each owner,
        building the first few before it returns and the rest in the background, with a few spares
        while a demand stands, and lets instances nobody needs go: once every owner has withdrawn
        the kit keeps none. Allocates. */
    void ztxSetDemand (const void* owner, int channels, float rate, int streams);
    /** Any thread, the audio thread included (lock-free and allocation-free: it only stores the
        value): the most instances of quality the process keeps ready at a rate, within 0 and the
        capacity. The background builder follows it within its poll, building or letting go. By
        default 16 for the fine quality and 64 for the fast one. An unknown quality is ignored. */
    void ztxSetPreparedBound (int quality, int streams);
    /** Takes one of the instances of the quality built for owner's demand and resets it: pitch, time
        ratio and formant ratio 1, the block ztxMaxBlockSize. Null when the modes or channels are not
        the kit's, owner has announced no demand or none of those instances is free. */
    QFShifterKitInstance* ztxCreate (const void* owner, int mode, int quality, int channels, float rate,
                                     ztxPullCallback pull, void* user);
    /** For offline rendering, where every note must shift and the render may wait; never called by
        a real-time audio thread (it may sleep). As ztxCreate, but when owner (which has announced a
        demand) has no free instance of the quality, it has one built beyond the bound, within the
        capacity, and waits up to waitMs for it (or, at the capacity, for one to be given back).
        Null when none came in time. Its stream is fed in step with its output, so that a render is
        the same every time; one from ztxCreate may be fed a little ahead (less than a block), so
        that streams started together spread their work over different calls. */
    QFShifterKitInstance* ztxCreateWaiting (const void* owner, int mode, int quality, int channels, float rate,
                                            ztxPullCallback pull, void* user, int waitMs);
    /** ztxOk, or ztxRefused for an unknown property or a value that is not finite and above 0.
        Ratios outside ztxMinRatio..ztxMaxRatio are taken as the nearest end. */
    int ztxSetProperty (QFShifterKitInstance* instance, int property, double value);
    /** Writes numSamples samples to each output channel, pulling input (with the given user data)
        as needed within the call's work bound. Returns how many of them are the shifter's output
        (the rest is silence: the stream is starting or fell behind), or ztxStalled. */
    int ztxProcess (float* const* outputs, int numSamples, QFShifterKitInstance* instance, void* user);
    /** Any one thread at a time that owns the stream (another than the audio thread, typically):
        primes the instance at the properties set and drops the shifter's start delay now, pulling
        (with the given user data) what that needs (up to its first output), so that the next
        ztxProcess gives output from the stream's first sample at the cost of a steady call. Like
        the other calls it allocates nothing: the work it takes off the audio thread is the start's
        processing. ztxOk, ztxStalled, or ztxRefused for null. */
    int ztxStartAhead (QFShifterKitInstance* instance, void* user);
    /** Gives the instance back to the kit; null is allowed. */
    void ztxDestroy (QFShifterKitInstance* instance);

    /** A record of one call, for observers. */
    typedef enum
    {
        ztxCallCreate,
        ztxCallSetProperty,
        ztxCallProcess,
        ztxCallDestroy
    } ztxCallKind;

    typedef struct
    {
        ztxCallKind kind;
        const QFShifterKitInstance* instance;
        int mode, quality, channels;
        float rate;
        int property;
        double value;
        int numSamples;
    } ztxCall;

    typedef void (*ztxCallObserver) (const ztxCall* call, void* user);

    /** Every following call is reported to the observer, on the calling thread, until it is
        replaced; null stops the reports. Meant for diagnostics and tests. */
    void ztxSetCallObserver (ztxCallObserver observer, void* user);
}
