/*
 * Checks how routing is written to XML and read back, both in the current form (a "Modulations"
 * element with one "M" per link) and in the older "Engines" and "Midi" forms. Tests build a
 * document by hand or save one, load it through the modulation manager and inspect the links it
 * made. Destinations are resolved against the state during loading, so effect types and stored
 * parameter values have to be in place first. Unusable entries are skipped one by one, so a bad
 * item does not cost its neighbours.
 */
#include "ModulationFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Adds a document that each test fills before loading, and helpers that write link elements and
// older binary link states.
struct StoredFormFixture : ModulationFixture
{
    juce::XmlElement root { "State" };

    // Creates the "Modulations" element on first use, so a test that never calls this keeps a
    // document without one. An empty argument leaves its attribute out, which is how elements
    // without a source or destination are made. The returned element belongs to root.
    juce::XmlElement& addLinkElement (const juce::String& source, const juce::String& destination)
    {
        auto* modulations = root.getChildByName ("Modulations");
        if (modulations == nullptr)
            modulations = root.createNewChildElement ("Modulations");
        auto* element = modulations->createNewChildElement ("M");
        if (source.isNotEmpty())
            element->setAttribute ("source", source);
        if (destination.isNotEmpty())
            element->setAttribute ("dest", destination);
        return *element;
    }

    const QFModulationState& onlyLinkState() const
    {
        EXPECT_EQ (state.getModulationManager().getLinks().size(), 1u);
        return state.getModulationManager().getLinks().front()->getState();
    }

    // Copies the float's bits and puts the low byte first on any host. For example 1.0f is
    // 0x3F800000 and becomes the bytes 00 00 80 3F.
    static void writeLittleEndian (juce::uint8* destination, float value)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &value, sizeof (bits));
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (destination, &bits, sizeof (bits));
    }

    /** The older engine link's "state": depth, centre (floats) and a bypass byte, little-endian. */
    static juce::String legacyEngineState (float depth, float centre, juce::uint8 bypass, size_t keepBytes = 9)
    {
        // Bytes 0 to 3 hold the depth, 4 to 7 the centre and 8 the bypass. keepBytes shortens the
        // encoded block and must not exceed 9, the size of this array.
        juce::uint8 bytes[9];
        writeLittleEndian (bytes, depth);
        writeLittleEndian (bytes + 4, centre);
        bytes[8] = bypass;
        return juce::MemoryBlock (bytes, keepBytes).toBase64Encoding();
    }
};

void expectRange (const QFModulationState& settings, float minimum, float maximum, const char* what)
{
    EXPECT_NEAR (settings.getRange().minimum, minimum, 1.0e-6f) << what;
    EXPECT_NEAR (settings.getRange().maximum, maximum, 1.0e-6f) << what;
}
} // namespace

