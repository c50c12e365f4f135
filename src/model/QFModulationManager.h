#pragma once

#include "core/qfl/ListenerList.h"
#include "core/qfl/MessageThreadDelivery.h"
#include "effects/QFEffectsStack.h"
#include "model/QFModulationLink.h"
#include "model/QFModulationLinkMPE.h"
#include "parameters/QFModulationDestDescriptor.h"
#include "parameters/QFModulationSourceCC.h"
#include "parameters/QFModulationSourceDescriptor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFState;
class QFLayer;
class QFMidiManager;
class QFSamplerVoice;
class QFParameter;
class QFVoiceParameters;

/** The modulation routing of one state: the links, each of which makes one source (a controller,
    a modulation engine, a macro knob or a per-note MPE value) drive one destination parameter
    through a range, with at most one link per destination as the attaching operations keep it.

    A link installs a connection on its destination, and the parameter applies it whenever it is
    read. Plain links drive the shared parameters; MPE links are connected per voice when an MPE
    note starts. The audio thread reads the routing inside the state's render under the state's
    lock; every change made here from the message thread takes that same lock (unless the caller
    already holds it, as the state's loader does). The look-ups take that lock too, since a learn
    adds a link and MPE notes list their connections on the audio thread.

    It follows the state's effect stacks: when a slot gets fresh content, the links on that slot
    are connected to the new parameters, or removed where the slot now holds another type, and a
    learn armed on such a destination is cancelled. */
class QFModulationManager : private QFEffectsStack::Listener
{
public:
    /** Told on the message thread when links were added, removed, re-targeted, reset, cleared or
        loaded (queued for it when a learn on the audio thread made a link). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void modulationsChanged() {}
    };

    using LinkList = std::vector<std::unique_ptr<QFModulationLink>>;
    using MPELinkList = std::vector<std::unique_ptr<QFModulationLinkMPE>>;

    static constexpr int modWheelController = 1;
    static constexpr float maxControllerValue = 127.0f;

    QFModulationManager (QFState& state, QFMidiManager* midiManager);
    ~QFModulationManager() override;

    /** Has the routing follow a stack of the state (the master's and each layer's, replaced ones
        included). Message thread. */
    void followEffects (QFEffectsStack& stack);

    //==============================================================================================
    // Routing changes (message thread; a learn calls addModulation on the audio thread)

    /** Replaces every link of the destination by one from source: an MPE link for the per-note
        kinds, else a plain link whose connection is installed at once. Nothing is made for a
        destination the state does not have. */
    void addModulation (const QFModulationSourceDescriptor& source, const QFModulationDestDescriptor& destination);
    void removeModulationsOfDestination (const QFModulationDestDescriptor& destination);
    /** Every link whose destination lies on the layer; called when a layer is reset or replaced. */
    void removeModulationsOfLayer (int layer);
    /** Called right before the slot of a layer's stack changes its effect type. */
    void removeModulationsOfLayerEffect (int layer, int slot);
    /** Called right before a master slot changes its effect type. */
    void removeModulationsOfMasterEffect (int slot);
    /** After the slots of a layer's stack were put in a new order: order[i] is the former index of
        the slot now at i. Links follow their slots; the effect objects moved with them, so the
        connections stay as they are. */
    void remapLayerEffectModulations (int layer, const std::vector<int>& order);
    void remapMasterEffectModulations (const std::vector<int>& order);
    /** Removes every link; the state's destructor calls it first. */
    void clear();
    /** Range 0..1 and no inversion for every link; bypass and the links stay. */
    void resetAllModulations();

    /** The next controller message (any channel, any number) attaches its controller to the
        destination; a second call replaces the pending one. */
    void learnCCModulation (const QFModulationDestDescriptor& destination);
    void cancelCCLearn();
    /** Read under the state's lock: the learn fires on the audio thread. */
    bool isLearningCC() const;

    //==============================================================================================
    // Look-ups (message thread)

