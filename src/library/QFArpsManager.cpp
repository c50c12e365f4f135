/*
 * Keeps one sorted list of arpeggiator patterns, some embedded in the program and the others files
 * in the patterns folder, and moves them to and from the arp engines of the live state's layers.
 * Loading looks a name up in the list, reads its XML from the resource or the file and hands it to
 * the engines; saving writes the current layer's engine to a file and then lists the name. Beside
 * the engines, one pattern name per layer is held, which loading, saving and removing update. Copy
 * and paste work on the engines alone and touch neither list nor names. Listeners are called after
 * the state has changed, so they can read the new values.
 */
#include "library/QFArpsManager.h"

#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "core/QFOwnedFolders.h"
#include "core/QFStoredNames.h"
#include "core/qfl/GuardedXml.h"
#include "core/qfl/SafePath.h"
#include "library/QFGroupManager.h"
#include "library/QFLibraryContext.h"
#include "library/QFLibraryDocument.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "session/QFPopupController.h"

#include <QFPatternData.h>

namespace
{
const juce::Identifier versionAttribute (QFStoredNames::versionAttribute);
const juce::Identifier productVersionAttribute (QFStoredNames::productVersionAttribute);
} // namespace

// Each name needs an embedded resource under the name that resourceNameOf derives from it. Without
// one the pattern is still listed, but readPatternXml returns null and loading it fails.
const std::array<const char*, QFArpsManager::numBuiltInPatterns> QFArpsManager::builtInPatternFiles {
    "Analog Clock.pmpat",    "Analog Ladder.pmpat",  "Binary Blossom.pmpat",    "Chromatic Drift.pmpat",
    "Floating Glass.pmpat",  "Grid Runner.pmpat",    "Horizon Move.pmpat",      "Neon Cascade.pmpat",
    "Pixel Bounce.pmpat",    "Polysix Bounce.pmpat", "Pulse Runner.pmpat",      "Razor Stabs.pmpat",
    "Retro Sequencer.pmpat", "Skywave Spiral.pmpat", "Starlit Sequencer.pmpat", "Synthwave Glide.pmpat",
    "Trigger Bounce.pmpat",  "Triplet Drive.pmpat",  "Turbo Runner.pmpat",      "Voltage Jump.pmpat",
};

// Built-in patterns come before the user's. Within each group letter case is ignored and digits
// compare as numbers, so "Run 2" precedes "Run 10".
bool QFArpsManager::EntryOrder::operator() (const Entry& a, const Entry& b) const noexcept
{
    if (a.builtIn != b.builtIn)
        return a.builtIn;
    return a.name.compareNatural (b.name, false) < 0;
}

QFArpsManager::QFArpsManager (QFLibraryContext& owner)
    : patternsFolder (QFDefaultFolders::get().patternsFolder), context (owner)
{
    // Scanned at once, so that patterns can be found by name before the popup is first opened.
    refreshPatternList();
}

QFArpsManager::~QFArpsManager() = default;

juce::String QFArpsManager::resourceNameOf (const juce::String& displayName)
{
    // "Analog Clock" becomes "Analog_Clock_pmpat", the key that getNamedResource is asked for.
    return displayName.replaceCharacter (' ', '_') + "_pmpat";
}

void QFArpsManager::refreshPatternList()
{
    patterns.clear();
    for (const auto* fileName : builtInPatternFiles)
    {
        // The entry is a bare file name, not a full path, and only its stem is wanted; nothing is
        // looked up on disk.
        const auto name = juce::File::createFileWithoutCheckingPath (fileName).getFileNameWithoutExtension();
        patterns.insert ({ name, resourceNameOf (name), true });
    }

    // Sorted first, so that of names that compare equal the same one is listed on every scan.
    juce::Array<juce::File> files;
    for (const auto& entry :
         juce::RangedDirectoryIterator (patternsFolder, false, "*" + QFDocumentTypes::patternFileExtension,
                                        juce::File::findFiles))
        files.add (entry.getFile());
    files.sort();
    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        patterns.insert ({ name, name, false });
    }
}

// Gives an empty File for a name that isSafeName refuses, so that a name cannot be turned into a
// path unchecked.
juce::File QFArpsManager::getPatternFile (const juce::File& folder, const juce::String& name)
{
    if (! qfl::SafePath::isSafeName (name))
        return {};
    return qfl::SafePath::join (folder, name + QFDocumentTypes::patternFileExtension);
}

