/*
 * Checks the editor state held by a processor's manager: what its setters change, which
 * notifications they send and in what order, and how it is written to and read from XML. A
 * recorder turns listener calls into short texts that carry the enum value or flag, and a test
 * acts on the state, takes the recorded list and compares it whole, so a missing, additional or
 * reordered call fails. Taking empties the list, so an expectation covers the calls since the
 * previous take.
 */
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "session/QFEditorState.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using Panel = QFEditorPanel;
using Extra = QFExtraPanel;

/** Every notification, in order, as text; the browser's reads the flag when it arrives. */
struct Recorder : QFEditorState::Listener
{
    explicit Recorder (QFEditorState& s) : state (s) { state.addListener (this); }
    ~Recorder() override { state.removeListener (this); }

    void selectedLayerChanged (int layer) override { calls.push_back ("layer " + std::to_string (layer)); }
    void currentPanelChanged (Panel p) override { calls.push_back ("panel " + std::to_string ((int) p)); }
    void extraPanelChanged (Extra p) override { calls.push_back ("extra " + std::to_string ((int) p)); }
    // This callback carries no value, so the flag is read from the state. It must be set before
    // the listeners are called, or the text would show the old value.
    void browserVisibilityChanged() override { calls.push_back ("browser " + std::to_string (state.browserVisible)); }
    void mapLinesChanged (bool on) override { calls.push_back ("lines " + std::to_string (on)); }
    void colourPickerCloseRequested (bool cancel, juce::uint8 index) override
    {
        calls.push_back ("picker " + std::to_string (cancel) + " " + std::to_string (index));
    }

    std::vector<std::string> take() { return std::exchange (calls, {}); }

    QFEditorState& state;
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// The attributes are pasted in as XML text, so an empty string gives a bare element. The text must
// be well-formed: parseXML returns null otherwise, and the callers dereference the result.
std::unique_ptr<juce::XmlElement> stateDocument (const juce::String& attributes)
{
    return juce::parseXML ("<Quillfen.Plinkmoor_State " + attributes + "/>");
}
} // namespace

struct EditorState : ::testing::Test
{
    // The order of the members matters: state refers into processor, and recorder is destroyed
    // first, so it can unregister while the state still exists.
    QFProcessor processor;
    QFEditorState& state = processor.getManager().getEditorState();
    Recorder recorder { state };
};

TEST_F (EditorState, Defaults)
{
    EXPECT_EQ (state.getBounds(), juce::Rectangle<int> (0, 0, 1024, 768));
    EXPECT_EQ (state.getSelectedLayer(), 0);
    EXPECT_EQ (state.getCurrentPanel(), Panel::none);
    EXPECT_EQ (state.getExtraPanel(), Extra::none);
    EXPECT_FALSE (state.isBrowserVisible());
    EXPECT_TRUE (state.getMapLines());
    EXPECT_EQ (state.getLastFolder(),
               juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName());
}

TEST_F (EditorState, PagesOverlayAndBrowserExcludeEachOther)
{
    state.setExtraPanel (Extra::settings);
    state.setBrowserVisible (true);
    // The numbers are the enum values: 2 is the settings overlay, 0 is none.
    EXPECT_EQ (recorder.take(), (Calls { "extra 2", "extra 0", "browser 1" })) << "the overlay closes first";

    state.setCurrentPanel (Panel::modulation);
    // A change of page sends the overlay call even when no overlay is open, but the browser call
    // only when the browser was visible. That is why the next change, with the browser already
    // hidden, gives two entries.
    EXPECT_EQ (recorder.take(), (Calls { "extra 0", "browser 0", "panel 3" }));
    state.setCurrentPanel (Panel::modulation);
    EXPECT_EQ (recorder.take(), (Calls { "extra 0", "panel 0" })) << "asking for the open page closes it";

    state.setBrowserVisible (true);
    // Drops the calls of the setup step, so that the next expectation sees the page change alone.
    recorder.take();
    state.setCurrentPanel (Panel::none);
    EXPECT_EQ (recorder.take(), (Calls { "extra 0", "panel 0" })) << "no page: the browser stays";
    EXPECT_TRUE (state.isBrowserVisible());

    state.setExtraPanel (Extra::info);
    state.setBrowserVisible (false);
    state.setBrowserVisible (false);
    // Hiding a browser that is already hidden is silent, so the two calls give one entry.
    EXPECT_EQ (recorder.take(), (Calls { "extra 1", "browser 0" })) << "hiding the browser leaves the overlay";
    EXPECT_EQ (state.getExtraPanel(), Extra::info);
}

TEST_F (EditorState, WhichSettersNotifyWhenNothingChanges)
{
    state.setSelectedLayer (0);
    state.setExtraPanel (Extra::none);
    state.setMapLines (true);
    state.setEditorSize (1300, 900);
    state.setLastFolder ("/tmp/samples");
    // The layer and overlay setters notify even for the value they already hold. Map lines that
    // stay on are silent, and so are the size and the folder, although both change here.
    EXPECT_EQ (recorder.take(), (Calls { "layer 0", "extra 0" }));
    EXPECT_EQ (state.getBounds(), juce::Rectangle<int> (0, 0, 1300, 900));
    EXPECT_EQ (state.getLastFolder(), "/tmp/samples");

    state.setMapLines (false);
    // Layers count from 0, so 9 is limited to 3, and the listeners get the limited value.
    state.setSelectedLayer (9);
    EXPECT_EQ (recorder.take(), (Calls { "lines 0", "layer 3" })) << "the layer stays one of the four";
}

