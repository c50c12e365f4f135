// Writes the editor's embedded images (resources/images/): the icons as SVG documents and the
// default pack cover and sound category pictures as PNG files. Nothing random is unseeded, so every
// run writes the same bytes.
//
// Usage: plinkmoor_make_images <output folder>

#include "Icons.h"
#include "Pictures.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace
{
bool writeFile (const juce::File& file, const void* data, size_t size)
{
    if (file.replaceWithData (data, size))
        return true;
    std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
    return false;
}

bool writePng (const juce::File& file, const juce::Image& image)
{
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, bytes))
    {
        std::fprintf (stderr, "cannot encode %s\n", file.getFileName().toRawUTF8());
        return false;
    }
    return writeFile (file, bytes.getData(), bytes.getDataSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    int written = 0;
    for (const auto& [key, text] : makeIcons())
    {
        if (! writeFile (folder.getChildFile (key + ".svg"), text.data(), text.size()))
            return 1;
        ++written;
    }
    for (const auto& [key, image] : makePictures())
    {
        if (! writePng (folder.getChildFile (key + ".png"), image))
            return 1;
        ++written;
    }
    std::printf ("%d images written to %s\n", written, folder.getFullPathName().toRawUTF8());
    return 0;
}
