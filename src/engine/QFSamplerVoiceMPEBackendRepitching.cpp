/*
 * Plays a repitched sample through a chain that works by pulling: renderNextBlock asks the output
 * resampler for samples, which asks the shifter, which asks the work-rate resampler, which reads
 * the sample through pull. prepare sets the chain up for one note; awaitsStart then decides,
 * before each render, whether the shifter is started in the render call, by a worker, or replaced
 * by a cheaper way of playing. The atomic startTicket packs a note generation with a state and
 * says which thread may touch the chain, so ownership changes hands by exchanging that one word.
 * Pitch and stretch changes that come while a worker owns the chain are only stored, and handOver
 * sends them. endNote withdraws whatever is pending, and the destructor and prepareResources also
 * wait until no worker can reach this object.
 */
#include "engine/QFSamplerVoiceMPEBackendRepitching.h"

#include "core/qfl/RealtimeWorkers.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSamplerVoiceMPEBackendResampling.h"
#include "engine/QFShifterStartBudget.h"
#include "engine/QFShifterStartWorkers.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFilePool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

// The members are initialised in their declaration order, which this chain needs: the shifter
// binds to toWorkRate, and toOutputRate dereferences the shifter pointer.
QFSamplerVoiceMPEBackendRepitching::QFSamplerVoiceMPEBackendRepitching (bool formantCompensation)
    : shifter (std::make_unique<Shifter> (toWorkRate)),
      toOutputRate (std::make_unique<QFResampler> (*shifter, QFResampler::Pulling::asNeeded)),
      formant (formantCompensation)
{
}

QFSamplerVoiceMPEBackendRepitching::~QFSamplerVoiceMPEBackendRepitching()
{
    endNote();
    // A withdrawn job can still sit in the workers' queue with a pointer to this object, so
    // stopping the note is not enough before the members go.
    waitForStartWorkers();
    // The second resampler reads the shifter, the shifter the first resampler: undo in that order.
    toOutputRate.reset();
    shifter.reset();
}

void QFSamplerVoiceMPEBackendRepitching::prepareResources (double rate)
{
    // The resamplers prepare the reader through them: the last note's sound may be gone by now.
    endNote();
    waitForStartWorkers();
    // submitStart asks for the start workers on the audio thread; asking for the instances here
    // first keeps a first use off that thread.
    QFShifterStartWorkers::getInstance();
    qfl::RealtimeWorkers::getInstance();
    QFShiftedStreamBudget::publishPreparedBound();
    sound = nullptr;
    outputRate = rate;

    toWorkRate.setRatio (1.0);
    toOutputRate->setRatio (1.0);
    toOutputRate->prepare();
    shifter->prepareToPlay (shifterBlockSize, std::min (rate, maxWorkRate));
    prepareToPlay (shifterBlockSize, rate);
}

void QFSamplerVoiceMPEBackendRepitching::prepare (QFSamplerSound* soundToPlay, int entryIndex, int blockSize,
                                                  double rate)
{
    // The caller must have found the source free. If a worker still held the chain, endNote would
    // return without stopping the shifter, and the lines below would change a chain the worker is
    // using.
    endNote();
    sound = soundToPlay;
    sampleIndex = entryIndex;
    outputRate = rate;

    const auto* entry = findEntry();
    fileRate = entry != nullptr ? entry->handle->getSampleRate() : rate;
    if (! std::isfinite (fileRate) || fileRate <= 0.0)
        fileRate = rate;
    // The work rate is the lowest of the three, so the shifter never processes more samples than
    // the file or the output has. A 96000 Hz file at 48000 Hz output works at 48000, with an input
    // ratio of 2 and an output ratio of 1; a 44100 Hz file works at 44100, with an input ratio of
    // 1 and an output ratio of about 0.92.
    workRate = std::min ({ fileRate, rate, maxWorkRate });
    timeRatio = 1.0;
    speed = 1.0;
    pitch = 1.0;
    tailLeft = -1;

    // The resamplers hold their buffers; here they only forget the last note.
    toWorkRate.setRatio (limitRatio (fileRate / workRate));
    toWorkRate.flush();
    toOutputRate->setRatio (limitRatio (workRate / rate));
    toOutputRate->flush();

    // These match a stream that has been sent nothing, so that later comparisons with them find
    // only real changes.
    sentPitch = 1.0;
    sentStretch = 1.0;
    startWaited = 0;
    pitchSentByStart = false;
    startsInNextRender = false;
    // The new generation makes this note's tickets differ from those of any job still queued for
    // an earlier note, so such a job finds no match and does nothing.
    const auto generation = (startTicket.load (std::memory_order_relaxed) >> stateBits) + 1;
    if (startShifter())
    {
        shifter->setProperty (ztxPropertyBlockSize, (double) shifterBlockSize);
        // Relaxed order is enough: no worker acts on a wanted ticket. The release store in
        // submitStart is what publishes the chain.
        startTicket.store (makeTicket (generation, StartState::wanted), std::memory_order_relaxed);
    }
    else
        startTicket.store (makeTicket (generation, StartState::none), std::memory_order_relaxed);
    prepareToPlay (blockSize, fileRate);
}