TEST_F (EditorState, ClosingTheColourPickerNotifiesEveryTimeWithItsColourIndex)
{
    state.pickerColourIndex = 4;
    state.closeColourPicker (true);
    state.closeColourPicker (true);
    // The index is read when the picker closes, so the third entry carries 6 while the first two
    // keep 4.
    state.pickerColourIndex = 6;
    state.closeColourPicker (false);
    EXPECT_EQ (recorder.take(), (Calls { "picker 1 4", "picker 1 4", "picker 0 6" }));
}

TEST_F (EditorState, StoredAttributes)
{
    state.setEditorSize (1300, 900);
    state.setCurrentPanel (Panel::arp);
    state.setMapLines (false);
    juce::XmlElement root ("Quillfen.Plinkmoor_State");
    state.saveToXml (root);
    // The text is compared whole, so the order of the attributes counts, and an additional one,
    // such as the selected layer or the last folder, would fail.
    EXPECT_EQ (root.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<Quillfen.Plinkmoor_State e-width="1300" e-height="900" e-panel="6" e-mapLines="0"/>)");
}

TEST_F (EditorState, ReadingADocument)
{
    // The two fields ending in Before are put in place ahead of the load; those after them are
    // what the load must leave behind.
    struct Case
    {
        const char* name;
        const char* attributes;
        bool browserBefore;
        Panel panelBefore;
        juce::Rectangle<int> bounds;
        Panel panel;
        bool browser;
        Calls calls;
    };
    // Missing attributes fall back to the defaults: the fourth case expects 1024 by 768 although
    // the third left 800 by 600. Page 42 is unknown and becomes none. A width of "1200px" reads as
    // 1200, and a height of "x", with no leading digit, as 0. In the expected calls the overlay
    // comes first and the map lines last.
    const Case cases[] = {
        { "no editor attributes: defaults",
          "",
          false,
          Panel::arp,
          { 0, 0, 1024, 768 },
          Panel::none,
          false,
          { "extra 0", "panel 0" } },
        { "the open page stays open",
          R"(e-panel="3")",
          false,
          Panel::modulation,
          { 0, 0, 1024, 768 },
          Panel::modulation,
          false,
          { "extra 0", "panel 3" } },
        { "a page hides the browser",
          R"(e-panel="3" e-width="800" e-height="600")",
          true,
          Panel::none,
          { 0, 0, 800, 600 },
          Panel::modulation,
          false,
          { "extra 0", "browser 0", "panel 3" } },
        { "no page leaves the browser",
          R"(e-panel="0")",
          true,
          Panel::chords,
          { 0, 0, 1024, 768 },
          Panel::none,
          true,
          { "extra 0", "panel 0" } },
        { "an unknown page opens none",
          R"(e-panel="42")",
          true,
          Panel::chords,
          { 0, 0, 1024, 768 },
          Panel::none,
          true,
          { "extra 0", "panel 0" } },
        { "map lines off",
          R"(e-mapLines="0")",
          false,
          Panel::none,
          { 0, 0, 1024, 768 },
          Panel::none,
          false,
          { "extra 0", "panel 0", "lines 0" } },
        { "numbers read from their leading digits",
          R"(e-width="1200px" e-height="x")",
          false,
          Panel::none,
          { 0, 0, 1200, 0 },
          Panel::none,
          false,
          { "extra 0", "panel 0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One state serves all the cases. The map lines must be on again here, or the case that
        // turns them off would have no change to notify.
        state.setMapLines (true);
        // Written straight to the fields, because setCurrentPanel would hide the browser and would
        // close a page that is already open.
        state.browserVisible = c.browserBefore;
        state.currentPanel = c.panelBefore;
        // Drops the call that setMapLines sends when the previous case left the lines off.
        recorder.take();

        state.loadFromXml (*stateDocument (c.attributes));
        EXPECT_EQ (state.getBounds(), c.bounds);
        EXPECT_EQ (state.getCurrentPanel(), c.panel);
        EXPECT_EQ (state.getExtraPanel(), Extra::none);
        EXPECT_EQ (state.isBrowserVisible(), c.browser);
        EXPECT_EQ (recorder.take(), c.calls);
    }
}

TEST_F (EditorState, MapLinesNotifyOnlyWhenTheyChange)
{
    const auto document = stateDocument (R"(e-mapLines="0")");
    state.loadFromXml (*document);
    state.loadFromXml (*document);
    // The first load turns the lines off from their default. The second finds them off and leaves
    // out their entry, but still sends the overlay and page calls.
    EXPECT_EQ (recorder.take(), (Calls { "extra 0", "panel 0", "lines 0", "extra 0", "panel 0" }));
    EXPECT_FALSE (state.getMapLines());
}

TEST_F (EditorState, HostStateCarriesItThroughTheManager)
{
    state.setEditorSize (1111, 777);
    state.setCurrentPanel (Panel::chords);
    state.setMapLines (false);
    juce::XmlElement root ("Quillfen.Plinkmoor_State");
    processor.getManager().getState (root, QFSerializationMode::state);

    // A new instance starts with the defaults, which differ from all three values set above, so a
    // match shows that the document carried them.
    QFProcessor other;
    other.getManager().setState (&root, QFSerializationMode::state);
    const auto& restored = other.getManager().getEditorState();
    EXPECT_EQ (restored.getBounds(), juce::Rectangle<int> (0, 0, 1111, 777));
    EXPECT_EQ (restored.getCurrentPanel(), Panel::chords);
    EXPECT_FALSE (restored.getMapLines());
}
