/*
 * Builds SVG text from shapes and rewrites path data so that a drawing can be moved, scaled or
 * mirrored. Path data is parsed into commands, each coordinate is mapped according to its place in
 * the command, and the result is written back as text. SvgIcon turns each shape call into a
 * finished element string at once, and text() only joins the stored strings. Coordinates and sizes
 * pass through number(), which gives them their common rounding to hundredths.
 */
#include "SvgIcon.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

namespace svg
{
std::string number (double value)
{
    // Integer arithmetic on hundredths: no dependence on the C library's float printing.
    auto hundredths = std::llround (value * 100.0);
    // Also catches small negative values: -0.004 rounds to 0 hundredths and must not come out as
    // "-0".
    if (hundredths == 0)
        return "0";
    std::string text = hundredths < 0 ? "-" : "";
    auto magnitude = std::llabs (hundredths);
    text += std::to_string (magnitude / 100);
    auto fraction = magnitude % 100;
    if (fraction != 0)
    {
        // The tens digit is written even when it is 0, the last digit only when it is not: 305
        // hundredths give "3.05", 250 give "2.5".
        text += '.';
        text += char ('0' + fraction / 10);
        if (fraction % 10 != 0)
            text += char ('0' + fraction % 10);
    }
    return text;
}

namespace
{
// One command letter with the numbers up to the next letter, so it may hold several argument
// groups, as in "L1 2 3 4".
struct Command
{
    char letter;
    std::vector<double> values;
};

// The size of one argument group. Relative (lower-case) commands and the shorthands S and T throw,
// since transform has no rule for them.
int argumentCount (char letter)
{
    switch (letter)
    {
        case 'M':
        case 'L':
            return 2;
        case 'H':
        case 'V':
            return 1;
        case 'C':
            return 6;
        case 'Q':
            return 4;
        case 'A':
            return 7;
        case 'Z':
            return 0;
        default:
            throw std::invalid_argument (std::string ("path command not supported: ") + letter);
    }
}

std::vector<Command> parse (const std::string& data)
{
    std::vector<Command> commands;
    const char* p = data.c_str();
    while (*p != 0)
    {
        if (std::isspace ((unsigned char) *p) || *p == ',')
        {
            ++p;
            continue;
        }
        if (std::isalpha ((unsigned char) *p))
        {
            commands.push_back ({ *p, {} });
            // Called only for its exception, so that an unsupported letter is rejected while
            // parsing.
            argumentCount (*p);
            ++p;
            continue;
        }
        char* end = nullptr;
        auto value = std::strtod (p, &end);
        // Either no number starts here, or a number comes before the first command letter and has
        // nothing to belong to.
        if (end == p || commands.empty())
            throw std::invalid_argument ("malformed path data: " + data);
        commands.back().values.push_back (value);
        p = end;
    }
    return commands;
}

std::string write (const std::vector<Command>& commands)
{
    std::string text;
    for (const auto& command : commands)
    {
        if (! text.empty())
            text += ' ';
        text += command.letter;
        for (size_t i = 0; i < command.values.size(); ++i)
            text += (i == 0 ? "" : " ") + number (command.values[i]);
    }
    return text;
}

// Applies x' = sx * x + dx, y' = scale * y + dy to every coordinate; sx is +-scale, and a negative
// sx turns the direction of arcs.
std::string transform (const std::string& data, double sx, double scale, double dx, double dy)
{
    auto commands = parse (data);
    for (auto& command : commands)
    {
        // The count is 0 for Z, and the loop condition then keeps the modulo below from dividing
        // by zero.
        auto count = argumentCount (command.letter);
        for (size_t i = 0; count > 0 && i < command.values.size(); ++i)
        {
            auto& v = command.values[i];
            // The position within the argument group: in "L1 2 3 4" the 3 has slot 0 again and is
            // treated as an x.
            auto slot = int (i % (size_t) count);
            switch (command.letter)
            {
                case 'H':
                    v = sx * v + dx;
                    break;
                case 'V':
                    v = scale * v + dy;
                    break;
                case 'A':
                    // An arc holds two radii, a rotation, the large-arc and sweep flags, and the
                    // end point. The radii take scale rather than sx, which would turn them
                    // negative in a mirror image. Mirroring also swaps clockwise and
                    // anticlockwise, so the sweep flag in slot 4 changes between 0 and 1.
                    if (slot < 2)
                        v *= scale;
                    else if (slot == 4 && sx < 0)
                        v = 1.0 - v;
                    else if (slot == 5)
                        v = sx * v + dx;
                    else if (slot == 6)
                        v = scale * v + dy;
                    break;
                default:
                    // M, L, C and Q hold only x, y pairs, so even slots are x and odd slots are y.
                    v = slot % 2 == 0 ? sx * v + dx : scale * v + dy;
                    break;
            }
        }
    }
    // Writing rounds to hundredths, so transforming a path in several steps can add up rounding
    // errors.
    return write (commands);
}

double radians (double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

std::string point (double x, double y)
{
    return number (x) + " " + number (y);
}

std::string paintAttributes (const Paint& paint)
{
    // The fill is written even when empty, because SVG paints a shape without a fill attribute
    // black. A missing stroke already means none, so that one can be left out.
    std::string text = " fill=\"" + (paint.fill.empty() ? std::string ("none") : paint.fill) + "\"";
    if (! paint.stroke.empty())
        text += " stroke=\"" + paint.stroke + "\" stroke-width=\"" + number (paint.strokeWidth)
                + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
    if (paint.opacity < 1.0)
        text += " opacity=\"" + number (paint.opacity) + "\"";
    return text;
}
} // namespace

std::string placePath (const std::string& data, double scale, double dx, double dy)
{
    return transform (data, scale, scale, dx, dy);
}

std::string mirrorPath (const std::string& data, double axis)
{
    // With sx = -1 and dx = 2 * axis, x becomes 2 * axis - x: around axis 12, x = 5 moves to 19
    // and y stays.
    return transform (data, -1.0, 1.0, 2.0 * axis, 0.0);
}

std::string arcPath (double cx, double cy, double radius, double fromDegrees, double toDegrees)
{
    // SVG's y axis points down, so growing angles run clockwise and 90 degrees is the lowest point
    // of the circle.
    auto at = [&] (double degrees)
    { return point (cx + radius * std::cos (radians (degrees)), cy + radius * std::sin (radians (degrees))); };
    auto span = toDegrees - fromDegrees;
    // SVG draws nothing for an arc that ends where it starts, so a full turn is split into two
    // halves: 0 to 360 goes through 180. The limit lies just under 360 because nearly equal end
    // points can round to the same hundredths.
    if (std::abs (span) >= 359.99)
    {
        auto middle = fromDegrees + span / 2.0;
        auto sweep = span > 0 ? "1" : "0";
        return "M" + at (fromDegrees) + " A" + point (radius, radius) + " 0 0 " + sweep + " " + at (middle) + " A"
               + point (radius, radius) + " 0 0 " + sweep + " " + at (toDegrees);
    }
    // The flags after the rotation are large-arc and sweep. From 0 to 270 degrees both are 1: the
    // long way round, clockwise.
    return "M" + at (fromDegrees) + " A" + point (radius, radius) + " 0 " + (std::abs (span) > 180.0 ? "1" : "0") + " "
           + (span > 0 ? "1" : "0") + " " + at (toDegrees);
}

SvgIcon::SvgIcon (double w, double h) : width (w), height (h) {}

SvgIcon& SvgIcon::path (const std::string& data, const Paint& paint)
{
    // Elements are written in call order, so later shapes cover earlier ones.
    elements.push_back ("<path d=\"" + data + "\"" + paintAttributes (paint) + "/>");
    return *this;
}

SvgIcon& SvgIcon::circle (double cx, double cy, double radius, const Paint& paint)
{
    elements.push_back ("<circle cx=\"" + number (cx) + "\" cy=\"" + number (cy) + "\" r=\"" + number (radius) + "\""
                        + paintAttributes (paint) + "/>");
    return *this;
}

SvgIcon& SvgIcon::ellipse (double cx, double cy, double rx, double ry, double rotationDegrees, const Paint& paint)
{
    auto element = "<ellipse cx=\"" + number (cx) + "\" cy=\"" + number (cy) + "\" rx=\"" + number (rx) + "\" ry=\""
                   + number (ry) + "\"";
    // Rotating about the ellipse's own centre leaves that centre at (cx, cy).
    if (rotationDegrees != 0.0)
        element += " transform=\"rotate(" + number (rotationDegrees) + " " + point (cx, cy) + ")\"";
    elements.push_back (element + paintAttributes (paint) + "/>");
    return *this;
}

SvgIcon& SvgIcon::rect (double x, double y, double w, double h, double cornerRadius, const Paint& paint)
{
    auto element = "<rect x=\"" + number (x) + "\" y=\"" + number (y) + "\" width=\"" + number (w) + "\" height=\""
                   + number (h) + "\"";
    if (cornerRadius > 0.0)
        element += " rx=\"" + number (cornerRadius) + "\" ry=\"" + number (cornerRadius) + "\"";
    elements.push_back (element + paintAttributes (paint) + "/>");
    return *this;
}

SvgIcon& SvgIcon::frame()
{
    return rect (0.0, 0.0, width, height, 0.0, {});
}

SvgIcon& SvgIcon::linearGradient (const std::string& id, double x1, double y1, double x2, double y2,
                                  const std::string& fromColour, const std::string& toColour)
{
    // With userSpaceOnUse the end points are in the icon's coordinates, like those of the shapes,
    // not fractions of the shape being filled.
    definitions.push_back ("<linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" + number (x1)
                           + "\" y1=\"" + number (y1) + "\" x2=\"" + number (x2) + "\" y2=\"" + number (y2)
                           + "\"><stop offset=\"0\" stop-color=\"" + fromColour + "\"/><stop offset=\"1\" stop-color=\""
                           + toColour + "\"/></linearGradient>");
    return *this;
}

std::string SvgIcon::text() const
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
                       + number (width) + "\" height=\"" + number (height) + "\" viewBox=\"0 0 " + number (width) + " "
                       + number (height) + "\">\n";
    // Definitions come before the elements whatever the call order, so a gradient may be added
    // after the shape that uses it.
    if (! definitions.empty())
    {
        text += "<defs>\n";
        for (const auto& definition : definitions)
            text += definition + "\n";
        text += "</defs>\n";
    }
    for (const auto& element : elements)
        text += element + "\n";
    return text + "</svg>\n";
}
} // namespace svg
