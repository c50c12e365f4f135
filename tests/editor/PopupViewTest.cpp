/*
 * Tests how popups get from the controller's stack to the screen and how answers get back to
 * whoever raised them. A popup is raised through the controller, the editor's view shows one
 * component for each stacked message with the newest on top, and a button or a press outside sends
 * a number to the raiser's callback. The stack belongs to the controller side and outlives the
 * editor, so the lifetime tests close and reopen the editor around it. Calls from worker threads
 * take effect only once the message queue is run.
 */
#include "core/QFColours.h"
#include "editor/QFPopupStackView.h"
#include "window/QFEditor.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorRig.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using PC = QFPopupController;
using Button = PC::Button;
using T = QFPopupType;
using Rect = juce::Rectangle<int>;

// Collects the results passed to callbacks in the order they arrive. The callback captures this
// object's address, so the object must outlive every popup that may still answer it.
struct Answers
{
    std::function<void (int)> callback()
    {
        return [this] (int result) { results.push_back (result); };
    }

    std::vector<int> results;
};

/** An instance with its editor at the default size, 1024 x 768. */
class PopupViewFixture : public ::testing::Test
{
protected:
    QFPopupStackView& view() { return rig.getEditor()->getPopupView(); }
    PC& popups() { return rig.getPopups(); }
    // Needs at least one popup on the view, since the pointer is dereferenced unchecked.
    QFPopupComponent& top() { return *view().getTopPopup(); }

    testsupport::EditorRig rig;
};
} // namespace

// The expected areas are 52 percent of the width and 25 percent of the height, centred across,
// with the top at 35 percent and fractions cut off. For 1000 x 750 that gives a width of 520, a
// height of 187 from 187.5, left 240 and top 262 from 262.5.
TEST (PopupView, PopupAreaIsCentredBelowTheMiddle)
{
    const struct
    {
        int width, height;
        Rect area;
    } cases[] {
        { 1024, 768, { 246, 268, 532, 192 } },
        { 1000, 750, { 240, 262, 520, 187 } },
        { 801, 601, { 192, 210, 416, 150 } },
        { 0, 0, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QFPopupStackView::getPopupArea (c.width, c.height), c.area) << c.width << "x" << c.height;
}

// Buttons share a row 30 high at the bottom, from 162 to 192. Three buttons have inner edges at
// 177.33 and 354.67, rounded to 177 and 355, so the widths are 177, 178 and 177 without a gap. The
// message ends where the next part begins: 28 + 134 = 162 above the buttons, or 28 + 58 = 86 above
// a text box.
TEST_F (PopupViewFixture, ChildrenAreLaidOutByTypeAt1024By768)
{
    const Rect none;
    const struct
    {
        QFPopupType type;
        Rect ok, yes, no, cancel, box, bar, message;
    } cases[] {
        { T::failedToLoadPreset, { 0, 162, 532, 30 }, none, none, none, none, none, { 5, 28, 522, 134 } },
        { T::confirmDeletePreset,
          none,
          { 0, 162, 266, 30 },
          { 266, 162, 266, 30 },
          none,
          none,
          none,
          { 5, 28, 522, 134 } },
        { T::confirmDeletePack,
          none,
          { 0, 162, 177, 30 },
          { 177, 162, 178, 30 },
          { 355, 162, 177, 30 },
          none,
          none,
          { 5, 28, 522, 134 } },
        { T::confirmDeleteSounds,
          none,
          { 0, 162, 266, 30 },
          { 266, 162, 266, 30 },
          none,
          { 0, 86, 532, 76 },
          none,
          { 5, 28, 522, 58 } },
        { T::missingSamples, { 0, 162, 532, 30 }, none, none, none, { 0, 86, 532, 76 }, none, { 5, 23, 522, 63 } },
        { T::loadingProgress, none, none, none, none, none, { 63, 110, 406, 1 }, { 5, 28, 522, 52 } },
        { T::libraryTransferProgress,
          { 0, 162, 266, 30 },
          none,
          none,
          { 266, 162, 266, 30 },
          none,
          { 63, 110, 406, 1 },
          { 5, 28, 522, 52 } },
    };

    // Popups receive the address of this variable, so it lives outside the loop and outlasts each
    // of them.
    double progress = 0.5;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.type);
        popups().addPopupMessage (c.type, "text", {}, &progress);
        auto& popup = top();
        EXPECT_EQ (popup.getBounds(), Rect (246, 268, 532, 192));

        // A child the type doesn't have maps to the empty rectangle, which is what none stands for
        // in the table.
        const auto boundsOf = [] (juce::Component* child) { return child != nullptr ? child->getBounds() : Rect(); };
        EXPECT_EQ (boundsOf (popup.getButton (Button::ok)), c.ok);
        EXPECT_EQ (boundsOf (popup.getButton (Button::yes)), c.yes);
        EXPECT_EQ (boundsOf (popup.getButton (Button::no)), c.no);
        EXPECT_EQ (boundsOf (popup.getButton (Button::cancel)), c.cancel);
        EXPECT_EQ (boundsOf (popup.getTextBox()), c.box);
        EXPECT_EQ (boundsOf (popup.getProgressBar()), c.bar);
        EXPECT_EQ (popup.getMessageLabel().getBounds(), c.message);
        // Each case clears its popup so that top() in the next pass finds a stack holding only its
        // own.
        popups().removePopupMessage (c.type, 0);
    }
}

