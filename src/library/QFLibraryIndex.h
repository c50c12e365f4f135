#pragma once

#include "library/QFLibraryManager.h"

#include <memory>
#include <vector>

class QFPresetStore;

/** The library index "library.qfx": the sample library folder, the favourites and the packs with
    their preset keys. It reads them into the manager's members and writes them from a copy on the
    pool, one write at a time. */
class QFLibraryIndex
{
public:
    using Pack = QFLibraryManager::Pack;

    /** What the index holds, all of it the manager's. */
    struct Content
    {
        juce::File& libraryPath;
        QFKeySet& favorites;
        std::vector<Pack>& packs;
    };

    QFLibraryIndex (juce::CriticalSection& managerLock, Content content, const QFPresetStore& presets,
                    const juce::File& imageCacheFolder);

    const juce::File& getFile() const noexcept { return indexFile; }

    /** Reads the index file; a missing or foreign one leaves the content as it was. The caller
        holds the lock. */
    void load();
    /** Queues a write of the index from a copy of the current content, replacing a pending one. */
    void save (qfl::ThreadPool& pool) const;

private:
    /** Writes the index from a copy of what it holds; a newer save replaces it while it waits. */
    class SaveContentJob;

    void readIndex (const juce::XmlElement& index);
    std::unique_ptr<juce::XmlElement> createIndexDocument() const;

    juce::CriticalSection& lock;
    Content content;
    const QFPresetStore& presets;
    const juce::File& imageCacheFolder;
    const juce::File indexFile;

    JUCE_DECLARE_NON_COPYABLE (QFLibraryIndex)
};
