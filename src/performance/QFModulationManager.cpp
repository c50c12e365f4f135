/*
 * Turns descriptions of modulation sources and destinations into pointers to the objects they
 * mean, and ties a voice's copies of the sound parameters to its layer's. State-wide lookups lead
 * to a layer, an effect slot or the master, while voice lookups lead to the voice's copies and to
 * effect instances picked by MIDI channel. A destination that fails the index checks comes back as
 * null, whereas a source lookup falls back on a shared zero source. Controller sources are created
 * on first request and then kept in a list.
 */
#include "performance/QFModulationManager.h"

#include "effects/QFEffectsStack.h"
#include "engine/QFSamplerVoice.h"
#include "engine/QFVoiceParameters.h"
#include "performance/QFModulationEngine.h"
#include "processor/QFLayer.h"
#include "processor/QFState.h"

namespace
{
using DestKind = QFModulationDestDescriptor::Kind;
using SourceKind = QFModulationSourceDescriptor::Kind;

constexpr int numMidiChannels = 16;

/** Transpose .. release of a layer or of a voice's copies (both name them alike). */
template <typename Owner>
QFParameter* soundParameterOf (Owner& owner, DestKind kind)
{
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
        // Volume, pan and effect kinds end here, so callers have to deal with those before asking.
        default:
            return nullptr;
    }
}

QFParameter* volumeOrPanOf (QFEffects::QFVolumePan::Parameters& parameters, DestKind kind)
{
    // Anything but layerVolume yields the pan, so callers pass one of those two kinds only. The
    // cast gives both branches one pointer type even if the two members are of different parameter
    // classes.
    return kind == DestKind::layerVolume ? static_cast<QFParameter*> (&parameters.volume) : &parameters.pan;
}

QFParameter* parameterWithHash (QFEffectStateBase& effectState, juce::int64 hash)
{
    return effectState.findParameter (hash);
}

} // namespace

QFModulationManager::QFModulationManager (QFState& owner, QFMidiManager* midi) : state (owner), midiManager (midi)
{
    juce::ignoreUnused (state, midiManager);
}

void QFModulationManager::processMidi (const juce::MidiBuffer&) {}

void QFModulationManager::clear() {}

void QFModulationManager::removeModulationsOfLayer (int) {}

void QFModulationManager::connectVoice (QFLayer& layer, QFSamplerVoice& voice, int midiChannel)
{
    connectMPEVoice (layer, voice.getParameters(), midiChannel);
}

void QFModulationManager::connectMPEVoice (QFLayer& layer, QFVoiceParameters& copies, int)
{
    // Dropped first, so that a voice used again for another note or layer does not keep its
    // earlier feeds beside the new ones.
    copies.dropConnections();
    // The layer's parameter is the source and the voice's copy the destination. Glide is fed here
    // although soundParameterOf has no case for it.
    copies.connect (layer.glide, copies.glide);
    copies.connect (layer.transpose, copies.transpose);
    copies.connect (layer.octave, copies.octave);
    copies.connect (layer.fineTune, copies.fineTune);
    copies.connect (layer.attack, copies.attack);
    copies.connect (layer.decay, copies.decay);
    copies.connect (layer.sustain, copies.sustain);
    copies.connect (layer.release, copies.release);
}

void QFModulationManager::saveToXml (juce::XmlElement& parent) const
{
    parent.createNewChildElement ("Modulations");
}

void QFModulationManager::loadFromXml (const juce::XmlElement&) {}

// Matches by controller number alone; the channel counts only when the source is created. Asking
// for controller 7 on channel 1 and then on channel 2 returns the same source, made with channel
// 1. There is no lock, so two threads must not be in here at once.
QFModulationSourceCC& QFModulationManager::findOrAddCCSource (int ccNumber, int channel)
{
    for (auto& source : ccSources)
        if (source->getCCNumber() == ccNumber)
            return *source;

    // Each source is allocated separately, so references handed out earlier stay valid when the
    // vector grows.
    ccSources.push_back (std::make_unique<QFModulationSourceCC> (channel, ccNumber));
    return *ccSources.back();
}

// Does not return null. A controller lookup can add a source to the state's manager, so this is
// more than a read.
QFModulationSource* QFModulationManager::resolveSource (QFState& state, const QFModulationSourceDescriptor& source)
{
    switch (source.getKind())
    {
        case SourceKind::cc:
            return &state.getModulationManager().findOrAddCCSource (source.getCCNumber(), source.getChannel());
        case SourceKind::engine:
            if (juce::isPositiveAndBelow (source.getEngineIndex(), QFState::numEngines))
                return &state.getEngine (source.getEngineIndex()).getOutput();
            break;
        // The MPE kinds land here because they need a voice; resolveVoiceSource handles them.
        default:
            break;
    }
    return &QFModulationSourceCC::getZeroSource();
}

QFParameter* QFModulationManager::resolveDestination (QFState& state, const QFModulationDestDescriptor& destination)
{
    // Has to come first, as the layer and slot numbers below are passed on without another check.
    if (! destination.hasValidIndices())
        return nullptr;

    const auto kind = destination.getKind();
    switch (kind)
    {
        case DestKind::layerVolume:
        case DestKind::layerPan:
            return volumeOrPanOf (state.getLayer (destination.getLayer()).getEffects().getVolumePanState(), kind);
        case DestKind::layerEffect:
            return parameterWithHash (
                state.getLayer (destination.getLayer()).getEffects().getSlot (destination.getSlot()).getState(),
                destination.getParameterHash());
        case DestKind::masterEffect:
            return parameterWithHash (state.getMasterEffects().getSlot (destination.getSlot()).getState(),
                                      destination.getParameterHash());
        case DestKind::masterVolume:
            return &state.getMasterEffects().getVolumePanState().volume;
        // Left for the sound parameters; a kind that soundParameterOf does not know gives null.
        default:
            return soundParameterOf (state.getLayer (destination.getLayer()), kind);
    }
}

// Master destinations are refused because a voice has no copy of them. Volume, pan and effect
// parameters come from the instance for the channel, so notes sharing a channel on one layer share
// them, while transpose to release are the voice's own.
QFParameter* QFModulationManager::resolveVoiceDestination (QFVoiceParameters& voice, QFState& state, int midiChannel,
                                                           const QFModulationDestDescriptor& destination)
{
    if (! destination.hasValidIndices() || ! destination.isOnLayer()
        || midiChannel < 1 || midiChannel > numMidiChannels)
        return nullptr;

    // Channels count from 1 and instances from 0: channel 1 uses instance 0 and channel 16
    // instance 15.
    const int instance = midiChannel - 1;
    auto& stack = state.getLayer (destination.getLayer()).getEffects();
    const auto kind = destination.getKind();

    switch (kind)
    {
        case DestKind::layerVolume:
        case DestKind::layerPan:
            return volumeOrPanOf (stack.getVolumePanInstance (instance).getVolumePanState(), kind);
        case DestKind::layerEffect:
            return parameterWithHash (stack.getSlot (destination.getSlot()).getInstance (instance).getState(),
                                      destination.getParameterHash());
        default:
            return soundParameterOf (voice, kind);
    }
}

// The pointers lead into the voice's parameters, so they must not be used after those are gone.
QFModulationSource* QFModulationManager::resolveVoiceSource (QFVoiceParameters& voice,
                                                             const QFModulationSourceDescriptor& source)
{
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
        // Controller and engine kinds also get the zero source here; resolveSource is the lookup
        // for them.
        default:
            return &QFModulationSourceCC::getZeroSource();
    }
}