TEST_F (PopupViewFixture, ButtonsCarryTheirLabelsAndKeys)
{
    const juce::KeyPress escape (juce::KeyPress::escapeKey), enter (juce::KeyPress::returnKey);
    const struct
    {
        QFPopupType type;
        Button button;
        bool escape, enter;
    } cases[] {
        { T::failedToLoadImage, Button::ok, true, false },
        { T::confirmDeletePreset, Button::yes, false, true },
        { T::confirmDeletePreset, Button::no, true, false },
        { T::confirmDeletePack, Button::yes, false, true },
        { T::confirmDeletePack, Button::no, false, false }, // Escape is Cancel's here
        { T::confirmDeletePack, Button::cancel, true, false },
        { T::libraryTransferProgress, Button::ok, true, false },
        { T::libraryTransferProgress, Button::cancel, true, false },
    };
    // In these rows Return belongs to Yes alone. OK takes Escape but not Return, and No takes
    // Escape only where there is no Cancel.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.type);
        popups().addPopupMessage (c.type, "x");
        auto* button = top().getButton (c.button);
        // Stops the test here if the button is missing, because the lines below dereference it.
        ASSERT_NE (button, nullptr) << PC::labelOf (c.button);
        EXPECT_EQ (button->getButtonText(), PC::labelOf (c.button));
        EXPECT_EQ (button->isRegisteredForShortcut (escape), c.escape) << PC::labelOf (c.button);
        EXPECT_EQ (button->isRegisteredForShortcut (enter), c.enter) << PC::labelOf (c.button);
        popups().removePopupMessage (c.type, 0);
    }
}

