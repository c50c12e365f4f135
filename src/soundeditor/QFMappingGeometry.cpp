/*
 * Converts between pixels, keys and velocities for the mapping view and works out where dropped
 * files land, without keeping state. For a drop, dropBandAt turns the mouse position into a band,
 * importStep turns the band into a key step, and placeFile turns the step into key and velocity
 * ranges. previewSlot draws on the same importStep, so a change there affects preview and
 * placement alike.
 */
#include "soundeditor/QFMappingGeometry.h"
#include "editor/QFProportions.h"

#include <algorithm>

namespace
{
constexpr int velocityRows = 128;
constexpr float bandAreaWidthPercent = 82.04f;
constexpr float mapHeightPercent = 56.4f;
constexpr float mapRaisePercent = 6.7f;

using QFProportions::truncatedPercentOf;
} // namespace

// The top row is the highest velocity. In an area 256 high a row takes 2 pixels, so 10 pixels
// below the top is row 5. The bottom edge counts as row 128, and the last clamp keeps the result
// from going below 0.
int QFMappingGeometry::velocityAtY (int y, juce::Rectangle<int> mapArea)
{
    const auto top = mapArea.getY();
    const auto clamped = std::clamp (y, top, top + mapArea.getHeight());
    if (mapArea.getHeight() <= 0)
        return 0;
    const auto row = (int) ((float) (clamped - top) / ((float) mapArea.getHeight() / (float) velocityRows));
    return std::clamp (highestVelocity - row, 0, highestVelocity);
}

// Takes one key off each side, 40 to 60 becoming 41 to 59, and returns the range unchanged once
// the result would be too narrow.
juce::Range<int> QFMappingGeometry::zoomedIn (juce::Range<int> visible)
{
    const auto low = std::clamp (visible.getStart() + 1, 0, highestKey - 1);
    const auto high = std::clamp (visible.getEnd() - 1, 1, highestKey);
    if (high - low < minimumZoomSpan)
        return visible;
    return { low, high };
}

// At either end of the keyboard only the other side grows: 0 to 60 becomes 0 to 61.
juce::Range<int> QFMappingGeometry::zoomedOut (juce::Range<int> visible)
{
    const auto low = std::clamp (visible.getStart() - 1, 0, highestKey - 1);
    const auto high = std::min (visible.getEnd() + 1, highestKey);
    return { std::min (low, high), high };
}

// Truncates, so going to a bar position and back need not return the same key.
int QFMappingGeometry::keyOfBarPosition (double x)
{
    return (int) ((double) highestKey * x);
}

float QFMappingGeometry::barPositionOfKey (int key)
{
    return (float) key / barKeyDivisor;
}

// Both ends must lie strictly inside the bar, so a range that starts at key 0 gives false.
bool QFMappingGeometry::barCanShow (juce::Range<int> visible)
{
    return barPositionOfKey (visible.getStart()) > 0.0f && barPositionOfKey (visible.getEnd()) < 1.0f;
}

float QFMappingGeometry::keyWidth (float mapWidth, juce::Range<int> visible)
{
    // An empty range counts as one key, which avoids a division by zero.
    return mapWidth / (float) std::max (1, visible.getLength());
}

juce::Rectangle<int> QFMappingGeometry::dropBandArea (int width, int height)
{
    const auto e = truncatedPercentOf (width, bandAreaWidthPercent);
    const auto f = truncatedPercentOf (height, mapHeightPercent);
    // Centred, then raised: at a height of 1000 the area is 564 high and starts at 218 - 67 = 151.
    const auto top = (height - f) / 2 - truncatedPercentOf (height, mapRaisePercent);
    return { (width - e) / 2, top, e, f };
}

int QFMappingGeometry::dropBandAt (int x, int y, int width, int height)
{
    const auto area = dropBandArea (width, height);
    if (area.getHeight() <= 0 || ! area.contains (x, y))
        return 0;
    // Bands count from the bottom. The top row of pixels would give numDropBands, one too many,
    // hence the clamp. Band 0 is also the answer outside the area.
    return std::clamp ((area.getBottom() - y) * numDropBands / area.getHeight(), 0, lastDropBand);
}

// The lowest and highest bands both give 0, which makes placeFile stack the files by velocity on
// one key.
int QFMappingGeometry::importStep (int dropBand)
{
    return (dropBand == 0 || dropBand == lastDropBand) ? 0 : dropBand;
}

QFMappingGeometry::Placement QFMappingGeometry::placeFile (int key, int step, int fileIndex, int numFiles)
{
    Placement placement { key, { key, key + step }, { 0, highestVelocity } };
    if (step != 0 || numFiles <= 0)
        return placement;

    // With a highest velocity of 127 and 4 files the share is 31.75, giving 0 to 30, 31 to 62, 63
    // to 94 and 95 to 127. The last file takes the remainder lost to truncation.
    const auto share = (float) highestVelocity / (float) numFiles;
    const auto low = (int) ((float) fileIndex * share);
    auto high = fileIndex == numFiles - 1 ? highestVelocity : (int) ((float) (fileIndex + 1) * share) - 1;
    // With more files than velocities a share can be empty; it then keeps the single value low.
    placement.velocities = { low, std::max (high, low) };
    return placement;
}

juce::Rectangle<float> QFMappingGeometry::previewSlot (int band, int fileIndex, int numFiles,
                                                       juce::Rectangle<float> column)
{
    if (importStep (band) != 0)
        return { column.getX() + (float) (fileIndex * (band - 1)) * column.getWidth(), column.getY(),
                 (float) band * column.getWidth(), column.getHeight() };

    // Slices stack upwards like the velocities: in a column 100 high with 4 files, file 0 starts
    // at 75 and file 3 at 0.
    const auto h = column.getHeight();
    const auto slice = h / (float) std::max (1, numFiles);
    const auto v = h - std::min (h, (float) fileIndex * slice);
    const auto m = std::min (v, slice);
    return { column.getX(), column.getY() + v - m, column.getWidth(), m };
}
