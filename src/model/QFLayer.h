#pragma once

#include "core/QFSerializationMode.h"
#include "core/QFVoiceMode.h"
#include "core/qfl/CheckedMutex.h"
#include "core/qfl/ListenerList.h"
#include "model/QFLayerParameters.h"
#include "parameters/QFSoundParameters.h"
#include "performance/QFArpEngine.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>
#include <vector>

class QFInstanceContext;
class QFModulationManager;
class QFXYPadEngine;
class QFLayerRenderer;
class QFEffectsStack;
class QFChordEngine;
class QFState;
class QFLayerSoundListOperations;
class QFSamplerSound;
struct QFSoundDescription;

/** One of the four layers of a state: its twelve parameters (its own four and the eight sound
    parameters, each set declared by its table), its mapped sounds with their round-robin
    organisation, and the engines that turn its MIDI into sound (chord engine, arpeggiator,
    renderer, effects stack).

    It stores itself as the "L" element of a state document: two packed records of parameters
    ("state", "settings"), then "Effects", "Sounds" (unless the layer's unchanged group holds
    them), "Chords" and "Arp". The layer runs no audio code itself; its renderer reads it on the
    audio thread without a lock of the layer's own. Every change of the sound list is made while
    the processor's callback lock is held, which the audio thread holds for every block. */
class QFLayer : public QFArpEngine::Owner, public QFLayerParameters, public QFSoundParameters
{
public:
    /** Told on the message thread; every callback has an empty default body. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The sounds or their settings changed, or the layer's group was loaded, saved or renamed. */
        virtual void groupChanged() {}
        /** A general refresh: round-robin layers, visible key range, loaded sounds. */
        virtual void layerChanged() {}
        /** Sounds were added, removed or replaced. */
        virtual void soundListChanged() {}
        virtual void blinkRoundRobinLayer (int roundRobinLayer) { juce::ignoreUnused (roundRobinLayer); }
        virtual void blinkSampleRoundRobinLayer (int sampleIndex) { juce::ignoreUnused (sampleIndex); }
        virtual void blinkBPMSelector() {}
    };

    static constexpr int liveMode = 1;
    static constexpr int previewMode = 0;
    static constexpr int thumbnailCacheSize = 128;
    /** In mono and legato mode a layer's shifting voices are counted as a note with the release
        tails of the notes before it. */
    static constexpr int monoShiftingVoices = 16;
    /** The editor makes at most this many round-robin layers; stored counts are limited to it. */
    static constexpr int maxRoundRobinLayers = 8;
    /** A preview plays middle C only, so a preview layer builds only the sounds that answer it. */
    static constexpr int previewNote = 60;
    static constexpr int defaultVisibleKeyStart = 39;
    static constexpr int defaultVisibleKeyEnd = 86;
    static constexpr int stateRecordSize = 11;
    static constexpr int settingsRecordSize = 33;

    QFLayer (int index, QFInstanceContext& context, QFModulationManager* modulationManager, QFXYPadEngine* xyPad,
             int mode);
    ~QFLayer() override;

    /** Reads an "L" element: the two records, the effects, the sounds (or, without "Sounds", the
        group named groupName), the chords and the arpeggiator. Parts that are missing or do not
        decode keep what the layer has. */
    void loadFromXml (const juce::XmlElement& layerElement, const juce::String& groupName);
    /** Writes the layer into an "L" element. */
    void saveToXml (juce::XmlElement& layerElement, QFSerializationMode mode) const;

    /** Replaces the sound list with the one a "Sounds" element (or a group document) describes.
        The caller holds the lock it needs and has stopped the voices of a live layer. */
    void loadSounds (const juce::XmlElement& soundsElement);
    void saveSounds (juce::XmlElement& soundsElement) const;

    /** Builds a sound from a description and appends it, only when every sample file opens; a
        description with a file that does not open is dropped without a word. */
    void addSound (const QFSoundDescription& description, int sampleRoundRobinMode, int roundRobinLayer, bool touch);

    /** How many of the layer's voices may run the pitch shifter at once: none without a sound in
        repitch mode, else all of a synthesiser's voices in poly mode and monoShiftingVoices in mono
        and legato, with the preview voice; in a preview layer one for each such sound (a preview
        plays one note). Message thread. */
    int countShiftingVoices() const;
    /** After the sounds or the voice mode changed in a playing state: the model tells the shifter
        kit, which builds what the voices may need before the notes come. */
    void updateShiftingDemand() const;

    /** Removes a round-robin layer with its sounds; the layers above it move down by one. */
    void removeRoundRobinLayer (int roundRobinLayer);

    void setVisibleKeyStart (int key);
    void setVisibleKeyEnd (int key);

    /** The sound list's change lock: the processor's callback lock. */
    const juce::CriticalSection& getCallbackLock() const;
    /** The lock of the state that holds this layer; its effects are told too. */
    void setOwnerLock (const qfl::CheckedMutex& lock) noexcept;

    int getIndex() const noexcept override { return index; }
    int getMode() const noexcept { return mode; }
    QFInstanceContext& getContext() const noexcept { return *context; }
    QFChordEngine& getChordEngine() noexcept { return *chordEngine; }
    QFArpEngine& getArpEngine() noexcept { return *arpEngine; }
    QFLayerRenderer& getRenderer() noexcept { return *renderer; }
    QFEffectsStack& getEffects() noexcept { return *effects; }
    QFLayerSoundListOperations& getSoundListOperations() noexcept { return *soundListOperations; }

