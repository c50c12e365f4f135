/*
 * Checks the value boxes of the editor: the look that styles a slider's value label and typing
 * editor, the box with a title beside its slider, and the box with arrows around it. Most tests
 * give a box a fixed size, set a value without notification, then send mouse events or arrow
 * clicks and read back the value, the bounds or the colours. Pixel tests paint a component into an
 * image and count its colours. Looks are plain objects on the stack, declared before the sliders
 * that use them and taken off again before the test ends.
 */
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFBoxSliderWithArrows.h"
#include "editor/QFBoxSliderWithTitle.h"

#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

// Returns the first direct child that is a label, or null. A JUCE slider builds a new label when
// its look changes, so a pointer found earlier must be looked up again after setLookAndFeel().
juce::Label* findValueLabel (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

/** The most frequent fully opaque colour the component paints itself (children left out). */
juce::Colour textColourOf (juce::Component& component)
{
    // Starts fully transparent, so pixels the component leaves alone have alpha 0 and are not
    // counted.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    {
        // The inner scope ends the Graphics before the pixels are read.
        juce::Graphics g (image);
        component.paint (g);
    }
    // Half-covered edge pixels of letters have an alpha below 255 and are skipped, so they can't
    // split the count of the text colour.
    std::map<juce::uint32, int> counts;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() == 255)
                ++counts[pixel.getARGB()];
    // With no opaque pixel the map is empty and max_element returns end(), which the next line
    // turns into a default Colour.
    auto best = std::max_element (counts.begin(), counts.end(),
                                  [] (const auto& a, const auto& b) { return a.second < b.second; });
    return best == counts.end() ? juce::Colour() : juce::Colour (best->first);
}

/** Records the presses that reach it, as a panel with a context menu would. */
struct RecordingBox : public QFBoxSliderWithTitle
{
    RecordingBox() : QFBoxSliderWithTitle ("VOLUME") {}
    void mouseDown (const juce::MouseEvent& event) override { presses.add (event.position); }
    juce::Array<juce::Point<float>> presses;
};
} // namespace

TEST (StepperSliderLAF, ValueLabelTakesTheLooksIdFontAndColours)
{
    QFStepperSliderLAF look;
    juce::Slider plain (juce::Slider::LinearBarVertical, juce::Slider::TextBoxLeft);
    plain.setLookAndFeel (&look);
    ASSERT_NE (findValueLabel (plain), nullptr);
    EXPECT_EQ (findValueLabel (plain)->getComponentID(), juce::String());
    plain.setLookAndFeel (nullptr);

    // The fields are filled in while no slider uses the look, because the label is made when the
    // look is attached to the slider below.
    look.textBoxId = "tempo";
    look.justification = juce::Justification::centredRight;
    juce::Slider slider (juce::Slider::LinearBarVertical, juce::Slider::TextBoxLeft);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::orange);
    slider.setLookAndFeel (&look);
    slider.setSize (100, 40);
    auto* label = findValueLabel (slider);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getComponentID(), "tempo");
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::orange);
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
    // The font height is a share of the label's height: 28.59 % of 40 is about 11.4 pixels.
    EXPECT_FLOAT_EQ (look.getLabelFont (*label).getHeight(), 40.0f * 28.59f / 100.0f);
    slider.setLookAndFeel (nullptr);
}

TEST (StepperSliderLAF, TypedValueEditorIsALittleTallerThanTheLabel)
{
    QFStepperSliderLAF look;
    look.editorOffsetXPercent = 10.0f;
    look.justification = juce::Justification::centredLeft;
    juce::Slider slider (juce::Slider::LinearBarVertical, juce::Slider::TextBoxLeft);
    slider.setLookAndFeel (&look);
    slider.setSize (100, 40);
    auto* label = findValueLabel (slider);
    ASSERT_NE (label, nullptr);
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The 10 % offset is taken from the width of 100 and gives x = 10. The editor starts one pixel
    // above the label and ends one below it, so 40 becomes 42.
    EXPECT_EQ (editor->getBounds(), Rect (10, -1, 100, 42));
    EXPECT_EQ (editor->getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (editor->getTopIndent(), 0);
    EXPECT_EQ (editor->findColour (juce::CaretComponent::caretColourId), juce::Colours::white);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), look.editorTextColour);

    // The editing background: inset by 10 % of the width on every side.
    look.drawEditingBackground = true;
    look.editingBackgroundColour = juce::Colours::red;
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (image);
        // The call goes through the Component base, where paint() is public; being virtual, it
        // still runs the label's own painting.
        static_cast<juce::Component&> (*label).paint (g);
    }
    // 10 % of the width of 100 is 10 pixels, so the middle is filled while x = 5 lies in the clear
    // margin.
    EXPECT_EQ (image.getPixelAt (50, 20), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (5, 20).getAlpha(), 0);
    // True discards what was typed, so closing the editor changes no value.
    label->hideEditor (true);
    slider.setLookAndFeel (nullptr);
}

