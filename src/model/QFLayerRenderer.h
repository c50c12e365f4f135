#pragma once

#include "core/QFConstants.h"
#include "core/qfl/RealtimeWorkers.h"
#include "engine/QFVoicePosition.h"
#include "session/QFMidiManager.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QFLayer;
class QFInstanceContext;
class QFModulationManager;
class QFXYPadEngine;
class QFSamplerSound;
class QFSynthesiser;
class QFMPEInstrument;
class QFMPESynthesiser;

/** Turns one layer's MIDI into the layer's audio.

    Per call it runs the layer's chord engine and arpeggiator over the MIDI, hands the events one by
    one, in sub-blocks cut at note and controller events, to the synthesiser that the MPE switch
    selects (the plain one, or the MPE instrument in front of the MPE synthesiser), renders both
    synthesisers into the sixteen per-channel buffers of the layer's effects stack, lets the stack
    mix them through their effect chains, weights the result by the XY pad and adds it to the
    caller's buffer. It keeps a peak for the layer meter and a snapshot of its sounding voices for
    the sound editor, the per-note round-robin state of the layer, and its MPE instrument's zone in
    step with the instance's pitch-bend depths.

    processBlock runs on the audio thread under the state's lock. Everything it needs is made in
    prepareToPlay, so rendering allocates nothing. */
class QFLayerRenderer : private QFMidiManager::Listener
{
public:
    static constexpr int maxSubBlockLength = QFConstants::maxSubBlockLength;
    static constexpr int numMidiNotes = QFConstants::numMidiNotes;
    static constexpr int numOutputChannels = 2;
    static constexpr double xyWeightRampSeconds = 0.01;
    static constexpr float switchThreshold = 0.5f;
    /** Every voice of both synthesisers and the preview voice: the snapshot never grows. */
    static constexpr int maxVoicePositions = 129;

    QFLayerRenderer (QFLayer& layer, QFInstanceContext& context, QFModulationManager* modulationManager,
                     QFXYPadEngine* xyPad);
    ~QFLayerRenderer() override;

    /** Message thread, while the audio thread does not render this layer. */
    void prepareToPlay (double sampleRate, int blockSize);
    /** Audio thread: adds the layer's sound for output's length into its channels 0 and 1. The
        chord engine and the arpeggiator consume and rewrite midi. */
    void processBlock (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi);
    /** processBlock in two halves, so that the shifted voices of every layer render side by side:
        beginBlock renders numSamples up to the shifted voices of its last sub-block, which it
        leaves to shifted (an earlier sub-block's it runs itself, since the events after it change
        the voices); once shifted has run, finishBlock completes the block and adds it into output. */
    void beginBlock (int numSamples, juce::MidiBuffer& midi, qfl::RealtimeWorkers::Batch& shifted);
    void finishBlock (juce::AudioBuffer<float>& output);

    /** Silences everything the layer plays: plain voices and MPE voices stop at once, the preview
        goes into its release, noise effects are reset. Callers make sure the audio thread does not
        render the layer meanwhile. */
    void stopAllVoices();
    /** Makes the renderer let go of sounds about to be destroyed: every voice that plays one of
        them stops at once (no tail), the preview slot is emptied when it holds one, and the
        synthesisers forget a last-triggered sound among them. The caller holds the processor's
        callback lock, and destroys the sounds only afterwards. */
    void stopVoicesOfSounds (const std::vector<QFSamplerSound*>& sounds);
    /** Message thread, before the layer's sound list gains a sound: both synthesisers' voices make
        their playback sources, once. */
    void makeVoiceSources();

    /** The round-robin layer the next note-on of note plays (0 when the stored index no longer
        exists). */
    int currentRoundRobinLayer (int note) const noexcept;
    /** After a note-on has started its sounds: moves the note's index by the layer's round-robin
        mode. */
    void nextRoundRobin (int note);
    /** Makes the random round-robin modes repeatable. Message thread, while nothing plays the
        layer. */
    void seedRandomGenerator (juce::int64 seed) noexcept { random.setSeed (seed); }

    /** Rebuilds the MPE zone from the MIDI context's depths (limited to 0..96) and gives the plain
        synthesiser the global depth as stored. */
    void updateMPEZoneLayout();

    /** The largest output level since the last call, which resets it. */
    float takePeak() noexcept { return peak.exchange (0.0f); }
    /** The sounding voices of the last rendered block; the destination gets room for every voice
        first, so the copy under the lock allocates nothing. */
    void copyVoicePositions (std::vector<QFVoicePosition>& destination);

    QFSynthesiser& getSynthesiser() noexcept { return *synthesiser; }
    QFMPEInstrument& getMPEInstrument() noexcept { return *mpeInstrument; }
    QFMPESynthesiser& getMPESynthesiser() noexcept { return *mpeSynthesiser; }
    bool isMpeActive() const noexcept { return mpeActive.load (std::memory_order_relaxed); }

private:
    void mpePitchBendDepthChanged (const int&) override { updateMPEZoneLayout(); }
    void globalPitchBendDepthChanged (const int&) override { updateMPEZoneLayout(); }

    bool isLayerOn() const;
    void followMpeSetting();
    /** Renders the work buffer's sub-blocks, the last one up to its shifted voices. */
    void renderSubBlocks (const juce::MidiBuffer& midi, int numSamples, bool layerOn,
                          qfl::RealtimeWorkers::Batch& shifted);
    void handleEvent (const juce::MidiMessage& message, bool layerOn);
    void retriggerEngines();
    /** Renders a sub-block's voices, leaving the shifted ones to shifted. */
    void renderSubBlockVoices (int start, int length, qfl::RealtimeWorkers::Batch& shifted);
    /** Once the shifted voices have run: adds them and runs the sub-block through the effects. */
    void finishSubBlock();
    void applyXYWeight (int numSamples, bool hasSignal);
    void trackPeak (int numSamples);
    void addInto (juce::AudioBuffer<float>& output, int numSamples);
    void publishVoicePositions();

    QFLayer* layer;
    QFInstanceContext& context;
    QFMidiManager* midiManager;
    QFModulationManager* modulationManager;
    QFXYPadEngine* xyPad;
    std::atomic<bool> mpeActive;
    std::unique_ptr<QFSynthesiser> synthesiser;
    std::unique_ptr<QFMPEInstrument> mpeInstrument;
    std::unique_ptr<QFMPESynthesiser> mpeSynthesiser;
    juce::AudioBuffer<float> workBuffer;
    /** The sub-block of the work buffer whose shifted voices are still with a batch (length 0:
        none), and whether anything sounded in the block so far. */
    juce::AudioBuffer<float> pendingView;
    int pendingLength = 0;
    bool blockHasSignal = false;
    int blockLength = 0;
    /** The process's render helpers, started with the first renderer (off the audio thread). */
    qfl::RealtimeWorkers* const renderHelpers = &qfl::RealtimeWorkers::getInstance();
    juce::SmoothedValue<float> layerGain { 1.0f };
    std::atomic<float> peak { 0.0f };
    std::vector<QFVoicePosition> voicePositions;
    std::mutex voicePositionsLock;
    std::array<juce::uint8, numMidiNotes> roundRobinIndex {};
    /** The random round-robin modes' generator, seeded from the clock at construction. */
    juce::Random random;
    /** The synthesisers get their events one by one and render with no MIDI of their own. */
    juce::MidiBuffer emptyMidi;
    double sampleRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE (QFLayerRenderer)
};
