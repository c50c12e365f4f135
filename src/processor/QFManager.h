#pragma once

#include "core/QFConstants.h"
#include "core/QFDocumentTypes.h"
#include "core/QFSerializationMode.h"
#include "core/qfl/ListenerList.h"
#include "core/qfl/LiveInstances.h"
#include "core/qfl/ThreadPool.h"
#include "library/QFLibraryContext.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

class QFProcessor;
class QFPlayhead;
class QFUndoHistory;
class QFMidiManager;
class QFLibraryManager;
class QFGroupManager;
class QFArpsManager;
class QFPopupController;
class QFPreloadCache;
class QFReadCache;
class QFSoundFilePool;
class QFModel;
class QFEditorState;

/** The per-instance owner: builds every manager, cache and the model in a fixed order and
    destroys them in reverse, and carries the operations that replace the whole sound set-up.

    The members reach each other through the manager, so the order of construction is also the
    order of dependence: a member's constructor may use the members above it.

    Which thread may touch what: whole states are loaded and read on whichever thread asks (a host
    calls on its own thread, the message thread loads presets, program changes and undo steps),
    always under the state-load lock, so one load or reading runs at a time and the later load wins
    as a whole. The deletion of replaced states runs on the message thread without it (QFModel). The
    sound-file pool and the caches serve every thread under locks of their own; the audio thread
    takes only the callback lock, the model's lock and the states' locks. The instance's locks, in
    the order in which they may be nested: the state-load lock, the model's set-up lock, the
    callback lock, the model's lock, a state's lock, the pool's registry lock (never under a lock
    that the audio thread takes: a file may be opening under it), and innermost the caches' locks.
    Besides the locks after it, a load that holds the state-load lock waits only for the preload
    thread (QFPreloadCache::waitUntilRead), which needs none of them to finish; the listener calls
    it makes off the message thread are queued. So the message thread may wait for the lock (a
    program change does), and no thread waits for the message thread while it holds it. */
class QFManager : public QFLibraryContext
{
public:
    /** Told just before and just after the sound set-up (or a layer of it) is replaced. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void stateAboutToChange() {}
        virtual void stateChanged() {}
        virtual void mpeEnabledChanged() {}
    };

    static constexpr int formatVersion = QFDocumentTypes::formatVersion;
    static constexpr const char* productVersion = QFDocumentTypes::productVersion;
    static constexpr const char* preloadThreadName = "Preload Cache Reader Thread";
    static constexpr int numLayers = QFConstants::numLayers;
    /** A document whose "v" is this or more was written by a newer version and is refused. */
    static constexpr int firstNewerFormatVersion = formatVersion + 1;
    static constexpr const char* layerClipboardTag = "Layer";

    QFManager (QFProcessor& processor, QFPlayhead& playhead);
    ~QFManager() override;

    /** Fills a state element: versions, the instance's own settings in state mode, then the live
        state's set-up. */
    void getState (juce::XmlElement& element, QFSerializationMode mode) override;
    /** Restores a state element into a new state and swaps it in with a fade; a null element or
        one written by a newer format changes nothing and gives false. Returns once the new
        state's preloads are in memory (at most QFPreloadCache::loadWaitMs), so that a host that renders
        right after loading a project hears every note whole from its first block. */
    bool setState (const juce::XmlElement* element, QFSerializationMode mode) override;
    /** Auditions a preset document; previewLayer 0..3 plays only that layer, anything else all. */
    void previewPreset (const juce::XmlElement* preset, int previewLayer) override;
    /** Installs a fresh initial state and empties the undo history. */
    void loadInitState();

    /** Stores one layer of the live state (0..3) in the clipboard, with the links that lead to it. */
    void copyLayer (int layer);
    /** Replaces one layer of the live state (0..3) with the clipboard's, its links moved onto that
        layer; the state before becomes an undo step. Nothing happens before the first copy. */
    void pasteLayer (int layer);

    /** In a copied layer's "Modulations", keeps only the links whose destination lies on the layer
        (links to other layers, to the master section and those that do not parse go). */
    static void keepModulationsOfLayer (juce::XmlElement& copiedLayer, int layer);
    /** In a copied layer's "Modulations", moves every link that lies on a layer onto this one;
        master destinations are written back as they are and links that do not parse stay. */
    static void retargetModulations (juce::XmlElement& copiedLayer, int layer);

    /** True when the element was written by a newer format; raises the popup when it was. */
    bool refuseNewerVersion (const juce::XmlElement& element);

    QFProcessor& getProcessor() noexcept { return processor; }
    const juce::CriticalSection& getCallbackLock() override;
    QFPlayhead& getPlayhead() override { return playhead; }
    QFUndoHistory& getUndoHistory() noexcept { return *undoHistory; }
    juce::AudioFormatManager& getFormatManager() override { return *formatManager; }
    QFMidiManager& getMidiManager() override { return *midiManager; }
    QFLibraryManager& getLibraryManager() override { return *libraryManager; }
    QFGroupManager& getGroupManager() override { return *groupManager; }
    QFLayerGroups& getLayerGroups() override;
    QFArpsManager& getArpsManager() noexcept { return *arpsManager; }
    QFPopupController& getPopupController() override { return *popupController; }
    qfl::ThreadPool& getThreadPool() override { return *threadPool; }
    QFPreloadCache& getPreloadCache() override { return *preloadCache; }
    QFReadCache& getReadCache() override { return *readCache; }
    QFSoundFilePool& getSoundFilePool() override { return *soundFilePool; }
    QFModel& getModel() override { return *model; }
    QFEditorState& getEditorState() override { return *editorState; }
    void recordUndoState() override;
    std::recursive_mutex& getStateLoadLock() override { return stateLoadLock; }
    void sendStateAboutToChange() override;
    void sendStateChanged() override;

private:
    /** First, so that the process-wide objects the instance renders through count it alive for as
        long as any of its parts is. */
    const qfl::LiveInstances::Token liveInstance;
    QFProcessor& processor;
    QFPlayhead& playhead;
    std::recursive_mutex stateLoadLock;
    std::unique_ptr<QFUndoHistory> undoHistory;
    std::unique_ptr<juce::AudioFormatManager> formatManager;
    std::unique_ptr<QFMidiManager> midiManager;
    // Before the library, which reports preset folders it cannot create while it is built.
    std::unique_ptr<QFPopupController> popupController;
    std::unique_ptr<QFLibraryManager> libraryManager;
    std::unique_ptr<QFGroupManager> groupManager;
    std::unique_ptr<QFArpsManager> arpsManager;
    std::shared_ptr<qfl::ThreadPool> threadPool;
    std::unique_ptr<QFPreloadCache> preloadCache;
    std::unique_ptr<QFReadCache> readCache;
    std::unique_ptr<QFSoundFilePool> soundFilePool;
    std::unique_ptr<QFModel> model;

public:
    /** One layer copied for pasting; null until the first copy. Survives swaps, undo and redo. */
    std::unique_ptr<juce::XmlElement> layerClipboard;

private:
    std::unique_ptr<QFEditorState> editorState;

public:
    // Declared last so that it is built last and destroyed first.
    qfl::ListenerList<Listener> listeners;

private:
    JUCE_DECLARE_NON_COPYABLE (QFManager)
};
