#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace testsupport
{
/** An XML document in the framework's binary form ("VC2!", a 32-bit little-endian length, the
    text and a zero byte), and whatever follows it in the same block. */
struct BinaryXml
{
    static constexpr size_t headerSize = 8;

    explicit BinaryXml (const juce::MemoryBlock& block)
    {
        if (block.getSize() <= headerSize || std::memcmp (block.getData(), "VC2!", 4) != 0)
            return;
        const auto* bytes = static_cast<const char*> (block.getData());
        const auto length =
            std::min<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - headerSize);
        xml = juce::parseXML (juce::String::fromUTF8 (bytes + headerSize, (int) length));
        tail.append (bytes + headerSize + length, block.getSize() - headerSize - length);
    }

    juce::MemoryBlock toBlock() const
    {
        const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        out << text;
        out.writeByte (0);
        out.write (tail.getData(), tail.getSize());
        return out.getMemoryBlock();
    }

    std::unique_ptr<juce::XmlElement> xml;
    juce::MemoryBlock tail;
};

/** Gives a layer (0 unless named) of a plug-in state document one more sound that plays file on
    every key at its default root note 60; false when the document has no such layer. */
inline bool mapSampleOnLayer (juce::XmlElement& pluginState, const juce::File& file, int layer = 0)
{
    auto* layers = pluginState.getChildByName ("Layers");
    auto* layerElement = layers != nullptr ? layers->getChildElement (layer) : nullptr;
    // A layer without a group stores its (empty) sound list.
    auto* sounds = layerElement != nullptr ? layerElement->getChildByName ("Sounds") : nullptr;
    if (sounds == nullptr)
        return false;

    auto* sound = sounds->createNewChildElement ("S");
    sound->setAttribute ("f0", file.getFullPathName());
    sound->setAttribute ("bpm0", 120);
    return true;
}
} // namespace testsupport
