/*
 * Drives a layer's sound list operations the way an editor would: select sounds, call one
 * operation, then check the sounds, the notices sent, the voices still playing and the file
 * handles still open. The first tests need no playing notes and pin down limits and index changes,
 * several of them through tables of cases. The later ones edit sounds while they play: one holds a
 * note's start on a worker thread and checks that the edit waits for it, and the last three edit
 * while another thread renders. Selection and applyToAll live in the operations object and last
 * from call to call, so each step depends on the ones before it.
 */
#include "engine/QFSamplerVoiceMPE.h"
#include "engine/QFShifterStartBudget.h"
#include "engine/QFSoundFilePool.h"
#include "model/QFLayerSoundListOperations.h"
#include "model/QFMPESynthesiser.h"
#include "platform/QFShifterKit.h"
#include "processor/QFProcessor.h"
#include "support/PlayingFixture.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using testsupport::PlayingFixture;

namespace
{
// Counts each kind of notice by itself, so a test can show that an operation told its listeners
// once and not once for each sound.
struct OperationNotices : QFLayerSoundListOperations::Listener
{
    int selection = 0, sounds = 0, mapping = 0;
    void selectionChanged() override { ++selection; }
    void soundsChanged() override { ++sounds; }
    void mappingChanged() override { ++mapping; }
};

struct LayerNotices : QFLayer::Listener
{
    int group = 0, soundList = 0;
    void groupChanged() override { ++group; }
    void soundListChanged() override { ++soundList; }
};

/** A live layer with its operations, and counters of what they tell. */
struct SoundList : ::testing::Test
{
    PlayingFixture fixture;
    // These references are bound through fixture and must stay declared after it.
    QFLayer& layer = fixture.layer();
    QFLayerSoundListOperations& operations = layer.getSoundListOperations();
    OperationNotices notices;
    LayerNotices layerNotices;

    SoundList()
    {
        operations.listeners.add (&notices);
        layer.listeners.add (&layerNotices);
    }
    // The counters are declared after the fixture and so die before it. They leave both listener
    // lists here, while all of them still exist.
    ~SoundList() override
    {
        operations.listeners.remove (&notices);
        layer.listeners.remove (&layerNotices);
    }

    // The root is set to the lowest key of the range, so a test that moves keys can tell whether
    // the root followed. The layer owns the sound, and the reference ends with its removal.
    QFSamplerSound& add (juce::Range<int> keys, juce::Range<int> velocities = { 0, 127 }, int roundRobinLayer = 0)
    {
        auto description = PlayingFixture::describe (fixture.constant (0.25f, 4096), keys, keys.getStart());
        description.velocityRange = velocities;
        return fixture.addSound (description, 0, roundRobinLayer);
    }

    /** A sound with several sample entries, told apart by their tempos 100, 101, ... */
    QFSamplerSound& addWithEntries (int count, juce::Range<int> keys = { 0, 127 })
    {
        auto description = PlayingFixture::describe (fixture.constant (0.25f, 4096), keys, 60);
        // The description arrives with one file already in it. Without this line the sound would
        // have one entry too many, and index i would no longer match tempo 100 + i.
        description.files.clear();
        for (int i = 0; i < count; ++i)
            description.files.push_back ({ qfl::File (fixture.constant (0.25f, 4096).getFullPathName()), 100 + i });
        return fixture.addSound (description);
    }

    QFSoundFilePool& pool() { return fixture.rendering.manager().getSoundFilePool(); }
};

// Lists the entries by tempo, in order, so one comparison shows both which entries are left and
// how they are arranged.
std::vector<int> tempos (const QFSamplerSound& sound)
{
    std::vector<int> result;
    for (const auto& entry : sound.entries)
        result.push_back (entry.bpm);
    return result;
}
} // namespace

//==================================================================================================
TEST_F (SoundList, SelectionOperationsTellTheirListeners)
{
    auto& a = add ({ 40, 50 });
    auto& b = add ({ 50, 60 });
    EXPECT_TRUE (operations.addToSelection (&a));
    EXPECT_FALSE (operations.addToSelection (&a));
    EXPECT_TRUE (operations.addToSelection (&b));
    EXPECT_EQ (operations.selection.size(), 2u);
    operations.selectOnly (&b);
    EXPECT_EQ (operations.getFirstSelectedSound(), &b);
    operations.clearSelection();
    EXPECT_EQ (operations.getFirstSelectedSound(), nullptr);
    // Five calls above, five notices. Only the sum is checked, so the test does not say which call
    // raised which notice.
    EXPECT_EQ (notices.selection, 5);
}

