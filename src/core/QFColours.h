#pragma once

#include <juce_graphics/juce_graphics.h>

/** The palette. The theme colours are inline constants, set before any code that copies them
    runs; the copies below are made once at load under the names the drawing code reads them by.
    Read-only afterwards. */
namespace QFColours
{
/** Main text and icons. */
inline const juce::Colour text { 0xffffffff };
/** Titles and secondary text. */
inline const juce::Colour textDimmed { 0xff9395aa };
/** Page background; also a held popup button. */
inline const juce::Colour panelBackground { 0xff373645 };
inline const juce::Colour darkBackground { 0xff1c1c23 };
/** Outlines and popup boxes; also the disabled text colour. */
inline const juce::Colour outline { 0xff434153 };
inline const juce::Colour buttonFill { 0xff25252f };
inline const juce::Colour buttonFillOver { 0xff202127 };
inline const juce::Colour accentDark { 0xff195549 };
/** Chosen genre tags. */
inline const juce::Colour accent { 0xff4df69b };
/** Chosen category tags, on accentRedDark. */
inline const juce::Colour accentRed { 0xfff64c70 };
inline const juce::Colour accentRedDark { 0xff56333a };
inline const juce::Colour mappingBlue { 0xff484ff3 };
/** Labels of the layer toggles, the editor selector, the keyboard and a preset's pack name. */
inline const juce::Colour labelText { 0xff9fa1b7 };
/** Plain buttons' and the default look's dim text; the colour pickers' tracks and frames. */
inline const juce::Colour slate { 0xff515e6f };
/** Selected text in text editors; also the text of disabled text buttons. */
inline const juce::Colour textHighlight { 0xff4c4c4c };
/** Browser rows under the mouse, the navigator's chosen row and the search field. */
inline const juce::Colour browserHighlight { 0xff1d1d26 };
/** The soft shadow under drop-down menus, popup stacks and thumbnail boxes. */
inline const juce::Colour dropShadow { 0x40000000 };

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
