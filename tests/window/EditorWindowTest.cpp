/*
 * Tests the editor window as the frame around its pages: the rectangles and size limits it works
 * out, which pages the editor state makes visible, how pages are unbound and bound when the live
 * state is swapped, and how the window treats clicks, long presses and dropped pack files. Most
 * fixture cases install plain components as pages, with hooks that write each request into one
 * common list, so a test can check both what was asked and in which order. The last cases cover
 * what editors share in a process, namely the tooltip window and the default look.
 */
#include "core/QFColours.h"
#include "core/QFProcessIdentity.h"
#include "library/QFGroupManager.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "session/QFMidiManager.h"
#include "window/QFEditor.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorRig.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using Page = QFEditor::Page;
using Rect = juce::Rectangle<int>;

// Supplies the names in recorded calls and failure messages. installAll() and visiblePages() also
// walk this map, so a page missing here would be neither installed nor checked.
const std::map<Page, const char*> pageNames {
    { Page::library, "library" },
    { Page::master, "master" },
    { Page::chords, "chords" },
    { Page::arp, "arp" },
    { Page::modulation, "modulation" },
    { Page::xyPad, "xyPad" },
    { Page::effects, "effects" },
    { Page::controls, "controls" },
    { Page::layers, "layers" },
    { Page::exterior, "exterior" },
    { Page::soundsEditor, "sounds" },
    { Page::tagSelector, "tagSelector" },
    { Page::home, "home" },
    { Page::info, "info" },
    { Page::settings, "settings" },
    { Page::groupPopup, "groupPopup" },
    { Page::arpPatternPopup, "arpPatternPopup" },
};

/** Stands in for a page: a plain component whose hooks write what the window asked of it. */
struct PageRecorder
{
    // Each hook writes its verb and the page's name as one string, such as "bind xyPad", so a
    // single list keeps the order across all pages. The name is copied into every lambda that
    // needs it, since the local ends with this call.
    QFEditor::PageHooks hooksFor (Page page)
    {
        const std::string name = pageNames.at (page);
        QFEditor::PageHooks hooks;
        hooks.bind = [this, name] (QFState& state)
        {
            calls.push_back ("bind " + name);
            // Kept beside the text, so that a test can check which state a page was given and not
            // only that it was bound.
            boundStates.push_back (&state);
        };
        hooks.unbind = [this, name] { calls.push_back ("unbind " + name); };
        hooks.shown = [this, name] { calls.push_back ("shown " + name); };
        hooks.hidden = [this, name] { calls.push_back ("hidden " + name); };
        hooks.updateColours = [this, name] { calls.push_back ("colours " + name); };
        hooks.frameChanged = [this] (Rect pageArea, Rect layers)
        {
            // The fields are common to all pages, so they hold the rectangles of the latest call,
            // whichever page received it.
            framePageArea = pageArea;
            frameLayers = layers;
        };
        hooks.fileDragHighlightChanged = [this] (bool on) { highlights.push_back (on); };
        return hooks;
    }

    /** Fills every place but the information overlay, which the window builds itself. */
    void installAll (QFEditor& editor)
    {
        for (const auto& [page, name] : pageNames)
            if (page != Page::info)
                editor.installPage (page, std::make_unique<juce::Component> (name), hooksFor (page));
        // Tests start from an empty list, whatever installing has called. Only calls is emptied;
        // boundStates and highlights keep what they hold.
        calls.clear();
    }

    // rfind() with position 0 can match only at the start of the string, so asking for "bind" does
    // not return "unbind home". The calls keep their order.
    std::vector<std::string> callsStartingWith (const std::string& prefix) const
    {
        std::vector<std::string> matching;
        for (const auto& call : calls)
            if (call.rfind (prefix, 0) == 0)
                matching.push_back (call);
        return matching;
    }

    std::vector<std::string> calls;
    std::vector<QFState*> boundStates;
    std::vector<bool> highlights;
    Rect framePageArea, frameLayers;
};

// isVisible() reports a component's own flag and not that of its parents, so this works for an
// editor that is on no desktop window. Empty places are passed over.
std::set<Page> visiblePages (QFEditor& editor)
{
    std::set<Page> visible;
    for (const auto& [page, name] : pageNames)
        if (auto* component = editor.getPage (page); component != nullptr && component->isVisible())
            visible.insert (page);
    return visible;
}

// Turns a set into text, so that a failed comparison prints page names. A set is sorted, so both
// sides come out in the same order however a test listed its pages.
std::string describe (const std::set<Page>& pages)
{
    std::string text;
    for (auto page : pages)
        text += std::string (pageNames.at (page)) + " ";
    return text;
}