// Covers a full round trip with one engine, one controller and one MPE link, checking the written
// text as well as the links read back.
TEST_F (StoredFormFixture, SavedRoutingReadsBackIntoAFreshState)
{
    setEffect (layerStack (2), 1, QFEffectType::delay);
    const auto delayFeedback = makeEffectDestDescriptor (2, 1, QFEffectType::delay, "feedback");
    // The MPE link is attached first on purpose. It has to come out last in the document, so the
    // order written is not the order of attaching.
    routing().addModulation (Source::mpe (SourceKind::mpePressure), attack (3));
    routing().addModulation (Source::engine (2), delayFeedback);
    routing().addModulation (Source::cc (7, 5), Dest::masterVolume());
    // Index 0 is the engine link here, since the MPE link attached before it lives in the other
    // list.
    routing().getLinks()[0]->getState().setRange (0.25f, 0.75f);
    routing().getLinks()[0]->getState().setInverted (true);
    routing().getMPELinks()[0]->getState().setBypassed (true);

    juce::XmlElement saved ("State");
    routing().saveToXml (saved);
    const auto* modulations = saved.getChildByName ("Modulations");
    ASSERT_NE (modulations, nullptr);
    ASSERT_EQ (modulations->getNumChildElements(), 3);
    const auto* first = modulations->getChildElement (0);
    const juce::StringArray attributeOrder { "source", "dest", "rangeMin", "rangeMax", "invert", "bypass" };
    // Attribute order is part of the stored form, so each position is compared and not just the
    // presence of the names.
    for (int i = 0; i < attributeOrder.size(); ++i)
        EXPECT_EQ (first->getAttributeName (i), attributeOrder[i]);
    EXPECT_EQ (first->getStringAttribute ("rangeMin"), "0.25");
    EXPECT_EQ (first->getStringAttribute ("invert"), "1");
    const auto* second = modulations->getChildElement (1);
    EXPECT_EQ (second->getStringAttribute ("rangeMin"), "0.0") << "whole numbers keep one decimal";
    EXPECT_EQ (second->getStringAttribute ("rangeMax"), "1.0");
    EXPECT_EQ (modulations->getChildElement (2)->getStringAttribute ("source"),
               Source::mpe (SourceKind::mpePressure).toString())
        << "MPE links come after the plain ones";

    QFState fresh (processor.getManager(), QFState::liveMode);
    {
        const std::lock_guard<qfl::CheckedMutex> guard (fresh.getLock());
        // The delay must be in its slot before loading. Without it the feedback destination would
        // not resolve and its link would be dropped.
        fresh.getLayer (2).getEffects().setEffectType (1, QFEffectType::delay);
    }
    fresh.getModulationManager().loadFromXml (saved);
    const auto& links = fresh.getModulationManager().getLinks();
    const auto& mpeLinks = fresh.getModulationManager().getMPELinks();
    ASSERT_EQ (links.size(), 2u);
    ASSERT_EQ (mpeLinks.size(), 1u);
    EXPECT_EQ (links[0]->getSource(), Source::engine (2));
    EXPECT_EQ (links[0]->getDestination(), delayFeedback);
    expectRange (links[0]->getState(), 0.25f, 0.75f, "engine link");
    EXPECT_TRUE (links[0]->getState().isInverted());
    EXPECT_EQ (links[1]->getSource(), Source::cc (7, 5));
    EXPECT_FALSE (links[1]->getState().isHeld());
    EXPECT_TRUE (mpeLinks[0]->getState().isBypassed());
    EXPECT_EQ (mpeLinks[0]->getDestination(), attack (3));

    // The connection is live in the new state.
    fresh.getEngine (2).getOutput().setValue (0.0f);
    EXPECT_FLOAT_EQ (QFModulationManager::resolveDestination (fresh, delayFeedback)->getValue(), 0.75f);
}

// The mere presence of "Modulations" marks the current form, even without children. A state saved
// with no links must not pick up links from older elements in the same document.
TEST_F (StoredFormFixture, EmptyRoutingIsAnEmptyElementThatSkipsTheOlderForms)
{
    juce::XmlElement saved ("State");
    routing().saveToXml (saved);
    auto* modulations = saved.getChildByName ("Modulations");
    ASSERT_NE (modulations, nullptr);
    EXPECT_EQ (modulations->getNumChildElements(), 0);

    auto* midi = saved.createNewChildElement ("Midi");
    // On its own, without the "Modulations" element, a map item of this kind would load as a
    // controller link.
    auto* item = midi->createNewChildElement ("Map")->createNewChildElement ("I");
    item->setAttribute ("name", "ATTACK LAYER (1)");
    item->setAttribute ("cc", 20);
    notifications = 0;
    routing().loadFromXml (saved);
    EXPECT_TRUE (routing().getLinks().empty());
    // The load is announced although it produced no links.
    EXPECT_EQ (notifications, 1);
}

