/*
 * Runs a row of effect slots and then a volume/pan stage, on one buffer in the master stack or on
 * a buffer per channel in a layer. A slot's effect changes by one path: buildContent makes a new
 * State with prepared instances, exchange swaps it in, and the old content is destroyed when the
 * caller's local variable goes. Rendering, type changes and reordering assert that the owner's
 * lock is held, while the on/off flags are relaxed atomics. A layer block needs
 * prepareChannelBuffers first, then the rendering into those buffers, then process, which adds
 * them to the output.
 */
#include "effects/QFEffectsStack.h"

#include "core/QFConstants.h"

#include "core/QFEffectVocabulary.h"
#include "effects/QFEffectFactory.h"
#include "effects/QFEffectStoredForm.h"

#include <algorithm>

namespace
{
constexpr int allNotesOff = 123;
constexpr int allSoundOff = 120;
constexpr int sustainPedal = 64;
constexpr int sostenutoPedal = 66;
// The master channel of MPE's lower zone, counted from 1 as JUCE numbers channels.
constexpr int mpeMasterChannel = 1;

/** Note and pedal messages are all a played noise listens to. */
bool isNoiseMessage (const juce::MidiMessage& message)
{
    if (message.isNoteOnOrOff())
        return true;
    if (! message.isController())
        return false;
    const int number = message.getControllerNumber();
    return number == allNotesOff || number == allSoundOff || number == sustainPedal || number == sostenutoPedal;
}

bool isPermutationOfSlots (const std::vector<int>& order)
{
    if ((int) order.size() != QFEffectsStack::numSlots)
        return false;
    // The right size, values in range and no repeats together prove a permutation. With four
    // slots, {1, 0, 1, 2} fails at the second 1.
    std::array<bool, QFEffectsStack::numSlots> seen {};
    for (const int former : order)
    {
        if (! juce::isPositiveAndBelow (former, QFEffectsStack::numSlots) || seen[(size_t) former])
            return false;
        seen[(size_t) former] = true;
    }
    return true;
}

/** The types whose stored values the stack reads itself, after the type's declarations, into the
    parameters that the built State lists under the type's ids (whatever its class). */
bool isReadByStack (QFEffectType type)
{
    return type == QFEffectType::reverb || type == QFEffectType::distortion || type == QFEffectType::chorus
           || type == QFEffectType::lofi;
}

void readStoredValues (QFEffectStateBase& state, const juce::XmlElement& element)
{
    const auto type = state.getType();
    if (! isReadByStack (type))
    {
        state.loadFromXml (element);
        return;
    }

    const auto declarations = QFEffectFactory::getDeclarations (type);
    const auto& ids = QFEffectVocabulary::effectParameterIds (type);
    // Declarations and ids are matched by position, so both tables must keep the same order. An id
    // that the State does not list is skipped.
    for (size_t index = 0; index < declarations.size(); ++index)
        if (auto* parameter = state.findParameter (ids.getHash ((int) index)))
            QFEffectStoredForm::readAny (element, declarations[index], *parameter);
}
} // namespace

/** A slot's content while it is built or after it was taken out: destroyed instances first. */
struct QFEffectsStack::SlotContent
{
    bool enabled = true;
    std::unique_ptr<QFEffectStateBase> state;
    // Bound to the parameters inside state, so they must be destroyed before it. Members go in
    // reverse order, which is why this one is declared last.
    std::vector<std::unique_ptr<QFEffectBase>> instances;
};

QFEffectsStack::QFEffectsStack (QFPlayhead& playheadRecord, int stackMode)
    : playhead (playheadRecord), mode (stackMode), numInstances (stackMode == layerMode ? numLayerInstances : 1)
{
    jassert (mode == layerMode || mode == masterMode);

    for (auto& slot : slots)
    {
        // Every slot gets the empty effect at once, because the other methods use a slot's State
        // and instances without testing for null.
        auto content = buildContent (QFEffectType::empty, true, nullptr);
        exchange (slot, content);
    }

    for (int i = 0; i < numInstances; ++i)
    {
        volumePanInstances.push_back (std::make_unique<QFEffects::QFVolumePan> (&playhead));
        volumePanInstances.back()->bindToCommonState (volumePanState);
    }

    // The master stack leaves this list empty, so the loops over it do nothing there.
    if (mode == layerMode)
        channelBuffers.resize ((size_t) numChannelBuffers);
}

