#pragma once

#include <juce_graphics/juce_graphics.h>

/** The arithmetic of the mapping editor, kept apart from its components so that each rule can be
    checked on its own: velocity from height, the zoom steps and the zoom bar's scale, the bands of
    a file drop and where each imported file lands. */
struct QFMappingGeometry
{
    static constexpr int highestKey = 127;
    static constexpr int highestVelocity = 127;
    /** "+" stops when fewer keys than this would separate the ends of the visible range. */
    static constexpr int minimumZoomSpan = 25;
    /** The zoom bar shows key k at k / barKeyDivisor but writes trunc(127 x). */
    static constexpr float barKeyDivisor = 126.0f;
    /** The map is cut into this many horizontal drop bands, 0 at the bottom. */
    static constexpr int numDropBands = 14;
    static constexpr int lastDropBand = numDropBands - 1;

    /** The velocity under y in the map: the height is cut into 128 rows, the top row is 127. */
    static int velocityAtY (int y, juce::Rectangle<int> mapArea);

    /** The visible range after one press of "+", or the range unchanged when the span would drop
        below minimumZoomSpan. */
    static juce::Range<int> zoomedIn (juce::Range<int> visible);
    /** The visible range after one press of "-": one key more at each end, up to 0..127. */
    static juce::Range<int> zoomedOut (juce::Range<int> visible);

    /** The key that a zoom bar handle at x (0..1) stands for. */
    static int keyOfBarPosition (double x);
    /** Where the zoom bar shows a key. */
    static float barPositionOfKey (int key);
    /** The bar follows a visible range only while it touches neither end of the bar. */
    static bool barCanShow (juce::Range<int> visible);

    /** The width of one key column; a range of one key or none still gives a finite width. */
    static float keyWidth (float mapWidth, juce::Range<int> visible);

    /** The drop band under (x, y) in an editor of the given size: 0 outside the map's band area. */
    static int dropBandAt (int x, int y, int width, int height);
    /** The band area of dropBandAt: 82.04 % of the width, the map's height, centred like the map. */
    static juce::Rectangle<int> dropBandArea (int width, int height);

    /** Where one file of an import goes. */
    struct Placement
    {
        int rootNote;
        /** [start, end); an empty range keeps the sound on its single root key. */
        juce::Range<int> keys;
        /** Both ends included. */
        juce::Range<int> velocities;
    };

    /** Keys per file: the band for bands 1..12, 0 (stacked on one key) for 0 and 13. */
    static int importStep (int dropBand);
    /** Band 13 stacks the files in reverse order. */
    static bool importReversed (int dropBand) { return dropBand == lastDropBand; }
    /** The place of file fileIndex (list order, after reversal) out of numFiles, starting at key. */
    static Placement placeFile (int key, int step, int fileIndex, int numFiles);
    /** A key where an import may place a file. */
    static bool isImportKey (int key) { return key >= 0 && key <= highestKey; }

    /** The area of slot j of a drop preview of n files in band b, starting at column i. Spread
        bands take the area of column i + j (which must exist) widened to b keys; stacked bands cut
        the area of column i into n slices from the bottom up. */
    static juce::Rectangle<float> previewSlot (int band, int fileIndex, int numFiles, juce::Rectangle<float> column);
};
