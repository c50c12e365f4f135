/*
 * Keeps one layer's sounds, parameters and engines, and moves them between stored documents and
 * the playing set-up. Loading takes the sounds from the layer element or, when it has none, from
 * the named group. New sounds are built completely, their files acquired and preloaded, before
 * they join the list under a lock; leaving sounds are taken out under the lock and destroyed after
 * it. That order keeps disk work and destruction away from the audio thread, so any new code that
 * changes the list must follow it.
 */
#include "model/QFLayer.h"

#include "core/QFStoredNames.h"
#include "core/qfl/XmlChildren.h"
#include "effects/QFEffectsStack.h"
#include "engine/QFPreloadCache.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSoundDescription.h"
#include "engine/QFSoundFilePool.h"
#include "model/QFInstanceContext.h"
#include "model/QFLayerGroups.h"
#include "model/QFLayerRenderer.h"
#include "model/QFLayerSoundListOperations.h"
#include "model/QFMPESynthesiser.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "model/QFSynthesiser.h"
#include "parameters/QFParameterRecord.h"
#include "performance/QFArpEngine.h"
#include "performance/QFChordEngine.h"
#include "session/QFEditorState.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace
{
/** The sample index in an "f" attribute name: its trailing digits (none read as 0). Long digit
    runs saturate instead of overflowing. */
int sampleIndexOf (const juce::String& attributeName)
{
    // Walks back from the end to the first of the trailing digits: "f12" stops at 1 and gives 12,
    // while "f" has none and gives 0.
    int first = attributeName.length();
    while (first > 0 && juce::CharacterFunctions::isDigit (attributeName[first - 1]))
        --first;

    juce::int64 index = 0;
    // The limit is applied after each digit, so the next multiplication by ten starts from at most
    // the largest int and stays well inside 64 bits.
    for (int i = first; i < attributeName.length(); ++i)
        index = std::min<juce::int64> (index * 10 + (attributeName[i] - '0'), std::numeric_limits<int>::max());
    return (int) index;
}

const juce::Identifier stateAttribute ("state");
const juce::Identifier settingsAttribute ("settings");
const juce::Identifier roundRobinLayersAttribute ("rrLayers");
// Used on the list element for the layer's mode and on each sound element for that sound's own
// mode; the two values are independent.
const juce::Identifier roundRobinModeAttribute ("rrMode");
const juce::Identifier roundRobinLayerAttribute ("rrLayer");
const juce::String effectsTag ("Effects");
const juce::String chordsTag ("Chords");
const juce::String arpTag ("Arp");
const juce::String tempoAttributePrefix ("bpm");
} // namespace

/** One "S" element as read: the description and the sound's place in the round robin. */
struct QFLayer::StoredSound
{
    QFSoundDescription description;
    // These zeros stand when the element lacks the attributes.
    int sampleRoundRobinMode = 0;
    int roundRobinLayer = 0;
};

// The arp engine, the renderer and the list operations receive this layer while it is still being
// built, so their constructors must not rely on members that are initialised later.
QFLayer::QFLayer (int layerIndex, QFInstanceContext& owner, QFModulationManager* modulationManager,
                  QFXYPadEngine* xyPad, int layerMode)
    : index (layerIndex),
      context (&owner),
      mode (layerMode),
      chordEngine (std::make_unique<QFChordEngine> (owner.getMidiManager())),
      arpEngine (std::make_unique<QFArpEngine> (owner.getPlayhead(), *this)),
      renderer (std::make_unique<QFLayerRenderer> (*this, owner, modulationManager, xyPad)),
      effects (std::make_unique<QFEffectsStack> (owner.getPlayhead(), QFEffectsStack::layerMode)),
      soundListOperations (std::make_unique<QFLayerSoundListOperations> (owner, *this))
{
}

