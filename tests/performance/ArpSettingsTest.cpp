/*
 * Checks how the settings of an arpeggiator engine behave: which layers an edit reaches, which
 * listeners hear about it, and how the settings are written to XML and read back. Tests reach the
 * live state's engines through arp (index), mark layers with link() where linking matters, make an
 * edit, then compare getter values on several layers. A Recorder on an engine turns its
 * notifications into text, so one list comparison covers both the content and the order of the
 * calls. States other than the live one get their own engines from enginesOf(), which shows where
 * the reach of an edit ends.
 */
#include "ArpFixture.h"

#include "session/QFEditorState.h"

#include <functional>

using namespace arptest;
using Mode = QFArpeggiatorMode;
using Lane = QFArpSequencerType;

namespace
{
/** Every notification of one engine, in order, as text. */
struct Recorder : QFArpEngine::Listener
{
    // Registers for the recorder's own lifetime. The engine is held by reference and used again in
    // the destructor, so it must outlive the recorder.
    explicit Recorder (QFArpEngine& e) : engine (e) { engine.listeners.add (this); }
    ~Recorder() override { engine.listeners.remove (this); }

    void arpActiveChanged (bool on) override { log ("active " + std::to_string (on)); }
    void arpModeChanged (Mode m) override { log ("mode " + std::to_string ((int) m)); }
    void arpSwingChanged (int swing) override { log ("swing " + std::to_string (swing)); }
    void arpNoteLengthChanged (QFNoteLength l) override { log ("length " + std::to_string ((int) l)); }
    void arpStepVolumeChanged (int step) override { log ("step volume " + std::to_string (step)); }
    void arpStepPanChanged (int step) override { log ("step pan " + std::to_string (step)); }
    void arpStepOctIndexChanged (int step) override { log ("step octave " + std::to_string (step)); }
    void arpStepDensityChanged (int step) override { log ("step density " + std::to_string (step)); }
    void arpVolumeSequenceChanged() override { log ("volumes"); }
    void arpPanSequenceChanged() override { log ("pans"); }
    void arpOctSequenceChanged() override { log ("octaves"); }
    void arpDensitySequenceChanged() override { log ("densities"); }
    void arpSequencerActiveChanged (bool on) override { log ("sequencer " + std::to_string (on)); }
    void arpSequencerLengthChanged (int n) override { log ("sequencer length " + std::to_string (n)); }

    void log (const std::string& text) { calls.push_back (text); }
    // Hands over the calls so far and leaves an empty list, so each check sees just what happened
    // since the previous take().
    std::vector<std::string> take() { return std::exchange (calls, {}); }

    QFArpEngine& engine;
    std::vector<std::string> calls;
};

// Reads the lane through the public getter, so two layers, or a layer and a constant, can be
// compared as whole vectors.
std::vector<float> volumesOf (const QFArpEngine& engine)
{
    std::vector<float> values;
    for (int step = 0; step < QFArpEngine::numSteps; ++step)
        values.push_back (engine.getVolumeForStep (step));
    return values;
}

// With asPattern the engine leaves the "active" attribute out of the element; the other form
// includes it.
std::unique_ptr<juce::XmlElement> savedArp (const QFArpEngine& engine, bool asPattern = false)
{
    auto element = std::make_unique<juce::XmlElement> ("Arp");
    engine.saveToXml (*element, asPattern);
    return element;
}

std::unique_ptr<juce::XmlElement> arpElement (const juce::String& text)
{
    auto element = juce::parseXML (text);
    // EXPECT_NE records a failure without stopping the test, so a mistyped document still returns
    // null here. The text in the message shows which one it was.
    EXPECT_NE (element, nullptr) << text;
    return element;
}
} // namespace

struct ArpSettings : ArpFixture
{
    // Sets the flag of the named layers and clears none, so a test that wants other links later
    // has to start from a renewed state.
    void link (std::initializer_list<int> layers)
    {
        for (const int index : layers)
            layer (index).linked.setStoredTyped (true);
    }
};

