/*
 * Checks that a layer can be copied into the manager's XML clipboard and pasted over another
 * layer. The fixture builds a distinctive layer 2, and the tests serialise layers or the whole
 * state in history mode and compare the strings, so equality covers whatever that mode writes.
 * Further tests cover the undo step, the callback lock during a paste, the touched flag and
 * indices out of range. The last two call the link functions directly on hand-made XML, first
 * filtering links as for a copy, then retargeting them as for a paste.
 */
#include "effects/QFEffectsStack.h"
#include "engine/QFSoundDescription.h"
#include "library/QFGroupManager.h"
#include "parameters/QFModulationDestDescriptor.h"
#include "processor/QFUndoHistory.h"
#include "support/RenderFixture.h"
#include "support/SampleFolder.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace
{
using Dest = QFModulationDestDescriptor;
using Kind = QFModulationDestDescriptor::Kind;

struct ClipboardFixture : ::testing::Test
{
    // Members are destroyed in reverse order, so the sample folder outlives the fixture whose
    // sounds refer to its files. The manager reference must stay below the fixture it is taken
    // from.
    SampleFolder samples;
    testsupport::RenderFixture fixture;
    QFManager& manager = fixture.manager();

    // Looks the layer up afresh on each call, because a paste puts a different object at the
    // index. Don't keep a reference across a paste.
    QFLayer& layer (int index) { return fixture.live().getLayer (index); }

    /** Layer 2 with two sounds, edited parameters, a volume and the group name of a touched layer. */
    void buildLayer2()
    {
        // The two sounds differ in file, number and root note: s0.wav with 100 and 50, then s1.wav
        // with 101 and 51.
        for (int i = 0; i < 2; ++i)
        {
            QFSoundDescription description;
            description.files.push_back (
                { qfl::File (samples.writeWav ("s" + juce::String (i) + ".wav", 1000, 44100.0).getFullPathName()),
                  100 + i });
            description.rootNote = 50 + i;
            layer (2).addSound (description, 0, 0, true);
        }
        layer (2).transpose.setStoredTyped (5);
        layer (2).release.setStoredTyped (0.5f);
        layer (2).getEffects().getVolumePanState().volume.setStoredTyped (0.4f);
        manager.getGroupManager().setGroupName (2, "Gpads");
    }

    juce::String layerDocument (int index)
    {
        // The tag is the same for every index, so the documents of two layers can be compared as
        // strings.
        juce::XmlElement element ("L");
        layer (index).saveToXml (element, QFSerializationMode::history);
        return element.toString();
    }

    juce::String stateDocument()
    {
        juce::XmlElement element ("history");
        manager.getState (element, QFSerializationMode::history);
        return element.toString();
    }
};

/** A "Modulations" element with one "M" per destination text (nullptr: no "dest" attribute). */
juce::XmlElement copiedLayerWithLinks (const std::vector<const char*>& destinations)
{
    // The attributes hold their own copies of the text, so the raw pointers need to last only
    // until this function returns.
    juce::XmlElement copied ("Layer");
    auto* modulations = copied.createNewChildElement ("Modulations");
    for (const auto* destination : destinations)
    {
        auto* link = modulations->createNewChildElement ("M");
        link->setAttribute ("src", "kept as it is");
        if (destination != nullptr)
            link->setAttribute ("dest", destination);
    }
    return copied;
}

// Needs a "Modulations" child, since the lookup is dereferenced unchecked. A link without a
// destination is listed as "(none)", which tells it apart from one with an empty text.
std::vector<juce::String> destinationsOf (const juce::XmlElement& copied)
{
    std::vector<juce::String> destinations;
    for (const auto* link : copied.getChildByName ("Modulations")->getChildIterator())
    {
        EXPECT_EQ (link->getStringAttribute ("src"), "kept as it is");
        destinations.push_back (link->getStringAttribute ("dest", "(none)"));
    }
    return destinations;
}
} // namespace

