#pragma once

#include "editor/QFDrawableButton.h"
#include "library/QFLibraryManager.h"
#include "session/QFEditorState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/QFColours.h"
#include <memory>

class QFManager;
class QFLibraryPanel;

/** The preset bar at the left of the control bar: the loaded preset's name under its pack's name,
    previous and next preset, the favourite mark, the library browser toggle and the save dialog
    toggle. It holds no preset data: it reads the library manager and the editor state and drives
    the library page. Paints nothing itself. Message thread only. */
class QFPresetController : public juce::Component, public QFEditorState::Listener, public QFLibraryManager::Listener
{
public:
    /** The pack and preset name; its text is the loaded preset's display name. */
    class PresetButton : public juce::TextButton
    {
    public:
        static constexpr int maxNameLength = 30;
        static inline const juce::Colour packTextColour = QFColours::labelText;
        static constexpr const char* noPackText = "USER SOUNDS";

        explicit PresetButton (QFLibraryManager& libraryManager);

        /** The text shown for a preset key: its name, cut to 30 characters and ".." when longer
            than 29, "-" when empty. */
        static juce::String displayName (const juce::String& presetKey);
        /** The pack line: the loaded preset's pack name, or "USER SOUNDS" without a pack or name. */
        juce::String getPackText() const;

        /** Shows the display name of the key; repaints only when the text changed. */
        void setPresetName (const juce::String& presetKey);
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        QFLibraryManager* libraryManager;
    };

    static constexpr float buttonWidthPercent = 9.5f;
    static constexpr float nameWidthPercent = 51.8f;
    /** previewPreset's value for every layer: stops any audition with an empty key. */
    static constexpr juce::uint8 allLayers = 255;

    QFPresetController (QFManager& manager, QFLibraryPanel& libraryPanel);
    ~QFPresetController() override;

    void resized() override;

    void currentPanelChanged (QFEditorPanel panel) override;
    void browserVisibilityChanged() override;
    void loadedPresetChanged (juce::String presetKey) override;
    void favoritesChanged() override;
    void currentPackChanged() override;

private:
    struct ImageButtonLook
    {
        const char* normal;
        const char* down;
        const char* on;
        bool toggles;
        int insetPercent;
        int offsetXPercent;
    };

    std::unique_ptr<QFDrawableButton> makeImageButton (const ImageButtonLook& look);
    void installClickHandlers();
    /** The name, menu and save buttons: shows or hides the browser as the button now says. */
    void followBrowserToggle (const juce::Button& button);
    void syncBrowserToggles();
    void updateFavourite();
    void closeSaveDialog();

    QFManager& manager;
    QFLibraryManager& libraryManager;
    QFLibraryPanel& libraryPanel;

public:
    std::unique_ptr<PresetButton> nameButton;
    std::unique_ptr<QFDrawableButton> previousButton;
    std::unique_ptr<QFDrawableButton> nextButton;
    std::unique_ptr<QFDrawableButton> menuButton;
    std::unique_ptr<QFDrawableButton> saveButton;
    std::unique_ptr<QFDrawableButton> favouriteButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFPresetController)
};
