#pragma once

#include <atomic>

#include "core/QFProcessIdentity.h"
#include "core/qfl/MessageThreadDelivery.h"
#include "model/QFLayerViews.h"
#include "processor/QFManager.h"
#include "processor/QFRenderPace.h"
#include "session/QFPlayhead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class QFImages;

/** The audio processor every deliverable creates once per instance: buses, programs, the audio
    block, program changes and the host state chunk. */
class QFProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numPrograms = 128;
    /** The state root's attribute with the host's program (readers before it ignore it). */
    static constexpr const char* hostProgramAttribute = "hostProgram";
    static constexpr int numLayerBuses = 4;

    QFProcessor();
    ~QFProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool supportsMPE() const override;
    bool isMidiEffect() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    using EditorFactory = juce::AudioProcessorEditor* (*) (QFProcessor&);
    /** The user interface tells every processor of the process how to make its editor; the
        plug-in and stand-alone entries do this before they create one. */
    static void setEditorFactory (EditorFactory factory);

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Copies the host's transport into the play-head record; first thing of every block. */
    void updatePlayhead();

    /** Applies the bank and program selection (message thread). */
    void applyProgramSelection();
    /** The program that selects the preset key in the bank rule (its place in the user presets or
        in its pack's presets, plus one), or 0 when no program reaches it. */
    int programOfPreset (const juce::String& key);
    /** The program a restored state holds: the host's stored one, or in a document without it the
        program of the preset it names. */
    int programOfRestoredState (const juce::XmlElement& root);

    /** True when running inside the stand-alone program rather than a plug-in host. */
    static bool isStandaloneApplication();

    using ScopedStandaloneOverride = QFProcessIdentity::ScopedStandaloneOverride;

    QFPlayhead& getPlayhead() noexcept { return playhead; }
    QFManager& getManager() noexcept { return manager; }
    int getBank() const noexcept { return bank; }

private:
    static BusesProperties makeBusesProperties();
    void scanBankAndProgram (const juce::MidiBuffer& midi);
    QFLayerViews makeLayerViews (juce::AudioBuffer<float>& buffer,
                                 std::array<juce::AudioBuffer<float>, numLayerBuses>& storage);

    std::shared_ptr<QFImages> images;
    QFPlayhead playhead;
    QFManager manager;
    QFRenderPace renderPace;
    // Written by the audio thread's MIDI scan and by the host on its own threads.
    std::atomic<int> bank { -1 };
    std::atomic<int> program { 0 };
    bool lastHostPlaying = false;
    // Carries a program chosen on the audio thread or a host's thread to the message thread.
    qfl::MessageThreadDelivery programSelection { [this] (const std::atomic<bool>&) { applyProgramSelection(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFProcessor)
};