    /** The source of the first plain link, else of the first MPE link, on the destination. Both
        look-ups take the state's lock (unless the caller holds it); the pages poll them. */
    std::optional<QFModulationSourceDescriptor>
    getSourceForDestination (const QFModulationDestDescriptor& destination) const;
    /** The current values of that same link (one per sounding voice for an MPE link). */
    std::optional<std::vector<float>> getModulationValues (const QFModulationDestDescriptor& destination) const;

    /** One link as the routing list shows it: its two ends and its settings, which the holder
        keeps alive after a learn on the audio thread replaced the link itself. */
    struct LinkView
    {
        QFModulationSourceDescriptor source;
        QFModulationDestDescriptor destination;
        std::shared_ptr<QFModulationState> settings;
    };

    /** The plain links and then the MPE links, counted under the state's lock. */
    int getNumLinks() const;
    /** Link number index in that order, copied under the state's lock; empty past the end. */
    std::optional<LinkView> getLinkView (int index) const;
    /** The current values of a link's settings (one per connection), read under the state's lock:
        MPE notes list and unlist their connections there. */
    std::vector<float> getCurrentValues (const QFModulationState& settings) const;

    /** The links in the order they were made. The modulation list writes their states directly.
        A learn appends on the audio thread: iterate with the state's lock held. */
    const LinkList& getLinks() const noexcept { return links; }
    const MPELinkList& getMPELinks() const noexcept { return mpeLinks; }

    //==============================================================================================
    // Audio thread, inside the state's render

    /** First thing of every render sub-block: a pending learn takes the first controller message;
        the controller messages that count update the controller sources, and the modulation wheel
        releases held links. */
    void processMidi (const juce::MidiBuffer& subBlockMidi);

    /** At the start of each plain voice: drops the voice's old connections, binds the effect
        instances of the note's channel to their common States again, and feeds the voice's eight
        parameter copies from the layer's (modulated) parameters. */
    void connectVoice (QFLayer& layer, QFSamplerVoice& voice, int midiChannel);

    /** At the start of each MPE note: as connectVoice, except that every MPE link on this layer
        first connects the note's own source to its per-voice destination (a copy, or a parameter
        of the effect instances of midiChannel), sharing the link's state; the copies no link took
        follow the layer's parameters. */
    void connectMPEVoice (QFLayer& layer, QFVoiceParameters& voiceParameters, int midiChannel);

    //==============================================================================================
    // Stored form (message thread, under the state's lock)

    /** Appends "Modulations" with one "M" per plain link, then one per MPE link. */
    void saveToXml (juce::XmlElement& parent) const;
    void saveLinkToXml (const QFModulationLink& link, juce::XmlElement& parent) const;
    void saveMPELinkToXml (const QFModulationLinkMPE& link, juce::XmlElement& parent) const;

    /** Adds the links of the root's "Modulations" child (existing links stay), or converts the
        older "Engines" and "Midi" forms when there is no such child; notifies once. */
    void loadFromXml (const juce::XmlElement& root);
    /** The older form's engine links, kept inside each engine's element. */
    void loadLegacyEngineModulations (const juce::XmlElement& engines);
    /** The older form's controller links ("Map") and modulation-wheel links ("ModWheel"). */
    void loadLegacyMidiModulations (const juce::XmlElement& midi);

    //==============================================================================================
    /** The state whose routing this is; through it the layers reach the modulation engines. */
    QFState& getState() const noexcept { return state; }

    /** The source object a descriptor names in a state: the state's controller source of that
        controller number (made on first use; the channel plays no part), the output of one of the
        state's engines, or the zero source for the MPE kinds and macro knobs. Never null. */
    static QFModulationSource* resolveSource (QFState& state, const QFModulationSourceDescriptor& source);

    /** The shared parameter a destination names in a state: the layer stack's volume/pan State,
        the layer's own parameters, the parameter with the descriptor's hash in the common State
        of an effect slot, or the master volume. Null when the state has no such parameter (an
        index outside the state, or a hash the slot's effect does not carry). */
    static QFParameter* resolveDestination (QFState& state, const QFModulationDestDescriptor& destination);