TEST_F (SoundList, ApplyToAllReachesEverySoundWithoutASelection)
{
    auto& a = add ({ 40, 50 });
    auto& b = add ({ 50, 60 });
    operations.clearSelection();
    operations.setVolume (70); // nothing selected, not applying to all: nothing happens
    EXPECT_EQ (a.volume.load(), 100);
    EXPECT_EQ (notices.sounds, 0);
    EXPECT_EQ (layerNotices.group, 0);

    // One call changes both sounds but gives one notice of each kind. The counts were 0 before it,
    // because the refused call told nobody.
    operations.applyToAll = true;
    operations.setVolume (50);
    EXPECT_EQ (a.volume.load(), 50);
    EXPECT_EQ (b.volume.load(), 50);
    EXPECT_EQ (notices.sounds, 1);
    EXPECT_EQ (layerNotices.group, 1);
    EXPECT_TRUE (layer.touched);

    operations.applyToAll = false;
    // With applyToAll off again, only the selected sound may change. The second sound keeps its
    // pan of 0 and is the comparison.
    operations.selectOnly (&a);
    operations.setPan (-0.5f);
    operations.setTune (3);
    EXPECT_EQ (a.pan.load(), -0.5f);
    EXPECT_EQ (b.pan.load(), 0.0f);
    EXPECT_EQ (a.tune.load(), 3);
}

TEST_F (SoundList, PropertyOperationsKeepTheSoundsLimits)
{
    auto& sound = add ({ 48, 72 });
    operations.selectOnly (&sound);

    // The two ends have to stay at least 10 apart: 127 - 118 = 9 is refused, 127 - 117 = 10 is
    // taken. A refused value leaves the old range as it was and is not moved to the nearest one
    // allowed.
    operations.setMappedVelocityMin (118); // within 9 of the end 127: refused
    EXPECT_EQ (sound.velocityRange.load(), juce::Range<int> (0, 127));
    operations.setMappedVelocityMin (117);
    EXPECT_EQ (sound.velocityRange.load(), juce::Range<int> (117, 127));
    operations.setMappedVelocityMax (126); // within 9 of the start 117: refused
    EXPECT_EQ (sound.velocityRange.load(), juce::Range<int> (117, 127));
    // The start has to come down first. With the start still at 117, an end of 10 would lie below
    // it; with the start at 0 the width is 10 - 0 = 10, the smallest allowed.
    operations.setMappedVelocityMin (0);
    operations.setMappedVelocityMax (10);
    EXPECT_EQ (sound.velocityRange.load(), juce::Range<int> (0, 10));
    EXPECT_EQ (notices.mapping, 5) << "a refused range still refreshes the mapping";

    operations.setSoundRangeMin (80); // the end is raised to 80: an empty range is refused
    EXPECT_EQ (sound.keyRange.load(), juce::Range<int> (48, 72));
    operations.setSoundRangeMin (40);
    EXPECT_EQ (sound.keyRange.load(), juce::Range<int> (40, 72));
    operations.setSoundRangeMax (100);
    EXPECT_EQ (sound.keyRange.load(), juce::Range<int> (40, 100));

    // Unlike the ranges, speed and crossfade are held at their limit: 10 and 0.9 are too large and
    // give the maximum, not the old value.
    operations.setSpeedFactor (10.0f);
    EXPECT_EQ (sound.speedFactor.load(), QFSamplerSound::maxSpeedFactor);
    operations.setLoopCrossfade (0.9f);
    EXPECT_EQ (sound.loopCrossfade.load(), QFSamplerSound::maxLoopCrossfade);
    operations.setRepitchMode (QFRepitchMode::repitch);
    EXPECT_EQ (sound.repitchMode.load(), QFRepitchMode::repitch);
}

TEST_F (SoundList, RepitchIsRefusedForARecordingLongerThanAMinute)
{
    // 61 seconds at this rate make 488000 frames. The limit has to count time by the file's own
    // rate: at 44100 the same frames would last about 11 seconds and repitch would be allowed.
    constexpr double rate = 8000.0; // keeps the file small
    auto description =
        PlayingFixture::describe (fixture.samples.writeConstant ("long.wav", 0.1f, (int) (61 * rate), rate), { 0, 127 },
                                  60);
    auto& sound = fixture.addSound (description);
    operations.selectOnly (&sound);
    operations.setRepitchMode (QFRepitchMode::repitch);
    EXPECT_EQ (sound.repitchMode.load(), QFRepitchMode::legacy);
}