TEST_F (PopupViewFixture, ViewFollowsTheStackAndCallsOnAllClosedAfterTheLastAnswer)
{
    int allClosed = 0;
    view().onAllClosed = [&] { ++allClosed; };
    EXPECT_FALSE (view().isVisible());

    Answers first, second;
    popups().addPopupMessage (T::failedToLoadPreset, "one", first.callback());
    popups().addPopupMessage (T::failedToLoadPreset, "two", second.callback());
    EXPECT_TRUE (view().isVisible());
    // Two messages of the same type stay separate popups here, each with its own callback; missing
    // samples are the type that merges.
    ASSERT_EQ (view().getPopups().size(), 2u);
    // The last child is drawn in front, so the newest popup must sit at the end of the child list.
    EXPECT_EQ (view().getChildComponent (view().getNumChildComponents() - 1), &top());
    EXPECT_TRUE (top().getMessageLabel().getText().endsWith ("two"));

    // Calling onClick directly answers at once, without a mouse event or a run of the message
    // queue. The newest popup is answered first, and 3 is the result for OK.
    top().getButton (Button::ok)->onClick();
    EXPECT_EQ (second.results, std::vector<int> { 3 });
    ASSERT_EQ (view().getPopups().size(), 1u);
    EXPECT_TRUE (top().getMessageLabel().getText().endsWith ("one"));
    // One popup is still open, so the notice that all are closed has to wait for the second
    // answer.
    EXPECT_EQ (allClosed, 0);
    EXPECT_TRUE (view().isVisible());

    top().getButton (Button::ok)->onClick();
    EXPECT_EQ (first.results, std::vector<int> { 3 });
    EXPECT_EQ (allClosed, 1);
    EXPECT_FALSE (view().isVisible());

    // A raiser removing its popup closes it without telling the editor.
    popups().addPopupMessage (T::exportingProgress, {});
    popups().removePopupMessage (T::exportingProgress, 0);
    EXPECT_EQ (allClosed, 1);
    EXPECT_FALSE (view().isVisible());
}

TEST_F (PopupViewFixture, ShownPopupsLieAboveOverlaysAddedLater)
{
    auto& editor = *rig.getEditor();
    juce::Component overlay;
    // An always-on-top child goes in front of ordinary siblings when added, so merely being an
    // ordinary child added earlier or later wouldn't keep the view above it.
    overlay.setAlwaysOnTop (true);
    editor.addAndMakeVisible (overlay);
    ASSERT_EQ (editor.getChildComponent (editor.getNumChildComponents() - 1), &overlay);

    popups().addPopupMessage (T::failedToLoadPattern, "Pattern");
    EXPECT_EQ (editor.getChildComponent (editor.getNumChildComponents() - 1), &view());
    editor.removeChildComponent (&overlay);
}

TEST_F (PopupViewFixture, PressOutsideThePopupAnswersIt)
{
    // Results are 3 for OK, 1 for Yes, 0 for No and -1 for Cancel. A press outside gives OK where
    // that is the answer on offer, No for a yes-or-no question and Cancel where there is one,
    // while the progress popup stays unanswered.
    const struct
    {
        QFPopupType type;
        std::vector<int> results;
    } cases[] { { T::failedToSavePreset, { 3 } },
                { T::confirmOverwritePreset, { 0 } },
                { T::confirmDeletePack, { -1 } },
                { T::processingProgress, {} } };
    for (const auto& c : cases)
    {
        Answers answers;
        popups().addPopupMessage (c.type, "x", answers.callback());
        // The point (20, 20) lies well outside the popup, whose top left corner is at (246, 268).
        testsupport::sendClick (view(), { 20.0f, 20.0f });
        EXPECT_EQ (answers.results, c.results) << (int) c.type;
        // Only the progress popup is still up at this point; the press has closed the others.
        popups().removePopupMessage (c.type, 0);
    }
}

TEST_F (PopupViewFixture, MissingSamplesShowTheMergedListInTheBox)
{
    popups().addPopupMessage (T::missingSamples, "kick.wav");
    popups().addPopupMessage (T::missingSamples, "snare.wav");
    ASSERT_EQ (view().getPopups().size(), 1u);
    // The text box keeps line breaks as plain new lines.
    EXPECT_EQ (top().getTextBox()->getText(), "kick.wav\nsnare.wav");
    EXPECT_TRUE (top().getTextBox()->isReadOnly());
    EXPECT_EQ (top().getMessageLabel().getText(), "The following audio samples are missing or invalid:");
}

