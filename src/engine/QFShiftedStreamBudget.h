#pragma once

/** How many notes the process may play through the fine pitch shifter at once in real time, and
    what a note beyond that plays through instead.

    A fine stream costs several percent of a core, so that many of them would make the audio
    thread late. The shifted notes of a block render side by side on the render helpers
    (qfl::RealtimeWorkers) and the audio thread, all layers of a state in one batch per sub-block,
    so their time spreads over the helpers. A new note shifts finely while every fine stream, at
    the measured cost of one, stays within fineShare of the share of the helpers' time that the
    shifted streams may take (shiftedShare); beyond that it plays through the fast shifter, which
    keeps its pitch, its length and its tempo sync at a fraction of the cost (its formants follow
    the pitch), while every stream together stays within shiftedShare; past that budget too,
    resampled. The rest of the helpers' time is left for the audio thread's other work and for
    what the machine does beside it. On few cores the share is smaller, so that the streams still
    fit on the others while a helper is held up (shareWithAHelperAway).

    The costs are measured: every shifted render call reports the time it took on the thread that
    made it (a thread kept from its core makes streams look dearer, which the budget then heeds).
    Offline, and in a bounce that the host does not announce, every note shifts finely: the budget
    is for real time only.

    A stream's work comes in lumps: most of its calls cost next to nothing, and one in a few does
    a hop of its shifter, which at small blocks takes much of a block. The share of each thread's
    block that a block's shifted work may fill (QFShifterStartBudget::blockShare) holds only whole
    lumps, so the budget also measures the calls at their largest (the lump) and counts a stream
    at its mean over the part of that share that whole lumps fill at the calling thread's block
    length (lumpFill): at large blocks nearly all of it, at small ones less, and none once a lump
    is larger than the share, where the quality takes no new note. The shifter kit spreads the
    lumps over the blocks that have room for them (it feeds a stream ahead only within the render
    deadline), so a block meets about the streams' mean, in whole lumps. A lump that no stream of
    its quality has confirmed lately (the host's block size may have changed meanwhile) is taken
    as assumed again.

    All of it is lock-free and allocation-free, for any thread; the counts are process-wide,
    because the instances of a process share its cores. */
class QFShiftedStreamBudget
{
public:
    /** Of each helper's time, the share that every shifted stream together may take. */
    static constexpr double shiftedShare = 0.5;
    /** Of each thread's time, the share that every shifted stream together may take while one of
        the helpers is held up (kept from its core, or in one of its shifters' rare long calls):
        the others then render its part beside theirs. It bounds the streams on few cores only:
        with two helpers, the audio thread must still finish them alone. */
    static constexpr double shareWithAHelperAway = 0.8;
    /** Of all that, the share that the fine streams may take, so that notes beyond them still find
        room in the fast shifter, which costs a few times less: the notes of a big chord keep their
        length. */
    static constexpr double fineShare = 0.6;
    /** Of a thread's time, the share that the shifted streams take before one more helper joins
        in: a stream's work comes in bursts, so the threads of a batch wait for each other, and the
        fewer share it, the less time goes into waiting. */
    static constexpr double sharePerHelper = 0.25;
    /** What the streams are taken to cost, as a share of one core in real time, before they have
        been measured: a little above what they cost on the machines measured. */
    static constexpr double assumedFineCost = 0.08;
    static constexpr double assumedFastCost = 0.012;
    /** How much of the cost estimate a new measurement replaces: little, since a stream's render
        calls are mostly cheap and now and then dear (its shifter's work comes in lumps), and the
        estimate must hold their mean while a chord's notes are admitted on it. With a chord
        sounding the calls of its notes come by the thousand each second, so it still follows a
        change within a fraction of a second. */
    static constexpr double costWeight = 1.0 / 1024.0;
    /** What a stream's largest render call (its lump) is taken to take, in seconds, before one
        has been measured: about what one takes on the machines measured, within the share of a
        64-sample block at 48 kHz, so that notes there are measured at all. */
    static constexpr double assumedFineLumpSeconds = 0.0005;
    static constexpr double assumedFastLumpSeconds = 0.0004;
    /** A measured lump is taken as assumed again once no stream of its quality has rendered for
        this long. */
    static constexpr double lumpForgottenSeconds = 2.0;
    /** Fine shifters the process keeps ready at most, however many real time could take: each
        holds megabytes. */
    static constexpr int maxPreparedFine = 32;

