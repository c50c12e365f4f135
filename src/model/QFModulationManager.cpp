/*
 * Keeps the modulation links of one state and turns their descriptors into live sources and
 * parameters. Edits take the state's lock through RoutingLock, change the two link lists and
 * notify once the guard has gone; the private helpers expect the lock to be held already. In the
 * render, processMidi passes controller values to the controller sources, while connectVoice and
 * connectMPEVoice wire a starting voice in a fixed order: drop old connections, rebind the
 * channel's effects, connect per-note links, then let the remaining copies follow the layer.
 * Documents, current or older in form, become links through addStoredLink.
 */
#include "model/QFModulationManager.h"

#include "core/QFConstants.h"
#include "core/QFStoredNames.h"
#include "core/qfl/Base64Block.h"
#include "core/qfl/PackedRecord.h"
#include "core/qfl/XmlChildren.h"

#include "effects/QFEffectDestinations.h"
#include "effects/QFEffectsStack.h"
#include "engine/QFSamplerVoice.h"
#include "engine/QFVoiceParameters.h"
#include "model/QFLayer.h"
#include "model/QFState.h"
#include "performance/QFModulationEngine.h"
#include "session/QFMidiManager.h"

#include <algorithm>
#include <cmath>

namespace
{
using DestKind = QFModulationDestDescriptor::Kind;
using SourceKind = QFModulationSourceDescriptor::Kind;
using Source = QFModulationSourceDescriptor;
using Dest = QFModulationDestDescriptor;

constexpr int numMidiChannels = QFConstants::numMidiChannels;
constexpr int highestController = 127;
/** Room for the links, so that a learn on the audio thread rarely grows the list. */
constexpr size_t reservedLinks = 64;

const juce::Identifier modulationsTag (QFStoredNames::modulationsTag);
const juce::Identifier linkTag (QFStoredNames::modulationLinkTag);
const juce::Identifier sourceAttribute ("source");
const juce::Identifier destAttribute (QFStoredNames::modulationDestinationAttribute);
const juce::Identifier rangeMinAttribute ("rangeMin");
const juce::Identifier rangeMaxAttribute ("rangeMax");
const juce::Identifier invertAttribute ("invert");
const juce::Identifier bypassAttribute ("bypass");
const juce::Identifier enginesTag (QFStoredNames::enginesTag);
const juce::Identifier midiTag ("Midi");
const juce::Identifier mapTag ("Map");
const juce::Identifier modWheelTag ("ModWheel");
const juce::Identifier legacyStateAttribute ("state");
const juce::Identifier legacyNameAttribute ("name");
const juce::Identifier legacyCCAttribute ("cc");
const juce::Identifier legacyActiveAttribute ("active");
const juce::Identifier legacyInvertedAttribute ("inverted");

/** Transpose .. release of a layer or of a voice's copies (both name them alike). */
template <typename Owner>
QFParameter* soundParameterOf (Owner& owner, DestKind kind)
{
    // Both resolvers send the kinds they do not handle themselves here, so a kind outside this
    // list ends as null, which their callers take as "no such parameter".
    switch (kind)
    {
        case DestKind::layerTranspose:
            return &owner.transpose;
        case DestKind::layerOctave:
            return &owner.octave;
        case DestKind::layerFineTune:
            return &owner.fineTune;
        case DestKind::layerAttack:
            return &owner.attack;
        case DestKind::layerDecay:
            return &owner.decay;
        case DestKind::layerSustain:
            return &owner.sustain;
        case DestKind::layerRelease:
            return &owner.release;
        default:
            return nullptr;
    }
}

QFParameter* volumeOrPanOf (QFEffects::QFVolumePan::Parameters& parameters, DestKind kind)
{
    // Any kind but layerVolume yields the pan, so callers must have narrowed the kind to volume or
    // pan first.
    return kind == DestKind::layerVolume ? static_cast<QFParameter*> (&parameters.volume) : &parameters.pan;
}

/** The same effect destination in another slot of its stack. */
Dest inSlot (const Dest& destination, int slot)
{
    // Type and hash are carried over unchanged because the effect itself moved; only the slot
    // number in its name differs.
    if (destination.getKind() == DestKind::masterEffect)
        return Dest::masterEffect (slot, destination.getEffectType(), destination.getParameterHash());
    return Dest::layerEffect (destination.getLayer(), slot, destination.getEffectType(),
                              destination.getParameterHash());
}

/** A stored decimal as a float, or the fallback when it is not a finite float: a double beyond
    the float range narrows to an infinity, so the check comes after the narrowing. */
float finiteOr (double value, float fallback)
{
    const auto narrowed = (float) value;
    return std::isfinite (narrowed) ? narrowed : fallback;
}

// Validity is judged against the state as it stands at this moment, so the effects must already
// sit in their slots when older links are read.
std::optional<Dest> readLegacyDestination (const juce::XmlElement& item, QFState& state)
{
    auto destination = parseDestDescriptor (item.getStringAttribute (legacyNameAttribute));
    if (destination.has_value() && destination->isValid (state))
        return destination;
    return std::nullopt;
}
} // namespace

