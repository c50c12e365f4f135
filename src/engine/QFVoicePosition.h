#pragma once

class QFSamplerSound;

/** One sounding voice as the sound editor's waveform view draws it: its sound, its envelope level
    and its two read heads as fractions of the sample's length (-1 without a playback source). */
struct QFVoicePosition
{
    static constexpr float noHead = -1.0f;

    QFSamplerSound* sound = nullptr;
    float level = 0.0f;
    float headA = noHead;
    float headB = noHead;
};