QFLayer::~QFLayer()
{
    // What refers to the sounds goes first, in the reverse order of the members; the sounds then
    // give their files back with their preload requests deferred (see the pool).
    soundListOperations.reset();
    effects.reset();
    renderer.reset();
    arpEngine.reset();
    chordEngine.reset();

    {
        const QFSoundFilePool::DeferredRequests deferred (context->getSoundFilePool());
        sounds.clear();
    }

    // The cache's own destructor gives its thread two seconds and then kills it, which a thumbnail
    // read on a busy machine may outlast; joined here, it is found stopped.
    auto& thumbnailThread = thumbnailCache.getTimeSliceThread();
    thumbnailThread.signalThreadShouldExit();
    // Wakes the thread if it is sleeping, so that it sees the exit request at once. The wait of -1
    // that follows has no time limit.
    thumbnailThread.notify();
    thumbnailThread.waitForThreadToExit (-1);
}

const juce::CriticalSection& QFLayer::getCallbackLock() const
{
    return context->getCallbackLock();
}

// Until this is called the layer has no owner lock, and soundListLoadLock falls back to the
// callback lock.
void QFLayer::setOwnerLock (const qfl::CheckedMutex& lock) noexcept
{
    ownerLock = &lock;
    effects->setOwnerLock (lock);
}

const juce::CriticalSection& QFLayer::soundListLoadLock() const
{
    // A thread that already holds the owner lock gets unsharedLock, so changing the list does not
    // take the callback lock and hold up the audio thread. In all other cases the callback lock
    // guards the list.
    return ownerLock != nullptr && ownerLock->isHeldByCurrentThread() ? unsharedLock : getCallbackLock();
}

//==================================================================================================
QFState* QFLayer::findOwnState() const
{
    // The state is recognised by address: it is the one whose layer at this index is this very
    // object. A layer of a state that is neither live nor in preview gets null, and callers must
    // expect that.
    auto& model = context->getModel();
    for (auto* state : { &model.getLiveState(), model.getPreviewState() })
        if (state != nullptr && &state->getLayer (index) == this)
            return state;
    return nullptr;
}

void QFLayer::updateShiftingDemand() const
{
    // A state still being built is not yet the model's live or preview state, so loading its
    // layers leaves the demand alone.
    if (findOwnState() != nullptr)
        context->getModel().updateShifterDemand();
}

// Counts the voices that may need pitch shifting at once. Without a repitching sound that is 0; a
// preview layer with three such sounds among five gives 3; a live layer gives what its voice mode
// allows, however many of its sounds repitch.
int QFLayer::countShiftingVoices() const
{
    const auto shifting =
        std::count_if (sounds.begin(), sounds.end(),
                       [] (const auto& sound) { return sound->repitchMode.load() == QFRepitchMode::repitch; });
    if (shifting == 0)
        return 0;
    // A preview plays one note: a voice for each sound that answers it.
    if (mode == previewMode)
        return (int) shifting;

    constexpr int previewVoices = 1;
    // In poly mode the larger of the two synthesisers' voice counts is taken, so the number
    // suffices whichever of them plays.
    const int noteVoices = voiceMode.getStoredTyped() == QFVoiceMode::poly
                               ? std::max (QFSynthesiser::numVoices, QFMPESynthesiser::numVoices)
                               : monoShiftingVoices;
    return noteVoices + previewVoices;
}

bool QFLayer::isSelectedLayer() const
{
    // Relaxed order is enough because only the number itself is compared; no other data is read on
    // the strength of it.
    return context->getEditorState().selectedLayer.load (std::memory_order_relaxed) == index;
}

std::array<QFArpEngine*, QFConstants::numLayers> QFLayer::getLinkedArpEngines() const
{
    // Slots follow the layer index and start as null. With layers 0 and 2 linked, either of them
    // gets engines in slots 0 and 2, its own included; a layer that is not linked gets only nulls.
    std::array<QFArpEngine*, QFConstants::numLayers> engines {};
    auto* state = findOwnState();
    if (state == nullptr || ! linked.getStoredTyped())
        return engines;

    for (int layer = 0; layer < QFConstants::numLayers; ++layer)
        if (auto& sibling = state->getLayer (layer); sibling.linked.getStoredTyped())
            engines[(size_t) layer] = &sibling.getArpEngine();
    return engines;
}