// Each end of the range is read separately, with 0 and 1 as defaults. Whatever the document says,
// the minimum must not end up above the maximum.
TEST_F (StoredFormFixture, RangesAreReadWithDefaultsAndKeptInOrder)
{
    addLinkElement (Source::engine (0).toString(), attack (0).toString());
    auto& reversed = addLinkElement (Source::engine (1).toString(), attack (1).toString());
    // The minimum wins when the ends are reversed: 0.7 and 0.3 load as 0.7..0.7, which makes the
    // link constant. The ends are not swapped.
    reversed.setAttribute ("rangeMin", 0.7);
    reversed.setAttribute ("rangeMax", 0.3);
    auto& wide = addLinkElement (Source::engine (2).toString(), attack (2).toString());
    // With no "rangeMax" this link loads as -0.5..1. A lower end below 0 is kept as written,
    // because clamping applies to the mapped value and not to the range.
    wide.setAttribute ("rangeMin", -0.5);
    wide.setAttribute ("invert", "1");
    wide.setAttribute ("bypass", "1");
    auto& notNumbers = addLinkElement (Source::engine (3).toString(), attack (3).toString());
    // These texts may parse as floating-point values, so being a number is not enough: an end that
    // is not finite falls back to its default.
    notNumbers.setAttribute ("rangeMin", "nan");
    notNumbers.setAttribute ("rangeMax", "inf");

    routing().loadFromXml (root);
    const auto& links = routing().getLinks();
    ASSERT_EQ (links.size(), 4u);
    expectRange (links[0]->getState(), 0.0f, 1.0f, "no range attributes");
    expectRange (links[1]->getState(), 0.7f, 0.7f, "maximum below minimum");
    expectRange (links[2]->getState(), -0.5f, 1.0f, "range reaching below 0");
    EXPECT_TRUE (links[2]->getState().isInverted());
    EXPECT_TRUE (links[2]->getState().isBypassed());
    EXPECT_FALSE (links[0]->getState().isInverted());
    EXPECT_FALSE (links[0]->getState().isBypassed());
    expectRange (links[3]->getState(), 0.0f, 1.0f, "numbers that are not finite");
}

// The same document is loaded three times while the slot goes from empty to filter to delay. The
// filter step matters because an occupied slot is not enough: its type has to match the
// descriptor.
TEST_F (StoredFormFixture, EffectLinksLoadOnlyWhileTheSlotHoldsTheirType)
{
    const auto delayDryWet = makeEffectDestDescriptor (0, 1, QFEffectType::delay, "dry_wet");
    addLinkElement (Source::engine (0).toString(), delayDryWet.toString());

    routing().loadFromXml (root);
    EXPECT_TRUE (routing().getLinks().empty()) << "slot 1 is empty";

    setEffect (layerStack (0), 1, QFEffectType::filter);
    routing().loadFromXml (root);
    EXPECT_TRUE (routing().getLinks().empty()) << "slot 1 holds a filter";

    setEffect (layerStack (0), 1, QFEffectType::delay);
    routing().loadFromXml (root);
    EXPECT_EQ (routing().getLinks().size(), 1u);
}

// A wheel's position is unknown after loading, and taking it as 0 would pull the parameter down at
// once. Links on controller 1 therefore start held at the parameter's stored value, while other
// controllers and engines start unheld.
TEST_F (StoredFormFixture, ModWheelLinksLoadHeldAtTheStoredValue)
{
    // The stored values are set before loading because the hold copies them at that moment. Layer
    // 1 shows the contrast: its 0.6 gives way to controller 7's starting value of 0.
    layer (0).attack.setStoredValue (0.4f);
    layer (1).attack.setStoredValue (0.6f);
    addLinkElement (Source::cc (1, 1).toString(), attack (0).toString());
    addLinkElement (Source::cc (7, 1).toString(), attack (1).toString());
    addLinkElement (Source::engine (0).toString(), attack (2).toString());

    routing().loadFromXml (root);
    const auto& links = routing().getLinks();
    ASSERT_EQ (links.size(), 3u);
    EXPECT_TRUE (links[0]->getState().isHeld());
    EXPECT_FALSE (links[1]->getState().isHeld());
    EXPECT_FALSE (links[2]->getState().isHeld());
    EXPECT_FLOAT_EQ (layer (0).attack.getValue(), 0.4f) << "the wheel has not been heard yet";
    EXPECT_FLOAT_EQ (layer (1).attack.getValue(), 0.0f) << "controller 7 starts at 0";

    // The first wheel message ends the hold, and from then on 127 maps to 1.0.
    controller (1, 1, 127);
    EXPECT_FLOAT_EQ (layer (0).attack.getValue(), 1.0f);
}

