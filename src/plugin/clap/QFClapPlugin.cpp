/*
 * Bridges the host's C-style calls to one wrapped processor. Captureless lambdas in the plugin
 * record and the extension tables recover the instance through from() and forward to its methods.
 * Activation sizes the buffers, and each process call then takes the transport and parameter
 * events, renders the block in windows of at most maxFrames, and finally looks for program
 * changes. In a window, events become MIDI, the processor writes straight into the host's channels
 * or into spare ones, and the resulting MIDI goes back out. State calls move one chunk through the
 * stream helpers.
 */
#include "plugin/clap/QFClapPlugin.h"

#include "plugin/clap/QFClapEventTranslator.h"
#include "plugin/clap/QFClapStateStreams.h"
#include "processor/QFProcessor.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** Room for several thousand MIDI events per block before the buffer would have to grow on the
    audio thread. */
constexpr size_t midiBufferBytes = 64 * 1024;
} // namespace

// The port layout is the same for every instance, so these callbacks ignore the plugin pointer.
const qfclap::PluginAudioPorts QFClapPlugin::audioPortsExtension {
    [] (const qfclap::Plugin*, bool isInput) { return QFClapPorts::countAudioPorts (isInput); },
    [] (const qfclap::Plugin*, uint32_t index, bool isInput, qfclap::AudioPortInfo* info)
    { return info != nullptr && QFClapPorts::getAudioPort (index, isInput, *info); },
};

const qfclap::PluginNotePorts QFClapPlugin::notePortsExtension {
    [] (const qfclap::Plugin*, bool isInput) { return QFClapPorts::countNotePorts (isInput); },
    [] (const qfclap::Plugin*, uint32_t index, bool isInput, qfclap::NotePortInfo* info)
    { return info != nullptr && QFClapPorts::getNotePort (index, isInput, *info); },
};

const qfclap::PluginState QFClapPlugin::stateExtension {
    [] (const qfclap::Plugin* plugin, const qfclap::OutputStream* stream)
    { return stream != nullptr && from (plugin).saveState (*stream); },
    [] (const qfclap::Plugin* plugin, const qfclap::InputStream* stream)
    { return stream != nullptr && from (plugin).loadState (*stream); },
};

const qfclap::PluginLatency QFClapPlugin::latencyExtension {
    [] (const qfclap::Plugin* plugin) { return from (plugin).getLatency(); },
};

const qfclap::PluginTail QFClapPlugin::tailExtension {
    [] (const qfclap::Plugin* plugin) { return from (plugin).getTail(); },
};

// Offline, a read waits for the sample blocks that have not come yet; in real time it plays
// silence rather than make the block late.
const qfclap::PluginRender QFClapPlugin::renderExtension {
    [] (const qfclap::Plugin*) { return false; },
    [] (const qfclap::Plugin* plugin, int32_t mode) { return from (plugin).setRenderMode (mode); },
};

// The event loop is looked up without using the plugin pointer or the timer id, and a tick that
// finds no loop is dropped.
const qfclap::PluginTimerSupport QFClapPlugin::timerSupportExtension {
    [] (const qfclap::Plugin*, qfclap::Id)
    {
        if (const auto loop = QFClapHostEventLoop::getExisting())
            loop->onTimer();
    },
};

const qfclap::PluginPosixFdSupport QFClapPlugin::posixFdSupportExtension {
    [] (const qfclap::Plugin*, int fd, uint32_t)
    {
        if (const auto loop = QFClapHostEventLoop::getExisting())
            loop->onFd (fd);
    },
};

// The processor moves from a plain unique_ptr into one whose deleter takes the message manager's
// lock. It must be initialised before params and gui, which are built from a reference to it; the
// declaration order in the class ensures that.
QFClapPlugin::QFClapPlugin (const qfclap::PluginDescriptor& descriptor, const qfclap::Host& host,
                            std::unique_ptr<QFProcessor> processorToWrap)
    : processor (processorToWrap.release()),
      params (std::make_unique<QFClapParams> (*processor, host)),
      gui (std::make_unique<QFClapGui> (*processor, host))
{
    // Only the address is kept, so the descriptor must outlive this instance.
    clapPlugin.descriptor = &descriptor;
    clapPlugin.pluginData = this;
    clapPlugin.init = [] (const qfclap::Plugin* plugin) { return from (plugin).init(); };
    // The record is a member of the instance, so the host's plugin pointer is dead once this
    // returns.
    clapPlugin.destroy = [] (const qfclap::Plugin* plugin) { delete &from (plugin); };
    clapPlugin.activate = [] (const qfclap::Plugin* plugin, double rate, uint32_t, uint32_t maxFramesCount)
    { return from (plugin).activate (rate, maxFramesCount); };
    clapPlugin.deactivate = [] (const qfclap::Plugin* plugin) { from (plugin).deactivate(); };
    clapPlugin.startProcessing = [] (const qfclap::Plugin*) { return true; };
    clapPlugin.stopProcessing = [] (const qfclap::Plugin*) {};
    clapPlugin.reset = [] (const qfclap::Plugin* plugin) { from (plugin).processor->reset(); };
    clapPlugin.process = [] (const qfclap::Plugin* plugin, const qfclap::Process* process)
    { return process != nullptr ? from (plugin).process (*process) : qfclap::processError; };
    clapPlugin.getExtension = [] (const qfclap::Plugin* plugin, const char* id)
    { return id != nullptr ? from (plugin).getExtension (id) : nullptr; };
    clapPlugin.onMainThread = [] (const qfclap::Plugin* plugin) { from (plugin).params->onMainThread(); };

    // The processor keeps a plain pointer to this member, which is why the destructor detaches it
    // again.
    processor->setPlayHead (&playHead);
}

