#pragma once

class QFProcessor;

/** What the scene benchmarks ask of an instance they play, through its live state. */
namespace SceneProbes
{
/** Waits (up to a minute) until the preload thread has read every sound's first and last blocks
    and the read cache's workers have committed its memory, so that neither happens in a measured
    run. False when they never did. */
bool waitForPreloads (QFProcessor& processor);

/** The plain synthesisers' voices sounding now, over every layer. */
int countSoundingVoices (QFProcessor& processor);

/** Under the callback lock, as the audio thread would: every layer's voices stop at once. */
void stopNotes (QFProcessor& processor);
} // namespace SceneProbes