// The editor state belongs to the manager and not to the editor, so a test can change it while the
// editor is closed and see what the next one makes of it. editor() must only be used while one is
// open.
class EditorWindowFixture : public ::testing::Test
{
protected:
    QFEditor& editor() { return *rig.getEditor(); }
    QFEditorState& editorState() { return rig.getManager().getEditorState(); }

    testsupport::EditorRig rig;
    PageRecorder pages;
};
} // namespace

//==================================================================================================
// Layout and size

TEST (EditorWindowLayout, ProportionsGiveTheRectanglesOfEachSize)
{
    // At 1024 by 768 the gap is 5: the page area ends at 5 + 482 = 487, the layers begin at 492
    // and end at 763, which leaves 5 below them. The overlays start further down than the page
    // area but share its lower edge, 77 + 410 = 487. At 1600 by 1200 the gap grows to 8.
    const struct
    {
        int width, height;
        Rect layers, pageArea, overlays;
    } cases[] {
        { 1024, 768, { 5, 492, 1014, 271 }, { 5, 5, 1014, 482 }, { 5, 77, 1014, 410 } },
        { 1600, 1200, { 8, 769, 1584, 423 }, { 8, 8, 1584, 753 }, { 8, 120, 1584, 641 } },
        // Too small for a gap: nothing goes negative.
        { 40, 4, { 0, 3, 40, 1 }, { 0, 0, 40, 3 }, { 0, 0, 40, 3 } },
    };
    for (const auto& c : cases)
    {
        const auto layout = QFEditor::layoutFor (c.width, c.height);
        EXPECT_EQ (layout.layersPanel, c.layers) << c.width << "x" << c.height;
        EXPECT_EQ (layout.pageArea, c.pageArea) << c.width << "x" << c.height;
        EXPECT_EQ (layout.overlays, c.overlays) << c.width << "x" << c.height;
        // The sound editor has no gap around it, so its rectangle follows from the size alone and
        // needs no column in the table.
        EXPECT_EQ (layout.soundsEditor, Rect (0, 0, c.width, c.height));
    }
}

TEST (EditorWindowLayout, SizeLimitsFollowTheUserAreaHeight)
{
    // The heights are 30 and 95 percent of the user area, and the widths 4/3 of the heights. For
    // 1040 that is 312 and 988, with widths 416 and 988 * 4 / 3 = 1317.3, which becomes 1317. A
    // height of 0 gives all zeros.
    const struct
    {
        int userAreaHeight, minWidth, minHeight, maxWidth, maxHeight;
    } cases[] {
        { 1040, 416, 312, 1317, 988 },
        { 1080, 432, 324, 1368, 1026 },
        { 0, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto limits = QFEditor::sizeLimitsFor (c.userAreaHeight);
        EXPECT_EQ (limits.minWidth, c.minWidth) << c.userAreaHeight;
        EXPECT_EQ (limits.minHeight, c.minHeight) << c.userAreaHeight;
        EXPECT_EQ (limits.maxWidth, c.maxWidth) << c.userAreaHeight;
        EXPECT_EQ (limits.maxHeight, c.maxHeight) << c.userAreaHeight;
    }
}

// Checks the installed components against layoutFor(), whose numbers the layout test above pins
// down. Nine pages share one rectangle, so only their visibility decides which of them is seen.
TEST_F (EditorWindowFixture, PagesTakeTheirRectanglesAndTheExteriorLearnsTheFrame)
{
    pages.installAll (editor());
    editor().setSize (1024, 768);

    const auto layout = QFEditor::layoutFor (1024, 768);
    for (auto page : { Page::home, Page::controls, Page::effects, Page::modulation, Page::xyPad, Page::chords,
                       Page::arp, Page::master, Page::library })
        EXPECT_EQ (editor().getPage (page)->getBounds(), layout.pageArea) << pageNames.at (page);
    EXPECT_EQ (editor().getPage (Page::layers)->getBounds(), layout.layersPanel);
    for (auto page : { Page::info, Page::settings })
        EXPECT_EQ (editor().getPage (page)->getBounds(), layout.overlays) << pageNames.at (page);
    for (auto page : { Page::soundsEditor, Page::exterior, Page::tagSelector, Page::groupPopup, Page::arpPatternPopup })
        EXPECT_EQ (editor().getPage (page)->getBounds(), Rect (0, 0, 1024, 768)) << pageNames.at (page);
    EXPECT_EQ (pages.framePageArea, layout.pageArea);
    EXPECT_EQ (pages.frameLayers, layout.layersPanel);
}

// Applies the same user area height twice, with a change by another hand in between, to show that
// the second call leaves the constrainer alone.
TEST_F (EditorWindowFixture, SizeLimitsReachTheConstrainerOnlyWhenTheyChange)
{
    editor().applySizeLimits (1040);
    auto* constrainer = editor().getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (editor().getMaxWidth(), 1317);
    EXPECT_EQ (editor().getMaxHeight(), 988);
    EXPECT_EQ (constrainer->getMinimumWidth(), 416);
    EXPECT_EQ (constrainer->getMinimumHeight(), 312);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1317);
    EXPECT_EQ (constrainer->getMaximumHeight(), 988);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 4.0 / 3.0);

    // Limits set by someone else stay while the display gives the same ones.
    constrainer->setSizeLimits (1, 1, 2000, 2000);
    editor().applySizeLimits (1040);
    // Still 2000 and not 1317. Had the second call written its limits again, the other party's
    // would be lost.
    EXPECT_EQ (constrainer->getMaximumWidth(), 2000);
}

