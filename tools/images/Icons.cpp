// The editor's icons. They are flat line drawings on a 24-unit grid in the editor's palette, drawn
// on dark backgrounds: "_off" (and plain normal states) in the dimmed text colour, "_on", "_hover",
// "_down" and "_active" in white or an accent, "_disable" faint.

#include "Icons.h"

#include "StrokeFont.h"
#include "SvgIcon.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <vector>

using svg::Paint;
using svg::SvgIcon;

namespace
{
namespace ink
{
// These strings, like the path constants further down, are built during static initialisation.
// makeIcons must therefore not run from another source file's static initialiser, where they might
// still be unbuilt.
const std::string white = "#FFFFFF";
const std::string dim = "#9395AA";     // the dimmed text colour
const std::string faint = "#5A596F";   // disabled: just visible on the panel colours
const std::string dark = "#25252F";    // the button fill, for marks cut into filled shapes
const std::string darkest = "#1C1C23"; // the dark background
const std::string outline = "#434153";
const std::string green = "#70CF97";
const std::string blue = "#484FF3";
const std::string gold = "#FFB64D";
const std::string red = "#FF6370";
const std::string purple = "#A14DFF";
const std::string violet = "#655BFC";
} // namespace ink

constexpr double lineWidth = 2.0;
// Width and height of the square icons. The path strings spell out coordinates for 24 units, so a
// change here would resize the canvas but not the drawings.
constexpr double grid = 24.0;

Paint line (const std::string& colour, double width = lineWidth)
{
    return Paint::stroked (colour, width);
}
// The string goes on to Paint as it is, so it can also refer to a gradient, as productMark does
// with "url(#disc)".
Paint solid (const std::string& colour)
{
    return Paint::filled (colour);
}

// The icons give angles in degrees, while std::cos and std::sin take radians. Because y grows
// downwards in SVG, positive angles turn clockwise: 90 is the bottom and -90 the top.
double radians (double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

std::string pointText (double x, double y)
{
    return svg::number (x) + " " + svg::number (y);
}

// Closed polygon through the points, as path data.
std::string polygon (const std::vector<std::pair<double, double>>& points)
{
    // The first point becomes a move and the rest lines. Z draws the last edge, so callers don't
    // repeat the first point. The list needs at least one point, since path data has to start with
    // a move.
    std::string data;
    for (size_t i = 0; i < points.size(); ++i)
        data += (i == 0 ? "M" : " L") + pointText (points[i].first, points[i].second);
    return data + " Z";
}

// A sampled curve y = f(x) from x0 to x1, smooth enough at any icon size.
std::string curve (double x0, double x1, const std::function<double (double)>& f, int steps = 48)
{
    // Joins steps + 1 samples with straight lines, both ends included. steps must be above zero
    // because it is a divisor.
    std::string data;
    for (int i = 0; i <= steps; ++i)
    {
        // The double is multiplied first, so i / steps is not worked out as an integer division,
        // which would give 0 up to the last step. From 2 to 22, i = 12 gives 2 + 20 * 12 / 48 = 7.
        auto x = x0 + (x1 - x0) * i / steps;
        data += (i == 0 ? "M" : " L") + pointText (x, f (x));
    }
    return data;
}

// An open arrow head whose tip is at (x, y), pointing along `degrees` (clockwise from three o'clock).
std::string arrowHead (double x, double y, double degrees, double size = 4.5)
{
    // The wings run back from the tip, 45 degrees to either side of the reverse direction. With
    // the tip at (12, 3.5), -90 degrees and size 7, back is 90 and the wings end at 45 and 135
    // degrees, about (16.95, 8.45) and (7.05, 8.45).
    auto back = radians (degrees + 180.0);
    auto wing = radians (45.0);
    auto ax = x + size * std::cos (back - wing), ay = y + size * std::sin (back - wing);
    auto bx = x + size * std::cos (back + wing), by = y + size * std::sin (back + wing);
    return "M" + pointText (ax, ay) + " L" + pointText (x, y) + " L" + pointText (bx, by);
}

// Five-pointed star as ten corners, 36 degrees apart, alternating between the two radii. Even
// corners are the outer ones, and the first sits at -90 degrees, so one point faces straight up.
std::string star (double cx, double cy, double outer, double inner)
{
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 10; ++i)
    {
        auto r = i % 2 == 0 ? outer : inner;
        auto a = radians (-90.0 + 36.0 * i);
        points.emplace_back (cx + r * std::cos (a), cy + r * std::sin (a));
    }
    return polygon (points);
}

// Collects the finished icons as SVG text by key. The functions below that add icons share one
// table, so a key used in two groups is caught as well as one repeated within a group.
class IconTable
{
public:
    void add (const std::string& key, const SvgIcon& icon)
    {
        // emplace leaves an existing entry alone and reports false, so a repeated key throws and
        // cannot replace the earlier icon unnoticed.
        if (! icons.emplace (key, icon.text()).second)
            throw std::logic_error ("icon made twice: " + key);
    }

    // The usual pair: "_off" in the dimmed colour, "_on" in white.
    void addPair (const std::string& stem, const std::function<SvgIcon (const std::string&)>& draw)
    {
        // draw runs once per colour and has to take its colour from the argument; one that ignored
        // it would give the same picture under both keys.
        add (stem + "_off", draw (ink::dim));
        add (stem + "_on", draw (ink::white));
    }

