/*
 * Drives the plugin's GUI extension as a host would, from asking for the window type to embedding
 * the editor, resizing it and closing it. A fixture loads the module once for the suite, and each
 * test makes its own host and plugin instance. Two tests check return values and sizes without
 * opening a window. The third embeds the editor into a real X11 window and judges it from
 * screenshots, polling until the picture is right because painting happens some time after show
 * returns. Create has to come before the sizing and parenting calls, and destroy ends each
 * session.
 */
#include "core/QFColours.h"
#include "plugin/ClapTestHost.h"
#include "plugin/ClapTestInstance.h"
#include "plugin/ClapTestModule.h"
#include "plugin/ClapTestWindow.h"
#include "plugin/clap/QFClapFactory.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

using claptest::ClapTestHost;
using claptest::ClapTestInstance;
using claptest::ClapTestModule;
using claptest::ClapTestWindow;

namespace
{
constexpr const char* pluginId = QFClapFactory::pluginId;
// An upper limit for slow machines, not a fixed wait: polling stops as soon as the condition
// holds.
constexpr auto deadline = std::chrono::seconds (20);

// Compares red, green and blue separately, each within 3 steps, so small rounding differences in a
// screenshot do not matter. Alpha is ignored.
bool isNear (juce::Colour a, juce::Colour b)
{
    const int tolerance = 3;
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Returns the fraction of pixels close to the colour, from 0 to 1. For an empty image the divisor
// is raised to 1, which gives 0 rather than a division by zero.
double shareOf (const juce::Image& image, juce::Colour colour)
{
    int like = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            like += isNear (image.getPixelAt (x, y), colour) ? 1 : 0;
    return like / (double) std::max (1, image.getWidth() * image.getHeight());
}

int countLike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int like = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            like += isNear (image.getPixelAt (x, y), colour) ? 1 : 0;
    return like;
}

/** True when the picture shows the editor's frame over the whole window: none of the host
    window's black, and the layers panel across its lower third with the panel's button fill and
    white labels in each quarter (one layer each). */
bool showsTheEditor (const juce::Image& image)
{
    if (! image.isValid() || shareOf (image, juce::Colours::black) > 0.01)
        return false;
    // For an 800 by 600 picture this trims 400 rows and keeps the lower 200.
    const auto layersPanel = image.getBounds().withTrimmedTop (image.getHeight() * 2 / 3);
    for (int layer = 0; layer < 4; ++layer)
    {
        // At a width of 800 the quarters start at 0, 200, 400 and 600, each 200 wide. Each one is
        // then checked alone, so a single missing layer fails the whole picture.
        const auto quarter = layersPanel.withX (layer * image.getWidth() / 4).withWidth (image.getWidth() / 4);
        // The fill must cover at least as many pixels as one full row of the quarter, 200 in that
        // example. Labels are thin and their edges blend into the background, so 20 pixels of the
        // text colour are enough.
        if (countLike (image, quarter, QFColours::buttonFill) < quarter.getWidth()
            || countLike (image, quarter, QFColours::text) < 20)
            return false;
    }
    return true;
}

// Holds the module and the display state for all tests of the suite. Both are static, so they are
// set up once and shared, while hosts and instances belong to the single tests.
class ClapGui : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        module = std::make_unique<ClapTestModule> (PLINKMOOR_CLAP_PATH);
        connected = ClapTestWindow::connect();
    }

    // Releases the module while the test program is still running, rather than leaving it to the
    // destruction of static objects at exit.
    static void TearDownTestSuite() { module.reset(); }

    // The results of the suite setup are checked here because a fatal failure in SetUp keeps the
    // test body from running. Each test then reports the cause instead of using a module that did
    // not load.
    void SetUp() override
    {
        ASSERT_EQ (module->getError(), "");
        ASSERT_TRUE (connected) << "no X display (run under xvfb-run)";
    }

    /** Runs the host's loop (or lets the module's own thread run) until the condition holds. */
    static bool pumpUntil (ClapTestHost& host, const qfclap::Plugin& plugin, bool hostRunsLoop,
                           const std::function<bool()>& condition)
    {
        // The steady clock is not affected by changes to the system time. The limit is checked
        // between steps only, and the condition is evaluated after each step, so at least one step
        // comes before success.
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (hostRunsLoop)
                host.runEventLoopOnce (plugin);
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            if (condition())
                return true;
        }
        return false;
    }

    static inline std::unique_ptr<ClapTestModule> module;
    static inline bool connected = false;
};
} // namespace

