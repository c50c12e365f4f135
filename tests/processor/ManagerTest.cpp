/*
 * Checks how a manager saves its state to an XML element and loads it back. The tests save or
 * hand-build an element, pass it to setState or previewPreset, or call loadInitState, and then
 * read the outcome from the live or preview state and from the manager's library, group, MIDI and
 * editor objects. A load replaces the live state object instead of editing it, so addresses show
 * whether one took place. Preset mode changes the sound only, while state mode also brings back
 * settings of the instance.
 */
#include "library/QFGroupManager.h"
#include "library/QFLibraryManager.h"
#include "session/QFEditorState.h"
#include "session/QFMidiManager.h"
#include "session/QFPopupController.h"
#include "support/RenderFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Records the swap notifications together with the live state each one saw. */
struct SwapRecorder : QFManager::Listener
{
    // The manager is handed this pointer here and the destructor takes it out again, so a recorder
    // has to be destroyed before its manager.
    explicit SwapRecorder (QFManager& m) : manager (m) { manager.listeners.add (this); }
    ~SwapRecorder() override { manager.listeners.remove (this); }

    void stateAboutToChange() override { events.push_back ({ "about", &manager.getModel().getLiveState() }); }
    void stateChanged() override { events.push_back ({ "changed", &manager.getModel().getLiveState() }); }

    struct Event
    {
        std::string name;
        const QFState* live;
    };
    QFManager& manager;
    std::vector<Event> events;
};

struct ManagerFixture : ::testing::Test
{
    testsupport::RenderFixture fixture;
    // Must stay below fixture: members are initialised in declaration order, and this reference is
    // taken from it.
    QFManager& manager = fixture.manager();

    // Saves through getState into a new root element that the caller owns. The mode decides which
    // parts are written, so one manager yields different documents for state and preset.
    std::unique_ptr<juce::XmlElement> savedState (QFSerializationMode mode)
    {
        auto element = std::make_unique<juce::XmlElement> ("Quillfen.Plinkmoor_State");
        manager.getState (*element, mode);
        return element;
    }

    // Looks the live state up on each call, so after a load it reads the replacement, not the
    // state that was live before.
    float masterVolume() { return fixture.live().getMasterEffects().getVolumePanState().volume.getStoredTyped(); }
    float masterPan() { return fixture.live().getMasterEffects().getVolumePanState().pan.getStoredTyped(); }
};
} // namespace

TEST_F (ManagerFixture, SetStateSwapsBetweenTheTwoNotifications)
{
    SwapRecorder recorder (manager);
    const auto* before = &fixture.live();
    const auto element = savedState (QFSerializationMode::state);
    // The element comes from the same manager and holds nothing new, yet the load still has to
    // swap in another state object.
    manager.setState (element.get(), QFSerializationMode::state);

    ASSERT_EQ (recorder.events.size(), 2u);
    EXPECT_EQ (recorder.events[0].name, "about");
    EXPECT_EQ (recorder.events[0].live, before);
    EXPECT_EQ (recorder.events[1].name, "changed");
    EXPECT_NE (recorder.events[1].live, before);
    // The replaced state is not dropped at once: the model keeps it as one fading state after the
    // swap.
    EXPECT_EQ (fixture.model().getNumFadingStates(), 1);
}

TEST_F (ManagerFixture, VersionTestTable)
{
    struct Case
    {
        const char* name;
        const char* version; // nullptr: no attribute
        bool loads;
    };
    // The limit lies between 1 and 2: 0, 1 and a missing attribute load, while 2 and 17 are
    // refused, in all three modes.
    const Case cases[] = {
        { "version 1", "1", true },  { "no version", nullptr, true }, { "version 0", "0", true },
        { "version 2", "2", false }, { "version 17", "17", false },
    };
    for (const auto& c : cases)
    {
        for (auto mode : { QFSerializationMode::state, QFSerializationMode::preset, QFSerializationMode::history })
        {
            juce::XmlElement element ("Quillfen.Plinkmoor_State");
            if (c.version != nullptr)
                element.setAttribute ("v", c.version);
            // Messages add up across cases, so the count is taken before each load and only the
            // difference is checked: 0 after a load, 1 after a refusal.
            const auto messagesBefore = manager.getPopupController().getMessages().size();
            const auto* before = &fixture.live();
            manager.setState (&element, mode);

            EXPECT_EQ (&fixture.live() != before, c.loads) << c.name;
            EXPECT_EQ (manager.getPopupController().getMessages().size() - messagesBefore, c.loads ? 0u : 1u) << c.name;
        }
    }
    manager.setState (nullptr, QFSerializationMode::state); // ignored
}

