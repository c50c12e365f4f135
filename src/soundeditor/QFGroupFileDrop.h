#pragma once

#include "library/QFGroupManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QFManager;

/** What a group file dropped on a layer's strip or on the sound editor's header does to a layer of
    the live state. A ".pmgrp" document: its own content becomes the layer's group (the library's
    own file of a group simply loads). A ".pmgroup" archive goes through the group archive import
    and is loaded once it arrives. When the library holds another group of that name the user is
    asked before it is replaced; a file that is no group gets a message and changes nothing.
    Message thread only. */
class QFGroupFileDrop : private QFGroupManager::Listener
{
public:
    explicit QFGroupFileDrop (QFManager& manager);
    ~QFGroupFileDrop() override;

    /** Whether a drop of these files is taken: the first is a group document or archive. */
    static bool isGroupFileDrag (const juce::StringArray& files);
    /** Loads a dropped group document or archive into the layer (see the class comment). */
    void load (const juce::File& file, juce::uint8 layer);

private:
    void loadDocument (const juce::File& file, const juce::String& name, juce::uint8 layer);
    void loadArchive (const juce::File& archive, const juce::String& name, juce::uint8 layer);
    void storeAndLoadGroup (std::unique_ptr<juce::XmlElement> group, const juce::String& key, juce::uint8 layer);
    void importArchive (const juce::File& archive, const juce::String& key, juce::uint8 layer, bool replaceExisting);

    void groupChanged (const juce::String& groupKey) override;
    void showGroupPopupForSoundEditorChanged (bool show) override;

    QFManager& manager;
    /** The key and layer of an archive import started here, loaded into the layer once it arrives. */
    juce::String pendingImportKey;
    juce::uint8 pendingImportLayer = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QFGroupFileDrop)
    JUCE_DECLARE_NON_COPYABLE (QFGroupFileDrop)
};
