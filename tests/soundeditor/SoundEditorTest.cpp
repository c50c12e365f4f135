/*
 * Checks the sound editor in both directions: tests write to a sound or layer and read what the
 * controls show, or work a control and read the model and the number of undo steps. Most controls
 * are driven through their handlers, without a window; the test with real clicks is skipped where
 * there is no display. A changed selection reaches the view by itself, while fields written
 * directly are shown after updateView. The last test renders audio as well, to prove that a
 * dragged marker can be heard.
 */
#include "soundeditor/QFSoundEditor.h"

#include "core/qfl/Animator.h"
#include "engine/QFSamplerSound.h"
#include "model/QFLayerSoundListOperations.h"
#include "processor/QFUndoHistory.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MouseEvents.h"
#include "support/RenderFixture.h"

#include <gtest/gtest.h>

namespace
{
// Keeps the order of the row, so that one comparison checks the number, order and wording of the
// buttons.
juce::StringArray textsOf (const std::vector<std::unique_ptr<QFTextButton>>& buttons)
{
    juce::StringArray texts;
    for (const auto& button : buttons)
        texts.add (button->getButtonText());
    return texts;
}

/** A release after a press of pressMs, as the framework reports it to the button's handler. */
void releaseAfter (QFTextButton& button, int pressMs)
{
    // A MouseEvent carries both its own time and that of the press, so a hold of 1500 ms is simply
    // written into the event and nothing has to wait. The base time is arbitrary.
    const auto down = juce::Time (1000000);
    const auto up = down + juce::RelativeTime::milliseconds (pressMs);
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 2.0f },
                                  juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button, up,
                                  { 2.0f, 2.0f }, down, 1, false);
    // Leave the button alone after this call: its handler can rebuild the row that holds it.
    button.onMouseUp (event);
}

/** What a click does to a toggle text button: the state flips, then the handler runs. */
void click (juce::Button& button)
{
    // The flip is silent because a notified change would run onClick by itself, and the call below
    // would then run it a second time.
    if (button.getClickingTogglesState())
        button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
    // A control without a handler makes this throw std::bad_function_call, so a missing connection
    // cannot pass unnoticed.
    button.onClick();
}

// Gives each test an editor that is hosted and bound to the fixture's layer. The view is a member
// here, so it goes before the base fixture that supplies its manager, and it is unbound before
// that.
class SoundEditorTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    SoundEditorTest()
    {
        host (view, { 0, 0, 1200, 500 });
        view.bind (layer());
    }
    ~SoundEditorTest() override { view.unbind(); }

    int undoSteps() { return history().getNumUndoSteps(); }
    QFLayerSoundListOperations& operations() { return layer().getSoundListOperations(); }
    // The sound is selected through the layer's operations, as the view follows the selection and
    // not the mere presence of a sound.
    QFSamplerSound& addSelectedSound()
    {
        auto& sound = addSound (layer(), 36, 60);
        operations().selectOnly (&sound);
        return sound;
    }

    QFSoundEditor view { manager() };
};

TEST_F (SoundEditorTest, RoundRobinRowShowsOneButtonPerLayerAndAPlusBelowEight)
{
    struct Case
    {
        int layers;
        juce::StringArray texts;
        bool modeEnabled;
    };
    // Seven layers and eight both give a row of eight buttons: at seven the last is the +, at
    // eight it is a layer. With a single layer there is nothing to alternate, so the mode box is
    // disabled and faded.
    const Case cases[] = { { 1, { "1", "+" }, false },
                           { 2, { "1", "2", "+" }, true },
                           { 7, { "1", "2", "3", "4", "5", "6", "7", "+" }, true },
                           { 8, { "1", "2", "3", "4", "5", "6", "7", "8" }, true } };
    for (const auto& c : cases)
    {
        layer().roundRobinLayers = c.layers;
        view.updateView();
        EXPECT_EQ (textsOf (view.roundRobinButtons), c.texts) << c.layers;
        EXPECT_EQ (view.roundRobinModeBox.isEnabled(), c.modeEnabled) << c.layers;
        EXPECT_NEAR (view.roundRobinModeBox.getAlpha(), c.modeEnabled ? 1.0f : 0.33f, 0.01f) << c.layers;
    }
}