    // Public so that makeIcons can return it. New entries belong in add, since writing here
    // directly would skip the duplicate check.
    std::map<std::string, std::string> icons;
};

//----------------------------------------------------------------------------------------------
// Product artwork

enum class MarkStyle
{
    icon,
    grey,
    logo
};

// The mark: a note over two moorland hills, in a disc. The logo adds a ring and a few stars.
SvgIcon productMark (MarkStyle style)
{
    // The disc has a radius of 22 around (24, 24), which leaves 2 units to the edge. The logo's
    // ring uses that margin: radius 23.2 plus half of its 1.0 stroke reaches 23.7.
    constexpr double size = 48.0, c = 24.0, r = 22.0;
    const bool grey = style == MarkStyle::grey;
    SvgIcon icon (size, size);
    // The disc goes in first because later shapes are painted over earlier ones. The gradient's id
    // has to match the name inside url(#disc).
    if (grey)
        icon.circle (c, c, r, solid (ink::outline));
    else
        icon.linearGradient ("disc", 6.0, 4.0, 42.0, 44.0, ink::purple, ink::blue)
            .circle (c, c, r, solid ("url(#disc)"));
    if (style == MarkStyle::logo)
    {
        icon.circle (c, c, r + 1.2, line (ink::white, 1.0));
        for (auto [x, y, radius] : std::vector<std::tuple<double, double, double>> {
                 { 11.5, 13.0, 0.9 }, { 16.0, 8.5, 0.6 }, { 35.0, 10.5, 0.7 }, { 38.5, 17.0, 0.9 } })
            icon.circle (x, y, radius, solid (ink::white));
    }

    // Each hill: a curve between two points of the rim, closed along the rim below it.
    auto hill = [&] (double leftDeg, double rightDeg, const std::string& controls)
    {
        // Turns an angle into a point on the edge of the disc: 2 degrees gives about (45.99,
        // 24.77).
        auto rim = [&] (double deg)
        { return pointText (c + r * std::cos (radians (deg)), c + r * std::sin (radians (deg))); };
        // The closing arc runs clockwise from the right end through the bottom to the left end.
        // Its flags "0 0 1" mean no rotation, the short arc and the clockwise sense, so leftDeg -
        // rightDeg must stay below 180; the two hills use 160 and 105.
        return "M" + rim (leftDeg) + " C" + controls + " " + rim (rightDeg) + " A" + pointText (r, r) + " 0 0 1 "
               + rim (leftDeg) + " Z";
    };
    // The far hill is painted first and fainter, so that the near one overlaps it. Each controls
    // string holds five points; with the rim point added they make the six that two cubic curves
    // need.
    icon.path (hill (162.0, 2.0, "14 17 22 30 31 27 36 25 40 20"), Paint::filled (ink::darkest, grey ? 0.45 : 0.35));
    icon.path (hill (140.0, 35.0, "16 31 22 38 30 36 35 34.5 38 33"), Paint::filled (ink::darkest, grey ? 0.8 : 0.6));

    const auto& note = grey ? ink::dim : ink::white;
    icon.ellipse (21.0, 21.5, 4.1, 3.0, -22.0, solid (note));
    icon.path ("M24.7 20.6 V8.5 C26.5 11 30.5 11.5 30.5 15.5", line (note, 2.2));
    return icon;
}

// The canvas is fitted to the word. A stroke reaches half its width beyond the letter paths, and a
// pad of one full width on each side leaves room for that: a cap height of 20 with a stroke of 3
// gives a canvas 26 high.
SvgIcon wordMark (const std::string& word, const std::string& colour, double capHeight, double strokeWidth)
{
    auto pad = strokeWidth;
    auto width = strokefont::widthOf (word, capHeight) + 2.0 * pad;
    SvgIcon icon (width, capHeight + 2.0 * pad);
    icon.path (strokefont::layOut (word, pad, pad, capHeight).pathData, line (colour, strokeWidth));
    return icon;
}

// A maker's logo: a geometric mark followed by the name.
SvgIcon makerLogo (const std::string& name, const std::function<void (SvgIcon&)>& drawMark,
                   const std::string& wordColour)
{
    // The mark has the left 24 units to itself and must keep to them, as the name starts at 24 + 8
    // = 32. The name sits (24 - 11) / 2 = 6.5 below the top. The 2.0 added to the width leaves
    // room for the last letter's half stroke of 0.9.
    constexpr double height = 24.0, cap = 11.0, markWidth = 24.0, space = 8.0;
    auto wordWidth = strokefont::widthOf (name, cap);
    SvgIcon icon (markWidth + space + wordWidth + 2.0, height);
    drawMark (icon);
    icon.path (strokefont::layOut (name, markWidth + space, (height - cap) / 2.0, cap).pathData,
               line (wordColour, 1.8));
    return icon;
}

void quillMark (SvgIcon& icon, const std::string& feather, const std::string& spine)
{
    // A feather: a pointed leaf laid diagonally, split by its shaft.
    icon.path ("M21.5 2.5 C13 3 4.5 9 4.5 18.5 C12.5 18.5 20.5 12 21.5 2.5 Z", solid (feather));
    // Drawn after the leaf, whose fill would otherwise hide it. The shaft runs on past the leaf at
    // the lower left to make the stem.
    icon.path ("M21 3 L2.5 21.5", line (spine, 1.8));
}

void rizavoraMark (SvgIcon& icon, const std::string& left, const std::string& right)
{
    // A diamond split into two facets.
    icon.path ("M12 1.5 L22.5 12 L12 22.5 Z", solid (right));
    // Both triangles share the edge from (12, 1.5) to (12, 22.5), so they have to be changed
    // together to leave no gap.
    icon.path ("M12 1.5 L1.5 12 L12 22.5 Z", solid (left));
}

void addProductArtwork (IconTable& table)
{
    table.add ("PLINKMOOR_ICON", productMark (MarkStyle::icon));
    table.add ("plinkmoor_icon_grey", productMark (MarkStyle::grey));
    table.add ("PLINKMOOR_LOGO", productMark (MarkStyle::logo));
    table.add ("PLINKMOOR_LOGO_text", wordMark ("PLINKMOOR", ink::white, 20.0, 3.0));
    table.add ("info_quillfen_logo",
               makerLogo (
                   "QUILLFEN", [] (SvgIcon& icon) { quillMark (icon, ink::green, ink::darkest); }, ink::white));
    table.add ("info_rizavora_logo",
               makerLogo (
                   "RIZAVORA", [] (SvgIcon& icon) { rizavoraMark (icon, ink::gold, ink::red); }, ink::white));
    table.add ("info_rizavora_logo_gray",
               makerLogo (
                   "RIZAVORA", [] (SvgIcon& icon) { rizavoraMark (icon, ink::dim, ink::faint); }, ink::dim));
}

//----------------------------------------------------------------------------------------------
// Letter buttons: the letter in a rounded square, outlined when off, on a blue tile when on.

SvgIcon letterButton (char letter, bool on)
{
    SvgIcon icon (grid, grid);
    const std::string text (1, letter);
    constexpr double cap = 10.0;
    // The measured width centres the letter, which starts half of it to the left of x = 12. The
    // 7.0 below is (24 - 10) / 2 and does the same for the height.
    auto width = strokefont::widthOf (text, cap);
    if (on)
        icon.rect (1.0, 1.0, 22.0, 22.0, 5.0, solid (ink::blue));
    else
        icon.rect (1.0, 1.0, 22.0, 22.0, 5.0, line (ink::dim, 1.5));
    icon.path (strokefont::layOut (text, 12.0 - width / 2.0, 7.0, cap).pathData,
               line (on ? ink::white : ink::dim, 2.0));
    return icon;
}

// These keys end in "_Off" and "_On" with capitals, which addPair does not write; the map compares
// keys by exact case.
void addLetterButtons (IconTable& table)
{
    for (char letter : std::string ("ABCZ"))
    {
        table.add (std::string (1, letter) + "_Off", letterButton (letter, false));
        table.add (std::string (1, letter) + "_On", letterButton (letter, true));
    }
}

//----------------------------------------------------------------------------------------------
// Arpeggiator and strum modes

SvgIcon arpUp (const std::string& c)
{
    SvgIcon icon (grid, grid);
    // As y grows downwards, stairs that go from y = 21 to 3.5 climb on the screen. The arrow tip
    // lies 0.3 beyond the end of the line, so the head leads it.
    icon.path ("M2.5 21 H7.5 V15.5 H12.5 V10 H17.5 V3.5", line (c));
    icon.path (arrowHead (17.5, 3.2, -90.0), line (c));
    return icon;
}

// The steps of arpUp flipped top to bottom: each y is 24 minus the one there, so 21 becomes 3 and
// 3.5 becomes 20.5. A change to one belongs in the other too.
SvgIcon arpDown (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M2.5 3 H7.5 V8.5 H12.5 V14 H17.5 V20.5", line (c));
    icon.path (arrowHead (17.5, 20.8, 90.0), line (c));
    return icon;
}

SvgIcon arpUpDown (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M1.5 19.5 H5.5 V13.5 H9.5 V7.5 H14.5 V13.5 H18.5 V20", line (c));
    icon.path (arrowHead (18.5, 20.3, 90.0, 4.0), line (c));
    return icon;
}

// arpUpDown flipped in the same way: 19.5 becomes 4.5, and the tip moves from 20.3 to 3.7.
SvgIcon arpDownUp (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M1.5 4.5 H5.5 V10.5 H9.5 V16.5 H14.5 V10.5 H18.5 V4", line (c));
    icon.path (arrowHead (18.5, 3.7, -90.0, 4.0), line (c));
    return icon;
}

// Two lines that swap heights and cross in the middle. The second is the first with 7 and 17
// exchanged, which keeps the pair symmetrical about y = 12.
SvgIcon arpRandom (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M2.5 7 H6.5 C11 7 12.5 17 17 17 H21", line (c));
    icon.path ("M2.5 17 H6.5 C11 17 12.5 7 17 7 H21", line (c));
    icon.path (arrowHead (21.3, 7.0, 0.0, 3.8), line (c));
    icon.path (arrowHead (21.3, 17.0, 0.0, 3.8), line (c));
    return icon;
}

SvgIcon arpAll (const std::string& c)
{
    // Every note at once: a column of notes between brackets.
    SvgIcon icon (grid, grid);
    icon.path ("M7 3 H4 V21 H7 M17 3 H20 V21 H17", line (c));
    for (double y : { 6.5, 12.0, 17.5 })
        icon.circle (12.0, y, 2.4, solid (c));
    return icon;
}

SvgIcon arpPage (const std::string& c)
{
    // Rising notes joined into a run.
    SvgIcon icon (grid, grid);
    // The dots below sit on the corners of this line, so both lists of points have to stay equal.
    icon.path ("M4.5 19 L9.5 14.5 L14.5 10 L19.5 5", line (c, 1.4));
    for (auto [x, y] :
         std::vector<std::pair<double, double>> { { 4.5, 19.0 }, { 9.5, 14.5 }, { 14.5, 10.0 }, { 19.5, 5.0 } })
        icon.circle (x, y, 2.6, solid (c));
    return icon;
}

// Strings lying across, with the stroke's direction drawn over them; the strings stop short of the
// arrow so that it stands clear at small sizes.
SvgIcon strum (const std::string& c, const std::string& direction)
{
    SvgIcon icon (grid, grid);
    // The zigzag of random spans x = 8 to 16, or 6.8 to 17.2 with half a stroke added, so its
    // strings stop at 5 and 19. The shaft of a straight arrow is narrower and gets by with a gap
    // from 8 to 16.
    const bool random = direction == "random";
    const double gapLeft = random ? 5.0 : 8.0, gapRight = random ? 19.0 : 16.0;
    for (double y : { 8.0, 13.0, 18.0 })
        icon.path ("M2 " + svg::number (y) + " H" + svg::number (gapLeft) + " M" + svg::number (gapRight) + " "
                       + svg::number (y) + " H22",
                   line (c, 1.4));
    // A direction other than up or down gets the zigzag. Its head points along the last stretch,
    // from (8, 9.5) to (15.5, 3.5): atan2 (-6, 7.5) is -38.7 degrees.
    if (direction == "up")
        icon.path ("M12 22 V2.5", line (c, 2.4)).path (arrowHead (12.0, 2.5, -90.0, 5.0), line (c, 2.4));
    else if (direction == "down")
        icon.path ("M12 2 V21.5", line (c, 2.4)).path (arrowHead (12.0, 21.5, 90.0, 5.0), line (c, 2.4));
    else
        icon.path ("M8 21.5 L16 15.5 L8 9.5 L15.5 3.5", line (c, 2.4))
            .path (arrowHead (15.5, 3.5, -38.7, 4.6), line (c, 2.4));
    return icon;
}

void addArpAndStrum (IconTable& table)
{
    table.addPair ("arp_up", arpUp);
    table.addPair ("arp_down", arpDown);
    table.addPair ("arp_up_down", arpUpDown);
    table.addPair ("arp_down_up", arpDownUp);
    table.addPair ("arp_random", arpRandom);
    table.addPair ("arp_all", arpAll);
    table.addPair ("arp", arpPage);
    // A std::string, because "strum_" + direction needs a string object on one side. The lambda
    // binds the direction, since addPair hands over nothing but a colour.
    for (std::string direction : { "up", "down", "random" })
        table.addPair ("strum_" + direction, [direction] (const std::string& c) { return strum (c, direction); });
}

//----------------------------------------------------------------------------------------------
// XY pad movements: the path the point travels, with the point on it.

SvgIcon xyShape (const std::string& shape, bool on)
{
    // When off, the point has the colour of the path and shows just as a thicker spot; when on, it
    // turns green.
    const auto& c = on ? ink::white : ink::dim;
    const auto& dot = on ? ink::green : ink::dim;
    SvgIcon icon (grid, grid);
    icon.frame();
    auto w = lineWidth;
    // A point drawn with a path lies on it, so the two must move together. On the circle, (18, 6)
    // is 8.49 from the centre against a radius of 8.5. On the eight, (15.75, 5.75) is the first
    // curve at its halfway parameter: x = (12 + 3 * 17 + 3 * 17 + 12) / 8 = 15.75.
    if (shape == "circle")
        icon.circle (12.0, 12.0, 8.5, line (c, w)).circle (18.0, 6.0, 2.6, solid (dot));
    else if (shape == "eight")
        icon.path ("M12 12 C17 8 17 2.5 12 2.5 C7 2.5 7 8 12 12 C17 16 17 21.5 12 21.5 C7 21.5 7 16 12 12 Z",
                   line (c, w))
            .circle (15.75, 5.75, 2.6, solid (dot));
    else if (shape == "infinite")
        icon.path ("M12 12 C8 16.5 2.5 16.5 2.5 12 C2.5 7.5 8 7.5 12 12 C16 16.5 21.5 16.5 21.5 12 C21.5 7.5 16 7.5 12 "
                   "12 Z",
                   line (c, w))
            .circle (21.5, 12.0, 2.6, solid (dot));
    else if (shape == "square")
        icon.rect (4.0, 4.0, 16.0, 16.0, 0.0, line (c, w)).circle (20.0, 4.0, 2.6, solid (dot));
    else if (shape == "tri")
        icon.path ("M12 3.5 L21 19.5 H3 Z", line (c, w)).circle (12.0, 3.5, 2.6, solid (dot));
    else if (shape == "tri_invert")
        icon.path ("M3 4.5 H21 L12 20.5 Z", line (c, w)).circle (12.0, 20.5, 2.6, solid (dot));
    else if (shape == "random")
    {
        // This shape has no path, just scattered spots. The larger point comes last, so that it
        // covers the spot at (10, 11.5).
        for (auto [x, y] : std::vector<std::pair<double, double>> {
                 { 5.0, 6.0 }, { 14.5, 4.0 }, { 10.0, 11.5 }, { 19.5, 12.0 }, { 5.5, 18.5 }, { 15.5, 19.5 } })
            icon.circle (x, y, 1.9, solid (c));
        icon.circle (10.0, 11.5, 2.6, solid (dot));
    }
    else if (shape == "random_move")
        icon.path ("M3.5 18 L7.5 7.5 L12.5 15 L16 4.5 L20.5 12", line (c, w)).circle (20.5, 12.0, 2.6, solid (dot));
    else
        throw std::invalid_argument ("no XY shape " + shape);
    return icon;
}

void addXyShapes (IconTable& table)
{
    // A name that xyShape doesn't know throws, so a misspelt entry here stops the run and adds no
    // wrong icon.
    for (std::string shape : { "circle", "square", "tri", "tri_invert", "infinite", "random", "random_move" })
    {
        table.add ("xy_" + shape + "_off", xyShape (shape, false));
        table.add ("xy_" + shape + "_on", xyShape (shape, true));
    }
    // The key is spelt differently from the shape, so this pair stands outside the loop: xyShape
    // accepts "eight" and would throw for the spelling in the key.
    table.add ("xy_eigth_off", xyShape ("eight", false));
    table.add ("xy_eigth_on", xyShape ("eight", true));
    // The same drawing as xy_tri_off under a second key.
    table.add ("zy_tri_off", xyShape ("tri", false));
}

//----------------------------------------------------------------------------------------------
// Modulation shapes and engines

SvgIcon wave (const std::string& c, const std::string& data)
{
    SvgIcon icon (grid, grid);
    icon.path (data, line (c));
    return icon;
}

// One full period between x0 and x1, which must differ because their distance is a divisor. The
// sine is subtracted as y grows downwards, so the wave rises first: with the defaults, x = 7 is a
// quarter period and gives y = 12 - 7 = 5.
std::string sineData (double x0 = 2.0, double x1 = 22.0, double y = 12.0, double amplitude = 7.0)
{
    return curve (x0, x1,
                  [=] (double x) { return y - amplitude * std::sin (2.0 * std::numbers::pi * (x - x0) / (x1 - x0)); });
}

// One closed line of four curves that passes through the centre (12, 12) twice, where the loops
// cross.
std::string infinityData()
{
    return "M12 12 C8.5 16.8 2 16.8 2 12 C2 7.2 8.5 7.2 12 12 C15.5 16.8 22 16.8 22 12 C22 7.2 15.5 7.2 12 12 Z";
}

SvgIcon infinity (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path (infinityData(), line (c, 2.4));
    return icon;
}

// A circular arrow turning back, as on a reset button.
std::string resetArrowData()
{
    // The arc goes counter-clockwise from 215 to -55 degrees, three quarters of a turn, open at
    // the top. It ends at (12 + 8.5 * cos 55, 12 - 8.5 * sin 55), about (16.88, 5.04), which is
    // the tip of the head, and its direction there is -55 - 90 = -145. A new radius or end angle
    // means working these out again.
    return svg::arcPath (12.0, 12.0, 8.5, 215.0, -55.0) + " " + arrowHead (16.88, 5.04, -145.0, 4.2);
}

SvgIcon reset (const std::string& c, bool withWave)
{
    SvgIcon icon (grid, grid);
    icon.path (resetArrowData(), line (c));
    if (withWave)
        icon.path (sineData (8.0, 16.0, 12.5, 2.6), line (c, 1.6));
    return icon;
}

SvgIcon lfoEngine (const std::string& c)
{
    // A sine with the phase point riding on it.
    SvgIcon icon (grid, grid);
    icon.path (sineData (2.0, 22.0, 12.0, 6.5), line (c, 2.2));
    // The crest of the wave: a quarter of the way from 2 to 22 is 7, and 12 - 6.5 is 5.5. The
    // point has to follow any change to the sine's arguments.
    icon.circle (7.0, 5.5, 2.6, solid (c));
    return icon;
}

void addModulation (IconTable& table)
{
    table.addPair ("sine", [] (const std::string& c) { return wave (c, sineData()); });
    table.addPair ("triangle", [] (const std::string& c) { return wave (c, "M2 12 L7 5 L17 19 L22 12"); });
    table.addPair ("square", [] (const std::string& c) { return wave (c, "M2.5 12 V5.5 H12 V18.5 H21.5 V12"); });
    table.addPair ("saw", [] (const std::string& c) { return wave (c, "M2.5 18.5 L12 5.5 V18.5 L21.5 5.5 V12"); });
    table.addPair ("saw_inv", [] (const std::string& c) { return wave (c, "M2.5 5.5 L12 18.5 V5.5 L21.5 18.5 V12"); });
    table.addPair ("seq", [] (const std::string& c) { return wave (c, "M2 15 H6 V8 H10 V18 H14 V11 H18 V5.5 H22"); });

    // There are four states here and on is green, so these go through add and not addPair.
    table.add ("infinity_off", infinity (ink::dim));
    table.add ("infinity_on", infinity (ink::green));
    table.add ("infinity_on_white", infinity (ink::white));
    table.add ("infinity_disable", infinity (ink::faint));

    table.addPair ("reset", [] (const std::string& c) { return reset (c, false); });
    table.addPair ("reset_mod", [] (const std::string& c) { return reset (c, true); });
    table.add ("reset_mod_disable", reset (ink::faint, true));

    // The engine buttons are light grey when not selected and button-dark when selected.
    table.add ("lfo_engine_off", lfoEngine (ink::dark));
    table.add ("lfo_engine_on", lfoEngine (ink::white));
}

//----------------------------------------------------------------------------------------------
// Arrows and pointers

SvgIcon chevron (const std::string& c, const std::string& data)
{
    SvgIcon icon (grid, grid);
    // The path may hold several pieces; the two-way pointers pass a pair of chevrons in one
    // string.
    icon.path (data, line (c, 2.4));
    return icon;
}

const std::string chevronRight = "M8.5 4.5 L16 12 L8.5 19.5";
const std::string chevronDown = "M4.5 8.5 L12 16 L19.5 8.5";

SvgIcon arrow (const std::string& c, bool up)
{
    SvgIcon icon (grid, grid);
    if (up)
        icon.path ("M12 20.5 V3.5", line (c, 2.2)).path (arrowHead (12.0, 3.5, -90.0, 7.0), line (c, 2.2));
    else
        icon.path ("M12 3.5 V20.5", line (c, 2.2)).path (arrowHead (12.0, 20.5, 90.0, 7.0), line (c, 2.2));
    return icon;
}

void addArrows (IconTable& table)
{
    // Mirrored about x = 12, each x becomes 24 - x: the ends move from 8.5 to 15.5 and the tip
    // from 16 to 8.
    auto left = svg::mirrorPath (chevronRight, 12.0);
    // chevronDown with each y taken from 24, but written out by hand, so it doesn't follow a
    // change to that constant.
    auto up = "M4.5 15.5 L12 8 L19.5 15.5";
    table.add ("pointer_right_off", chevron (ink::dim, chevronRight));
    table.add ("pointer_right_on", chevron (ink::white, chevronRight));
    table.add ("pointer_right_disable", chevron (ink::faint, chevronRight));
    table.add ("pointer_left_off", chevron (ink::dim, left));
    table.add ("pointer_left_on", chevron (ink::white, left));
    table.add ("pointer_left_disable", chevron (ink::faint, left));
    table.add ("pointer_up_off", chevron (ink::dim, up));
    table.add ("pointer_up_on", chevron (ink::white, up));
    table.add ("pointer_down_off", chevron (ink::dim, chevronDown));
    table.add ("pointer_down_on", chevron (ink::white, chevronDown));
    table.add ("pointer_leftright", chevron (ink::white, "M8 5.5 L2 12 L8 18.5 M16 5.5 L22 12 L16 18.5"));
    table.add ("pointer_updown", chevron (ink::white, "M6.5 9 L12 3.5 L17.5 9 M6.5 15 L12 20.5 L17.5 15"));
    table.add ("arrow_up", arrow (ink::white, true));
    table.add ("arrow_down", arrow (ink::white, false));
    table.add ("arrow_down_off", arrow (ink::dim, false));
}

//----------------------------------------------------------------------------------------------
// Dice

enum class DiceLook
{
    outlined,
    filled
};

SvgIcon dice (const std::string& c, DiceLook look, int pips)
{
    SvgIcon icon (grid, grid);
    // Pips on a filled face are dark, because in the colour of the tile they would vanish.
    const auto& pipColour = look == DiceLook::filled ? ink::dark : c;
    if (look == DiceLook::filled)
        icon.rect (2.0, 2.0, 20.0, 20.0, 4.5, solid (c));
    else
        icon.rect (2.5, 2.5, 19.0, 19.0, 4.5, line (c, 2.0));
    std::vector<std::pair<double, double>> spots;
    // Three pips lie on the diagonal. Any other count draws five, so a further face needs a branch
    // of its own.
    if (pips == 3)
        spots = { { 7.5, 7.5 }, { 12.0, 12.0 }, { 16.5, 16.5 } };
    else
        spots = { { 7.5, 7.5 }, { 16.5, 7.5 }, { 12.0, 12.0 }, { 7.5, 16.5 }, { 16.5, 16.5 } };
    for (auto [x, y] : spots)
        icon.circle (x, y, 1.9, solid (pipColour));
    return icon;
}

void addDice (IconTable& table)
{
    // Outlined faces serve the resting and disabled states, filled ones on and down, so these
    // differ by more than colour.
    table.add ("dice", dice (ink::white, DiceLook::outlined, 5));
    table.add ("dice_off", dice (ink::dim, DiceLook::outlined, 5));
    table.add ("dice_on", dice (ink::white, DiceLook::filled, 5));
    table.add ("dice_down", dice (ink::dim, DiceLook::filled, 5));
    table.add ("dice_disable", dice (ink::faint, DiceLook::outlined, 5));
    table.add ("dice3_off", dice (ink::dim, DiceLook::outlined, 3));
    table.add ("dice3_on", dice (ink::white, DiceLook::filled, 3));
}

//----------------------------------------------------------------------------------------------
// Preview and play

// A play triangle with rounded corners, one filled outline so that it can also be used as a shape.
const std::string playTriangle = "M8.2 4.6 Q6.8 3.8 6.8 5.4 V18.6 Q6.8 20.2 8.2 19.4 L19.4 12.9 Q20.8 12 19.4 11.1 Z";

SvgIcon play (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path (playTriangle, solid (c));
    return icon;
}

// The front edge is x = 12.5, from y = 4.5 to 19.5. The sound arcs in addPreview are centred on
// the middle of that edge, (12.5, 12), and have to move with it.
const std::string speaker = "M3 9 H7 L12.5 4.5 V19.5 L7 15 H3 Z";

void addPreview (IconTable& table)
{
    table.add ("play_active", play (ink::white));
    table.add ("play_inactive", play (ink::dim));

    SvgIcon previewPlay (grid, grid);
    previewPlay.circle (12.0, 12.0, 10.0, line (ink::white));
    // The triangle is scaled first and then shifted: its middle, y = 12, becomes 12 * 0.55 + 5.4 =
    // 12, so it stays centred in the ring.
    previewPlay.path (svg::placePath (playTriangle, 0.55, 6.0, 5.4), solid (ink::white));
    table.add ("preview_play", previewPlay);

    SvgIcon previewSound (grid, grid);
    // Fill and stroke share one colour, so the stroke just makes the shape 0.6 larger all round.
    previewSound.path (speaker, Paint { ink::white, ink::white, 1.2 });
    table.add ("preview_sound", previewSound);

    SvgIcon previewSoundPlay (grid, grid);
    previewSoundPlay.path (speaker, Paint { ink::white, ink::white, 1.2 });
    previewSoundPlay.path (svg::arcPath (12.5, 12.0, 4.5, -45.0, 45.0), line (ink::white));
    previewSoundPlay.path (svg::arcPath (12.5, 12.0, 8.5, -50.0, 50.0), line (ink::white));
    table.add ("preview_sound_play", previewSoundPlay);

    SvgIcon previewStop (grid, grid);
    previewStop.rect (5.0, 5.0, 14.0, 14.0, 2.5, solid (ink::white));
    table.add ("preview_stop", previewStop);

    auto right = [] (const std::string& c)
    {
        SvgIcon icon (grid, grid);
        icon.path ("M3.5 12 H19.5", line (c, 2.2)).path (arrowHead (20.0, 12.0, 0.0, 7.0), line (c, 2.2));
        return icon;
    };
    table.add ("right_active", right (ink::white));
    table.add ("right_inactive", right (ink::dim));
}

//----------------------------------------------------------------------------------------------
// Pages and panels

SvgIcon power (const std::string& c)
{
    SvgIcon icon (grid, grid);
    // The arc covers 290 degrees, from -55 round the bottom to 235. The 70 degrees left open are
    // centred on the top, where the bar passes through.
    icon.path (svg::arcPath (12.0, 13.0, 8.5, -55.0, 235.0), line (c, 2.2)).path ("M12 2.5 V11.5", line (c, 2.2));
    return icon;
}

SvgIcon presetList (const std::string& c)
{
    SvgIcon icon (grid, grid);
    for (double y : { 5.5, 12.0, 18.5 })
        icon.circle (4.0, y, 1.7, solid (c)).path ("M8.5 " + svg::number (y) + " H21", line (c));
    return icon;
}

SvgIcon wireless (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.circle (12.0, 19.0, 2.0, solid (c));
    // Both arcs are centred on the dot at (12, 19), so the waves spread from it. Their ranges lie
    // evenly around -90, straight up.
    icon.path (svg::arcPath (12.0, 19.0, 7.0, -135.0, -45.0), line (c, 2.2));
    icon.path (svg::arcPath (12.0, 19.0, 12.5, -132.0, -48.0), line (c, 2.2));
    return icon;
}

SvgIcon chord (const std::string& c)
{
    // Three note heads stacked on one stem, as a chord is written.
    SvgIcon icon (grid, grid);
    for (double y : { 20.0, 13.5, 7.0 })
        icon.ellipse (8.0, y, 3.8, 2.2, -20.0, solid (c));
    // The stem runs along the right ends of the heads, 8 + 3.8 * cos 20 = 11.57, so it has to move
    // if they are shifted or widened.
    icon.path ("M11.7 19.4 V1.5", line (c, 1.8));
    icon.path ("M11.7 1.5 C12.5 5 17.5 6 17 10.5", line (c, 1.8));
    return icon;
}

SvgIcon wrench (const std::string& c)
{
    SvgIcon icon (grid, grid);
    // The jaw is open for 80 degrees towards the upper right. The handle starts on the ring
    // opposite the opening, at 135 degrees: 15.5 + 5 * cos 135 = 11.96 and 8.5 + 5 * sin 135 =
    // 12.04.
    icon.path (svg::arcPath (15.5, 8.5, 5.0, -5.0, 275.0), line (c, 2.4));
    icon.path ("M11.96 12.04 L3.5 20.5", line (c, 3.4));
    return icon;
}

SvgIcon pedal (const std::string& c)
{
    // An effects pedal: a knob above the foot switch.
    SvgIcon icon (grid, grid);
    icon.rect (4.5, 2.5, 15.0, 19.0, 3.0, line (c));
    icon.circle (12.0, 8.5, 3.2, line (c, 1.6)).path ("M12 8.5 L13.9 6.6", line (c, 1.6));
    icon.rect (8.5, 15.0, 7.0, 3.2, 1.2, solid (c));
    return icon;
}

SvgIcon layers (const std::string& c)
{
    SvgIcon icon (grid, grid);
    // The top sheet alone is drawn whole. The two lines below show the front edges of the sheets
    // under it, with corners 4.5 apart at y = 13, 17.5 and 22.
    icon.path ("M12 3 L21.5 8 L12 13 L2.5 8 Z", Paint { c, c, 1.6 });
    icon.path ("M2.5 12.5 L12 17.5 L21.5 12.5", line (c, 1.8));
    icon.path ("M2.5 17 L12 22 L21.5 17", line (c, 1.8));
    return icon;
}

SvgIcon home (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M2.5 11.5 L12 3 L21.5 11.5", line (c));
    // The walls begin at y = 9 because the roof passes there: at x = 5.5 it is at about 8.8.
    icon.path ("M5.5 9 V21 H18.5 V9", line (c));
    icon.path ("M10 21 V15 H14 V21", line (c, 1.8));
    return icon;
}

SvgIcon faders (const std::string& c)
{
    SvgIcon icon (grid, grid);
    // The loop reads both lists in step and counts to 3, so a further fader needs an entry in each
    // and a higher limit. The first knob, centred on (5.5, 15), covers (2.5, 13.2) to (8.5, 16.8).
    const double xs[] = { 5.5, 12.0, 18.5 }, knobs[] = { 15.0, 7.5, 12.0 };
    for (int i = 0; i < 3; ++i)
    {
        icon.path ("M" + pointText (xs[i], 2.5) + " V21.5", line (c, 1.6));
        icon.rect (xs[i] - 3.0, knobs[i] - 1.8, 6.0, 3.6, 1.2, solid (c));
    }
    return icon;
}

SvgIcon midiSocket (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.circle (12.0, 12.0, 9.8, line (c));
    // Five pins 45 degrees apart, from the left over the top at 270 to the right. They lie around
    // y = 12.5, a little below the middle of the ring.
    for (double degrees : { 180.0, 225.0, 270.0, 315.0, 0.0 })
        icon.circle (12.0 + 5.6 * std::cos (radians (degrees)), 12.5 + 5.6 * std::sin (radians (degrees)), 1.35,
                     solid (c));
    icon.rect (10.25, 17.5, 3.5, 2.6, 0.8, solid (c));
    return icon;
}

SvgIcon modulationKnob (const std::string& c)
{
    // A knob with its modulation ring.
    SvgIcon icon (grid, grid);
    // A thin ring for the whole range, with a thicker part laid over it. 405 is 45 plus a full
    // turn: with the end above the start the arc goes over the top and leaves 90 degrees open at
    // the bottom.
    icon.path (svg::arcPath (12.0, 12.0, 10.0, 135.0, 405.0), line (c, 1.4));
    icon.path (svg::arcPath (12.0, 12.0, 10.0, 200.0, 320.0), line (c, 2.8));
    icon.circle (12.0, 12.0, 5.5, line (c, 1.8));
    icon.path ("M12 12 L15 9", line (c, 1.8));
    return icon;
}

SvgIcon gear (const std::string& c)
{
    std::vector<std::pair<double, double>> points;
    constexpr double cx = 12.0, cy = 12.0, outer = 10.2, inner = 7.6;
    for (int tooth = 0; tooth < 8; ++tooth)
    {
        // Each tooth adds four corners around its middle angle a: up from -14 to -9, across the
        // tip to 9, and down to 14. The next tooth starts at 45 - 14 = 31, which leaves a valley
        // of 17 degrees. The offsets must rise and stay within 22.5 of the middle, or the outline
        // would cross itself.
        auto a = 45.0 * tooth;
        for (auto [offset, r] : std::vector<std::pair<double, double>> {
                 { -14.0, inner }, { -9.0, outer }, { 9.0, outer }, { 14.0, inner } })
            points.emplace_back (cx + r * std::cos (radians (a + offset)), cy + r * std::sin (radians (a + offset)));
    }
    SvgIcon icon (grid, grid);
    icon.path (polygon (points), line (c, 1.8));
    icon.circle (cx, cy, 3.2, line (c, 1.8));
    return icon;
}

SvgIcon sliders (const std::string& c)
{
    SvgIcon icon (grid, grid);
    const double ys[] = { 5.0, 12.0, 19.0 }, knobs[] = { 15.5, 8.0, 17.0 };
    for (int i = 0; i < 3; ++i)
    {
        icon.path ("M2.5 " + svg::number (ys[i]) + " H21.5", line (c, 1.6));
        // Painted after its track, so that the filled knob hides the line behind it.
        icon.circle (knobs[i], ys[i], 2.6, Paint { ink::darkest, c, 1.8 });
    }
    return icon;
}

SvgIcon notes (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.ellipse (6.3, 18.2, 3.4, 2.5, -20.0, solid (c)).ellipse (16.8, 16.2, 3.4, 2.5, -20.0, solid (c));
    icon.path ("M9.4 17.5 V5.5 M19.9 15.5 V3.5", line (c, 1.8));
    icon.path ("M9.4 5.5 L19.9 3.5", line (c, 3.0));
    return icon;
}

SvgIcon person (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.circle (12.0, 7.5, 4.3, line (c));
    icon.path ("M3.5 21.5 C3.5 16.5 7.5 13.8 12 13.8 C16.5 13.8 20.5 16.5 20.5 21.5", line (c));
    return icon;
}

SvgIcon vectorPad (const std::string& c, const std::string& centre)
{
    // The four corner sources of vector mixing and the mix point between them.
    SvgIcon icon (grid, grid);
    icon.path ("M12 3 L21 12 L12 21 L3 12 Z", line (c, 1.4));
    for (auto [x, y] : std::vector<std::pair<double, double>> { { 12, 3 }, { 21, 12 }, { 12, 21 }, { 3, 12 } })
        icon.circle (x, y, 2.1, solid (c));
    // The centre has its own colour so that the on state can light up the mix point and leave the
    // corners white.
    icon.circle (12.0, 12.0, 3.0, solid (centre));
    return icon;
}

SvgIcon pianoKeyboard()
{
    // Two octaves: fourteen white keys and ten black ones.
    constexpr double keyWidth = 12.0, keyHeight = 56.0, gap = 1.2;
    SvgIcon icon (14 * keyWidth, keyHeight);
    // The white keys all come first. In a single loop, each white key would cover the right half
    // of the black key drawn just before it. Half of the gap goes to either side, so key 0 covers
    // 0.6 to 11.4.
    for (int k = 0; k < 14; ++k)
        icon.rect (k * keyWidth + gap / 2.0, 0.0, keyWidth - gap, keyHeight, 2.0, solid (ink::white));
    for (int k = 0; k < 14; ++k)
    {
        auto inOctave = k % 7;
        // Counted from C, white keys 2 and 6 are E and B, which have no black key to their right.
        // That leaves five black keys in each octave.
        if (inOctave == 2 || inOctave == 6)
            continue;
        // Centres a key 7.4 wide on the boundary after white key k: for k = 0 it runs from 8.3 to
        // 15.7, around 12.
        auto x = (k + 1) * keyWidth - 3.7;
        icon.rect (x, 0.0, 7.4, keyHeight * 0.6, 1.2, solid (ink::darkest));
    }
    return icon;
}

SvgIcon fxOff()
{
    // The canvas follows the text here and not the grid: it is 10 + 2 * 1.8 = 13.6 high.
    return wordMark ("FX", ink::dim, 10.0, 1.8);
}

void addPages (IconTable& table)
{
    table.add ("active_off", power (ink::dim));
    table.add ("active_on", power (ink::green));
    table.addPair ("all_presets", presetList);
    table.addPair ("bluetooth", wireless);
    table.addPair ("chords", chord);
    table.addPair ("editorTool", wrench);
    table.addPair ("effects", pedal);
    table.add ("fx_off", fxOff());
    table.add ("keyboard", pianoKeyboard());
    table.add ("layer_icon", layers (ink::white));
    table.add ("layer_icon_off", layers (ink::dim));
    table.addPair ("main", home);
    table.addPair ("master", faders);
    table.addPair ("midi", midiSocket);
    table.addPair ("modulation", modulationKnob);
    table.addPair ("settings", gear);
    table.addPair ("settings_panel", sliders);
    table.addPair ("sounds", notes);
    table.addPair ("user", person);
    table.add ("vector", vectorPad (ink::white, ink::white));
    table.add ("vector_off", vectorPad (ink::dim, ink::dim));
    table.add ("vector_on", vectorPad (ink::white, ink::green));
}

//----------------------------------------------------------------------------------------------
// Library and editing

SvgIcon backspace (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M8.5 5 H19.5 Q21.5 5 21.5 7 V17 Q21.5 19 19.5 19 H8.5 L2 12 Z", line (c));
    icon.path ("M11.5 9 L17 15 M17 9 L11.5 15", line (c));
    return icon;
}

SvgIcon cross (const std::string& c, double width = 2.4)
{
    SvgIcon icon (grid, grid);
    icon.path ("M5 5 L19 19 M19 5 L5 19", line (c, width));
    return icon;
}

SvgIcon palette (bool on)
{
    const auto& c = on ? ink::white : ink::dim;
    SvgIcon icon (grid, grid);
    icon.path (
        "M12 2.5 C6.5 2.5 2.5 6.7 2.5 12 C2.5 17.3 6.5 21.5 11.5 21.5 C13 21.5 13.6 20.6 13.6 19.5 C13.6 18 12.6 "
        "17.4 12.6 16.1 C12.6 14.8 13.6 14 15.1 14 H17 C19.6 14 21.5 12.2 21.5 9.8 C21.5 5.6 17.4 2.5 12 2.5 Z",
        line (c));
    // Colours and places are matched by index, four of each, as the loop expects. When off, the
    // dots take the dim colour of the outline instead.
    const std::string dots[] = { ink::red, ink::gold, ink::green, ink::violet };
    const std::pair<double, double> at[] = { { 7.0, 12.5 }, { 8.5, 7.5 }, { 13.5, 6.2 }, { 17.5, 9.0 } };
    for (int i = 0; i < 4; ++i)
        icon.circle (at[i].first, at[i].second, 1.9, solid (on ? dots[i] : c));
    return icon;
}

// Three pieces: the six-sided outer edge, the fold across the front and the upright edge, the last
// two meeting at (12, 11.5). createPack scales the same data, so a change here reaches both icons.
const std::string boxOutline = "M12 2.5 L20.5 7 V17 L12 21.5 L3.5 17 V7 Z M3.5 7 L12 11.5 L20.5 7 M12 11.5 V21.5";

SvgIcon box (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path (boxOutline, line (c, 1.8));
    return icon;
}

// The badge of an "add" action: a filled disc with a plus cut into it.
void plusBadge (SvgIcon& icon, double cx, double cy, const std::string& c)
{
    // The plus is painted in the dark background colour and not left open, so it looks cut out on
    // a dark background alone. Call this after drawing the artwork that the badge is to cover.
    icon.circle (cx, cy, 5.2, solid (c));
    icon.path ("M" + pointText (cx, cy - 2.8) + " V" + svg::number (cy + 2.8) + " M" + pointText (cx - 2.8, cy) + " H"
                   + svg::number (cx + 2.8),
               line (ink::darkest, 1.8));
}

SvgIcon createPack (const std::string& c)
{
    SvgIcon icon (grid, grid);
    // At 0.8 the box fills x = 2.8 to 16.4 and y = 2 to 17.2, which frees the lower right corner.
    // The badge starts at 18 - 5.2 = 12.8 and still overlaps it, so it has to come second.
    icon.path (svg::placePath (boxOutline, 0.8, 0.0, 0.0), line (c, 1.7));
    plusBadge (icon, 18.0, 18.0, c);
    return icon;
}

SvgIcon newFolder (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M2.5 6 Q2.5 4.5 4 4.5 H9 L11 7 H20 Q21.5 7 21.5 8.5 V18 Q21.5 19.5 20 19.5 H4 Q2.5 19.5 2.5 18 Z",
               line (c, 1.8));
    icon.path ("M12 10 V16.5 M8.75 13.25 H15.25", line (c, 1.8));
    return icon;
}