// Here the routing travels inside a whole state document, together with the parameter values that
// the hold depends on.
TEST_F (StoredFormFixture, StateDocumentCarriesTheRoutingAndItsHold)
{
    layer (1).decay.setStoredValue (0.45f);
    routing().addModulation (Source::cc (1, 1), Dest::layerParameter (DestKind::layerDecay, 1));
    routing().addModulation (Source::mpe (SourceKind::mpeLift), attack (2));
    juce::XmlElement document ("State");
    state.saveToXml (document, QFSerializationMode::state);

    QFState restored (processor.getManager(), QFState::liveMode);
    restored.loadFromXml (document);
    auto& decay = restored.getLayer (1).decay;
    // Without a hold the wheel link would give 0. A result of 0.45 needs the stored value to be
    // restored and the hold to have picked it up.
    EXPECT_FLOAT_EQ (decay.getValue(), 0.45f);
    EXPECT_EQ (restored.getModulationManager().getLinks().size(), 1u);
    EXPECT_EQ (restored.getModulationManager().getMPELinks().size(), 1u);
}

// An older link becomes a range whose middle is (centre + 1) / 2 and whose width is the size of
// the depth, with a negative depth turning into invert. Depth 1 and centre 0.5 give the middle
// 0.75 and so 0.25..1.25. The upper end may pass 1.
TEST_F (StoredFormFixture, OlderEngineLinksConvertDepthAndCentreToARange)
{
    auto* engines = root.createNewChildElement ("Engines");
    auto* engine0 = engines->createNewChildElement ("E");
    // The tag name is irrelevant here: a child's position in "Engines" decides which engine it
    // stands for.
    auto* engine1 = engines->createNewChildElement ("Whatever");
    const auto addItem = [] (juce::XmlElement& engine, const juce::String& name, const juce::String& stateText)
    {
        auto* item = engine.createNewChildElement ("T");
        item->setAttribute ("name", name);
        item->setAttribute ("state", stateText);
    };
    // Layer numbers in these names count from 1, so "ATTACK LAYER (1)" is attack (0). The three
    // items after it are each unusable in a different way and leave no link.
    addItem (*engine0, "ATTACK LAYER (1)", legacyEngineState (-0.5f, 0.0f, 0));
    addItem (*engine0, "NOT A DESTINATION", legacyEngineState (0.5f, 0.0f, 0));
    addItem (*engine0, "DELAY FEEDBACK (1 2)", legacyEngineState (0.5f, 0.0f, 0)); // slot 2 holds no delay
    addItem (*engine0, "DECAY LAYER (1)", "not base-64");
    addItem (*engine1, "RELEASE LAYER (2)", legacyEngineState (1.0f, 0.5f, 1));
    // Six bytes keep the depth whole and cut the centre after two of its four bytes. Had the
    // centre of 0.7 been read, the range would be 0.6..1.1 instead of 0.25..0.75, and the bypass
    // of 1 is lost as well.
    addItem (*engine1, "SUSTAIN LAYER (2)", legacyEngineState (0.5f, 0.7f, 1, 6)); // cut inside the centre
    // A depth that is not a number counts as 0. The link is kept, with a range of no width around
    // the middle 0.5.
    addItem (*engine1, "PAN LAYER (3)", legacyEngineState (std::numeric_limits<float>::quiet_NaN(), 0.0f, 0));
    for (int extra = 0; extra < 3; ++extra)
        addItem (*engines->createNewChildElement ("E"), "ATTACK LAYER (4)", legacyEngineState (1.0f, 0.0f, 0));

    routing().loadFromXml (root);
    const auto& links = routing().getLinks();
    // One link comes from the first child, three from the second and one each from the third and
    // fourth. The last two share a destination, and loading keeps both.
    ASSERT_EQ (links.size(), 6u);

    EXPECT_EQ (links[0]->getSource(), Source::engine (0));
    EXPECT_EQ (links[0]->getDestination(), attack (0));
    expectRange (links[0]->getState(), 0.25f, 0.75f, "depth -0.5, centre 0");
    EXPECT_TRUE (links[0]->getState().isInverted());
    EXPECT_FALSE (links[0]->getState().isBypassed());

    EXPECT_EQ (links[1]->getSource(), Source::engine (1));
    expectRange (links[1]->getState(), 0.25f, 1.25f, "depth 1, centre 0.5");
    EXPECT_TRUE (links[1]->getState().isBypassed());
    expectRange (links[2]->getState(), 0.25f, 0.75f, "centre and bypass past the block's end read as 0");
    EXPECT_FALSE (links[2]->getState().isBypassed());
    expectRange (links[3]->getState(), 0.5f, 0.5f, "depth that is not a number");

    // Engines 2 and 3 come from the third and fourth child; a fifth is not read.
    EXPECT_EQ (links[4]->getSource(), Source::engine (2));
    EXPECT_EQ (links[5]->getSource(), Source::engine (3));
    EXPECT_FALSE (links[5]->getState().isHeld());
}