QFEffectsStack::~QFEffectsStack() = default;

QFEffectsStack::SlotContent QFEffectsStack::buildContent (QFEffectType type, bool enabled,
                                                          const juce::XmlElement* stored) const
{
    const auto builder = QFEffectFactory::getBuilder (type);
    SlotContent content;
    content.enabled = enabled;
    content.state = builder.createState();
    // Stored values go in before any instance is bound and prepared, so prepare can already work
    // with them.
    if (stored != nullptr)
        readStoredValues (*content.state, *stored);

    content.instances.reserve ((size_t) numInstances);
    for (int i = 0; i < numInstances; ++i)
    {
        auto instance = builder.createInstance (&playhead);
        instance->bindToCommonState (*content.state);
        // Uses the rates of the last prepareToPlay, so that the instance can process as soon as
        // exchange puts it into a slot.
        instance->prepare (sampleRate, blockSize);
        content.instances.push_back (std::move (instance));
    }
    return content;
}

// Moves pointers only, so neither State nor instances are rebuilt and existing bindings stay
// valid. Afterwards content holds what the slot had, and its owner decides when that is destroyed.
void QFEffectsStack::exchange (Slot& slot, SlotContent& content)
{
    content.enabled = slot.enabled.exchange (content.enabled, std::memory_order_relaxed);
    std::swap (slot.state, content.state);
    std::swap (slot.instances, content.instances);
}

int QFEffectsStack::silenceLimit() const noexcept
{
    return (int) (sampleRate * silenceSeconds);
}

void QFEffectsStack::prepareToPlay (double newSampleRate, int newBlockSize)
{
    // Stored before the rest, because silenceLimit below and later calls of buildContent read
    // these members.
    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    for (auto& slot : slots)
        for (auto& instance : slot.instances)
            instance->prepare (sampleRate, blockSize);
    for (auto& instance : volumePanInstances)
        instance->prepare (sampleRate, blockSize);

    // Room for the largest render sub-block, so that the audio path never resizes; idle at first.
    for (auto& channel : channelBuffers)
    {
        channel.buffer.setSize (numBufferChannels, QFConstants::maxSubBlockLength);
        channel.buffer.clear();
        // Already at the limit, so processLayer skips the channel until its buffer is written to
        // or its noise sounds.
        channel.silenceCounter = silenceLimit();
    }
}

void QFEffectsStack::prepareChannelBuffers (const juce::AudioBuffer<float>& block)
{
    jassert (isOwnerLockHeld());
    const int numSamples = block.getNumSamples();
    jassert (numSamples <= QFConstants::maxSubBlockLength);

    for (auto& channel : channelBuffers)
    {
        // The last argument keeps the allocated memory when the size shrinks, so a block within
        // the length reserved by prepareToPlay allocates nothing.
        channel.buffer.setSize (numBufferChannels, numSamples, false, false, true);
        // Also sets the buffer's cleared flag, which stays set until something writes to it.
        // processLayer relies on that to recognise a silent channel.
        channel.buffer.clear();
    }
}

void QFEffectsStack::handleNoiseMidi (const juce::MidiMessage& message, bool mpeEnabled)
{
    jassert (isOwnerLockHeld());
    if (mode == masterMode || ! isActive() || ! isNoiseMessage (message))
        return;

    // With MPE a controller on the master channel concerns every note.
    const bool broadcast = mpeEnabled && message.isController() && message.getChannel() == mpeMasterChannel;
    // Channels count from 1 and instances from 0, so a message on channel 3 goes to instance 2.
    const int messageInstance = message.getChannel() - 1;

    for (auto& slot : slots)
    {
        if (! slot.isEnabled() || slot.getType() != QFEffectType::noise)
            continue;

        for (int i = 0; i < slot.getNumInstances(); ++i)
        {
            if (! broadcast && i != messageInstance)
                continue;
            auto copy = message;
            // Each instance sees its own channel number: a broadcast pedal from channel 1 reaches
            // instance 4 as channel 5.
            copy.setChannel (i + 1);
            slot.instances[(size_t) i]->handleMidi (copy);
        }
    }
}

void QFEffectsStack::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    jassert (isOwnerLockHeld());
    if (mode == masterMode)
        processMaster (buffer, midi);
    else
        processLayer (buffer, midi);
}

