/*
 * Maps embedded SVG and PNG resources to drawables in two stages. Construction walks the resource
 * list and records only names; the first get for a key then runs decode and keeps the result in
 * that key's entry. Since the map gains no entries after construction, lookups search it without a
 * lock, and each entry's once_flag guards the decoding.
 */
#include "core/QFImages.h"

#include "core/qfl/SharedInstanceHolder.h"

#include "QFImageData.h"

#include <stdexcept>

namespace
{
qfl::SharedInstanceHolder<QFImages>& sharedTable()
{
    static qfl::SharedInstanceHolder<QFImages> holder;
    return holder;
}

// The result is never null: data that is too short, of no known format or undecodable leaves the
// DrawableImage with an invalid image.
std::unique_ptr<juce::Drawable> decodePicture (const char* data, int size)
{
    auto picture = std::make_unique<juce::DrawableImage>();
    // Shorter data cannot hold any image file's signature.
    if (size >= 5)
    {
        juce::MemoryInputStream stream (data, (size_t) size, false);
        if (auto* format = juce::ImageFileFormat::findImageFormatForStream (stream))
            picture->setImage (format->decodeImage (stream));
    }
    return picture;
}
} // namespace

std::shared_ptr<QFImages> QFImages::getOrCreateSharedInstance()
{
    // The table is built under the holder's spin lock, so a processor made at the same moment on
    // another thread waits and then shares it.
    return sharedTable().get ([] { return std::unique_ptr<QFImages> (new QFImages()); });
}

std::shared_ptr<QFImages> QFImages::getSharedInstance()
{
    return sharedTable().getExisting();
}

juce::Drawable* QFImages::getDrawable (const juce::String& key)
{
    // This reference ends with the call, so the returned pointer needs another owner keeping the
    // table alive.
    const auto table = getSharedInstance();
    return table != nullptr ? table->get (key) : nullptr;
}

juce::Drawable* QFImages::get (const juce::String& key) const
{
    const auto found = drawables.find (key);
    if (found == drawables.end())
        throw std::out_of_range ("no image named " + key.toStdString());
    // Decoded once, whatever thread the first lookups come from.
    const auto& entry = found->second;
    // A null result is kept and not retried; only an exception from decode lets the next lookup
    // try again.
    std::call_once (entry.decoded, [&entry] { entry.drawable = decode (entry.resourceName); });
    return entry.drawable.get();
}

bool QFImages::contains (const juce::String& key) const
{
    return drawables.count (key) != 0;
}

QFImages::QFImages()
{
    for (int i = 0; i < QFImageData::namedResourceListSize; ++i)
        addResource (QFImageData::namedResourceList[i]);
}

QFImages::~QFImages() = default;

void QFImages::addResource (const char* resourceName)
{
    const juce::String name (resourceName);
    // Both suffixes have four characters, so "Close_png" is stored under "Close", an entry
    // "Close_svg" would share.
    if (name.endsWithIgnoreCase ("_svg") || name.endsWithIgnoreCase ("_png"))
        drawables[name.dropLastCharacters (4)].resourceName = resourceName; // a later one replaces
}

std::unique_ptr<juce::Drawable> QFImages::decode (const char* resourceName)
{
    int size = 0;
    const char* data = QFImageData::getNamedResource (resourceName, size);
    if (juce::String (resourceName).endsWithIgnoreCase ("_svg"))
        return data != nullptr ? juce::Drawable::createFromImageData (data, (size_t) size) : nullptr;
    return decodePicture (data, size);
}