// An encoded block is a byte count, a dot and then six bits per character, so the count and the
// text length must agree before anything is decoded or allocated.
TEST_F (StoredFormFixture, OlderEngineItemsWhoseStateIsNoByteBlockAreSkipped)
{
    // Texts the framework's own base-64 reader would take: a negative or huge count allocates
    // (or throws), a short or foreign text decodes to something.
    const char* const notByteBlocks[] = {
        "-1.x", "-1.", "4294967296.AAAA", "2147483648.", "99999999999999999999.AA", "9.AA", "3.%%%%", "3.AAAAA", "",
    };

    auto* engine = root.createNewChildElement ("Engines")->createNewChildElement ("E");
    // The counts include 2147483648, one more than a signed 32-bit integer holds, and 4294967296,
    // which wraps to 0 in 32 bits. "9.AA" is too short, since nine bytes need twelve characters,
    // and "3.AAAAA" is one character too long.
    for (const auto* text : notByteBlocks)
    {
        auto* item = engine->createNewChildElement ("T");
        item->setAttribute ("name", "ATTACK LAYER (1)");
        item->setAttribute ("state", text);
    }
    // The usable item comes last and names another parameter. The single link's destination then
    // shows both that the earlier items were skipped and that reading went on past them.
    auto* good = engine->createNewChildElement ("T");
    good->setAttribute ("name", "DECAY LAYER (1)");
    good->setAttribute ("state", legacyEngineState (0.5f, 0.0f, 0));

    routing().loadFromXml (root);
    ASSERT_EQ (routing().getLinks().size(), 1u);
    EXPECT_EQ (routing().getLinks()[0]->getDestination(), Dest::layerParameter (DestKind::layerDecay, 0));
}

// A text can be a finite double and still overflow when narrowed to float, so finiteness has to be
// judged on the float.
TEST_F (StoredFormFixture, RangesBeyondTheFloatRangeLoadAsFiniteValues)
{
    struct Case
    {
        const char* rangeMin;
        const char* rangeMax;
        float minimum, maximum;
    };
    // Finite as doubles, but not as floats: such an end takes its default (0 and 1).
    const Case cases[] = {
        { "1e39", "2", 0.0f, 2.0f },     { "-1e308", "0.5", 0.0f, 0.5f },
        { "0.25", "1e39", 0.25f, 1.0f }, { "-1e39", "-1e308", 0.0f, 1.0f },
        { "1e-60", "4e38", 0.0f, 1.0f }, { "-3.4e38", "3.4e38", -3.4e38f, 3.4e38f }, // floats, whose width is not
    };

    // The largest float is about 3.4028e38, so 4e38 falls back to 1, while 1e-60 underflows to a
    // harmless 0 and is kept. The last row has two valid ends whose distance, 6.8e38, overflows to
    // infinity.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rangeMin) + " .. " + c.rangeMax);
        juce::XmlElement document ("State");
        auto* link = document.createNewChildElement ("Modulations")->createNewChildElement ("M");
        link->setAttribute ("source", Source::engine (0).toString());
        link->setAttribute ("dest", Dest::masterVolume().toString());
        link->setAttribute ("rangeMin", c.rangeMin);
        link->setAttribute ("rangeMax", c.rangeMax);

        // The rows share one routing, so the link of the previous row is removed before the next
        // document is read.
        routing().clear();
        routing().loadFromXml (document);
        ASSERT_EQ (routing().getLinks().size(), 1u);
        const auto range = routing().getLinks()[0]->getState().getRange();
        EXPECT_FLOAT_EQ (range.minimum, c.minimum);
        EXPECT_FLOAT_EQ (range.maximum, c.maximum);

        auto* volume = QFModulationManager::resolveDestination (state, Dest::masterVolume());
        ASSERT_NE (volume, nullptr);
        // A source of 0 is the awkward one for the last row, because 0 times an infinite width is
        // not a number.
        for (const float engineValue : { 0.0f, 0.5f, 1.0f })
        {
            state.getEngine (0).getOutput().setValue (engineValue);
            const auto value = volume->getValue();
            // Both comparisons are false for a value that is not a number, so this catches it
            // along with anything outside 0..1.
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << "engine " << engineValue << " gives " << value;
        }
    }
}