bool QFLayer::isLayerEnabled() const
{
    return enabled.getValue() >= QFParameterBool::onThreshold;
}

QFVoiceMode QFLayer::getVoiceMode() const
{
    return voiceMode.getTyped();
}

float QFLayer::getGlide() const
{
    return glide.getTyped();
}

//==================================================================================================
template <typename Layer>
auto QFLayer::stateRecordFields (Layer& layer)
{
    auto& volumePan = layer.effects->getVolumePanState();
    // The order here is the order of the values in the stored text, for loading and saving alike.
    // Moving an entry or inserting one in the middle would send stored values to the wrong
    // parameters. The template lets the const layer being saved and the one being loaded share the
    // list.
    return std::tie (layer.enabled, layer.linked, layer.solo, volumePan.pan, volumePan.volume);
}

template <typename Layer>
auto QFLayer::settingsRecordFields (Layer& layer)
{
    // The same rule of order holds for this record.
    return std::tie (layer.voiceMode, layer.glide, layer.transpose, layer.fineTune, layer.octave, layer.attack,
                     layer.decay, layer.sustain, layer.release);
}

//==================================================================================================
void QFLayer::loadFromXml (const juce::XmlElement& layerElement, const juce::String& groupName)
{
    QFParameterRecord::load (layerElement.getStringAttribute (stateAttribute), (size_t) stateRecordSize,
                             stateRecordFields (*this));
    QFParameterRecord::load (layerElement.getStringAttribute (settingsAttribute), (size_t) settingsRecordSize,
                             settingsRecordFields (*this));

    // A missing child element leaves the effects as they are; the chords and the arp below are
    // treated the same way.
    if (const auto* effectsElement = layerElement.getChildByName (effectsTag))
        effects->loadFromXml (*effectsElement);

    auto& groups = context->getLayerGroups();
    if (const auto* soundsElement = layerElement.getChildByName (QFStoredNames::soundsTag))
    {
        loadSounds (*soundsElement);
        // A preview layer shares its index with a live layer: the group name it would record
        // would be the live layer's.
        if (mode == liveMode)
            groups.setGroupName (index, groupName);
        listeners.call (&Listener::soundListChanged);
        // Sounds from the element may differ from those of the named group, so the layer is marked
        // and saveToXml writes them out again instead of relying on the name.
        touched = true;
        listeners.call (&Listener::groupChanged);
    }
    else
    {
        // Without sounds of its own the element relies on the group's name, and the group supplies
        // the list.
        groups.loadGroupWithName (groupName, *this, mode == previewMode);
        listeners.call (&Listener::soundListChanged);
    }

    if (const auto* chords = layerElement.getChildByName (chordsTag))
        chordEngine->loadFromXml (*chords);
    if (const auto* arp = layerElement.getChildByName (arpTag))
        arpEngine->loadFromXml (arp, false);
    // The shifting demand depends on the voice mode as well as on the sounds, so it is brought up
    // to date once both are in place.
    updateShiftingDemand();
}

void QFLayer::saveToXml (juce::XmlElement& layerElement, QFSerializationMode serializationMode) const
{
    layerElement.setAttribute (stateAttribute, QFParameterRecord::toText (stateRecordFields (*this)));
    layerElement.setAttribute (settingsAttribute, QFParameterRecord::toText (settingsRecordFields (*this)));
    effects->saveToXml (*layerElement.createNewChildElement (effectsTag));

    const bool hasGroup = context->getLayerGroups().getGroupName (index).isNotEmpty();
    // The sounds are left out only when the group name is enough to bring them back: the layer has
    // a group, is untouched, and the save is not for the history. Loading such an element then
    // takes the group branch of loadFromXml.
    if (! hasGroup || touched || serializationMode == QFSerializationMode::history)
        saveSounds (*layerElement.createNewChildElement (QFStoredNames::soundsTag));

    chordEngine->saveToXml (*layerElement.createNewChildElement (chordsTag));
    arpEngine->saveToXml (*layerElement.createNewChildElement (arpTag), false);
}

