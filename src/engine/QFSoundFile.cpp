#include "engine/QFSoundFile.h"

#include "engine/QFBlockTable.h"

namespace
{
std::atomic<juce::uint64> lastFileId { 0 };
} // namespace

QFSoundFile::QFSoundFile (std::shared_ptr<QFSoundResource> containerResource, juce::int64 key)
    : id (++lastFileId),
      resource (std::move (containerResource)),
      pathKey (key),
      preloaded (std::make_unique<PreloadedBlocks>())
{
}

QFSoundFile::~QFSoundFile()
{
    // The preloaded slots go with the file; the table may live on in read-cache slots.
    if (blockTable != nullptr && preloaded != nullptr)
        preloaded->withdrawAll (*blockTable);
}

void QFSoundFile::createBlockTable()
{
    blockTable = std::make_shared<QFBlockTable> (id, getLengthInSamples());
}

void QFSoundFile::readBlock (juce::AudioFormatReader& reader, juce::int64 block, QFBlockSlot& slot, int numChannels,
                             QFBlockSlot::Holder holder) const
{
    float* channels[QFBlockSlot::maxChannels] = { slot.getChannel (0), slot.getChannel (1) };
    if (! reader.read (channels, numChannels, QFSampleBlocks::firstSampleOf (block), QFSampleBlocks::samplesPerBlock))
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clear (channels[c], QFSampleBlocks::samplesPerBlock);

    slot.setContent (id, block, numChannels, holder);
    if (mayHoldNonFiniteSamples)
        slot.makeFinite();
}
