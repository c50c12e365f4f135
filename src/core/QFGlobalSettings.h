#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The process-wide settings of "settings.qfx" in the per-user data folder: MPE input, the extra
    font height and the sizes of the sample caches. Read once at first use, written back whenever
    the settings panel or the font size selector changes a value.

    The fields are single words written on the message thread and read on the audio and worker
    threads without a lock. The file is read without range checks (so that a value survives as
    written), which is why the cache settings are limited where they are used: consumers read them
    through the usable... accessors, so a hand-edited or foreign file cannot make a reader start
    more read-cache workers than exist or ask for more blocks than one read request holds. */
class QFGlobalSettings
{
public:
    static constexpr const char* fileName = "settings.qfx";
    static constexpr const char* rootTag = "PlinkmoorSettings";

    static constexpr bool defaultMpeEnabled = false;
    static constexpr int defaultExtraFontHeight = 0;
    static constexpr int defaultPreloadCacheBuffers = 8;
    static constexpr int defaultReadCacheSize = 128;
    static constexpr int defaultReadCacheThreads = 1;

    static constexpr int maxExtraFontHeight = 20;
    static constexpr int maxPreloadCacheBuffers = 256;
    static constexpr int minReadCacheSize = 32;
    static constexpr int maxReadCacheSize = 4096;
    static constexpr int minReadCacheThreads = 1;
    static constexpr int maxReadCacheThreads = 4;

    /** The process's record: on first use it takes the defaults and reads the file. */
    static QFGlobalSettings& getInstance();

    /** A record with the defaults for the given file; nothing is read until load. */
    explicit QFGlobalSettings (juce::File settingsFile);

    /** Reads the file; a missing, unreadable, malformed or hostile file (not a regular file, far
        too large, with a DOCTYPE or nested too deeply) leaves the values as they are. */
    void load();

    /** Writes the values through a temporary file that then replaces the old one, so a failed save
        leaves the previous file intact. Returns false when the file could not be written; the
        values in memory stay in force either way. */
    bool save() const;

    /** The sibling that a save writes before it renames it over the settings file. */
    static juce::File temporaryFileFor (const juce::File& settingsFile);

    int getUsablePreloadCacheBuffers() const noexcept;
    int getUsableReadCacheSize() const noexcept;
    int getUsableReadCacheThreads() const noexcept;

    juce::File file;
    std::atomic<bool> mpeEnabled { defaultMpeEnabled };
    std::atomic<int> extraFontHeight { defaultExtraFontHeight };
    std::atomic<int> preloadCacheBuffers { defaultPreloadCacheBuffers };
    std::atomic<int> readCacheSize { defaultReadCacheSize };
    std::atomic<int> readCacheThreads { defaultReadCacheThreads };

private:
    std::unique_ptr<juce::XmlElement> readDocument() const;
    std::unique_ptr<juce::XmlElement> createElement() const;
    bool writeDocument (const juce::File& destination) const;

    JUCE_DECLARE_NON_COPYABLE (QFGlobalSettings)
};
