#pragma once

#include "support/SampleFolder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace testsupport
{
/** What a host does with a plug-in while it plays: it restores two states in turn, as a preset
    browser or an A/B comparison does, saving after each, while an audio thread renders chords at
    a device's pace. With program changes every third block of the chords also carries bank select
    0 and program change 0, so the plug-in loads its initial state on its own message thread
    between the host's loads.

    The two states map generated samples on their layers, some of them on both, and differ in
    their master volume: a save holds one of them whole, or the initial state, or is broken. */
class StatesInTurn
{
public:
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;
    static constexpr int numLayers = 4;

    /** How the host reaches the plug-in, with plug-in state documents (a host may wrap them). */
    struct Plugin
    {
        std::function<void (const juce::XmlElement&)> load;
        std::function<std::unique_ptr<juce::XmlElement>()> save;
        /** Audio thread: renders one block of blockSize samples with the events; returns the
            block's largest magnitude. */
        std::function<float (const juce::MidiBuffer&)> render;
    };

    /** PLINKMOOR_HOST_LOADS (1 when unset): how many times longer than usual a run lasts. */
    static int runLengthMultiple();
    /** Rounds of a run: 24 times the run-length multiple. */
    static int rounds();

    /** The states are made from the plug-in's initial state document. */
    StatesInTurn (Plugin plugin, const juce::XmlElement& initialState);
    ~StatesInTurn();

    void startRendering (bool withProgramChanges);
    void stopRendering();

    /** Host thread (several may run at once): loads the first and the second state in turn,
        saving before (from the second round on) and after each, for the given rounds; with program
        changes it goes on until a save has held the initial state (for at most initialStateWaitMs
        more). */
    void loadInTurn (int numRounds);

    struct Counts
    {
        int saves = 0;
        int savesAfterLoads = 0;
        /** Saves right after a load that held the state just loaded. */
        int savesOfTheLoadedState = 0;
        /** Only the plug-in's own loads bring the initial state back. */
        int savesOfTheInitialState = 0;
        /** Saves that held no state whole. */
        int brokenSaves = 0;
    };
    Counts getCounts() const;
    /** The largest magnitude the audio thread has rendered. */
    float getPeak() const noexcept { return peak.load(); }

    /** What a run must show: no save broken; with program changes a save held the initial state
        (the plug-in loaded it between the host's loads); without them none did (no load was lost),
        the chords sounded and, with one host thread, every save after a load held that load. */
    void expectWholeSaves (bool withProgramChanges, int hostThreads, const juce::String& name) const;

    /** A host on this thread: loads in turn while chords play, without and then with program
        changes, each run with states of its own, and checks each. */
    static void loadInTurnWithAndWithoutProgramChanges (const Plugin& plugin, const juce::XmlElement& initialState,
                                                        int numRounds);

    static constexpr int initialStateWaitMs = 30000;

private:
    /** What tells one state from another in a saved document. */
    struct Signature
    {
        double masterVolume = 0.0;
        std::array<juce::StringArray, numLayers> sampleNames;

        bool operator== (const Signature& other) const;
    };

    static std::optional<Signature> signatureOf (const juce::XmlElement& pluginState);
    std::unique_ptr<juce::XmlElement> makeState (const juce::XmlElement& initialState, double masterVolume,
                                                 const std::vector<std::pair<int, juce::File>>& mappedSamples) const;
    /** loaded: the state loaded just before, or null for a save between loads. */
    void check (const juce::XmlElement* saved, const Signature* loaded);
    void renderChords (bool withProgramChanges);
    static void addChordEvents (juce::MidiBuffer& midi, int block, bool withProgramChanges);

    const Plugin plugin;
    SampleFolder samples;
    std::array<std::unique_ptr<juce::XmlElement>, 2> states;
    std::array<Signature, 2> stateSignatures;
    Signature initialSignature;

    mutable std::mutex countsLock;
    Counts counts;

    std::atomic<bool> keepRendering { false };
    std::atomic<bool> programChangesSent { false };
    std::atomic<float> peak { 0.0f };
    std::thread audioThread;

    JUCE_DECLARE_NON_COPYABLE (StatesInTurn)
};
} // namespace testsupport