// Goes through the refusals of the GUI calls: wrong window systems, floating windows, null
// arguments, calls before create and a second create.
TEST_F (ClapGui, OffersEmbeddedX11WindowsOnly)
{
    ClapTestHost host (ClapTestHost::Offers::guiAndParams);
    const ClapTestInstance instance (*module, pluginId, &host);
    const auto* gui = instance.extension<qfclap::PluginGui> (qfclap::guiExtensionId);
    ASSERT_NE (gui, nullptr);
    const auto* plugin = instance.get();

    EXPECT_TRUE (gui->isApiSupported (plugin, "x11", false));
    for (const auto& [api, floating] :
         { std::pair ("x11", true), std::pair ("wayland", false), std::pair ("win32", false), std::pair ("", false) })
        EXPECT_FALSE (gui->isApiSupported (plugin, api, floating)) << api << floating;
    // Null stands apart from the loop because a pair made from nullptr has another type than the
    // pairs made from string literals, and the list needs a single type.
    EXPECT_FALSE (gui->isApiSupported (plugin, nullptr, false));

    // Both variables start with the opposite of the expected answer, so the checks below pass only
    // if the call writes them.
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->getPreferredApi (plugin, &api, &floating));
    EXPECT_STREQ (api, "x11");
    EXPECT_FALSE (floating);
    EXPECT_FALSE (gui->getPreferredApi (plugin, nullptr, &floating));

    // Nothing to size or show before create, and no floating window.
    uint32_t width = 0, height = 0;
    EXPECT_FALSE (gui->getSize (plugin, &width, &height));
    EXPECT_FALSE (gui->show (plugin));
    EXPECT_FALSE (gui->create (plugin, "x11", true));
    EXPECT_FALSE (gui->create (plugin, nullptr, false));

    ASSERT_TRUE (gui->create (plugin, "x11", false));
    EXPECT_FALSE (gui->create (plugin, "x11", false));
    EXPECT_FALSE (gui->setTransient (plugin, nullptr));
    EXPECT_FALSE (gui->setParent (plugin, nullptr));
    // The handle is not zero, so the refusal has to come from the name of the window system.
    qfclap::Window foreign {};
    foreign.api = "win32";
    foreign.x11 = 1;
    EXPECT_FALSE (gui->setParent (plugin, &foreign));
    // NaN is among the values because comparisons such as less than or greater than are false for
    // it, so a check that only rejects values outside a range would let it through.
    for (const double scale : { 0.0, -1.0, 100.0, std::nan ("") })
        EXPECT_FALSE (gui->setScale (plugin, scale)) << scale;
    EXPECT_FALSE (gui->getSize (plugin, nullptr, &height));
    gui->destroy (plugin);
    // The second call finds no editor left and must do nothing.
    gui->destroy (plugin);
    EXPECT_EQ (host.wrongThreadCalls, 0);
}

TEST_F (ClapGui, KeepsFourByThreeAndItsMinimumAndFollowsTheScale)
{
    ClapTestHost host (ClapTestHost::Offers::guiAndParams);
    const ClapTestInstance instance (*module, pluginId, &host);
    const auto* gui = instance.extension<qfclap::PluginGui> (qfclap::guiExtensionId);
    const auto* plugin = instance.get();
    ASSERT_TRUE (gui->create (plugin, "x11", false));
    ASSERT_TRUE (gui->setScale (plugin, 1.0));
    EXPECT_TRUE (gui->canResize (plugin));

    qfclap::GuiResizeHints hints {};
    ASSERT_TRUE (gui->getResizeHints (plugin, &hints));
    EXPECT_TRUE (hints.canResizeHorizontally && hints.canResizeVertically && hints.preserveAspectRatio);
    EXPECT_EQ (hints.aspectRatioWidth, 4u);
    EXPECT_EQ (hints.aspectRatioHeight, 3u);

    struct SizeCase
    {
        uint32_t width, height;
    };
    uint32_t smallestWidth = 0, smallestHeight = 0;
    // The requests are too tall, too wide, already 4:3 and far below the minimum. The last two
    // must be raised to the smallest size, which is kept for the scaling check further down.
    for (const auto asked : { SizeCase { 1000, 1000 }, SizeCase { 1200, 600 }, SizeCase { 800, 600 }, SizeCase { 1, 1 },
                              SizeCase { 0, 0 } })
    {
        uint32_t width = asked.width, height = asked.height;
        ASSERT_TRUE (gui->adjustSize (plugin, &width, &height));
        SCOPED_TRACE (testing::Message() << asked.width << "x" << asked.height << " -> " << width << "x" << height);
        // For a 4:3 size, three times the width equals four times the height, as 800 by 600 gives
        // 2400 on both sides. The tolerance of 4 allows the height to be one pixel off through
        // rounding.
        EXPECT_NEAR (width * 3.0, height * 4.0, 4.0);
        EXPECT_GT (width, 100u); // the minimum holds
        if (asked.width <= 1)
        {
            smallestWidth = width;
            smallestHeight = height;
        }
    }

    // The host's sizes are the editor's times the scale.
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->setSize (plugin, 800, 600));
    ASSERT_TRUE (gui->getSize (plugin, &width, &height));
    EXPECT_EQ (width, 800u);
    EXPECT_EQ (height, 600u);
    // No new size is set after the scale changes, so the editor keeps its own 800 by 600 and the
    // host sees twice that.
    ASSERT_TRUE (gui->setScale (plugin, 2.0));
    ASSERT_TRUE (gui->getSize (plugin, &width, &height));
    EXPECT_EQ (width, 1600u);
    EXPECT_EQ (height, 1200u);
    uint32_t doubledWidth = 1, doubledHeight = 1;
    ASSERT_TRUE (gui->adjustSize (plugin, &doubledWidth, &doubledHeight));
    // The minimum was rounded to whole pixels at scale 1, and doubling it doubles that rounding
    // error too, hence the tolerance of 2.
    EXPECT_NEAR (doubledWidth, 2.0 * smallestWidth, 2.0);
    EXPECT_NEAR (doubledHeight, 2.0 * smallestHeight, 2.0);
    gui->destroy (plugin);
}

