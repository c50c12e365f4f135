/*
 * Checks the arithmetic behind the mapping view with plain numbers and no component. It covers
 * pixels to velocities, the visible key range and its zoom bar, the bands a file can be dropped
 * on, and the keys and velocities an imported file receives. Most tests compare a table of worked
 * values, with the edge cases beside the normal ones: points outside the map, ranges at the ends
 * of the keyboard, a range of one key, and more files than velocities.
 */
#include "soundeditor/QFMappingGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using G = QFMappingGeometry;

TEST (MappingGeometry, VelocityCountsRowsOfOneHundredTwentyEighthFromTheTop)
{
    // The row is the distance from the top divided by the row height, and velocity is 127 minus
    // the row. For y 227 that is 127 / 2 = 63, hence 64; one pixel lower starts row 64, hence 63.
    const juce::Rectangle<int> map { 0, 100, 10, 256 }; // two pixels per velocity row
    const struct
    {
        int y, velocity;
    } cases[] = {
        { 100, 127 }, { 101, 127 }, { 102, 126 }, { 227, 64 },
        { 228, 63 },  { 355, 0 },   { 356, 0 },   { 0, 127 }, // above the map: clamped to its top
        { 999, 0 },                                           // below: clamped to its bottom
    };
    for (const auto& c : cases)
        EXPECT_EQ (G::velocityAtY (c.y, map), c.velocity) << "y " << c.y;
    EXPECT_EQ (G::velocityAtY (50, { 0, 50, 10, 0 }), 0) << "an empty map divides by nothing";
}