//==================================================================================================
QFLayer::StoredSound QFLayer::readSoundElement (const juce::XmlElement& soundElement) const
{
    StoredSound stored;
    // Attributes may come in any order, so paths and tempos are gathered separately and paired by
    // index after the pass.
    std::vector<std::pair<int, juce::String>> samples; // (index, stored path)
    std::unordered_map<juce::String, int> tempos;      // by attribute name, the first of each

    // One pass over the attributes: a lookup per entry would cost time growing with the square of
    // their number.
    for (int i = 0; i < soundElement.getNumAttributes(); ++i)
    {
        const auto name = soundElement.getAttributeName (i);
        const auto value = soundElement.getAttributeValue (i);
        if (name == roundRobinModeAttribute.toString())
            stored.sampleRoundRobinMode = value.getIntValue();
        else if (name == roundRobinLayerAttribute.toString())
            stored.roundRobinLayer = value.getIntValue();
        else if (QFStoredNames::isSampleReference (name))
            samples.emplace_back (sampleIndexOf (name), value);
        else if (name.startsWith (tempoAttributePrefix))
            tempos.emplace (name, value.getIntValue());
    }

    // Entries beyond those the editor can make are not opened.
    std::stable_sort (samples.begin(), samples.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    // After the sort the lowest indices survive the cut, and entries with equal indices keep their
    // written order. The minimum keeps resize from adding empty entries to a shorter list.
    samples.resize (std::min (samples.size(), (size_t) QFSamplerSound::maxSampleEntries));

    auto& groups = context->getLayerGroups();
    for (const auto& [sampleIndex, path] : samples)
    {
        // The path of "f2" takes the tempo of "bpm2"; without that attribute the tempo is 0.
        const auto tempo = tempos.find (tempoAttributePrefix + juce::String (sampleIndex));
        stored.description.files.push_back ({ groups.getSampleFile (path), tempo != tempos.end() ? tempo->second : 0 });
    }

    QFSamplerSound::loadFromBlob (soundElement.getAllSubText(), stored.description);
    return stored;
}

void QFLayer::loadSounds (const juce::XmlElement& soundsElement)
{
    // The selection points at sounds that are about to be destroyed, so it is emptied first.
    soundListOperations->clearSelection();

    // The new list is built completely (its files opened) before the lock is taken, so the audio
    // thread never waits on the disk and never plays a half-filled list.
    const int newRoundRobinLayers =
        std::clamp (soundsElement.getIntAttribute (roundRobinLayersAttribute, 1), 1, maxRoundRobinLayers);
    std::vector<std::unique_ptr<QFSamplerSound>> incoming;
    {
        // The deferral must end before prepareForNewSounds waits, or requests still held back
        // would not be covered by that wait.
        const QFSoundFilePool::DeferredRequests deferred (context->getSoundFilePool());
        for (const auto* soundElement : soundsElement.getChildWithTagNameIterator (QFStoredNames::soundTag))
        {
            const auto stored = readSoundElement (*soundElement);
            // A preview plays a single note, so sounds that cannot answer it are skipped before
            // their files are acquired. A sound that cannot be made is left out while the others
            // still load.
            if (mode == liveMode || stored.description.keyRange.contains (previewNote))
                if (auto sound = makeSound (stored.description, stored.sampleRoundRobinMode, stored.roundRobinLayer,
                                            newRoundRobinLayers))
                    incoming.push_back (std::move (sound));
        }
    }
    prepareForNewSounds (! incoming.empty());

    {
        const juce::ScopedLock sl (soundListLoadLock());
        std::vector<QFSamplerSound*> leaving;
        for (auto& sound : sounds)
            leaving.push_back (sound.get());
        // Voices may still be playing the old sounds; they are stopped under the same lock as the
        // swap, so none is left pointing at a sound destroyed below.
        renderer->stopVoicesOfSounds (leaving);
        // Only pointers change hands, which keeps the lock short, and the old sounds stay alive in
        // incoming until it is released.
        incoming.swap (sounds);
        roundRobinLayers = newRoundRobinLayers;
        roundRobinMode = soundsElement.getIntAttribute (roundRobinModeAttribute, 0);
    }
    incoming.clear(); // the old sounds, no longer reachable from the audio thread
    // The new list may have fewer round robin layers than the old one, and layer 0 exists in both.
    selectedRoundRobinLayer = 0;
    updateShiftingDemand();

    if (! sounds.empty())
        soundListOperations->selectOnly (sounds.back().get());
    listeners.call (&Listener::soundListChanged);
    listeners.call (&Listener::layerChanged);
}

juce::String QFLayer::referenceOf (const juce::File& sample) const
{
    // Samples inside the library folder are stored relative to it, so the references survive a
    // move of the library: "Kits/a.wav" instead of the full path. Samples elsewhere, or all of
    // them when no library folder is set, keep their full path.
    const auto library = context->getLayerGroups().getSampleLibraryFolder();
    if (library != juce::File() && sample.isAChildOf (library))
        return sample.getRelativePathFrom (library);
    return sample.getFullPathName();
}

void QFLayer::writeSoundElement (const QFSamplerSound& sound, juce::XmlElement& soundElement) const
{
    // The position in the list becomes the index in both attribute names, which is how
    // readSoundElement pairs a path with its tempo again.
    for (size_t i = 0; i < sound.entries.size(); ++i)
    {
        const auto& entry = sound.entries[i];
        soundElement.setAttribute (QFStoredNames::sampleReferenceAttribute ((int) i),
                                   referenceOf (entry.file.getFile()));
        soundElement.setAttribute (tempoAttributePrefix + juce::String (i), entry.bpm.load());
        // The mode belongs to the sound and not to a sample, so it is written once.
        if (i == 0)
            soundElement.setAttribute (roundRobinModeAttribute, sound.sampleRoundRobinMode.load());
    }
    soundElement.setAttribute (roundRobinLayerAttribute, sound.roundRobinLayer.load());
    soundElement.addTextElement (sound.saveToBlob());
}

void QFLayer::saveSounds (juce::XmlElement& soundsElement) const
{
    soundsElement.setAttribute (roundRobinLayersAttribute, roundRobinLayers.load());
    soundsElement.setAttribute (roundRobinModeAttribute, roundRobinMode.load());

    // The elements are collected and handed over together, because adding children to a JUCE
    // element singly walks its whole child list each time.
    std::vector<std::unique_ptr<juce::XmlElement>> soundElements;
    soundElements.reserve (sounds.size());
    for (const auto& sound : sounds)
        writeSoundElement (*sound,
                           *soundElements.emplace_back (std::make_unique<juce::XmlElement> (QFStoredNames::soundTag)));
    qfl::appendChildElements (soundsElement, std::move (soundElements));
}

//==================================================================================================
void QFLayer::addSound (const QFSoundDescription& description, int sampleRoundRobinMode, int roundRobinLayer,
                        bool touch)
{
    // An earlier mark stays: passing false does not make a changed layer count as untouched.
    touched = touched || touch;

    auto sound = makeSound (description, sampleRoundRobinMode, roundRobinLayer, roundRobinLayers);
    if (sound == nullptr)
        return;
    // As in loadSounds, the files are opened and their heads awaited before the lock is taken, and
    // only the insertion happens under it. Listeners are not told here, so the caller has to do
    // that.
    prepareForNewSounds (true);

    {
        const juce::ScopedLock sl (soundListLoadLock());
        sounds.push_back (std::move (sound));
    }
    updateShiftingDemand();
}

void QFLayer::prepareForNewSounds (bool anySoundsJoin)
{
    // The audio thread reads no file: a key pressed right after a group or preset loads, or a
    // sample is added, sounds whole only when the heads are in memory before the list holds them.
    context->getPreloadCache().waitUntilRead();
    if (anySoundsJoin)
        renderer->makeVoiceSources();
}

// Makes a sound only when all of its files can be acquired. A description without files gives null
// as well, so callers must test the result.
std::unique_ptr<QFSamplerSound> QFLayer::makeSound (const QFSoundDescription& description, int sampleRoundRobinMode,
                                                    int roundRobinLayer, int numRoundRobinLayers)
{
    auto& pool = context->getSoundFilePool();
    std::vector<QFSampleEntry> entries;
    for (const auto& sample : description.files)
    {
        auto handle = pool.acquire (sample.file, index);
        if (handle == nullptr)
        {
            // Handles acquired so far go back to the pool: if the third of four files fails, two
            // are released here.
            for (auto& entry : entries)
                pool.release (std::move (entry.handle));
            return nullptr;
        }
        entries.emplace_back (sample.file, std::move (handle), sample.bpm);
    }
    if (entries.empty())
        return nullptr;

    auto sound =
        std::make_unique<QFSamplerSound> (pool, std::move (entries), description.lowKey, context->getFormatManager(),
                                          thumbnailCache, (juce::uint8) index, mode == liveMode);
    sound->applyDescription (description);
    sound->sampleRoundRobinMode = sampleRoundRobinMode;
    // A stored place beyond the last layer falls on the last one: with two layers, 5 becomes 1.
    // The number of layers must be at least 1 for this range to be valid, which loadSounds ensures
    // by its own clamp.
    sound->roundRobinLayer = std::clamp (roundRobinLayer, 0, numRoundRobinLayers - 1);
    sound->updateThumbnailSource();
    return sound;
}

void QFLayer::removeRoundRobinLayer (int roundRobinLayer)
{
    const int count = roundRobinLayers;
    // The last remaining round robin layer cannot be removed, and an index out of range changes
    // nothing.
    if (count <= 1 || ! juce::isPositiveAndBelow (roundRobinLayer, count))
        return;

    std::vector<std::unique_ptr<QFSamplerSound>> removed;
    {
        const juce::ScopedLock sl (getCallbackLock());

        // The selection lets go of the leaving sounds too, not only the voices.
        std::vector<QFSamplerSound*> leaving;
        // The pointers are collected first because takeOutOfLayer changes the list being walked
        // here.
        for (auto& sound : sounds)
            if (sound->roundRobinLayer == roundRobinLayer)
                leaving.push_back (sound.get());
        for (auto* sound : leaving)
            soundListOperations->selection.erase (sound);
        removed = soundListOperations->takeOutOfLayer (leaving);

        // Closes the gap in the numbering: with four layers and layer 1 removed, sounds of layers
        // 2 and 3 move to 1 and 2.
        for (auto& sound : sounds)
            if (sound->roundRobinLayer > roundRobinLayer)
                sound->roundRobinLayer = sound->roundRobinLayer - 1;

        // The selection stays on the same layer where it can. With four layers and layer 3
        // selected, removing layer 1 or layer 3 selects 2; with layer 1 selected, removing layer 1
        // leaves 1, which is now the former layer 2.
        if (roundRobinLayer < selectedRoundRobinLayer || selectedRoundRobinLayer == count - 1)
            --selectedRoundRobinLayer;
        // The count drops under the same lock as the renumbering, so the audio thread never meets
        // a sound whose layer lies beyond the count.
        roundRobinLayers = count - 1;
        touched = true;
    }
    removed.clear(); // destroyed outside the callback lock: the audio thread no longer reaches them

    listeners.call (&Listener::layerChanged);
    listeners.call (&Listener::soundListChanged);
}

void QFLayer::setVisibleKeyStart (int key)
{
    // The start pushes the end along rather than being refused: with 36 to 60 visible, a start of
    // 72 gives 72 to 72.
    visibleKeyStart = key;
    visibleKeyEnd = std::max (visibleKeyEnd, key);
    listeners.call (&Listener::layerChanged);
}

void QFLayer::setVisibleKeyEnd (int key)
{
    // The end likewise pulls the start down: with 36 to 60 visible, an end of 24 gives 24 to 24.
    visibleKeyEnd = key;
    visibleKeyStart = std::min (visibleKeyStart, key);
    listeners.call (&Listener::layerChanged);
}