TEST_F (SoundEditorTest, SampleRowNeedsExactlyOneSelectedSound)
{
    auto& first = addSelectedSound();
    view.updateView();
    EXPECT_EQ (textsOf (view.sampleButtons), juce::StringArray ({ "1", "+" }));
    EXPECT_TRUE (view.sampleButtons.back()->isEnabled());
    EXPECT_FALSE (view.sampleRoundRobinModeBox.isEnabled()) << "one entry has nothing to alternate";

    auto& second = addSound (layer(), 60, 70);
    operations().addToSelection (&second);
    ASSERT_EQ (operations().selection.size(), 2u);
    // The first pass has two sounds selected, the second none, and the row must look the same in
    // both. No updateView is called, because the change of selection has to bring the row up to
    // date by itself.
    for (bool selected : { true, false })
    {
        if (! selected)
            operations().clearSelection();
        EXPECT_EQ (textsOf (view.sampleButtons), juce::StringArray ({ "+" })) << selected;
        EXPECT_FALSE (view.sampleButtons[0]->isEnabled());
        EXPECT_NEAR (view.sampleButtons[0]->getAlpha(), 0.33f, 0.01f);
        EXPECT_FALSE (view.sampleRoundRobinModeBox.isEnabled());
        EXPECT_TRUE (view.sampleRoundRobinModeBox.getText().isEmpty());
    }
    // Nothing selected: the sound's own controls go.
    EXPECT_FALSE (view.zoomBar.isVisible());
    EXPECT_FALSE (view.fileNameLabel.isVisible());
    EXPECT_FALSE (view.syncButton.isEnabled());
    EXPECT_FALSE (view.bpmBox.isEnabled());
    // The volume box stays enabled without a selection, unlike the controls checked above.
    EXPECT_TRUE (view.volumeBox.isEnabled());
    juce::ignoreUnused (first);
}

TEST_F (SoundEditorTest, ValuesOfTheFirstSelectedSoundShowAsTheirTexts)
{
    auto& sound = addSelectedSound();
    sound.repitchMode = QFRepitchMode::legacy;
    // Set to 1.5 on purpose: in legacy mode the speed has no effect, so the box must read X1 and
    // not the stored factor.
    sound.setSpeedFactor (1.5);
    // Pan is stored from -1 to 1 and shown with 50 for each full side, so -0.5 becomes -25 and
    // reads L25.
    sound.pan = -0.5f;
    sound.volume = 40;
    sound.loopOn = true;
    view.updateView();

    EXPECT_EQ (view.speedBox.getText(), "X1");
    EXPECT_EQ (view.panBox.slider.getTextFromValue (view.panBox.slider.getValue()), "L25");
    EXPECT_EQ (view.volumeBox.slider.getValue(), 40.0);
    EXPECT_EQ (view.loopButton.getButtonText(), "LOOP ON");
    EXPECT_EQ (view.fileNameLabel.getText(), "s1.wav") << "a Linux path shows only its file name";
    EXPECT_FALSE (view.speedBox.isEnabled()) << "speed acts only through repitching";
    EXPECT_FALSE (view.formantAButton.isEnabled());
    EXPECT_TRUE (view.legacyButton.getToggleState());
}