TEST_F (SoundList, RelativeLoopPointsSnapToWholeBeatsWithLoopSync)
{
    // Eight beats at 120 (22050 samples each).
    auto description = PlayingFixture::describe (fixture.constant (0.1f, 8 * 22050), { 0, 127 }, 60);
    auto& sound = fixture.addSound (description);
    operations.selectOnly (&sound);

    operations.setStartLoopPositionRel (0.3f); // no loop sync: the fraction as it is
    EXPECT_FLOAT_EQ (sound.loopStart.load(), 0.3f);

    // The switch changes what the two positions mean as well as where they may stand, so it has to
    // be set before the next two calls.
    operations.setLoopPositionSync (true);
    ASSERT_TRUE (sound.loopSync.load());
    operations.setStartLoopPositionRel (0.3f); // beat 2.4
    operations.setEndLoopPositionRel (0.8f);   // beat 6.4
    // With sync on, the stored value is the beat number divided by 100 and no longer a fraction of
    // the length. 0.3 of eight beats is 2.4, which snaps to beat 2 and is stored as 0.02; 0.8
    // gives 6.4, so beat 6 and 0.06. As a fraction, beat 2 would have been 0.25.
    EXPECT_FLOAT_EQ (sound.loopStart.load(), 0.02f);
    EXPECT_FLOAT_EQ (sound.loopEnd.load(), 0.06f);
}

TEST_F (SoundList, SetBpmChangesTheSelectedEntryOnly)
{
    auto& sound = addWithEntries (3);
    // The entry to change is the one the sound has selected, here index 1 with tempo 101. Its
    // neighbours keep 100 and 102.
    sound.selectedSample = 1;
    operations.selectOnly (&sound);
    operations.setBPM (90);
    EXPECT_EQ (tempos (sound), (std::vector<int> { 100, 90, 102 }));
}

//==================================================================================================
TEST_F (SoundList, MoveBlockEdges)
{
    struct Case
    {
        const char* name;
        juce::Range<int> keys, velocities;
        // Both deltas count downwards: a positive one lowers the range and a negative one raises
        // it. A key delta of 2 takes { 48, 60 } to { 46, 58 }.
        int keyDelta, velocityDelta;
        juce::Range<int> expectedKeys, expectedVelocities;
    };
    // A move that would leave 0 to 127 is dropped whole, not cut short. Velocities { 100, 127 }
    // raised by 10 would end at 137, so they stay; { 50, 70 } lowered by 50 starts exactly at 0
    // and is allowed.
    const Case cases[] = {
        { "down two keys", { 48, 60 }, { 0, 127 }, 2, 0, { 46, 58 }, { 0, 127 } },
        { "up two keys", { 48, 60 }, { 0, 127 }, -2, 0, { 50, 62 }, { 0, 127 } },
        { "start 1 cannot go down 2", { 1, 10 }, { 0, 127 }, 2, 0, { 1, 10 }, { 0, 127 } },
        { "end 126 cannot go up 2", { 100, 126 }, { 0, 127 }, -2, 0, { 100, 126 }, { 0, 127 } },
        { "end 125 goes up to 127", { 100, 125 }, { 0, 127 }, -2, 0, { 102, 127 }, { 0, 127 } },
        { "velocity up", { 48, 60 }, { 30, 60 }, 0, -10, { 48, 60 }, { 40, 70 } },
        { "velocity down", { 48, 60 }, { 30, 60 }, 0, 10, { 48, 60 }, { 20, 50 } },
        { "top edge keeps the height", { 48, 60 }, { 100, 127 }, 0, -10, { 48, 60 }, { 100, 127 } },
        { "bottom edge keeps the height", { 48, 60 }, { 0, 20 }, 0, 5, { 48, 60 }, { 0, 20 } },
        { "a far move keeps the width", { 48, 60 }, { 0, 20 }, 0, -50, { 48, 60 }, { 50, 70 } },
        { "a far move down keeps the width", { 48, 60 }, { 50, 70 }, 0, 50, { 48, 60 }, { 0, 20 } },
    };
    for (const auto& c : cases)
    {
        // The sounds of earlier rows stay in the layer. Selecting only the new one keeps them out
        // of the move, and the notices are compared with a count taken in this row.
        auto& sound = add (c.keys, c.velocities);
        // The root is copied before the move, because the sound's own value changes. It follows
        // the keys by the same delta, from 48 to 46 in the first row, and stays put when the keys
        // were blocked or only the velocities moved.
        const int root = sound.rootNote;
        operations.selectOnly (&sound);
        const int mappingBefore = notices.mapping;

        operations.moveSelectedSounds (c.keyDelta, c.velocityDelta);
        EXPECT_EQ (sound.keyRange.load(), c.expectedKeys) << c.name;
        EXPECT_EQ (sound.velocityRange.load(), c.expectedVelocities) << c.name;
        const bool keysMoved = c.expectedKeys != c.keys;
        EXPECT_EQ (sound.rootNote.load(), keysMoved ? root - c.keyDelta : root) << c.name;
        EXPECT_EQ (notices.mapping, mappingBefore + 1) << c.name << ": a blocked move still refreshes";
    }
}