// The sequencer cannot be on while the arpeggiator is off, so switching either one may drag the
// other along. The dragged switch is reported first: turning the sequencer on gives "active 1"
// before "sequencer 1", and turning the arpeggiator off gives "sequencer 0" before "active 0".
TEST_F (ArpSettings, SequencerAndArpeggiatorSwitchEachOther)
{
    Recorder recorder (arp());
    arp().setSequencerActive (true, false);
    EXPECT_TRUE (arp().isActive());
    EXPECT_EQ (recorder.take(), (std::vector<std::string> { "active 1", "sequencer 1" }));

    arp().setActive (false, false);
    EXPECT_FALSE (arp().isSequencerActive());
    EXPECT_EQ (recorder.take(), (std::vector<std::string> { "sequencer 0", "active 0" }));
}

TEST_F (ArpSettings, SettingsReachTheLinkedLayersOnly)
{
    struct Case
    {
        const char* name;
        // The second argument asks the engine to pass the edit on to linked layers.
        std::function<void (QFArpEngine&, bool)> set;
        // Must be false on a fresh layer, because the same check proves that the other layers were
        // not reached. Swing 40, for example, works because a new layer has swing 0.
        std::function<bool (const QFArpEngine&)> isSet;
    };
    const Case cases[] = {
        { "swing", [] (QFArpEngine& e, bool link) { e.setSwing (40, link); },
          [] (const QFArpEngine& e) { return e.getSwing() == 40; } },
        { "mode", [] (QFArpEngine& e, bool link) { e.setArpeggiatorMode (Mode::down, link); },
          [] (const QFArpEngine& e) { return e.getArpeggiatorMode() == Mode::down; } },
        { "note length", [] (QFArpEngine& e, bool link) { e.setArpeggiatorNoteLength (QFNoteLength::half, link); },
          [] (const QFArpEngine& e) { return e.getArpeggiatorNoteLength() == QFNoteLength::half; } },
        { "sequencer length", [] (QFArpEngine& e, bool link) { e.setSequencerLength (8, link); },
          [] (const QFArpEngine& e) { return e.getSequencerLength() == 8; } },
        { "on", [] (QFArpEngine& e, bool link) { e.setActive (true, link); },
          [] (const QFArpEngine& e) { return e.isActive(); } },
        { "sequencer on", [] (QFArpEngine& e, bool link) { e.setSequencerActive (true, link); },
          [] (const QFArpEngine& e) { return e.isSequencerActive() && e.isActive(); } },
    };
    struct Edit
    {
        int layer;
        bool applyToLinked;
        // One flag per layer, read by index without a bounds check, so the list needs an entry for
        // each of the QFState::numLayers layers.
        std::vector<bool> expected;
    };
    const Edit edits[] = {
        { 0, true, { true, false, true, false } }, // a linked layer reaches the other linked one
        { 2, true, { true, false, true, false } },
        { 1, true, { false, true, false, false } },  // an unlinked layer reaches itself only
        { 0, false, { true, false, false, false } }, // without propagation
    };

    // Runs each setting with each edit, so a setter that forgets to pass on its value, or passes
    // it too far, fails under its own trace.
    for (const auto& c : cases)
        for (const auto& edit : edits)
        {
            SCOPED_TRACE (std::string (c.name) + " on layer " + std::to_string (edit.layer)
                          + (edit.applyToLinked ? " linked" : " alone"));
            // Starts each combination from fresh layers. Otherwise the value set on layer 1 by the
            // third edit would still be there in the fourth, which expects false for that layer.
            renewLiveState();
            link ({ 0, 2 });
            c.set (arp (edit.layer), edit.applyToLinked);
            for (int index = 0; index < QFState::numLayers; ++index)
                EXPECT_EQ (c.isSet (arp (index)), edit.expected[(size_t) index]) << "layer " << index;
        }
}