SvgIcon importInto (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M12 2.5 V14", line (c)).path (arrowHead (12.0, 14.0, 90.0, 5.5), line (c));
    icon.path ("M3.5 14 V20.5 H20.5 V14", line (c));
    return icon;
}

SvgIcon pencil (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M3.5 20.5 L4.5 15.5 L15.5 4.5 Q16.5 3.5 17.5 4.5 L19.5 6.5 Q20.5 7.5 19.5 8.5 L8.5 19.5 Z",
               line (c, 1.8));
    icon.path ("M13.5 6.5 L17.5 10.5", line (c, 1.8));
    return icon;
}

SvgIcon eraser (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path (
        "M8.5 20 L3.6 15.1 Q2.8 14.3 3.6 13.5 L13.5 3.6 Q14.3 2.8 15.1 3.6 L20.4 8.9 Q21.2 9.7 20.4 10.5 L10.9 20 Z",
        line (c, 1.8));
    icon.path ("M8.3 8.8 L15.2 15.7", line (c, 1.8));
    icon.path ("M10.9 20 H21", line (c, 1.8));
    return icon;
}

SvgIcon favourite (const std::string& c, bool filled)
{
    SvgIcon icon (grid, grid);
    // The centre is 0.8 below the middle because a star reaches further up than down: 10.5 to the
    // top point, but 10.5 * cos 36 = 8.5 to the lower ones. It spans y = 2.3 to 21.3.
    auto shape = star (12.0, 12.8, 10.5, 4.6);
    icon.path (shape, filled ? Paint { c, c, 1.6 } : line (c, 1.8));
    return icon;
}