/** What every value box and toggle of the editor shows, by control. */
std::vector<std::pair<juce::String, juce::String>> shownValues (QFSoundEditor& v)
{
    std::vector<std::pair<juce::String, juce::String>> shown;
    const auto slider = [&shown] (const char* name, juce::Slider& s)
    { shown.emplace_back (name, s.getTextFromValue (s.getValue())); };
    slider ("SAMPLE START", v.sampleStartBox.slider);
    slider ("SAMPLE END", v.sampleEndBox.slider);
    slider ("START LOOP", v.startLoopBox.slider);
    slider ("END LOOP", v.endLoopBox.slider);
    slider ("X-FADE", v.crossfadeBox.slider);
    slider ("FADE IN", v.fadeInBox.slider);
    slider ("FADE OUT", v.fadeOutBox.slider);
    slider ("VOLUME", v.volumeBox.slider);
    slider ("TUNE", v.tuneBox.slider);
    slider ("PAN", v.panBox.slider);
    slider ("BPM", v.bpmBox.slider);
    slider ("VELOCITY lower", v.velocityBox.lowerSlider);
    slider ("VELOCITY upper", v.velocityBox.upperSlider);
    for (auto* button : std::initializer_list<juce::Button*> {
             &v.loopButton, &v.pingPongButton, &v.reverseButton, &v.startLoopBox, &v.endLoopBox, &v.syncButton,
             &v.legacyButton, &v.repitchButton, &v.formantAButton, &v.formantBButton })
        shown.emplace_back (button->getName() + " " + button->getButtonText(), button->getToggleState() ? "on" : "off");
    shown.emplace_back ("speed", v.speedBox.getText());
    return shown;
}

TEST_F (SoundEditorTest, ALayerWithoutSoundsShowsTheEmptyValuesWhateverWasShownBefore)
{
    // The expected values come from an editor that has never shown a sound, so no list of default
    // texts has to be kept up to date here.
    QFSoundEditor fresh (manager());
    fresh.setSize (1200, 500);
    fresh.bind (layer (1));
    fresh.updateView();
    const auto empty = shownValues (fresh);
    fresh.unbind();

    auto& sound = addSelectedSound();
    sound.volume = 40;
    sound.tune = 5;
    sound.pan = 0.5f;
    sound.velocityRange = juce::Range<int> (20, 100);
    sound.loopOn = true;
    sound.reverse = true;
    sound.setEndSoundPosition (0.6f);
    view.updateView();
    // Without this check the test could pass on a view that had never shown the sound's values at
    // all.
    ASSERT_NE (shownValues (view), empty) << "the sound's own values show first";

    view.bind (layer (1));
    view.updateView();
    EXPECT_EQ (shownValues (view), empty);
}

TEST_F (SoundEditorTest, LoopBoxesShowTheLoopThatIsPlayed)
{
    auto& sound = addSelectedSound();
    struct Case
    {
        float end, loopStart, loopEnd;
        const char* startText;
        const char* endText;
    };
    // The voice plays the loop only up to the sample end, and from no later than the loop end.
    const Case cases[] = { { 0.7551f, 0.25f, 0.7551f, "25.00%", "75.51%" },
                           { 0.7551f, 0.2549f, 0.76f, "25.49%", "75.51%" },
                           { 0.5f, 0.6f, 0.9f, "50.00%", "50.00%" },
                           { 1.0f, 0.1234f, 0.8766f, "12.34%", "87.66%" } };
    for (const auto& c : cases)
    {
        // The fields are written directly and not through the setters, so that a loop end beyond
        // the sample end reaches the view as it stands.
        sound.end = c.end;
        sound.loopStart = c.loopStart;
        sound.loopEnd = c.loopEnd;
        view.updateView();
        const auto text = [] (juce::Slider& s) { return s.getTextFromValue (s.getValue()); };
        EXPECT_EQ (text (view.startLoopBox.slider), c.startText) << c.end << " " << c.loopEnd;
        EXPECT_EQ (text (view.endLoopBox.slider), c.endText) << c.end << " " << c.loopEnd;
        EXPECT_EQ (text (view.sampleEndBox.slider), juce::String (100.0 * c.end, 2) + "%");
    }

    // Beats stay whole beats.
    sound.end = 1.0f;
    // With loopSync on, a loop end of 0.03 shows as the whole number 3 and not as a percentage
    // with two decimals.
    sound.loopSync = true;
    sound.loopEnd = 0.03f;
    view.updateView();
    EXPECT_EQ (view.endLoopBox.slider.getValue(), 3.0);
}

