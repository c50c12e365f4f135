/*
 * Drives the chords panel against the chord engines of the live state, where column i belongs to
 * layer i. Some tests operate a column's controls and then read the engine and the undo count;
 * others set the engine and check what the column shows. Binding registers the columns as
 * listeners of their engines, and unbinding has to remove them again and cut off further edits.
 * The last test compares pixels of a rendered page, after the switch animation has come to rest.
 */
#include "panels/QFChordsPanel.h"

#include "core/QFColours.h"
#include "model/QFLayer.h"
#include "model/QFState.h"
#include "processor/QFUndoHistory.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"

#include <gtest/gtest.h>

namespace
{
class ChordsPanelTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    ChordsPanelTest()
    {
        host (panel, { 0, 0, 1200, 700 });
        panel.bind (live());
    }
    // Runs before the panel and the fixture base are destroyed, so no engine is left holding a
    // column that is gone.
    ~ChordsPanelTest() override { panel.unbind(); }

    QFChordConfigurationComponent& column (int i = 0) { return *panel.columns[(size_t) i]; }
    QFChordEngine& engine (int i = 0) { return layer (i).getChordEngine(); }

    QFChordsPanel panel;
};

TEST_F (ChordsPanelTest, EveryEditButTheSwitchRecordsOneUndoStepAndReachesTheEngine)
{
    auto& c = column();
    // The cases run in order on one column, and each builds on the one before: "strum down again"
    // needs the button already on, and "chords off" needs the first case to have switched them on.
    // Moving a case can change its expected number of steps.
    const struct
    {
        const char* name;
        std::function<void()> act;
        std::function<bool()> reached;
        int steps;
    } cases[] = {
        { "chords on", [&] { c.chordsSwitch.triggerClick(); }, [&] { return engine().isEnabled(); }, 0 },
        { "key", [&] { c.keyBox.setSelectedItemIndex (5, juce::sendNotificationSync); },
          [&] { return engine().getKey() == 5; }, 1 },
        { "scale", [&] { c.scaleBox.setSelectedItemIndex (39, juce::sendNotificationSync); },
          [&] { return engine().getScale() == 39; }, 1 },
        { "chord type", [&] { c.chordTypeBox.setSelectedItemIndex (7, juce::sendNotificationSync); },
          [&] { return engine().getChordType() == 7; }, 1 },
        { "octave", [&] { c.octaveSelector.onChange (4); }, [&] { return engine().getOctaveOffset() == 4; }, 1 },
        { "inversion", [&] { c.inversionSelector.onChange (0); }, [&] { return engine().getInversion() == 0; }, 1 },
        { "strum down", [&] { c.strumDownButton.triggerClick(); },
          [&] { return engine().getStrumOffsetMode() == QFChordEngine::strumDown; }, 1 },
        { "strum down again stays on", [&] { c.strumDownButton.triggerClick(); },
          [&] { return c.strumDownButton.getToggleState(); }, 0 },
        { "bend off", [&] { c.bendOffButton.triggerClick(); }, [&] { return ! engine().isBendEnabled(); }, 1 },
        { "chords off", [&] { c.chordsSwitch.triggerClick(); }, [&] { return ! engine().isEnabled(); }, 0 },
    };
    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.name);
        // Taken anew for each case, so that steps is the growth caused by this edit alone.
        const int before = history().getNumUndoSteps();
        t.act();
        // A triggered click is posted as a message, so the button has not acted before this call.
        testsupport::deliverPendingMessages();
        EXPECT_TRUE (t.reached());
        EXPECT_EQ (history().getNumUndoSteps() - before, t.steps);
    }
}

TEST_F (ChordsPanelTest, ARefreshShowsTheEngineAndLeavesOutWhatIsOutsideTheLists)
{
    auto& e = engine (1);
    auto& c = column (1);
    e.setBendEnabled (false);
    // Mode 3 matches none of the three strum buttons, and scale 60 lies past the last list index,
    // 41. The column has to show no choice for either, not the nearest one.
    e.setStrumOffsetMode (3);
    e.setScale (60);
    e.setKey (4);
    testsupport::deliverPendingMessages();
    // Called by hand, so the display is brought up to date here whether or not the setters above
    // have led to a notification.
    c.chordEngineChanged();

    EXPECT_NEAR (c.bendSlider.getAlpha(), 0.5f, 0.01f);
    EXPECT_FALSE (c.bendSlider.isEnabled());
    EXPECT_TRUE (c.bendOffButton.getToggleState());
    EXPECT_FALSE (c.bendOnButton.getToggleState());
    for (auto* button : { &c.strumUpButton, &c.strumDownButton, &c.strumRandomButton })
        EXPECT_FALSE (button->getToggleState());
    // A combo box reports -1 when nothing is selected.
    EXPECT_EQ (c.scaleBox.getSelectedItemIndex(), -1);
    // Keys count semitones from C, so 4 is E.
    EXPECT_EQ (c.keyBox.getText(), "E");
}