SvgIcon magnifier (const std::string& c)
{
    SvgIcon icon (grid, grid);
    // The handle starts where the ring is met at 45 degrees: 10 + 6.8 * cos 45 = 14.8.
    icon.circle (10.0, 10.0, 6.8, line (c, 2.2)).path ("M15 15 L21 21", line (c, 2.8));
    return icon;
}

SvgIcon hamburger (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M4 6.5 H20 M4 12 H20 M4 17.5 H20", line (c, 2.2));
    return icon;
}

SvgIcon plus (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M12 4 V20 M4 12 H20", line (c, 2.4));
    return icon;
}

SvgIcon presetMenu (const std::string& c, const std::string& caret)
{
    SvgIcon icon (grid, grid);
    // The last line stops at 11 to leave room for the caret, which starts at 14.5 and has a colour
    // of its own.
    icon.path ("M3 6 H17 M3 12 H17 M3 18 H11", line (c, 2.2));
    icon.path ("M14.5 15.5 L17.75 19 L21 15.5", line (caret, 2.2));
    return icon;
}

const std::string undoData = "M4.5 10 H14.5 C17.8 10 20.5 12.7 20.5 16 C20.5 19.3 17.8 21.5 14.5 21.5 H10";

SvgIcon undo (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path (undoData, line (c, 2.2)).path (arrowHead (4.3, 10.0, 180.0, 5.0), line (c, 2.2));
    return icon;
}