// Older controller links come from two places: "Map" items carry their controller number, and
// "ModWheel" items imply controller 1. Neither stores a channel, so the sources get channel 0. Map
// links come before wheel links.
TEST_F (StoredFormFixture, OlderControllerLinksLoadFromMapAndModWheel)
{
    auto* midi = root.createNewChildElement ("Midi");
    auto* map = midi->createNewChildElement ("Map");
    const auto addMapItem = [&] (const juce::String& name, int cc)
    {
        auto* item = map->createNewChildElement ("C");
        item->setAttribute ("name", name);
        item->setAttribute ("cc", cc);
    };
    addMapItem ("DECAY LAYER (2)", 74);
    addMapItem ("SUSTAIN LAYER (2)", 1);
    // MIDI controller numbers end at 127, so this item is dropped and the next one takes its place
    // at index 2.
    addMapItem ("RELEASE LAYER (2)", 300);
    map->createNewChildElement ("C")->setAttribute ("name", "ATTACK LAYER (3)"); // no "cc": controller 0

    auto* wheel = midi->createNewChildElement ("ModWheel");
    auto* inactive = wheel->createNewChildElement ("W");
    inactive->setAttribute ("name", "VOLUME LAYER (1)");
    // The older form stores an active flag, which loads as its opposite: "0" becomes a bypassed
    // link.
    inactive->setAttribute ("active", "0");
    inactive->setAttribute ("inverted", "1");
    wheel->createNewChildElement ("W")->setAttribute ("name", "PAN LAYER (1)");
    midi->createNewChildElement ("Aftertouch")->createNewChildElement ("A")->setAttribute ("name", "ATTACK LAYER (1)");
    midi->createNewChildElement ("Timbre")->createNewChildElement ("T")->setAttribute ("name", "DECAY LAYER (1)");

    // The volume gets a recognisable stored value before loading, so the hold of the wheel link
    // can be traced back to it.
    layer (0).getEffects().getVolumePanState().volume.setStoredValue (0.3f);
    routing().loadFromXml (root);
    const auto& links = routing().getLinks();
    ASSERT_EQ (links.size(), 5u);

    EXPECT_EQ (links[0]->getSource(), Source::cc (74, 0));
    EXPECT_EQ (links[0]->getDestination(), Dest::layerParameter (DestKind::layerDecay, 1));
    expectRange (links[0]->getState(), 0.0f, 1.0f, "map item");
    EXPECT_FALSE (links[0]->getState().isHeld());
    EXPECT_TRUE (links[1]->getState().isHeld()) << "a map item on controller 1 is a wheel link";
    EXPECT_EQ (links[2]->getSource(), Source::cc (0, 0));

    EXPECT_EQ (links[3]->getSource(), Source::cc (1, 0));
    EXPECT_EQ (links[3]->getDestination(), Dest::layerParameter (DestKind::layerVolume, 0));
    EXPECT_TRUE (links[3]->getState().isBypassed());
    EXPECT_TRUE (links[3]->getState().isInverted());
    EXPECT_TRUE (links[3]->getState().isHeld());
    // The held value is the stored 0.3 as it stands. The link is inverted, but the hold is not run
    // through the mapping, which would have given 0.7.
    EXPECT_NEAR (links[3]->getState().getHeldValue(), 0.3f, 1.0e-6f);
    EXPECT_FALSE (links[4]->getState().isBypassed()) << "active when the attribute is absent";
    EXPECT_FALSE (links[4]->getState().isInverted());
    EXPECT_TRUE (routing().getMPELinks().empty()) << "aftertouch and timbre items make nothing";
}