TEST_F (SoundList, MovingABlockMovesItsSoundsTogether)
{
    // Together the two sounds span velocities 0 to 127, so no velocity move fits, though the upper
    // sound alone could go down by 10. Keys and velocities are judged separately: the keys still
    // go up by 5.
    auto& low = add ({ 40, 50 }, { 0, 63 });
    auto& high = add ({ 50, 60 }, { 64, 127 });
    auto& other = add ({ 2, 5 });
    operations.selectOnly (&low);
    operations.addToSelection (&high);

    operations.moveSelectedSounds (-5, 10); // the block spans all velocities: they stay
    EXPECT_EQ (low.keyRange.load(), juce::Range<int> (45, 55));
    EXPECT_EQ (high.keyRange.load(), juce::Range<int> (55, 65));
    EXPECT_EQ (low.velocityRange.load(), juce::Range<int> (0, 63));
    EXPECT_EQ (high.velocityRange.load(), juce::Range<int> (64, 127));

    operations.selectOnly (&other);
    operations.addToSelection (&low);
    operations.moveSelectedSounds (3, 0); // other would start at -1: the block keeps its keys
    EXPECT_EQ (other.keyRange.load(), juce::Range<int> (2, 5));
    // Alone, this sound could have gone down to { 42, 52 }. It stays because the limit is checked
    // for the block as a whole, which keeps the distances between selected sounds.
    EXPECT_EQ (low.keyRange.load(), juce::Range<int> (45, 55));
}

TEST_F (SoundList, MovingScrollsTheVisibleKeys)
{
    struct Case
    {
        juce::Range<int> keys;
        int keyDelta;
        int expectedStart, expectedEnd;
    };
    // The view starts as 39 to 86, as the last row shows, and is 47 wide. In the first row the
    // block goes down to 37, so the view becomes 37 to 84. In the second it goes up and ends at
    // 89, so the view starts at 89 - 47 = 42. In the third the block is 80 wide, more than the
    // view, and the view takes its bounds.
    const Case cases[] = {
        { { 41, 50 }, 4, 37, 84 },   // moved below the visible start: the view follows, same width
        { { 80, 86 }, -3, 42, 89 },  // moved above the visible end
        { { 20, 100 }, 0, 20, 100 }, // sticking out on both sides: the view takes the block
        { { 50, 60 }, 1, 39, 86 },   // inside: the view stays
    };
    for (const auto& c : cases)
    {
        // An earlier row may have scrolled the view, so each row starts again from the default.
        layer.visibleKeyStart = QFLayer::defaultVisibleKeyStart;
        layer.visibleKeyEnd = QFLayer::defaultVisibleKeyEnd;
        operations.selectOnly (&add (c.keys));
        operations.moveSelectedSounds (c.keyDelta, 0);
        EXPECT_EQ (layer.visibleKeyStart, c.expectedStart) << c.keys.getStart();
        EXPECT_EQ (layer.visibleKeyEnd, c.expectedEnd) << c.keys.getStart();
    }
}

//==================================================================================================
TEST_F (SoundList, MappingAcrossTheKeyboardKeepsOtherRoundRobinLayers)
{
    layer.roundRobinLayers = 2;
    auto& selected = add ({ 40, 50 });
    add ({ 50, 60 });
    // This sound has the same keys as the one before it and differs only in its round robin layer.
    // That alone must decide which of the two survives the mapping.
    auto& otherLayer = add ({ 50, 60 }, { 0, 127 }, 1);

    operations.selectOnly (&selected);
    operations.addToSelection (&otherLayer);
    operations.mapSelectedSoundAcrossKeyboard(); // two selected: refused
    EXPECT_EQ (layer.sounds.size(), 3u);
    EXPECT_EQ (layerNotices.soundList, 0);

    // A voice has to be playing before the mapping, or the check that no voice is left would prove
    // nothing.
    fixture.play (PlayingFixture::noteOn (45), 256);
    ASSERT_EQ (fixture.activeVoices(), 1);
    operations.selectOnly (&selected);
    operations.mapSelectedSoundAcrossKeyboard();
    ASSERT_EQ (layer.sounds.size(), 2u);
    EXPECT_EQ (layer.sounds[0].get(), &selected);
    EXPECT_EQ (layer.sounds[1].get(), &otherLayer);
    EXPECT_EQ (selected.keyRange.load(), juce::Range<int> (0, 127));
    EXPECT_EQ (fixture.activeVoices(), 0) << "every voice stops at once";
    EXPECT_EQ (layerNotices.soundList, 1);
    EXPECT_EQ (layerNotices.group, 1);
    // One handle for each of the two sounds that are left: the removed sound gave its file back.
    EXPECT_EQ (pool().getNumHandles(), 2);
}