TEST_F (ManagerFixture, DocumentFrameAndMasterSection)
{
    fixture.live().getMasterEffects().getVolumePanState().volume.setStoredTyped (0.5f);
    fixture.live().getMasterEffects().getVolumePanState().pan.setStoredTyped (-0.25f);
    manager.getGroupManager().setGroupName (1, "Strings");
    manager.getLibraryManager().setLoadedPreset ("Ukeys");

    const auto element = savedState (QFSerializationMode::state);
    juce::StringArray attributes;
    for (int i = 0; i < element->getNumAttributes(); ++i)
        attributes.add (element->getAttributeName (i));
    // Joining the names makes the check sensitive to order as well as presence. All four
    // attributes g0 to g3 are written although this test names only group 1.
    EXPECT_EQ (attributes.joinIntoString (" "),
               "v pv preset e-width e-height e-panel e-mapLines mpePitchBendDepth globalPitchBendDepth g0 g1 g2 g3");
    EXPECT_EQ (element->getStringAttribute ("g1"), "Strings");

    juce::StringArray children;
    for (const auto* child : element->getChildIterator())
        children.add (child->getTagName());
    EXPECT_EQ (children.joinIntoString (" "), "MidiManager Engines XYPAD Layers Master Modulations");
    EXPECT_EQ (element->getChildByName ("Engines")->getNumChildElements(), 4);
    EXPECT_EQ (element->getChildByName ("Layers")->getNumChildElements(), 4);
    const auto* master = element->getChildByName ("Master");
    // 0.5 and -0.25 have exact binary forms, so they survive float, text and double unchanged and
    // can be compared exactly.
    EXPECT_EQ (master->getDoubleAttribute ("volume"), 0.5);
    EXPECT_EQ (master->getDoubleAttribute ("pan"), -0.25);
    EXPECT_NE (master->getChildByName ("Effects"), nullptr);

    // A preset carries no instance settings.
    const auto preset = savedState (QFSerializationMode::preset);
    EXPECT_FALSE (preset->hasAttribute ("preset"));
    EXPECT_FALSE (preset->hasAttribute ("e-width"));

    // The load replaces the live state edited above, so the values read next must come from the
    // element.
    manager.setState (element.get(), QFSerializationMode::preset);
    EXPECT_FLOAT_EQ (masterVolume(), 0.5f);
    EXPECT_FLOAT_EQ (masterPan(), -0.25f);
}

TEST_F (ManagerFixture, MasterSectionReadTable)
{
    struct Case
    {
        const char* name;
        const char* master; // nullptr: no Master element
        float volume, pan;
    };
    // Numbers outside the ranges are clamped, volume to 0..1 and pan to -1..1, so 1e30 becomes 1
    // and -7 becomes -1. Text that is no number reads as 0. Missing or non-finite values leave the
    // defaults, 0.75 and 0.
    const Case cases[] = {
        { "no Master element", nullptr, 0.75f, 0.0f },
        { "Master without attributes", "<Master/>", 0.75f, 0.0f },
        { "values in range", R"(<Master volume="0.3" pan="0.5"/>)", 0.3f, 0.5f },
        { "values beyond the ranges", R"(<Master volume="1e30" pan="-7"/>)", 1.0f, -1.0f },
        { "negative volume", R"(<Master volume="-2" pan="3"/>)", 0.0f, 1.0f },
        { "not numbers", R"(<Master volume="loud" pan="left"/>)", 0.0f, 0.0f },
        { "not finite", R"(<Master volume="nan" pan="inf"/>)", 0.75f, 0.0f },
    };
    for (const auto& c : cases)
    {
        juce::XmlElement element ("Quillfen.Plinkmoor_State");
        if (c.master != nullptr)
            element.addChildElement (juce::XmlDocument::parse (c.master).release());
        // Each load starts from a new state, so nothing carries over: the last row expects volume
        // 0.75 although the row before it left 0.
        manager.setState (&element, QFSerializationMode::preset);
        EXPECT_FLOAT_EQ (masterVolume(), c.volume) << c.name;
        EXPECT_FLOAT_EQ (masterPan(), c.pan) << c.name;
    }
}

TEST_F (ManagerFixture, EditorSettingsAreReadBackInStateModeOnly)
{
    juce::XmlElement element ("Quillfen.Plinkmoor_State");
    element.setAttribute ("preset", "Upiano");
    element.setAttribute ("e-width", 1300);
    element.setAttribute ("e-height", 900);

    manager.getLibraryManager().setLoadedPreset ("Ubefore");
    manager.setState (&element, QFSerializationMode::preset);
    EXPECT_EQ (manager.getEditorState().bounds.getWidth(), QFEditorState::defaultWidth);
    EXPECT_EQ (manager.getLibraryManager().getLoadedPreset(), "Ubefore");

    // The same element now goes through state mode, and this time both the size and the preset
    // name are taken over.
    manager.setState (&element, QFSerializationMode::state);
    EXPECT_EQ (manager.getEditorState().bounds, juce::Rectangle<int> (0, 0, 1300, 900));
    EXPECT_EQ (manager.getLibraryManager().getLoadedPreset(), "Upiano");
}