TEST_F (ClipboardFixture, PasteCopiesTheLayerIntoAnotherAsOneUndoStep)
{
    buildLayer2();
    manager.copyLayer (2);
    ASSERT_NE (manager.layerClipboard, nullptr);
    EXPECT_EQ (manager.layerClipboard->getStringAttribute ("group-name"), "Gpads");
    EXPECT_EQ (manager.layerClipboard->getIntAttribute ("touched"), 1);

    const auto before = stateDocument();
    const auto copied = layerDocument (2);
    // Used just for its address. The replaced layer is still held while it fades, so the new one
    // can't reuse that address.
    auto* oldLayer3 = &layer (3);

    manager.pasteLayer (3);
    EXPECT_NE (&layer (3), oldLayer3);
    EXPECT_TRUE (fixture.live().hasRemovedLayers()) << "the old layer fades out";
    EXPECT_EQ (layerDocument (3), copied);
    EXPECT_EQ (layerDocument (2), copied) << "the source stays as it was";
    EXPECT_EQ (manager.getGroupManager().getGroupName (3), "Gpads");
    EXPECT_TRUE (layer (3).touched);
    EXPECT_EQ (layer (3).getIndex(), 3);

    // Layer contents and group name together must cost a single step, and undoing it must restore
    // the whole state, not layer 3 alone.
    EXPECT_EQ (manager.getUndoHistory().getNumUndoSteps(), 1);
    manager.getUndoHistory().undo();
    EXPECT_EQ (stateDocument(), before);

    // The clipboard survives the swap and pastes again.
    manager.pasteLayer (0);
    EXPECT_EQ (layerDocument (0), copied);
}

/** At each notice it gets, asks whether another thread (the audio thread) could take the
    processor's callback lock at that moment. */
struct CallbackLockProbe : QFManager::Listener, QFGroupManager::Listener
{
    explicit CallbackLockProbe (const juce::CriticalSection& l) : lock (l) {}

    void stateAboutToChange() override { probe ("before the swap"); }
    void stateChanged() override { probe ("after the swap"); }
    void groupChanged (const juce::String&) override { probe ("while the layer loads"); }

    void probe (const char* when)
    {
        // The attempt needs another thread because the lock is re-entrant: tryEnter would succeed
        // on a thread that already holds it. Waiting for the result keeps the notifying thread
        // inside its callback meanwhile, and leaves the two vectors to that thread alone.
        const auto free = std::async (std::launch::async,
                                      [this]
                                      {
                                          if (! lock.tryEnter())
                                              return false;
                                          lock.exit();
                                          return true;
                                      })
                              .get();
        (free ? freeAt : heldAt).push_back (when);
    }

    const juce::CriticalSection& lock;
    std::vector<std::string> freeAt, heldAt;
};

TEST_F (ClipboardFixture, PasteLoadsAndNotifiesWithoutHoldingTheCallbackLock)
{
    buildLayer2();
    manager.copyLayer (2);
    CallbackLockProbe probe (manager.getCallbackLock());
    manager.listeners.add (&probe);
    manager.getGroupManager().listeners.add (&probe);

    manager.pasteLayer (0);
    // The probe is a local and the manager outlives it, so it has to leave both lists before the
    // test returns.
    manager.getGroupManager().listeners.remove (&probe);
    manager.listeners.remove (&probe);

    EXPECT_EQ (layerDocument (0), layerDocument (2));
    EXPECT_EQ (probe.heldAt, std::vector<std::string> {});
    // The exact list also proves that the notices came, once each and in this order. An empty
    // heldAt alone would pass if none had been sent.
    EXPECT_EQ (probe.freeAt,
               (std::vector<std::string> { "before the swap", "while the layer loads", "after the swap" }));
}

TEST_F (ClipboardFixture, PasteKeepsTheCopiedTouchedFlag)
{
    buildLayer2();
    // Cleared after building and before copying, so the clipboard records an untouched layer that
    // nevertheless has sounds. Loading those sounds in the paste must not turn the flag on.
    layer (2).touched = false; // the sounds are the group's own
    manager.copyLayer (2);
    manager.pasteLayer (1);

    EXPECT_EQ (layer (1).sounds.size(), 2u) << "the clipboard carries the sounds all the same";
    EXPECT_FALSE (layer (1).touched);
    EXPECT_EQ (manager.getGroupManager().getGroupName (1), "Gpads");
}

