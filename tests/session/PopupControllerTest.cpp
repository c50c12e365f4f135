/*
 * Exercises the popup stack: what each type shows, how popups open, merge and close, and which
 * result reaches the raiser's callback. Popups are raised with addPopupMessage and end either
 * through answer or pressOutside, as the user would, or through removePopupMessage, as the raiser
 * would. StackRecorder notes the changes the controller reports, while Answers collects the
 * results handed to callbacks. Calls made on the test's own thread act at once; those from worker
 * threads take effect only when the test pumps the message queue, so the threaded cases join their
 * workers first and pump afterwards.
 */
#include "session/QFPopupController.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using PC = QFPopupController;
using Button = PC::Button;
using Buttons = std::vector<Button>;
using T = QFPopupType;

/** Every stack change as text, in order. */
struct StackRecorder : PC::Listener
{
    // Registers for its whole lifetime and unregisters through the same reference, so the
    // controller must outlive the recorder. The tests declare the controller first for that
    // reason.
    explicit StackRecorder (PC& c) : controller (c) { controller.addListener (this); }
    ~StackRecorder() override { controller.removeListener (this); }

    // Writes the type as its number, so failedToLoadPreset appears as "added 7" and
    // loadingProgress as "added 32".
    void popupAdded (const PC::Message& m) override { events.add ("added " + juce::String ((int) m.type)); }
    void popupTextChanged (const PC::Message& m) override { events.add ("text " + m.text); }
    // The flag separates a popup closed by an answer from one taken down by its raiser. The id is
    // left out, so expected event lists don't depend on numbering.
    void popupRemoved (int, bool answered) override { events.add (answered ? "answered" : "removed"); }

    PC& controller;
    juce::StringArray events;
};

/** The answers a callback received. */
struct Answers
{
    // The returned function points back at this object, so the object must stay in place for as
    // long as a popup may still call it.
    std::function<void (int)> callback()
    {
        return [this] (int result) { results.push_back (result); };
    }

    std::vector<int> results;
};

// Lists the types from the oldest popup to the newest, so the last entry is the one on top.
std::vector<QFPopupType> typesOnStack (const PC& controller)
{
    std::vector<QFPopupType> types;
    for (const auto& m : controller.getMessages())
        types.push_back (m.type);
    return types;
}
} // namespace