// The size is put into the editor state while no editor is open, and the next editor has to take
// it from there.
TEST_F (EditorWindowFixture, OpensAtTheRememberedSizeWithinTheDisplayLimits)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const struct
    {
        int width, height;
    } remembered[] { { 1024, 768 }, { 1600, 1200 }, { 3000, 2000 } };

    for (const auto& size : remembered)
    {
        rig.closeEditor();
        editorState().setEditorSize (size.width, size.height);
        auto& opened = rig.openEditor();
        // Without a display there is no user area to derive limits from, so the remembered size is
        // expected unchanged.
        if (display == nullptr)
        {
            EXPECT_EQ (opened.getBounds(), Rect (0, 0, size.width, size.height));
            continue;
        }
        const auto limits = QFEditor::sizeLimitsFor (display->userArea.getHeight());
        // Width and height are each held to their own limit. On a user area 1040 high, a
        // remembered 1600 by 1200 opens at 1317 by 988.
        EXPECT_EQ (opened.getWidth(), std::min (size.width, limits.maxWidth)) << size.width;
        EXPECT_EQ (opened.getHeight(), std::min (size.height, limits.maxHeight)) << size.width;
    }
}

TEST_F (EditorWindowFixture, ResizingStoresTheSizeInTheEditorState)
{
    editor().setSize (800, 600);
    EXPECT_EQ (editorState().getBounds(), Rect (0, 0, 800, 600));
}

//==================================================================================================
// Visibility

TEST (EditorWindowVisibility, TheEditorStateAloneDecidesWhatIsShown)
{
    using P = QFEditorPanel;
    // The two pages that the cases below add to. Only the sound editor's case writes out its own
    // set, because it hides the layers.
    const std::set<Page> frame { Page::layers, Page::exterior };
    // Takes the set by value, so frame stays as it is for the next case.
    const auto with = [] (std::set<Page> pages, std::initializer_list<Page> more)
    {
        pages.insert (more);
        return pages;
    };
    const struct
    {
        const char* name;
        std::function<void (QFEditorState&)> act;
        std::set<Page> visible;
    } cases[] {
        { "home", [] (QFEditorState&) {}, with (frame, { Page::home }) },
        { "controls", [] (QFEditorState& s) { s.setCurrentPanel (P::controls); }, with (frame, { Page::controls }) },
        { "effects", [] (QFEditorState& s) { s.setCurrentPanel (P::effects); }, with (frame, { Page::effects }) },
        { "modulation", [] (QFEditorState& s) { s.setCurrentPanel (P::modulation); },
          with (frame, { Page::modulation }) },
        { "xy pad", [] (QFEditorState& s) { s.setCurrentPanel (P::vector); }, with (frame, { Page::xyPad }) },
        { "chords", [] (QFEditorState& s) { s.setCurrentPanel (P::chords); }, with (frame, { Page::chords }) },
        { "arp", [] (QFEditorState& s) { s.setCurrentPanel (P::arp); }, with (frame, { Page::arp }) },
        { "master", [] (QFEditorState& s) { s.setCurrentPanel (P::master); }, with (frame, { Page::master }) },
        { "the same page again closes it",
          [] (QFEditorState& s)
          {
              // Selecting the page that is already current closes it again, so a test that wants a
              // page open must not select it twice.
              s.setCurrentPanel (P::master);
              s.setCurrentPanel (P::master);
          },
          with (frame, { Page::home }) },
        { "sound editor covers the layers",
          [] (QFEditorState& s) { s.setCurrentPanel (P::soundEditor); },
          { Page::exterior, Page::soundsEditor } },
        { "browser hides every page",
          [] (QFEditorState& s)
          {
              s.setCurrentPanel (P::controls);
              s.setBrowserVisible (true);
          },
          with (frame, { Page::library }) },
        { "browser over the sound editor shows the layers",
          [] (QFEditorState& s)
          {
              // Assigned to the field directly, without the work of the setter. The expected set
              // contains the layers, although the sound editor on its own would hide them.
              s.currentPanel = P::soundEditor;
              s.setBrowserVisible (true);
          },
          with (frame, { Page::library }) },
        { "hiding the browser restores the page",
          [] (QFEditorState& s)
          {
              s.setCurrentPanel (P::chords);
              s.setBrowserVisible (true);
              s.setBrowserVisible (false);
          },
          with (frame, { Page::chords }) },
        { "info overlay", [] (QFEditorState& s) { s.setExtraPanel (QFExtraPanel::info); },
          with (frame, { Page::home, Page::info }) },
        { "settings overlay",
          [] (QFEditorState& s)
          {
              // Only one overlay can be open: the second call replaces the first, and info is
              // missing from the expected set.
              s.setExtraPanel (QFExtraPanel::info);
              s.setExtraPanel (QFExtraPanel::settings);
          },
          with (frame, { Page::home, Page::settings }) },
        { "opening a page closes the overlay",
          [] (QFEditorState& s)
          {
              s.setExtraPanel (QFExtraPanel::settings);
              s.setCurrentPanel (P::arp);
          },
          with (frame, { Page::arp }) },
        { "showing the browser closes the overlay",
          [] (QFEditorState& s)
          {
              s.setExtraPanel (QFExtraPanel::info);
              s.setBrowserVisible (true);
          },
          with (frame, { Page::library }) },
    };

    for (const auto& c : cases)
    {
        // Every case gets a new rig, because selecting a page acts as a toggle and a page left
        // open by one case would change the meaning of the next.
        testsupport::EditorRig rig;
        PageRecorder pages;
        pages.installAll (*rig.getEditor());
        c.act (rig.getManager().getEditorState());
        EXPECT_EQ (describe (visiblePages (*rig.getEditor())), describe (c.visible)) << c.name;
    }
}