TEST_F (SoundList, RemovingSoundsStopsTheirVoicesAndGivesBackTheirFiles)
{
    auto& a = add ({ 40, 50 });
    auto& b = add ({ 50, 60 });
    auto& c = add ({ 60, 70 });
    // Key 45 plays the first sound and 65 the third. One voice therefore belongs to a sound that
    // is about to go and one to a sound that stays.
    fixture.play (PlayingFixture::noteOn (45), 256);
    fixture.play (PlayingFixture::noteOn (65), 256);
    ASSERT_EQ (fixture.activeVoices(), 2);

    operations.selectOnly (&a);
    operations.addToSelection (&b);
    // Selecting has already sent notices, so the count is taken here and only the removal is
    // measured.
    const int selectionNotices = notices.selection;
    operations.removeSelectedSounds();
    ASSERT_EQ (layer.sounds.size(), 1u);
    EXPECT_EQ (layer.sounds[0].get(), &c);
    EXPECT_TRUE (operations.selection.empty());
    EXPECT_EQ (notices.selection, selectionNotices) << "the selection is emptied without a notice";
    // Only the voices of removed sounds may stop; the voice of the third plays on.
    EXPECT_EQ (fixture.soundingSounds(), (std::vector<const QFSamplerSound*> { &c }));
    EXPECT_EQ (pool().getNumHandles(), 1);
    EXPECT_EQ (layerNotices.soundList, 1);

    operations.removeSelectedSounds(); // nothing selected
    EXPECT_EQ (layer.sounds.size(), 1u);
    EXPECT_EQ (layerNotices.soundList, 1);
}

//==================================================================================================
TEST_F (SoundList, RemovingASampleEntryKeepsTheSelectedAndPlayingEntriesValid)
{
    struct Case
    {
        int selected, playing, removed;
        int expectedSelected, expectedPlaying;
        std::vector<int> expectedTempos;
    };
    // An index above the removed entry drops by one, so it still means the same entry: removing 0
    // takes index 2 to 1, still tempo 102. An index equal to the removed one stays and now means
    // the next entry. If there is no next entry, the two differ: the selection falls back to the
    // new last entry, 1, and the playing index starts again at 0.
    const Case cases[] = {
        { 2, 2, 0, 1, 1, { 101, 102 } }, // later entries move down, and so do the indices
        { 0, 0, 2, 0, 0, { 100, 101 } },
        { 1, 1, 1, 1, 1, { 100, 102 } }, // the removed entry hands over to its successor
        { 2, 2, 2, 1, 0, { 100, 101 } }, // the last one removed: the next note plays the first
        { 0, 1, 0, 0, 0, { 101, 102 } },
    };
    for (const auto& c : cases)
    {
        auto& sound = addWithEntries (3);
        sound.selectedSample = c.selected;
        sound.playingSample = c.playing;
        operations.selectOnly (&sound);
        // Sounds of earlier rows still hold their files, so only the difference from this count
        // says anything about the removal.
        const int handles = pool().getNumHandles();

        operations.removeSampleFromSelectedSound (c.removed);
        EXPECT_EQ (tempos (sound), c.expectedTempos) << "removing " << c.removed;
        EXPECT_EQ (sound.selectedSample.load(), c.expectedSelected) << "removing " << c.removed;
        EXPECT_EQ (sound.playingSample.load(), c.expectedPlaying) << "removing " << c.removed;
        EXPECT_EQ (pool().getNumHandles(), handles - 1) << "the entry's file goes back to the pool";
    }
}

TEST_F (SoundList, ASoundKeepsItsLastEntry)
{
    auto& sound = addWithEntries (2);
    operations.selectOnly (&sound);
    operations.removeSampleFromSelectedSound (2); // no such entry
    operations.removeSampleFromSelectedSound (-1);
    EXPECT_EQ (sound.entries.size(), 2u);
    // The first removal leaves one entry, with tempo 101, and the second is refused because a
    // sound needs at least one. The single group notice at the end shows that, of the four calls,
    // only one changed the sound.
    operations.removeSampleFromSelectedSound (0);
    operations.removeSampleFromSelectedSound (0);
    EXPECT_EQ (tempos (sound), (std::vector<int> { 101 }));
    EXPECT_EQ (layerNotices.group, 1);
}

