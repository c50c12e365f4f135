#pragma once

#include "browser/QFColourDestinations.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFTextButton.h"
#include "library/QFLibraryManager.h"
#include "session/QFEditorState.h"

#include <functional>
#include <memory>
#include <optional>

class QFManager;

/** One colour row of the pack editor: title, six hexadecimal digits, palette button, round swatch
    and "Reset". The swatch and the palette button open a picker in a call-out next to the swatch;
    every change (typed, reset or picked) shows at once and goes to onColourChange. The picker's
    buttons reach the row through the editor state, which tells every row; the row of the open
    picker's colour reacts. Message thread only. */
class QFColourSelectorComponent : public juce::Component, public juce::ChangeListener, public QFEditorState::Listener
{
public:
    class QFColourPicker;

    /** The call-out around the picker: dark fill and a thin outline. */
    class QFCallOutBoxLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                       juce::Image& cachedImage) override;
    };

    QFColourSelectorComponent (QFManager& manager, QFColourDestinations destination, const juce::String& title);
    ~QFColourSelectorComponent() override;

    /** The only way the row's colour changes; with notify the owner hears of it. */
    void setSelectedColour (juce::Colour colour, bool notify);
    juce::Colour getColour() const noexcept { return colour; }
    /** The colour's digits as the hex field shows them. */
    static juce::String toHexDigits (juce::Colour colour);
    /** The "Reset" colour of a destination; nothing above the last destination. */
    static std::optional<juce::Colour> getDefaultColour (juce::uint8 destination);

    void colourPickerCloseRequested (bool restore, juce::uint8 destination) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The open picker, or null. */
    QFColourPicker* getOpenPicker() const;

    std::function<void (juce::Colour)> onColourChange;
    QFManager* const manager;
    const QFColourDestinations destination;
    QFCallOutBoxLAF callOutLAF;
    const juce::String title;

    std::unique_ptr<QFTextButton> resetButton;
    std::unique_ptr<QFTextButton> swatchButton;
    std::unique_ptr<juce::TextEditor> hexEditor;
    std::unique_ptr<QFDrawableButton> paletteButton;
    std::unique_ptr<QFColourPicker> picker;
    std::function<void()> dismissCallOut;

private:
    void showColourComponent();
    void setUpHexEditor();
    void hexReturnPressed();
    void hexFocusLost();
    void hexEscapePressed();
    void showColourDigits();
    juce::Rectangle<float> getSwatchArea() const;

    QFLibraryManager& libraryManager;
    QFEditorState& editorState;
    juce::Colour colour;
    juce::Component::SafePointer<QFColourPicker> openPicker;
    juce::Component::SafePointer<juce::CallOutBox> openCallOut;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QFColourSelectorComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFColourSelectorComponent)
};