// Step setters take no link argument: they spread to linked layers by themselves. The receiving
// engine changes its value but stays quiet, so its own recorder must remain empty.
TEST_F (ArpSettings, StepEditsReachLinkedStepsWithoutTellingTheirListeners)
{
    link ({ 0, 2 });
    Recorder selected (arp (0)), other (arp (2));

    arp (0).setPanForStep (3, 20.0f);
    arp (0).setOctIndexForStep (4, -1);
    arp (0).setDensityForStep (5, 3);
    arp (0).setVolumeForStep (6, 0.25f);
    EXPECT_EQ (arp (2).getPanForStep (3), 20.0f);
    EXPECT_EQ (arp (2).getOctIndexForStep (4), -1);
    EXPECT_EQ (arp (2).getDensityForStep (5), 3);
    EXPECT_EQ (arp (2).getVolumeForStep (6), 0.25f);
    // Layer 1 is not linked and keeps its centred pan.
    EXPECT_EQ (arp (1).getPanForStep (3), 0.0f);
    // The number in each text is the step index counted from 0, in the order of the four edits
    // above.
    EXPECT_EQ (selected.take(),
               (std::vector<std::string> { "step pan 3", "step octave 4", "step density 5", "step volume 6" }));
    EXPECT_TRUE (other.take().empty());

    // Unchanged values do nothing at all.
    arp (0).setPanForStep (3, 20.0f);
    EXPECT_TRUE (selected.take().empty());

    arp (2).randomVolumeSequence();
    // The linked layer gets a copy of the drawn values, not a draw of its own; two separate draws
    // would hardly match on every step.
    EXPECT_EQ (volumesOf (arp (0)), volumesOf (arp (2)));
    // An untouched volume lane holds 1.0 on each step, which is also what the reset below has to
    // restore.
    EXPECT_EQ (volumesOf (arp (1)), std::vector<float> (QFArpEngine::numSteps, 1.0f));
    EXPECT_EQ (selected.take(), std::vector<std::string> {}) << "the copy is silent";
    EXPECT_EQ (other.take(), std::vector<std::string> { "volumes" }) << "sequence changes notify any layer";

    arp (2).resetVolumeSequence();
    EXPECT_EQ (volumesOf (arp (0)), std::vector<float> (QFArpEngine::numSteps, 1.0f));
}

// Both engines get exactly the same calls, so any difference between the two recordings comes from
// the selection. Layer 0 is the selected one at the start.
TEST_F (ArpSettings, NotificationsGoToTheSelectedLayerExceptOnOffAndSequences)
{
    Recorder selected (arp (0)), unselected (arp (1));
    for (auto* engine : { &arp (0), &arp (1) })
    {
        engine->setArpeggiatorMode (Mode::upDown, false); // the current mode: nothing
        engine->setSwing (0, false);                      // the current swing: notified again
        engine->setSequencerLength (16, false);           // the current length: nothing
        // Recorded as "length 13", the numeric value of QFNoteLength::sixteenth.
        engine->setArpeggiatorNoteLength (QFNoteLength::sixteenth, false);
        engine->setActive (true, false);
        engine->randomPanSequence();
    }
    EXPECT_EQ (selected.take(), (std::vector<std::string> { "swing 0", "length 13", "active 1", "pans" }));
    // The swing and note length calls took effect here too but were not reported, since this layer
    // is not selected.
    EXPECT_EQ (unselected.take(), (std::vector<std::string> { "active 1", "pans" }));

    // The selection counts at the time of the edit: the engine that kept quiet about its swing
    // above now reports it, with the same recorder still attached.
    manager.getEditorState().setSelectedLayer (1);
    arp (1).setSwing (12, false);
    EXPECT_EQ (unselected.take(), (std::vector<std::string> { "swing 12" }));
}

// Each lap reseeds the generators, so a failing seed, shown by the trace, can be repeated alone.
// Volume and pan exclude their upper end, while density and octave include both ends.
TEST_F (ArpSettings, RandomisersStayInTheirRanges)
{
    for (int seed = 0; seed < 40; ++seed)
    {
        SCOPED_TRACE (seed);
        arp().seedRandomGenerators (seed);
        arp().randomDensitySequence();
        arp().randomVolumeSequence();
        arp().randomPanSequence();
        arp().randomOctSequence();

        // Counts the steps with a density above 0. All laps share one engine, so a randomiser that
        // left old densities standing would soon exceed the limit of 4.
        int withDensity = 0;
        for (int step = 0; step < QFArpEngine::numSteps; ++step)
        {
            const int density = arp().getDensityForStep (step);
            EXPECT_TRUE (density >= 0 && density <= 5);
            withDensity += density > 0 ? 1 : 0;
            EXPECT_TRUE (arp().getVolumeForStep (step) >= 0.0f && arp().getVolumeForStep (step) < 1.0f);
            EXPECT_TRUE (arp().getPanForStep (step) >= -50.0f && arp().getPanForStep (step) < 50.0f);
            EXPECT_TRUE (arp().getOctIndexForStep (step) >= -2 && arp().getOctIndexForStep (step) <= 2);
        }
        EXPECT_TRUE (withDensity >= 2 && withDensity <= 4) << withDensity;
    }
}

