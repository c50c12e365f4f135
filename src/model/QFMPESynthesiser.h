#pragma once

#include "core/qfl/MessageThreadDelivery.h"
#include "model/QFMPEInstrument.h"
#include "model/QFSoundingVoices.h"
#include "model/QFSynthesiser.h"
#include "model/QFVoiceStealing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

class QFPlayhead;
class QFModulationManager;
class QFLayer;
class QFSamplerSound;
class QFSamplerVoiceMPE;

/** A layer's MPE sampler, bound to the layer's MPE instrument: while MPE input is on, the layer
    renderer feeds the instrument event by event and renders this synthesiser beside the plain one.

    It follows the plain synthesiser's rules (voice modes, sound choice by key, velocity and
    round-robin layer, one voice per matching sound, the editor's notices), with a legato that
    hands the sounding voice the new note as a whole, and with each voice rendering into the
    effects-stack buffer of its own note's MIDI channel, so per-channel effects act per note. The
    buffer given to the render call is not written. */
class QFMPESynthesiser : public juce::MPESynthesiser
{
public:
    static constexpr int numVoices = 64;

    QFMPESynthesiser (QFMPEInstrument& instrument, QFPlayhead& playhead, QFModulationManager* modulationManager,
                      QFLayer& layer);
    ~QFMPESynthesiser() override;

    /** Releases the instrument's notes and the voices one after the other, never holding both
        locks: the render path takes the instrument's lock before the voices' lock, and the
        framework's version takes them the other way round. */
    void setCurrentPlaybackSampleRate (double newRate) override;
    /** Stops every voice, then the instrument releases its notes. */
    void turnOffAllVoices (bool allowTailOff) override;
    /** Message thread, before the layer's first sound can reach the audio thread: the voices make
        their playback sources (see QFSamplerVoicePlayback::makeSources). */
    void makeVoiceSources();

    /** The voices that may be sounding; the others need not be looked at. */
    const QFSoundingVoices& getSoundingVoices() const noexcept { return soundingVoices; }
    /** False while no voice can be sounding: rendering may then be left out. */
    bool mayBeSounding() const noexcept { return soundingVoices.any(); }
    /** As the plain synthesiser's: a batch that the shifted voices' chunks are left to. */
    void setShiftedVoicesBatch (qfl::RealtimeWorkers::Batch* batch) noexcept { shiftedBatch = batch; }
    /** Audio thread, after the batch has run: adds the voices whose render was left to it. */
    void finishDeferredVoices();

    /** Voice number index (0..63). */
    QFSamplerVoiceMPE& getSamplerVoice (int index) const;

    /** Message thread, callback lock held, before the sounds are destroyed: every voice playing one
        of them stops at once, and a last triggered sound among them is forgotten. */
    void stopVoicesOfSounds (const std::vector<QFSamplerSound*>& sounds);

protected:
    void noteAdded (juce::MPENote newNote) override;
    void renderNextSubBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    void renderNextSubBlock (juce::AudioBuffer<double>&, int, int) override {}
    /** The framework's choice, without its allocation. */
    juce::MPESynthesiserVoice* findVoiceToSteal (juce::MPENote noteToStealVoiceFor) const override;

private:
    void releaseVoicesForMono();
    bool retargetHeldVoice (const juce::MPENote& newNote);
    void startSounds (const juce::MPENote& newNote);
    /** False when no voice could be had. */
    bool startVoiceOn (QFSamplerSound& sound, const juce::MPENote& newNote);

    struct StealRules
    {
        using Voice = juce::MPESynthesiserVoice;
        static bool startedBefore (const Voice& a, const Voice& b) noexcept { return a.noteOnTime < b.noteOnTime; }
        static int note (const Voice& voice) noexcept { return voice.getCurrentlyPlayingNote().initialNote; }
        static bool isReleased (const Voice& voice) noexcept { return voice.isPlayingButReleased(); }
        static bool isKeyDown (const Voice& voice) noexcept
        {
            return QFMPEInstrument::isKeyDown (voice.getCurrentlyPlayingNote());
        }
    };

    QFMPEInstrument& layerInstrument;
    QFPlayhead& playhead;
    QFModulationManager* modulationManager;
    QFLayer& layer;
    QFSynthesiser::NoteNotices notices;
    qfl::MessageThreadDelivery noticeDelivery { [this] (const std::atomic<bool>&) { notices.deliver (layer); } };
    /** The voices' shared chunk buffer: they render one after another under the voices' lock.
        The base class destroys the voices after it; they hold it but never touch it then. */
    QFSamplerVoicePlayback::ChunkBuffer chunkBuffer;
    void finishDeferredVoicesLocked();

    /** The process's render helpers, started with the first synthesiser (off the audio thread). */
    qfl::RealtimeWorkers* const renderHelpers = &qfl::RealtimeWorkers::getInstance();
    qfl::RealtimeWorkers::Batch* shiftedBatch = nullptr;
    /** The voices whose last render call was left to a batch; touched under the voices' lock. */
    juce::uint64 deferredVoices = 0;
    static_assert (numVoices <= QFSoundingVoices::maxVoices);
    /** Marked and rendered under the voices' lock. */
    QFSoundingVoices soundingVoices;
    mutable QFVoiceStealing<juce::MPESynthesiserVoice, StealRules> stealing { numVoices };

    JUCE_DECLARE_NON_COPYABLE (QFMPESynthesiser)
};
