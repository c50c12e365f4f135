/*
 * Opens and decodes one sample file and tags its blocks with an id that is unique in the process.
 * openReader makes the readers; getWorkerReader stores its result so that later calls reuse it,
 * and readBlock decodes through whichever reader it is handed. Reader 0 must be set before
 * createBlockTable, which takes the file's length from it.
 */
#include "engine/QFSoundFile.h"

#include "engine/QFBlockTable.h"
#include "engine/ReentrantReader.h"

namespace
{
// Incremented before use, so the first file gets id 1.
std::atomic<juce::uint64> lastFileId { 0 };
} // namespace

QFSoundFile::QFSoundFile (std::shared_ptr<QFSoundResource> containerResource, const qfl::File& sampleLocation,
                          juce::int64 key, juce::AudioFormatManager& formats)
    : id (++lastFileId),
      resource (std::move (containerResource)),
      location (sampleLocation),
      pathKey (key),
      preloaded (std::make_unique<PreloadedBlocks>()),
      formatManager (formats)
{
}

QFSoundFile::~QFSoundFile()
{
    // The preloaded slots go with the file; the table may live on in read-cache slots.
    if (blockTable != nullptr && preloaded != nullptr)
        preloaded->withdrawAll (*blockTable);
}

std::unique_ptr<juce::AudioFormatReader> QFSoundFile::openReader (int readerIndex) const
{
    return createSampleReader (formatManager, resource->openStream (location, readerIndex));
}

juce::AudioFormatReader* QFSoundFile::getWorkerReader (int workerIndex)
{
    jassert (juce::isPositiveAndBelow (workerIndex, QFSoundResource::numReaderIndices));
    auto& reader = readers[(size_t) workerIndex];
    if (reader == nullptr)
        reader = openReader (workerIndex);
    return reader.get();
}

void QFSoundFile::createBlockTable()
{
    blockTable = std::make_shared<QFBlockTable> (id, getLengthInSamples());
}

void QFSoundFile::readBlock (juce::AudioFormatReader& reader, juce::int64 block, QFBlockSlot& slot, int numChannels,
                             QFBlockSlot::Holder holder) const
{
    float* channels[QFBlockSlot::maxChannels] = { slot.getChannel (0), slot.getChannel (1) };
    // Cleared on failure so that a reused slot cannot play the samples it held before.
    if (! reader.read (channels, numChannels, QFSampleBlocks::firstSampleOf (block), QFSampleBlocks::samplesPerBlock))
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clear (channels[c], QFSampleBlocks::samplesPerBlock);

    slot.setContent (id, block, numChannels, holder);
    // The flag starts as true, so the scan is left out only for a file whose reader is known not
    // to give stored floats.
    if (mayHoldNonFiniteSamples)
        slot.makeFinite();
}
