#pragma once

#include <string>

// Capital letters drawn as centre lines, for the icons and logos that show letters: the SVGs hold no
// text elements, so every letter is a stroked path. Letters are designed on a cap height of 10.
namespace strokefont
{
struct Word
{
    std::string pathData;
    double width = 0.0; // of the centre lines, without the stroke
};

// Lays out `text` (capitals and blanks) with its cap line at y and its first letter at x.
// `gap` is the space between neighbouring letters in units of the cap height / 10.
Word layOut (const std::string& text, double x, double y, double capHeight, double gap = 2.8);

double widthOf (const std::string& text, double capHeight, double gap = 2.8);
} // namespace strokefont