// The state changes while there is no editor to hear of it, and the pages arrive later still.
// Visibility therefore has to be read from the state when a page is installed, not only when the
// state changes.
TEST_F (EditorWindowFixture, APageOpenedInTheStateOpensWithTheEditor)
{
    rig.closeEditor();
    editorState().setCurrentPanel (QFEditorPanel::master);
    rig.openEditor();
    pages.installAll (editor());
    EXPECT_EQ (describe (visiblePages (editor())), describe ({ Page::layers, Page::exterior, Page::master }));
}

TEST_F (EditorWindowFixture, PagesRefreshWhenShownAndTheBrowserLetsThePackEditorGo)
{
    pages.installAll (editor());

    editorState().setCurrentPanel (QFEditorPanel::effects);
    EXPECT_EQ (pages.callsStartingWith ("shown effects").size(), 1u);

    // Starts as true, so the check below also fails if the hook is never called.
    bool visibleWhenRefreshed = true;
    QFEditor::PageHooks modulationHooks;
    modulationHooks.shown = [&] { visibleWhenRefreshed = editor().getPage (Page::modulation)->isVisible(); };
    // Installing into an occupied place replaces the page together with its hooks, so the recorder
    // hears nothing more of the modulation page.
    editor().installPage (Page::modulation, std::make_unique<juce::Component>(), modulationHooks);
    editorState().setCurrentPanel (QFEditorPanel::modulation);
    EXPECT_FALSE (visibleWhenRefreshed) << "the routing list reloads before the page shows";

    // Emptied so that the counts below come from the browser alone.
    pages.calls.clear();
    editorState().setBrowserVisible (true);
    EXPECT_EQ (pages.callsStartingWith ("shown library").size(), 1u);
    editorState().setBrowserVisible (false);
    EXPECT_EQ (pages.callsStartingWith ("hidden library").size(), 1u);
    // Colours are refreshed around the browser, for the pack it shows.
    EXPECT_FALSE (pages.callsStartingWith ("colours layers").empty());
}

// Needs no installed pages, because the window builds this overlay itself.
TEST_F (EditorWindowFixture, TheInformationOverlayClosesOnAClick)
{
    auto* info = editor().getInfoPanel();
    ASSERT_NE (info, nullptr);
    EXPECT_FALSE (info->isVisible());

    editorState().setExtraPanel (QFExtraPanel::info);
    EXPECT_TRUE (info->isVisible());

    // triggerClick() only posts the click as a message; nothing closes until the messages are
    // delivered.
    info->triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (editorState().getExtraPanel(), QFExtraPanel::none);
    EXPECT_FALSE (info->isVisible());
}

