#pragma once

#include "plugin/clap/QFClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The params extension: the one parameter hosts see, the program, as the VST3 shows it (same id,
    name and steps). The host learns of program changes made elsewhere (by MIDI, by a state) through
    a values rescan.

    Threads: flush and noteProgramChanges on the audio thread, everything else on the main thread. */
class QFClapParams
{
public:
    QFClapParams (juce::AudioProcessor& processor, const qfclap::Host& host);

    static const qfclap::PluginParams extension;

    /** The VST3 wrapper's id of the program parameter ('prst'). */
    static constexpr qfclap::Id programParameterId = 0x70727374;

    uint32_t count() const;
    bool getInfo (uint32_t index, qfclap::ParamInfo& info) const;
    bool getValue (qfclap::Id id, double& value) const;
    bool valueToText (qfclap::Id id, double value, char* text, uint32_t capacity) const;
    bool textToValue (qfclap::Id id, const char* text, double& value) const;
    /** Applies the parameter events of a list (from flush or process). */
    void readEvents (const qfclap::InputEvents& events);

    /** Asks the host for a main-thread callback when the program changed without the host. */
    void noteProgramChanges();
    /** The main-thread callback: tells the host to rescan the values. */
    void onMainThread();

private:
    int programOf (double value) const;

    juce::AudioProcessor& processor;
    const qfclap::Host& host;
    /** The program the host last set or was told of. */
    std::atomic<int> reportedProgram;
    std::atomic<bool> rescanPending { false };

    JUCE_DECLARE_NON_COPYABLE (QFClapParams)
};