void QFEffectsStack::runChain (int instance, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Slots run in index order on the same buffer, so each one processes the output of the one
    // before, and a disabled slot lets the sound through unchanged.
    if (isActive())
        for (auto& slot : slots)
            if (slot.isEnabled())
                slot.instances[(size_t) instance]->process (buffer, midi);

    // The volume/pan stage runs whether the effects are on or off.
    volumePanInstances[(size_t) instance]->process (buffer, midi);
}

void QFEffectsStack::processMaster (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    runChain (0, buffer, midi);
}

// A noise can sound while nothing has been written to its channel's buffer, so the cleared flag
// alone does not show that a channel is idle.
bool QFEffectsStack::isChannelPlayingNoise (int channel) const
{
    if (! isActive())
        return false;
    for (const auto& slot : slots)
        if (slot.isEnabled() && slot.getType() == QFEffectType::noise && slot.instances[(size_t) channel]->isSounding())
            return true;
    return false;
}

void QFEffectsStack::processLayer (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int limit = silenceLimit();

    for (int index = 0; index < numChannelBuffers; ++index)
    {
        auto& channel = channelBuffers[(size_t) index];
        // Silent channels keep running for a while so that echoes and reverb can ring out. With a
        // limit of 1000 and blocks of 256, the counter reaches 256, 512 and 768, and the chain
        // still runs; the fourth silent block makes it 1024 and is skipped.
        if (! channel.buffer.hasBeenCleared() || isChannelPlayingNoise (index))
            channel.silenceCounter = 0;
        else if (channel.silenceCounter < limit)
            channel.silenceCounter += numSamples;

        // Silent for longer than any tail: the chain is not called at all.
        if (channel.silenceCounter >= limit)
            continue;

        runChain (index, channel.buffer, midi);

        const int numToAdd = std::min (numSamples, channel.buffer.getNumSamples());
        // If the flag is still set after the chain, no effect wrote anything and there is nothing
        // to add. A mono output takes the first channel only.
        if (numToAdd > 0 && ! channel.buffer.hasBeenCleared())
            for (int c = 0; c < std::min (numBufferChannels, buffer.getNumChannels()); ++c)
                buffer.addFrom (c, 0, channel.buffer, c, 0, numToAdd); // copies into a clear destination
    }
}

void QFEffectsStack::setEffectType (int slot, QFEffectType type)
{
    jassert (isOwnerLockHeld());
    if (! juce::isPositiveAndBelow (slot, numSlots) || (int) type >= numEffectTypes)
    {
        jassertfalse;
        return;
    }

    auto& target = slots[(size_t) slot];
    // Choosing the type that is already there must not rebuild the slot, as that would put its
    // parameters back to their defaults.
    if (target.getType() == type)
        return;

    auto content = buildContent (type, target.isEnabled(), nullptr);
    exchange (target, content);
    // The old effect still lives in content here, so listeners can let go of its parameters before
    // they are destroyed on return.
    notifyContentReplaced (slot);
}

void QFEffectsStack::dropSlotEffect (const Slot& source, int targetSlot)
{
    jassert (isOwnerLockHeld());
    if (! juce::isPositiveAndBelow (targetSlot, numSlots))
    {
        jassertfalse;
        return;
    }

    auto& target = slots[(size_t) targetSlot];
    // Dropping a slot on itself would otherwise reset its settings.
    if (&source == &target)
        return;

    // Only the type and the on/off flag are taken over. With no stored element, the new effect
    // starts with default parameters.
    auto content = buildContent (source.getType(), source.isEnabled(), nullptr);
    exchange (target, content);
    notifyContentReplaced (targetSlot);
}

void QFEffectsStack::notifyContentReplaced (int slot)
{
    listeners.call ([this, slot] (Listener& l) { l.slotContentReplaced (*this, slot); });
    listeners.call (&Listener::effectsChanged);
}