    /** The per-voice counterpart of resolveDestination for a voice playing on midiChannel (1..16):
        the own States of the instances that the layer's stack keeps for that channel, or the
        voice's own parameter copies. Null for master destinations (they have no per-voice form)
        and wherever resolveDestination gives null. The voice is given by its parameter block,
        which holds its parameter copies. */
    static QFParameter* resolveVoiceDestination (QFVoiceParameters& voice, QFState& state, int midiChannel,
                                                 const QFModulationDestDescriptor& destination);

    /** The voice's own source of an MPE kind (strike, lift, bend, pressure, timbre); the zero
        source for any other kind. */
    static QFModulationSource* resolveVoiceSource (QFVoiceParameters& voice,
                                                   const QFModulationSourceDescriptor& source);

    /** The controller sources made so far, in the order they were made. */
    const std::vector<std::unique_ptr<QFModulationSourceCC>>& getCCSources() const noexcept { return ccSources; }

    qfl::ListenerList<Listener> listeners;

private:
    class RoutingLock;

    /** The first controller source with this number, or a new one appended with value 0. */
    QFModulationSourceCC& findOrAddCCSource (int ccNumber, int channel);

    void addLink (const QFModulationSourceDescriptor& source, const QFModulationDestDescriptor& destination);
    /** Appends a plain or MPE link, as the source asks, and gives its settings. */
    QFModulationState& appendLink (const QFModulationSourceDescriptor& source,
                                   const QFModulationDestDescriptor& destination);
    /** Appends a link as a document describes it; false when it cannot be used. */
    bool addStoredLink (const QFModulationSourceDescriptor& source, const QFModulationDestDescriptor& destination,
                        float rangeMin, float rangeMax, bool invert, bool bypass);
    /** Removes every plain and MPE link whose destination matches; true when any went. */
    bool removeLinksWhere (const std::function<bool (const QFModulationDestDescriptor&)>& matches);
    void removeAndNotify (const std::function<bool (const QFModulationDestDescriptor&)>& matches);
    /** Renames the matching destinations; true when any changed. */
    bool remapWhere (const std::function<bool (const QFModulationDestDescriptor&)>& onStack,
                     const std::vector<int>& order);
    void remapAndNotify (const std::function<bool (const QFModulationDestDescriptor&)>& onStack,
                         const std::vector<int>& order);
    /** Sent after the state's lock is let go (where this call took it), so a listener may lock what
        the audio thread locks before the state. */
    void notifyChanged();

    void selectedSlotChanged() override {}
    void effectsChanged() override {}
    void slotContentReplaced (QFEffectsStack& stack, int slot) override;
    /** Removes the links on the slot that no longer hold, connects the others afresh and cancels a
        learn whose destination went; true when a link changed. */
    bool followReplacedSlot (const std::function<bool (const QFModulationDestDescriptor&)>& onSlot);

    void learnFrom (const juce::MidiMessage& controller);
    bool countsForControllers (const juce::MidiMessage& message, bool mpeEnabled, int inputChannel) const noexcept;
    void bindChannelInstances (QFLayer& layer, int midiChannel);
    static void connectUntakenCopies (QFLayer& layer, QFVoiceParameters& voiceParameters);

    QFState& state;
    QFMidiManager* midiManager;
    // Links hold pointers to these: each lives at its own address for the manager's whole life.
    std::vector<std::unique_ptr<QFModulationSourceCC>> ccSources;
    LinkList links;
    MPELinkList mpeLinks;
    // What a learn will attach the next controller to; a plain value, so arming and firing the
    // learn allocate nothing.
    std::optional<QFModulationDestDescriptor> pendingLearn;
    // Carries a change made on another thread (a learn on the audio thread) to the listeners
    // without allocating there.
    qfl::MessageThreadDelivery changeNotice { [this] (const std::atomic<bool>&)
                                              { listeners.call (&Listener::modulationsChanged); } };
};
