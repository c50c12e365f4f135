/*
 * Plays mouse gestures on the rectangles of a mapping editor and checks the key and velocity
 * ranges, undo steps, visible keys and selection they leave. The main test runs a table: each row
 * fills the shared layer, announces the new sound list, opens a window and sends its drags,
 * turning a target into a pixel only when its turn comes, since an earlier drag may have scrolled
 * the map. Key ranges end one past the last key covered, so 50 to 53 lies on keys 50, 51 and 52.
 * Tests that send input through a window skip without a display.
 */
#include "soundeditor/QFSoundMappedComponent.h"

#include "core/QFColours.h"
#include "model/QFLayerSoundListOperations.h"
#include "processor/QFUndoHistory.h"
#include "soundeditor/QFSoundsMappingsEditor.h"
#include "window/QFEditor.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace
{
using Zone = QFSoundMappedComponent::DragZone;
using Mapping = std::tuple<int, int, int, int>; // key start, key end, velocity low, velocity high

// The key range is half open like the sound's own; without velocities the place spans the full
// height of the map.
struct SoundPlace
{
    int low, high, velocityLow = 0, velocityHigh = 127;
};

/** Where the mouse goes: the centre of a key's column at a velocity's row, or one of the places
    resolved against the map as it is at that moment. */
struct Target
{
    // Only the first kind reads keyNumber, and the last ignores the velocity too, as it depends on
    // the press point alone.
    enum Kind
    {
        key,
        columnRightOfTheMap, // the last column, which lies past the map's right end
        leftOfTheMap,
        oneLeftPixelFromThePress
    };
    Kind kind = key;
    int keyNumber = 0;
    int velocity = 64;
};

Target at (int key, int velocity = 64)
{
    return { Target::key, key, velocity };
}

/** Repeated drags need another velocity each: the framework drops a drag to where the mouse is. */
Target columnRightOfTheMap (int velocity = 64)
{
    // The key number 0 is a filler: resolve takes the key of whichever column is last when the
    // drag is sent.
    return { Target::columnRightOfTheMap, 0, velocity };
}

const Target leftOfTheMap { Target::leftOfTheMap };
const Target jitter { Target::oneLeftPixelFromThePress };

/** A mapping editor inside an instance's editor on the desktop, so that presses and drags take the
    framework's route and the rectangles find the undo history. */
class SoundRectangleTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    // The map is placed in the editor before it is bound, so it already has its 1000 by 400 size
    // when the layer's sounds reach it.
    SoundRectangleTest()
    {
        host (map, { 0, 0, 1000, 400 });
        map.bind (layer());
    }

    // Runs before the map member and the fixture base are destroyed, so the map lets go of the
    // layer while both still exist.
    ~SoundRectangleTest() override { map.unbind(); }

    // Matches by the sound's address, so two sounds with equal ranges stay distinct. The map keeps
    // ownership of the rectangle, and the result is null when the sound has none, for example
    // before the list change was announced.
    QFSoundMappedComponent* rectangleOf (const QFSamplerSound& sound)
    {
        for (const auto& rectangle : map.getSoundRectangles())
            if (&rectangle->getSound() == &sound)
                return rectangle.get();
        return nullptr;
    }

    // Window input is given in the editor's coordinates and whole pixels, while columns and rows
    // are computed as floats inside the map.
    juce::Point<int> inWindow (juce::Point<float> inMap) { return editor().getLocalPoint (&map, inMap).roundToInt(); }

    // Splits the map's height into 128 equal rows with velocity 127 on top; the half step aims at
    // a row's middle. With a map area 256 pixels high, velocity 127 gives 1 pixel below the top
    // and velocity 0 gives 255.
    float rowCentre (int velocity) const
    {
        const auto area = map.mapArea.toFloat();
        return area.getY() + ((float) (127 - velocity) + 0.5f) * area.getHeight() / 128.0f;
    }

    // Searches the columns the map has now, so a key scrolled out of view has no point. That is
    // reported as a failure and the gesture goes on at 0, 0 instead of stopping the test.
    juce::Point<int> keyPoint (int key, int velocity)
    {
        for (const auto& column : map.keyColumns)
            if (column.key == key)
                return inWindow ({ column.area.getCentreX(), rowCentre (velocity) });
        ADD_FAILURE() << "no column for key " << key;
        return {};
    }

    // Has to be called right before the drag it serves, as columns and map edges move when the
    // view scrolls. The press point matters for the jitter only.
    juce::Point<int> resolve (const Target& target, juce::Point<int> press)
    {
        switch (target.kind)
        {
            case Target::key:
                return keyPoint (target.keyNumber, target.velocity);
            case Target::columnRightOfTheMap:
                // The last column carries the key at the visible end, so the same target means key
                // 86 at first and a higher key once the view has opened.
                return keyPoint (map.keyColumns.back().key, target.velocity);
            case Target::leftOfTheMap:
                return inWindow ({ map.mapLeft - 4.0f, rowCentre (target.velocity) });
            case Target::oneLeftPixelFromThePress:
                return press - juce::Point<int> (1, 0);
        }
        // Reached only if kind holds none of the enumerators; the switch returns for each of them.
        return {};
    }

    /** A point of the rectangle's zone, in the window. */
    juce::Point<int> zonePoint (QFSoundMappedComponent& rectangle, Zone zone)
    {
        // Local bounds start at 0, 0, so 1.5 is the distance from the left or top side, and the
        // other two sides subtract it.
        const auto b = rectangle.getLocalBounds().toFloat();
        const std::map<Zone, juce::Point<float>> points {
            { Zone::leftEdge, { 1.5f, b.getCentreY() } },
            { Zone::rightEdge, { b.getRight() - 1.5f, b.getCentreY() } },
            { Zone::topEdge, { b.getCentreX(), 1.5f } },
            { Zone::bottomEdge, { b.getCentreX(), b.getBottom() - 1.5f } },
            { Zone::body, b.getCentre() },
        };
        const auto point = points.at (zone);
        // Checks the chosen point against the component's own zones, so a rectangle too small for
        // its edge zones fails here and not as a puzzling range later.
        EXPECT_EQ (rectangle.zoneAt (point), zone);
        return editor().getLocalPoint (&rectangle, point).roundToInt();
    }

    // Loads each range once and takes both ends from that copy, so start and end belong to the
    // same stored value.
    static Mapping mappingOf (const QFSamplerSound& sound)
    {
        const auto keys = sound.keyRange.load();
        const auto velocities = sound.velocityRange.load();
        return { keys.getStart(), keys.getEnd(), velocities.getStart(), velocities.getEnd() };
    }

    /** Holds a keyboard modifier as the windowing system reports it, for as long as it lives. */
    struct HeldKeys
    {
        // The modifiers are one global of the framework, so a holder made with flags 0 also drops
        // whatever was held before.
        explicit HeldKeys (int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
        // Goes back to no modifiers, not to the earlier ones, so holders must not be nested.
        ~HeldKeys() { juce::ModifierKeys::currentModifiers = {}; }
    };

    // Built after the fixture base, which supplies the manager it is made with.
    QFSoundsMappingsEditor map { manager() };
};

TEST_F (SoundRectangleTest, GesturesChangeTheSelectedSoundsAsTheirZoneSays)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";

    // Body drags shift by the distance from the grabbed key: a press in the middle of 50 to 53
    // grabs key 51, so a drag to 58 moves the sound by 7, to 57 to 60. A right edge lands one past
    // the key under the mouse, so key 56 gives the end 57.
    const struct
    {
        const char* what;
        std::vector<SoundPlace> sounds;
        // Indices into sounds. When empty, the press itself has to select the pressed sound.
        std::vector<int> selected; // before the press
        int pressed;
        Zone zone;
        bool shift;
        // Sent in order within one press. A refused drag keeps the last accepted range: the right
        // edge dragged to 126 ends at 127 and stays there when the mouse goes on to the next
        // column.
        std::vector<Target> drags;
        // One entry for each sound, in the order of sounds. The top edge at velocity 48 over a low
        // of 40 is only 8 steps away, so the high velocity stays at 100 and is not clamped to 49.
        std::vector<Mapping> expected;
        // Undo steps of the whole gesture, however many drags it has. A refused edge drag still
        // counts one, while a jitter or a shift drag counts none.
        int snapshots;
        // An edge drag past the end widens the view, a body drag shifts it. Over three drags the
        // last column is key 86, 88 and 90: the right edge ends at 87, 89 and 91 with the view one
        // key further, while the body moves by 5, 7 and 9 and takes the view from 39 to 86 up to
        // 45 to 92.
        juce::Range<int> visibleBefore, visibleAfter;
    } cases[] = {
        { "the body follows the grabbed key",
          { { 50, 53 } },
          {},
          0,
          Zone::body,
          false,
          { at (55), at (58) },
          { { 57, 60, 0, 127 } },
          1,
          { 39, 86 },
          { 39, 86 } },
        { "side edges refuse selected sounds of different key ranges",
          { { 50, 53 }, { 60, 64 } },
          { 0, 1 },
          0,
          Zone::rightEdge,
          false,
          { at (56) },
          { { 50, 53, 0, 127 }, { 60, 64, 0, 127 } },
          1,
          { 39, 86 },
          { 39, 86 } },
        { "a side edge moves every selected sound of one key range",
          { { 50, 53, 0, 60 }, { 50, 53, 70, 127 } },
          { 0, 1 },
          0,
          Zone::rightEdge,
          false,
          { at (56) },
          { { 50, 57, 0, 60 }, { 50, 57, 70, 127 } },
          1,
          { 39, 86 },
          { 39, 86 } },
        { "the right edge reaches key 126 and refuses the column of 127",
          { { 110, 120 } },
          {},
          0,
          Zone::rightEdge,
          false,
          { at (126), columnRightOfTheMap() },
          { { 110, 127, 0, 127 } },
          1,
          { 100, 127 },
          { 100, 127 } },
        { "a 1 pixel jitter records nothing",
          { { 50, 53 } },
          {},
          0,
          Zone::body,
          false,
          { jitter },
          { { 50, 53, 0, 127 } },
          0,
          { 39, 86 },
          { 39, 86 } },
        { "shift adds to the selection and a shift drag moves nothing",
          { { 50, 53 }, { 60, 63 } },
          { 1 },
          0,
          Zone::body,
          true,
          { at (56), at (58) },
          { { 50, 53, 0, 127 }, { 60, 63, 0, 127 } },
          0,
          { 39, 86 },
          { 39, 86 } },
        { "the top edge follows the mouse",
          { { 50, 53, 40, 100 } },
          {},
          0,
          Zone::topEdge,
          false,
          { at (51, 70) },
          { { 50, 53, 40, 70 } },
          1,
          { 39, 86 },
          { 39, 86 } },
        { "the top edge stops 9 steps above the low velocity",
          { { 50, 53, 40, 100 } },
          {},
          0,
          Zone::topEdge,
          false,
          { at (51, 48) },
          { { 50, 53, 40, 100 } },
          1,
          { 39, 86 },
          { 39, 86 } },
        { "the bottom edge follows the mouse",
          { { 50, 53, 40, 100 } },
          {},
          0,
          Zone::bottomEdge,
          false,
          { at (51, 20) },
          { { 50, 53, 20, 100 } },
          1,
          { 39, 86 },
          { 39, 86 } },
        { "past the map's left end the view opens one key below the sound",
          { { 48, 52 } },
          {},
          0,
          Zone::leftEdge,
          false,
          { at (45), leftOfTheMap },
          { { 45, 52, 0, 127 } },
          1,
          { 45, 86 },
          { 44, 86 } },
        { "the view opens no further than key 0",
          { { 0, 5 } },
          {},
          0,
          Zone::leftEdge,
          false,
          { leftOfTheMap },
          { { 0, 5, 0, 127 } },
          1,
          { 0, 40 },
          { 0, 40 } },
        { "a right edge drag that scrolls three times keeps growing",
          { { 80, 84 } },
          {},
          0,
          Zone::rightEdge,
          false,
          { columnRightOfTheMap (64), columnRightOfTheMap (63), columnRightOfTheMap (62) },
          { { 80, 91, 0, 127 } },
          1,
          { 39, 86 },
          { 39, 92 } },
        { "a body drag that scrolls three times keeps moving",
          { { 80, 83 } },
          {},
          0,
          Zone::body,
          false,
          { columnRightOfTheMap (64), columnRightOfTheMap (63), columnRightOfTheMap (62) },
          { { 89, 92, 0, 127 } },
          1,
          { 39, 86 },
          { 45, 92 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The rows share one layer, and its selection points at sounds, so both are emptied before
        // the next row adds its own.
        layer().sounds.clear();
        layer().getSoundListOperations().clearSelection();
        layer().setVisibleKeyStart (c.visibleBefore.getStart());
        layer().setVisibleKeyEnd (c.visibleBefore.getEnd());
        std::vector<QFSamplerSound*> sounds;
        // The count so far numbers the sample files s0.wav, s1.wav and so on, which gives each
        // sound of a row its own recording.
        for (const auto& place : c.sounds)
            sounds.push_back (&addSound (layer(), writeSample ("s" + juce::String (sounds.size()) + ".wav"), place.low,
                                         place.high, place.velocityLow, place.velocityHigh));
        for (auto index : c.selected)
            layer().getSoundListOperations().addToSelection (sounds[(size_t) index]);
        // Announces the finished list and selection together; the lookup of the pressed rectangle
        // below depends on the map having heard of the new sounds.
        layer().listeners.call (&QFLayer::Listener::soundListChanged);
        // Drops the steps of the setup and of earlier rows, so that the count after the release is
        // the gesture's alone.
        history().clear();

        testsupport::DesktopWindow window (editor());
        // Kept as a plain pointer through all drags to be compared with a fresh lookup afterwards.
        auto* pressed = rectangleOf (*sounds[(size_t) c.pressed]);
        ASSERT_NE (pressed, nullptr);
        const auto press = zonePoint (*pressed, c.zone);
        // Must be in place before the press and last past the release, as the gesture reads the
        // modifiers along the way.
        const HeldKeys keys (c.shift ? juce::ModifierKeys::shiftModifier : 0);
        window.press (press);
        // With no drags the release would happen where the press did.
        juce::Point<int> last = press;
        // Resolving inside the loop is what lets a repeated target keep scrolling: computed
        // beforehand, all three would name the column of key 86.
        for (const auto& target : c.drags)
            window.drag (last = resolve (target, press));
        // Checked before the release: the framework sends the drags to the component that took the
        // press, so a map that rebuilt its rectangles while scrolling would end the gesture early.
        EXPECT_EQ (rectangleOf (*sounds[(size_t) c.pressed]), pressed) << "the dragged rectangle lives on";
        window.release (last);

        for (size_t i = 0; i < sounds.size(); ++i)
            EXPECT_EQ (mappingOf (*sounds[i]), c.expected[i]) << "sound " << i;
        EXPECT_EQ (history().getNumUndoSteps(), c.snapshots);
        EXPECT_EQ (juce::Range<int> (layer().visibleKeyStart, layer().visibleKeyEnd), c.visibleAfter);
        // A shift press adds exactly one sound to those selected before. Otherwise the pressed
        // sound must be among the selected ones, whether it was so before or became so by the
        // press.
        if (c.shift)
            EXPECT_EQ (layer().getSoundListOperations().selection.size(), c.selected.size() + 1);
        else
            EXPECT_EQ (layer().getSoundListOperations().selection.count (sounds[(size_t) c.pressed]), 1u);
    }
}

// A double click consists of two presses, yet it must leave a single undo step.
TEST_F (SoundRectangleTest, ADoubleClickMapsTheSelectedSoundsAcrossTheKeyboardAfterOneSnapshot)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    auto& sound = addSound (layer(), 50, 53);
    layer().listeners.call (&QFLayer::Listener::soundListChanged);
    history().clear();

    testsupport::DesktopWindow window (editor());
    window.doubleClick (zonePoint (*rectangleOf (sound), Zone::body));
    EXPECT_EQ (sound.keyRange.load(), juce::Range<int> (0, QFLayerSoundListOperations::highestKey));
    EXPECT_EQ (history().getNumUndoSteps(), 1);
}

// The cursor has to agree with what the gestures accept, so a side edge shows no resize cursor
// when the selected key ranges differ. Needs no display, since the move event goes straight to the
// rectangle.
TEST_F (SoundRectangleTest, TheCursorShowsWhatADragThereWouldChange)
{
    auto& first = addSound (layer(), 50, 53);
    auto& second = addSound (layer(), 60, 64);
    layer().listeners.call (&QFLayer::Listener::soundListChanged);
    auto& operations = layer().getSoundListOperations();
    // Looked up once for all rows, as they change the selection but not the list of sounds.
    auto& rectangle = *rectangleOf (first);
    const auto b = rectangle.getLocalBounds().toFloat();
    const auto side = juce::Point<float> (1.5f, b.getCentreY());
    const auto top = juce::Point<float> (b.getCentreX(), 1.5f);

    // The two sounds span 50 to 53 and 60 to 64. With both selected the side and top edges fall
    // back to the normal cursor, while the body still offers the hand, since a move works for any
    // mix of ranges.
    const struct
    {
        std::vector<QFSamplerSound*> selected;
        juce::Point<float> position;
        juce::MouseCursor::StandardCursorType cursor;
    } cases[] = {
        { { &first }, side, juce::MouseCursor::LeftRightResizeCursor },
        { { &first, &second }, side, juce::MouseCursor::NormalCursor },
        { { &first }, top, juce::MouseCursor::UpDownResizeCursor },
        { { &first, &second }, top, juce::MouseCursor::NormalCursor },
        { { &first, &second }, b.getCentre(), juce::MouseCursor::DraggingHandCursor },
    };
    for (const auto& c : cases)
    {
        operations.clearSelection();
        for (auto* sound : c.selected)
            operations.addToSelection (sound);
        // The position is in the rectangle's own coordinates, matching the points taken from its
        // local bounds.
        rectangle.mouseMove (testsupport::makeMouseEvent (rectangle, c.position, {}));
        EXPECT_EQ (rectangle.getMouseCursor(), juce::MouseCursor (c.cursor))
            << c.selected.size() << " selected at " << c.position.toString();
    }
}

TEST_F (SoundRectangleTest, TheNameIsTheCurrentSampleFileNameAfterEitherSeparator)
{
    auto& plain = addSound (layer(), writeSample ("kick.wav"), 40, 41);
    // The literal holds one backslash; the part before it must vanish from the name on platforms
    // where it is no path separator too.
    auto& odd = addSound (layer(), writeSample ("drums\\snare.wav"), 42, 43);
    EXPECT_EQ (QFSoundMappedComponent::displayedName (plain), "kick.wav");
    EXPECT_EQ (QFSoundMappedComponent::displayedName (odd), "snare.wav");
}

/** The fill of a sound over the map's grid (either shade of its columns). */
juce::Colour fillOver (juce::Colour base)
{
    // Blends the fill onto one of the grid's shades; callers count pixels with a tolerance of 6 or
    // 10 instead of asking for this exact colour.
    return juce::Colour (0xff25262e).overlaidWith (QFSoundMappedComponent::fillColour (base));
}

/** How many pixels of a rectangle's second row show the outline: drawn half a pixel in, it covers
    that row by half over the fill. */
int outlinePixels (const juce::Image& picture, juce::Rectangle<int> bounds, juce::Colour base, juce::Colour outline)
{
    // Takes 3 pixels off both ends to keep the side outlines and corners out of the count: a
    // rectangle at x 100 and 80 wide is read from 103 over 74 pixels.
    const auto row = bounds.reduced (3, 0).withY (bounds.getY() + 1).withHeight (1);
    return testsupport::countPixelsLike (picture, row, fillOver (base).interpolatedWith (outline, 0.5f), 10);
}

// Pictures of the map for a person to look at, in build/gallery/soundeditor: three sounds of
// different velocity ranges (one with two recordings) with one selected, and one sound being
// dragged by its right edge past the map's end.
TEST_F (SoundRectangleTest, Gallery)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    map.setSize (1000, 260); // as on the sounds-editor page
    auto& full = addSound (layer(), writeSample ("Piano_C2.wav"), 44, 50, 0, 127);
    // Shares its keys with the next sound and meets it between velocities 60 and 61, so the two
    // boxes stack without overlapping.
    auto& soft = addSound (layer(), writeSample ("Piano_C3_soft.wav"), 52, 64, 0, 60);
    auto& hard = addSound (layer(), writeSample ("Piano_C3_hard.wav"), 52, 64, 61, 127);
    auto& operations = layer().getSoundListOperations();
    // The second recording goes to the selected sound, so hard is selected for that step and soft
    // only afterwards, for the picture.
    operations.selectOnly (&hard);
    operations.addSampleToSelectedSound (qfl::File (writeSample ("Piano_C3_hard_2.wav").getFullPathName()));
    hard.selectedSample = 0;
    operations.selectOnly (&soft);
    layer().listeners.call (&QFLayer::Listener::soundListChanged);
    // The green expected for hard below rests on its having two recordings; the sounds with one
    // are blue.
    ASSERT_EQ (hard.entries.size(), 2u);

    // Looks the rectangle up on every call, so the same lambda gives the moved bounds after the
    // drag.
    const auto boundsOf = [this] (const QFSamplerSound& sound) { return rectangleOf (sound)->getBounds(); };
    const auto blueOutline = QFSoundMappedComponent::outlineColour (QFColours::mappingBlue);
    const auto greenOutline = QFSoundMappedComponent::outlineColour (QFColours::accent);
    EXPECT_EQ (blueOutline, juce::Colour (0xff9397f7));
    EXPECT_EQ (greenOutline, juce::Colour (0xff96f9c4));

    const auto still = testsupport::snapshot (map);
    EXPECT_TRUE (testsupport::writeGalleryImage (still, "soundeditor", "mapping_three_sounds").existsAsFile());
    const struct
    {
        const QFSamplerSound& sound;
        juce::Colour base, outline;
        bool selected;
    } looks[] = {
        { full, QFColours::mappingBlue, blueOutline, false },
        { soft, QFColours::mappingBlue, blueOutline, true },
        { hard, QFColours::accent, greenOutline, false },
    };
    for (const auto& look : looks)
    {
        SCOPED_TRACE (QFSoundMappedComponent::displayedName (look.sound));
        const auto bounds = boundsOf (look.sound);
        // Leaves the middle half in both directions, away from outlines and the root dot.
        const auto inside = bounds.reduced (bounds.getWidth() / 4, bounds.getHeight() / 4);
        EXPECT_GT (testsupport::countPixelsLike (still, inside, fillOver (look.base), 6), inside.getWidth())
            << "filled in its colour";
        const auto outlined = outlinePixels (still, bounds, look.base, look.outline);
        if (look.selected)
            EXPECT_GT (outlined, bounds.getWidth() / 2);
        else
            EXPECT_EQ (outlined, 0);
        // The white root dot on the root's column, just above the bottom.
        const auto bottomStrip =
            bounds.withTop (bounds.getBottom() - 12).withWidth (map.keyColumns.front().area.toNearestInt().getWidth());
        // The strip is 12 pixels high and one key wide from the rectangle's left side, so this
        // also expects the root on the sound's lowest key.
        EXPECT_GT (testsupport::countPixelsLike (still, bottomStrip, juce::Colours::white, 60), 3) << "root dot";
    }

    // Mid-drag: the hard sound's right edge is pulled onto the column past the map's right end.
    testsupport::DesktopWindow window (editor());
    // Soft is still selected here, so the press has to make hard the selected sound before its
    // edge can move.
    window.press (zonePoint (*rectangleOf (hard), Zone::rightEdge));
    // The empty press point goes unused for this target, and velocity 100 lies within hard's own
    // rows.
    const auto past = resolve (columnRightOfTheMap (100), {});
    window.drag (past);
    const auto dragging = testsupport::snapshot (map);
    EXPECT_TRUE (testsupport::writeGalleryImage (dragging, "soundeditor", "mapping_drag_past_edge").existsAsFile());
    const auto dragged = boundsOf (hard);
    EXPECT_EQ (layer().visibleKeyEnd, hard.keyRange.load().getEnd() + 1) << "the view opened past the sound";
    // Read after the drag, because the keys become narrower when more of them share the map's
    // width.
    const auto keyWidth = map.keyColumns.front().area.getWidth();
    EXPECT_NEAR ((float) dragged.getRight(), map.mapLeft + map.mapWidth - keyWidth, 1.0f)
        << "one free key between the sound and the map's end";
    EXPECT_GT (outlinePixels (dragging, dragged, QFColours::accent, greenOutline), dragged.getWidth() / 2)
        << "the dragged one is selected";
    // The press replaced the selection, so soft has lost the outline it had in the first picture.
    EXPECT_EQ (outlinePixels (dragging, boundsOf (soft), QFColours::mappingBlue, blueOutline), 0);
    window.release (past);
    // The history was not cleared in this test, so the one step also shows that the setup recorded
    // none.
    EXPECT_EQ (history().getNumUndoSteps(), 1);
}
} // namespace