bool QFSamplerVoiceMPEBackendRepitching::startShifter()
{
    const auto* owner = shifterOwnerOf (*sound->pool);
    const bool offline = rendersOffline();
    const int quality = QFShiftedStreamBudget::chooseQuality (offline);
    if (quality == QFShiftedStreamBudget::noShifter)
        return false;
    // The last argument lets the call wait for an instance, which happens only offline. The fast
    // retry below never waits, and a failed fast start is not tried again, so the note then plays
    // unshifted.
    if (shifter->start (owner, workRate, quality, offline))
        return true;
    // No fine shifter free: the fast one keeps the note's length.
    return quality == ztxQualityFine && shifter->start (owner, workRate, ztxQualityFast, false);
}

bool QFSamplerVoiceMPEBackendRepitching::isShifting() const noexcept
{
    return shifter->isRunning();
}

int QFSamplerVoiceMPEBackendRepitching::getShiftQuality() const noexcept
{
    // The chain belongs to a start worker until the hand-over.
    return isChainWithWorkers() ? 0 : shifter->getQuality();
}

//==================================================================================================
void QFSamplerVoiceMPEBackendRepitching::setPitch (double ratio)
{
    pitch = ratio;
    // A start with the workers takes the pitch at the hand-over.
    if (isChainWithWorkers())
        return;
    // The exchange clears the flag whatever the ratio is, so one call at most is skipped after a
    // hand-over. A different ratio falls through and is sent.
    if (std::exchange (pitchSentByStart, false) && ratio == sentPitch)
        return;
    if (! shifter->isRunning())
    {
        applyUnshiftedPitch();
        return;
    }
    sendPitch (ratio);
}

void QFSamplerVoiceMPEBackendRepitching::sendPitch (double ratio)
{
    // In formant mode the two ratios cancel out: a pitch of 2.0 goes with a formant ratio of 0.5.
    shifter->setProperty (ztxPropertyPitch, ratio);
    if (formant)
        shifter->setProperty (ztxPropertyFormantRatio, 1.0 / ratio);
    sentPitch = ratio;
}

void QFSamplerVoiceMPEBackendRepitching::applyUnshiftedPitch()
{
    // Without a shifter the pitch is made by reading faster or slower, which also changes the
    // length: with equal file and work rates, a pitch of 2.0 reads two file samples per work
    // sample and the note lasts half as long.
    toWorkRate.setRatio (limitRatio (fileRate / workRate * pitch));
}

double QFSamplerVoiceMPEBackendRepitching::limitRatio (double ratio) noexcept
{
    // A file rate far from the output rate (or a broken one) would have the resampler read
    // millions of samples per piece.
    return std::clamp (ratio, QFSamplerVoiceMPEBackendResampling::minRatio,
                       QFSamplerVoiceMPEBackendResampling::maxRatio);
}

void QFSamplerVoiceMPEBackendRepitching::setTimeRatio (double ratio)
{
    // A new note begins at 1.0, as its stream does, so a first call with 1.0 rightly sends
    // nothing.
    if (juce::approximatelyEqual (ratio, timeRatio))
        return;
    timeRatio = ratio;
    sendStretch();
}

