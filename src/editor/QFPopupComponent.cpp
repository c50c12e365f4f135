/*
 * Builds, lays out and paints one popup box from a controller message. The constructor makes just
 * the children that the popup's type calls for, and most later steps go by which child pointers
 * are set. Layout hands out the height from the bottom up: the button row, then the progress bar
 * and the text box, and the message label gets what is left. A button press passes the popup's id
 * and the button's result to the controller. Progress comes in the other way: a timer copies the
 * raiser's value into shownProgress, which the bar refers to.
 */
#include "editor/QFPopupComponent.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"

#include <algorithm>
#include <atomic>

namespace
{
constexpr int progressRefreshMs = 30;

using QFProportions::truncatedPercentOf;
} // namespace

QFPopupComponent::QFPopupComponent (QFPopupController& owner, const QFPopupController::Message& message,
                                    juce::LookAndFeel& buttonLook)
    : controller (owner), id (message.id), type (message.type)
{
    // Needed so that the stack view's grabKeyboardFocus() on the top popup can give the focus to
    // the box.
    setWantsKeyboardFocus (true);

    messageLabel.setText (QFPopupController::messageTextFor (type, message.text), juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, QFColours::text);
    addAndMakeVisible (messageLabel);

    if (QFPopupController::hasProgressBar (type))
        addProgressBar (message.progress);

    // The children are made in the order in which they take the keyboard focus.
    using PC = QFPopupController;
    if (PC::hasButton (type, Button::cancel))
        addButton (cancelButton, Button::cancel, buttonLook);
    if (PC::hasButton (type, Button::ok))
        addButton (okButton, Button::ok, buttonLook);
    // This type gets its text box here, ahead of Yes and No, so that it comes before them in the
    // focus order.
    if (type == QFPopupType::confirmDeleteSounds)
        addTextBox (message.text);
    if (PC::hasButton (type, Button::yes))
        addButton (yesButton, Button::yes, buttonLook);
    if (PC::hasButton (type, Button::no))
        addButton (noButton, Button::no, buttonLook);
    // The null test keeps the box already made above for confirmDeleteSounds; a second call would
    // replace it.
    if (PC::hasTextBox (type) && textBox == nullptr)
        addTextBox (message.text);
}

QFPopupComponent::~QFPopupComponent()
{
    // No tick may reach readProgress() once the members are being destroyed.
    stopTimer();
}

void QFPopupComponent::addButton (std::unique_ptr<juce::TextButton>& holder, Button button,
                                  juce::LookAndFeel& buttonLook)
{
    holder = std::make_unique<juce::TextButton> (QFPopupController::labelOf (button));
    holder->setLookAndFeel (&buttonLook);

    // Escape means Ok, Cancel, or No when there is no Cancel; Return means Yes.
    const bool escape = button == Button::ok || button == Button::cancel
                        || (button == Button::no && ! QFPopupController::hasButton (type, Button::cancel));
    // With Yes, No and Cancel, Escape goes to Cancel alone; with just Yes and No it goes to No.
    if (escape)
        holder->addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    if (button == Button::yes)
        holder->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));

    // The answer can end with this box being deleted, the button included, so the call must stay
    // the last thing the lambda does.
    holder->onClick = [this, result = QFPopupController::resultOf (button)] { controller.answer (id, result); };
    addAndMakeVisible (*holder);
}

void QFPopupComponent::addProgressBar (double* progress)
{
    raiserProgress = progress;
    // Read once before the bar is made, so that it starts from the raiser's value and not from
    // 0.0.
    readProgress();
    progressBar = std::make_unique<juce::ProgressBar> (shownProgress);
    progressBar->setPercentageDisplay (false);
    progressBar->setColour (juce::ProgressBar::backgroundColourId, QFColours::buttonFill);
    progressBar->setColour (juce::ProgressBar::foregroundColourId, QFColours::text);
    addAndMakeVisible (*progressBar);
    // Without a raiser value there is nothing to poll and the bar stays at 0.0. With one, the
    // pointer must stay valid for as long as the timer runs.
    if (raiserProgress != nullptr)
        startTimer (progressRefreshMs);
}

void QFPopupComponent::addTextBox (const juce::String& text)
{
    textBox = std::make_unique<juce::TextEditor>();
    textBox->setMultiLine (true, true);
    textBox->setReadOnly (true);
    textBox->setCaretVisible (false);
    textBox->setColour (juce::TextEditor::backgroundColourId, QFColours::textEditorBackground);
    textBox->setColour (juce::TextEditor::textColourId, QFColours::text);
    textBox->setColour (juce::TextEditor::outlineColourId, QFColours::textEditorOutline);
    textBox->setJustification (juce::Justification::centred);
    textBox->setText (text, false);
    addAndMakeVisible (*textBox);
}