TEST_F (ChordsPanelTest, TheBoxesListTheStoredNames)
{
    auto& c = column();
    // The counts are asserted first, since the indices below mean something only in complete
    // lists. The names are compared letter for letter, so any change of spelling in the lists
    // shows up here.
    ASSERT_EQ (c.scaleBox.getNumItems(), 42);
    ASSERT_EQ (c.chordTypeBox.getNumItems(), 52);
    EXPECT_EQ (c.scaleBox.getItemText (39), "Six Tone Symetrical");
    EXPECT_EQ (c.chordTypeBox.getItemText (44), "mMaj7add13#Suspended");
}

TEST_F (ChordsPanelTest, BindingTwiceRegistersOnceAndUnbindingStopsEveryEdit)
{
    // The fixture's constructor has already bound the panel, so this is the second time.
    panel.bind (live());
    const auto registrations = [this]
    {
        int count = 0;
        // Compares addresses, so that other listeners of the same engine are not counted.
        engine (2).listeners.call ([&] (QFChordEngine::Listener& l) { count += &l == &column (2) ? 1 : 0; });
        return count;
    };
    EXPECT_EQ (registrations(), 1);
    panel.unbind();
    EXPECT_EQ (registrations(), 0);
    const int before = history().getNumUndoSteps();
    column (2).keyBox.setSelectedItemIndex (3, juce::sendNotificationSync);
    column (2).chordsSwitch.triggerClick();
    EXPECT_EQ (engine (2).getKey(), 0);
    EXPECT_FALSE (engine (2).isEnabled());
    EXPECT_EQ (history().getNumUndoSteps(), before);
}

TEST_F (ChordsPanelTest, WidthZeroLaysOutWithoutFault)
{
    // With no width to share out, each column has to end at exactly 0, not below, and painting has
    // to cope with empty bounds.
    panel.setBounds (0, 0, 0, 700);
    for (auto& c : panel.columns)
        EXPECT_EQ (c->getWidth(), 0);
    EXPECT_NO_THROW (testsupport::snapshot (panel));
}

TEST_F (ChordsPanelTest, GalleryShowsOneColumnOnAndOneWithBendOff)
{
    engine (0).setEnabled (true);
    // Bend starts off: every column but one has it on, so that the one off stands out.
    for (int i : { 0, 2, 3 })
        engine (i).setBendEnabled (true);
    engine (1).setBendEnabled (false);
    testsupport::deliverPendingMessages();
    panel.updateColours();
    // The switch slides to its new side, and a picture taken midway would catch the highlight
    // between the halves. The limit of five seconds makes a slide that never ends fail at the
    // assertion instead of hanging the run.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (column (0).chordsSwitch.isSliding() && juce::Time::getMillisecondCounter() < deadline)
        testsupport::deliverPendingMessages (20);
    ASSERT_FALSE (column (0).chordsSwitch.isSliding());
    const auto image = testsupport::snapshot (panel);
    testsupport::writeGalleryImage (image, "panels", "chords_page");

    // The on switch puts its highlight on the right half; the off one on the left.
    const auto onSwitch = column (0).chordsSwitch.getBounds() + column (0).getPosition();
    const auto offSwitch = column (2).chordsSwitch.getBounds() + column (2).getPosition();
    // Drops the left half and insets the rest: a switch 60 wide at x = 0 leaves 38 to 52, with its
    // centre at 45. Both samples use the same relative spot, so a difference comes from the
    // switch's state.
    const auto rightHalf = [] (juce::Rectangle<int> r) { return r.withTrimmedLeft (r.getWidth() / 2).reduced (8); };
    EXPECT_NE (image.getPixelAt (rightHalf (onSwitch).getCentreX(), onSwitch.getY() + onSwitch.getHeight() / 4),
               image.getPixelAt (rightHalf (offSwitch).getCentreX(), offSwitch.getY() + offSwitch.getHeight() / 4));

    // Bend off shows its slider at half strength: far fewer of its pixels reach the text colour.
    const auto textPixelsOfBend = [&] (int i)
    {
        // The picture is of the whole panel, so the slider's bounds are converted to the panel's
        // coordinates first.
        const auto area = panel.getLocalArea (&column (i).bendSlider, column (i).bendSlider.getLocalBounds());
        return testsupport::countPixelsLike (image, area, juce::Colour (QFColours::text), 16);
    };
    // Makes sure enough text is drawn for the ratio below to mean something: with 40 matching
    // pixels when on, at most 19 may match when off.
    EXPECT_GT (textPixelsOfBend (2), 10) << "bend on";
    EXPECT_LT (textPixelsOfBend (1) * 2, textPixelsOfBend (2)) << "bend off";
}
} // namespace