// Mixes broken elements with two usable ones, then loads random descriptors. Either way loading
// has to get through to the end and leave links that are properly connected.
TEST_F (StoredFormFixture, HostileModulationsLoadWhatTheyCan)
{
    const auto good = Source::engine (1).toString();
    addLinkElement ({}, attack().toString());                              // no source
    addLinkElement (good, {});                                             // no dest
    addLinkElement ("12.%%%%", attack().toString());                       // not base-64
    addLinkElement (good, "1.A");                                          // a code whose fields are missing
    addLinkElement (Source::engine (3).toString(), attack (1).toString()); // the usable one
    // This descriptor is well formed, but slot 0 of layer 1 has not been given a delay, so it does
    // not resolve.
    addLinkElement (good, makeEffectDestDescriptor (1, 0, QFEffectType::delay, "feedback").toString());
    root.getChildByName ("Modulations")->createNewChildElement ("Junk")->setAttribute ("source", good);
    // Source and destination are sound here, so the unreadable range and invert texts must not
    // cost the link. What they load as is not checked.
    auto& strange = addLinkElement (good, attack (2).toString());
    strange.setAttribute ("rangeMin", "a lot");
    strange.setAttribute ("invert", "maybe");

    routing().loadFromXml (root);
    std::vector<Dest> loaded;
    for (const auto& link : routing().getLinks())
        loaded.push_back (link->getDestination());
    // The checks ask for the two usable destinations and not for an exact count. Any further link
    // would still have to pass the connection check below.
    EXPECT_TRUE (std::find (loaded.begin(), loaded.end(), attack (1)) != loaded.end());
    EXPECT_TRUE (std::find (loaded.begin(), loaded.end(), attack (2)) != loaded.end());
    for (const auto& link : routing().getLinks())
        EXPECT_TRUE (link->isConnected());

    // Random bytes as descriptors never load a link that reaches outside the state.
    juce::Random random (17);
    juce::XmlElement noise ("State");
    auto* modulations = noise.createNewChildElement ("Modulations");
    for (int i = 0; i < 500; ++i)
    {
        juce::MemoryBlock sourceBytes, destBytes;
        // Source and destination blocks of one element have equal length, at least 1 and at most
        // 18 bytes.
        for (int b = 0; b < 1 + random.nextInt (18); ++b)
        {
            const auto sourceByte = (juce::uint8) random.nextInt (256);
            const auto destByte = (juce::uint8) random.nextInt (256);
            sourceBytes.append (&sourceByte, 1);
            destBytes.append (&destByte, 1);
        }
        auto* m = modulations->createNewChildElement ("M");
        m->setAttribute ("source", sourceBytes.toBase64Encoding());
        m->setAttribute ("dest", destBytes.toBase64Encoding());
        // Both ends are drawn independently from -2 to 2, so many pairs arrive reversed. That
        // gives the ordering check after loading something to do.
        m->setAttribute ("rangeMin", random.nextDouble() * 4.0 - 2.0);
        m->setAttribute ("rangeMax", random.nextDouble() * 4.0 - 2.0);
    }
    routing().clear();
    routing().loadFromXml (noise);
    for (const auto& link : routing().getLinks())
    {
        // The noise may well yield no links at all, in which case this loop has nothing to check
        // and the load itself was the test.
        EXPECT_TRUE (link->isConnected());
        EXPECT_LE (link->getState().getRange().minimum, link->getState().getRange().maximum);
    }
    // Pushing every engine to 1.5, above the usual 0..1, gives any link that did load the chance
    // to send a bad value into a parameter before the attacks are read.
    for (auto& engineIndex : { 0, 1, 2, 3 })
        state.getEngine (engineIndex).getOutput().setValue (1.5f);
    for (int l = 0; l < QFState::numLayers; ++l)
        EXPECT_TRUE (std::isfinite (layer (l).attack.getValue()));
}