TEST (PopupController, EveryTypeHasItsTitleMessageButtonsAndExtras)
{
    const juce::String ok = "Ok", yesNo = "Yes No", yesNoCancel = "Yes No Cancel";
    // One row per popup type, in the numeric order of the enum, since the loop below uses the
    // type's number as the index.
    const struct Row
    {
        QFPopupType type;
        const char* message; // with the raiser's text "NAME"
        // Labels joined by single spaces in display order. An empty string means the popup has no
        // buttons and can't be closed by pressing one.
        juce::String buttons;
        bool textBox, progressBar;
    } table[] = {
        { T::failedToCreatePresetSystem,
          "Failed to create preset system on your drive.\r\n\r\nPlease contact support if the problem persists.", ok,
          false, false },
        { T::waitForDownloads, "Please wait for all active downloads to complete before relocating the library.", ok,
          false, false },
        { T::failedToLoadImage, "Failed to load image file.", ok, false, false },
        { T::failedToImportPack, "Failed to import pack:\r\n\r\nNAME", ok, false, false },
        { T::failedToExportPack, "Failed to export pack.", ok, false, false },
        { T::packAlreadyExists, "Pack with the following name already exists:\r\n\r\nNAME", ok, false, false },
        { T::blank6, "", ok, false, false },
        { T::failedToLoadPreset, "Failed to load preset with name:\r\n\r\nNAME", ok, false, false },
        { T::failedToSavePreset, "Failed to save preset with name:\r\n\r\nNAME", ok, false, false },
        { T::presetAlreadyExists, "Preset with the following name already exists:\r\n\r\nNAME", ok, false, false },
        { T::savedWithNewerVersion, "The preset or plugin state was saved with newer version of Plinkmoor", ok, false,
          false },
        { T::failedToLoadGroup, "Failed to load group with name:\r\n\r\nNAME", ok, false, false },
        { T::failedToExportGroup, "Failed to export group.", ok, false, false },
        { T::failedToImportGroup, "Failed to import group.\r\n\r\nThe file may be damaged.", ok, false, false },
        { T::groupAlreadyExists, "Group with the following name already exists:\r\n\r\nNAME", ok, false, false },
        { T::groupWithoutName,
          "Unable to save group without a name.\r\n\r\n Please add a name before attempting to save.", ok, false,
          false },
        { T::failedToLoadPattern, "Failed to load pattern with name:\r\n\r\nNAME", ok, false, false },
        { T::failedToSavePattern, "Failed to save pattern with name:\r\n\r\nNAME", ok, false, false },
        { T::customError, "NAME", ok, false, false },
        { T::missingSamples, "The following audio samples are missing or invalid:", ok, true, false },
        { T::blank20, "", ok, false, false },
        { T::confirmDeletePack,
          "Are you sure you want to delete NAME pack?\r\n\r\nRemove user presets and imported samples along with the "
          "pack?",
          yesNoCancel, false, false },
        { T::confirmDeletePreset, "Are you sure you want to delete this preset:\r\n\r\nNAME", yesNo, false, false },
        { T::confirmRemoveFolder, "Are you sure you want to remove this folder from the list:\r\n\r\nNAME", yesNo,
          false, false },
        { T::confirmDeleteGroup,
          "Are you sure you want to Delete this Group ?\r\n\r\nNAME \r\n\r\nThe Group will be permanently deleted "
          "which may affect Presets that are using this Group.",
          yesNo, false, false },
        { T::confirmReplaceSound, "Are you sure you want to replace this Sound:\r\n\r\nNAME", yesNo, false, false },
        { T::confirmDeleteSounds, "Are you sure you want to delete the following sounds?\r\n\r\n", yesNo, true, false },
        { T::confirmOverwriteGroup, "Are you sure you want to Overwrite this Group ?\r\n\r\nNAME", yesNo, false,
          false },
        { T::confirmOverwritePreset, "Are you sure you want to Overwrite this Preset ?\r\n\r\nNAME", yesNo, false,
          false },
        { T::confirmLibraryTransfer,
          "Would you like to transfer content of the library folder to new location?\r\nThis action is recommended",
          yesNo, true, false },
        { T::blank30, "", ok, false, false },
        { T::libraryTransferProgress, "Transfering library content to new location", "Ok Cancel", false, true },
        { T::loadingProgress, "Loading...\r\n\r\nPlease wait.", "", false, true },
        { T::exportingProgress, "Exporting...\r\n\r\nPlease wait.", "", false, true },
        { T::processingProgress, "Processing...\r\n\r\nPlease wait.", "", false, true },
    };
    // Stops here on a wrong row count, because the loop would otherwise read past the end of the
    // table.
    ASSERT_EQ (std::size (table), 35u);

    for (int number = 0; number < 35; ++number)
    {
        const auto& row = table[number];
        SCOPED_TRACE (number);
        // Pins each type to its number. A type inserted in the middle of the enum would shift the
        // later ones and fail here, before the title check, which depends on the numbers, could
        // mislead.
        ASSERT_EQ ((int) row.type, number);
        // Numbers 0 to 20 are titled as errors and 21 to 34 as warnings, which takes in the
        // questions, blank30 and the progress displays.
        EXPECT_EQ (PC::getTitle (row.type), number <= 20 ? "ERROR" : "WARNING");
        // In the three rows with a text box, NAME is absent from the expected message: the
        // raiser's text isn't part of the wording there.
        EXPECT_EQ (PC::messageTextFor (row.type, "NAME"), row.message);
        EXPECT_EQ (PC::hasTextBox (row.type), row.textBox);
        EXPECT_EQ (PC::hasProgressBar (row.type), row.progressBar);

        juce::StringArray labels;
        for (auto button : PC::getButtons (row.type))
            labels.add (PC::labelOf (button));
        // Comparing the joined labels checks their order as well as their presence; no buttons
        // joins to an empty string.
        EXPECT_EQ (labels.joinIntoString (" "), row.buttons);
    }

    // The import failure has a wording of its own for an empty text.
    EXPECT_EQ (PC::messageTextFor (T::failedToImportPack, ""),
               "Failed to import pack.\r\n\r\nThe file may be damaged.");
}

