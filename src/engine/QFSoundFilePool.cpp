#include "engine/QFSoundFilePool.h"

#include <juce_audio_formats/juce_audio_formats.h>

QFSoundFilePool::QFSoundFilePool (juce::AudioFormatManager& formats, QFPreloadCache& preload, QFReadCache& read)
    : formatManager (formats), preloadCache (preload), readCache (read)
{
    juce::ignoreUnused (formatManager, preloadCache, readCache);
}