const QFArpsManager::Entry* QFArpsManager::findEntry (const juce::String& name) const
{
    // The match is exact, letter case included, although the sort order ignores case. Built-in
    // entries are met first, so they win over a user file of the same name.
    for (const auto& entry : patterns)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

bool QFArpsManager::isBuiltInName (const juce::String& name) const
{
    const auto* entry = findEntry (name);
    return entry != nullptr && entry->builtIn;
}

std::unique_ptr<juce::XmlElement> QFArpsManager::readPatternXml (const juce::String& name) const
{
    const auto* entry = findEntry (name);
    if (entry == nullptr)
        return nullptr;

    if (entry->builtIn)
    {
        int size = 0;
        const auto* data = QFPatternData::getNamedResource (entry->source.toRawUTF8(), size);
        return data == nullptr ? nullptr : qfl::GuardedXml::parse (juce::String::fromUTF8 (data, size));
    }

    const auto file = getPatternFile (patternsFolder, entry->source);
    return file == juce::File() ? nullptr : QFLibraryDocument::read (file);
}

QFLayer& QFArpsManager::currentLayer() const
{
    return context.getModel().getLiveState().getLayer (currentLayerIndex());
}

// The layer must be a valid index, as it is not checked here. Listeners are not told; the caller
// does that once its changes are complete.
void QFArpsManager::setCurrentPatternName (int layer, const juce::String& name)
{
    currentPatternNames[(size_t) layer] = name;
}

// Returns true only when a pattern reached an engine. The name must not refer to a list entry or
// to a stored current name, because a failing load clears or erases those while it still uses the
// name.
bool QFArpsManager::loadPattern (const juce::String& name)
{
    const int current = currentLayerIndex();
    if (name.isEmpty())
    {
        // An empty name only clears the shown name; the engine keeps the pattern it has.
        setCurrentPatternName (current, {});
        listeners.call (&Listener::currentPatternChanged);
        return false;
    }

    const auto document = readPatternXml (name);
    // The tag exactly, as every document reader of the library compares it.
    if (document == nullptr || document->getTagName() != QFDocumentTypes::patternTypeId)
    {
        setCurrentPatternName (current, {});
        listeners.call (&Listener::currentPatternChanged);
        context.getPopupController().addPopupMessage (QFPopupType::failedToLoadPattern, name);
        // An unreadable pattern leaves the list until the next refresh scans again, so stepping
        // through the patterns does not stop at it each time.
        for (auto entry = patterns.begin(); entry != patterns.end();)
            entry = entry->name == name ? patterns.erase (entry) : std::next (entry);
        return false;
    }

    auto& state = context.getModel().getLiveState();
    const bool linked = state.getLayer (current).linked.getStoredTyped();
    for (int layer = 0; layer < numLayers; ++layer)
    {
        auto& target = state.getLayer (layer);
        // The current layer is always loaded. The other linked layers follow only if the current
        // one is linked too; if it is not, they keep their patterns even when linked with each
        // other.
        if (layer == current || (linked && target.linked.getStoredTyped()))
        {
            target.getArpEngine().loadFromXml (document.get(), true);
            setCurrentPatternName (layer, name);
        }
    }
    listeners.call (&Listener::currentPatternChanged);
    return true;
}

bool QFArpsManager::savePattern (const juce::String& name)
{
    // A blank name would give a hidden ".pmpat" file that no list shows.
    if (name.trim().isEmpty() || isBuiltInName (name))
        return false;

    juce::XmlElement document (QFDocumentTypes::patternTypeId);
    document.setAttribute (versionAttribute, QFDocumentTypes::formatVersion);
    document.setAttribute (productVersionAttribute, QFDocumentTypes::productVersion);
    currentLayer().getArpEngine().saveToXml (document, true);
    // Written before the name and the list change, so a failed write leaves both as they were.
    if (! QFGroupManager::writeXmlFile (getPatternFile (patternsFolder, name), document))
        return false;

    setCurrentPatternName (currentLayerIndex(), name);
    // Saving over a listed pattern adds no second entry, since the list refuses one that compares
    // equal.
    patterns.insert ({ name, name, false });
    listeners.call (&Listener::currentPatternChanged);
    return true;
}

// Built-in patterns stay. For a user pattern the file goes first, and the list changes only once
// that has worked.
void QFArpsManager::removePattern (const juce::String& name)
{
    if (isBuiltInName (name))
        return;

    const auto file = getPatternFile (patternsFolder, name);
    if (file == juce::File())
        return;
    // A path that no longer exists counts as removed, so a stale entry can still be dropped from
    // the list.
    if (file.isDirectory() ? ! QFOwnedFolders::deleteRecursively (file, {})
                           : (file.existsAsFile() && ! file.deleteFile()))
        return;

    for (auto entry = patterns.begin(); entry != patterns.end();)
        entry = entry->name == name ? patterns.erase (entry) : std::next (entry);

    // Every layer that showed the pattern loses its name, but its engine keeps playing what was
    // loaded.
    for (int layer = 0; layer < numLayers; ++layer)
    {
        if (currentPatternNames[(size_t) layer] != name)
            continue;
        setCurrentPatternName (layer, {});
        if (layer == currentLayerIndex())
            listeners.call (&Listener::currentPatternChanged);
    }
    listeners.call (&Listener::patternListChanged);
}

// Only the sign of the step counts: 3 moves one entry forward, just as 1 does.
void QFArpsManager::loadAdjacentPattern (juce::int8 step)
{
    if (patterns.empty() || step == 0)
        return;

    const auto& current = currentPatternNames[(size_t) currentLayerIndex()];
    auto found = patterns.end();
    if (current.isNotEmpty())
        found =
            std::find_if (patterns.begin(), patterns.end(), [&current] (const Entry& e) { return e.name == current; });

    // The list wraps round: forward from the last entry gives the first, backward from the first
    // gives the last. With no current pattern, or one no longer listed, forward starts at the
    // first and backward at the last.
    auto chosen = patterns.begin();
    if (step > 0)
        chosen =
            (found == patterns.end() || std::next (found) == patterns.end()) ? patterns.begin() : std::next (found);
    else
        chosen =
            (found == patterns.end() || found == patterns.begin()) ? std::prev (patterns.end()) : std::prev (found);

    // Copied: a failing load removes the entry from the list.
    const auto name = chosen->name;
    loadPattern (name);
}

void QFArpsManager::setShowPatternsPopup (bool show, juce::Component* anchor)
{
    if (show == showPatternsPopup)
        return;
    // Rescanned before listeners hear of the opening, so the popup shows files added or deleted
    // since the last scan.
    if (show)
        refreshPatternList();
    showPatternsPopup = show;
    listeners.call ([this, anchor] (Listener& l) { l.showPatternsPopupChanged (showPatternsPopup, anchor); });
}

void QFArpsManager::setShowSaveArpPanel (bool show)
{
    if (show == showSaveArpPanel)
        return;
    showSaveArpPanel = show;
    listeners.call ([this] (Listener& l) { l.showSaveArpPanelChanged (showSaveArpPanel); });
}

void QFArpsManager::setCurrentArpEnginePanel (QFArpEnginesPanels panel)
{
    // The panel value must lie within the range of layer indices; others are ignored.
    if (panel == currentArpEnginePanel || ! juce::isPositiveAndBelow ((int) panel, numLayers))
        return;
    currentArpEnginePanel = panel;
    // Closed before the switch is announced, so listeners to the new panel find no save panel
    // open.
    setShowSaveArpPanel (false);
    listeners.call ([this] (Listener& l) { l.currentArpEnginePanelChanged (currentArpEnginePanel); });
    listeners.call (&Listener::currentPatternChanged);
}

void QFArpsManager::setCurrentSequencerType (QFArpSequencerType type)
{
    if (type == currentSequencerType)
        return;
    currentSequencerType = type;
    listeners.call ([this] (Listener& l) { l.currentSequencerTypeChanged (currentSequencerType); });
}

void QFArpsManager::copyCurrentArpPattern()
{
    // A snapshot: later edits to the layer do not alter it, and it can be pasted repeatedly until
    // the next copy replaces it.
    copiedPattern = std::make_unique<juce::XmlElement> (copyTag);
    currentLayer().getArpEngine().saveToXml (*copiedPattern, true);
    listeners.call (&Listener::arpPatternCopied);
}

void QFArpsManager::pasteArpPattern()
{
    // Does nothing before the first copy. Unlike loadPattern, this writes to the current layer
    // alone, linked or not, and leaves its pattern name unchanged.
    if (copiedPattern != nullptr)
        currentLayer().getArpEngine().loadFromXml (copiedPattern.get(), true);
}
