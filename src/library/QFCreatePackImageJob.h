#pragma once

#include "library/QFLibraryManager.h"

class QFPopupController;

/** Scales a chosen image so that its longer side is the pack icon size (small images grow too),
    writes it as PNG to a new file of the image cache and makes it the icon of a stored pack,
    deleting the pack's previous icon file. An image that does not load (or that its guarded decode refuses) or cannot be written
    raises the image popup and leaves the pack's icon as it was. */
class QFLibraryManager::CreatePackImageJob : public juce::ThreadPoolJob
{
public:
    static constexpr const char* jobName = "create-pack-icon";

    /** packName tells, when the job ends, whether packIndex still names the same pack. */
    CreatePackImageJob (QFLibraryManager& manager, QFPopupController& popups, juce::int16 packIndex,
                        juce::String packName, juce::File file, juce::Image image);

    JobStatus runJob() override;

    /** The size an image of the given size is stored at. */
    static juce::Rectangle<int> getIconSize (int width, int height);

private:
    /** The new icon file; an empty file when none was written. */
    juce::File writeIcon (const juce::Image& loaded) const;
    /** Makes target the pack's icon; false when the pack has gone meanwhile. */
    bool install (const juce::File& target);

    QFLibraryManager& manager;
    QFPopupController& popups;
    const juce::int16 packIndex;
    const juce::String packName;
    const juce::File file;
    const juce::Image image;
};