TEST_F (PopupViewFixture, ProgressBarFollowsTheRaisersValue)
{
    double progress = 0.1;
    popups().addPopupMessage (T::loadingProgress, {}, {}, &progress);
    EXPECT_DOUBLE_EQ (top().getShownProgress(), 0.1);

    // The worker writes the value and posts nothing, so the bar has to pick the change up by
    // itself while messages are pumped. The atomic access matches a value shared between threads.
    std::thread worker ([&] { std::atomic_ref<double> (progress).store (0.75); });
    worker.join();
    // 0.75 has an exact binary form, so comparing with == is sound as long as the value is shown
    // unchanged.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return top().getShownProgress() == 0.75; }));
}

TEST_F (PopupViewFixture, ShadowMaskIsKeptWhileThePopupStaysInPlace)
{
    popups().addPopupMessage (T::failedToLoadGroup, "group");
    // The mask is made during painting, so a snapshot has to come before the checks on it.
    testsupport::snapshot (*rig.getEditor());
    const auto& shadow = view().getShadow();
    ASSERT_TRUE (shadow.getCachedImage().isValid());
    // A juce::Image is a handle to shared pixels, and == compares the handles, not the colours.
    // Keeping this copy also keeps the old pixels alive, so a new mask can't turn up at the same
    // address and pass for the old one.
    const auto mask = shadow.getCachedImage();
    // The mask covers the popup plus 16 pixels on each side, that is (230, 252) with a size of 564
    // x 224.
    EXPECT_EQ (shadow.getCachedArea(), Rect (246, 268, 532, 192).expanded (16));

    testsupport::snapshot (*rig.getEditor());
    EXPECT_EQ (shadow.getCachedImage(), mask);

    // At 1200 x 900 the popup grows to 624 x 225, so the mask made for 532 x 192 no longer fits.
    rig.getEditor()->setSize (1200, 900);
    testsupport::snapshot (*rig.getEditor());
    EXPECT_NE (shadow.getCachedImage(), mask);
}

TEST_F (PopupViewFixture, PaintShowsTheBoxOverTheEditorWithAShadowAround)
{
    // Taken before the popup is raised, as the reference for what lies outside the box.
    const auto before = testsupport::snapshot (*rig.getEditor());
    popups().addPopupMessage (T::failedToLoadGroup, "group");
    const auto image = testsupport::snapshot (*rig.getEditor());

    // The box in its colour, the editor as it was far away, a darker band just around the box.
    EXPECT_EQ (image.getPixelAt (512, 300).getARGB(), QFColours::outline.getARGB());
    EXPECT_EQ (image.getPixelAt (20, 20).getARGB(), before.getPixelAt (20, 20).getARGB());
    // This point is 6 pixels left of the box's edge at 246, inside the 16 pixel shadow margin,
    // whereas (20, 20) is far beyond it.
    EXPECT_LT (image.getPixelAt (240, 360).getBrightness(), before.getPixelAt (240, 360).getBrightness());

    // The title and the icon are drawn in the corner, the message in the middle.
    EXPECT_GT (testsupport::countPixelsUnlike (image, { 246 + 36, 268 + 8, 60, 20 }, QFColours::outline), 20);
    EXPECT_GT (testsupport::countPixelsUnlike (image, { 246 + 12, 268 + 12, 14, 14 }, QFColours::outline), 10);
    EXPECT_GT (testsupport::countPixelsUnlike (image, { 300, 300, 420, 100 }, QFColours::outline), 200);
}