TEST_F (SoundList, RemovingAnEntryStopsTheVoicesOfItsSound)
{
    // The key ranges meet at 70 without sharing a key, so notes 60 and 75 each start a voice on a
    // different sound.
    auto& sound = addWithEntries (3, { 50, 70 });
    auto& other = add ({ 70, 80 });
    fixture.play (PlayingFixture::noteOn (60), 256);
    fixture.play (PlayingFixture::noteOn (75), 256);
    ASSERT_EQ (fixture.activeVoices(), 2);

    operations.selectOnly (&sound);
    operations.removeSampleFromSelectedSound (1);
    // The sound still has two entries, yet its voice has to stop, because taking out an entry
    // moves the ones behind it. The other sound's voice goes on.
    EXPECT_EQ (fixture.soundingSounds(), (std::vector<const QFSamplerSound*> { &other }));
}

TEST_F (SoundList, AddingASampleEntrySelectsIt)
{
    auto& sound = addWithEntries (1);
    // No file of this name was written and the test has not selected a sound yet, so neither the
    // entries nor the notices may change.
    operations.addSampleToSelectedSound (
        qfl::File (fixture.samples.getFolder().getChildFile ("missing.wav").getFullPathName()));
    EXPECT_EQ (sound.entries.size(), 1u);
    EXPECT_EQ (layerNotices.group, 0);

    operations.selectOnly (&sound);
    // The file name carries the tempo to be found. The description's own tempo plays no part here,
    // since the operation receives nothing but the file.
    const auto file = fixture.samples.writeConstant ("Loop-90-Amin.wav", 0.1f, 4096, PlayingFixture::sampleRate);
    operations.addSampleToSelectedSound (qfl::File (file.getFullPathName()));
    ASSERT_EQ (sound.entries.size(), 2u);
    EXPECT_EQ (sound.entries[1].bpm.load(), 90) << "the tempo is guessed from the name";
    EXPECT_EQ (sound.selectedSample.load(), 1);
    EXPECT_EQ (layerNotices.group, 1);
    EXPECT_TRUE (layer.touched);
}

//==================================================================================================
namespace
{
/** While it lives, a shifted note's start on a start worker stops before it reads the sound, until
    release: the pitch the worker sends the kit first waits there. */
class ShiftedStartHold
{
public:
    // The state is shared by all holds, so the flags of the last one are cleared before the
    // observer is installed; from then on a worker may call it at once.
    ShiftedStartHold()
    {
        auto& s = state();
        s.held = false;
        s.released = false;
        s.testThread = std::this_thread::get_id();
        ztxSetCallObserver (&ShiftedStartHold::observe, &s);
    }
    // The order matters. Waiting workers are let go, then the observer is removed so that no new
    // call begins to wait, then the destructor waits until none is left inside. Otherwise the next
    // hold could set released back to false under a worker that is still looping and keep it
    // there.
    ~ShiftedStartHold()
    {
        release();
        ztxSetCallObserver (nullptr, nullptr);
        testsupport::waitFor ([] { return state().holding.load() == 0; });
    }

    bool waitUntilHeld() const
    {
        return testsupport::waitFor ([] { return state().held.load(); });
    }
    void release() { state().released = true; }
    bool isReleased() const { return state().released; }

private:
    struct State
    {
        // held records that a worker has arrived and stays true after it leaves. holding counts
        // the workers inside the loop at this moment, which is what the destructor has to wait
        // for.
        std::atomic<bool> held { false }, released { false };
        std::atomic<int> holding { 0 };
        std::thread::id testThread;
    };
    /** Outlives every observer call, even one still returning after the hold ended. */
    static State& state()
    {
        // A static inside the function is made once and lasts until the program ends, so the
        // pointer given to the kit does not dangle when a hold is destroyed.
        static State instance;
        return instance;
    }

    static void observe (const ztxCall* call, void* user)
    {
        auto& s = *static_cast<State*> (user);
        // Every other call returns at once. The test's own thread has to be let through as well:
        // it would wait here for a release that the test could no longer give.
        if (call->kind != ztxCallSetProperty || call->property != ztxPropertyPitch
            || std::this_thread::get_id() == s.testThread)
            return;
        ++s.holding;
        s.held = true;
        // The limit ends the wait even if nobody calls release, so a failing test finishes and
        // does not hang.
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (! s.released && std::chrono::steady_clock::now() < giveUpAt)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        --s.holding;
    }
};
} // namespace