TEST_F (EditorWindowFixture, OverlaysAndDropDownsStayAboveThePages)
{
    pages.installAll (editor());
    // The child index is the drawing order: a component with a higher index lies in front of one
    // with a lower index.
    const auto indexOf = [this] (Page page) { return editor().getIndexOfChildComponent (editor().getPage (page)); };

    // Compares each page with the next value of the enum, so the check relies on the enum listing
    // these pages from back to front. A page inserted among them has to be placed accordingly.
    for (auto page : { Page::tagSelector, Page::home, Page::info, Page::settings, Page::groupPopup })
        EXPECT_LT (indexOf (page), indexOf (Page (int (page) + 1))) << pageNames.at (page);
    EXPECT_LT (indexOf (Page::library), indexOf (Page::layers));
    EXPECT_LT (indexOf (Page::layers), indexOf (Page::exterior));
    EXPECT_LT (indexOf (Page::soundsEditor), indexOf (Page::home));
    // The last child is the front one, so the popup view covers every page.
    EXPECT_EQ (editor().getIndexOfChildComponent (&editor().getPopupView()), editor().getNumChildComponents() - 1);
}

//==================================================================================================
// State swaps

TEST_F (EditorWindowFixture, ASwapUnbindsEveryPageThenBindsThemToTheNewStateInOrder)
{
    // The order of a swap is fixed: the computer keyboard lets go of its notes, every page is
    // unbound, and only then are pages bound to the new state. The test holds a key and records
    // the calls to see all three steps.
    pages.installAll (editor());
    auto& keyboard = editor().getComputerKeyboard();
    // Makes the keyboard believe that the key a is held, and puts the previous function back when
    // the test ends.
    const juce::ScopedValueSetter<std::function<bool (int)>> aHeld (keyboard.environment.isKeyDown,
                                                                    [] (int key) { return key == 'a'; });
    ASSERT_TRUE (keyboard.keyStateChanged (true));
    // The key a plays note 60. A channel other than 0 means that the note is held, so there is
    // something for the swap to release.
    ASSERT_NE (keyboard.getHeldChannel (60), 0);

    auto& oldState = rig.getManager().getModel().getLiveState();
    bool notesReleasedBeforeUnbinding = false;
    QFEditor::PageHooks modulationHooks;
    // The modulation page is the first to be unbound, so its hook is the earliest place to see
    // whether the note has already gone.
    modulationHooks.unbind = [&]
    {
        notesReleasedBeforeUnbinding = keyboard.getHeldChannel (60) == 0;
        // These hooks replace the recorder's, so the call has to be written into the list by hand
        // to keep its place in the order.
        pages.calls.push_back ("unbind modulation");
    };
    editor().installPage (Page::modulation, std::make_unique<juce::Component>(), modulationHooks);
    rig.getManager().loadInitState();

    EXPECT_TRUE (notesReleasedBeforeUnbinding);
    EXPECT_FALSE (rig.getManager().getMidiManager().keyboardState.isNoteOn (1, 60));
    const std::vector<std::string> unbinds { "unbind modulation", "unbind xyPad",  "unbind effects", "unbind controls",
                                             "unbind home",       "unbind layers", "unbind sounds",  "unbind chords",
                                             "unbind arp",        "unbind master" };
    // The modulation page is missing here because the hooks installed for it above have no bind
    // function.
    const std::vector<std::string> binds { "bind xyPad",  "bind effects", "bind controls", "bind home",  "bind layers",
                                           "bind sounds", "bind chords",  "bind arp",      "bind master" };
    EXPECT_EQ (pages.callsStartingWith ("unbind"), unbinds);
    EXPECT_EQ (pages.callsStartingWith ("bind"), binds);
    // The two lists do not show whether the phases overlap. Counting unbinds from the first bind
    // onward does: 0 means that no page was bound while another still held the old state.
    const auto firstBind = std::find (pages.calls.begin(), pages.calls.end(), "bind xyPad");
    EXPECT_EQ (std::count_if (firstBind, pages.calls.end(),
                              [] (const std::string& call) { return call.rfind ("unbind", 0) == 0; }),
               0);

    auto& newState = rig.getManager().getModel().getLiveState();
    EXPECT_NE (&newState, &oldState);
    // installAll() does not empty boundStates, so this also requires that no page was bound to the
    // old state while it was installed.
    for (auto* bound : pages.boundStates)
        EXPECT_EQ (bound, &newState);
}

// The arp page is opened first, because a swap that fell back to the home page would go unnoticed
// if home were showing already.
TEST_F (EditorWindowFixture, ASwapChangesNoVisibility)
{
    pages.installAll (editor());
    editorState().setCurrentPanel (QFEditorPanel::arp);
    const auto before = visiblePages (editor());
    rig.getManager().loadInitState();
    EXPECT_EQ (describe (visiblePages (editor())), describe (before));
}