void QFSamplerVoiceMPEBackendRepitching::setSpeed (double value)
{
    if (juce::approximatelyEqual (value, speed))
        return;
    speed = value;
    sendStretch();
}

void QFSamplerVoiceMPEBackendRepitching::sendStretch()
{
    // The values are already stored by the callers. handOver compares them with sentStretch and
    // sends them once the chain is back.
    if (isChainWithWorkers() || ! shifter->isRunning())
        return;
    shifter->setProperty (ztxPropertyTimeRatio, timeRatio * speed);
    sentStretch = timeRatio * speed;
}

//==================================================================================================
void QFSamplerVoiceMPEBackendRepitching::renderNextBlock (const juce::AudioSourceChannelInfo& info)
{
    // A worker may finish between awaitsStart and this call, so the chain is taken back here too,
    // before anything reads it.
    if (isStartReady())
        handOver();
    if (isStartAway())
    {
        info.clearActiveBufferRegion();
        return;
    }
    // Reached when the note is rendered without awaitsStart. Clearing the state keeps a later
    // awaitsStart from handing a stream that is already rendering to a worker.
    if (currentState() == StartState::wanted)
        startTicket.store (withState (startTicket.load (std::memory_order_relaxed), StartState::none),
                           std::memory_order_relaxed);
    // This must come before the render below, which pulls from the stream. The exchange makes the
    // start happen once, and its cost is measured for the budget.
    if (std::exchange (startsInNextRender, false))
        QFShifterStartBudget::measure (shifter->getQuality(), [this] { shifter->startAhead(); });
    toOutputRate->render (info);
    // The qualified call asks the reader alone; this class's own isPlaying would also count the
    // tail that followTail is about to measure.
    if (! QFSamplerVoiceMPEBackend::isPlaying())
        followTail (info);
}

void QFSamplerVoiceMPEBackendRepitching::followTail (const juce::AudioSourceChannelInfo& info)
{
    // Without a shifter nothing is held back, so the note ends with the region.
    if (! shifter->isRunning())
    {
        tailLeft = 0;
        return;
    }

    // The countdown is set up in the first block after the reader ends, and that block already
    // counts: at 48000 Hz it begins at 48000 samples, which 480-sample blocks use up in 100 calls.
    if (tailLeft < 0)
        tailLeft = (int) (maxTailSeconds * outputRate);
    tailLeft = std::max (0, tailLeft - info.numSamples);

    // The loudest channel decides, so one channel that still sounds keeps the tail going.
    float level = 0.0f;
    for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
        level = std::max (level, info.buffer->getMagnitude (channel, info.startSample, info.numSamples));
    // A stream still making its start has not given its first sample yet: its silence is no tail.
    if (level < silenceLevel && shifter->hasGivenOutput())
        tailLeft = 0;
}

bool QFSamplerVoiceMPEBackendRepitching::isPlaying() const noexcept
{
    // The reader and the shifter belong to the worker until the hand-over.
    if (isChainWithWorkers())
        return currentState() != StartState::abandoned;
    // A tailLeft of -1 also counts as playing: it means that followTail has not yet seen the
    // region end. A stalled shifter ends the note in either case.
    return (QFSamplerVoiceMPEBackend::isPlaying() || tailLeft != 0) && ! shifter->hasStalled();
}

void QFSamplerVoiceMPEBackendRepitching::endNote()
{
    // When a worker is priming, stopping here would destroy the stream under it; the worker then
    // stops the shifter itself in primeIfQueued.
    if (withdrawStart())
        shifter->stop();
}

//==================================================================================================
std::uint64_t QFSamplerVoiceMPEBackendRepitching::makeTicket (std::uint64_t generation, StartState state) noexcept
{
    // The state fills the low three bits. Generation 5 with queued (2) gives 5 * 8 + 2 = 42, and
    // stateOf masks 42 with 7 to get 2 back.
    return (generation << stateBits) | (std::uint64_t) state;
}

QFSamplerVoiceMPEBackendRepitching::StartState
QFSamplerVoiceMPEBackendRepitching::stateOf (std::uint64_t ticket) noexcept
{
    return (StartState) (ticket & ((1u << stateBits) - 1));
}