QFClapPlugin::~QFClapPlugin()
{
    // A host should deactivate first; one that does not still gets the processor released.
    deactivate();
    // The steps are explicit because playHead is declared after the processor and would otherwise
    // be destroyed before it. The gui goes first, as it refers to the processor.
    gui.reset();
    processor->setPlayHead (nullptr);
    processor.reset();
}

bool QFClapPlugin::init()
{
    gui->init();
    return true;
}

QFClapPlugin& QFClapPlugin::from (const qfclap::Plugin* plugin)
{
    return *static_cast<QFClapPlugin*> (plugin->pluginData);
}

void QFClapPlugin::MessageThreadLockedDeleter::operator() (QFProcessor* toDelete) const
{
    const juce::MessageManagerLock lock;
    delete toDelete;
}

bool QFClapPlugin::activate (double newSampleRate, uint32_t maxFramesCount)
{
    // The negated comparison also refuses a NaN rate, which "newSampleRate <= 0.0" would let
    // through. A maxFrames of zero would keep the loop in process from advancing, and the upper
    // limit keeps the casts to int below from overflowing.
    if (active || ! (newSampleRate > 0.0) || maxFramesCount == 0
        || maxFramesCount > (uint32_t) std::numeric_limits<int>::max())
        return false;

    sampleRate = newSampleRate;
    maxFrames = maxFramesCount;
    playHead.setSampleRate (sampleRate);
    // Allocated here, one full-length channel for each output, so that bindOutputs can replace any
    // missing host channel without allocating.
    spareChannels.setSize ((int) QFClapPorts::numOutputChannels, (int) maxFrames);
    midi.ensureSize (midiBufferBytes);

    // The rate and block size are set first so that the processor's getters already return them
    // while prepareToPlay runs.
    processor->setRateAndBufferSizeDetails (sampleRate, (int) maxFrames);
    processor->prepareToPlay (sampleRate, (int) maxFrames);
    active = true;
    return true;
}

void QFClapPlugin::deactivate()
{
    // Does nothing when inactive, so the destructor can call it whether or not the host has
    // deactivated.
    if (! active)
        return;
    processor->releaseResources();
    active = false;
}

qfclap::ProcessStatus QFClapPlugin::process (const qfclap::Process& hostProcess)
{
    if (! active)
        return qfclap::processError;

    // Transport and parameter events are taken once for the whole block, before the first window.
    // A program change stamped at frame 300 therefore applies from frame 0.
    playHead.setTransport (hostProcess.transport);
    if (hostProcess.inEvents != nullptr)
        params->readEvents (*hostProcess.inEvents);

    // The host promised blocks of at most maxFrames; longer ones are split rather than overrun
    // the buffers sized for that promise.
    for (uint32_t start = 0; start < hostProcess.framesCount; start += maxFrames)
        processWindow (hostProcess, start, std::min (maxFrames, hostProcess.framesCount - start));

    // Comes after the windows so that a program change made by MIDI within this block is noticed
    // at once.
    params->noteProgramChanges();
    return qfclap::processContinue;
}

// Renders one slice of the block. With maxFrames 512 and a block of 1200 frames, the calls get
// start 0, 512 and 1024 with lengths 512, 512 and 176.
void QFClapPlugin::processWindow (const qfclap::Process& hostProcess, uint32_t windowStart, uint32_t windowLength)
{
    // The same buffer carries input and output, so what the processor left in the previous window
    // must go before new events are read.
    midi.clear();
    if (hostProcess.inEvents != nullptr)
        QFClapEventTranslator::readInput (*hostProcess.inEvents, hostProcess.framesCount, windowStart, windowLength,
                                          midi, playHead);

    bindOutputs (hostProcess, windowStart, windowLength);
    {
        // The suspended flag is tested under the lock, so that suspendProcessing, which takes the
        // same lock, cannot change it between the test and the render.
        const juce::ScopedLock callbackLock (processor->getCallbackLock());
        if (processor->isSuspended())
            outputs.clear();
        else
            processor->processBlock (outputs, midi);
    }

    // Positions in the MIDI buffer count from the start of the window, so windowStart goes along
    // to place them in the host's block.
    if (hostProcess.outEvents != nullptr)
        QFClapEventTranslator::writeOutput (midi, windowStart, *hostProcess.outEvents);
}

