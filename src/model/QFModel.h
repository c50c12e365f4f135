#pragma once

#include "core/qfl/MessageThreadDelivery.h"
#include "model/QFLayerViews.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

class QFInstanceContext;
class QFState;

/** The sound set-ups that can sound at one time: the live state, an optional preview (audition)
    state and the states that fade out after a swap.

    A swap never stops the sound: the new state is built, loaded and prepared on the thread that
    loads it before it is installed under the lock, and the old one fades out linearly over 0.1 s,
    on the main output and on the layer outputs alike, while the new one plays. Faded states are
    deleted on the message thread, never on the audio thread and never under the lock. The model
    also keeps the peak levels of the main output.

    Which thread may touch what: a state is built and loaded on the thread that loads it (a host's
    thread or the message thread, one load at a time under the instance's state-load lock, see
    QFManager) and installed here under the set-up lock and the lock; the audio thread renders
    under the lock. The message thread deletes faded states without the state-load lock, beside a
    load that may be running on a host's thread: what a deletion shares with a load is the
    sound-file pool, whose registry lock guards the files the states give back and take, and the
    caches, which have locks of their own. So a deletion never waits for a load, which holds the
    state-load lock for as long as its preloads take to read. */
class QFModel
{
public:
    /** Single precision on purpose: 4410 samples at 44100 Hz, 4800 at 48000 Hz. */
    static constexpr float fadeSeconds = 0.1f;
    static constexpr int previewNoteChannel = 1;
    static constexpr int previewNoteNumber = 60;
    static constexpr juce::uint8 previewNoteVelocity = 102;
    static constexpr int previewMidiBytes = 64;

    explicit QFModel (QFInstanceContext& owner);
    ~QFModel();

    /** While the host is not processing; hosts prepare on threads of their own, so this may
        meet a swap on the message thread. */
    void prepare (double newSampleRate, int newBlockSize);

    /** Audio thread: adds every state's sound to output (the main bus) and each layer's sound to
        its view. */
    void process (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi, const QFLayerViews& layerViews);

    /** The thread that loads a state, under the state-load lock: prepares the new state and
        installs it as the live one; the old one fades. */
    void setState (std::unique_ptr<QFState> newState);
    /** Message thread: installs a new audition; a running one fades out first. */
    void setPreview (std::unique_ptr<QFState> newState);
    /** Message thread: fades the audition out. */
    void stopPreview();

    /** Message thread, after the preload-buffers setting changed: every sound of the live state
        recomputes its preload ranges. Under the set-up lock, which keeps the live state in place:
        the pool's registry lock may wait for a file that a load opens, so the lock the audio thread
        takes is not held meanwhile. */
    void updatePreloads();

    /** Message thread: tells the pitch shifter kit how many streams the voices of the live and
        preview states may run at once, so that it builds them before the notes come. */
    void updateShifterDemand();

    /** The main output's peaks since the last call; both are reset. */
    std::pair<float, float> takePeaks() noexcept;

    /** The current sound set-up (message thread). */
    QFState& getLiveState() const noexcept { return *live; }
    /** The audition state, or null (message thread). */
    QFState* getPreviewState() const noexcept { return preview.get(); }

    /** States fading out and faded states not yet deleted. */
    int getNumFadingStates();
    int getNumRetiredStates();

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    int getFadeLength() const noexcept;

    /** Message thread: deletes the faded states, outside the lock. The audio thread and a host's
        prepare hand them over through a delivery that calls this. */
    void deleteRetiredStates();

private:
    struct FadeRecord
    {
        juce::SmoothedValue<float> ramp;
        std::unique_ptr<QFState> state;
    };

    /** Builds a fade record outside the lock, so that splicing it in allocates nothing. */
    std::list<FadeRecord> makeFade (std::unique_ptr<QFState> state) const;
    void addStateToOutput (juce::AudioBuffer<float>& output, int numSamples);
    /** Drops the fading states: at once on the message thread, else handed to it for deletion. */
    void dropFadingStates();
    void renderFading (juce::AudioBuffer<float>& output, const QFLayerViews& layerViews, int numSamples);
    /** Cleared buffers shaped like the host's layer views, for a fading state to render into. */
    QFLayerViews prepareFadeLayerViews (const QFLayerViews& layerViews, int numSamples);
    void addFadedLayers (const QFLayerViews& fadeViews, const QFLayerViews& layerViews,
                         const juce::SmoothedValue<float>& rampAtBlockStart, int numSamples);
    void updatePeaks (const juce::AudioBuffer<float>& output);
    /** The demand of these two states (either may be null). */
    void announceShifterDemand (const QFState* liveState, const QFState* previewState);
    /** Moves the audition to the fading states; with setUpLock held. */
    void fadeOutPreview();
    /** The instance's owner of shifters in the kit, the one its voices take them from. */
    const void* shifterOwner() const noexcept;

    QFInstanceContext& context;
    /** Held while the rates change and while states are prepared for them and installed, so that
        a state swapped in while the host prepares is prepared for the rates that stand. Taken
        before the lock below. */
    std::mutex setUpLock;
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> blockSize { 512 };
    juce::AudioBuffer<float> mixBuffer { 2, 512 };
    std::array<juce::AudioBuffer<float>, 4> fadeLayerBuffers;
    std::unique_ptr<QFState> preview;
    bool previewNoteSent = false;
    std::unique_ptr<QFState> live;
    std::list<FadeRecord> fading;
    std::list<FadeRecord> retired;
    std::mutex lock;
    std::atomic<float> peakLeft { 0.0f };
    std::atomic<float> peakRight { 0.0f };
    juce::MidiBuffer previewMidi;
    juce::MidiBuffer emptyMidi;
    qfl::MessageThreadDelivery retiredStatesDelivery { [this] (const std::atomic<bool>&) { deleteRetiredStates(); } };

    JUCE_DECLARE_NON_COPYABLE (QFModel)
};