TEST_F (SoundList, EntriesChangeOnlyOnceTheShiftedStartsReadingThemHaveEnded)
{
    // Each sound starts with two entries, one from the description and one added below. Adding
    // therefore gives 3, and removing either one gives 1.
    struct Case
    {
        const char* name;
        std::function<void (QFLayerSoundListOperations&, const juce::File&)> change;
        size_t entriesAfter;
    };
    const Case cases[] = {
        { "adding an entry",
          [] (auto& ops, const auto& file) { ops.addSampleToSelectedSound (qfl::File (file.getFullPathName())); }, 3 },
        { "removing the last entry", [] (auto& ops, const auto&) { ops.removeSampleFromSelectedSound (1); }, 1 },
        { "removing the first entry", [] (auto& ops, const auto&) { ops.removeSampleFromSelectedSound (0); }, 1 },
    };
    // Long enough for a change that does not wait for the start to return well before the release.
    constexpr auto holdTime = std::chrono::milliseconds (300);
    // Only in real time does a start leave the audio thread for a worker.
    fixture.rendering.manager().getSoundFilePool().setWaitsForMissingBlocks (false);

    for (const auto& c : cases)
    {
        auto description = PlayingFixture::describe (fixture.constant (0.25f), { 0, 127 }, 60);
        // Only in this mode is the note's start a shifted one, which sends the pitch that the hold
        // waits for.
        description.repitchMode = QFRepitchMode::repitch;
        description.files.push_back ({ qfl::File (fixture.constant (0.25f).getFullPathName()), 120 });
        auto& sound = fixture.addSound (description);
        operations.selectOnly (&sound);
        const auto added = fixture.constant (0.25f);

        ShiftedStartHold hold;
        // An octave up, so that the start sends its pitch; shorter than the start's lateness. The
        // block has no time for the start, which goes to a worker.
        QFShifterStartBudget::setBlocksFullForTests (true);
        fixture.play (PlayingFixture::noteOn (72), 64);
        // The budget switch is not tied to this sound or layer, so it is put back right after the
        // block that needed it.
        QFShifterStartBudget::setBlocksFullForTests (false);
        // The change may only begin once a worker is known to be inside the start; before that
        // there would be nothing to wait for and the test could pass without testing anything. The
        // check stands before the second thread is made, so leaving the test here leaves no thread
        // unjoined.
        ASSERT_TRUE (hold.waitUntilHeld()) << c.name << ": positive control, a worker runs the start";

        // The release has to come from another thread, because the test's own thread is expected
        // to be blocked inside the change until it happens.
        std::thread releaser (
            [&hold, holdTime]
            {
                std::this_thread::sleep_for (holdTime);
                hold.release();
            });
        c.change (operations, added);
        // This is read directly after the change returns. If the change waited, the release has
        // already happened and the value is true; a change that did not wait would be back within
        // the hold time and read false. Reading it after the join would always give true.
        const bool startEndedFirst = hold.isReleased();
        releaser.join();

        EXPECT_TRUE (startEndedFirst) << c.name << ": the entries changed while a start read them";
        EXPECT_EQ (sound.entries.size(), c.entriesAfter) << c.name;
        // Removes the sound that is still selected, so the next case's note does not also start
        // this one.
        operations.removeSelectedSounds();
    }
}