std::uint64_t QFSamplerVoiceMPEBackendRepitching::withState (std::uint64_t ticket, StartState state) noexcept
{
    return makeTicket (ticket >> stateBits, state);
}

QFSamplerVoiceMPEBackendRepitching::StartState QFSamplerVoiceMPEBackendRepitching::currentState() const noexcept
{
    // The acquire pairs with the worker's exchange to ready: a thread that sees ready also sees
    // what the worker wrote to the shifter and to sentPitch.
    return stateOf (startTicket.load (std::memory_order_acquire));
}

bool QFSamplerVoiceMPEBackendRepitching::isStartAway() const noexcept
{
    const auto state = currentState();
    return state == StartState::queued || state == StartState::running || state == StartState::abandoned;
}

bool QFSamplerVoiceMPEBackendRepitching::isStartReady() const noexcept
{
    return currentState() == StartState::ready;
}

bool QFSamplerVoiceMPEBackendRepitching::isChainWithWorkers() const noexcept
{
    return isStartAway() || isStartReady();
}

bool QFSamplerVoiceMPEBackendRepitching::isFree() const noexcept
{
    const auto state = currentState();
    // A queued start still counts as free, because no worker has touched the chain yet and
    // withdrawStart can take the ticket back.
    return state != StartState::running && state != StartState::abandoned;
}

bool QFSamplerVoiceMPEBackendRepitching::isFreeFor (const QFSamplerSound& nextSound) const noexcept
{
    if (isFree())
        return true;
    // The next sound's pool is asked, not this source's own sound, which belongs to the earlier
    // note and can be null after prepareResources.
    return nextSound.pool->rendersOffline() && waitOffline ([this] { return isFree(); });
}

template <typename Condition>
bool QFSamplerVoiceMPEBackendRepitching::waitOffline (Condition condition) noexcept
{
    // The steady clock keeps a change of the system time from stretching or cutting the wait.
    const auto giveUpAt = std::chrono::steady_clock::now() + maxOfflineStartWait;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > giveUpAt)
            return false;
        std::this_thread::yield();
    }
    return true;
}

bool QFSamplerVoiceMPEBackendRepitching::awaitsStart (int numSamples, double ratio) noexcept
{
    pitch = ratio;
    // A start that is ready early still waits for the lateness, so that every render is alike.
    const auto ticket = startTicket.load (std::memory_order_relaxed);
    const auto state = stateOf (ticket);
    if (state == StartState::none)
        return false;
    // Only the note's first call may start it in its block. Once it has waited, it keeps to the
    // lateness, and the budget is not asked here again.
    if (state == StartState::wanted && startWaited == 0
        && QFShifterStartBudget::startsInBlock (rendersOffline(), shifter->getQuality()))
    {
        startInRenderCall (ticket);
        return false;
    }
    // With blocks of 256 the calls at 0 and 256 waited samples return true, and the call at 512
    // tries to finish the start, so the note sounds 512 samples late.
    if (startWaited >= startLatenessSamples && finishStart())
        return false;
    // The state is read again because finishStart may have changed it. A wanted state here means
    // that the start was never queued or that the queue was full, so each call within the lateness
    // tries again.
    if (currentState() == StartState::wanted && startWaited < startLatenessSamples)
        submitStart (ticket);
    startWaited += numSamples;
    return true;
}

void QFSamplerVoiceMPEBackendRepitching::startInRenderCall (std::uint64_t ticket) noexcept
{
    // The chain stays with the note: the start is made where its first chunk renders, on a render
    // helper beside the other notes' or on this thread.
    startTicket.store (withState (ticket, StartState::none), std::memory_order_relaxed);
    // The state is now none, so later awaitsStart calls return at once and pitch changes go
    // straight to the shifter.
    startsInNextRender = true;
}

