#pragma once

#include <atomic>

/** How many notes the process may play through the fine pitch shifter at once in real time, and
    what a note beyond that plays through instead.

    A fine stream costs several percent of a core, so that many of them would make the audio
    thread late. The voices of one synthesiser render their shifted notes side by side, on the
    render helpers (qfl::RealtimeWorkers) and on the audio thread, one note on each: a batch of n
    fine notes over h helpers takes ceil (n / h) notes' time, and a block renders the batches of
    its synthesisers one after another. A new note shifts finely while the chain of batches, at
    the measured cost of a fine stream, stays within blockShare of the block, and while every fine
    and fast stream together stays within coreShare of the helpers' time. A note beyond that
    plays through the fast shifter, which keeps its pitch, its length and its tempo sync at a
    fraction of the cost (its formants follow the pitch); past that budget too, resampled.

    The costs are measured: every shifted render call reports the time it took on the thread that
    made it (a thread kept from its core makes streams look dearer, which the budget then
    heeds). Offline, and in a bounce that the host does not announce, every note shifts finely:
    the budget is for real time only.

    All of it is lock-free and allocation-free, for any thread; the counts are process-wide,
    because the instances of a process share its cores. */
class QFShiftedStreamBudget
{
public:
    /** Of each block, the share that the chain of fine batches may take. */
    static constexpr double blockShare = 0.5;
    /** Of each helper's time, the share that every shifted stream together may take. */
    static constexpr double coreShare = 0.7;
    /** What the streams are taken to cost, as a share of one core in real time, before they have
        been measured: a little above what they cost on the machines measured. */
    static constexpr double assumedFineCost = 0.08;
    static constexpr double assumedFastCost = 0.006;
    /** How much of the cost estimate a new measurement replaces. */
    static constexpr double costWeight = 1.0 / 64.0;
    /** Fine shifters kept ready for each instance at most, however many real time could take:
        each holds megabytes. */
    static constexpr int maxPreparedFine = 32;

    /** The voices rendered in one batch: one synthesiser's. */
    class Group
    {
    public:
        int getFineStreams() const noexcept { return fineStreams.load (std::memory_order_relaxed); }

    private:
        friend class QFShiftedStreamBudget;
        std::atomic<int> fineStreams { 0 };
    };

    /** What a note started on. */
    enum class Outcome
    {
        fine,
        fast,
        resampled
    };

    /** chooseQuality's answer for a note that plays resampled. */
    static constexpr int noShifter = 0;

    /** Audio thread, at a shifted note's start: the shifter quality the note gets (the kit's
        ztxQualityFine or ztxQualityFast, or noShifter). Offline always the fine one. */
    static int chooseQuality (const Group& group, bool offline) noexcept;
    /** Any thread: a stream of quality started or ended among group's voices. */
    static void streamStarted (Group& group, int quality) noexcept;
    static void streamEnded (Group& group, int quality) noexcept;
    /** Any thread: a render call of numSamples at rate through a shifter of quality took seconds. */
    static void noteRenderTime (int quality, double seconds, int numSamples, double rate) noexcept;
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
    static int getFineStreams() noexcept;
    static int getFastStreams() noexcept;
    /** The most fine streams real time takes at present, when they spread evenly over the helpers. */
    static int getFineBound() noexcept;
    /** Any thread: tells the shifter kit how many fine shifters to keep ready per instance, when
        that changed (the measurements call it now and then). */
    static void publishPreparedBound() noexcept;

    /** For tests: the costs are taken as given and measurements leave them alone, until reset. */
    static void fixCostsForTests (double fineCost, double fastCost) noexcept;
    static void resetForTests() noexcept;

    QFShiftedStreamBudget() = delete;

private:
    static int countHelpers() noexcept;
    static bool admitsFine (const Group& group, int helpers) noexcept;
    static bool admitsFast (int helpers) noexcept;
};
