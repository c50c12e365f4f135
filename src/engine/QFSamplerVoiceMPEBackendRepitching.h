#pragma once

#include "engine/QFResampler.h"
#include "engine/QFSamplerVoiceMPEBackend.h"
#include "engine/QFShiftedStreamBudget.h"
#include "platform/QFShifterKit.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class QFSoundFilePool;

/** The playback source of sounds in repitch mode: the reader, a resampler to the work rate, the
    pitch and time shifter, and a resampler to the output rate. Pitch, time ratio and formant are
    set on the shifter, so tempo sync and the sound's speed act independently of pitch.

    The shifter's instance comes from the kit's reserve of the sound's instrument instance (built
    ahead, off the audio thread, for the demand its model announces) when a note starts, and goes
    back when the note ends. Its quality is the budget's choice (QFShiftedStreamBudget): the fine
    one while real time can take it, else the fast one; offline always the fine one, for which the
    audio thread then waits when none is free (at most maxOfflineStartWait). When the reserve has
    none free, the note still plays, pitched by the first resampler as in legacy mode (time ratio
    and formant then have no effect). At the region end the source keeps playing until the shifter has given out what it still held; a note whose
    shifter stalls (it could not keep up) ends.

    A note whose start the block's budget admits (QFShifterStartBudget: offline always, in real
    time while the block has time) sounds on its note-on sample: the start is made in the note's
    first render call, before its first chunk, on whichever thread renders it (a render helper,
    beside the other notes' starts and chunks). A start beyond the budget goes the workers' way
    (QFShifterStartWorkers): awaitsStart hands it over and the voice waits, silent,
    for startLatenessSamples, then plays from the note's first sample; pitch and stretch changes
    that arrived meanwhile are sent at the hand-over. The lateness is the same in every render
    while the workers keep up. A start no worker has taken by then (they are behind, or their
    queue was full) plays through the fast shifter, whose start the note's next render call makes
    once a block has time for it (unshifted after maxStartWaitSamples, or when none is free), and
    one a worker is priming waits on. When the host renders
    offline, every start is admitted in its block, so that a bounce is the same every time. While a
    worker has it, the worker owns the whole chain (shifter, first resampler, reader); the start's
    ticket (a generation and a state, handed over with acquire and release) says who owns it, so
    that a worker never touches a note that was stopped or replaced meanwhile. A source rendered
    without awaitsStart starts its shifter in its first render call, on the calling thread.

    Pitch limits: the shifter holds pitch and time ratios within ztxMinRatio..ztxMaxRatio, so a
    note asking for more plays at the nearest of them. Every resampling ratio follows the legacy
    source's rule: the first resampler reads at most QFSamplerVoiceMPEBackendResampling::maxRatio
    file samples per work sample (a file far above the work rate plays slower and lower), and
    without a shifter a note holds the pitch at which it reaches that ratio. */
class QFSamplerVoiceMPEBackendRepitching : public QFSamplerVoiceMPEBackend, private QFResampler::Input
{
public:
    /** The shifter never works above this rate. */
    static constexpr double maxWorkRate = 96000.0;
    /** The largest block the shifter pulls at once (its property 104). */
    static constexpr int shifterBlockSize = 512;
    /** A shifted note whose start goes to the workers sounds this many output samples after its
        note-on (a block at usual sizes): the time its start takes on a worker, with room for a few
        starts at once. */
    static constexpr int startLatenessSamples = 512;
    /** Past its lateness, a note whose start no worker has taken starts through the fast shifter
        in the first block that has time for the start; once it has waited this long, unshifted. */
    static constexpr int maxStartWaitSamples = 4 * startLatenessSamples;
    /** Offline, the longest the audio thread waits for a worker's start or for a worker to let go of
        a stopped note's chain: far more than a start takes, so that every bounce is alike. */
    static constexpr std::chrono::milliseconds maxOfflineStartWait { 2000 };
    /** After the region end, the shifter's output is followed for at most this long. */
    static constexpr double maxTailSeconds = 1.0;
    /** Output below this level counts as the shifter's tail having ended. */
    static constexpr float silenceLevel = 1.0e-5f;

    /** The owner under which the kit keeps the shifters of one instrument instance: its sound-file
        pool, which every sound of the instance holds. */
    static const void* shifterOwnerOf (const QFSoundFilePool& filePool) noexcept { return &filePool; }

    explicit QFSamplerVoiceMPEBackendRepitching (bool formant);
    ~QFSamplerVoiceMPEBackendRepitching() override;