bool QFSamplerVoiceMPEBackendRepitching::submitStart (std::uint64_t ticket) noexcept
{
    // Published before the push: a worker may take the job at once.
    jobsInFlight.fetch_add (1, std::memory_order_relaxed);
    // Written before the release store below, so the worker that takes the ticket reads this
    // value. The worker must not read pitch itself, which the audio thread goes on changing.
    startPitch = pitch;
    const auto queued = withState (ticket, StartState::queued);
    startTicket.store (queued, std::memory_order_release);
    if (QFShifterStartWorkers::getInstance().submit ({ this, queued, qfl::ThreadScheduling::ofCallingThread() }))
        return true;
    // The push failed, so no worker knows of the job: the wanted ticket and the count can simply
    // be put back.
    startTicket.store (ticket, std::memory_order_relaxed);
    jobsInFlight.fetch_sub (1, std::memory_order_relaxed);
    return false;
}

bool QFSamplerVoiceMPEBackendRepitching::finishStart() noexcept
{
    // Live, the audio thread takes a finished start back and leaves any other to the workers or
    // to the unshifted chain; offline it runs or waits for the start.
    const bool offline = rendersOffline();
    const auto ticket = startTicket.load (std::memory_order_acquire);
    const auto state = stateOf (ticket);
    if (state == StartState::wanted || state == StartState::queued)
    {
        if (! offline)
        {
            // The note starts through the fast shifter in a block that has time for its start, so
            // that a burst of late notes spreads over blocks; one that has waited too long plays
            // unshifted, which needs no start.
            const bool fast = QFShifterStartBudget::startsInBlock (false, ztxQualityFast);
            // From 512 up to 2047 waited samples the note holds out for a block with time for a
            // fast start; from 2048 on it plays unshifted.
            if (! fast && startWaited < maxStartWaitSamples)
                return false;
            playWithoutItsStart (ticket, fast);
            // False only if a worker took the start first and is still priming it. If that worker
            // has finished by now, the state is ready, this returns true, and renderNextBlock does
            // the hand-over.
            return ! isStartAway();
        }
        // Offline a start that never reached the queue runs in the first render call, as without
        // workers; a queued one runs here.
        if (state == StartState::queued)
            primeIfQueued (ticket, false);
    }

    if (offline)
        waitOffline ([this] { return ! isStartAway(); });
    // Live, a start that a worker is priming ends up here and the note waits for another block;
    // offline this happens only when the wait ran out.
    if (isStartAway())
        return false;
    if (isStartReady())
        handOver();
    return true;
}

void QFSamplerVoiceMPEBackendRepitching::playWithoutItsStart (std::uint64_t ticket, bool fast) noexcept
{
    // A worker that took the start meanwhile keeps it, and the note waits for it.
    auto expected = ticket;
    // The exchange must succeed before the shifter is touched. Afterwards a job still in the queue
    // holds an outdated ticket and does nothing.
    if (! startTicket.compare_exchange_strong (expected, withState (ticket, StartState::none),
                                               std::memory_order_acq_rel))
        return;
    shifter->stop();
    QFShiftedStreamBudget::noteLateStart();
    // The fast shifter's start costs less than a fine one's: it is made in the next render call.
    if (fast && shifter->start (shifterOwnerOf (*sound->pool), workRate, ztxQualityFast, false))
    {
        // The new stream knows nothing of the old one's settings, so the block size, pitch and
        // stretch are sent again before its start. Nothing has pulled the chain yet, so the note
        // still begins at its first sample.
        shifter->setProperty (ztxPropertyBlockSize, (double) shifterBlockSize);
        sentPitch = 1.0;
        sentStretch = 1.0;
        sendPitch (pitch);
        if (timeRatio * speed != sentStretch)
            sendStretch();
        startsInNextRender = true;
        return;
    }
    applyUnshiftedPitch();
}

void QFSamplerVoiceMPEBackendRepitching::runStart (std::uint64_t queuedTicket) noexcept
{
    primeIfQueued (queuedTicket, true);
    // The last touch of this source.
    jobsInFlight.fetch_sub (1, std::memory_order_release);
}