SvgIcon redo (const std::string& c)
{
    SvgIcon icon (grid, grid);
    // Line and head are both mirrored from undo, so the two icons stay opposites: the tip moves
    // from x = 4.3 to 24 - 4.3 = 19.7.
    icon.path (svg::mirrorPath (undoData, 12.0), line (c, 2.2))
        .path (svg::mirrorPath (arrowHead (4.3, 10.0, 180.0, 5.0), 12.0), line (c, 2.2));
    return icon;
}

SvgIcon floppy (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M5 3.5 H16.5 L20.5 7.5 V19 Q20.5 20.5 19 20.5 H5 Q3.5 20.5 3.5 19 V5 Q3.5 3.5 5 3.5 Z", line (c, 1.8));
    icon.path ("M7.5 3.5 V8.5 H15 V3.5", line (c, 1.6));
    icon.path ("M7 20.5 V14 H17 V20.5", line (c, 1.6));
    return icon;
}

SvgIcon squareCircle()
{
    SvgIcon icon (48.0, 48.0);
    // The stroke is 1.5 wide around an edge at 1.0, so it starts at 0.25 and the canvas doesn't
    // clip it.
    icon.rect (1.0, 1.0, 46.0, 46.0, 14.0, Paint { ink::darkest, ink::outline, 1.5 });
    return icon;
}