TEST (BoxSliderWithTitle, LaysOutTitleAndValueBySharesOfItsSize)
{
    QFBoxSliderWithTitle box ("VOLUME");
    EXPECT_TRUE (box.isOpaque());
    box.setSize (300, 40);
    // At a width of 300 the title covers x 8 to 173 and the slider x 142 to 292. They overlap by
    // 31 pixels, which is why the title must let clicks through, as checked below.
    EXPECT_EQ (box.titleLabel.getBounds(), Rect (8, 0, 165, 40));
    EXPECT_EQ (box.slider.getBounds(), Rect (142, 0, 150, 40));
    EXPECT_FLOAT_EQ (box.titleLabel.getFont().getHeight(), 16.0f);
    EXPECT_EQ (box.titleLabel.getText(), "VOLUME");
    // Both start as true, so the false read back must have been written by the call.
    bool clicks = true, childClicks = true;
    box.titleLabel.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_EQ (box.slider.getRange(), juce::Range<double> (0.0, 100.0));
    EXPECT_EQ (box.slider.getInterval(), 1.0);
    EXPECT_EQ (box.slider.getSliderStyle(), juce::Slider::LinearBarVertical);
}

TEST (BoxSliderWithTitle, DraggedValuesAreWholeAndSetValuesAreKept)
{
    QFBoxSliderWithTitle box ("VOLUME");
    box.setSize (300, 40);
    auto& slider = box.slider;
    // An interval of 0 lets a JUCE slider hold fractions, so whole numbers seen later come from
    // the box's own snapping and not from the range.
    slider.setRange (0.0, 100.0, 0.0);
    slider.setValue (10.4, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (slider.getValue(), 10.4);

    juce::Array<double> reported;
    slider.onValueChange = [&] { reported.add (slider.getValue()); };
    const juce::Point<float> press (75.0f, 20.0f);
    slider.mouseDown (testsupport::makeMouseEvent (slider, press));
    // Steps of 1, 2, 4 and 8 pixels upwards, each measured against the same press point.
    for (float y : { 19.0f, 17.0f, 13.0f, 5.0f })
        slider.mouseDrag (testsupport::makeDragEvent (slider, press, { 75.0f, y }));
    slider.mouseUp (testsupport::makeMouseEvent (slider, { 75.0f, 5.0f }));

    // Without this the loop below would pass with nothing to check.
    ASSERT_FALSE (reported.isEmpty());
    for (auto value : reported)
        EXPECT_EQ (value, std::round (value));
    EXPECT_GT (slider.getValue(), 10.4);

    // Outside a drag the value comes back as it was, which lets setValue() keep 10.4. In either
    // drag mode it is rounded, 10.6 to 11 and 10.4 to 10.
    EXPECT_DOUBLE_EQ (slider.snapValue (10.4, juce::Slider::notDragging), 10.4);
    EXPECT_DOUBLE_EQ (slider.snapValue (10.6, juce::Slider::absoluteDrag), 11.0);
    EXPECT_DOUBLE_EQ (slider.snapValue (10.4, juce::Slider::velocityDrag), 10.0);
}

TEST (BoxSliderWithTitle, RightPressGoesToTheParentAndNeverMovesTheValue)
{
    RecordingBox box;
    box.setSize (300, 40);
    auto& slider = box.slider;
    slider.setValue (50.0, juce::dontSendNotification);
    const auto right = juce::ModifierKeys::rightButtonModifier;

    slider.mouseDown (testsupport::makeMouseEvent (slider, { 10.0f, 10.0f }, right));
    ASSERT_EQ (box.presses.size(), 1);
    // The parent receives the press in its own coordinates: the slider starts at x = 142, so 10
    // becomes 152.
    EXPECT_EQ (box.presses[0], juce::Point<float> (152.0f, 10.0f));
    EXPECT_EQ (slider.getValue(), 50.0);

    // A left drag first, then a right press dragged: only the left drag moves the value.
    const juce::Point<float> press (75.0f, 20.0f);
    slider.mouseDown (testsupport::makeMouseEvent (slider, press));
    slider.mouseDrag (testsupport::makeDragEvent (slider, press, { 75.0f, 10.0f }));
    slider.mouseUp (testsupport::makeMouseEvent (slider, { 75.0f, 10.0f }));
    // Kept as the mark that the right drag must not move.
    const auto afterLeftDrag = slider.getValue();
    EXPECT_GT (afterLeftDrag, 50.0);

    slider.mouseDown (testsupport::makeMouseEvent (slider, press, right));
    // This goes further up than the left drag did, so it would raise the value if the right button
    // counted.
    slider.mouseDrag (testsupport::makeDragEvent (slider, press, { 75.0f, 0.0f }, right));
    slider.mouseUp (testsupport::makeMouseEvent (slider, { 75.0f, 0.0f }, right));
    EXPECT_EQ (slider.getValue(), afterLeftDrag);
    // Two right presses reached the parent; the left one stayed with the slider.
    EXPECT_EQ (box.presses.size(), 2);
}

class BoxSliderWithArrowsFixture : public ::testing::Test
{
protected:
    // Holds the shared images for the whole test, longer than the boxes made inside the test
    // bodies.
    std::shared_ptr<QFImages> images = QFImages::getOrCreateSharedInstance();
};

TEST_F (BoxSliderWithArrowsFixture, ArrowsStepByOneWithinTheRange)
{
    QFBoxSliderWithArrows box (false);
    box.setSize (200, 40);
    auto& slider = *box.slider;
    EXPECT_EQ (slider.getRange(), juce::Range<double> (1.0, 32.0));
    EXPECT_EQ (slider.getInterval(), 1.0);
    EXPECT_EQ (slider.getMouseDragSensitivity(), 200);

    int changes = 0;
    slider.onValueChange = [&changes] { ++changes; };
    slider.setValue (31.0, juce::dontSendNotification);
    // The pump is needed because triggerClick() delivers the click as a message. Without it the
    // value would be read before the step.
    const auto click = [] (QFDrawableButton& arrow)
    {
        arrow.triggerClick();
        testsupport::deliverPendingMessages();
    };
    click (*box.rightButton);
    EXPECT_EQ (slider.getValue(), 32.0);
    EXPECT_EQ (changes, 1);
    // At the maximum of 32 a further step leaves the value alone, so no change is reported either.
    click (*box.rightButton);
    EXPECT_EQ (slider.getValue(), 32.0);
    EXPECT_EQ (changes, 1);

    slider.setValue (1.0, juce::dontSendNotification);
    click (*box.leftButton);
    EXPECT_EQ (slider.getValue(), 1.0);
    EXPECT_EQ (changes, 1);

    // A step of one whatever the interval.
    slider.setRange (0.0, 10.0, 0.25);
    slider.setValue (5.0, juce::dontSendNotification);
    click (*box.rightButton);
    EXPECT_EQ (slider.getValue(), 6.0);
    click (*box.leftButton);
    click (*box.leftButton);
    EXPECT_EQ (slider.getValue(), 4.0);
}

TEST_F (BoxSliderWithArrowsFixture, NoteModeShowsAndTakesNoteNames)
{
    QFBoxSliderWithArrows box (true);
    box.setSize (200, 40);
    auto& slider = *box.slider;
    // The default range of 1 to 32 would not let the slider reach 60.
    slider.setRange (0.0, 127.0, 1.0);
    slider.setValue (60.0);
    auto* label = findValueLabel (slider);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "C3");

    EXPECT_EQ (slider.getTextFromValue (0.0), "C-2");
    EXPECT_EQ (slider.getTextFromValue (127.0), "G8");
    // Numbers outside 0 to 127 have no name, so the text is empty.
    EXPECT_EQ (slider.getTextFromValue (128.0), "");
    EXPECT_EQ (slider.getTextFromValue (-1.0), "");

    // The synchronous notification makes the slider read the text at once, as after typing. A#4 is
    // C3 plus 22 semitones: 60 + 22 = 82.
    label->setText ("A#4", juce::sendNotificationSync);
    EXPECT_EQ (slider.getValue(), 82.0);
    label->setText ("C3", juce::sendNotificationSync);
    EXPECT_EQ (slider.getValue(), 60.0);
    EXPECT_EQ (label->getText(), "C3");
}

