#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

/** The file work of moving the sample library to another folder: the files to move, their copies
    in the new folder, and either keeping the copies (and deleting the originals) or taking the
    copies back.

    Nothing that was on disk before is lost whichever way the transfer ends: a file that already
    lies in the new folder where a copy goes is set aside under another name first, and is deleted
    only when the transfer is kept, or put back when it is taken back. Taking back deletes only the
    copies this transfer made.

    One thread works on it at a time: the transfer job while it copies, then whoever settles it. */
class QFLibraryTransfer
{
public:
    /** Extension of a set-aside file: no folder scan of the library matches it. */
    static constexpr const char* setAsideExtension = ".transfer-old";

    /** source: the current library folder; destination: the new one; pattern: the wildcards of
        the files that move, separated by ";" and matched without regard to letter case. */
    QFLibraryTransfer (juce::File source, juce::File destination, juce::String pattern);

    /** Lists the files below the source that match the pattern, in a fixed order. Files inside the
        destination (a new folder inside the old one) are not listed. */
    void listFiles();
    int getNumFiles() const noexcept { return (int) files.size(); }
    const juce::Array<juce::File>& getFiles() const noexcept { return files; }

    /** Copies one listed file to its place below the destination; false when it cannot be copied
        (then nothing of that file is left in the new folder). */
    bool copyFile (int index);

    enum class Outcome
    {
        copied,
        stopped,
        failed,
    };

    /** Lists the files and copies them in order. Before each file it asks shouldStop; after each it
        reports the share done (1 / count per file). On a failure failedFile names the file. */
    Outcome copyAll (const std::function<bool()>& shouldStop, const std::function<void (double)>& onProgress,
                     juce::File& failedFile);

    /** Keeps the transfer: deletes the originals of the copies and the set-aside files. */
    void commit();
    /** Takes the transfer back: deletes the copies and puts the set-aside files back. */
    void rollBack();

    /** True the first time it is called: whoever wins settles the transfer, once. */
    bool claimSettlement() noexcept { return ! settled.exchange (true); }

    const juce::File& getSource() const noexcept { return source; }
    const juce::File& getDestination() const noexcept { return destination; }

    /** Set when every listed file was copied. */
    std::atomic<bool> copied { false };

    /** The path with links resolved and without a trailing separator; the plain full path when it
        cannot be resolved (it does not exist). */
    static juce::String canonicalPath (const juce::File& location);
    /** True when both name one file or folder, however spelled. */
    static bool isSameLocation (const juce::File& a, const juce::File& b);
    /** True when one of the two folders lies inside the other, however spelled. */
    static bool isNested (const juce::File& a, const juce::File& b);

private:
    struct Copy
    {
        juce::File original;
        juce::File copy;
    };

    struct SetAside
    {
        juce::File place;
        juce::File aside;
    };

    bool copyOver (const juce::File& original, const juce::File& target);

    const juce::File source;
    const juce::File destination;
    const juce::StringArray wildcards;
    juce::Array<juce::File> files;
    std::vector<Copy> copies;
    std::vector<SetAside> setAside;
    std::atomic<bool> settled { false };

    JUCE_DECLARE_NON_COPYABLE (QFLibraryTransfer)
};