void QFSamplerVoiceMPEBackendRepitching::primeIfQueued (std::uint64_t queuedTicket, bool onWorker) noexcept
{
    auto expected = queuedTicket;
    // The whole ticket is compared, not just the state. A job queued as 42 (generation 5) finds 40
    // after the note stopped, or 50 once the next note is queued, and leaves the chain alone in
    // both cases.
    if (! startTicket.compare_exchange_strong (expected, withState (queuedTicket, StartState::running),
                                               std::memory_order_acq_rel))
        return;

    {
        // Off the audio thread the callback lock does not keep the sound's entries still.
        std::shared_lock<std::shared_mutex> entriesHeld;
        if (onWorker && sound != nullptr)
            entriesHeld = std::shared_lock<std::shared_mutex> (sound->entriesLock);
        // The shared lock ends with this block, before the chain is marked ready, so it is held
        // only while priming reads the sound.
        primeAt (startPitch);
    }
    auto running = withState (queuedTicket, StartState::running);
    // Only withdrawStart changes a running ticket, so a failure here means abandoned. The strong
    // form matters: a spurious failure would stop the shifter of a note that is still playing.
    if (! startTicket.compare_exchange_strong (running, withState (queuedTicket, StartState::ready),
                                               std::memory_order_acq_rel))
    {
        // The note stopped meanwhile: its shifter goes back from here.
        shifter->stop();
        // This must come last: once the state is none the source counts as free, and a new note
        // may take the chain at once.
        startTicket.store (withState (queuedTicket, StartState::none), std::memory_order_release);
    }
}

void QFSamplerVoiceMPEBackendRepitching::primeAt (double ratio) noexcept
{
    // Only the pitch goes out before priming; a stretch set meanwhile is sent by handOver.
    if (ratio != sentPitch)
        sendPitch (ratio);
    QFShifterStartBudget::measure (shifter->getQuality(), [this] { shifter->startAhead(); });
}

bool QFSamplerVoiceMPEBackendRepitching::rendersOffline() const noexcept
{
    return sound != nullptr && sound->pool->rendersOffline();
}

void QFSamplerVoiceMPEBackendRepitching::handOver() noexcept
{
    // Relaxed order is enough, since the caller has already seen ready through an acquire load.
    startTicket.store (withState (startTicket.load (std::memory_order_relaxed), StartState::none),
                       std::memory_order_relaxed);
    if (! shifter->isRunning())
        return;
    // Set even when a newer pitch is sent just below. If the start was queued at 1.0 and the pitch
    // is now 1.5, 1.5 is sent here and the setPitch (1.5) that follows sends nothing.
    pitchSentByStart = true;
    if (pitch != sentPitch)
        sendPitch (pitch);
    if (timeRatio * speed != sentStretch)
        sendStretch();
}

bool QFSamplerVoiceMPEBackendRepitching::withdrawStart() noexcept
{
    auto ticket = startTicket.load (std::memory_order_acquire);
    for (;;)
    {
        const auto state = stateOf (ticket);
        if (state == StartState::abandoned)
            return false;
        const bool workerHasIt = state == StartState::running;
        // Done before the exchange, so that a worker in the middle of priming gets no more input
        // and lets go sooner. If it finishes first, the exchange fails and the next pass withdraws
        // a ready start instead.
        if (workerHasIt)
            shifter->stopPulling();
        const auto next = withState (ticket, workerHasIt ? StartState::abandoned : StartState::none);
        // A failed exchange reloads the ticket, so the state is judged afresh, for example when a
        // worker has just turned queued into running. True means that the caller owns the chain
        // and may stop the shifter, also when no start was pending.
        if (startTicket.compare_exchange_weak (ticket, next, std::memory_order_acq_rel))
            return ! workerHasIt;
    }
}