TEST_F (BoxSliderWithArrowsFixture, LayoutFollowsTheArrowAndSliderShares)
{
    QFBoxSliderWithArrows box (false);
    box.setSize (200, 40);
    EXPECT_EQ (box.slider->getBounds(), Rect (0, 1, 200, 40));
    EXPECT_EQ (box.leftButton->getBounds(), Rect (0, 0, 40, 40));
    EXPECT_EQ (box.rightButton->getBounds(), Rect (160, 0, 40, 40));

    box.leftArrowXPercent = 10.0f;
    box.rightArrowEndPercent = 80.0f;
    box.sliderWidthPercent = 50.0f;
    box.sliderTopPercent = 10.0f;
    // Called by hand because the shares are plain fields and the size stays the same; setting an
    // equal size would not lay the box out again.
    box.resized();
    // 50 % of the width of 200 is 100, and 10 % of the height of 40 is 4.
    EXPECT_EQ (box.slider->getBounds(), Rect (0, 4, 100, 40));
    EXPECT_EQ (box.leftButton->getBounds(), Rect (20, 0, 40, 40));
    // 80 % of 200 is 160, less the arrow's 40 gives 120. The button then reaches to the box's
    // right edge, so it is 80 wide.
    EXPECT_EQ (box.rightButton->getBounds(), Rect (120, 0, 80, 40));

    // The arrows lie over the slider.
    EXPECT_GT (box.getIndexOfChildComponent (box.rightButton.get()), box.getIndexOfChildComponent (box.slider.get()));
    EXPECT_GT (box.getIndexOfChildComponent (box.leftButton.get()), box.getIndexOfChildComponent (box.slider.get()));
}

