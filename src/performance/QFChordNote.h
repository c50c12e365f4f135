#pragma once

/** One note of a chord the chord engine builds or plays. */
struct QFChordNote
{
    int note = 0;
    int velocity = 0;
    /** 1 to 16, the channel of the key that made the chord. */
    int channel = 1;
    /** Its note-on has been sent. */
    bool sounding = false;
    /** Samples until its note-on is due (the strum). */
    int delay = 0;
};