TEST (SoundEditorPanText, ReadsAndWritesSideAndAmount)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // The two functions are checked as inverses of each other. The centre has no number, and a
    // letter takes the place of the sign: -25 is L25 and 10 is R10.
    for (const auto& c : { Case { 0.0, "C" }, Case { -25.0, "L25" }, Case { 10.0, "R10" }, Case { 50.0, "R50" } })
    {
        EXPECT_EQ (QFSoundEditor::panText (c.value), c.text);
        EXPECT_EQ (QFSoundEditor::panValue (c.text), c.value);
    }
    // Typed without a letter, the number keeps its own sign, so -7 is a place on the left.
    EXPECT_EQ (QFSoundEditor::panValue ("-7"), -7.0);
}

TEST_F (SoundEditorTest, RepitchNeedsEveryRecordingWithinSixtySeconds)
{
    // The low rate keeps the long files small: 60 seconds take 480000 samples. Both lengths are
    // exact, so the cases show that 60 seconds are still allowed.
    constexpr double rate = 8000.0;
    for (const auto& [seconds, enabled] : { std::pair { 60, true }, std::pair { 61, false } })
    {
        const auto file =
            samples.writeSine ("long" + juce::String (seconds) + ".wav", 440.0, 0.5f, seconds * (int) rate, rate);
        auto& sound = addSound (layer(), file, 40, 41);
        operations().selectOnly (&sound);
        EXPECT_EQ (view.repitchButton.isEnabled(), enabled) << seconds;
        // The tooltip explains why the button is off, so it must be empty whenever the button can
        // be used.
        EXPECT_EQ (view.repitchButton.getTooltip().isEmpty(), enabled) << seconds;
    }
    // Holds because the recording of 61 seconds came last in the loop and is still the selected
    // one.
    EXPECT_EQ (view.repitchButton.getTooltip(), QFSoundEditor::repitchTooLongTooltip);
}