void QFPopupComponent::setBoxText (const juce::String& text)
{
    if (textBox != nullptr)
    {
        textBox->setText (text, false);
        // The size has not changed; running the layout again lets layOutTextBox() put the scaled
        // font on the new text.
        resized();
    }
}

juce::TextButton* QFPopupComponent::getButton (Button button) const
{
    switch (button)
    {
        case Button::ok:
            return okButton.get();
        case Button::yes:
            return yesButton.get();
        case Button::no:
            return noButton.get();
        case Button::cancel:
            // Cancel leaves the switch and shares the return below it.
            break;
    }
    return cancelButton.get();
}

void QFPopupComponent::timerCallback()
{
    // The bar watches shownProgress by itself, so no repaint is asked for here.
    readProgress();
}

// Keeps the last value when there is no raiser value. The load is atomic only towards a writer
// that also stores atomically; relaxed order is enough because no other data is read on the
// strength of this value.
void QFPopupComponent::readProgress()
{
    // The raiser's worker stores the value while this reads it.
    if (raiserProgress != nullptr)
        shownProgress = std::atomic_ref<double> (*raiserProgress).load (std::memory_order_relaxed);
}

//==============================================================================
void QFPopupComponent::resized()
{
    const int width = getWidth(), height = getHeight();
    // For a height of 200 and an ordinary type, top is 30, rest 170 and rowHeight 32, so the
    // button row starts at 168 and 138 pixels are left as content.
    const int top = truncatedPercentOf (height, type == QFPopupType::missingSamples ? 12.0 : 15.0);
    const int rest = std::max (height - top, 0);
    const int rowHeight = std::min (rest, truncatedPercentOf (height, 16.0));
    layOutButtons ({ 0, top + rest - rowHeight, width, rowHeight });

    // Each step takes its share off the lower end of the content and returns the remainder, so the
    // message has to come last.
    int content = rest - rowHeight;
    content = layOutProgressBar (top, content);
    content = layOutTextBox (top, content);
    layOutMessage (top, content);
}

void QFPopupComponent::layOutButtons (juce::Rectangle<int> row)
{
    const int width = row.getWidth();
    if (okButton != nullptr && cancelButton != nullptr)
    {
        // The transfer's progress: Ok and Cancel share the row.
        okButton->setBounds (row.removeFromLeft (width / 2));
        // Cancel takes the odd pixel: a width of 101 is split into 50 and 51.
        cancelButton->setBounds (row);
        return;
    }
    if (okButton != nullptr)
    {
        okButton->setBounds (row);
        return;
    }
    if (yesButton == nullptr || noButton == nullptr)
        return;

    if (cancelButton != nullptr)
    {
        yesButton->setBounds (row.removeFromLeft (std::min (width, truncatedPercentOf (width, 33.3))));
        cancelButton->setBounds (row.removeFromRight (std::min (row.getWidth(), truncatedPercentOf (width, 33.3))));
    }
    else
    {
        yesButton->setBounds (row.removeFromLeft (std::min (width, truncatedPercentOf (width, 50.0))));
    }
    // No is placed last and takes whatever remains, so truncation leaves no gap: a width of 100
    // with three buttons gives Yes 33, No 34 and Cancel 33.
    noButton->setBounds (row);
}

int QFPopupComponent::layOutProgressBar (int top, int content)
{
    if (progressBar == nullptr)
        return content;

    const int width = getWidth(), height = getHeight();
    // Reserves 43 % of the height for the bar and the space around it. At a height of 200 the
    // content shrinks from 138 to 52, and the bar, 2 pixels high, sits at 30 + 52 + 32 = 114.
    content -= std::min (content, truncatedPercentOf (height, 43.0));
    const int margin = truncatedPercentOf (width, 12.0);
    progressBar->setBounds (margin, top + content + truncatedPercentOf (height, 16.0), std::max (width - 2 * margin, 0),
                            std::max (height / 100, 0));
    return content;
}

int QFPopupComponent::layOutTextBox (int top, int content)
{
    if (textBox == nullptr)
        return content;

    const int height = getHeight();
    // At a height of 200 the box takes 80 of the 138 pixels and starts at 88, right above the
    // button row, which leaves 58 for the message.
    const int boxHeight = std::min (content, truncatedPercentOf (height, 40.0));
    textBox->setBounds (0, top + content - boxHeight, getWidth(), boxHeight);
    textBox->applyFontToAllText (QFFonts::getRegularFont ((float) height * 0.06f, 0.05f));
    return content - boxHeight;
}