TEST (PopupController, EachButtonAnswersWithItsResult)
{
    // Spelled out as plain numbers, not taken from the controller's constants, so a changed
    // constant fails the test.
    const std::pair<Button, int> results[] {
        { Button::yes, 1 }, { Button::no, 0 }, { Button::ok, 3 }, { Button::cancel, -1 }
    };
    for (auto [button, result] : results)
    {
        PC controller;
        Answers answers;
        // The same question serves all four buttons although it shows no Ok. answer passes on the
        // result it is given without matching it to the popup's own buttons.
        controller.addPopupMessage (T::confirmDeletePack, "Pack", answers.callback());
        controller.answer (controller.getMessages().back().id, PC::resultOf (button));
        EXPECT_EQ (answers.results, std::vector<int> { result }) << PC::labelOf (button);
        EXPECT_TRUE (controller.getMessages().empty());
    }
}

TEST (PopupController, PopupsStackAndCloseNewestFirst)
{
    PC controller;
    StackRecorder recorder (controller);
    Answers first, second;
    controller.addPopupMessage (T::failedToLoadPreset, "one", first.callback());
    controller.addPopupMessage (T::failedToLoadPreset, "two", second.callback());
    ASSERT_EQ (controller.getMessages().size(), 2u);
    EXPECT_EQ (controller.getMessages().back().text, "two");

    // Its raiser removes the newer of two popups of one type, with the raiser's result.
    controller.removePopupMessage (T::failedToLoadPreset, 7);
    EXPECT_EQ (second.results, std::vector<int> { 7 });
    EXPECT_TRUE (first.results.empty());
    ASSERT_EQ (controller.getMessages().size(), 1u);
    EXPECT_EQ (controller.getMessages().back().text, "one");

    // A type with no open popup: nothing happens.
    controller.removePopupMessage (T::loadingProgress, 0);
    EXPECT_EQ (controller.getMessages().size(), 1u);

    controller.answer (controller.getMessages().back().id, PC::resultOk);
    EXPECT_EQ (first.results, std::vector<int> { 3 });
    // The first closing came from the raiser and the second from an answer, hence the two
    // different words for the same kind of popup.
    EXPECT_EQ (recorder.events, juce::StringArray ("added 7", "added 7", "removed", "answered"));

    // Answering a popup that is gone does nothing.
    controller.answer (1, PC::resultOk);
    EXPECT_EQ (first.results.size(), 1u);
}

TEST (PopupController, MissingSamplesMergeIntoOneBox)
{
    PC controller;
    StackRecorder recorder (controller);
    Answers first, later;
    // An unrelated popup below shows that merging touches only the missing samples box and leaves
    // the rest of the stack as it was.
    controller.addPopupMessage (T::failedToLoadPreset, "before");
    controller.addPopupMessage (T::missingSamples, "a.wav", first.callback());
    controller.addPopupMessage (T::missingSamples, "b.wav", later.callback());
    controller.addPopupMessage (T::missingSamples, "a.wav", later.callback()); // already listed
    // An empty text adds neither a line to the list nor a change event.
    controller.addPopupMessage (T::missingSamples, "", later.callback());

    EXPECT_EQ (typesOnStack (controller), (std::vector<QFPopupType> { T::failedToLoadPreset, T::missingSamples }));
    EXPECT_EQ (controller.getMessages().back().text, "a.wav\r\nb.wav");
    // Four raises after the recorder's first event give only two more events: one for the new box
    // and one for b.wav. The duplicate and the empty text change nothing, so listeners hear
    // nothing of them.
    EXPECT_EQ (recorder.events, juce::StringArray ("added 7", "added 19", "text a.wav\r\nb.wav"));

    // The later callbacks were dropped: only the first hears the answer.
    controller.answer (controller.getMessages().back().id, PC::resultOk);
    EXPECT_EQ (first.results, std::vector<int> { 3 });
    EXPECT_TRUE (later.results.empty());
}