// The rows run in order on the same sound, and some build on earlier ones: the START LOOP box
// turns loopSync on and the END LOOP box turns it off again, and SYNC off undoes what SYNC on did.
// FORMANT B and the speed follow while the mode is still repitch, before LEGACY changes it. Moving
// a row can therefore change what the later ones find.
TEST_F (SoundEditorTest, EachControlCallsItsSetterWithItsSnapshotRule)
{
    // Four beats at 120 BPM: the loop can sync to whole beats.
    auto& sound = addSound (layer(), writeSample ("beats.wav", 440.0, 88200), 36, 60);
    operations().selectOnly (&sound);
    view.updateView();
    using Check = std::function<bool (const QFSamplerSound&)>;
    struct Case
    {
        const char* control;
        std::function<void()> event;
        Check applied;
        // Undo steps the event must add. The two SAMPLE START rows show the rule for sliders: a
        // typed value adds none, and a drag adds one.
        int snapshots;
    };
    // Only builds the event, which runs later in the loop. The value is therefore copied, while
    // the slider can be held by reference because the view owns it.
    const auto type = [] (juce::Slider& slider, double v)
    { return [&slider, v] { slider.setValue (v, juce::sendNotificationSync); }; };
    // The drag start is reported before the value changes, so that a snapshot taken there still
    // holds the old value.
    const auto drag = [] (juce::Slider& slider, double v)
    {
        return [&slider, v]
        {
            slider.onDragStart();
            slider.setValue (v, juce::sendNotificationSync);
        };
    };
    const auto selectItem = [] (juce::ComboBox& box, int index)
    { return [&box, index] { box.setSelectedItemIndex (index, juce::sendNotificationSync); }; };
    auto& v = view;
    // Boxes in percent are stored as fractions, so 30 becomes 0.3. Pan is divided by 50, so -25
    // becomes -0.5, while volume, tune and velocity are stored as shown.
    const Case cases[] = {
        { "SAMPLE START typed", type (v.sampleStartBox.slider, 25), [] (auto& s) { return s.start == 0.25f; }, 0 },
        { "SAMPLE START dragged", drag (v.sampleStartBox.slider, 30), [] (auto& s) { return s.start == 0.3f; }, 1 },
        { "SAMPLE END", drag (v.sampleEndBox.slider, 80), [] (auto& s) { return s.end == 0.8f; }, 1 },
        { "START LOOP", drag (v.startLoopBox.slider, 40), [] (auto& s) { return s.loopStart == 0.4f; }, 1 },
        { "END LOOP", drag (v.endLoopBox.slider, 70), [] (auto& s) { return s.loopEnd == 0.7f; }, 1 },
        { "FADE IN", drag (v.fadeInBox.slider, 10), [] (auto& s) { return s.fadeIn == 0.1f; }, 1 },
        { "FADE OUT", drag (v.fadeOutBox.slider, 20), [] (auto& s) { return s.fadeOut == 0.2f; }, 1 },
        { "X-FADE", drag (v.crossfadeBox.slider, 5), [] (auto& s) { return s.loopCrossfade == 0.05f; }, 1 },
        { "VOLUME", drag (v.volumeBox.slider, 40), [] (auto& s) { return s.volume == 40; }, 1 },
        { "TUNE", drag (v.tuneBox.slider, -3), [] (auto& s) { return s.tune == -3; }, 1 },
        { "PAN", drag (v.panBox.slider, -25), [] (auto& s) { return s.pan == -0.5f; }, 1 },
        { "VELOCITY lower", drag (v.velocityBox.lowerSlider, 20),
          [] (auto& s) { return s.velocityRange.load().getStart() == 20; }, 1 },
        { "VELOCITY upper", drag (v.velocityBox.upperSlider, 100),
          [] (auto& s) { return s.velocityRange.load().getEnd() == 100; }, 1 },
        { "BPM", type (v.bpmBox.slider, 100), [] (auto& s) { return s.entries[0].bpm == 100; }, 0 },
        { "REVERSE", [&] { click (v.reverseButton); }, [] (auto& s) { return s.reverse.load(); }, 1 },
        { "LOOP", [&] { click (v.loopButton); }, [] (auto& s) { return s.loopOn.load(); }, 1 },
        { "PING-PONG", [&] { click (v.pingPongButton); }, [] (auto& s) { return s.pingPong.load(); }, 1 },
        { "START LOOP box", [&] { click (v.startLoopBox); }, [] (auto& s) { return s.loopSync.load(); }, 0 },
        { "END LOOP box", [&] { click (v.endLoopBox); }, [] (auto& s) { return ! s.loopSync.load(); }, 0 },
        { "SYNC on", [&] { click (v.syncButton); },
          [] (auto& s) { return s.tempoSync && s.loopSync && s.repitchMode == QFRepitchMode::repitch; }, 1 },
        { "SYNC off", [&] { click (v.syncButton); },
          [] (auto& s) { return ! s.tempoSync && ! s.loopSync && s.repitchMode == QFRepitchMode::repitch; }, 1 },
        { "FORMANT B", [&] { click (v.formantBButton); },
          [] (auto& s) { return s.formantMode == QFFormantMode::formantB; }, 1 },
        { "speed third item", selectItem (v.speedBox, 2), [] (auto& s) { return s.speedFactor == 2.0; }, 1 },
        { "LEGACY", [&] { click (v.legacyButton); }, [] (auto& s) { return s.repitchMode == QFRepitchMode::legacy; },
          1 },
        { "REPITCH", [&] { click (v.repitchButton); }, [] (auto& s) { return s.repitchMode == QFRepitchMode::repitch; },
          1 },
        { "sample mode", selectItem (v.sampleRoundRobinModeBox, 2),
          [] (auto& s) { return s.sampleRoundRobinMode == 2; }, 0 },
    };
    for (const auto& c : cases)
    {
        // Counted anew for each row, because the undo steps pile up over the table.
        const auto before = undoSteps();
        c.event();
        EXPECT_TRUE (c.applied (sound)) << c.control;
        EXPECT_EQ (undoSteps() - before, c.snapshots) << c.control;
    }

    // These two act on the layer and its operations and not on the sound, so they don't fit the
    // table, whose checks see only the sound. Together they add two steps.
    const auto before = undoSteps();
    selectItem (v.roundRobinModeBox, 2)();
    EXPECT_EQ (layer().roundRobinMode.load(), 2);
    click (v.applyToGroupButton);
    EXPECT_TRUE (operations().applyToAll);
    EXPECT_EQ (undoSteps() - before, 2);
}