// Loading into a state that is not yet in use must not spread, neither to the live layers nor to
// its own siblings. Links are set on both sides so that a wrong spread would find a target.
TEST_F (ArpSettings, StateBeingBuiltLeavesThePlayingStateAlone)
{
    link ({ 0, 1 });
    auto incoming = std::make_unique<QFState> (manager, QFState::liveMode);
    for (int index = 0; index < QFState::numLayers; ++index)
        incoming->getLayer (index).linked.setStoredTyped (true);
    auto incomingEngines = enginesOf (*incoming);

    // Swing, the on switch and the sequencer length all differ from a fresh layer's values, so
    // each would show up if it leaked into the live state.
    const auto document = arpElement (R"(<Arp active="1" swing="77" mode="0" stepLength="4" sequencerLength="5"/>)");
    incomingEngines[0]->loadFromXml (document.get(), false);

    EXPECT_EQ (incomingEngines[0]->getSwing(), 77);
    for (int index = 0; index < QFState::numLayers; ++index)
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (arp (index).getSwing(), 0);
        EXPECT_FALSE (arp (index).isActive());
        EXPECT_EQ (arp (index).getSequencerLength(), QFArpEngine::defaultSequencerLength);
    }
    // Each loaded layer takes its own stored values, not its siblings'.
    EXPECT_EQ (incomingEngines[1]->getSwing(), 0);
}

// Unlike a state still being built, a preview handed to the model does spread edits among its own
// linked layers. The boundary between preview and live state is checked in both directions.
TEST_F (ArpSettings, PreviewStateEditsStayInThePreview)
{
    link ({ 0, 1 });
    auto preview = std::make_unique<QFState> (manager, QFState::previewMode);
    for (int index = 0; index < QFState::numLayers; ++index)
        preview->getLayer (index).linked.setStoredTyped (true);
    // Collected while the local pointer still leads to the state, because the next line gives its
    // ownership away.
    auto previewEngines = enginesOf (*preview);
    manager.getModel().setPreview (std::move (preview));

    // All preview layers are linked, so an edit on layer 2 reaches 0 and 3. Live layer 0 is linked
    // as well, yet keeps swing 0.
    previewEngines[2]->setSwing (55, true);
    EXPECT_EQ (previewEngines[0]->getSwing(), 55);
    EXPECT_EQ (previewEngines[3]->getSwing(), 55);
    EXPECT_EQ (arp (0).getSwing(), 0);

    arp (0).setSwing (11, true); // and the live state's edits stay in the live state
    EXPECT_EQ (arp (1).getSwing(), 11);
    EXPECT_EQ (previewEngines[1]->getSwing(), 55);
}

TEST_F (ArpSettings, StoredFormRoundTrip)
{
    // Also switches the arpeggiator on, which is why "active" is expected to be "1" further down.
    arp (0).setSequencerActive (true, false);
    arp (0).setSequencerLength (7, false);
    arp (0).setSwing (33, false);
    arp (0).setArpeggiatorMode (Mode::downUp, false);
    arp (0).setArpeggiatorNoteLength (QFNoteLength::halfTriplet, false);
    for (int step = 0; step < QFArpEngine::numSteps; ++step)
    {
        // All four lanes stay inside the accepted ranges, so limiting on reading changes nothing.
        // Volume runs from 0 to 31/31 = 1.0, pan starts at 0 - 16.5 = -16.5, octaves cycle through
        // -2 to 2 and densities through 0 to 5.
        arp (0).setVolumeForStep (step, (float) step / 31.0f);
        arp (0).setPanForStep (step, (float) step - 16.5f);
        arp (0).setOctIndexForStep (step, step % 5 - 2);
        arp (0).setDensityForStep (step, step % 6);
    }

    const auto first = savedArp (arp (0));
    juce::StringArray attributes;
    for (int index = 0; index < first->getNumAttributes(); ++index)
        attributes.add (first->getAttributeName (index));
    EXPECT_EQ (attributes.joinIntoString (" "), "active sequencerActive sequencerLength swing mode stepLength");
    EXPECT_EQ (first->getStringAttribute ("active"), "1");
    // The empty "sequencerSteps" marker comes first and the steps follow beside it, not inside it.
    // Step n is therefore child n + 1, which puts "step31" at index 32.
    ASSERT_EQ (first->getNumChildElements(), 1 + QFArpEngine::numSteps);
    EXPECT_TRUE (first->getChildElement (0)->hasTagName ("sequencerSteps"));
    EXPECT_EQ (first->getChildElement (0)->getNumAttributes(), 0);
    EXPECT_TRUE (first->getChildElement (32)->hasTagName ("step31"));
    EXPECT_EQ (first->getChildByName ("step31")->getStringAttribute ("volume"), "1.0");
    EXPECT_EQ (first->getChildByName ("step0")->getStringAttribute ("pan"), "-16.5");

    arp (1).loadFromXml (first.get(), false);
    const auto second = savedArp (arp (1));
    // Passing false makes the attribute order count as well. Comparing two saved forms also shows
    // that fractions such as 1/31 are written the same way again after being read.
    EXPECT_TRUE (second->isEquivalentTo (first.get(), false)) << second->toString().toStdString() << "\n"
                                                              << first->toString().toStdString();
}