//==================================================================================================
/** Takes the state's lock unless the calling thread already holds it (the state's loader and
    resetLayer call in with it held; a learn runs inside the render, which holds it). */
class QFModulationManager::RoutingLock
{
public:
    // A nested guard finds the mutex held by its own thread, leaves owned false and unlocks
    // nothing, so only the outermost guard ends the hold.
    explicit RoutingLock (QFState& state) : mutex (state.getLock()), owned (! mutex.isHeldByCurrentThread())
    {
        if (owned)
            mutex.lock();
    }

    ~RoutingLock()
    {
        if (owned)
            mutex.unlock();
    }

private:
    // Must stay declared before owned: members are initialised in declaration order, and owned is
    // worked out by asking this mutex.
    qfl::CheckedMutex& mutex;
    const bool owned;

    JUCE_DECLARE_NON_COPYABLE (RoutingLock)
};

//==================================================================================================
QFModulationManager::QFModulationManager (QFState& owner, QFMidiManager* midi) : state (owner), midiManager (midi)
{
    // Growing a vector allocates, and a learn appends while the render is running.
    links.reserve (reservedLinks);
    mpeLinks.reserve (reservedLinks);
}

QFModulationManager::~QFModulationManager()
{
    // The message thread may be delivering a notification right now (a host that runs it beside its
    // own): it finishes before anything here goes.
    changeNotice.cancel();
    listeners.cancelQueuedCalls();
}

void QFModulationManager::followEffects (QFEffectsStack& stack)
{
    stack.listeners.add (this);
}

