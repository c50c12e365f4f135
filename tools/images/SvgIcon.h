#pragma once

#include <string>
#include <vector>

// A small SVG writer for the editor's icons. It only emits what JUCE's SVG parser draws well:
// path, rect, circle and ellipse elements with flat fills and round-capped strokes, and linear
// gradients. Numbers are written with at most two decimals, so the text is the same on every run.
namespace svg
{
std::string number (double value);

// How an element is painted; an empty colour means "none".
struct Paint
{
    std::string fill;
    std::string stroke;
    double strokeWidth = 0.0;
    double opacity = 1.0;

    static Paint filled (const std::string& colour, double opacity = 1.0) { return { colour, {}, 0.0, opacity }; }
    static Paint stroked (const std::string& colour, double width, double opacity = 1.0)
    {
        return { {}, colour, width, opacity };
    }
};

// Rewrites path data written in absolute commands (M L H V C Q A Z) scaled by `scale` about the
// origin and then moved by (dx, dy).
std::string placePath (const std::string& data, double scale, double dx, double dy);

// Mirrors path data written in absolute commands around the vertical line x = axis.
std::string mirrorPath (const std::string& data, double axis);

// Path data of a circular arc; angles in degrees, clockwise on screen from three o'clock.
std::string arcPath (double cx, double cy, double radius, double fromDegrees, double toDegrees);

class SvgIcon
{
public:
    SvgIcon (double width, double height);

    SvgIcon& path (const std::string& data, const Paint& paint);
    SvgIcon& circle (double cx, double cy, double radius, const Paint& paint);
    SvgIcon& ellipse (double cx, double cy, double rx, double ry, double rotationDegrees, const Paint& paint);
    SvgIcon& rect (double x, double y, double w, double h, double cornerRadius, const Paint& paint);

    // An unpainted rectangle over the whole view box. JUCE fits a drawable by the bounds of its
    // content, so this keeps a family of icons at one scale whatever each one's shape.
    SvgIcon& frame();

    // A two-stop linear gradient usable as a fill through "url(#id)".
    SvgIcon& linearGradient (const std::string& id, double x1, double y1, double x2, double y2,
                             const std::string& fromColour, const std::string& toColour);

    std::string text() const;

private:
    double width, height;
    std::vector<std::string> definitions, elements;
};
} // namespace svg