// Reading a pattern touches the on/off switch just indirectly, when the sequencer it turns on
// needs the arpeggiator running.
TEST_F (ArpSettings, PatternsLeaveTheOnOffSwitchAlone)
{
    arp (0).setSequencerActive (true, false);
    const auto pattern = savedArp (arp (0), true);
    EXPECT_FALSE (pattern->hasAttribute ("active"));

    arp (1).loadFromXml (pattern.get(), true);
    EXPECT_TRUE (arp (1).isActive()) << "a pattern with the sequencer on switches the arpeggiator on";

    arp (2).setActive (true, false);
    // Turning the sequencer off does not turn the arpeggiator off, so a layer that was on stays
    // on. This load is not marked as a pattern; the missing attribute alone has that effect.
    const auto off = arpElement (R"(<Arp sequencerActive="0"><sequencerSteps/></Arp>)");
    arp (2).loadFromXml (off.get(), false);
    EXPECT_TRUE (arp (2).isActive()) << "no \"active\": the current state stays";
}

TEST_F (ArpSettings, OlderNoteLengthsAreTranslated)
{
    // Indexed by the older "noteLength" number, giving the current one: an older 2 becomes 4, and
    // an older 10 becomes 13, a sixteenth. The value 2 is absent from the table, so a result of 2
    // could come only from the "stepLength" beside it.
    const int expected[] = { 1, 0, 4, 3, 5, 7, 6, 8, 10, 11, 13, 14, 16, 17, 19 };
    // Starts and ends one outside the table, so -1 and 15 exercise the fallback.
    for (int older = -1; older <= 15; ++older)
    {
        SCOPED_TRACE (older);
        const auto element = arpElement ("<Arp noteLength=\"" + juce::String (older) + "\" stepLength=\"2\"/>");
        arp().loadFromXml (element.get(), false);
        const int translated = juce::isPositiveAndBelow (older, 15) ? expected[older] : 7; // others become 1/4
        EXPECT_EQ ((int) arp().getArpeggiatorNoteLength(), translated);
    }

    // With no "noteLength" present, "stepLength" is taken as it stands: 2 is wholeTriplet.
    arp().loadFromXml (arpElement (R"(<Arp stepLength="2"/>)").get(), false);
    EXPECT_EQ (arp().getArpeggiatorNoteLength(), QFNoteLength::wholeTriplet);
    arp().loadFromXml (arpElement (R"(<Arp/>)").get(), false);
    EXPECT_EQ (arp().getArpeggiatorNoteLength(), QFNoteLength::wholeTriplet) << "missing: the current value stays";
}

