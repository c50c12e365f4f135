// Draws every embedded image, as the editor gets it from the embedded table, into contact sheets
// for a visual check: each image fitted into a cell with its name under it, on the panel colour.
// One set of sheets shows the icons at 24 pixels, another at 64; the pictures get their own sheet.
//
// Usage: plinkmoor_image_sheet <output folder>

#include "QFImageData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Three of the four sets in main use this ground; the 24-pixel icons are drawn a second time on
// darkBackground, so that an icon which vanishes on one of the two shows up.
const juce::Colour panelBackground { 0xff373645 };
const juce::Colour darkBackground { 0xff1c1c23 };

// One embedded image with its label. A null drawable means load could not make one; the entry is
// kept, so that its cell can say so.
struct Entry
{
    // The resource name without its last four characters, "_svg" or "_png".
    juce::String name;
    std::unique_ptr<juce::Drawable> drawable;
};

// Loads an entry the way the editor's image table does.
std::unique_ptr<juce::Drawable> load (const char* name)
{
    // getNamedResource fills this in; both loaders below need the length.
    int size = 0;
    auto* data = QFImageData::getNamedResource (name, size);
    if (data == nullptr)
        return nullptr;
    const juce::String resource (name);
    if (resource.endsWithIgnoreCase ("_svg"))
        return juce::Drawable::createFromImageData (data, (size_t) size);
    // A PNG resource shorter than five bytes falls through to the null return, as does a name with
    // neither ending.
    if (resource.endsWithIgnoreCase ("_png") && size >= 5)
    {
        // The false makes the stream read the embedded bytes in place instead of copying them.
        juce::MemoryInputStream stream (data, (size_t) size, false);
        if (auto* format = juce::ImageFileFormat::findImageFormatForStream (stream))
        {
            auto image = format->decodeImage (stream);
            auto drawable = std::make_unique<juce::DrawableImage>();
            drawable->setImage (image);
            return drawable;
        }
    }
    return nullptr;
}

// Sizes are in pixels. A cell needs room below the icon for the name: 6 above the icon and 3 under
// it leave 58 - 33 = 25 pixels in the 24-pixel layout. main fills the fields by position, so their
// order matters.
struct Layout
{
    int iconSize, cellWidth, cellHeight, columns, rowsPerSheet;
};

// Splits the entries into pages of columns times rowsPerSheet and writes them as stem_1.png,
// stem_2.png and so on. An empty list writes nothing and counts as success. The first page that
// cannot be written ends the run with false, and the pages before it stay on disk.
bool writeSheets (const std::vector<Entry>& entries, const Layout& layout, juce::Colour background,
                  const juce::File& folder, const juce::String& stem)
{
    const int perSheet = layout.columns * layout.rowsPerSheet;
    for (int first = 0, page = 1; first < (int) entries.size(); first += perSheet, ++page)
    {
        auto count = std::min (perSheet, (int) entries.size() - first);
        // Rounds up, so a part-filled last row still gets its height: 23 entries in 10 columns
        // give (23 + 9) / 10 = 3 rows.
        auto rows = (count + layout.columns - 1) / layout.columns;
        juce::Image sheet (juce::Image::RGB, layout.columns * layout.cellWidth, rows * layout.cellHeight, true);
        juce::Graphics g (sheet);
        g.fillAll (background);
        g.setFont (11.0f);
        for (int i = 0; i < count; ++i)
        {
            const auto& entry = entries[(size_t) (first + i)];
            // Cells fill from left to right, then down. With 10 columns of 120 by 58, entry 13 of
            // a page is in column 3, row 1, at (360, 58).
            juce::Rectangle<int> cell ((i % layout.columns) * layout.cellWidth,
                                       (i / layout.columns) * layout.cellHeight, layout.cellWidth, layout.cellHeight);
            // The height is cut to the icon size first, so the centring moves the square sideways
            // only: in a 120-wide cell a 24-pixel icon starts 48 in and 6 down.
            auto iconArea = cell.withTrimmedTop (6)
                                .withHeight (layout.iconSize)
                                .withSizeKeepingCentre (layout.iconSize, layout.iconSize);
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            g.drawRect (iconArea.expanded (1));
            if (entry.drawable != nullptr)
                entry.drawable->drawWithin (g, iconArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
            else
            {
                g.setColour (juce::Colours::red);
                g.drawText ("MISSING", iconArea, juce::Justification::centred);
            }
            g.setColour (juce::Colour (0xff9395aa));
            g.drawFittedText (entry.name, cell.withTop (iconArea.getBottom() + 3).reduced (3, 0),
                              juce::Justification::centredTop, 2, 0.8f);
        }
        juce::File file = folder.getChildFile (stem + "_" + juce::String (page) + ".png");
        juce::FileOutputStream out (file);
        // FileOutputStream opens an existing file at its end. Going back to 0 and truncating
        // replaces a sheet from an earlier run instead of appending to it.
        out.setPosition (0);
        out.truncate();
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (sheet, out))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return false;
        }
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // Declared before the entries, so the drawables are destroyed before JUCE shuts down. The
    // variable does not hide the namespace, because a name before :: is never looked up as a
    // variable.
    juce::ScopedJuceInitialiser_GUI juce;
    // An absolute argument is taken as it is; a relative one starts from the working directory.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    std::vector<Entry> icons, pictures;
    int missing = 0;
    for (int i = 0; i < QFImageData::namedResourceListSize; ++i)
    {
        const char* name = QFImageData::namedResourceList[i];
        Entry entry { juce::String (name).dropLastCharacters (4), load (name) };
        // Counted before the entry is moved into its list, which empties its drawable.
        missing += entry.drawable == nullptr ? 1 : 0;
        (juce::String (name).endsWith ("_png") ? pictures : icons).push_back (std::move (entry));
    }

    // The chain stops at the first set that fails, so later sets are then not written.
    bool ok = writeSheets (icons, { 24, 120, 58, 10, 10 }, panelBackground, folder, "image_sheet_24")
              && writeSheets (icons, { 64, 150, 100, 8, 8 }, panelBackground, folder, "image_sheet_64")
              && writeSheets (icons, { 24, 120, 58, 10, 10 }, darkBackground, folder, "image_sheet_24_dark")
              && writeSheets (pictures, { 150, 180, 186, 5, 3 }, panelBackground, folder, "image_sheet_pictures");
    std::printf ("%d images, %d that could not be loaded\n", QFImageData::namedResourceListSize, missing);
    // Exit code 0 needs both complete sheets and no missing image; 2 is kept for wrong usage.
    return ok && missing == 0 ? 0 : 1;
}