TEST (PopupController, PressOutsideAnswersOkOrTheAnswerThatKeepsData)
{
    const struct
    {
        QFPopupType type;
        // The results expected after one outside press. An empty list means that the callback
        // stays silent and the popup stays open.
        std::vector<int> results;
    } cases[] {
        { T::failedToLoadPreset, { 3 } },      // a message: Ok
        { T::confirmDeletePreset, { 0 } },     // a question: No
        { T::confirmDeletePack, { -1 } },      // its No still deletes the pack: Cancel
        { T::libraryTransferProgress, { 3 } }, // Ok, which stops the transfer as Cancel would
        { T::loadingProgress, {} },            // no buttons: ignored
    };
    for (const auto& c : cases)
    {
        PC controller;
        Answers answers;
        double progress = 0.5;
        // The progress pointer is passed for every type to keep the loop uniform; types without a
        // progress bar drop it.
        controller.addPopupMessage (c.type, "x", answers.callback(), &progress);
        controller.pressOutside();
        EXPECT_EQ (answers.results, c.results) << (int) c.type;
        // A popup closes exactly when its callback got a result, so a press that is ignored must
        // leave it on the stack.
        EXPECT_EQ (controller.getMessages().empty(), ! c.results.empty()) << (int) c.type;
    }

    PC empty;
    empty.pressOutside(); // nothing open: nothing happens
}

TEST (PopupController, PressOutsideAnswersTheTopPopupOnly)
{
    PC controller;
    Answers below, top;
    controller.addPopupMessage (T::confirmDeleteGroup, "g", below.callback());
    // The top popup is a message and the lower one a question, so their outside answers differ, 3
    // against 0, and a mix-up would show in the results.
    controller.addPopupMessage (T::failedToExportGroup, "", top.callback());
    controller.pressOutside();
    EXPECT_EQ (top.results, std::vector<int> { 3 });
    EXPECT_TRUE (below.results.empty());
    EXPECT_EQ (typesOnStack (controller), std::vector<QFPopupType> { T::confirmDeleteGroup });
}

TEST (PopupController, CallbacksMayRaiseAndRemovePopups)
{
    PC controller;
    double progress = 0;
    Answers transfer;
    // As the library does: Yes to the transfer question raises the transfer's progress display.
    controller.addPopupMessage (T::confirmLibraryTransfer, "Old\r\nNew",
                                [&] (int result)
                                {
                                    // The new display is raised while the question is still being
                                    // answered. The controller has to close the question without
                                    // losing the popup its callback has just added.
                                    if (result == PC::resultYes)
                                        controller.addPopupMessage (T::libraryTransferProgress, {}, transfer.callback(),
                                                                    &progress);
                                });
    controller.answer (controller.getMessages().back().id, PC::resultYes);
    EXPECT_EQ (typesOnStack (controller), std::vector<QFPopupType> { T::libraryTransferProgress });
    // The display holds the address of the raiser's variable, not a copy of the value, so that
    // variable must live as long as the popup does.
    EXPECT_EQ (controller.getMessages().back().progress, &progress);

    // A callback that removes or answers its own popup again is not called again, and nothing
    // else goes.
    int calls = 0;
    controller.addPopupMessage (T::failedToLoadGroup, "g",
                                [&] (int)
                                {
                                    ++calls;
                                    // The popup is already being answered, so this finds nothing
                                    // to close and must not call the callback a second time.
                                    controller.removePopupMessage (T::failedToLoadGroup, 0);
                                    // The transfer display lies beneath and answers an outside
                                    // press with Ok. If this press fell through to it, it would
                                    // close with 3, so the press must stop at the popup that is
                                    // being answered.
                                    controller.pressOutside();
                                });
    controller.answer (controller.getMessages().back().id, PC::resultOk);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (typesOnStack (controller), std::vector<QFPopupType> { T::libraryTransferProgress });

    controller.removePopupMessage (T::libraryTransferProgress, 1);
    // Exactly one result, the raiser's 1, confirms that nothing in the nested calls above reached
    // the transfer's callback.
    EXPECT_EQ (transfer.results, std::vector<int> { 1 });
}