    /** chooseQuality's answer for a note that plays resampled. */
    static constexpr int noShifter = 0;

    /** What a note started on. */
    enum class Outcome
    {
        fine,
        fast,
        resampled
    };

    /** Audio thread, at a shifted note's start: the shifter quality the note gets (the kit's
        ztxQualityFine or ztxQualityFast, or noShifter). Offline always the fine one. */
    static int chooseQuality (bool offline) noexcept;
    /** Audio thread, for a batch of shifted notes: how many render helpers' workers join in, for
        the streams running at their measured costs and the starts admitted to the block. Offline
        all of them, for speed. */
    static int workersFor (bool offline) noexcept;
    /** Any thread: a stream of quality started or ended. */
    static void streamStarted (int quality) noexcept;
    static void streamEnded (int quality) noexcept;
    /** Any thread: a render call of numSamples at rate through a shifter of quality took seconds. */
    static void noteRenderTime (int quality, double seconds, int numSamples, double rate) noexcept;
    /** Of the share of a thread's block of blockSeconds that its shifted work may fill, the part
        that whole lumps of lumpSeconds fill (0 to 1; 1 outside a block, or for lumps of no size). */
    static double lumpFill (double lumpSeconds, double blockSeconds) noexcept;
    /** Audio thread: a note in repitch mode started, on outcome. */
    static void noteStart (Outcome outcome) noexcept;
    /** Audio thread: a note's start came too late (the start workers were behind), so that it
        plays through the fast shifter or resampled after all. */
    static void noteLateStart() noexcept;

    /** Notes in repitch mode started on each outcome since the process started, and the fine ones
        among them whose start came too late. */
    struct NoteCounts
    {
        long fine = 0, fast = 0, resampled = 0, late = 0;
    };
    static NoteCounts getNoteCounts() noexcept;
    /** The cost of one stream of quality as now estimated, as a share of one core in real time. */
    static double getCost (int quality) noexcept;
    /** A stream's largest render call of quality as now estimated, in seconds. */
    static double getLumpSeconds (int quality) noexcept;
    static int getFineStreams() noexcept;
    static int getFastStreams() noexcept;
    /** The share of each render helper's time that the shifted streams running take, at their
        measured costs, in the calling thread's block. */
    static double getHelperLoad() noexcept;
    /** The most fine streams real time takes at present (at large blocks). */
    static int getFineBound() noexcept;
    /** The most fast streams real time takes at present (at large blocks, without fine ones). */
    static int getFastBound() noexcept;
    /** The helpers' time, in cores, that the shifted streams may take. */
    static double getShiftedCapacity() noexcept;
    /** Any thread: tells the shifter kit how many shifters of each quality to keep ready, when that
        changed (the measurements call it now and then). */
    static void publishPreparedBound() noexcept;

    /** For tests and diagnostics: the render calls of fine streams measured so far. */
    static unsigned getNumFineMeasurements() noexcept;

    /** For tests: the costs (and the lumps, in seconds) are taken as given and measurements leave
        them alone, until reset. */
    static void fixCostsForTests (double fineCost, double fastCost, double fineLumpSeconds = 0.0,
                                  double fastLumpSeconds = 0.0) noexcept;
    static void resetForTests() noexcept;

    QFShiftedStreamBudget() = delete;

private:
    /** The lump of quality as counted now: measured, or assumed when forgotten. */
    static double lumpOf (int quality) noexcept;
    /** What one stream of quality takes of the helpers' capacity in the calling thread's block:
        its mean cost over the share its lumps fill. */
    static double effectiveCost (int quality) noexcept;
    /** The load of the streams running in the calling thread's block, in cores, with one more of
        quality. */
    static double loadWithOneMore (int quality) noexcept;
};