// Runs the full editor session in both event loop modes. The five rounds share one plugin
// instance, so anything that destroy leaves behind would meet the next create.
TEST_F (ClapGui, TheEditorPaintsIntoTheHostsWindowAndOpensAndClosesFiveTimes)
{
    for (const bool hostRunsLoop : { true, false })
    {
        SCOPED_TRACE (hostRunsLoop ? "the host runs the event loop" : "the module's own message thread");
        ClapTestHost host (hostRunsLoop ? ClapTestHost::Offers::guiParamsAndEventLoop
                                        : ClapTestHost::Offers::guiAndParams);
        const ClapTestInstance instance (*module, pluginId, &host);
        const auto* gui = instance.extension<qfclap::PluginGui> (qfclap::guiExtensionId);
        const auto* plugin = instance.get();

        for (int round = 0; round < 5; ++round)
        {
            SCOPED_TRACE (testing::Message() << "round " << round);
            ASSERT_TRUE (gui->create (plugin, "x11", false));
            if (hostRunsLoop)
            {
                // With a host loop, create must already have registered one timer and at least one
                // file descriptor, since the editor gets its turns through them.
                EXPECT_EQ (host.timers.size(), 1u);
                EXPECT_FALSE (host.fds.empty());
            }
            ASSERT_TRUE (gui->setScale (plugin, 1.0));
            uint32_t width = 0, height = 0;
            ASSERT_TRUE (gui->getSize (plugin, &width, &height));
            ASSERT_TRUE (width > 0 && height > 0);

            ClapTestWindow window (width, height);
            const auto parent = window.clapWindow();
            ASSERT_TRUE (gui->setParent (plugin, &parent));
            ASSERT_TRUE (gui->show (plugin));
            // Declared outside the lambda so that the last picture taken is still there for the
            // file written below.
            juce::Image shot;
            EXPECT_TRUE (pumpUntil (host, *plugin, hostRunsLoop,
                                    [&]
                                    {
                                        shot = window.screenshot ((int) width, (int) height);
                                        return showsTheEditor (shot);
                                    }));
            if (round == 0 && hostRunsLoop)
            {
                const auto file =
                    juce::File::getCurrentWorkingDirectory().getChildFile ("clap-editor-in-host-window.png");
                // An existing file has to go first, because a JUCE FileOutputStream appends to it
                // and the new picture would end up behind the old data.
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (shot, out);
            }

            // The host resizes its window to a size the editor accepts.
            uint32_t newWidth = width + 200, newHeight = height + 200;
            // Adding 200 to both sides breaks the 4:3 shape: 800 by 600 would become 1000 by 800.
            // The size is therefore adjusted first, and the adjusted one must then be taken
            // exactly.
            ASSERT_TRUE (gui->adjustSize (plugin, &newWidth, &newHeight));
            ASSERT_TRUE (gui->setSize (plugin, newWidth, newHeight));
            window.resize (newWidth, newHeight);
            ASSERT_TRUE (gui->getSize (plugin, &width, &height));
            EXPECT_EQ (width, newWidth);
            EXPECT_EQ (height, newHeight);
            // If the editor did not follow, the enlarged window would show black along its edges
            // and the picture check would keep failing until the deadline.
            EXPECT_TRUE (pumpUntil (host, *plugin, hostRunsLoop,
                                    [&] { return showsTheEditor (window.screenshot ((int) width, (int) height)); }));

            EXPECT_TRUE (gui->hide (plugin));
            EXPECT_TRUE (gui->show (plugin));
            // Comes before the window goes out of scope at the end of the round, so the editor is
            // gone before its parent.
            gui->destroy (plugin);
            if (hostRunsLoop)
            {
                // The loop is not run between destroy and these checks, so everything must be
                // unregistered by the time destroy returns.
                EXPECT_TRUE (host.timers.empty());
                EXPECT_TRUE (host.fds.empty());
            }
        }
        if (hostRunsLoop)
        {
            // These totals are not reduced by unregistering. Five rounds with at least one
            // registration each give 5 or more.
            EXPECT_GE (host.timersEverRegistered, 5);
            EXPECT_GE (host.fdsEverRegistered, 5);
        }
        EXPECT_EQ (host.wrongThreadCalls, 0);
    }
}
