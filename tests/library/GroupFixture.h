#pragma once

#include "library/LibraryFixture.h"
#include "library/QFGroupManager.h"
#include "support/SampleFolder.h"

#include <string>
#include <vector>

namespace grouptest
{
/** The group notifications in the order they arrive, with their arguments. */
struct GroupRecorder : QFGroupManager::Listener
{
    explicit GroupRecorder (QFGroupManager& g) : groups (g) { groups.listeners.add (this); }
    ~GroupRecorder() override { groups.listeners.remove (this); }

    void groupChanged (const juce::String& key) override { events.push_back ("group " + key.toStdString()); }
    void createGroupActiveChanged (bool on) override { events.push_back ("create " + std::to_string (on)); }
    void groupListChanged() override { events.push_back ("list"); }
    void editGroupNameActiveChanged (bool on) override { events.push_back ("edit " + std::to_string (on)); }
    void showGroupPopupChanged (bool show, juce::Component*, juce::int8 layer) override
    {
        events.push_back ("popup " + std::to_string (show) + " " + std::to_string (layer));
    }
    void showGroupPopupForSoundEditorChanged (bool show) override
    {
        events.push_back ("editor list " + std::to_string (show));
    }

    std::vector<std::string> take() { return std::exchange (events, {}); }

    QFGroupManager& groups;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

/** An instance whose sample library is a fresh folder, with samples written into it on request. */
class GroupFixture : public librarytest::LibraryFixture
{
public:
    GroupFixture();

    QFGroupManager& groups() { return manager().getGroupManager(); }
    QFLayer& liveLayer (int layer) { return render.live().getLayer (layer); }
    juce::File libraryFolder() const { return samples.getFolder().getChildFile ("Library"); }

    /** A short WAV file at a path relative to the sample library folder. */
    juce::File writeSample (const juce::String& relativePath) const;
    /** Adds one sound per file to a live layer, each on its own key. */
    void addSounds (int layer, const std::vector<juce::File>& files);
    /** The first sample file of each sound of a live layer. */
    std::vector<juce::File> samplesOf (int layer);

    /** Writes a group file as another instance would, and lists it. */
    void writeGroup (const juce::String& key, const std::vector<juce::File>& files);

    /** Delivers messages until the process's pool holds no job, and then the messages its jobs
        posted. */
    void finishPoolJobs();

    /** Types of the popups raised since the last call. */
    std::vector<QFPopupType> takePopupTypes();

    SampleFolder samples;
};
} // namespace grouptest
