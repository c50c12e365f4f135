#pragma once

#include "plugin/clap/QFClapAbi.h"
#include "plugin/clap/QFClapGui.h"
#include "plugin/clap/QFClapMessageThread.h"
#include "plugin/clap/QFClapParams.h"
#include "plugin/clap/QFClapPlayHead.h"
#include "plugin/clap/QFClapPorts.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <array>
#include <memory>

class QFProcessor;

/** One CLAP instance: adapts a QFProcessor to the host's calls. The host reaches it through the
    qfclap::Plugin record it hands out, whose pluginData points back here.

    Threads: construction, init, activate, deactivate, the state, port, latency and tail calls and
    destruction come on the host's main thread, with the gui, timer and fd calls (see QFClapGui);
    process, start, stop and reset on its audio thread, where nothing allocates (buffers are sized
    in activate). Like the framework's own wrappers, the audio block runs under the processor's
    callback lock. */
class QFClapPlugin
{
public:
    QFClapPlugin (const qfclap::PluginDescriptor& descriptor, const qfclap::Host& host,
                  std::unique_ptr<QFProcessor> processor);
    ~QFClapPlugin();

    const qfclap::Plugin* getClapPlugin() const noexcept { return &clapPlugin; }

    /** The instance behind a record this module handed out. */
    static QFClapPlugin& from (const qfclap::Plugin* plugin);

    QFClapGui& getGui() noexcept { return *gui; }
    QFClapParams& getParams() noexcept { return *params; }

private:
    /** The host's first call after creating the instance; the host may be called back from here on. */
    bool init();
    bool activate (double sampleRate, uint32_t maxFramesCount);
    void deactivate();
    qfclap::ProcessStatus process (const qfclap::Process& process);
    void processWindow (const qfclap::Process& process, uint32_t windowStart, uint32_t windowLength);
    void bindOutputs (const qfclap::Process& process, uint32_t windowStart, uint32_t windowLength);
    const void* getExtension (const char* id) const;

    bool saveState (const qfclap::OutputStream& stream);
    bool loadState (const qfclap::InputStream& stream);
    uint32_t getLatency() const;
    uint32_t getTail() const;
    bool setRenderMode (int32_t mode);

    static const qfclap::PluginAudioPorts audioPortsExtension;
    static const qfclap::PluginNotePorts notePortsExtension;
    static const qfclap::PluginState stateExtension;
    static const qfclap::PluginLatency latencyExtension;
    static const qfclap::PluginTail tailExtension;
    static const qfclap::PluginRender renderExtension;
    static const qfclap::PluginTimerSupport timerSupportExtension;
    static const qfclap::PluginPosixFdSupport posixFdSupportExtension;

    /** Deletes the processor while holding the message manager's lock, as the framework's
        wrappers do: its objects may be in use on the message thread. */
    struct MessageThreadLockedDeleter
    {
        void operator() (QFProcessor* processor) const;
    };

    // Order matters: the framework and its message thread outlive the processor.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const std::shared_ptr<QFClapMessageThread> messageThread = QFClapMessageThread::getSharedInstance();
    qfclap::Plugin clapPlugin;
    std::unique_ptr<QFProcessor, MessageThreadLockedDeleter> processor;
    std::unique_ptr<QFClapParams> params;
    // The editor goes before the processor it shows.
    std::unique_ptr<QFClapGui> gui;

    QFClapPlayHead playHead;
    bool active = false;
    double sampleRate = 0.0;
    uint32_t maxFrames = 0;

    juce::MidiBuffer midi;
    /** Stands in for host channels that are missing, so the processor always sees its buses. */
    juce::AudioBuffer<float> spareChannels;
    std::array<float*, QFClapPorts::numOutputChannels> channelPointers {};
    juce::AudioBuffer<float> outputs;

    JUCE_DECLARE_NON_COPYABLE (QFClapPlugin)
};