TEST_F (BoxSliderWithArrowsFixture, ValueIsShownOnceWhateverTheMode)
{
    // With a title the box paints the value, so the slider's label stays clear until typing.
    QFBoxSliderWithArrows titled (false);
    titled.title = "OCTAVE";
    titled.setSize (200, 40);
    auto* label = findValueLabel (*titled.slider);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::transparentBlack);
    // The typing editor keeps a visible colour of its own although the label's text is
    // transparent.
    EXPECT_EQ (label->findColour (juce::TextEditor::textColourId), titled.lookAndFeel.editorTextColour);

    // Without one, and in note mode, the label shows it.
    for (bool notes : { false, true })
    {
        QFBoxSliderWithArrows box (notes);
        // The note box gets a title on purpose: it shows that in note mode the label stays visible
        // even then.
        box.title = notes ? "ROOT" : "";
        box.setSize (200, 40);
        label = findValueLabel (*box.slider);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::white) << notes;
    }
}

TEST_F (BoxSliderWithArrowsFixture, TitleAndValueDimWhenDisabled)
{
    QFBoxSliderWithArrows box (false);
    box.setSize (400, 100);
    box.title = "OCTAVE";
    // No background is drawn yet, so the most frequent opaque colour is that of the text.
    EXPECT_EQ (textColourOf (box), QFColours::textDimmed);
    box.setEnabled (false);
    EXPECT_EQ (textColourOf (box), QFColours::outline);

    // Without a title only the background is painted, and only when asked for.
    box.title = {};
    // Nothing opaque was painted, so the helper returns the default Colour.
    EXPECT_EQ (textColourOf (box), juce::Colour());
    box.drawBackground = true;
    EXPECT_EQ (textColourOf (box), box.backgroundColour);
}