//==================================================================================================
namespace
{
/** The live layer plays on an audio thread, under the callback lock as a host holds it, while the
    message thread removes sample entries and sounds that it is playing. Run under AddressSanitizer:
    a voice (or, in repitch mode, a note's start on a start worker) that still read a removed entry
    or sound shows as a use after free. */
void editWhileAnAudioThreadPlays (bool mpe, QFRepitchMode mode = QFRepitchMode::legacy)
{
    // Each round adds sounds, edits and removes them again, so every round begins with an empty
    // layer and ends with one. The audio thread runs through all the rounds without a pause.
    constexpr int rounds = 10;
    constexpr int entryCycles = 40;
    PlayingFixture fixture;
    fixture.midiManager().setMpeEnabledSource ([mpe] { return mpe; });
    auto& processor = fixture.rendering.processor;
    auto& layer = fixture.layer();
    auto& operations = layer.getSoundListOperations();
    std::vector<juce::File> files;
    for (int i = 0; i < 3; ++i)
        files.push_back (fixture.constant (0.1f * (float) (i + 1), 22050));

    // The audio thread only writes its findings into these atomics; they are judged after it has
    // been joined.
    std::atomic<bool> running { true };
    std::atomic<bool> allFinite { true };
    std::atomic<int> soundingBlocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), PlayingFixture::blockSize);
            for (int block = 0; running; ++block)
            {
                juce::MidiBuffer midi;
                // In MPE mode the notes go round the member channels 2 to 16, since channel 1 is
                // the master of the lower zone. Otherwise everything is on channel 1.
                const int channel = mpe ? 2 + block % 15 : 1;
                // The keys run through 40 to 63, and the start moves through the block from one to
                // the next, so the edits meet voices at different points. The note-off names the
                // key begun 12 blocks earlier: in the plain run, block 12 starts key 52 and ends
                // key 40, so about a dozen notes overlap.
                midi.addEvent (juce::MidiMessage::noteOn (channel, 40 + block % 24, (juce::uint8) 100), block % 256);
                midi.addEvent (juce::MidiMessage::noteOff (channel, 40 + (block + 12) % 24), 300);
                {
                    // The lock is held for the processing alone and let go before the sleep, so
                    // that the editing thread has a chance to take it between blocks.
                    const juce::ScopedLock sl (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }
                if (! std::isfinite (buffer.getMagnitude (0, 0, buffer.getNumSamples())))
                    allFinite = false;
                if (buffer.getMagnitude (0, 0, buffer.getNumSamples()) > 0.0f)
                    ++soundingBlocks;
                std::this_thread::sleep_for (std::chrono::microseconds (20));
            }
        });

    for (int round = 0; round < rounds; ++round)
    {
        // The key range 30 to 70 takes in all the keys that the audio thread plays, so each note
        // finds a sound while the layer has any.
        QFSoundDescription description = PlayingFixture::describe (files[0], { 30, 70 }, 50);
        description.repitchMode = mode;
        description.files.clear();
        for (const auto& file : files)
            description.files.push_back ({ qfl::File (file.getFullPathName()), 120 });
        for (int i = 0; i < 3; ++i)
            layer.addSound (description, round % 3, 0, false);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

        // Entries come and go many times over on the sounds that play, so that the edits meet
        // the audio thread mid-block.
        operations.selectOnly (layer.sounds.front().get());
        for (int cycle = 0; cycle < entryCycles; ++cycle)
        {
            // Each cycle goes from three entries to two and back to three, so an index from 0 to 2
            // is valid every time. Taking the round and the cycle together varies the entry that
            // goes first.
            operations.removeSampleFromSelectedSound ((round + cycle) % 3);
            operations.addSampleToSelectedSound (qfl::File (files[(size_t) cycle % 3].getFullPathName()));
        }
        // The sound keeps two entries after this. It is still the only one selected, which the
        // mapping below requires.
        operations.removeSampleFromSelectedSound (0);
        operations.mapSelectedSoundAcrossKeyboard();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        operations.applyToAll = true;
        operations.setSoundRangeMax (60);
        operations.applyToAll = false;
        // If the mapping left a single sound, back and front are the same one and adding it again
        // changes nothing. Otherwise this selects the other one too, so that the removal takes
        // both.
        operations.addToSelection (layer.sounds.back().get());
        operations.removeSelectedSounds();
    }
    // The thread is stopped and joined before anything else is touched: it uses local variables by
    // reference, and the MPE source must not be replaced while blocks are still asking for it.
    running = false;
    audio.join();
    fixture.midiManager().setMpeEnabledSource (nullptr);

    EXPECT_TRUE (allFinite);
    EXPECT_GT (soundingBlocks.load(), 0) << "the sounds played while they were edited";
    EXPECT_TRUE (layer.sounds.empty());
    // No open handle may be left: each entry and each sound that was removed has to give back its
    // file, including those added during the cycles.
    EXPECT_EQ (fixture.rendering.manager().getSoundFilePool().getNumHandles(), 0);
}
} // namespace

TEST (SoundListWhilePlaying, RemovingSoundsAndEntriesWhilePlainVoicesRenderThemIsSafe)
{
    editWhileAnAudioThreadPlays (false);
}

// The MPE voices belong to a synthesiser of their own, so the plain run says nothing about whether
// an edit stops them too.
TEST (SoundListWhilePlaying, RemovingSoundsAndEntriesWhileMpeVoicesRenderThemIsSafe)
{
    editWhileAnAudioThreadPlays (true);
}

// Most of the keys played differ from the root 50, so their notes need a pitch shift, and their
// starts read the entries as well as the voices do.
TEST (SoundListWhilePlaying, AddingAndRemovingEntriesWhileShiftedStartsReadThemIsSafe)
{
    editWhileAnAudioThreadPlays (false, QFRepitchMode::repitch);
}
