#pragma once

#include <juce_graphics/juce_graphics.h>

/** Colours made once at load: copies of two theme colours under the names the drawing code reads
    them by, and the colours of the library browser's tag chips. Read-only afterwards. */
namespace QFColours
{
/** Backgrounds of text editors, combo boxes, switches, progress bars and popup text fields. */
extern const juce::Colour textEditorBackground;
/** The focused outline of popup text fields and the frames of popups and panels. */
extern const juce::Colour textEditorOutline;
/** Behind the sample-mapping editor, the sound editor and the waveform thumbnails. */
extern const juce::Colour soundEditorBackground;
/** The titled value boxes, the pack editor's colour swatch and the sound editor's boxes. */
extern const juce::Colour valueBoxFill;

/** The tag chip colours, five entries. */
extern const juce::Array<juce::Colour> layerColours;
/** Entry index of layerColours, or the fully transparent colour beyond the table. */
juce::Colour getLayerColour (int index);
} // namespace QFColours
