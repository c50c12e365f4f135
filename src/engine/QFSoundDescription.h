#pragma once

#include "core/QFFormantMode.h"
#include "core/QFRepitchMode.h"
#include "core/qfl/File.h"

#include <juce_core/juce_core.h>

#include <vector>

/** What a layer builds a sound from: its sample files with their tempos and every stored setting of
    a sound. Filled from a stored settings record or by the mapping editor for a dropped file; the
    defaults are those of a newly dropped sample. */
struct QFSoundDescription
{
    struct SampleFile
    {
        qfl::File file;
        int bpm = 0; // 0: guessed when the sound is built
    };

    std::vector<SampleFile> files;
    float start = 0.0f;
    float end = 1.0f;
    float loopStart = 0.0f;
    float loopEnd = 1.0f;
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    float loopCrossfade = 0.0f;
    bool loopOn = false;
    bool pingPong = false;
    bool reverse = false;
    int volume = 100;
    float pan = 0.0f;
    int tune = 0;
    int rootNote = 60;
    int lowKey = 60;
    juce::Range<int> keyRange { 0, 127 };
    juce::Range<int> velocityRange { 0, 127 };
    float zoomLeft = 0.0f;
    float zoomRight = 1.0f;
    QFRepitchMode repitchMode = QFRepitchMode::repitch;
    QFFormantMode formantMode = QFFormantMode::formantA;
    bool tempoSync = false;
    double speedFactor = 1.0;
    bool loopSync = false;
};