    void prepareResources (double outputRate) override;
    void prepare (QFSamplerSound* sound, int sampleIndex, int blockSize, double outputRate) override;
    /** Sends the pitch (and in formant mode B the formant ratio 1 / pitch) to the shifter. */
    void setPitch (double ratio) override;
    /** Sends the stretch (time ratio x speed) when the time ratio changed. */
    void setTimeRatio (double ratio) override;
    /** Sends the stretch (speed x time ratio) when the speed changed. */
    void setSpeed (double value) override;
    void renderNextBlock (const juce::AudioSourceChannelInfo& info) override;
    void endNote() override;
    bool isPlaying() const noexcept override;
    /** Audio thread, before rendering numSamples at pitch ratio: starts a new note (at that pitch)
        within the block when its budget allows, else hands the start to the workers, and says
        whether the voice still waits for it (true: render nothing yet). A full queue tries again
        at the next call. */
    bool awaitsStart (int numSamples, double ratio) noexcept override;
    /** True from a worker's finishing the note's start until the audio thread takes it back. */
    bool isStartReady() const noexcept;
    /** False while a worker still holds the chain of a note that was stopped: a new note then
        plays through another source. */
    bool isFree() const noexcept;
    /** Audio thread, for a new note: true when the source is free. Offline it waits at most
        maxOfflineStartWait for a worker to let go of a stopped note's chain; in real time it does
        not wait. */
    bool isFreeFor (const QFSamplerSound& nextSound) const noexcept;
    /** Start worker: primes the shifter of the note whose ticket was queued, unless that note was
        stopped or replaced meanwhile. */
    void runStart (std::uint64_t queuedTicket) noexcept;

    /** Formant mode B: the voice sets it for every note (the source is made once per voice). */
    void setFormant (bool shouldCompensateFormant) noexcept { formant = shouldCompensateFormant; }
    bool getFormant() const noexcept { return formant; }
    /** The rate the shifter works at for the current note. */
    double getWorkRate() const noexcept { return workRate; }
    /** False when the note plays without a shifter instance. */
    bool isShifting() const noexcept;
    int getShiftQuality() const noexcept override;
    bool makesItsStartInNextRender() const noexcept override { return startsInNextRender; }
    /** The ratios of the two resamplers, as set for the current piece. */
    double getInputRatio() const noexcept { return toWorkRate.getRatio(); }
    double getOutputRatio() const noexcept { return toOutputRate->getRatio(); }

    /** The shifter stage: one instance of the pitch and time kit that pulls its input (the first
        resampler) through the kit's callback; the second resampler reads it as it renders. */
    class Shifter : public juce::AudioSource, public QFResampler::Input
    {
    public:
        explicit Shifter (QFResampler& input);
        ~Shifter() override;

        /** Message thread: readies the input. */
        void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
        /** Gives the instance back and forgets the input. */
        void releaseResources() override;
        /** The kit's output, or the input unshifted when there is no instance. */
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

        /** Audio thread: a new stream of quality at the work rate from owner's reserve, counted by
            the budget; false when the kit had no instance. Offline (mayWait) a missing instance is
            built while the call waits, at most maxOfflineStartWait. */
        bool start (const void* owner, double workRate, int quality, bool mayWait);
        /** The quality of the running stream; 0 without one. */
        int getQuality() const noexcept { return handle != nullptr ? quality : 0; }
        /** The thread owning the stream: primes it and drops its start delay now. */
        void startAhead();
        /** Any thread: a stopped note's start pulls no more input. */
        void stopPulling() noexcept { pullingStopped.store (true, std::memory_order_release); }
        void stop();
        void setProperty (int property, double value);
        bool isRunning() const noexcept { return handle != nullptr; }
        /** The kit stopped the stream for good: it could not keep up or its output broke down. */
        bool hasStalled() const noexcept { return stalled; }
        /** The stream has given its first sample (it is past its start). */
        bool hasGivenOutput() const noexcept { return givenOutput; }

        /** The second resampler's read: the run rendered at once. */
        int pull (juce::AudioBuffer<float>& run) override;

    private:
        static int pullInput (float* const* channels, int numSamples, void* user);

        QFResampler& input;
        QFShifterKitInstance* handle = nullptr;
        int quality = 0;
        bool stalled = false;
        bool givenOutput = false;
        std::atomic<bool> pullingStopped { false };

