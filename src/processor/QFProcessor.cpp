/*
 * Connects the plugin host to the instance's manager. An audio block runs through a fixed
 * sequence: pace check, host transport, bank and program scan, keyboard states, MIDI manager and
 * finally the model, which gets the main bus and views of the layer buses. Program changes met in
 * a block are only noted and triggered; applyProgramSelection carries them out under the manager's
 * state-load lock. Saving and restoring hold the same lock, so a state and its program number stay
 * together.
 */
#include "processor/QFProcessor.h"

#include "core/QFDocumentTypes.h"
#include "core/QFImages.h"
#include "core/QFProcessIdentity.h"
#include "core/QFProductIdentity.h"
#include "core/qfl/GuardedXml.h"
#include "core/qfl/RealtimeThread.h"
#include "engine/QFReadCache.h"
#include "engine/QFSoundFilePool.h"
#include "library/QFLibraryManager.h"
#include "model/QFModel.h"
#include "session/QFMidiManager.h"

#include <atomic>
#include <cmath>

namespace
{
constexpr int bankSelectController = 0;
} // namespace

// The main output is bus 0, so the layer with index n sits on bus n + 1; makeLayerViews relies on
// that order.
juce::AudioProcessor::BusesProperties QFProcessor::makeBusesProperties()
{
    auto buses = BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    for (int layer = 1; layer <= numLayerBuses; ++layer)
        buses = buses.withOutput ("Layer " + juce::String (layer), juce::AudioChannelSet::stereo(), true);
    return buses;
}

// The manager keeps a reference to the playhead, so the playhead must outlive it.
QFProcessor::QFProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      images (QFImages::getOrCreateSharedInstance()),
      playhead (getCallbackLock()),
      manager (*this, playhead)
{
}

QFProcessor::~QFProcessor()
{
    // A selection still waiting would otherwise reach the manager while the members are being
    // destroyed.
    programSelection.cancel();
}

const juce::String QFProcessor::getName() const
{
    return QFProductIdentity::name;
}

void QFProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Hosts prepare on threads of their own: a state being built reads the rates meanwhile.
    const std::lock_guard<std::recursive_mutex> loads (manager.getStateLoadLock());
    playhead.setSampleRate (sampleRate);
    renderPace.reset (sampleRate);
    manager.getModel().prepare (sampleRate, maximumBlockSize);
}

void QFProcessor::releaseResources() {}

void QFProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // This guard and the next two last until the function returns, so they cover the whole block,
    // rendering included.
    const juce::ScopedNoDenormals noDenormals;
    const qfl::RealtimeThread::Scope realtime;
    const QFReadCache::DeferredWakes deferredWakes (manager.getReadCache());
    const int numSamples = buffer.getNumSamples();

    // A host that renders ahead of the clock bounces, whether it says so or not.
    const bool aheadOfTheClock = renderPace.blockBegins (QFRenderPace::Clock::now(), numSamples);
    // Offline, waiting for sample data costs only time, while a gap would end up in the bounce. In
    // real time a wait would make the block late. The setting is renewed for each block because a
    // host can change its pace.
    manager.getSoundFilePool().setWaitsForMissingBlocks (isNonRealtime() || aheadOfTheClock);
    updatePlayhead();
    // Runs before the keyboard states add their notes, so it sees only what the host sent.
    scanBankAndProgram (midi);
    // The model expects a cleared output, and the host's buffer can arrive with old samples in it.
    buffer.clear();

    // Lives in this frame because the views point into it; it has to last until the model has
    // finished the block.
    std::array<juce::AudioBuffer<float>, numLayerBuses> viewStorage;
    const auto layerViews = makeLayerViews (buffer, viewStorage);

    auto& midiManager = manager.getMidiManager();
    {
        // Held for the two keyboard states alone and released before the MIDI manager and the
        // rendering, to keep the spin lock short.
        const juce::SpinLock::ScopedLockType guard (midiManager.keyboardListenersLock);
        // The final true adds notes played on the on-screen keyboard to the buffer, so the later
        // steps treat them like the host's.
        midiManager.keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);
        midiManager.mpeKeyboard.processNextMidiBuffer (midi);
    }
    midiManager.processMidi (midi);

    // The model writes the main bus only; the layer buses are reached through their views.
    auto mainBus = getBusBuffer (buffer, false, 0);
    manager.getModel().process (mainBus, midi, layerViews);
    renderPace.blockEnds (QFRenderPace::Clock::now());
}