std::string shoppingBag (double scale, double dx, double dy)
{
    return svg::placePath ("M4.5 8 H19.5 L18.5 21 H5.5 Z M8.8 8 V6.5 C8.8 3 15.2 3 15.2 6.5 V8", scale, dx, dy);
}

SvgIcon storeBadge()
{
    constexpr double height = 36.0, cap = 11.0;
    auto wordWidth = strokefont::widthOf ("STORE", cap);
    // 46 units hold the bag with its margins and 14 follow the word, so the badge grows with the
    // measured text.
    auto width = 46.0 + wordWidth + 14.0;
    SvgIcon icon (width, height);
    icon.rect (1.0, 1.0, width - 2.0, height - 2.0, 8.0, Paint { ink::darkest, ink::white, 1.5 });
    // The shift of 5.5 moves the bag from y = 3.9 to 21 to about 9.4 to 26.5, which centres it in
    // the height of 36.
    icon.path (shoppingBag (1.0, 12.0, 5.5), line (ink::white, 1.8));
    icon.path (strokefont::layOut ("STORE", 46.0, (height - cap) / 2.0, cap).pathData, line (ink::white, 1.8));
    return icon;
}

SvgIcon storeLink()
{
    SvgIcon icon (grid, grid);
    icon.path (shoppingBag (1.0, 0.0, 0.0), line (ink::white, 1.8));
    // The tip of the head, (14.8, 12.2), lies on this line carried 0.3 further each way, and -45
    // degrees is the line's own direction.
    icon.path ("M9.5 17.5 L14.5 12.5", line (ink::white, 1.8))
        .path (arrowHead (14.8, 12.2, -45.0, 3.6), line (ink::white, 1.8));
    return icon;
}