// Selecting a layer binds the sound editor's page again to the same live state. The complete list
// is compared, so an unbind before it or a call to another page would fail the test.
TEST_F (EditorWindowFixture, TheSoundsEditorPageFollowsTheSelectedLayer)
{
    pages.installAll (editor());
    editorState().setSelectedLayer (2);
    EXPECT_EQ (pages.calls, std::vector<std::string> { "bind sounds" });
    ASSERT_EQ (pages.boundStates.size(), 1u);
    EXPECT_EQ (pages.boundStates[0], &rig.getManager().getModel().getLiveState());
}

// A change of pack reaches six pages in a fixed order, while refreshLayerColours() reaches the
// layers alone. Both lists are compared whole, so an extra call fails too.
TEST_F (EditorWindowFixture, PackColoursReachThePagesInOrder)
{
    pages.installAll (editor());
    editor().currentPackChanged();
    const std::vector<std::string> order { "colours layers", "colours controls", "colours effects",
                                           "colours chords", "colours arp",      "colours modulation" };
    EXPECT_EQ (pages.calls, order);

    pages.calls.clear();
    editor().refreshLayerColours();
    EXPECT_EQ (pages.calls, std::vector<std::string> { "colours layers" });
}

//==================================================================================================
// Mouse

TEST_F (EditorWindowFixture, APressOutsideTheGroupListClosesItWithoutStartingAHold)
{
    pages.installAll (editor());
    // Locals that the pages do not own. They are destroyed at the end of the test, before the
    // editor, and leave their parents then.
    juce::Component list, elsewhere;
    // The window knows the list by this ID, which is why a press on it leaves the popup open.
    list.setComponentID (QFEditor::groupListId);
    editor().getPage (Page::groupPopup)->addAndMakeVisible (list);
    editor().getPage (Page::home)->addAndMakeVisible (elsewhere);

    auto& groups = rig.getManager().getGroupManager();
    groups.setShowGroupPopup (true, nullptr, 0);
    ASSERT_TRUE (editor().getPage (Page::groupPopup)->isVisible());

    const auto right = juce::ModifierKeys::rightButtonModifier;
    editor().mouseDown (testsupport::makeMouseEvent (list, {}));
    EXPECT_TRUE (editor().getPage (Page::groupPopup)->isVisible());

    editor().mouseDown (testsupport::makeMouseEvent (elsewhere, {}, right));
    EXPECT_FALSE (editor().getPage (Page::groupPopup)->isVisible());
    // The press that closes the list is used up by doing so. The same right press starts the hold
    // below, once the popup is closed.
    EXPECT_FALSE (editor().touchAndHold.isTimerRunning());

    editor().mouseDown (testsupport::makeMouseEvent (elsewhere, {}, right));
    EXPECT_TRUE (editor().touchAndHold.isTimerRunning());
    // Moving 9 pixels away from the press ends the hold, so that a drag is not taken for a long
    // press.
    editor().mouseDrag (testsupport::makeDragEvent (elsewhere, {}, { 9.0f, 0.0f }, right));
    EXPECT_FALSE (editor().touchAndHold.isTimerRunning());
}

TEST_F (EditorWindowFixture, ARightClickAsksForTheContextMenuExceptOnTheMappingsAndGroupLists)
{
    pages.installAll (editor());
    std::vector<juce::String> asked;
    editor().contextMenuOpener = [&] (const juce::MouseEvent& e)
    { asked.push_back (e.eventComponent->getComponentID()); };

    const auto right = juce::ModifierKeys::rightButtonModifier;
    // Each control gets a right click and then a plain one. Of the six clicks only the right click
    // on "knob" may ask for a menu.
    for (const char* id : { "knob", QFEditor::mappingsId, QFEditor::groupListId })
    {
        juce::Component control;
        control.setComponentID (id);
        editor().getPage (Page::home)->addAndMakeVisible (control);
        editor().mouseUp (testsupport::makeMouseEvent (control, {}, right));
        editor().mouseUp (testsupport::makeMouseEvent (control, {}));
    }
    EXPECT_EQ (asked, std::vector<juce::String> { "knob" });

    // While a menu is showing, a further right click must not ask for another, so the count below
    // stays at 1.
    editor().contextMenuShowing = true;
    juce::Component control;
    editor().getPage (Page::home)->addAndMakeVisible (control);
    editor().mouseUp (testsupport::makeMouseEvent (control, {}, right));
    EXPECT_EQ (asked.size(), 1u);
}