TEST_F (ClipboardFixture, NothingHappensWithoutACopyOrOutsideTheLayers)
{
    const auto* live = &fixture.live();
    auto* layer0 = &layer (0);
    // Nothing has been copied yet, so this paste has an empty clipboard.
    manager.pasteLayer (0);
    EXPECT_EQ (&layer (0), layer0);
    EXPECT_EQ (manager.getUndoHistory().getNumUndoSteps(), 0) << "no undo step";

    // The nearest indices on either side of the layers 0 to 3.
    for (int outside : { -1, 4 })
    {
        manager.copyLayer (outside);
        EXPECT_EQ (manager.layerClipboard, nullptr) << outside;
    }

    // A valid copy fills the clipboard, so the pastes below can be refused only for their target
    // index.
    manager.copyLayer (0);
    for (int outside : { -1, 4 })
        manager.pasteLayer (outside);
    EXPECT_EQ (&fixture.live(), live);
    EXPECT_EQ (&layer (0), layer0);
    EXPECT_EQ (manager.getUndoHistory().getNumUndoSteps(), 0);
}

TEST (LayerClipboardLinks, CopyKeepsTheLinksOfTheCopiedLayerOnly)
{
    // Both layer effects share this hash and their other arguments, so the layer number alone
    // decides which is kept.
    constexpr juce::int64 hash = 0x1234567890ll;
    const auto volume2 = Dest::layerParameter (Kind::layerVolume, 2).toString();
    const auto attack0 = Dest::layerParameter (Kind::layerAttack, 0).toString();
    const auto effect2 = Dest::layerEffect (2, 1, QFEffectType::delay, hash).toString();
    const auto effect3 = Dest::layerEffect (3, 1, QFEffectType::delay, hash).toString();
    const auto masterVolume = Dest::masterVolume().toString();
    const auto masterEffect = Dest::masterEffect (0, QFEffectType::reverb, hash).toString();

    auto copied =
        copiedLayerWithLinks ({ volume2.toRawUTF8(), attack0.toRawUTF8(), masterVolume.toRawUTF8(), effect2.toRawUTF8(),
                                "not a destination", nullptr, effect3.toRawUTF8(), masterEffect.toRawUTF8() });
    QFManager::keepModulationsOfLayer (copied, 2);
    // Of eight links two remain, in their original order. Those of layers 0 and 3, the master
    // ones, the unreadable text and the link with no destination are dropped.
    EXPECT_EQ (destinationsOf (copied), (std::vector<juce::String> { volume2, effect2 }));
}

TEST (LayerClipboardLinks, PasteMovesLayerLinksOntoTheTargetLayer)
{
    constexpr juce::int64 hash = 0x1234567890ll;
    // The master effect is given 2, the same number as the source layer, to show that retargeting
    // leaves it alone.
    const auto masterVolume = Dest::masterVolume().toString();
    const auto masterEffect = Dest::masterEffect (2, QFEffectType::eq, hash).toString();

    // The temporary strings behind these pointers live until the end of the full expression, by
    // which time the call has copied them.
    auto copied =
        copiedLayerWithLinks ({ Dest::layerParameter (Kind::layerRelease, 2).toString().toRawUTF8(),
                                Dest::layerEffect (2, 3, QFEffectType::filter, hash).toString().toRawUTF8(),
                                masterVolume.toRawUTF8(), masterEffect.toRawUTF8(), "not a destination", nullptr });
    QFManager::retargetModulations (copied, 3);

    // Only the layer changes: the effect at (2, 3) becomes (3, 3). Unlike the filter for copying,
    // retargeting keeps links it can't read, in place and unaltered.
    EXPECT_EQ (destinationsOf (copied),
               (std::vector<juce::String> { Dest::layerParameter (Kind::layerRelease, 3).toString(),
                                            Dest::layerEffect (3, 3, QFEffectType::filter, hash).toString(),
                                            masterVolume, masterEffect, "not a destination", "(none)" }));

    // With no "Modulations" child both functions must do nothing, and must not create one.
    juce::XmlElement withoutLinks ("Layer");
    QFManager::retargetModulations (withoutLinks, 1);
    QFManager::keepModulationsOfLayer (withoutLinks, 1);
    EXPECT_EQ (withoutLinks.getNumChildElements(), 0);
}