// The "sequencerSteps" marker decides how the lanes are read. Without it they return to their
// defaults; with it, the step elements beside it are applied and steps that are not listed stay as
// they are.
TEST_F (ArpSettings, StepsAreReadOnlyBesideTheMarker)
{
    arp().setVolumeForStep (0, 0.5f);
    arp().setDensityForStep (1, 2);

    // Without the marker every lane is reset, even with step elements present.
    arp().loadFromXml (arpElement (R"(<Arp><step0 volume="0.2" density="4"/></Arp>)").get(), false);
    // Neither the 0.5 set before nor the 0.2 in the document survives; the lane is back at its
    // default.
    EXPECT_EQ (arp().getVolumeForStep (0), 1.0f);
    EXPECT_EQ (arp().getDensityForStep (1), 0);

    // Steps inside the marker are not found; missing steps keep their values.
    arp().setVolumeForStep (3, 0.5f);
    arp().loadFromXml (arpElement (R"(<Arp><sequencerSteps><step0 volume="0.2"/></sequencerSteps></Arp>)").get(),
                       false);
    EXPECT_EQ (arp().getVolumeForStep (0), 1.0f);
    EXPECT_EQ (arp().getVolumeForStep (3), 0.5f);

    // Attached after the earlier loads, so the list below belongs to a single load.
    Recorder recorder (arp());
    arp().loadFromXml (arpElement (R"(<Arp><sequencerSteps/><step3 pan="4"/></Arp>)").get(), false);
    EXPECT_EQ (arp().getVolumeForStep (3), 1.0f) << "a step element's missing attributes take their defaults";
    EXPECT_EQ (arp().getPanForStep (3), 4.0f);
    // Swing and note length are applied once more when they reach the linked layers, this one included.
    EXPECT_EQ (recorder.take(), (std::vector<std::string> { "swing 0", "swing 0", "length 13", "length 13", "volumes",
                                                            "pans", "octaves", "densities" }));

    // A null element leaves the values alone and notifies nobody.
    arp().loadFromXml (nullptr, false);
    EXPECT_EQ (arp().getPanForStep (3), 4.0f);
    EXPECT_TRUE (recorder.take().empty());
}

// Numbers outside a range end at its nearest limit: a sequencer length of 0 or -5 becomes 1, and
// 99 becomes 32.
TEST_F (ArpSettings, ValuesTheSettingsCannotProduceAreLimitedWhenRead)
{
    struct Case
    {
        const char* text;
        std::function<bool (const QFArpEngine&)> check;
    };
    const Case cases[] = {
        { R"(<Arp sequencerLength="0"/>)", [] (const QFArpEngine& e) { return e.getSequencerLength() == 1; } },
        { R"(<Arp sequencerLength="-5"/>)", [] (const QFArpEngine& e) { return e.getSequencerLength() == 1; } },
        { R"(<Arp sequencerLength="99"/>)", [] (const QFArpEngine& e) { return e.getSequencerLength() == 32; } },
        { R"(<Arp stepLength="50"/>)", [] (const QFArpEngine& e) { return (int) e.getArpeggiatorNoteLength() == 20; } },
        { R"(<Arp stepLength="-3"/>)", [] (const QFArpEngine& e) { return (int) e.getArpeggiatorNoteLength() == 0; } },
        { R"(<Arp swing="1000"/>)", [] (const QFArpEngine& e) { return e.getSwing() == 127; } },
        { R"(<Arp swing="-4"/>)", [] (const QFArpEngine& e) { return e.getSwing() == 0; } },
        { R"(<Arp mode="9"/>)", [] (const QFArpEngine& e) { return e.getArpeggiatorMode() == Mode::all; } },
        { R"(<Arp><sequencerSteps/><step2 density="9" octaveIndex="7" volume="3" pan="-80"/></Arp>)",
          [] (const QFArpEngine& e)
          {
              return e.getDensityForStep (2) == 5 && e.getOctIndexForStep (2) == 2 && e.getVolumeForStep (2) == 1.0f
                     && e.getPanForStep (2) == -50.0f;
          } },
        { R"(<Arp><sequencerSteps/><step2 volume="nan" pan="inf"/></Arp>)",
          [] (const QFArpEngine& e)
          {
              // Leaves open which value replaces "nan" or "inf"; it has to be finite and, for the
              // volume, lie between 0 and 1.
              return std::isfinite (e.getVolumeForStep (2)) && std::isfinite (e.getPanForStep (2))
                     && e.getVolumeForStep (2) >= 0.0f && e.getVolumeForStep (2) <= 1.0f;
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Each document gets a fresh state, so a value limited in one case cannot make the next
        // one pass.
        renewLiveState();
        arp().loadFromXml (arpElement (c.text).get(), false);
        EXPECT_TRUE (c.check (arp()));

        // And it plays with the sequencer on.
        arp().setSequencerActive (true, false);
        // One key held for two sixteenths has to trigger at least one note, which shows that the
        // limited values also work in the playing code and not just in the getters.
        EXPECT_FALSE (triggersOf (run ({ { 0, keyDown (60) } }, 2 * sixteenth)).empty());
    }
}