private:
    /** What a load takes around a change of the sound list: the callback lock, except where this
        thread holds the state's lock (a state's loader), which keeps the audio thread away already;
        taking the callback lock inside it would reverse the render path's order of the two. */
    const juce::CriticalSection& soundListLoadLock() const;

    const int index;
    const qfl::CheckedMutex* ownerLock = nullptr;
    juce::CriticalSection unsharedLock; // taken by nobody else: stands in for the callback lock

public:
    /** Written by the state on every sub-block, read by the layer's meter. */
    std::atomic<bool> mutedBySolo { false };

private:
    QFInstanceContext* const context;
    const int mode;

public:
    juce::AudioThumbnailCache thumbnailCache { thumbnailCacheSize };
    /** The sounds differ from the layer's group: set by loading a document's sounds and by edits,
        cleared by the group context when it loads or saves the group. */
    bool touched = false;
    int visibleKeyStart = defaultVisibleKeyStart;
    int visibleKeyEnd = defaultVisibleKeyEnd;
    std::vector<std::unique_ptr<QFSamplerSound>> sounds;
    std::atomic<int> roundRobinLayers { 1 };
    int selectedRoundRobinLayer = 0;
    /** 0 sequential, 1 random non-repeating, 2 random. */
    std::atomic<int> roundRobinMode { 0 };

    // What the arpeggiator asks of its layer.
    bool isSelectedLayer() const override;
    std::array<QFArpEngine*, QFConstants::numLayers> getLinkedArpEngines() const override;
    bool isLayerEnabled() const override;
    QFVoiceMode getVoiceMode() const override;
    float getGlide() const override;

private:
    struct StoredSound;

    /** The live or preview state that holds this layer; null while its state is being built. */
    QFState* findOwnState() const;

    /** The parameters of the "state" and "settings" records in their stored order (the fields'
        types follow the parameters' classes, QFParameterRecord). Layer is QFLayer or const QFLayer. */
    template <typename Layer>
    static auto stateRecordFields (Layer& layer);
    template <typename Layer>
    static auto settingsRecordFields (Layer& layer);
    StoredSound readSoundElement (const juce::XmlElement& soundElement) const;
    /** A sound built from a description, or null when one of its files does not open. */
    std::unique_ptr<QFSamplerSound> makeSound (const QFSoundDescription& description, int sampleRoundRobinMode,
                                               int roundRobinLayer, int numRoundRobinLayers);
    /** Before the sound list takes new sounds: waits for the preloads of the files just opened and,
        when any sounds join, makes the voices' playback sources. */
    void prepareForNewSounds (bool anySoundsJoin);
    void writeSoundElement (const QFSamplerSound& sound, juce::XmlElement& soundElement) const;
    juce::String referenceOf (const juce::File& sample) const;

    std::unique_ptr<QFChordEngine> chordEngine;
    std::unique_ptr<QFArpEngine> arpEngine;
    std::unique_ptr<QFLayerRenderer> renderer;
    std::unique_ptr<QFEffectsStack> effects;
    std::unique_ptr<QFLayerSoundListOperations> soundListOperations;

public:
    qfl::ListenerList<Listener> listeners;

private:
    JUCE_DECLARE_NON_COPYABLE (QFLayer)
};