TEST_F (SoundEditorTest, ZoomStepsFollowTheFirstSelectedSound)
{
    auto& sound = addSelectedSound();
    struct Case
    {
        float left, right;
        bool in;
        float newLeft, newRight;
    };
    // One step moves each edge by 0.05. Zooming in from 0.40..0.48 would make the edges cross, at
    // 0.45 and 0.43, so nothing changes. Zooming out from 0.02..0.98 would give -0.03 and 1.03,
    // which are limited to 0 and 1.
    const Case cases[] = { { 0.40f, 0.48f, true, 0.40f, 0.48f },
                           { 0.20f, 0.80f, true, 0.25f, 0.75f },
                           { 0.02f, 0.98f, false, 0.0f, 1.0f },
                           { 0.30f, 0.60f, false, 0.25f, 0.65f } };
    for (const auto& c : cases)
    {
        sound.zoomLeft = c.left;
        sound.zoomRight = c.right;
        c.in ? view.zoomIn() : view.zoomOut();
        EXPECT_NEAR (sound.zoomLeft.load(), c.newLeft, 1e-6f) << c.left << " " << c.right << " " << c.in;
        EXPECT_NEAR (sound.zoomRight.load(), c.newRight, 1e-6f) << c.left << " " << c.right << " " << c.in;
    }

    sound.zoomLeft = 0.2f;
    sound.zoomRight = 0.8f;
    // Value-initialised so that deltaY is the only movement the view sees.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    view.mouseWheelMove (testsupport::makeMouseEvent (view, { 600.0f, 200.0f }), wheel);
    EXPECT_NEAR (sound.zoomLeft.load(), 0.25f, 1e-6f) << "wheel up zooms in";
}

TEST_F (SoundEditorTest, HoldingARoundRobinButtonFifteenHundredMillisecondsRemovesItsLayer)
{
    struct Case
    {
        int layers, index, pressMs;
        int newLayers, newSelected;
    };
    // At 1499 ms the press still selects layer 1 of two; at 1500 ms it removes it, and the
    // selection falls back to 0. The last remaining layer cannot be removed, however long the
    // hold. Index 7 of seven layers is the +, which adds an eighth layer and selects it.
    const Case cases[] = {
        { 2, 1, 1499, 2, 1 }, { 2, 1, 1500, 1, 0 }, { 1, 0, 1500, 1, 0 }, { 7, 7, 0, 8, 7 }, { 3, 0, 10, 3, 0 }
    };
    for (const auto& c : cases)
    {
        layer().roundRobinLayers = c.layers;
        // Set back so that no case starts from the selection the one before it left.
        layer().selectedRoundRobinLayer = 0;
        view.updateView();
        releaseAfter (*view.roundRobinButtons[(size_t) c.index], c.pressMs);
        EXPECT_EQ (layer().roundRobinLayers.load(), c.newLayers) << c.layers << " " << c.index << " " << c.pressMs;
        EXPECT_EQ (layer().selectedRoundRobinLayer, c.newSelected) << c.layers << " " << c.index << " " << c.pressMs;
        // One button for each layer and the +, which is gone at eight.
        EXPECT_EQ ((int) view.roundRobinButtons.size(), std::min (c.newLayers + 1, 8)) << "the row was rebuilt";
    }
}

