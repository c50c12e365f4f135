/*
 * Copies the matching files of one folder tree into another and keeps enough of a record to finish
 * or undo the move. copyAll lists the files and sends each through copyFile to copyOver, which
 * notes every copy made and every file moved out of its way. commit or rollBack then works from
 * those two records, so one of them may run only after copying has ended. The path comparisons
 * resolve links first, so that one folder reached by two routes is recognised.
 */
#include "library/QFLibraryTransfer.h"

#include <algorithm>
#include <filesystem>

QFLibraryTransfer::QFLibraryTransfer (juce::File sourceFolder, juce::File destinationFolder, juce::String pattern)
    : source (std::move (sourceFolder)),
      destination (std::move (destinationFolder)),
      wildcards (juce::StringArray::fromTokens (pattern, ";", {}))
{
}

juce::String QFLibraryTransfer::canonicalPath (const juce::File& location)
{
    std::error_code error;
    // The error_code overload reports a missing path instead of throwing. isSameLocation relies on
    // this for targets that do not exist yet.
    const auto resolved = std::filesystem::canonical (location.getFullPathName().toStdString(), error);
    if (error)
        return location.getFullPathName();
    return juce::File (juce::String (resolved.string())).getFullPathName();
}

bool QFLibraryTransfer::isSameLocation (const juce::File& a, const juce::File& b)
{
    return canonicalPath (a) == canonicalPath (b);
}

bool QFLibraryTransfer::isNested (const juce::File& a, const juce::File& b)
{
    // The added separator makes the prefix test stop at whole folder names: "/a/library" does not
    // lie inside "/a/lib", but "/a/lib/new" does.
    const auto pathA = canonicalPath (a) + juce::File::getSeparatorString();
    const auto pathB = canonicalPath (b) + juce::File::getSeparatorString();
    return pathA != pathB && (pathA.startsWith (pathB) || pathB.startsWith (pathA));
}

void QFLibraryTransfer::listFiles()
{
    files.clear();
    const auto destinationPath = canonicalPath (destination);
    for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        const auto name = file.getFileName();
        const bool matches = std::any_of (wildcards.begin(), wildcards.end(),
                                          [&name] (const juce::String& wildcard)
                                          { return name.matchesWildcard (wildcard.trim(), true); });
        if (! matches)
            continue;

        // Comparing the resolved parent folder also catches files that reach the destination
        // through a link.
        const auto folderPath = canonicalPath (file.getParentDirectory());
        const bool insideDestination =
            folderPath == destinationPath || folderPath.startsWith (destinationPath + juce::File::getSeparatorString());
        if (! insideDestination)
            files.add (file);
    }
    // Directory iteration has no guaranteed order; sorting gives the indices a stable meaning.
    files.sort();
}

bool QFLibraryTransfer::copyFile (int index)
{
    if (! juce::isPositiveAndBelow (index, files.size()))
        return false;

    const auto& original = files.getReference (index);
    // The relative path keeps the subfolders: "/old/kits/kick.wav" with source "/old" goes to
    // "kits/kick.wav" below the destination.
    const auto target = destination.getChildFile (original.getRelativePathFrom (source));
    if (! target.getParentDirectory().createDirectory())
        return false;
    // A link can make both paths the same file. It counts as done but is not recorded as a copy,
    // since commit would then delete the only one there is.
    if (isSameLocation (target, original))
        return true;
    if (! original.existsAsFile())
        return false;
    return copyOver (original, target);
}

QFLibraryTransfer::Outcome QFLibraryTransfer::copyAll (const std::function<bool()>& shouldStop,
                                                       const std::function<void (double)>& onProgress,
                                                       juce::File& failedFile)
{
    listFiles();
    const int count = getNumFiles();
    for (int index = 0; index < count; ++index)
    {
        if (shouldStop())
            return Outcome::stopped;
        if (! copyFile (index))
        {
            failedFile = files[index];
            return Outcome::failed;
        }
        // With four files this reports 0.25, 0.5, 0.75 and 1.0. An empty list skips the loop, so
        // there is no division by zero, and the result is copied.
        onProgress ((double) (index + 1) / count);
    }
    // Set after the last change to the records, so a thread that sees true also sees them
    // complete.
    copied = true;
    return Outcome::copied;
}

bool QFLibraryTransfer::copyOver (const juce::File& original, const juce::File& target)
{
    // A folder in the way is not set aside: it would go with the transfer's clean-up.
    if (target.isDirectory())
        return false;
    if (target.exists())
    {
        // "kick.wav" becomes "kick.wav.transfer-old", or a numbered variant if that name is taken.
        const auto aside = target.getSiblingFile (target.getFileName() + setAsideExtension).getNonexistentSibling();
        if (! target.moveFileTo (aside))
            return false;
        setAside.push_back ({ target, aside });
    }

    if (original.copyFileTo (target))
    {
        copies.push_back ({ original, target });
        return true;
    }

    // A partial copy goes, and whatever lay there comes back.
    target.deleteFile();
    // The last entry belongs to this call only if its place is this target; otherwise nothing was
    // set aside for it.
    if (! setAside.empty() && setAside.back().place == target)
    {
        setAside.back().aside.moveFileTo (target);
        setAside.pop_back();
    }
    return false;
}

void QFLibraryTransfer::commit()
{
    for (const auto& copy : copies)
        copy.original.deleteFile();
    for (const auto& entry : setAside)
        entry.aside.deleteFile();
}

void QFLibraryTransfer::rollBack()
{
    // The copies go first because they occupy the places to which the set-aside files return.
    for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy)
        copy->copy.deleteFile();
    for (auto entry = setAside.rbegin(); entry != setAside.rend(); ++entry)
        entry->aside.moveFileTo (entry->place);
    copies.clear();
    setAside.clear();
}