TEST_F (EditorWindowFixture, AClickOutsideTheGroupNameAbandonsGroupCreation)
{
    pages.installAll (editor());
    auto& groups = rig.getManager().getGroupManager();
    juce::Component nameEditor, elsewhere;
    // The name field is recognised by its component ID. Releasing the mouse on it keeps the group
    // creation going; releasing it on a component without such an ID ends it.
    nameEditor.setComponentID ("groupTextEditor1");
    editor().getPage (Page::home)->addAndMakeVisible (nameEditor);
    editor().getPage (Page::home)->addAndMakeVisible (elsewhere);

    groups.setCreateGroupActive (true, 0, true);
    groups.setShowGroupPopupForSoundEditor (true);
    editor().mouseUp (testsupport::makeMouseEvent (nameEditor, {}));
    EXPECT_TRUE (groups.isCreateGroupActive());

    editor().mouseUp (testsupport::makeMouseEvent (elsewhere, {}));
    EXPECT_FALSE (groups.isCreateGroupActive());
}

//==================================================================================================
// Pack file drop

TEST (EditorWindowDrop, OnlyOneFileEndingInPmpackIsAccepted)
{
    // The decision rests on the list of names alone: exactly one entry, ending in ".pmpack" in
    // lower case. None of these files has to exist, since that is looked at only when files are
    // dropped.
    const struct
    {
        juce::StringArray files;
        bool accepted;
    } cases[] {
        { { "/tmp/Strings.pmpack" }, true },  { { "/tmp/a.pmpack", "/tmp/b.pmpack" }, false },
        { { "/tmp/Strings.PMPACK" }, false }, { { "/tmp/Strings.pmpack.zip" }, false },
        { { "/tmp/Strings.pmgrp" }, false },  { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QFEditor::isPackFileDrag (c.files), c.accepted) << c.files.joinIntoString (",");
}

TEST_F (EditorWindowFixture, ADroppedPackIsImportedAndOpensTheBrowser)
{
    pages.installAll (editor());
    const auto folder = testsupport::makeUniqueTemporaryFolder ("editor-drop");
    const auto pack = folder.getChildFile ("Strings.pmpack");
    // The content does not matter, because the importer set below only notes which file it was
    // given.
    ASSERT_TRUE (pack.replaceWithText ("zip"));
    ASSERT_TRUE (folder.getChildFile ("Folder.pmpack").createDirectory());

    std::vector<juce::File> imported;
    editor().packImporter = [&] (const juce::File& file) { imported.push_back (file); };
    editorState().setCurrentPanel (QFEditorPanel::controls);

    // Both names end as a pack's name should, so only a look at the disk can refuse them: one does
    // not exist and the other is a folder.
    for (const auto& refused : { folder.getChildFile ("Missing.pmpack"), folder.getChildFile ("Folder.pmpack") })
    {
        editor().filesDropped ({ refused.getFullPathName() }, 0, 0);
        EXPECT_FALSE (editorState().isBrowserVisible()) << refused.getFileName();
    }
    // A bare file name without its folder is refused as well, although a pack of that name exists
    // in the temporary folder.
    editor().filesDropped ({ "Strings.pmpack" }, 0, 0);
    EXPECT_TRUE (imported.empty());

    const juce::StringArray dropped { pack.getFullPathName() };
    editor().fileDragEnter (dropped, 0, 0);
    EXPECT_TRUE (editor().isFileDragHighlighted());
    editor().filesDropped (dropped, 0, 0);
    EXPECT_FALSE (editor().isFileDragHighlighted());
    // The three refused drops each switch the highlight off, then the drag switches it on and the
    // accepted drop off again. One value for each step also shows that only one page is told.
    EXPECT_EQ (pages.highlights, (std::vector<bool> { false, false, false, true, false }));

    EXPECT_EQ (imported, std::vector<juce::File> { pack });
    EXPECT_TRUE (editorState().isBrowserVisible());
    EXPECT_TRUE (editor().getPage (Page::library)->isVisible());
    folder.deleteRecursively();
}

TEST_F (EditorWindowFixture, ADragThatLeavesTurnsTheHighlightOff)
{
    pages.installAll (editor());
    editor().fileDragEnter ({ "/tmp/x.pmpack" }, 0, 0);
    editor().fileDragExit ({ "/tmp/x.pmpack" });
    EXPECT_FALSE (editor().isFileDragHighlighted());
    EXPECT_EQ (pages.highlights, (std::vector<bool> { true, false }));
}

/** Drags files over the window the way the framework does: the window hears of the drag only
    when it is interested in the files. */
struct FileDragSimulation
{
    QFEditor& editor;
    juce::StringArray files;

    // Returns false when the window declines the files, and has sent it nothing then. exit() and
    // drop() do not ask again, so call them only after this has returned true.
    bool enter()
    {
        if (! editor.isInterestedInFileDrag (files))
            return false;
        editor.fileDragEnter (files, 20, 20);
        editor.fileDragMove (files, 200, 100);
        return true;
    }
    void exit() { editor.fileDragExit (files); }
    void drop() { editor.filesDropped (files, 200, 100); }
};

TEST_F (EditorWindowFixture, APackDraggedOverTheWindowLightsItsEdgeUntilItLeavesOrDrops)
{
    editor().setSize (1024, 768);
    // The test file is no real pack, so the importer is replaced by one that does nothing.
    editor().packImporter = [] (const juce::File&) {};
    const auto folder = testsupport::makeUniqueTemporaryFolder ("editor-drag");
    const auto pack = folder.getChildFile ("Strings.pmpack");
    const auto group = folder.getChildFile ("Strings.pmgrp");
    ASSERT_TRUE (pack.replaceWithText ("zip") && group.replaceWithText ("zip"));

    // The frame's outer edge, where no page draws.
    const Rect edge { 0, 0, 1024, 3 };
    const auto lit = [&] (const juce::Image& picture)
    { return testsupport::countPixelsLike (picture, edge, QFColours::accent, 40); };
    // The picture to compare with. The edge must hold no accent colour at the start, or the counts
    // below would prove nothing.
    const auto before = testsupport::snapshot (editor());
    ASSERT_EQ (lit (before), 0);

    FileDragSimulation notAPack { editor(), { group.getFullPathName() } };
    EXPECT_FALSE (notAPack.enter());
    EXPECT_TRUE (testsupport::imagesEqual (testsupport::snapshot (editor()), before)) << "a group file lights nothing";

    FileDragSimulation packDrag { editor(), { pack.getFullPathName() } };
    ASSERT_TRUE (packDrag.enter());
    const auto during = testsupport::snapshot (editor());
    testsupport::writeGalleryImage (during, "window", "pack-drag-highlight");
    // The strip has 1024 * 3 = 3072 pixels, so more than 1536 have to be lit. A small accent mark
    // at the edge would not be enough.
    EXPECT_GT (lit (during), edge.getWidth() * edge.getHeight() / 2)
        << "the edge lights while a pack is over the window";

    packDrag.exit();
    EXPECT_TRUE (testsupport::imagesEqual (testsupport::snapshot (editor()), before)) << "leaving puts the light out";

    ASSERT_TRUE (packDrag.enter());
    packDrag.drop();
    EXPECT_TRUE (editorState().isBrowserVisible());
    // The drop has opened the browser, so the picture as a whole no longer equals the first one
    // and only the edge can be compared.
    EXPECT_EQ (lit (testsupport::snapshot (editor())), 0) << "the drop puts the light out";
    folder.deleteRecursively();
}

//==================================================================================================
// Lifetime

TEST (EditorWindowLifetime, EditorsShareOneTooltipWindowThatGoesWithTheLast)
{
    // A weak pointer watches the tooltip window without keeping it alive, so its end depends on
    // the editors alone.
    std::weak_ptr<juce::TooltipWindow> shared;
    {
        testsupport::EditorRig first, second;
        shared = QFEditor::getSharedTooltipWindow();
        EXPECT_EQ (shared.lock(), QFEditor::getSharedTooltipWindow());
        first.closeEditor();
        // The second editor is still open and has to keep the window alive after the first has
        // closed.
        EXPECT_FALSE (shared.expired());
    }
    EXPECT_TRUE (shared.expired());
}

TEST (EditorWindowLifetime, AStandAloneEditorIsTheDefaultLookUntilItCloses)
{
    const QFProcessIdentity::ScopedStandaloneOverride standalone (true);
    testsupport::EditorRig rig;
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &rig.getEditor()->getLookAndFeel());
    EXPECT_TRUE (rig.getEditor()->getWantsKeyboardFocus());
    rig.closeEditor();
    // The default look is global and outlives the editor, so closing has to take the editor's look
    // out again. The cast gives null once the default is of another type.
    EXPECT_EQ (dynamic_cast<QFDefaultLAF*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

// Several users can share the default look within a process, so as a plug-in the editor sets its
// look on itself only. It also declines the key press: false leaves the key for others to handle.
TEST (EditorWindowLifetime, APlugInEditorKeepsItsLookToItself)
{
    const QFProcessIdentity::ScopedStandaloneOverride plugIn (false);
    testsupport::EditorRig rig;
    EXPECT_NE (dynamic_cast<QFDefaultLAF*> (&rig.getEditor()->getLookAndFeel()), nullptr);
    EXPECT_EQ (dynamic_cast<QFDefaultLAF*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_FALSE (rig.getEditor()->isKeyboardTarget());
    EXPECT_FALSE (rig.getEditor()->keyPressed (juce::KeyPress ('a'), rig.getEditor()));
}