        JUCE_DECLARE_NON_COPYABLE (Shifter)
    };

private:
    /** Who holds the chain of the current note's start; kept in the ticket's low bits. */
    enum class StartState : std::uint64_t
    {
        /** No start pending: the audio thread owns the chain. */
        none,
        /** The note has a shifter that has not started: the audio thread owns the chain. */
        wanted,
        queued,
        /** A worker owns the chain. */
        running,
        /** The worker has finished: the audio thread takes the chain back at its next call. */
        ready,
        /** The note stopped while a worker held the chain; the worker gives the shifter back. */
        abandoned
    };
    static constexpr int stateBits = 3;

    static std::uint64_t makeTicket (std::uint64_t generation, StartState state) noexcept;
    static StartState stateOf (std::uint64_t ticket) noexcept;
    static std::uint64_t withState (std::uint64_t ticket, StartState state) noexcept;
    StartState currentState() const noexcept;
    /** The start is with the workers (queued, running or abandoned). */
    bool isStartAway() const noexcept;
    /** The start is with the workers or finished by them: the audio thread has not taken the
        chain back, so it sends the shifter nothing. */
    bool isChainWithWorkers() const noexcept;
    /** Takes a finished start back and sends what changed while it ran. */
    void handOver() noexcept;
    /** Once the lateness has passed: takes the start back; false when the note must wait on for a
        worker that has it. A start no worker has taken plays unshifted in real time and runs here
        offline, where the audio thread also waits (at most maxOfflineStartWait) for a worker's. */
    bool finishStart() noexcept;
    /** Real time, for a start no worker has taken: the note plays through the fast shifter (when
        fast), started in its next render call, or unshifted when none is free. */
    void playWithoutItsStart (std::uint64_t ticket, bool fast) noexcept;
    /** Waits at most maxOfflineStartWait for the condition; false when it still does not hold. */
    template <typename Condition>
    static bool waitOffline (Condition condition) noexcept;
    /** Audio thread, for a start the block's budget admits: it is made in the note's next render
        call, before its first chunk, wherever that renders. */
    void startInRenderCall (std::uint64_t ticket) noexcept;
    /** Hands the start to the workers; false (the start still wanted) when their queue is full. */
    bool submitStart (std::uint64_t ticket) noexcept;
    /** The thread owning the chain: primes the shifter at the pitch ratio and drops its start
        delay, measuring what that costs. */
    void primeAt (double ratio) noexcept;
    /** The host renders offline: the audio thread may wait for the workers. */
    bool rendersOffline() const noexcept;
    /** Primes the start of the queued ticket, unless it was taken, stopped or replaced meanwhile.
        On a worker it holds the sound's entriesLock (shared) while it reads the sound. */
    void primeIfQueued (std::uint64_t queuedTicket, bool onWorker) noexcept;
    /** Withdraws a pending start; false when the worker keeps the chain until it has finished. */
    bool withdrawStart() noexcept;
    /** Off the audio thread: waits until no worker holds or will look at this source. */
    void waitForStartWorkers() const noexcept;
    void sendPitch (double ratio);
    void sendStretch();
    void applyUnshiftedPitch();
    static double limitRatio (double ratio) noexcept;
    void followTail (const juce::AudioSourceChannelInfo& info);

    /** Starts the note's shifter at the quality the budget gives it; false without one. */
    bool startShifter();

    /** The first resampler's read of the sample reader, in runs (as the legacy source reads it). */
    int pull (juce::AudioBuffer<float>& run) override;
    bool hasEnded() const noexcept override { return ! QFSamplerVoiceMPEBackend::isPlaying(); }

    QFResampler toWorkRate { *this };
    std::unique_ptr<Shifter> shifter;
    std::unique_ptr<QFResampler> toOutputRate;
    bool formant;
    double timeRatio = 1.0;
    double speed = 1.0;
    double pitch = 1.0;
    double fileRate = 0.0;
    double workRate = 0.0;
    double outputRate = 0.0;
    /** Output samples the shifter may still give after the region end; -1 before the end. */
    int tailLeft = -1;
    /** What the shifter was last sent, so that the hand-over sends only what changed. */
    double sentPitch = 1.0;
    double sentStretch = 1.0;
    /** The pitch the start was handed over with: the worker reads it, the audio thread only
        writes it before the hand-over. */
    double startPitch = 1.0;
    /** The first setPitch after a hand-over repeats what the start was sent: it sends nothing. */
    bool pitchSentByStart = false;
    /** Output samples the current note has waited for its start. */
    int startWaited = 0;
    /** The note's start, admitted in its block, is made in the next render call. */
    bool startsInNextRender = false;
    std::atomic<std::uint64_t> startTicket { 0 };
    /** Jobs queued for this source whose worker is still to look at them or is looking now. */
    std::atomic<int> jobsInFlight { 0 };
};
