#pragma once

/** The main page the editor shows, stored by number in the host state ("e-panel"). */
enum class QFEditorPanel : int
{
    none = 0,
    controls = 1,
    effects = 2,
    modulation = 3,
    master = 4,
    soundEditor = 5,
    arp = 6,
    vector = 7,
    chords = 8,
};
