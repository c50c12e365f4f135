#pragma once

#include "support/DisplayWakeUp.h"
#include "support/MouseEvents.h"
#include "support/ScopedWindowManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport
{
/** A test on a display that a window manager runs for the test's length, as a desktop does, with
    the message pump waking the program's display reading (ScopedDisplayWakeUps). Skipped without
    a display; fails when the window manager does not start (CI installs it). A fixture built on
    it runs its own set-up only when this one went through. */
class WindowManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! DesktopWindow::isDisplayAvailable())
            GTEST_SKIP() << "needs a display";
        windowManager = std::make_unique<ScopedWindowManager>();
        ASSERT_TRUE (windowManager->isRunning())
            << ScopedWindowManager::programName << " did not start; scripts/install-deps.sh installs it";
    }

    void TearDown() override { windowManager.reset(); }

    /** Whether the set-up above went through. */
    bool isSetUp() const { return ! IsSkipped() && ! HasFatalFailure(); }

    std::unique_ptr<ScopedWindowManager> windowManager;

private:
    const ScopedDisplayWakeUps wakeUps;
};
} // namespace testsupport