void QFProcessor::scanBankAndProgram (const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isControllerOfType (bankSelectController))
        {
            // A bank select is only stored and counts from the next program change on. Messages
            // come in time order, so bank 2 followed by program 5 triggers with both set. Of
            // several program changes in a block, the last number remains.
            bank = message.getControllerValue();
        }
        else if (message.isProgramChange())
        {
            program = message.getProgramChangeNumber();
            programSelection.trigger();
        }
    }
}

QFLayerViews QFProcessor::makeLayerViews (juce::AudioBuffer<float>& buffer,
                                          std::array<juce::AudioBuffer<float>, numLayerBuses>& storage)
{
    // Entries start as null and stay so for a bus that is absent, disabled or without channels, so
    // users of the views must test each one.
    QFLayerViews views {};
    for (int layer = 0; layer < numLayerBuses; ++layer)
    {
        const int busIndex = layer + 1;
        const auto* bus = getBus (false, busIndex);
        if (bus == nullptr || ! bus->isEnabled() || bus->getNumberOfChannels() == 0)
            continue;

        // The bus buffer refers to the host's channels and copies no samples, so writing through
        // the view writes straight to the output. The view points into the caller's storage.
        storage[(size_t) layer] = getBusBuffer (buffer, false, busIndex);
        views[(size_t) layer] = &storage[(size_t) layer];
    }
    return views;
}

void QFProcessor::updatePlayhead()
{
    if (isStandaloneApplication())
        return;

    auto* hostPlayHead = getPlayHead();
    if (hostPlayHead == nullptr)
        return;

    const auto info = hostPlayHead->getPosition();
    if (! info.hasValue())
        return;

    // Only a change in the host's transport is passed on. A start or stop made elsewhere is
    // therefore not overridden in every block.
    if (info->getIsPlaying() != lastHostPlaying)
    {
        lastHostPlaying = info->getIsPlaying();
        playhead.setPlaying (lastHostPlaying);
    }

    playhead.setTempo (info->getBpm().orFallback (QFPlayhead::defaultTempo));

    // A sample time other than 0 wins. At 0 the quarter-note position is tried: 2.5 quarter notes
    // at 22050 samples each give 55125, and floor rounds positions before the start downwards.
    // Without a sample time the position becomes 0.
    const auto timeInSamples = info->getTimeInSamples();
    const auto quarterNotes = info->getPpqPosition();
    if (timeInSamples.hasValue() && *timeInSamples != 0)
        playhead.position = *timeInSamples;
    else if (timeInSamples.hasValue() && quarterNotes.hasValue() && *quarterNotes != 0.0)
        playhead.position = (juce::int64) std::floor (*quarterNotes * playhead.samplesPerQuarterNote);
    else
        playhead.position = 0;
}

bool QFProcessor::isStandaloneApplication()
{
    return QFProcessIdentity::isStandaloneApplication();
}

double QFProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool QFProcessor::acceptsMidi() const
{
    return true;
}
bool QFProcessor::producesMidi() const
{
    return true;
}
bool QFProcessor::supportsMPE() const
{
    return false;
}
bool QFProcessor::isMidiEffect() const
{
    return false;
}
bool QFProcessor::hasEditor() const
{
    return true;
}

namespace
{
// Shared by all processors in the process and null until setEditorFactory is called.
std::atomic<QFProcessor::EditorFactory> editorFactory { nullptr };
} // namespace

void QFProcessor::setEditorFactory (EditorFactory factory)
{
    editorFactory.store (factory);
}

juce::AudioProcessorEditor* QFProcessor::createEditor()
{
    // Loaded once, so the test and the call use the same pointer even if the factory is replaced
    // in between.
    const auto factory = editorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}

int QFProcessor::getNumPrograms()
{
    return numPrograms;
}
int QFProcessor::getCurrentProgram()
{
    return program;
}

void QFProcessor::setCurrentProgram (int index)
{
    // Stored first because applyProgramSelection reads the member, not an argument. On the message
    // thread the selection is applied before this returns; other threads leave it to
    // programSelection.
    program = index;
    if (juce::MessageManager::existsAndIsCurrentThread())
        applyProgramSelection();
    else
        programSelection.trigger();
}

const juce::String QFProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String ("INIT") : "Preset " + juce::String (index);
}

