#pragma once

#include "browser/QFLibraryPanel.h"

/** The header of a concertina section (CATEGORIES or PACKS): a body with the section's name and
    what is chosen in it, the selected pack or the category filter. The concertina's own header
    handling (drag to resize, double-click) applies. */
class QFLibraryPanel::NavigatorHeader : public juce::Button
{
public:
    static constexpr int categoriesSection = 0;
    static constexpr int packsSection = 1;
    static constexpr int packNameLimit = 19;

    NavigatorHeader (QFLibraryManager& libraryManager, int sectionIndex);

    /** The header's text: the section name, and ": " + the chosen pack or category. */
    juce::String getText() const;
    /** A pack name as the header shows it: whole up to 19 characters, else 18 and "..". */
    static juce::String shortenPackName (const juce::String& name);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    QFLibraryManager& libraryManager;
    const int sectionIndex;

private:
    bool hasChoice() const;
};
