/*
 * Turns a string of capitals and blanks into one SVG path string, using a table of letter shapes
 * drawn as strokes. layOut moves a pen through the text in the table's own units and passes each
 * shape to svg::placePath, which scales and shifts it to its place. widthOf runs the same layout
 * and keeps only the width, so measured and drawn text agree.
 */
#include "StrokeFont.h"

#include "SvgIcon.h"

#include <map>
#include <stdexcept>

namespace strokefont
{
namespace
{
struct Glyph
{
    double width;
    std::string pathData;
};

// Geometric capitals: straight strokes, circular bowls, all on a cap height of 10.
const std::map<char, Glyph>& glyphs()
{
    // Entries must keep to the absolute commands that svg::placePath accepts; a lower-case command
    // would make it throw.
    static const std::map<char, Glyph> table {
        { 'A', { 7.4, "M0 10 L3.7 0 L7.4 10 M1.4 6.4 H6" } },
        { 'B', { 6.4, "M0 5 H3.9 A2.5 2.5 0 0 1 3.9 10 H0 V0 H3.4 A2.5 2.5 0 0 1 3.4 5" } },
        { 'C', { 8.7, "M8.72 1.65 A5 5 0 1 0 8.72 8.35" } },
        { 'E', { 5.8, "M5.8 0 H0 V10 H5.8 M0 5 H5" } },
        { 'F', { 5.8, "M5.8 0 H0 V10 M0 5 H5" } },
        { 'I', { 0.0, "M0 0 V10" } },
        { 'K', { 6.2, "M0 0 V10 M6.2 0 L0 6.4 M2.3 4 L6.4 10" } },
        { 'L', { 5.4, "M0 0 V10 H5.4" } },
        { 'M', { 8.4, "M0 10 V0 L4.2 7.2 L8.4 0 V10" } },
        { 'N', { 7.0, "M0 10 V0 L7 10 V0" } },
        { 'O', { 10.0, "M5 0 A5 5 0 1 1 5 10 A5 5 0 1 1 5 0 Z" } },
        { 'P', { 6.2, "M0 10 V0 H3.6 A2.6 2.6 0 0 1 3.6 5.2 H0" } },
        { 'Q', { 10.0, "M5 0 A5 5 0 1 1 5 10 A5 5 0 1 1 5 0 Z M6.6 6.6 L10 10" } },
        { 'R', { 6.6, "M0 10 V0 H3.6 A2.6 2.6 0 0 1 3.6 5.2 H0 M3.4 5.2 L6.6 10" } },
        { 'S',
          { 6.4, "M6.1 1.5 C5.3 0.5 4.3 0 3.1 0 C1.4 0 0.3 1.1 0.3 2.6 C0.3 6 6.4 4.1 6.4 7.4 C6.4 9 5.1 10 3.3 10 "
                 "C1.9 10 0.8 9.4 0 8.4" } },
        { 'T', { 7.0, "M0 0 H7 M3.5 0 V10" } },
        { 'U', { 7.0, "M0 0 V6.5 A3.5 3.5 0 0 0 7 6.5 V0" } },
        { 'V', { 7.4, "M0 0 L3.7 10 L7.4 0" } },
        { 'X', { 6.8, "M0 0 L6.8 10 M6.8 0 L0 10" } },
        { 'Z', { 6.6, "M0 0 H6.6 L0 10 H6.6" } },
    };
    return table;
}

const Glyph& glyphFor (char letter)
{
    auto found = glyphs().find (letter);
    // D, G, H, J, W and Y have no entry, nor do digits or lower-case letters, so they end here.
    if (found == glyphs().end())
        throw std::invalid_argument (std::string ("no stroke glyph for ") + letter);
    return found->second;
}

constexpr double blankWidth = 4.0;
} // namespace

Word layOut (const std::string& text, double x, double y, double capHeight, double gap)
{
    auto scale = capHeight / 10.0;
    Word word;
    double pen = 0.0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Blanks get the gap too: at 2.8, a blank between two letters sets them 2.8 + 4 + 2.8 =
        // 9.6 units apart.
        if (i > 0)
            pen += gap;
        if (text[i] == ' ')
        {
            pen += blankWidth;
            continue;
        }
        const auto& glyph = glyphFor (text[i]);
        if (! word.pathData.empty())
            word.pathData += ' ';
        // The pen is still unscaled here. For "IL" at cap height 20 and gap 2.8, L starts at x +
        // 2.8 * 2 = x + 5.6.
        word.pathData += svg::placePath (glyph.pathData, scale, x + pen * scale, y);
        pen += glyph.width;
    }
    word.width = pen * scale;
    return word;
}

double widthOf (const std::string& text, double capHeight, double gap)
{
    return layOut (text, 0.0, 0.0, capHeight, gap).width;
}
} // namespace strokefont