TEST (PopupViewLifetime, PopupsRaisedWhileNoEditorIsOpenAppearInTheNextEditor)
{
    testsupport::EditorRig rig;
    rig.closeEditor();

    Answers answers;
    rig.getPopups().addPopupMessage (T::confirmDeleteGroup, "Drums", answers.callback());
    std::thread worker ([&] { rig.getPopups().addPopupMessage (T::failedToLoadGroup, "Bass"); });
    worker.join();
    // The worker's message is only posted, so it joins the stack when the queue runs; the one
    // raised on this thread is already there.
    testsupport::deliverPendingMessages();
    ASSERT_EQ (rig.getPopups().getMessages().size(), 2u);

    auto& view = rig.openEditor().getPopupView();
    EXPECT_TRUE (view.isVisible());
    ASSERT_EQ (view.getPopups().size(), 2u);
    // The new editor rebuilds its view from the stack in the order of raising, so the worker's
    // message is on top.
    EXPECT_EQ (view.getTopPopup()->getType(), T::failedToLoadGroup);
    EXPECT_EQ (view.getTopPopup()->getBounds(), Rect (246, 268, 532, 192));

    // Answered in the new editor, the callback runs as if nothing had happened.
    view.getTopPopup()->getButton (Button::ok)->onClick();
    // The OK above removed the upper popup, so getTopPopup() now returns the delete question,
    // whose Yes answers 1.
    view.getTopPopup()->getButton (Button::yes)->onClick();
    EXPECT_EQ (answers.results, std::vector<int> { 1 });
    EXPECT_TRUE (rig.getPopups().getMessages().empty());
}

TEST (PopupViewLifetime, CallsPostedWhileTheEditorClosesReachOnlyTheStack)
{
    testsupport::EditorRig rig;
    int allClosed = 0;
    rig.getEditor()->getPopupView().onAllClosed = [&] { ++allClosed; };
    rig.getPopups().addPopupMessage (T::exportingProgress, {});

    // A worker's calls are still in flight when the editor goes.
    std::thread worker (
        [&]
        {
            rig.getPopups().addPopupMessage (T::failedToExportPack, {});
            rig.getPopups().removePopupMessage (T::exportingProgress, 0);
        });
    // Joining before the editor closes makes sure that both calls are queued but not yet
    // delivered, which is the situation under test.
    worker.join();
    rig.closeEditor();
    testsupport::deliverPendingMessages();

    // Once delivered, the calls add one message and remove the other, and both must work on the
    // stack without touching the closed view.
    ASSERT_EQ (rig.getPopups().getMessages().size(), 1u);
    EXPECT_EQ (rig.getPopups().getMessages()[0].type, T::failedToExportPack);
    EXPECT_EQ (allClosed, 0);

    EXPECT_EQ (rig.openEditor().getPopupView().getPopups().size(), 1u);
}

TEST (PopupViewOnScreen, ClicksAnswerThroughTheRealMouseRoute)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";

    testsupport::EditorRig rig;
    auto& editor = *rig.getEditor();
    testsupport::DesktopWindow window (editor);
    auto& view = editor.getPopupView();
    int allClosed = 0;
    view.onAllClosed = [&] { ++allClosed; };

    Answers pack;
    rig.getPopups().addPopupMessage (T::confirmDeletePack, "Strings", pack.callback());
    ASSERT_TRUE (view.isShowing());
    // Here the click travels through the window to the button, where the other tests call onClick
    // or send the event straight to the view.
    window.clickOn (*view.getTopPopup()->getButton (Button::no));
    EXPECT_EQ (pack.results, std::vector<int> { 0 });
    EXPECT_EQ (allClosed, 1);

    // A press on the editor around the popup answers Cancel for the pack question ...
    rig.getPopups().addPopupMessage (T::confirmDeletePack, "Strings", pack.callback());
    // The same Answers object serves all three raises, so its list grows by one with each answer.
    window.click ({ 30, 30 });
    EXPECT_EQ (pack.results, (std::vector<int> { 0, -1 }));

    // ... and a press inside the popup but off its buttons answers nothing.
    rig.getPopups().addPopupMessage (T::confirmDeletePack, "Strings", pack.callback());
    // The box spans 246 to 778 across and 268 to 460 down, with its buttons starting at 430, so
    // (512, 300) falls on the message area.
    window.click ({ 512, 300 });
    EXPECT_EQ (pack.results.size(), 2u);
    EXPECT_EQ (view.getPopups().size(), 1u);
    window.clickOn (*view.getTopPopup()->getButton (Button::yes));
    EXPECT_EQ (pack.results, (std::vector<int> { 0, -1, 1 }));
    EXPECT_FALSE (view.isVisible());
}