void QFClapPlugin::bindOutputs (const qfclap::Process& hostProcess, uint32_t windowStart, uint32_t windowLength)
{
    for (uint32_t port = 0; port < QFClapPorts::numAudioOutputs; ++port)
    {
        qfclap::AudioBuffer* hostPort = hostProcess.audioOutputs != nullptr && port < hostProcess.audioOutputsCount
                                            ? &hostProcess.audioOutputs[port]
                                            : nullptr;
        // Clears the hint that channels hold one constant value, since the processor may write any
        // samples.
        if (hostPort != nullptr)
            hostPort->constantMask = 0;

        for (uint32_t channel = 0; channel < QFClapPorts::channelsPerPort; ++channel)
        {
            // Channels are numbered port by port: port 2, channel 1 gives 2 * 2 + 1 = 5.
            const int index = (int) (port * QFClapPorts::channelsPerPort + channel);
            float* hostChannel = hostPort != nullptr && hostPort->data32 != nullptr && channel < hostPort->channelCount
                                     ? hostPort->data32[channel]
                                     : nullptr;
            // Host channels are offset to the window, while spare ones are used from their start,
            // since they hold only maxFrames samples and nobody reads them afterwards.
            channelPointers[(size_t) index] =
                hostChannel != nullptr ? hostChannel + windowStart : spareChannels.getWritePointer (index);
        }
    }
    // outputs only refers to this memory and owns none of it, so it must be bound anew for each
    // window.
    outputs.setDataToReferTo (channelPointers.data(), (int) channelPointers.size(), (int) windowLength);
}

const void* QFClapPlugin::getExtension (const char* id) const
{
    // Ids are compared by content, as the host passes its own copy of the string. The tables are
    // static, so the returned pointers do not depend on this instance's lifetime.
    if (std::strcmp (id, qfclap::audioPortsExtensionId) == 0)
        return &audioPortsExtension;
    if (std::strcmp (id, qfclap::notePortsExtensionId) == 0)
        return &notePortsExtension;
    if (std::strcmp (id, qfclap::stateExtensionId) == 0)
        return &stateExtension;
    if (std::strcmp (id, qfclap::latencyExtensionId) == 0)
        return &latencyExtension;
    if (std::strcmp (id, qfclap::tailExtensionId) == 0)
        return &tailExtension;
    if (std::strcmp (id, qfclap::renderExtensionId) == 0)
        return &renderExtension;
    if (std::strcmp (id, qfclap::guiExtensionId) == 0)
        return &QFClapGui::extension;
    if (std::strcmp (id, qfclap::paramsExtensionId) == 0)
        return &QFClapParams::extension;
    if (std::strcmp (id, qfclap::timerSupportExtensionId) == 0)
        return &timerSupportExtension;
    if (std::strcmp (id, qfclap::posixFdSupportExtensionId) == 0)
        return &posixFdSupportExtension;
    return nullptr;
}

bool QFClapPlugin::saveState (const qfclap::OutputStream& stream)
{
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    return QFClapStateStreams::writeAll (stream, chunk);
}

bool QFClapPlugin::loadState (const qfclap::InputStream& stream)
{
    juce::MemoryBlock chunk;
    // The whole chunk is read before the processor sees it, so a failing stream leaves the current
    // state untouched.
    if (! QFClapStateStreams::readAll (stream, chunk))
        return false;
    // The cast cannot overflow, because readAll refuses chunks larger than an int can count.
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    // A state may bring another program with it, which the host has to hear about even when no
    // audio is running.
    params->noteProgramChanges();
    return true;
}

uint32_t QFClapPlugin::getLatency() const
{
    // A negative latency is raised to zero first; cast directly, -1 would become 4294967295.
    return (uint32_t) std::max (0, processor->getLatencySamples());
}

bool QFClapPlugin::setRenderMode (int32_t mode)
{
    if (mode != qfclap::renderRealtime && mode != qfclap::renderOffline)
        return false;
    processor->setNonRealtime (mode == qfclap::renderOffline);
    return true;
}

uint32_t QFClapPlugin::getTail() const
{
    const double samples = processor->getTailLengthSeconds() * processor->getSampleRate();
    // Written as a negation so that NaN, like infinity and values too large to count, ends up as
    // an infinite tail. A tail of 2.5 seconds at 48000 Hz gives 120000 samples.
    if (! (samples < (double) qfclap::infiniteTail))
        return qfclap::infiniteTail;
    return (uint32_t) std::llround (std::max (0.0, samples));
}