TEST (PopupController, OnlyProgressTypesKeepTheProgressValue)
{
    PC controller;
    double progress = 0.25;
    controller.addPopupMessage (T::failedToLoadImage, {}, {}, &progress);
    controller.addPopupMessage (T::exportingProgress, {}, {}, &progress);
    // Index 0 is the older popup, the image failure, which has no bar to feed and so keeps no
    // pointer.
    EXPECT_EQ (controller.getMessages()[0].progress, nullptr);
    EXPECT_EQ (controller.getMessages()[1].progress, &progress);
}

TEST (PopupController, WorkerRaisesAndRemovesAProgressDisplayThroughTheMessageThread)
{
    PC controller;
    StackRecorder recorder (controller);
    std::atomic<bool> onMessageThread { false };
    std::vector<int> results;
    double progress = 0;

    std::thread worker (
        [&]
        {
            // The lambda refers to locals of the test and runs later on another thread, so they
            // must outlive the pumping below, not just the worker.
            controller.addPopupMessage (
                T::loadingProgress, {},
                [&] (int result)
                {
                    onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                    results.push_back (result);
                },
                &progress);
            // The value is a plain double shared with the message thread, so the worker writes it
            // through an atomic reference.
            std::atomic_ref<double> (progress).store (1.0);
            controller.removePopupMessage (T::loadingProgress, 0);
        });
    // No messages are pumped during the join. It ends only because the worker's calls post and
    // return; a call that waited for the message thread would hang here.
    worker.join();

    // Nothing happened on the worker: both calls wait for the message thread, in posting order.
    EXPECT_TRUE (recorder.events.isEmpty());
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return recorder.events.size() == 2; }));
    // Type 32 is loadingProgress. Its removal is listed second because the two calls run in the
    // order they were posted.
    EXPECT_EQ (recorder.events, juce::StringArray ("added 32", "removed"));
    EXPECT_EQ (results, std::vector<int> { 0 });
    EXPECT_TRUE (onMessageThread);
}

TEST (PopupController, CallsPostedToAControllerThatIsGoneAreDropped)
{
    // A worker raises a popup and removes one with a callback, then the instance goes before
    // the message thread gets to either call.
    std::vector<int> results;
    // Held by pointer so that the test can destroy it while calls are still queued.
    auto controller = std::make_unique<PC>();
    // Raised on the test's own thread, so this popup is already open when the worker posts its
    // calls.
    controller->addPopupMessage (T::processingProgress, {}, [&] (int r) { results.push_back (r); });

    std::thread worker (
        [&]
        {
            controller->addPopupMessage (T::failedToLoadImage, {}, [&] (int r) { results.push_back (r); });
            controller->removePopupMessage (T::processingProgress, 0);
        });
    worker.join();
    // The worker has finished, so no thread is inside the controller any more; only its queued
    // calls are left.
    controller.reset();

    testsupport::deliverPendingMessages();
    // Empty for two reasons: the queued calls found no controller, and destroying a controller
    // with an open popup doesn't call that popup's callback.
    EXPECT_TRUE (results.empty());
}

TEST (PopupController, ManyWorkersRaiseAndRemoveInPostingOrder)
{
    PC controller;
    constexpr int workers = 4, rounds = 50;
    // Counts the closed displays, 4 * 50 = 200 in the end. The wait uses this count because an
    // empty stack would also be seen before the first raise and between rounds.
    std::atomic<int> answered { 0 };
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back (
            [&]
            {
                for (int i = 0; i < rounds; ++i)
                {
                    controller.addPopupMessage (T::exportingProgress, {}, [&] (int) { ++answered; });
                    // Posts from different workers may interleave, so this can close another
                    // worker's display. The counts still balance, since at no point in the queue
                    // do removals outnumber raises.
                    controller.removePopupMessage (T::exportingProgress, 0);
                }
            });
    for (auto& t : threads)
        t.join();

    // Each removal follows its own raise, so every display that opened also closed.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return answered == workers * rounds; }));
    EXPECT_TRUE (controller.getMessages().empty());
}
