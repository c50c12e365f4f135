#pragma once

namespace juce
{
class AudioFormatManager;
}
class QFPreloadCache;
class QFReadCache;

/** The instance's shared, reference-counted sample files.

    Least form: only the construction the instance manager makes; the pool's own issue builds the
    files, handles and reads. */
class QFSoundFilePool
{
public:
    QFSoundFilePool (juce::AudioFormatManager& formatManager, QFPreloadCache& preloadCache, QFReadCache& readCache);

private:
    juce::AudioFormatManager& formatManager;
    QFPreloadCache& preloadCache;
    QFReadCache& readCache;
};