void QFModulationManager::notifyChanged()
{
    // Holding the message manager's lock counts as being on the message thread, so in both cases
    // the listeners have run by the time this returns. Any other thread only triggers the notice
    // and moves on.
    auto* mm = juce::MessageManager::getInstance();
    if (mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
        listeners.call (&Listener::modulationsChanged);
    else
        changeNotice.trigger();
}

void QFModulationManager::slotContentReplaced (QFEffectsStack& stack, int slot)
{
    // Declared outside the guarded block so that the result survives it and the notification goes
    // out after the guard is destroyed.
    bool changed = false;
    {
        const RoutingLock guard (state);
        // The stack is identified by address. One that belongs to a replaced layer matches neither
        // the master stack nor any current layer, so its changes leave the links alone.
        if (&stack == &state.getMasterEffects())
            changed = followReplacedSlot ([slot] (const Dest& d)
                                          { return d.getKind() == DestKind::masterEffect && d.getSlot() == slot; });

        for (int layer = 0; layer < QFState::numLayers; ++layer)
            if (&stack == &state.getLayer (layer).getEffects())
                changed = followReplacedSlot (
                    [layer, slot] (const Dest& d)
                    { return d.getKind() == DestKind::layerEffect && d.getLayer() == layer && d.getSlot() == slot; });
    }

    if (changed)
        notifyChanged();
}

bool QFModulationManager::followReplacedSlot (const std::function<bool (const Dest&)>& onSlot)
{
    // A learn armed on this slot survives if its destination is still valid, for instance when the
    // same effect type was put back.
    if (pendingLearn.has_value() && onSlot (*pendingLearn) && ! pendingLearn->isValid (state))
        pendingLearn.reset();

    // Stale links go first, so the loop below reconnects only links whose destination still holds.
    bool changed = removeLinksWhere ([&] (const Dest& d) { return onSlot (d) && ! d.isValid (state); });
    // Only plain links are reconnected. An MPE link has no connection of its own, and the next
    // notes resolve its destination anew.
    for (auto& link : links)
    {
        if (! onSlot (link->getDestination()))
            continue;
        link->reconnect (state);
        // Reported even though the list may look the same, because the link now drives a different
        // parameter object.
        changed = true;
    }
    return changed;
}

//==================================================================================================
void QFModulationManager::addModulation (const Source& source, const Dest& destination)
{
    // Removal and addition share one hold of the lock, so the render cannot catch the destination
    // between its old and new link. The removal comes before the validity check in addLink: a
    // destination that fails the check loses its old links and gains none.
    bool removed = false;
    {
        const RoutingLock guard (state);
        removed = removeLinksWhere ([&] (const Dest& d) { return d == destination; });
        addLink (source, destination);
    }

    if (removed)
        notifyChanged();
    notifyChanged();
}

void QFModulationManager::addLink (const Source& source, const Dest& destination)
{
    // A destination of a slot that holds another type by now may share a parameter hash with the
    // new effect: it is not linked under the old descriptor.
    if (destination.isValid (state) && resolveDestination (state, destination) != nullptr)
        appendLink (source, destination);
}

QFModulationState& QFModulationManager::appendLink (const Source& source, const Dest& destination)
{
    // The lists hold pointers, so the returned settings stay at their address when a list grows
    // later. A plain link is given the state so that it can connect itself; an MPE link waits for
    // notes.
    if (source.isMPE())
        return mpeLinks.emplace_back (std::make_unique<QFModulationLinkMPE> (source, destination))->getState();
    return links.emplace_back (std::make_unique<QFModulationLink> (state, source, destination))->getState();
}

bool QFModulationManager::removeLinksWhere (const std::function<bool (const Dest&)>& matches)
{
    // Links are only erased between the two counts, so a differing total means that at least one
    // went. The erasure keeps the order of the rest, on which the index in getLinkView depends.
    const auto before = links.size() + mpeLinks.size();
    const auto destinationMatches = [&] (const auto& link) { return matches (link->getDestination()); };
    std::erase_if (links, destinationMatches);
    std::erase_if (mpeLinks, destinationMatches);
    return links.size() + mpeLinks.size() != before;
}

void QFModulationManager::removeModulationsOfDestination (const Dest& destination)
{
    removeAndNotify ([&] (const Dest& d) { return d == destination; });
}

void QFModulationManager::removeModulationsOfLayer (int layer)
{
    // Master destinations are ruled out before the layer index is compared.
    removeAndNotify ([layer] (const Dest& d) { return d.isOnLayer() && d.getLayer() == layer; });
}

void QFModulationManager::removeModulationsOfLayerEffect (int layer, int slot)
{
    removeAndNotify ([layer, slot] (const Dest& d)
                     { return d.getKind() == DestKind::layerEffect && d.getLayer() == layer && d.getSlot() == slot; });
}

void QFModulationManager::removeModulationsOfMasterEffect (int slot)
{
    removeAndNotify ([slot] (const Dest& d) { return d.getKind() == DestKind::masterEffect && d.getSlot() == slot; });
}

void QFModulationManager::removeAndNotify (const std::function<bool (const Dest&)>& matches)
{
    bool removed = false;
    {
        const RoutingLock guard (state);
        removed = removeLinksWhere (matches);
    }
    if (removed)
        notifyChanged();
}

bool QFModulationManager::remapWhere (const std::function<bool (const Dest&)>& onStack, const std::vector<int>& order)
{
    bool changed = false;
    // Each link is visited once and looked up by its former slot, so slots can swap without a link
    // being moved twice.
    const auto remap = [&] (auto& link)
    {
        const auto& destination = link->getDestination();
        if (! onStack (destination))
            return;

        // The position at which the former slot is found is the new slot. With order {2, 0, 1}, a
        // link on slot 2 is found at position 0 and moves there, while one on slot 0 moves to slot
        // 1.
        const auto found = std::find (order.begin(), order.end(), destination.getSlot());
        const auto newSlot = (int) std::distance (order.begin(), found);
        // A slot missing from the order, one that kept its place, or a position past the last slot
        // leaves the link as it is and does not count as a change.
        if (found == order.end() || newSlot == destination.getSlot() || newSlot >= Dest::numSlots)
            return;

        // Only the descriptor changes here; no reconnect is needed, since the parameter object
        // travelled with its effect.
        link->moveDestination (inSlot (destination, newSlot));
        changed = true;
    };

    for (auto& link : links)
        remap (link);
    for (auto& link : mpeLinks)
        remap (link);
    return changed;
}

void QFModulationManager::remapLayerEffectModulations (int layer, const std::vector<int>& order)
{
    remapAndNotify ([layer] (const Dest& d) { return d.getKind() == DestKind::layerEffect && d.getLayer() == layer; },
                    order);
}

void QFModulationManager::remapMasterEffectModulations (const std::vector<int>& order)
{
    remapAndNotify ([] (const Dest& d) { return d.getKind() == DestKind::masterEffect; }, order);
}

void QFModulationManager::remapAndNotify (const std::function<bool (const Dest&)>& onStack,
                                          const std::vector<int>& order)
{
    bool changed = false;
    {
        const RoutingLock guard (state);
        changed = remapWhere (onStack, order);
    }
    if (changed)
        notifyChanged();
}

void QFModulationManager::clear()
{
    {
        // The controller sources are left in place: they outlive the links that use them and are
        // found again by number.
        const RoutingLock guard (state);
        links.clear();
        mpeLinks.clear();
    }
    notifyChanged();
}

void QFModulationManager::resetAllModulations()
{
    {
        // A learn on the audio thread may replace a link meanwhile.
        const RoutingLock guard (state);
        // The settings are changed in place rather than replaced, so MPE voices that share them
        // are affected while still sounding.
        for (auto& link : links)
            link->getState().resetRangeAndInvert();
        for (auto& link : mpeLinks)
            link->getState().resetRangeAndInvert();
    }
    notifyChanged();
}

void QFModulationManager::learnCCModulation (const Dest& destination)
{
    // The render reads and clears the pending learn under this same lock in processMidi.
    const RoutingLock guard (state);
    pendingLearn = destination;
}

void QFModulationManager::cancelCCLearn()
{
    const RoutingLock guard (state);
    pendingLearn.reset();
}

bool QFModulationManager::isLearningCC() const
{
    const RoutingLock guard (state);
    return pendingLearn.has_value();
}

void QFModulationManager::learnFrom (const juce::MidiMessage& controller)
{
    // Requires an armed learn. The destination is copied out because the reset ends the stored
    // one, and the reset comes first so that one controller message uses up the learn. The lock is
    // already held by the render, so the guard inside addModulation takes nothing.
    const auto destination = *pendingLearn;
    pendingLearn.reset();
    addModulation (Source::cc (controller.getControllerNumber(), controller.getChannel()), destination);
}

//==================================================================================================
std::optional<Source> QFModulationManager::getSourceForDestination (const Dest& destination) const
{
    // Plain links are searched before MPE links; getModulationValues uses the same order, so both
    // answer for the same link.
    const RoutingLock guard (state);
    for (const auto& link : links)
        if (link->getDestination() == destination)
            return link->getSource();
    for (const auto& link : mpeLinks)
        if (link->getDestination() == destination)
            return link->getSource();
    return std::nullopt;
}

std::optional<std::vector<float>> QFModulationManager::getModulationValues (const Dest& destination) const
{
    // An MPE link with no sounding voice gives an empty vector, which differs from the nullopt
    // returned when no link exists at all.
    const RoutingLock guard (state);
    for (const auto& link : links)
        if (link->getDestination() == destination)
            return link->getCurrentValues();
    for (const auto& link : mpeLinks)
        if (link->getDestination() == destination)
            return link->getCurrentValues();
    return std::nullopt;
}

int QFModulationManager::getNumLinks() const
{
    const RoutingLock guard (state);
    return (int) (links.size() + mpeLinks.size());
}

std::optional<QFModulationManager::LinkView> QFModulationManager::getLinkView (int index) const
{
    const RoutingLock guard (state);
    const auto view = [] (const auto& link) -> std::optional<LinkView> {
        // The shared pointer is copied, not the settings, so a view shows later changes to them
        // and remains usable after the link is gone.
        return LinkView { link->getSource(), link->getDestination(), link->getSharedState() };
    };
    // Has to precede the casts below: a negative index turned into size_t would become a huge
    // number.
    if (index < 0)
        return std::nullopt;
    if ((size_t) index < links.size())
        return view (links[(size_t) index]);
    // MPE links are numbered after the plain ones. With three plain and two MPE links, index 4
    // gives mpeLinks[1] and index 5 gives nothing.
    if (const auto mpeIndex = (size_t) index - links.size(); mpeIndex < mpeLinks.size())
        return view (mpeLinks[mpeIndex]);
    return std::nullopt;
}

std::vector<float> QFModulationManager::getCurrentValues (const QFModulationState& settings) const
{
    const RoutingLock guard (state);
    return settings.getCurrentValues();
}

//==================================================================================================
bool QFModulationManager::countsForControllers (const juce::MidiMessage& message, bool mpeEnabled,
                                                int inputChannel) const noexcept
{
    // With MPE on, channel 1 carries the zone-wide controllers and the other channels belong to
    // single notes. Controller 74 on channel 3 is then one note's timbre and must not move a
    // source that is shared by all.
    if (mpeEnabled)
        return message.getChannel() == 1;
    return inputChannel == QFMidiManager::allChannels || inputChannel == message.getChannel();
}

void QFModulationManager::processMidi (const juce::MidiBuffer& subBlockMidi)
{
    // Without a MIDI manager the routing behaves as if MPE were off and every channel were
    // listened to.
    const bool mpeEnabled = midiManager != nullptr && midiManager->isMpeEnabled();
    const int inputChannel = midiManager != nullptr ? midiManager->getInputChannel() : QFMidiManager::allChannels;

    for (const auto metadata : subBlockMidi)
    {
        const auto message = metadata.getMessage();
        if (! message.isController())
            continue;

        // Comes before the channel filter, so a learn accepts a controller from any channel. No
        // guard is taken to read the pending learn, because the render holds the lock. The message
        // is not consumed: if its channel counts, it goes on to update the sources below.
        if (pendingLearn.has_value())
            learnFrom (message);

        if (! countsForControllers (message, mpeEnabled, inputChannel))
            continue;

        const int number = message.getControllerNumber();
        // Maps 0..127 to 0..1, so 127 gives exactly 1 and 64 gives about 0.504.
        const float value = (float) message.getControllerValue() / maxControllerValue;
        for (auto& source : ccSources)
            if (source->getCCNumber() == number)
                source->setValue (value);

        // The hold is released only after the sources have taken the new value, so a released link
        // finds the wheel's present position and not an older one. Links that hold nothing are
        // included, as holds are set only on wheel links in addStoredLink.
        if (number == modWheelController)
            for (auto& link : links)
                link->getState().releaseHold();
    }
}

void QFModulationManager::bindChannelInstances (QFLayer& layer, int midiChannel)
{
    auto& stack = layer.getEffects();
    // Channels count from 1 and instances from 0, so channel 16 uses instance 15. Channel 0 gives
    // -1 and is turned away by the check below, as is a channel for which the stack has no
    // instance.
    const int instance = midiChannel - 1;
    if (! juce::isPositiveAndBelow (instance, stack.getNumInstances()))
        return;

    for (int slot = 0; slot < QFEffectsStack::numSlots; ++slot)
    {
        const auto& effectSlot = stack.getSlot (slot);
        // An earlier MPE note on this channel may have connected its own sources to this
        // instance's parameters. Rebinding makes them follow the common State again, so it has to
        // come before new per-note links are connected.
        effectSlot.getInstance (instance).bindToCommonState (effectSlot.getState());
    }
    stack.getVolumePanInstance (instance).bindToCommonState (stack.getVolumePanState());
}

void QFModulationManager::connectUntakenCopies (QFLayer& layer, QFVoiceParameters& copies)
{
    QFSoundParameters::table().forEach (
        [&layer, &copies] (const auto& field)
        {
            // A null connection marks a copy that no MPE link has claimed. The test works only if
            // the voice's old connections were dropped beforehand; otherwise a reused voice would
            // keep following its former layer.
            if (auto& copy = copies.*field.member; copy.getConnection() == nullptr)
                copies.connect (layer.*field.member, copy);
        });
}

void QFModulationManager::connectVoice (QFLayer& layer, QFSamplerVoice& voice, int midiChannel)
{
    auto& copies = voice.getParameters();
    // With everything dropped, each copy counts as untaken and follows the layer, since a plain
    // voice has no per-note links.
    copies.dropConnections();
    bindChannelInstances (layer, midiChannel);
    connectUntakenCopies (layer, copies);
}

void QFModulationManager::connectMPEVoice (QFLayer& layer, QFVoiceParameters& voiceParameters, int midiChannel)
{
    // The order of the steps matters: old connections go, the channel's effects return to their
    // common States, the per-note links claim their destinations, and the leftover copies are
    // filled last.
    voiceParameters.dropConnections();
    bindChannelInstances (layer, midiChannel);

    // A replaced layer that still fades out shares its index with its successor: the per-note
    // destinations resolve through the state's current layer, so only that one is connected.
    const bool isStateLayer = &state.getLayer (layer.getIndex()) == &layer;
    for (const auto& link : mpeLinks)
    {
        const auto& destination = link->getDestination();
        if (! isStateLayer || ! destination.isOnLayer() || destination.getLayer() != layer.getIndex())
            continue;
        // A slot that holds another effect type by now is left alone, even where a hash matches.
        if (! destination.isValid (state))
            continue;

        // The destination may be null, for a channel outside 1..16 or a hash the effect lacks, and
        // the link is then passed over for this note. The source needs no such check because
        // resolveVoiceSource never gives null. The shared state makes range, inversion and bypass
        // common to all notes of the link.
        if (auto* parameter = resolveVoiceDestination (voiceParameters, state, midiChannel, destination))
            voiceParameters.connect (*resolveVoiceSource (voiceParameters, link->getSource()), *parameter,
                                     link->getSharedState());
    }

    // Must run after the links. If one of them claimed the attack, for example, that copy keeps
    // its per-note source while the unclaimed ones follow the layer.
    connectUntakenCopies (layer, voiceParameters);
}

//==================================================================================================
namespace
{
std::unique_ptr<juce::XmlElement> makeLinkElement (const Source& source, const Dest& destination,
                                                   const QFModulationState& settings)
{
    auto element = std::make_unique<juce::XmlElement> (linkTag);
    const auto range = settings.getRange();
    element->setAttribute (sourceAttribute, source.toString());
    element->setAttribute (destAttribute, destination.toString());
    element->setAttribute (rangeMinAttribute, (double) range.minimum);
    element->setAttribute (rangeMaxAttribute, (double) range.maximum);
    // Written as 1 or 0, which the loader reads back as booleans.
    element->setAttribute (invertAttribute, settings.isInverted() ? 1 : 0);
    element->setAttribute (bypassAttribute, settings.isBypassed() ? 1 : 0);
    return element;
}
} // namespace

void QFModulationManager::saveToXml (juce::XmlElement& parent) const
{
    // The elements are gathered first and attached in one go: JUCE keeps children in a linked
    // list, and adding them singly would walk it to the end each time. The parent element is made
    // even when there are no links, because its presence tells loadFromXml not to look for the
    // older forms.
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    elements.reserve (links.size() + mpeLinks.size());
    for (const auto& link : links)
        elements.push_back (makeLinkElement (link->getSource(), link->getDestination(), link->getState()));
    for (const auto& link : mpeLinks)
        elements.push_back (makeLinkElement (link->getSource(), link->getDestination(), link->getState()));

    // A document may have brought thousands of links.
    qfl::appendChildElements (*parent.createNewChildElement (modulationsTag), std::move (elements));
}

void QFModulationManager::saveLinkToXml (const QFModulationLink& link, juce::XmlElement& parent) const
{
    // The parent takes ownership of the element, hence the release.
    parent.addChildElement (makeLinkElement (link.getSource(), link.getDestination(), link.getState()).release());
}

void QFModulationManager::saveMPELinkToXml (const QFModulationLinkMPE& link, juce::XmlElement& parent) const
{
    parent.addChildElement (makeLinkElement (link.getSource(), link.getDestination(), link.getState()).release());
}

bool QFModulationManager::addStoredLink (const Source& source, const Dest& destination, float rangeMin, float rangeMax,
                                         bool invert, bool bypass)
{
    // Resolved before anything is appended, so a destination without a parameter leaves the lists
    // untouched. Unlike addModulation, this removes no existing link; callers hold the lock and
    // have checked the destination.
    auto* parameter = resolveDestination (state, destination);
    if (parameter == nullptr)
        return false;

    auto& settings = appendLink (source, destination);
    settings.setRange (rangeMin, rangeMax);
    settings.setInverted (invert);
    settings.setBypassed (bypass);

    // A wheel link holds the value the document gave its destination until the wheel moves.
    if (source.getKind() == SourceKind::cc && source.getCCNumber() == modWheelController)
        settings.holdAt (parameter->getStoredValue());
    return true;
}

void QFModulationManager::loadFromXml (const juce::XmlElement& root)
{
    {
        const RoutingLock guard (state);
        // The tag alone decides the form: an empty element means that there are no links and still
        // keeps the older forms from being read.
        if (const auto* modulations = root.getChildByName (modulationsTag))
        {
            for (const auto* element : modulations->getChildWithTagNameIterator (linkTag))
            {
                if (! element->hasAttribute (sourceAttribute) || ! element->hasAttribute (destAttribute))
                    continue;

                const auto source = Source::fromString (element->getStringAttribute (sourceAttribute));
                const auto destination = Dest::fromString (element->getStringAttribute (destAttribute));
                // An unreadable or no longer valid entry is skipped by itself, and the entries
                // after it are still loaded.
                if (! source.has_value() || ! destination.has_value() || ! destination->isValid (state))
                    continue;

                const auto rangeMin = finiteOr (element->getDoubleAttribute (rangeMinAttribute, 0.0), 0.0f);
                const auto rangeMax = finiteOr (element->getDoubleAttribute (rangeMaxAttribute, 1.0), 1.0f);
                // The maximum is raised to the minimum when the stored pair is reversed: 0.8 and
                // 0.2 load as 0.8 to 0.8. Absent attributes give the full range of 0 to 1.
                addStoredLink (*source, *destination, rangeMin, std::max (rangeMin, rangeMax),
                               element->getBoolAttribute (invertAttribute, false),
                               element->getBoolAttribute (bypassAttribute, false));
            }
        }
        else
        {
            if (const auto* engines = root.getChildByName (enginesTag))
                loadLegacyEngineModulations (*engines);
            if (const auto* midi = root.getChildByName (midiTag))
                loadLegacyMidiModulations (*midi);
        }
    }
    // Sent once for the whole document, after the guard has gone and even when no link was added.
    notifyChanged();
}

void QFModulationManager::loadLegacyEngineModulations (const juce::XmlElement& engines)
{
    // An engine is known by the position of its element, so elements beyond the engines of the
    // state are ignored.
    const int numEngines = std::min (QFState::numEngines, engines.getNumChildElements());
    for (int engine = 0; engine < numEngines; ++engine)
    {
        for (const auto* item : engines.getChildElement (engine)->getChildIterator())
        {
            auto block = qfl::decodeBase64Block (item->getStringAttribute (legacyStateAttribute));
            if (! block.has_value())
                continue;

            qfl::PackedRecord record (std::move (*block));
            // The order of the reads is the layout of the record: depth, centre, then the bypass
            // flag. They must stay in this sequence.
            const auto depth = finiteOr (record.readOrZero<float>(), 0.0f);
            const auto centre = finiteOr (record.readOrZero<float>(), 0.0f);
            const bool bypass = record.readOrZero<bool>();

            const auto destination = readLegacyDestination (*item, state);
            if (! destination.has_value())
                continue;

            // Converts a signed centre and depth to a range. Centre 0 with depth 1 gives 0.5 plus
            // and minus 0.5, so 0 to 1. Centre 0.5 with depth -0.5 gives 0.75 plus and minus 0.25,
            // so 0.5 to 1; the negative sign survives only as the invert flag.
            const auto middle = (centre + 1.0f) / 2.0f;
            const auto halfWidth = std::abs (depth) / 2.0f;
            addStoredLink (Source::engine (engine), *destination, middle - halfWidth, middle + halfWidth, depth < 0.0f,
                           bypass);
        }
    }
}

void QFModulationManager::loadLegacyMidiModulations (const juce::XmlElement& midi)
{
    if (const auto* map = midi.getChildByName (mapTag))
    {
        for (const auto* item : map->getChildIterator())
        {
            const int controller = item->getIntAttribute (legacyCCAttribute, 0);
            const auto destination = readLegacyDestination (*item, state);
            // The number comes straight from the document, so it is held to 0..127 before it
            // becomes a source; an absent attribute reads as 0. The channel is given as 0, which
            // changes nothing, since controller sources are looked up by number alone.
            if (destination.has_value() && juce::isPositiveAndNotGreaterThan (controller, highestController))
                addStoredLink (Source::cc (controller, 0), *destination, 0.0f, 1.0f, false, false);
        }
    }

    if (const auto* wheel = midi.getChildByName (modWheelTag))
    {
        // The older form stores "active", the opposite of bypass, and an absent attribute means
        // active. These links pass through addStoredLink as controller 1, so they too hold their
        // destination's stored value until the wheel moves.
        for (const auto* item : wheel->getChildIterator())
            if (const auto destination = readLegacyDestination (*item, state))
                addStoredLink (Source::cc (modWheelController, 0), *destination, 0.0f, 1.0f,
                               item->getBoolAttribute (legacyInvertedAttribute, false),
                               ! item->getBoolAttribute (legacyActiveAttribute, true));
    }
}

//==================================================================================================
QFModulationSourceCC& QFModulationManager::findOrAddCCSource (int ccNumber, int channel)
{
    // The channel is not compared: whoever asks first for a number fixes the channel of its
    // source, and later requests from other channels share that source.
    for (auto& source : ccSources)
        if (source->getCCNumber() == ccNumber)
            return *source;

    ccSources.push_back (std::make_unique<QFModulationSourceCC> (channel, ccNumber));
    return *ccSources.back();
}

QFModulationSource* QFModulationManager::resolveSource (QFState& state, const QFModulationSourceDescriptor& source)
{
    // May append to ccSources, which processMidi walks on the audio thread, so the state's lock
    // must be held when a controller source is resolved.
    switch (source.getKind())
    {
        case SourceKind::cc:
            return &state.getModulationManager().findOrAddCCSource (source.getCCNumber(), source.getChannel());
        case SourceKind::engine:
            // An engine index outside the state falls through to the zero source, so the caller
            // still gets something it can connect.
            if (juce::isPositiveAndBelow (source.getEngineIndex(), QFState::numEngines))
                return &state.getEngine (source.getEngineIndex()).getOutput();
            break;
        default:
            break;
    }
    return &QFModulationSourceCC::getZeroSource();
}

QFParameter* QFModulationManager::resolveDestination (QFState& state, const QFModulationDestDescriptor& destination)
{
    // Layer and slot numbers are used directly as indices below, so this test has to come first.
    if (! destination.hasValidIndices())
        return nullptr;

    const auto kind = destination.getKind();
    switch (kind)
    {
        case DestKind::layerVolume:
        case DestKind::layerPan:
            return volumeOrPanOf (state.getLayer (destination.getLayer()).getEffects().getVolumePanState(), kind);
        case DestKind::layerEffect:
            return state.getLayer (destination.getLayer())
                .getEffects()
                .getSlot (destination.getSlot())
                .getState()
                .findParameter (destination.getParameterHash());
        case DestKind::masterEffect:
            return state.getMasterEffects()
                .getSlot (destination.getSlot())
                .getState()
                .findParameter (destination.getParameterHash());
        case DestKind::masterVolume:
            return &state.getMasterEffects().getVolumePanState().volume;
        default:
            // The sound parameters end up here, and a kind that names none of them comes back as
            // null.
            return soundParameterOf (state.getLayer (destination.getLayer()), kind);
    }
}

QFParameter* QFModulationManager::resolveVoiceDestination (QFVoiceParameters& voice, QFState& state, int midiChannel,
                                                           const QFModulationDestDescriptor& destination)
{
    // Master destinations stop here, before the layer is looked up, and the channel is checked
    // because it becomes an instance index.
    if (! destination.hasValidIndices() || ! destination.isOnLayer() || midiChannel < 1
        || midiChannel > numMidiChannels)
        return nullptr;

    const int instance = midiChannel - 1;
    auto& stack = state.getLayer (destination.getLayer()).getEffects();
    const auto kind = destination.getKind();

    switch (kind)
    {
        case DestKind::layerVolume:
        case DestKind::layerPan:
            return volumeOrPanOf (stack.getVolumePanInstance (instance).getVolumePanState(), kind);
        // This parameter belongs to the channel's instance, not to the voice, so two notes on one
        // channel reach the same one. Only the voice's copies, returned by the default case, are
        // separate for each voice.
        case DestKind::layerEffect:
            return stack.getSlot (destination.getSlot())
                .getInstance (instance)
                .getState()
                .findParameter (destination.getParameterHash());
        default:
            return soundParameterOf (voice, kind);
    }
}

QFModulationSource* QFModulationManager::resolveVoiceSource (QFVoiceParameters& voice,
                                                             const QFModulationSourceDescriptor& source)
{
    // The returned sources live inside the voice's parameter block, so a connection made to one
    // depends on that block staying in place.
    switch (source.getKind())
    {
        case SourceKind::mpeStrike:
            return &voice.strike;
        case SourceKind::mpeLift:
            return &voice.lift;
        case SourceKind::mpeBend:
            return &voice.bend;
        case SourceKind::mpePressure:
            return &voice.pressure;
        case SourceKind::mpeTimbre:
            return &voice.timbre;
        default:
            return &QFModulationSourceCC::getZeroSource();
    }
}