TEST_F (SoundEditorTest, SampleLayersAreAddedSelectedAndRemovedByHolding)
{
    auto& sound = addSelectedSound();
    view.updateView();

    // The wav file is written only to get a path in the samples folder. Its sibling then gets
    // plain text under the name of a recording, so that the refusal has to come from the content
    // and not from the extension.
    const auto notAudio = samples.writeWav ("x.txt", 10, 44100.0).getSiblingFile ("notes.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("not a recording"));
    view.addChosenSample (notAudio);
    ASSERT_NE (newestPopup(), nullptr) << "a file that is no audio is refused aloud";
    EXPECT_EQ (newestPopup()->type, QFPopupType::customError);
    EXPECT_TRUE (newestPopup()->text.contains ("notes.wav"));
    // The refused file must leave the sound as it was, with its one entry.
    EXPECT_EQ (sound.entries.size(), 1u);
    closeAllPopups();

    view.addChosenSample (writeSample ("second.wav"));
    ASSERT_EQ (sound.entries.size(), 2u);
    EXPECT_EQ (textsOf (view.sampleButtons), juce::StringArray ({ "1", "2", "+" }));

    // Follows the same limit as the round robin row: 100 ms and 1499 ms only select an entry,
    // while 1500 ms removes it.
    releaseAfter (*view.sampleButtons[0], 100);
    EXPECT_EQ (sound.selectedSample.load(), 0);
    EXPECT_TRUE (view.sampleButtons[0]->getToggleState());
    EXPECT_FALSE (view.sampleButtons[1]->getToggleState());
    releaseAfter (*view.sampleButtons[1], 1499);
    EXPECT_EQ (sound.selectedSample.load(), 1);
    EXPECT_EQ (sound.entries.size(), 2u);
    releaseAfter (*view.sampleButtons[1], 1500);
    EXPECT_EQ (sound.entries.size(), 1u);
    EXPECT_EQ (textsOf (view.sampleButtons), juce::StringArray ({ "1", "+" }));
}

TEST_F (SoundEditorTest, BlinkRunsOnlyWhereThereIsALayerToShow)
{
    auto animator = qfl::Animator::getSharedInstance();
    layer().roundRobinLayers = 1;
    view.updateView();
    // The animator is shared, so later counts are compared with this one and not with 0.
    const auto idle = animator->getNumAnimations();
    view.blinkRoundRobinLayer (0);
    EXPECT_EQ (animator->getNumAnimations(), idle) << "one layer";
    layer().roundRobinLayers = 2;
    view.updateView();
    // Two layers give three buttons with the +, so index 5 is out of range and must be ignored
    // without starting an animation.
    view.blinkRoundRobinLayer (5);
    EXPECT_EQ (animator->getNumAnimations(), idle) << "past the buttons";
    view.blinkRoundRobinLayer (1);
    EXPECT_EQ (animator->getNumAnimations(), idle + 1);
}

// Uses real clicks because each handler runs inside the release of a button whose row it rebuilds.
// Calling the handler directly, as the other tests do, would skip the framework's own work after
// the handler returns, which is where a button deleted too early would show.
TEST_F (SoundEditorTest, LayerButtonsActFromInsideTheReleaseThatRebuildsThem)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "no display";
    addSelectedSound();
    layer().roundRobinLayers = 1;
    view.updateView();
    testsupport::DesktopWindow window (view);
    // With one layer, button 1 is the +.
    window.click (view.roundRobinButtons[1]->getBounds().getCentre());
    EXPECT_EQ (layer().roundRobinLayers.load(), 2);
    EXPECT_EQ (layer().selectedRoundRobinLayer, 1);
    window.click (view.reverseButton.getBounds().getCentre());
    EXPECT_TRUE (operations().getFirstSelectedSound()->reverse.load());

    // A sample button's release rebuilds the row that holds it.
    auto& sound = *operations().getFirstSelectedSound();
    view.addChosenSample (writeSample ("other.wav"));
    // The added sample is selected at once, so the click on button 0 below has a selection to
    // change.
    ASSERT_EQ (sound.selectedSample.load(), 1);
    window.click (view.sampleButtons[0]->getBounds().getCentre());
    EXPECT_EQ (sound.selectedSample.load(), 0);
    EXPECT_TRUE (view.sampleButtons[0]->getToggleState());
}
} // namespace