void QFProcessor::changeProgramName (int, const juce::String&) {}

void QFProcessor::applyProgramSelection()
{
    // Read under the lock: a host's chunk restored meanwhile has reset the selection.
    const std::lock_guard<std::recursive_mutex> loads (manager.getStateLoadLock());
    // Copied once, so the checks and the lookup use the same numbers even if an audio block stores
    // new ones meanwhile.
    const int currentBank = bank;
    const int currentProgram = program;
    // A restore leaves the bank at -1, so program changes after it do nothing until a bank select
    // arrives, program 0 included.
    if (currentBank < 0 || currentProgram < 0)
        return;

    // Program 0 means the initial state in every bank, so the library is not asked for it.
    if (currentProgram == 0)
    {
        manager.loadInitState();
        return;
    }

    auto& library = manager.getLibraryManager();
    // A slot without a preset gives an empty key, and the current sound stays.
    if (const auto presetKey = library.getProgramPresetKey (currentBank, currentProgram); presetKey.isNotEmpty())
        library.loadPreset (presetKey);
}

void QFProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root (QFDocumentTypes::stateTypeId);
    // Covers both the state and the program number, so a load cannot slip in between them.
    const std::lock_guard<std::recursive_mutex> loads (manager.getStateLoadLock());
    manager.getState (root, QFSerializationMode::state);
    // The host's program survives a round trip whether or not a preset stands behind it.
    root.setAttribute (hostProgramAttribute, program.load());
    copyXmlToBinary (root, destData);
}

void QFProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The selection goes with the state it was restored with.
    const std::lock_guard<std::recursive_mutex> loads (manager.getStateLoadLock());
    // Reset even when the data turns out to be unusable. A selection triggered earlier but not yet
    // applied waits for the lock, then finds bank -1 and does nothing, so it cannot replace the
    // restored sound.
    bank = -1;
    program = 0;

    // The framework's getXmlFromBinary would parse any text, however deeply nested or malformed.
    const auto root = qfl::GuardedXml::parseBinary (data, (size_t) std::max (0, sizeInBytes));
    if (root == nullptr || ! root->hasTagName (QFDocumentTypes::stateTypeId))
        return;

    // Must come before the program is worked out, which may look up the loaded preset's name
    // restored here.
    manager.setState (root.get(), QFSerializationMode::state);
    // A host that restores a project asks which program it holds.
    program = programOfRestoredState (*root);
}

int QFProcessor::programOfRestoredState (const juce::XmlElement& root)
{
    const auto stored = root.getStringAttribute (hostProgramAttribute);
    // Digits only, nine at most: no sign gets through and the number fits an int. An empty text,
    // "-1" or "1234567890" falls through to the loaded preset's program, as does an index beyond
    // the list.
    if (stored.isNotEmpty() && stored.containsOnly ("0123456789") && stored.length() <= 9)
        if (const auto index = stored.getIntValue(); index < numPrograms)
            return index;
    return programOfPreset (manager.getLibraryManager().getLoadedPreset());
}

int QFProcessor::programOfPreset (const juce::String& key)
{
    const int found = manager.getLibraryManager().getProgramOfPreset (key);
    // A preset beyond the programs shown to the host is reported as program 0.
    return found < numPrograms ? found : 0;
}

bool QFProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (! layouts.inputBuses.isEmpty())
        return false;

    const int numOutputs = layouts.outputBuses.size();
    // Either the main output alone or the main output with all the layer buses; a layout with some
    // of them is refused.
    if (numOutputs != 1 && numOutputs != 1 + numLayerBuses)
        return false;

    const auto isMonoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    // This also refuses a disabled main output, whose empty channel set is neither mono nor
    // stereo.
    if (! isMonoOrStereo (layouts.outputBuses[0]))
        return false;

    if (numOutputs == 1)
        return true;

    // The first layer bus sets the pattern for the rest: all disabled, all mono or all stereo. It
    // need not match the main bus, so a stereo main with mono layers passes, while one stereo
    // layer among mono ones does not.
    const auto& firstLayer = layouts.outputBuses[1];
    if (! firstLayer.isDisabled() && ! isMonoOrStereo (firstLayer))
        return false;

    for (int bus = 2; bus < numOutputs; ++bus)
        if (layouts.outputBuses[bus] != firstLayer)
            return false;

    return true;
}
