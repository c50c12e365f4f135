#pragma once

#include "core/QFConstants.h"
#include "core/qfl/File.h"
#include "library/QFKeySet.h"
#include "model/QFLayerGroups.h"

#include <juce_core/juce_core.h>

#include <array>

class QFInstanceContext;
class QFLayer;

/** The groups of sounds in the library, and the group name of each layer.

    Least form: keeps one group name per layer index, resolves stored sample references and loads
    a group file into a layer; listing, saving, removing, importing and exporting groups and the
    listeners come with the group manager's own issue. */
class QFGroupManager : public QFLayerGroups
{
public:
    static constexpr int numLayers = QFConstants::numLayers;

    QFGroupManager (QFInstanceContext& context, juce::File& libraryPath);

    /** With the empty name: the layer's group name becomes the empty text; returns false. Loading
        a named group into a layer index is not available in this form and also returns false. */
    bool loadGroupWithName (const juce::String& groupId, juce::uint8 layer);

    /** Loads the group file of groupId ("G" + name) into the layer, under the processor's callback
        lock, after stopping the layer's voices. Unless preview, the layer's group name becomes
        groupId and its touched flag is cleared. A missing or foreign file leaves the sounds alone,
        clears the group name (unless preview), raises the failed-group popup and returns false. The
        empty id clears the group name (unless preview) and returns false. */
    bool loadGroupWithName (const juce::String& groupId, QFLayer& layer, bool preview) override;

    /** The group file of a group id; a non-existent file for an id that would lie outside the
        Groups folder. */
    juce::File getGroupFile (const juce::String& groupId) const;

    /** A stored sample reference as a file. Both "/" and "\" separate folders (documents written
        elsewhere use "\"), except the backslash that separates a sample archive from its entry. A
        full path stays as it is; a relative one lies in the sample library folder. An empty
        reference, or a relative one while there is no library folder, gives an empty file. */
    qfl::File getSampleFile (const juce::String& reference) const override;
    juce::File getSampleLibraryFolder() const override { return libraryPath; }

    /** Keys ("G" + name) of the groups in the Groups folder; the library's preset preview and
        random groups draw on them. */
    QFKeySet groups;

    /** The group name of a layer index, the empty text for none or an index outside 0..3. */
    juce::String getGroupName (int layer) const override;
    void setGroupName (int layer, const juce::String& groupName) override;

private:
    QFInstanceContext& context;
    juce::File& libraryPath;
    std::array<juce::String, numLayers> groupNames;
};
