#include "standalone/QFStandaloneApp.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
/** A modal dialog that records the result it was dismissed with. */
struct Dialog : juce::Component
{
    explicit Dialog (std::vector<int>& results)
    {
        enterModalState (false, juce::ModalCallbackFunction::create ([&results] (int r) { results.push_back (r); }));
    }
};

bool pumpUntilDismissed (const std::vector<int>& results, size_t count)
{
    return testsupport::pumpMessagesUntil ([&] { return results.size() >= count; }, 2000);
}
} // namespace

TEST (StandaloneApp, DismissesEveryOpenDialogWithResultZero)
{
    EXPECT_FALSE (QFStandaloneApp::dismissModalComponents()) << "nothing to dismiss";

    std::vector<int> results;
    Dialog lower (results), upper (results);
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 2);

    EXPECT_TRUE (QFStandaloneApp::dismissModalComponents());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    ASSERT_TRUE (pumpUntilDismissed (results, 2));
    EXPECT_EQ (results, (std::vector<int> { 0, 0 }));
}

TEST (StandaloneApp, AQuitWithDialogsOpenClosesThemAndTriesAgainAfterTheDelay)
{
    // The application object is never initialised and is deleted before it could quit: a quit
    // would end the message loop of the whole test program.
    auto app = std::make_unique<QFStandaloneApp>();
    std::vector<int> results;

    {
        Dialog first (results), second (results);
        app->systemRequestedQuit();
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        ASSERT_TRUE (pumpUntilDismissed (results, 2));
    }

    // A dialog opened before the retry is dismissed by it.
    Dialog late (results);
    ASSERT_TRUE (pumpUntilDismissed (results, 3));
    app.reset();

    EXPECT_EQ (results, (std::vector<int> { 0, 0, 0 }));

    testsupport::pumpMessagesFor (QFStandaloneApp::quitRetryDelayMs + 50); // the next retry finds no application
}