void QFSamplerVoiceMPEBackendRepitching::waitForStartWorkers() const noexcept
{
    // Both checks are needed: the count covers withdrawn jobs that still point to this source, the
    // state covers a chain that has not been let go. The acquire pairs with the release in
    // runStart.
    while (jobsInFlight.load (std::memory_order_acquire) > 0 || ! isFree())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

//==================================================================================================
int QFSamplerVoiceMPEBackendRepitching::pull (juce::AudioBuffer<float>& run)
{
    if (! QFSamplerVoiceMPEBackend::isPlaying())
    {
        run.clear();
        return 0;
    }
    getNextAudioBlock (juce::AudioSourceChannelInfo (&run, 0, run.getNumSamples()));
    // A run in which the region ends is reported with the reader's count of samples before the
    // end, not with its full length.
    return QFSamplerVoiceMPEBackend::isPlaying() ? run.getNumSamples() : getSamplesBeforeEnd();
}

//==================================================================================================
QFSamplerVoiceMPEBackendRepitching::Shifter::Shifter (QFResampler& source) : input (source) {}

QFSamplerVoiceMPEBackendRepitching::Shifter::~Shifter()
{
    stop();
}

void QFSamplerVoiceMPEBackendRepitching::Shifter::prepareToPlay (int, double)
{
    input.prepare();
}

void QFSamplerVoiceMPEBackendRepitching::Shifter::releaseResources()
{
    stop();
    input.flush();
}

bool QFSamplerVoiceMPEBackendRepitching::Shifter::start (const void* owner, double workRate, int streamQuality,
                                                         bool mayWait)
{
    // One Shifter holds one stream at a time, so a stream left over is given back and uncounted
    // first.
    stop();
    stalled = false;
    givenOutput = false;
    // A withdrawn start leaves this flag set; without the reset the new stream would get no input.
    pullingStopped.store (false, std::memory_order_relaxed);
    handle = mayWait ? ztxCreateWaiting (owner, ztxModeStreaming, streamQuality, numChannels, (float) workRate,
                                         &Shifter::pullInput, this, (int) maxOfflineStartWait.count())
                     : ztxCreate (owner, ztxModeStreaming, streamQuality, numChannels, (float) workRate,
                                  &Shifter::pullInput, this);
    if (handle == nullptr)
        return false;
    // Kept so that stop reports the same quality to the budget that is counted here. Failed starts
    // return earlier and are not counted.
    quality = streamQuality;
    QFShiftedStreamBudget::streamStarted (streamQuality);
    return true;
}

void QFSamplerVoiceMPEBackendRepitching::Shifter::startAhead()
{
    if (handle != nullptr && ztxStartAhead (handle, this) == ztxStalled)
        stalled = true;
}

void QFSamplerVoiceMPEBackendRepitching::Shifter::stop()
{
    // Several paths may stop the same stream; this check keeps it from being destroyed or counted
    // as ended twice.
    if (handle == nullptr)
        return;
    ztxDestroy (handle);
    handle = nullptr;
    QFShiftedStreamBudget::streamEnded (quality);
}

void QFSamplerVoiceMPEBackendRepitching::Shifter::setProperty (int property, double value)
{
    if (handle != nullptr)
        ztxSetProperty (handle, property, value);
}

void QFSamplerVoiceMPEBackendRepitching::Shifter::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (handle == nullptr)
    {
        input.render (info);
        return;
    }

    // When the buffer has fewer channels than the kit writes, the surplus pointers repeat its last
    // channel: for a mono buffer min (1, 0) gives channel 0.
    float* outputs[numChannels];
    for (int channel = 0; channel < numChannels; ++channel)
        outputs[channel] =
            info.buffer->getWritePointer (std::min (channel, info.buffer->getNumChannels() - 1), info.startSample);
    // A result of 0 leaves both flags alone, so givenOutput stays false while the stream is still
    // making its start, which followTail relies on.
    const int written = ztxProcess (outputs, info.numSamples, handle, this);
    if (written == ztxStalled)
        stalled = true;
    else if (written > 0)
        givenOutput = true;
}

int QFSamplerVoiceMPEBackendRepitching::Shifter::pull (juce::AudioBuffer<float>& run)
{
    // The run is always reported as full, even when the kit wrote less; the end of the note is
    // judged by followTail and hasStalled instead.
    getNextAudioBlock (juce::AudioSourceChannelInfo (&run, 0, run.getNumSamples()));
    return run.getNumSamples();
}

int QFSamplerVoiceMPEBackendRepitching::Shifter::pullInput (float* const* channels, int numSamples, void* user)
{
    auto& self = *static_cast<Shifter*> (user);
    // Checked before the input is touched, so each pull after stopPulling leaves the resampler and
    // the reader alone.
    if (self.pullingStopped.load (std::memory_order_acquire))
        return 0;
    // The view refers to the kit's own channel memory, so the resampler renders straight into it
    // without a copy.
    juce::AudioBuffer<float> view (channels, numChannels, numSamples);
    self.input.render (juce::AudioSourceChannelInfo (&view, 0, numSamples));
    return numSamples;
}