namespace
{
// Hands out the rendering instance's manager, so that sounds added through the base fixture land
// in the instance that is rendered.
class SoundEditorPlaybackTest : public ::testing::Test, public testsupport::ManagerFixture
{
protected:
    QFManager& manager() override { return render.manager(); }

    /** The loudest of what layer 0 gives in its first stretch after a note-on; the note is then
        released and rendered out. */
    float peakAfterNoteOn()
    {
        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
        // The block with the note-on is left out of the measurement; the peak comes from the 4096
        // samples after it.
        render.render (render.blockSize, on);
        float peak = 0.0f;
        for (auto value : render.renderSamples (4096, 0))
            peak = std::max (peak, std::abs (value));
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        render.render (render.blockSize, off);
        // Gives the released note a long stretch to die away, as whatever still sounded would be
        // counted in the next call's peak.
        render.renderSamples (44100, 0);
        return peak;
    }

    testsupport::RenderFixture render;
};

// Follows one gesture all the way from the mouse to the audio: the drag must change the sound's
// start, the box beside it and the level that a new note begins with.
TEST_F (SoundEditorPlaybackTest, DraggingTheStartMarkerMovesWhereTheRenderedSoundStarts)
{
    // Silent for its first half, loud for its second.
    juce::AudioBuffer<float> audio (1, 44100);
    audio.clear();
    for (int i = 22050; i < 44100; ++i)
        audio.setSample (0, i, 0.5f);
    auto& sound = addSound (layer(), samples.write ("half.wav", audio, 44100.0), 60, 61);
    layer().getSoundListOperations().selectOnly (&sound);

    QFSoundEditor view (manager());
    view.setSize (1200, 500);
    view.bind (layer());
    view.updateView();
    // The 4096 measured samples are far fewer than the 22050 silent ones, so a note that starts at
    // 0 stays below the threshold.
    EXPECT_LT (peakAfterNoteOn(), 1.0e-4f) << "from the start the note begins in silence";

    auto& waveform = view.waveform;
    testsupport::snapshot (view); // the view finds its grab zones as it paints
    // Works the zones out from the waveform's present size, so that the press hits the start
    // marker without fixed pixel numbers in the test.
    const auto layout =
        QFThumbnailComponent::Layout::compute (waveform.getWidth(), waveform.getHeight(), 0.0f, 1.0f, 0.0f, 1.0f);
    const juce::Point<float> from { layout.startZone.getCentreX(), layout.startZone.getCentreY() };
    // Aims at 0.6 of the waveform's width, past the middle, where the loud half begins.
    const juce::Point<float> to { (float) layout.waveformArea.getX() + 0.6f * (float) layout.waveformArea.getWidth(),
                                  from.y };
    waveform.mouseDown (testsupport::makeMouseEvent (waveform, from));
    waveform.mouseDrag (testsupport::makeDragEvent (waveform, from, to));
    waveform.mouseUp (testsupport::makeMouseEvent (waveform, to, {}));
    EXPECT_NEAR (sound.start.load(), 0.6f, 0.02f);
    // The box shows percent and the sound stores a fraction, hence the factor of 100. Rounding to
    // a step of 0.01 can be off by half a step, 0.005.
    EXPECT_NEAR (view.sampleStartBox.slider.getValue(), 100.0 * sound.start.load(), 0.005)
        << "the box follows, to its 0.01 step";

    EXPECT_GT (peakAfterNoteOn(), 0.1f) << "the note now begins in the loud half";
    // This view is local to the test, so no fixture destructor unbinds it.
    view.unbind();
}
} // namespace