TEST_F (ManagerFixture, PreviewPresetPlaysTheChosenLayerOnly)
{
    const auto preset = savedState (QFSerializationMode::preset);

    struct Case
    {
        int previewLayer;
        std::array<bool, 4> enabled;
    };
    // Layers count from 0. Index 1 leaves just the second layer enabled; 4 and -1 lie outside
    // 0..3, so no layer is singled out and all four stay enabled.
    const Case cases[] = {
        { 1, { false, true, false, false } },
        { 3, { false, false, false, true } },
        { 4, { true, true, true, true } },
        { -1, { true, true, true, true } },
    };
    for (const auto& c : cases)
    {
        manager.previewPreset (preset.get(), c.previewLayer);
        auto* preview = fixture.model().getPreviewState();
        ASSERT_NE (preview, nullptr);
        EXPECT_EQ (preview->getMode(), QFState::previewMode);
        for (int layer = 0; layer < 4; ++layer)
            EXPECT_EQ (preview->getLayer (layer).enabled.getStoredTyped(), c.enabled[(size_t) layer])
                << "preview layer " << c.previewLayer << ", layer " << layer;
    }

    // A newer preset is refused; the running audition stays.
    const auto* running = fixture.model().getPreviewState();
    // Changing the version alters the shared preset, so this has to come after the table has used
    // it.
    preset->setAttribute ("v", 2);
    manager.previewPreset (preset.get(), 0);
    manager.previewPreset (nullptr, 0);
    EXPECT_EQ (fixture.model().getPreviewState(), running);
}

TEST_F (ManagerFixture, InitialStateResetsTheLibrarySelectionAndGroupNames)
{
    auto& library = manager.getLibraryManager();
    library.setLoadedPreset ("Usomething");
    library.setSelectedPackIndex (3);
    library.setBrowserFolder (QFLibraryManager::FolderId::favourites);
    library.setPresetFilterCategory (5);
    for (int layer = 0; layer < 4; ++layer)
        manager.getGroupManager().setGroupName (layer, "G" + juce::String (layer));
    fixture.live().getMasterEffects().getVolumePanState().volume.setStoredTyped (0.1f);

    // Attached after the preparation, so the two events counted below belong to loadInitState
    // alone.
    SwapRecorder recorder (manager);
    manager.loadInitState();

    EXPECT_EQ (recorder.events.size(), 2u);
    EXPECT_EQ (library.getLoadedPreset(), "");
    EXPECT_EQ (library.getSelectedPackIndex(), -1);
    EXPECT_EQ (library.getBrowserFolder(), QFLibraryManager::FolderId::sounds);
    EXPECT_EQ (library.getPresetFilterCategory(), 0);
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ (manager.getGroupManager().getGroupName (layer), "") << layer;
    EXPECT_FLOAT_EQ (masterVolume(), 0.75f);
}

TEST_F (ManagerFixture, PitchBendDepthsAndMidiSettingsAreReadBackFromHostStatesOnly)
{
    auto& midi = manager.getMidiManager();
    midi.setMpePitchBendDepth (24);
    midi.setGlobalPitchBendDepth (7);
    midi.setInputChannel (5);
    const auto stored = savedState (QFSerializationMode::state);
    const auto preset = savedState (QFSerializationMode::preset);
    // Depths are written in preset mode too, unlike the MidiManager child, but the preset load
    // below ignores them.
    EXPECT_EQ (preset->getIntAttribute ("mpePitchBendDepth"), 24);
    EXPECT_EQ (preset->getChildByName ("MidiManager"), nullptr);

    // The current values now differ from the saved 24, 7 and 5, so each check can tell a read-back
    // from a value left alone.
    midi.setMpePitchBendDepth (48);
    midi.setGlobalPitchBendDepth (2);
    midi.setInputChannel (0);

    manager.setState (preset.get(), QFSerializationMode::preset);
    EXPECT_EQ (midi.getMpePitchBendDepth(), 48);
    EXPECT_EQ (midi.getGlobalPitchBendDepth(), 2);
    EXPECT_EQ (midi.getInputChannel(), 0);

    manager.setState (stored.get(), QFSerializationMode::state);
    EXPECT_EQ (midi.getMpePitchBendDepth(), 24);
    EXPECT_EQ (midi.getGlobalPitchBendDepth(), 7);
    EXPECT_EQ (midi.getInputChannel(), 5);

    stored->removeAttribute ("mpePitchBendDepth");
    midi.setMpePitchBendDepth (30);
    manager.setState (stored.get(), QFSerializationMode::state);
    EXPECT_EQ (midi.getMpePitchBendDepth(), 30) << "a missing depth keeps its current value";
}
