#pragma once

#include "session/QFPopupController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The box of one open popup: title and warning icon, the message, a read-only text box or a
    progress bar where its type has one, and its buttons along the bottom. Every size is a share of
    the box's own size, so it scales with the editor.

    A button press answers the controller, which calls the raiser's callback and closes the popup;
    the popup view then deletes this box. */
class QFPopupComponent : public juce::Component, private juce::Timer
{
public:
    using Button = QFPopupController::Button;

    /** buttonLook must outlive the box. */
    QFPopupComponent (QFPopupController& controller, const QFPopupController::Message& message,
                      juce::LookAndFeel& buttonLook);
    ~QFPopupComponent() override;

    int getId() const noexcept { return id; }
    QFPopupType getType() const noexcept { return type; }

    /** Replaces the text box's text (the merged missing-samples list). */
    void setBoxText (const juce::String& text);

    /** Null when the popup has no such button. */
    juce::TextButton* getButton (Button button) const;
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    juce::TextEditor* getTextBox() const noexcept { return textBox.get(); }
    juce::ProgressBar* getProgressBar() const noexcept { return progressBar.get(); }
    /** The progress the bar shows, as last read from the raiser's value. */
    double getShownProgress() const noexcept { return shownProgress; }

    /** The box of the title text and the area the warning icon is fitted into. */
    juce::Rectangle<float> getTitleArea() const;
    juce::Rectangle<float> getIconArea() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void addButton (std::unique_ptr<juce::TextButton>& holder, Button button, juce::LookAndFeel& buttonLook);
    void addProgressBar (double* raiserProgress);
    void addTextBox (const juce::String& text);
    void timerCallback() override;
    void readProgress();

    void layOutButtons (juce::Rectangle<int> row);
    int layOutProgressBar (int top, int content);
    int layOutTextBox (int top, int content);
    void layOutMessage (int top, int content);

    void paintTitle (juce::Graphics& g) const;
    void paintIcon (juce::Graphics& g) const;
    void paintButtonFrame (juce::Graphics& g) const;

    QFPopupController& controller;
    const int id;
    const QFPopupType type;

    juce::Label messageLabel;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<juce::TextButton> okButton, yesButton, noButton, cancelButton;
    std::unique_ptr<juce::TextEditor> textBox;

    double* raiserProgress = nullptr;
    double shownProgress = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFPopupComponent)
};