TEST (MappingGeometry, ZoomInStopsShortOfTwentyFiveKeysAndZoomOutGrowsToTheEnds)
{
    // Both ends move by one key, and the end of the range is itself a visible key. Zooming in is
    // refused as a whole when too few keys would remain, while zooming out stops each end
    // separately, so 0..40 still grows to 0..41.
    const struct
    {
        juce::Range<int> before, in, out;
    } cases[] = {
        { { 39, 86 }, { 40, 85 }, { 38, 87 } },
        { { 49, 76 }, { 50, 75 }, { 48, 77 } }, // 25 keys apart afterwards: allowed
        { { 50, 76 }, { 50, 76 }, { 49, 77 } }, // 24 apart afterwards: "+" does nothing
        { { 0, 127 }, { 1, 126 }, { 0, 127 } }, // "-" cannot grow past the keyboard
        { { 0, 40 }, { 1, 39 }, { 0, 41 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (G::zoomedIn (c.before), c.in) << c.before.getStart() << ".." << c.before.getEnd();
        EXPECT_EQ (G::zoomedOut (c.before), c.out) << c.before.getStart() << ".." << c.before.getEnd();
    }
}

TEST (MappingGeometry, ZoomBarWritesTruncatedKeysAndShowsThemOverOneHundredTwentySix)
{
    EXPECT_EQ (G::keyOfBarPosition (0.5), 63); // trunc (127 x 0.5)
    EXPECT_FLOAT_EQ (G::barPositionOfKey (63), 0.5f);
    EXPECT_FLOAT_EQ (G::barPositionOfKey (39), 39.0f / 126.0f);
    // Writing multiplies by 127 and showing divides by 126, so key k comes back as k + k / 126,
    // which truncates to k up to 125. Key 126 would come back as 127.
    for (int key = 1; key <= 125; ++key)
        EXPECT_EQ (G::keyOfBarPosition (G::barPositionOfKey (key)), key) << "key " << key;

    // Both ends must lie within 1 to 125, the keys that survive the round trip above.
    EXPECT_TRUE (G::barCanShow ({ 39, 86 }));
    EXPECT_FALSE (G::barCanShow ({ 0, 86 }));
    EXPECT_FALSE (G::barCanShow ({ 39, 126 }));
    EXPECT_FALSE (G::barCanShow ({ 39, 127 }));
}

TEST (MappingGeometry, KeyWidthStaysFiniteForARangeOfOneKey)
{
    // The width is divided by the distance between the ends: 470 / (86 - 39) = 10.
    EXPECT_FLOAT_EQ (G::keyWidth (470.0f, { 39, 86 }), 10.0f);
    // Here that distance is 0, and the single key takes the whole width instead.
    EXPECT_TRUE (std::isfinite (G::keyWidth (470.0f, { 60, 60 })));
    EXPECT_FLOAT_EQ (G::keyWidth (470.0f, { 60, 60 }), 470.0f);
}

TEST (MappingGeometry, DropBandsCountFromTheBottomOfTheMapAndAreZeroOutsideIt)
{
    // 1000 x 500: band area x 90..910, f = 282, top = (500 - 282) / 2 - 33 = 76, bottom 358.
    const auto area = G::dropBandArea (1000, 500);
    EXPECT_EQ (area, juce::Rectangle<int> (90, 76, 820, 282));
    // Fourteen bands share 282 pixels, about 20 each. Row 337 is 21 pixels above the bottom edge
    // at 358, hence band 1, and row 300 is 58 above it, hence band 2. A result of 0 means either
    // the lowest band or a point outside the area.
    const struct
    {
        int x, y, band;
    } cases[] = {
        { 500, 357, 0 }, { 500, 76, 13 }, { 500, 337, 1 }, { 500, 300, 2 }, { 500, 358, 0 }, // below the map
        { 89, 200, 0 },                                                                      // left of it
        { 910, 200, 0 },                                                                     // right of it (exclusive)
        { 909, 76, 13 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (G::dropBandAt (c.x, c.y, 1000, 500), c.band) << c.x << "," << c.y;
}

TEST (MappingGeometry, PreviewSlotsSpreadByBandOrSliceOneColumnFromTheBottom)
{
    const juce::Rectangle<float> column40 { 400.0f, 10.0f, 10.0f, 90.0f };
    // Band 3, three files: slots three columns wide starting 0, 3 and 6 columns right.
    for (int j = 0; j < 3; ++j)
    {
        // The caller passes the column of file j, already j columns to the right, and the slot
        // adds the rest. For j = 2 the column starts at 420 and the slot at 460.
        const auto columnJ = column40.translated (10.0f * (float) j, 0.0f);
        const auto slot = G::previewSlot (3, j, 3, columnJ);
        EXPECT_FLOAT_EQ (slot.getX(), 400.0f + 30.0f * (float) j);
        EXPECT_FLOAT_EQ (slot.getWidth(), 30.0f);
    }
    // Stacked: three slices of column 40, the first at the bottom.
    const float tops[] = { 70.0f, 40.0f, 10.0f };
    for (int j = 0; j < 3; ++j)
    {
        const auto slot = G::previewSlot (0, j, 3, column40);
        EXPECT_FLOAT_EQ (slot.getY(), tops[j]) << "file " << j;
        EXPECT_FLOAT_EQ (slot.getHeight(), 30.0f);
        EXPECT_EQ (slot.getX(), column40.getX());
    }
}

TEST (MappingGeometry, ImportStepsAndStackedVelocities)
{
    // The lowest and the highest band, 0 and 13, both give step 0, which stacks the files on one
    // key; 13 also reverses them. Bands 1 to 12 are their own step.
    EXPECT_EQ (G::importStep (0), 0);
    EXPECT_EQ (G::importStep (13), 0);
    EXPECT_EQ (G::importStep (1), 1);
    EXPECT_EQ (G::importStep (12), 12);
    EXPECT_TRUE (G::importReversed (13));
    EXPECT_FALSE (G::importReversed (0));

    // Each slice has 128 / 3 = 42 velocities, and the last one takes the remainder up to 127.
    const juce::Range<int> thirds[] = { { 0, 41 }, { 42, 83 }, { 84, 127 } };
    for (int i = 0; i < 3; ++i)
    {
        const auto place = G::placeFile (60, 0, i, 3);
        EXPECT_EQ (place.velocities, thirds[i]) << "file " << i;
        // A juce::Range with equal ends counts as empty, which here stands for a single key.
        EXPECT_TRUE (place.keys.isEmpty());
        EXPECT_EQ (place.rootNote, 60);
    }
    // With a step of 2 the file spans 62 to 64 at full velocity. Its index does not move the keys,
    // so the first argument must already be this file's own root note.
    const auto spread = G::placeFile (62, 2, 1, 3);
    EXPECT_EQ (spread.keys, juce::Range<int> (62, 64));
    EXPECT_EQ (spread.velocities, juce::Range<int> (0, 127));

    // Many files on one key: the high end never falls below the low one.
    for (int i = 0; i < 200; ++i)
    {
        const auto place = G::placeFile (10, 0, i, 200);
        EXPECT_LE (place.velocities.getStart(), place.velocities.getEnd()) << "file " << i;
    }
    EXPECT_EQ (G::placeFile (10, 0, 199, 200).velocities.getEnd(), 127);
}
} // namespace