void QFEffectsStack::reorderSlots (const std::vector<int>& order)
{
    jassert (isOwnerLockHeld());
    // Anything but a permutation would lose one slot's content and duplicate another's.
    if (! isPermutationOfSlots (order))
    {
        jassertfalse;
        return;
    }

    // Two passes are needed, since moving slots directly would overwrite content not yet moved.
    // order[i] is the former slot of position i: {2, 0, 1, 3} brings slot 2 to the front and moves
    // slots 0 and 1 back by one.
    std::array<SlotContent, numSlots> reordered;
    for (size_t i = 0; i < reordered.size(); ++i)
        exchange (slots[(size_t) order[i]], reordered[i]);
    for (size_t i = 0; i < reordered.size(); ++i)
        exchange (slots[i], reordered[i]);

    // The selection follows its effect: with {2, 0, 1, 3} and slot 2 selected, 2 is found at
    // position 0, which becomes the selected slot.
    const auto followed = std::find (order.begin(), order.end(), selectedSlot);
    selectedSlot = (int) std::distance (order.begin(), followed);

    listeners.call (&Listener::selectedSlotChanged);
    listeners.call (&Listener::effectsChanged);
}

void QFEffectsStack::resetNoiseInstances (const Slot& slot)
{
    // While the slot or the stack is off, handleNoiseMidi passes nothing on, so a noise would miss
    // the note-offs sent in that time. The callers therefore reset it when they switch off.
    if (slot.getType() != QFEffectType::noise)
        return;
    for (auto& instance : slot.instances)
        instance->reset();
}

void QFEffectsStack::resetNoiseInstances()
{
    for (const auto& slot : slots)
        resetNoiseInstances (slot);
}

void QFEffectsStack::setActive (bool shouldBeActive)
{
    if (isActive() && ! shouldBeActive)
        resetNoiseInstances();
    active.store (shouldBeActive, std::memory_order_relaxed);
}

void QFEffectsStack::setSlotEnabled (int slot, bool enabled)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
    {
        jassertfalse;
        return;
    }

    auto& target = slots[(size_t) slot];
    if (! enabled)
        resetNoiseInstances (target);
    target.enabled.store (enabled, std::memory_order_relaxed);
    listeners.call (&Listener::effectsChanged);
}

void QFEffectsStack::setSelectedSlot (int slot)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
    {
        jassertfalse;
        return;
    }

    selectedSlot = slot;
    listeners.call (&Listener::selectedSlotChanged);
}

void QFEffectsStack::saveToXml (juce::XmlElement& effects) const
{
    effects.setAttribute ("active", isActive() ? 1 : 0);
    // These attributes mark a slot as off, so an enabled slot writes "0". loadFromXml turns the
    // value round again.
    for (int n = 0; n < numSlots; ++n)
        effects.setAttribute ("s" + juce::String (n), slots[(size_t) n].isEnabled() ? "0" : "1");

    for (int n = 0; n < numSlots; ++n)
    {
        const auto& slot = slots[(size_t) n];
        auto* slotElement = effects.createNewChildElement ("S");
        slotElement->setAttribute ("SlotNum", n);
        slotElement->setAttribute ("type", (int) slot.getType());
        slot.getState().saveToXml (*slotElement);
    }
}

void QFEffectsStack::loadFromXml (const juce::XmlElement& effects)
{
    setActive (effects.getBoolAttribute ("active", true));

    // Applied only to the slots that an "S" child rebuilds.
    std::array<bool, numSlots> enabledFlags {};
    // A missing attribute means enabled. All flags are read first because the "S" children name
    // their slot themselves and may come in any order.
    for (int n = 0; n < numSlots; ++n)
        enabledFlags[(size_t) n] = ! effects.getBoolAttribute ("s" + juce::String (n), false);

    // A slot without a child keeps its present content, and if two children name the same slot,
    // the later one stays.
    for (const auto* slotElement : effects.getChildWithTagNameIterator ("S"))
        loadSlot (*slotElement, enabledFlags);
}

void QFEffectsStack::loadSlot (const juce::XmlElement& slotElement, const std::array<bool, numSlots>& enabledFlags)
{
    constexpr int missing = -1;
    const int slot = slotElement.getIntAttribute ("SlotNum", missing);
    const int typeNumber = slotElement.getIntAttribute ("type", missing);
    if (! juce::isPositiveAndBelow (slot, numSlots) || typeNumber < 0)
        return;

    // The type is one byte in the stored form.
    const auto typeByte = (std::uint8_t) (typeNumber & 0xff);
    // An unknown type leaves the slot as it is, whereas getBuilder would have turned it into the
    // empty effect.
    if (typeByte >= numEffectTypes)
        return;

    auto content = buildContent ((QFEffectType) typeByte, enabledFlags[(size_t) slot], &slotElement);
    exchange (slots[(size_t) slot], content);
}