SvgIcon trash (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M3.5 6 H20.5 M9 6 V3.5 H15 V6", line (c, 1.8));
    icon.path ("M5.5 6 L6.8 21 H17.2 L18.5 6", line (c, 1.8));
    icon.path ("M10 10 V17 M14 10 V17", line (c, 1.6));
    return icon;
}

SvgIcon warning()
{
    SvgIcon icon (grid, grid);
    // The triangle goes first, so that the dark exclamation mark is painted on top of it.
    icon.path ("M12 3 L22 20.5 H2 Z", Paint { ink::gold, ink::gold, 2.0 });
    icon.path ("M12 9 V14.2", line (ink::darkest, 2.4));
    icon.circle (12.0, 17.4, 1.4, solid (ink::darkest));
    return icon;
}

void addLibrary (IconTable& table)
{
    table.add ("backspace", backspace (ink::dim));
    table.add ("backspace_down", backspace (ink::white));
    table.add ("close", cross (ink::white));
    table.add ("close_panel", cross (ink::dim));
    // The cross on this disc is smaller than the one in cross, whose ends are 9.9 from the centre
    // and would almost touch the rim at 11.
    SvgIcon closeDown (grid, grid);
    closeDown.circle (12.0, 12.0, 11.0, solid (ink::dim))
        .path ("M7.5 7.5 L16.5 16.5 M16.5 7.5 L7.5 16.5", line (ink::darkest, 2.4));
    table.add ("close_down", closeDown);
    table.add ("color_off", palette (false));
    table.add ("color_on", palette (true));
    table.addPair ("create_expansion", createPack);
    table.addPair ("create_new_pack", newFolder);
    table.addPair ("expansions", box);
    table.addPair ("import_expansion", importInto);
    table.add ("edit_inactive", pencil (ink::dim));
    table.add ("edit_active", pencil (ink::white));
    table.add ("erase_inactive", eraser (ink::dim));
    table.add ("erase_active", eraser (ink::white));
    table.add ("fav_off", favourite (ink::dim, false));
    table.add ("fav_white", favourite (ink::white, false));
    table.add ("fav_on", favourite (ink::gold, true));
    table.add ("magnify", magnifier (ink::dim));
    table.addPair ("menu", hamburger);
    table.add ("plus", plus (ink::dim));
    table.add ("plus_down", plus (ink::white));
    // The preset menu icon is drawn at half opacity, so its normal state is white too.
    table.add ("preset_menu_off", presetMenu (ink::white, ink::white));
    table.add ("preset_menu_on", presetMenu (ink::white, ink::green));
    table.addPair ("redo", redo);
    table.addPair ("undo", undo);
    table.addPair ("save", floppy);
    table.add ("squareCircle", squareCircle());
    table.add ("store_badge", storeBadge());
    table.add ("store_link", storeLink());
    table.addPair ("trash", trash);
    table.add ("warning", warning());
}