void QFPopupComponent::layOutMessage (int top, int content)
{
    const int width = getWidth();
    const int margin = width / 100;
    messageLabel.setBounds (margin, top, std::max (width - 2 * margin, 0), std::max (content, 0));

    const auto font = QFFonts::getRegularFont ((float) getHeight() * 0.07f, 0.05f);
    if (font != messageLabel.getFont())
    {
        messageLabel.setFont (font);
        messageLabel.repaint();
    }
}

//==============================================================================
juce::Rectangle<float> QFPopupComponent::getTitleArea() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    return { 0.06834f * w, 0.0212f * h, std::max (0.15f * w, 0.0f), std::max (0.1595f * h, 0.0f) };
}

juce::Rectangle<float> QFPopupComponent::getIconArea() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> box { -0.0385f * w, -0.0769f * h, 0.15f * w, 0.1595f * h };
    return box.reduced (0.1754f * h);
}

void QFPopupComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // Limited to half of each side so that opposite corners cannot overlap in a very small box; at
    // a height of 200 the radius is 6.
    const auto corner = std::min ({ 0.03f * bounds.getHeight(), bounds.getWidth() / 2, bounds.getHeight() / 2 });
    juce::Path outline;
    outline.addRoundedRectangle (bounds, corner);

    // Keeps the painting below inside the rounded corners. It also cuts off the outer half of the
    // final stroke, which is centred on the path.
    g.reduceClipRegion (outline);
    g.fillAll (QFColours::outline);
    paintTitle (g);
    paintIcon (g);

    // A type without buttons gets neither the button frame nor the outline stroke.
    if (QFPopupController::getButtons (type).empty())
        return;

    paintButtonFrame (g);
    g.setColour (QFColours::textEditorOutline);
    g.strokePath (outline, juce::PathStrokeType (0.5f));
}

void QFPopupComponent::paintTitle (juce::Graphics& g) const
{
    const auto area = getTitleArea();
    g.setColour (QFColours::textDimmed);
    g.setFont (QFFonts::getSemiBoldFont (area.getHeight() * 0.3511f, 0.1f));
    g.drawText (QFPopupController::getTitle (type), area, juce::Justification::centredLeft, true);
}

void QFPopupComponent::paintIcon (juce::Graphics& g) const
{
    auto* icon = QFImages::getDrawable ("warning");
    if (icon == nullptr)
        return;

    const auto image = icon->getDrawableBounds();
    // An empty image would make the scale below divide by zero.
    if (image.isEmpty())
        return;

    // Scaled to cover the area (the larger of the two ratios) and centred on it.
    const auto area = getIconArea();
    const auto scale = std::max (area.getWidth() / image.getWidth(), area.getHeight() / image.getHeight());
    const auto centre = area.getCentre();
    // The image's centre is moved to the origin first, so that scaling leaves it there and the
    // last step can put it on the area's centre.
    icon->draw (g, 1.0f,
                juce::AffineTransform::translation (-image.getCentreX(), -image.getCentreY())
                    .scaled (scale)
                    .translated (centre.x, centre.y));
}

void QFPopupComponent::paintButtonFrame (juce::Graphics& g) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    juce::TextButton* held = nullptr;
    for (auto* button : { yesButton.get(), noButton.get(), cancelButton.get(), okButton.get() })
        if (button != nullptr && button->isDown())
            held = button;
    // Children are painted after their parent, so this fill lies beneath the held button's own
    // drawing.
    if (held != nullptr && ! held->getBounds().isEmpty())
    {
        g.setColour (QFColours::panelBackground);
        g.fillRect (held->getBounds());
    }

    g.setColour (QFColours::textEditorOutline);
    // The 0.16 is the same share as the 16 % row height in resized(); change both together, or the
    // line leaves the top edge of the buttons.
    g.fillRect (juce::Rectangle<float> (0.0f, h - 0.16f * h, w, 0.5f));
    if (yesButton != nullptr)
    {
        const auto yes = yesButton->getBounds().toFloat();
        const auto line = std::min (yes.getWidth(), 0.5f);
        // One line per border between neighbours: Yes draws its right edge and Cancel its left, so
        // Yes, No and Cancel get two lines, and a single Ok gets none.
        g.fillRect (yes.withLeft (yes.getRight() - line));
    }
    if (cancelButton != nullptr)
    {
        const auto cancel = cancelButton->getBounds().toFloat();
        g.fillRect (cancel.withWidth (std::min (cancel.getWidth(), 0.5f)));
    }
}