//----------------------------------------------------------------------------------------------
// Information overlay

SvgIcon infoMark (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.circle (12.0, 12.0, 10.0, line (c));
    icon.circle (12.0, 7.3, 1.4, solid (c)).path ("M12 11 V17.5", line (c, 2.2));
    return icon;
}

SvgIcon envelope (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.rect (2.5, 5.0, 19.0, 14.0, 1.8, line (c, 1.8)).path ("M3.2 6 L12 12.8 L20.8 6", line (c, 1.8));
    return icon;
}

SvgIcon bubbles (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path (
        "M4 3.5 H14.5 Q16 3.5 16 5 V11.5 Q16 13 14.5 13 H8.5 L4.5 16.5 V13 H4 Q2.5 13 2.5 11.5 V5 Q2.5 3.5 4 3.5 Z",
        line (c, 1.8));
    // The rear bubble is left open where the front one overlaps it, because the front one is an
    // outline and has no fill to hide lines.
    icon.path ("M18.5 8 H20 Q21.5 8 21.5 9.5 V16 Q21.5 17.5 20 17.5 H19.5 V20.5 L16 17.5 H11 Q9.5 17.5 9.5 16 V15.5",
               line (c, 1.8));
    return icon;
}

SvgIcon book (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.path ("M12 6.5 C9.5 4.5 6 4 2.5 4.5 V18.5 C6 18 9.5 18.5 12 20.5 C14.5 18.5 18 18 21.5 18.5 V4.5 C18 4 14.5 "
               "4.5 12 6.5 Z M12 6.5 V20.5",
               line (c, 1.8));
    return icon;
}

SvgIcon lifebuoy (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.circle (12.0, 12.0, 9.5, line (c, 1.8)).circle (12.0, 12.0, 4.2, line (c, 1.8));
    for (double degrees : { 45.0, 135.0, 225.0, 315.0 })
    {
        // Each band joins the two rings and repeats their radii, 4.2 and 9.5: at 45 degrees it
        // runs from about (14.97, 14.97) to (18.72, 18.72).
        auto cosA = std::cos (radians (degrees)), sinA = std::sin (radians (degrees));
        icon.path ("M" + pointText (12.0 + 4.2 * cosA, 12.0 + 4.2 * sinA) + " L"
                       + pointText (12.0 + 9.5 * cosA, 12.0 + 9.5 * sinA),
                   line (c, 3.2));
    }
    return icon;
}

SvgIcon globe (const std::string& c)
{
    constexpr double r = 9.8;
    SvgIcon icon (grid, grid);
    icon.circle (12.0, 12.0, r, line (c, 1.8)).ellipse (12.0, 12.0, 4.3, r, 0.0, line (c, 1.6));
    for (double y : { 7.0, 12.0, 17.0 })
    {
        // Half the width of the ring at height y, by Pythagoras, so that each line ends on the
        // ring: at y = 7 it is sqrt (96.04 - 25) = 8.43, which gives x = 3.57 to 20.43. y must
        // stay within 9.8 of 12, or the root would get a negative argument.
        auto half = std::sqrt (r * r - (y - 12.0) * (y - 12.0));
        icon.path ("M" + pointText (12.0 - half, y) + " H" + svg::number (12.0 + half), line (c, 1.6));
    }
    return icon;
}

SvgIcon videoCamera (const std::string& c)
{
    SvgIcon icon (grid, grid);
    icon.rect (2.0, 6.0, 13.5, 12.0, 2.0, line (c, 1.8));
    icon.path ("M15.5 10.5 L21.5 7 V17 L15.5 13.5", line (c, 1.8));
    // Shrunk to 0.36, the triangle has its middle at 12 * 0.36 + 7.7 = 12, halfway down the camera
    // body, which spans 6 to 18.
    icon.path (svg::placePath (playTriangle, 0.36, 4.8, 7.7), solid (c));
    return icon;
}

void addInformation (IconTable& table)
{
    table.addPair ("info", infoMark);
    // These keys use the bare stem for the normal state, which addPair cannot write. A plain
    // function pointer is enough because the functions passed in carry no state.
    auto addHover = [&] (const std::string& stem, SvgIcon (*draw) (const std::string&))
    {
        table.add (stem, draw (ink::dim));
        table.add (stem + "_hover", draw (ink::white));
    };
    addHover ("info_email", envelope);
    addHover ("info_forum", bubbles);
    addHover ("info_manual", book);
    addHover ("info_support", lifebuoy);
    addHover ("info_website", globe);
    addHover ("info_youtube", videoCamera);
}
} // namespace

// Draws every icon anew on each call. The order of the groups makes no difference to the result,
// as the map sorts by key; a key used twice throws out of this function.
std::map<std::string, std::string> makeIcons()
{
    IconTable table;
    addProductArtwork (table);
    addLetterButtons (table);
    addArpAndStrum (table);
    addXyShapes (table);
    addModulation (table);
    addArrows (table);
    addDice (table);
    addPreview (table);
    addPages (table);
    addLibrary (table);
    addInformation (table);
    return table.icons;
}
