// The default pack cover (a moor at dusk under a sky of waveforms) and the fourteen sound category
// pictures (a stylised instrument on a coloured ground). Everything random is drawn from seeded
// generators, so the pictures come out the same on every run.

#include "Pictures.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace
{
using juce::AffineTransform;
using juce::Colour;
using juce::Graphics;
using juce::Path;
using juce::PathStrokeType;

constexpr float pi = std::numbers::pi_v<float>;

namespace palette
{
// Opaque ARGB values. The painters derive softer, lighter and darker tones from these, so a change
// here carries through to the cover and the category pictures.
const Colour white { 0xffffffff };
const Colour dim { 0xff9395aa };
const Colour panel { 0xff373645 };
const Colour darkest { 0xff1c1c23 };
const Colour buttonFill { 0xff25252f };
const Colour accentDark { 0xff195549 };
const Colour blue { 0xff484ff3 };
const Colour purple { 0xffa14dff };
const Colour gold { 0xffffb64d };
const Colour violet { 0xff655bfc };
const Colour red { 0xffff6370 };
const Colour green { 0xff70cf97 };
} // namespace palette

// Film grain: breaks up the banding of wide gradients.
void addGrain (juce::Image& image, juce::int64 seed, int strength)
{
    juce::Random random (seed);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // With strength 3, nextInt (7) gives 0 to 6, and taking 3 away gives -3 to 3.
            auto offset = random.nextInt (2 * strength + 1) - strength;
            auto c = pixels.getPixelColour (x, y);
            // The same offset goes to red, green and blue, so the grain alters lightness and
            // hardly touches the hue. The sum is an int and is clamped before the cast: 254 + 3
            // becomes 255 and does not wrap round to 1.
            auto shift = [offset] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, v + offset); };
            pixels.setPixelColour (x, y, Colour (shift (c.getRed()), shift (c.getGreen()), shift (c.getBlue())));
        }
}

//----------------------------------------------------------------------------------------------
// The default cover

void paintSky (Graphics& g, float size)
{
    // Runs from the top edge down to 0.66 of the height, and below that the last colour continues.
    // The stops are fractions of this run, not of the picture: on the 1000-pixel cover, 0.35 falls
    // at y = 231.
    juce::ColourGradient sky (Colour (0xff121218), 0.0f, 0.0f, palette::red.interpolatedWith (palette::gold, 0.35f),
                              0.0f, size * 0.66f, false);
    sky.addColour (0.35, Colour (0xff231f3f));
    sky.addColour (0.62, palette::violet.interpolatedWith (palette::purple, 0.5f).darker (0.3f));
    sky.addColour (0.85, palette::red.interpolatedWith (palette::purple, 0.45f));
    g.setGradientFill (sky);
    g.fillAll();
}

void paintStars (Graphics& g, float size)
{
    // Four numbers are drawn per star, in the order x, y, radius, alpha. An extra draw in the loop
    // would move the stars that follow.
    juce::Random random (7001);
    for (int i = 0; i < 260; ++i)
    {
        auto x = random.nextFloat() * size;
        // The power crowds the stars towards the top: a draw of 0.5 becomes about 0.33, which is y
        // = 181 of a possible 550 on the cover.
        auto y = std::pow (random.nextFloat(), 1.6f) * size * 0.55f;
        // Cubing keeps large stars rare. Radii run from 0.6 to 2.2 pixels, and a draw of 0.5 gives
        // 0.8. They do not scale with size.
        auto r = 0.6f + 1.6f * std::pow (random.nextFloat(), 3.0f);
        // Stars fade towards the horizon. As y stays below 0.55 of the size and the divisor is 0.6
        // of it, the last factor does not fall under about 0.08, so alpha cannot turn negative.
        auto alpha = (0.25f + 0.75f * random.nextFloat()) * (1.0f - y / (size * 0.6f));
        g.setColour (palette::white.withAlpha (alpha));
        g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
    }
}

void paintSun (Graphics& g, float size)
{
    const juce::Point<float> centre (size * 0.64f, size * 0.47f);
    // The glow reaches zero alpha exactly at the radius of the ellipse it fills, so no rim shows.
    // Its outer colour is a transparent red, which keeps the fade warm.
    auto glowRadius = size * 0.42f;
    juce::ColourGradient glow (palette::gold.withAlpha (0.45f), centre, palette::red.withAlpha (0.0f),
                               centre.translated (glowRadius, 0.0f), true);
    glow.addColour (0.4, palette::red.withAlpha (0.18f));
    g.setGradientFill (glow);
    g.fillEllipse (juce::Rectangle<float> (2.0f * glowRadius, 2.0f * glowRadius).withCentre (centre));

    // On the cover the disc is centred at (640, 470) with radius 130, so its lower edge, at y =
    // 600, meets the base line of the farthest hill, which paintMoor draws over it later.
    auto radius = size * 0.13f;
    juce::ColourGradient disc (Colour (0xfffff1d6), centre.translated (0.0f, -radius),
                               palette::gold.interpolatedWith (palette::red, 0.4f), centre.translated (0.0f, radius),
                               false);
    g.setGradientFill (disc);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));

    // Thin bands of cloud across the lower half of the disc.
    Graphics::ScopedSaveState clip (g);
    // The bands are wider than they need to be and are cut to the disc by this clip. The saved
    // state puts the old clip back when the function returns.
    Path discShape;
    discShape.addEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
    g.reduceClipRegion (discShape);
    juce::Random random (7002);
    for (int i = 0; i < 5; ++i)
    {
        // The bands are spaced 0.24 of a radius apart, starting just above the centre: on the
        // cover from y = 457 to about y = 582.
        auto y = centre.y - radius * 0.1f + i * radius * 0.24f;
        auto h = radius * (0.05f + 0.03f * random.nextFloat());
        g.setColour (palette::purple.darker (0.2f).withAlpha (0.55f));
        g.fillRoundedRectangle (centre.x - radius * 1.4f + random.nextFloat() * radius * 0.4f, y,
                                radius * (1.8f + random.nextFloat()), h, h / 2.0f);
    }
}

// Waveforms drawn across the sky: each a sum of two sines, with a soft glow under a fine line.
void paintWaveRibbons (Graphics& g, float size)
{
    const Colour colours[] = { palette::purple, palette::gold, palette::violet, palette::red, palette::green };
    juce::Random random (7003);
    for (int i = 0; i < 5; ++i)
    {
        // Base lines step down from 0.24 to 0.46 of the height, which keeps the ribbons above the
        // moor.
        auto baseY = size * (0.24f + 0.055f * i);
        // The first sine makes 1.5 to 3.5 slow cycles across the width, the second 4 to 9 small
        // ones. The seven draws of a ribbon happen in this fixed order, so another draw here would
        // reshape the later ribbons.
        auto f1 = 1.5f + random.nextFloat() * 2.0f, f2 = 4.0f + random.nextFloat() * 5.0f;
        auto p1 = random.nextFloat() * 2.0f * pi, p2 = random.nextFloat() * 2.0f * pi;
        auto a1 = size * (0.03f + 0.02f * random.nextFloat()), a2 = size * 0.008f;
        Path wave;
        for (int s = 0; s <= 400; ++s)
        {
            auto t = (float) s / 400.0f;
            // Zero at both ends and 1 in the middle, so a ribbon leaves and enters the picture at
            // its base line and swings widest at the centre.
            auto envelope = std::sin (pi * t);
            auto y =
                baseY + envelope * (a1 * std::sin (2.0f * pi * f1 * t + p1) + a2 * std::sin (2.0f * pi * f2 * t + p2));
            if (s == 0)
                wave.startNewSubPath (t * size, y);
            else
                wave.lineTo (t * size, y);
        }
        // The wide, faint stroke goes down first as the glow; the other way round it would veil
        // the fine line. On the cover the widths are 14 and 2.5 pixels.
        g.setColour (colours[i].withAlpha (0.16f));
        g.strokePath (wave, PathStrokeType (size * 0.014f, PathStrokeType::curved, PathStrokeType::rounded));
        g.setColour (colours[i].brighter (0.3f).withAlpha (0.75f));
        g.strokePath (wave, PathStrokeType (size * 0.0025f, PathStrokeType::curved, PathStrokeType::rounded));
    }
}

// Builds the closed outline of a hill from three sines, filled down to the bottom edge. The result
// depends on nothing but the arguments, so a second call with the same values gives the same
// ridge; paintStandingStones relies on that.
Path hillPath (float size, float baseY, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    float f[3], p[3], a[3];
    for (int k = 0; k < 3; ++k)
    {
        // Higher waves are faster and lower: the amplitudes are the whole, a half and a third of
        // the given one. Together they can move the ridge at most 1.83 times the amplitude from
        // baseY.
        f[k] = (0.6f + random.nextFloat() * 1.2f) * (float) (k + 1);
        p[k] = random.nextFloat() * 2.0f * pi;
        a[k] = amplitude / (float) (k + 1);
    }
    Path hill;
    hill.startNewSubPath (0.0f, size);
    for (int s = 0; s <= 200; ++s)
    {
        auto t = (float) s / 200.0f;
        auto y = baseY;
        // Subtracted because y grows downwards, so a positive wave raises the ridge.
        for (int k = 0; k < 3; ++k)
            y -= a[k] * std::sin (2.0f * pi * f[k] * t + p[k]);
        hill.lineTo (t * size, y);
    }
    hill.lineTo (size, size);
    hill.closeSubPath();
    return hill;
}

void paintMoor (Graphics& g, float size)
{
    // Far to near: each layer darker and less coloured, with mist rising between them.
    constexpr int layers = 6;
    for (int i = 0; i < layers; ++i)
    {
        // Goes from 0 for the farthest layer to 1 for the nearest, in steps of 0.2. The cast keeps
        // the division from being done in integers.
        auto depth = (float) i / (layers - 1);
        auto baseY = size * (0.6f + 0.065f * i);
        // The share of the darkest colour grows from 0.45 to 0.95 with depth.
        auto tone = palette::purple.interpolatedWith (palette::violet, 0.5f)
                        .interpolatedWith (palette::darkest, 0.45f + 0.5f * depth);
        // Base line, amplitude and seed follow from the layer number. paintStandingStones repeats
        // these three formulas for layer 5, so a change here must be made there too.
        auto hill = hillPath (size, baseY, size * (0.018f + 0.008f * i), 7100 + i);
        juce::ColourGradient fill (tone.brighter (0.15f * (1.0f - depth)), 0.0f, baseY - size * 0.05f,
                                   tone.darker (0.4f), 0.0f, size, false);
        g.setGradientFill (fill);
        g.fillPath (hill);

        // The mist lies over this hill and is partly covered by the next one. The nearest layer
        // has none, since its depth of 1 would give an alpha of zero.
        if (i < layers - 1)
        {
            // The gradient ends on the top and bottom of the rectangle filled below, transparent
            // at both, so the strip has no hard edge. On the cover it is 80 pixels high and
            // densest 36 pixels down.
            juce::ColourGradient mist (palette::dim.withAlpha (0.0f), 0.0f, baseY - size * 0.03f,
                                       palette::dim.withAlpha (0.0f), 0.0f, baseY + size * 0.05f, false);
            mist.addColour (0.45, palette::dim.withAlpha (0.16f * (1.0f - depth)));
            g.setGradientFill (mist);
            g.fillRect (0.0f, baseY - size * 0.03f, size, size * 0.08f);
        }
    }
}

void paintStandingStones (Graphics& g, float size)
{
    // A small ring of stones on the nearest ridge.
    const float xs[] = { 0.33f, 0.365f, 0.4f, 0.44f };
    const float hs[] = { 0.055f, 0.075f, 0.05f, 0.065f };
    // Rebuilds the nearest hill from paintMoor with i = 5: on the cover the base line is 925, the
    // amplitude 58 and the seed 7105. With other values the stones would float or sink.
    auto ridge = hillPath (size, size * (0.6f + 0.065f * 5), size * (0.018f + 0.008f * 5), 7100 + 5);
    for (int i = 0; i < 4; ++i)
    {
        auto x = size * xs[i], w = size * 0.028f, h = size * hs[i];
        // Find the ridge height under the stone by walking down the column.
        auto y = size * 0.5f;
        // Starts at half height, well above the highest point this ridge can reach, and goes down
        // a pixel at a time. The size limit ends the walk if the column never meets the hill.
        while (y < size && ! ridge.contains (x, y))
            y += 1.0f;
        Path stone;
        // The stone reaches 0.02 of the size below the ridge, so that its foot stays buried when
        // it is tilted.
        stone.addRoundedRectangle (x - w / 2.0f, y - h, w, h + size * 0.02f, w * 0.35f);
        g.setColour (palette::darkest.withAlpha (0.9f));
        // Turns the stone about its ridge point, by turns to the left and to the right by about
        // three degrees, so the foot stays in place.
        g.fillPath (stone, AffineTransform::rotation ((i % 2 == 0 ? -0.06f : 0.05f), x, y));
    }
}

void paintVignette (Graphics& g, float size)
{
    // The radius runs from the centre to a corner, 707 pixels on the cover. Up to 0.6 of that, 424
    // pixels, nothing is darkened; the middle of an edge gets an alpha of about 0.16 and the
    // corners 0.6.
    juce::ColourGradient vignette (palette::darkest.withAlpha (0.0f), size / 2.0f, size / 2.0f,
                                   palette::darkest.withAlpha (0.6f), 0.0f, 0.0f, true);
    vignette.addColour (0.6, palette::darkest.withAlpha (0.0f));
    g.setGradientFill (vignette);
    g.fillAll();
}

// Paints back to front, so the order of the calls decides what hides what: the moor covers the
// foot of the sky and the stones stand on the moor. The grain comes last because it works on the
// finished pixels.
juce::Image makeCover()
{
    constexpr int size = 1000;
    juce::Image image (juce::Image::RGB, size, size, true);
    Graphics g (image);
    auto s = (float) size;
    paintSky (g, s);
    paintStars (g, s);
    paintSun (g, s);
    paintWaveRibbons (g, s);
    paintMoor (g, s);
    paintStandingStones (g, s);
    paintVignette (g, s);
    addGrain (image, 7200, 3);
    return image;
}

//----------------------------------------------------------------------------------------------
// Category pictures: the instrument in white with dark details, on a ground of the category's
// colour, drawn in a 300-unit square.

constexpr int thumbSize = 300;

// The two colours a drawing function gets. makeCategoryPicture derives the second from the first,
// so that the marks match the ground.
struct Ground
{
    Colour colour;
    Colour detail; // for holes, strings and other marks on the white shapes
};

void paintGround (Graphics& g, const Ground& ground, juce::int64 seed)
{
    auto s = (float) thumbSize;
    // The light centre is at (105, 90), up and to the left. The gradient ends at (315, 315), just
    // outside the picture, so the lower right corner comes close to the darkest tone.
    juce::ColourGradient fill (ground.colour.brighter (0.25f), s * 0.35f, s * 0.3f, ground.colour.darker (0.55f),
                               s * 1.05f, s * 1.05f, true);
    g.setGradientFill (fill);
    g.fillAll();
    // Soft rings in the background.
    juce::Random random (seed);
    for (int i = 0; i < 4; ++i)
    {
        // These are filled discs of radius 54 to 144, and their centres may lie anywhere in the
        // picture, so many run over the edge. Where they overlap, the ground grows lighter.
        auto r = s * (0.18f + 0.3f * random.nextFloat());
        auto x = s * random.nextFloat(), y = s * random.nextFloat();
        g.setColour (palette::white.withAlpha (0.05f + 0.04f * random.nextFloat()));
        g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
    }
}

// Fills the shape in white over a soft drop shadow.
void fillShape (Graphics& g, const Path& shape, Colour colour = palette::white, const AffineTransform& place = {})
{
    // The shift is added after the placement, so the placement does not turn or scale it; a
    // transform already set on the context still does. Parts joined in one path share one shadow,
    // while parts filled by separate calls throw theirs on what was drawn before.
    g.setColour (palette::darkest.withAlpha (0.28f));
    g.fillPath (shape, place.translated (5.0f, 7.0f));
    // This colour stays set afterwards, which is why callers choose the detail colour again before
    // they draw marks.
    g.setColour (colour);
    g.fillPath (shape, place);
}

// Turns the line into its outline first, so that it can go through fillShape and get the same
// shadow as a solid shape.
void strokeShape (Graphics& g, const Path& shape, float width, Colour colour = palette::white)
{
    Path outline;
    PathStrokeType (width, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (outline, shape);
    fillShape (g, outline, colour);
}

// Joins the points with straight lines in the order given and leaves the path open. An empty list
// gives an empty path.
Path lineThrough (std::initializer_list<juce::Point<float>> points)
{
    Path p;
    bool first = true;
    for (auto pt : points)
    {
        if (first)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
        first = false;
    }
    return p;
}

void drawBass (Graphics& g, const Ground& ground)
{
    // A solid-body bass guitar, laid diagonally.
    auto t = AffineTransform::rotation (-0.62f).scaled (0.78f).translated (162.0f, 168.0f);
    Path body;
    body.addEllipse (-52.0f, 20.0f, 104.0f, 92.0f);
    body.addEllipse (-44.0f, -18.0f, 88.0f, 70.0f);
    body.addEllipse (-50.0f, -45.0f, 26.0f, 56.0f); // the horns
    body.addEllipse (22.0f, -30.0f, 24.0f, 46.0f);
    Path neck;
    neck.addRoundedRectangle (-10.0f, -150.0f, 20.0f, 150.0f, 4.0f);
    neck.addRoundedRectangle (-16.0f, -192.0f, 32.0f, 48.0f, 8.0f);
    body.addPath (neck);
    // Set before the fill and not undone, so the marks below use the same upright coordinates. It
    // ends with the Graphics object, which makeCategoryPicture creates anew for each picture.
    g.addTransform (t);
    fillShape (g, body);
    g.setColour (ground.detail);
    g.fillRoundedRectangle (-22.0f, 30.0f, 44.0f, 12.0f, 5.0f);
    g.fillRoundedRectangle (-18.0f, 78.0f, 36.0f, 10.0f, 3.0f);
    for (int i = 0; i < 4; ++i)
    {
        auto x = -6.0f + 4.0f * i;
        g.drawLine (x, 82.0f, x, -150.0f, 1.2f);
        // The pegs touch the headstock from outside: two on the left at x = -24 and two on the
        // right at x = 16, at heights -184 and -164.
        g.fillEllipse (i < 2 ? -24.0f : 16.0f, -184.0f + (i % 2) * 20.0f, 8.0f, 8.0f);
    }
    for (int fret = 1; fret < 9; ++fret)
        g.drawLine (-10.0f, -fret * 16.0f, 10.0f, -fret * 16.0f, 1.0f);
}

void drawGuitar (Graphics& g, const Ground& ground)
{
    // An acoustic guitar: two bouts, a sound hole and a slotted headstock.
    Path body;
    body.addEllipse (-62.0f, 10.0f, 124.0f, 112.0f);
    body.addEllipse (-48.0f, -58.0f, 96.0f, 90.0f);
    body.addRoundedRectangle (-9.0f, -180.0f, 18.0f, 130.0f, 3.0f);
    body.addRoundedRectangle (-15.0f, -214.0f, 30.0f, 40.0f, 6.0f);
    // The same method as in drawBass, but leaning to the right: the top of the headstock at (0,
    // -214) lands near (239, 27).
    g.addTransform (AffineTransform::rotation (0.6f).scaled (0.82f).translated (140.0f, 172.0f));
    fillShape (g, body);
    g.setColour (ground.detail);
    g.fillEllipse (-21.0f, -12.0f, 42.0f, 42.0f);
    g.fillRoundedRectangle (-26.0f, 76.0f, 52.0f, 9.0f, 3.0f);
    for (int i = 0; i < 6; ++i)
    {
        // Six strings 2.5 apart, from -6.25 to 6.25, centred on an 18-wide neck.
        auto x = -6.25f + 2.5f * i;
        g.drawLine (x, 80.0f, x, -180.0f, 0.9f);
    }
    // Nine frets from y = -63 to y = -167, which keeps them on the neck, between the upper bout
    // and the headstock.
    for (int fret = 1; fret < 10; ++fret)
        g.drawLine (-9.0f, -50.0f - fret * 13.0f, 9.0f, -50.0f - fret * 13.0f, 0.9f);
    for (int i = 0; i < 3; ++i)
    {
        g.fillEllipse (-12.0f, -206.0f + i * 11.0f, 6.0f, 6.0f);
        g.fillEllipse (6.0f, -206.0f + i * 11.0f, 6.0f, 6.0f);
    }
}

void drawBrass (Graphics& g, const Ground& ground)
{
    // A trumpet: mouthpiece, lead pipe and flared bell, with three valves and the tuning loop.
    Path bell;
    // Drawn directly in picture coordinates. The outline is level with the pipe's axis at y = 140
    // and opens from 24 high at x = 205 to 96 high at x = 262.
    bell.startNewSubPath (150.0f, 128.0f);
    bell.lineTo (205.0f, 128.0f);
    bell.cubicTo (232.0f, 126.0f, 250.0f, 110.0f, 262.0f, 92.0f);
    bell.lineTo (262.0f, 188.0f);
    bell.cubicTo (250.0f, 170.0f, 232.0f, 154.0f, 205.0f, 152.0f);
    bell.lineTo (150.0f, 152.0f);
    bell.closeSubPath();
    fillShape (g, bell);
    strokeShape (g, lineThrough ({ { 40.0f, 140.0f }, { 150.0f, 140.0f } }), 13.0f);
    Path mouthpiece;
    mouthpiece.addRoundedRectangle (26.0f, 130.0f, 22.0f, 20.0f, 6.0f);
    fillShape (g, mouthpiece);
    Path loop;
    loop.addRoundedRectangle (90.0f, 150.0f, 110.0f, 52.0f, 26.0f);
    strokeShape (g, loop, 11.0f);
    Path valves;
    for (int i = 0; i < 3; ++i)
    {
        auto x = 102.0f + 24.0f * i;
        // Each valve is a casing, a wider cap and a short stem that overlaps both, so the three
        // pieces join without a gap.
        valves.addRoundedRectangle (x, 96.0f, 16.0f, 98.0f, 5.0f);
        valves.addRoundedRectangle (x - 3.0f, 80.0f, 22.0f, 12.0f, 4.0f);
        valves.addRectangle (x + 5.0f, 88.0f, 6.0f, 10.0f);
    }
    // Filled after the pipe and the loop, so the valves stand in front of them.
    fillShape (g, valves);
    g.setColour (ground.detail);
    g.fillEllipse (254.0f, 100.0f, 10.0f, 80.0f);
    for (int i = 0; i < 3; ++i)
        g.fillRect (102.0f + 24.0f * i, 118.0f, 16.0f, 3.0f);
}

void drawDrums (Graphics& g, const Ground& ground)
{
    // A snare drum seen from slightly above, with two sticks.
    Path shell;
    // The ellipses round off the top and bottom of the rectangle, which gives the shell its look
    // from above.
    shell.addRectangle (62.0f, 150.0f, 176.0f, 78.0f);
    shell.addEllipse (62.0f, 196.0f, 176.0f, 58.0f);
    shell.addEllipse (62.0f, 121.0f, 176.0f, 58.0f);
    fillShape (g, shell);
    g.setColour (ground.detail);
    g.drawEllipse (66.0f, 124.0f, 168.0f, 52.0f, 4.0f);
    for (int i = 0; i < 6; ++i)
    {
        auto x = 78.0f + 28.8f * i;
        // Makes the rods follow the curve of the rim: the drop is 0 at the edges of the shell,
        // about 4 for the outer rods at x = 78 and x = 222, and 14 in the middle.
        auto sag = 14.0f * std::sin (pi * (x - 62.0f) / 176.0f);
        g.drawLine (x, 164.0f + sag, x, 222.0f + sag, 3.0f);
    }
    g.setColour (ground.colour.interpolatedWith (palette::white, 0.75f));
    // Slightly smaller than the rim drawn above, so the dark ring stays visible around the head.
    g.fillEllipse (70.0f, 127.0f, 160.0f, 46.0f);

    // Drawn last, so the sticks and their shadows fall across the drum head. The tips end on
    // opposite sides of the middle, which makes the sticks cross.
    for (auto [from, to] : { std::pair { juce::Point<float> (70.0f, 50.0f), juce::Point<float> (168.0f, 142.0f) },
                             std::pair { juce::Point<float> (232.0f, 44.0f), juce::Point<float> (140.0f, 140.0f) } })
    {
        strokeShape (g, lineThrough ({ from, to }), 9.0f);
        Path tip;
        tip.addEllipse (to.x - 7.0f, to.y - 7.0f, 14.0f, 14.0f);
        fillShape (g, tip);
    }
}

// The ground goes unnamed because this picture has no dark marks; the parameter stays so that the
// function fits Category::draw.
void drawFx (Graphics& g, const Ground&)
{
    // A bolt among sparkles, inside a ripple.
    g.setColour (palette::white.withAlpha (0.35f));
    for (int i = 0; i < 3; ++i)
    {
        auto r = 70.0f + 26.0f * i;
        // The ripples thin out as they grow: radii 70, 96 and 122 with line widths 4, 3 and 2.
        g.drawEllipse (150.0f - r, 150.0f - r, 2.0f * r, 2.0f * r, 4.0f - i);
    }
    Path bolt;
    bolt.startNewSubPath (168.0f, 48.0f);
    bolt.lineTo (106.0f, 162.0f);
    bolt.lineTo (146.0f, 162.0f);
    bolt.lineTo (128.0f, 254.0f);
    bolt.lineTo (198.0f, 128.0f);
    bolt.lineTo (156.0f, 128.0f);
    bolt.closeSubPath();
    fillShape (g, bolt.createPathWithRoundedCorners (4.0f));
    for (auto [x, y, r] : { std::tuple { 72.0f, 86.0f, 22.0f }, std::tuple { 226.0f, 206.0f, 26.0f },
                            std::tuple { 222.0f, 74.0f, 14.0f }, std::tuple { 82.0f, 220.0f, 12.0f } })
    {
        Path sparkle;
        sparkle.startNewSubPath (x, y - r);
        // With the centre as control point, the sides are pulled inwards and make a four-pointed
        // star. Halfway along a side the curve is only r / 4 from the centre in x and y, 5.5 for
        // the largest but one.
        sparkle.quadraticTo (x, y, x + r, y);
        sparkle.quadraticTo (x, y, x, y + r);
        sparkle.quadraticTo (x, y, x - r, y);
        sparkle.quadraticTo (x, y, x, y - r);
        sparkle.closeSubPath();
        fillShape (g, sparkle);
    }
}

void drawLoops (Graphics& g, const Ground&)
{
    // A circular arrow around a short waveform.
    Path ring;
    // Angles run clockwise from the top in radians. The arc leaves 0.25 + 0.35 = 0.6 radians open
    // there.
    ring.addCentredArc (150.0f, 150.0f, 96.0f, 96.0f, 0.0f, 0.35f, 2.0f * pi - 0.25f, true);
    strokeShape (g, ring, 20.0f);
    Path head;
    auto tipAngle = 0.35f - 0.02f;
    // Sine gives x and a subtracted cosine gives y, to match angles measured from the top. At 0.33
    // this is about (181, 59), on the centre line of the ring.
    juce::Point<float> onRing (150.0f + 96.0f * std::sin (tipAngle), 150.0f - 96.0f * std::cos (tipAngle));
    head.addTriangle (onRing.x - 4.0f, onRing.y - 30.0f, onRing.x - 4.0f, onRing.y + 30.0f, onRing.x + 34.0f, onRing.y);
    fillShape (g, head.createPathWithRoundedCorners (3.0f));
    juce::Random random (7301);
    for (int i = 0; i < 11; ++i)
    {
        auto x = 96.0f + 10.8f * i;
        // Heights stay between 18 and 88, so the bars fit within the ring, whose inner radius is
        // 86. The seeded draw only roughens the sine pattern.
        auto h = 18.0f + 70.0f * std::abs (std::sin (0.7f * i + 0.4f)) * (0.6f + 0.4f * random.nextFloat());
        g.setColour (palette::white);
        g.fillRoundedRectangle (x - 3.5f, 150.0f - h / 2.0f, 7.0f, h, 3.5f);
    }
}

void drawMallets (Graphics& g, const Ground& ground)
{
    // Xylophone bars on two rails, with two mallets.
    strokeShape (g, lineThrough ({ { 40.0f, 124.0f }, { 262.0f, 146.0f } }), 8.0f, palette::darkest.withAlpha (0.6f));
    strokeShape (g, lineThrough ({ { 40.0f, 232.0f }, { 262.0f, 196.0f } }), 8.0f, palette::darkest.withAlpha (0.6f));
    for (int i = 0; i < 7; ++i)
    {
        auto x = 44.0f + 31.0f * i;
        // The bars shrink from 144 to 54 in length, since the top comes down by 6 and the bottom
        // goes up by 9 per bar.
        auto top = 106.0f + 6.0f * i, bottom = 250.0f - 9.0f * i;
        Path bar;
        bar.addRoundedRectangle (x, top, 24.0f, bottom - top, 6.0f);
        // Alternate bars are a little darker, which tells neighbours apart.
        fillShape (g, bar, i % 2 == 0 ? palette::white : palette::white.darker (0.08f));
        g.setColour (ground.detail);
        g.fillEllipse (x + 9.0f, top + 14.0f, 6.0f, 6.0f);
        g.fillEllipse (x + 9.0f, bottom - 20.0f, 6.0f, 6.0f);
    }
    for (auto [from, to] : { std::pair { juce::Point<float> (84.0f, 24.0f), juce::Point<float> (136.0f, 92.0f) },
                             std::pair { juce::Point<float> (236.0f, 28.0f), juce::Point<float> (184.0f, 96.0f) } })
    {
        strokeShape (g, lineThrough ({ from, to }), 6.0f);
        Path head;
        head.addEllipse (to.x - 13.0f, to.y - 13.0f, 26.0f, 26.0f);
        fillShape (g, head, palette::gold.brighter (0.3f));
    }
}

void drawNotes (Graphics& g, const Ground&)
{
    // A pair of beamed quavers.
    Path notes;
    notes.addEllipse (-26.0f, -18.0f, 52.0f, 36.0f);
    // The head is made around the origin, so the turn keeps it centred and the move then puts it
    // in place.
    notes.applyTransform (AffineTransform::rotation (-0.35f).translated (96.0f, 218.0f));
    Path second;
    second.addEllipse (-26.0f, -18.0f, 52.0f, 36.0f);
    second.applyTransform (AffineTransform::rotation (-0.35f).translated (206.0f, 196.0f));
    notes.addPath (second);
    // The second head, stem and beam end lie 110 to the right of the first and 22 higher; move
    // them together, or the notes come apart.
    notes.addRectangle (114.0f, 72.0f, 11.0f, 142.0f);
    notes.addRectangle (224.0f, 50.0f, 11.0f, 142.0f);
    Path beam;
    beam.startNewSubPath (114.0f, 72.0f);
    beam.lineTo (235.0f, 50.0f);
    beam.lineTo (235.0f, 80.0f);
    beam.lineTo (114.0f, 102.0f);
    beam.closeSubPath();
    notes.addPath (beam);
    // One fill for both notes, so no part drops a shadow on another.
    fillShape (g, notes);
}

void drawPads (Graphics& g, const Ground&)
{
    // Soft, layered swells that fade into one another.
    for (int layer = 0; layer < 5; ++layer)
    {
        Path swell;
        // Later swells start lower and lie over the earlier ones. They are translucent and have no
        // shadow, so the overlaps build up to lighter bands towards the bottom.
        auto baseY = 120.0f + 32.0f * layer;
        swell.startNewSubPath (0.0f, 300.0f);
        for (int s = 0; s <= 120; ++s)
        {
            auto x = 300.0f * s / 120.0f;
            // Each layer has more waves than the one before, from 1 to 2.2 across the width, and
            // its own phase, so the crests do not line up.
            auto y = baseY - 34.0f * std::sin (2.0f * pi * (x / 300.0f * (1.0f + 0.3f * layer)) + layer * 1.3f)
                     - 10.0f * std::sin (2.0f * pi * x / 90.0f + layer);
            swell.lineTo (x, y);
        }
        swell.lineTo (300.0f, 300.0f);
        swell.closeSubPath();
        g.setColour (palette::white.withAlpha (0.16f + 0.06f * layer));
        g.fillPath (swell);
    }
    g.setColour (palette::white.withAlpha (0.8f));
    for (auto [x, y, r] : { std::tuple { 70.0f, 70.0f, 5.0f }, std::tuple { 118.0f, 46.0f, 3.0f },
                            std::tuple { 210.0f, 62.0f, 6.0f }, std::tuple { 250.0f, 104.0f, 3.5f } })
        g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
}

void drawPiano (Graphics& g, const Ground& ground)
{
    // An octave and a half of keys, slightly turned.
    g.addTransform (AffineTransform::rotation (-0.12f, 150.0f, 150.0f));
    constexpr int whiteKeys = 9;
    constexpr float keyWidth = 27.0f, left = 150.0f - whiteKeys * keyWidth / 2.0f, top = 70.0f, height = 170.0f;
    Path whites;
    for (int k = 0; k < whiteKeys; ++k)
        whites.addRoundedRectangle (left + k * keyWidth + 1.5f, top, keyWidth - 3.0f, height, 5.0f);
    fillShape (g, whites);
    // k is the gap after white key k, so nine keys have eight gaps to consider.
    for (int k = 0; k < whiteKeys - 1; ++k)
    {
        auto inOctave = k % 7;
        // The first key counts as C. The gaps after E (2) and B (6) have no black key, which
        // leaves six here, at gaps 0, 1, 3, 4, 5 and 7.
        if (inOctave == 2 || inOctave == 6)
            continue;
        g.setColour (palette::darkest);
        g.fillRoundedRectangle (left + (k + 1) * keyWidth - 8.5f, top - 2.0f, 17.0f, height * 0.6f, 3.0f);
    }
    g.setColour (ground.detail);
    // Painted last, to cover the ends of the black keys that stick out above the white ones.
    g.fillRect (left - 4.0f, top - 8.0f, whiteKeys * keyWidth + 8.0f, 8.0f);
}

void drawViolin (Graphics& g, const Ground& ground)
{
    // A violin (bouts, waist, scroll, f-holes, bridge) with its bow lying behind it.
    strokeShape (g, lineThrough ({ { 36.0f, 238.0f }, { 262.0f, 70.0f } }), 5.0f, palette::white.darker (0.05f));
    strokeShape (g, lineThrough ({ { 44.0f, 248.0f }, { 262.0f, 86.0f } }), 2.0f, palette::gold.brighter (0.4f));
    Path frog;
    frog.addRoundedRectangle (-9.0f, -6.0f, 18.0f, 12.0f, 3.0f);
    // The angle matches the slope of the stick, 168 up over 226 across, which is about 0.64
    // radians.
    fillShape (g, frog, palette::white, AffineTransform::rotation (-0.64f).translated (46.0f, 236.0f));

    g.addTransform (AffineTransform::rotation (0.5f).scaled (0.72f).translated (150.0f, 166.0f));
    Path body;
    body.startNewSubPath (0.0f, -112.0f);
    // The outline goes down the right side and comes back up the left as its mirror image. Change
    // a point on one side and its partner with the opposite x must change too.
    body.cubicTo (32.0f, -112.0f, 60.0f, -100.0f, 60.0f, -64.0f);
    body.cubicTo (60.0f, -44.0f, 48.0f, -34.0f, 40.0f, -30.0f);
    body.cubicTo (30.0f, -20.0f, 30.0f, 20.0f, 40.0f, 30.0f);
    body.cubicTo (50.0f, 36.0f, 70.0f, 50.0f, 70.0f, 80.0f);
    body.cubicTo (70.0f, 108.0f, 40.0f, 122.0f, 0.0f, 122.0f);
    body.cubicTo (-40.0f, 122.0f, -70.0f, 108.0f, -70.0f, 80.0f);
    body.cubicTo (-70.0f, 50.0f, -50.0f, 36.0f, -40.0f, 30.0f);
    body.cubicTo (-30.0f, 20.0f, -30.0f, -20.0f, -40.0f, -30.0f);
    body.cubicTo (-48.0f, -34.0f, -60.0f, -44.0f, -60.0f, -64.0f);
    body.cubicTo (-60.0f, -100.0f, -32.0f, -112.0f, 0.0f, -112.0f);
    body.closeSubPath();
    body.addRoundedRectangle (-9.0f, -204.0f, 18.0f, 96.0f, 3.0f);
    body.addEllipse (-14.0f, -230.0f, 28.0f, 30.0f);
    fillShape (g, body);

    g.setColour (ground.detail);
    Path fingerboard;
    fingerboard.addQuadrilateral (-6.0f, -196.0f, 6.0f, -196.0f, 9.0f, 24.0f, -9.0f, 24.0f);
    g.fillPath (fingerboard);
    g.drawEllipse (-7.0f, -223.0f, 14.0f, 15.0f, 2.5f);
    Path tailpiece;
    tailpiece.addQuadrilateral (-10.0f, 66.0f, 10.0f, 66.0f, 6.0f, 114.0f, -6.0f, 114.0f);
    g.fillPath (tailpiece);
    g.fillRoundedRectangle (-20.0f, 40.0f, 40.0f, 6.0f, 2.0f);
    for (int i = 0; i < 4; ++i)
        g.drawLine (-4.5f + 3.0f * i, -196.0f, -4.5f + 3.0f * i, 70.0f, 1.0f);
    for (float side : { -1.0f, 1.0f })
    {
        Path f;
        // Multiplying x by side mirrors the hole, so one set of numbers serves both.
        f.startNewSubPath (side * 30.0f, -14.0f);
        f.cubicTo (side * 18.0f, 4.0f, side * 40.0f, 22.0f, side * 28.0f, 42.0f);
        g.strokePath (f, PathStrokeType (4.0f, PathStrokeType::curved, PathStrokeType::rounded));
    }
}

void drawSynth (Graphics& g, const Ground& ground)
{
    // A synthesiser: a panel of knobs and faders above a short keyboard.
    Path housing;
    housing.addRoundedRectangle (30.0f, 80.0f, 240.0f, 150.0f, 12.0f);
    fillShape (g, housing);
    g.setColour (ground.detail);
    g.fillRoundedRectangle (40.0f, 90.0f, 220.0f, 64.0f, 6.0f);
    for (int i = 0; i < 5; ++i)
    {
        auto cx = 64.0f + 30.0f * i, cy = 114.0f;
        g.setColour (palette::white);
        g.fillEllipse (cx - 10.0f, cy - 10.0f, 20.0f, 20.0f);
        g.setColour (ground.detail);
        // Angles from straight up, clockwise: -2.2, -1.1, 0, 1.1 and 2.2 radians. The third
        // pointer therefore stands upright.
        auto a = -2.2f + 1.1f * i;
        g.drawLine (cx, cy, cx + 8.0f * std::sin (a), cy - 8.0f * std::cos (a), 2.5f);
    }
    for (int i = 0; i < 3; ++i)
    {
        auto x = 218.0f + 14.0f * i;
        g.setColour (palette::white.withAlpha (0.6f));
        g.fillRect (x - 1.0f, 98.0f, 2.0f, 48.0f);
        g.setColour (palette::white);
        // The caps sit 12 lower from one fader to the next, at y = 104, 116 and 128, inside slots
        // that run from 98 to 146.
        g.fillRoundedRectangle (x - 5.0f, 104.0f + 12.0f * i, 10.0f, 8.0f, 2.0f);
    }
    constexpr int keys = 14;
    constexpr float keyWidth = 220.0f / keys;
    // The loop above leaves white set, and the lines, black keys and frame need the detail colour.
    // The white keys are simply the housing showing through.
    g.setColour (ground.detail);
    for (int k = 1; k < keys; ++k)
        g.fillRect (40.0f + k * keyWidth - 0.8f, 164.0f, 1.6f, 58.0f);
    for (int k = 0; k < keys - 1; ++k)
    {
        auto inOctave = k % 7;
        // The same rule as in drawPiano: no black key after the third and seventh white key of an
        // octave.
        if (inOctave == 2 || inOctave == 6)
            continue;
        g.fillRect (40.0f + (k + 1) * keyWidth - 4.5f, 164.0f, 9.0f, 34.0f);
    }
    g.drawRect (40.0f, 164.0f, 220.0f, 58.0f, 1.6f);
}

void drawMicrophone (Graphics& g, const Ground& ground)
{
    // A studio microphone on its stand.
    Path capsule;
    // The corner radius of 38 is half the width, so both ends are half circles.
    capsule.addRoundedRectangle (112.0f, 34.0f, 76.0f, 132.0f, 38.0f);
    fillShape (g, capsule);
    g.setColour (ground.detail);
    for (int i = 0; i < 6; ++i)
        g.drawLine (120.0f, 62.0f + 14.0f * i, 180.0f, 62.0f + 14.0f * i, 2.5f);
    g.fillRect (112.0f, 130.0f, 76.0f, 8.0f);
    Path holder;
    // Runs clockwise from the right, through the bottom, to the left and makes a cradle wider than
    // the capsule. Its lowest point is y = 120 + 66 = 186, where the stand begins.
    holder.addCentredArc (150.0f, 120.0f, 58.0f, 66.0f, 0.0f, pi * 0.5f, pi * 1.5f, true);
    strokeShape (g, holder, 9.0f);
    strokeShape (g, lineThrough ({ { 150.0f, 186.0f }, { 150.0f, 250.0f } }), 10.0f);
    Path base;
    base.addRoundedRectangle (96.0f, 246.0f, 108.0f, 16.0f, 8.0f);
    fillShape (g, base);
}

void drawClarinet (Graphics& g, const Ground& ground)
{
    // A clarinet, mouthpiece to bell, with tone holes and keys, and breath lines beside it.
    g.addTransform (AffineTransform::rotation (-0.75f, 150.0f, 150.0f));
    Path tube;
    tube.addRoundedRectangle (138.0f, 20.0f, 24.0f, 230.0f, 6.0f);
    tube.startNewSubPath (138.0f, 236.0f);
    tube.cubicTo (136.0f, 260.0f, 120.0f, 272.0f, 116.0f, 286.0f);
    tube.lineTo (184.0f, 286.0f);
    tube.cubicTo (180.0f, 272.0f, 164.0f, 260.0f, 162.0f, 236.0f);
    tube.closeSubPath();
    tube.addRoundedRectangle (143.0f, 2.0f, 14.0f, 26.0f, 4.0f);
    fillShape (g, tube);
    g.setColour (ground.detail);
    for (int i = 0; i < 7; ++i)
        g.fillEllipse (145.0f, 62.0f + 22.0f * i, 10.0f, 10.0f);
    for (float y : { 30.0f, 110.0f, 196.0f })
        g.fillRect (138.0f, y, 24.0f, 4.0f);
    g.setColour (palette::white.withAlpha (0.55f));
    for (int i = 0; i < 3; ++i)
    {
        Path breath;
        // Each breath line is the one before moved 16 to the left and 10 down, still in the turned
        // coordinates.
        breath.startNewSubPath (100.0f - 16.0f * i, 20.0f + 10.0f * i);
        breath.quadraticTo (84.0f - 16.0f * i, 40.0f + 10.0f * i, 100.0f - 16.0f * i, 60.0f + 10.0f * i);
        g.strokePath (breath, PathStrokeType (5.0f, PathStrokeType::curved, PathStrokeType::rounded));
    }
}

// One row of the table in makePictures: the key becomes the map key, and draw paints the
// instrument over a ground made from colour.
struct Category
{
    const char* key;
    Colour colour;
    std::function<void (Graphics&, const Ground&)> draw;
};

// Paints the ground, then the instrument, then the grain. The ground uses seed and the grain seed
// + 1, so callers must leave a gap of at least two between pictures.
juce::Image makeCategoryPicture (const Category& category, juce::int64 seed)
{
    juce::Image image (juce::Image::RGB, thumbSize, thumbSize, true);
    Graphics g (image);
    Ground ground { category.colour, category.colour.darker (0.9f) };
    paintGround (g, ground, seed);
    category.draw (g, ground);
    addGrain (image, seed + 1, 2);
    return image;
}
} // namespace

// Returns the cover and the category pictures by key. MakeImages.cpp adds ".png" to a key to name
// its file. emplace keeps the first image for a key, so a repeated key would drop the later
// picture without notice.
std::map<std::string, juce::Image> makePictures()
{
    const Category categories[] = {
        { "Sounds_Menu_BASS", palette::violet, drawBass },
        { "Sounds_Menu_BRASS", palette::gold.darker (0.1f), drawBrass },
        { "Sounds_Menu_DRUMS_PERC", palette::red, drawDrums },
        { "Sounds_Menu_FX", palette::purple, drawFx },
        { "Sounds_Menu_GUITAR", palette::gold.interpolatedWith (palette::red, 0.5f), drawGuitar },
        { "Sounds_Menu_LOOPS", palette::green.darker (0.2f), drawLoops },
        { "Sounds_Menu_MALLETS", palette::accentDark.brighter (0.9f), drawMallets },
        { "Sounds_Menu_OTHER", palette::panel.brighter (0.5f), drawNotes },
        { "Sounds_Menu_PADS", palette::purple.interpolatedWith (palette::blue, 0.5f), drawPads },
        { "Sounds_Menu_PIANO_KEYS", palette::panel.brighter (0.2f), drawPiano },
        { "Sounds_Menu_STRINGS", palette::red.interpolatedWith (palette::gold, 0.2f).darker (0.3f), drawViolin },
        { "Sounds_Menu_SYNTHS", palette::blue, drawSynth },
        { "Sounds_Menu_VOCALS", palette::red.interpolatedWith (palette::purple, 0.5f), drawMicrophone },
        { "Sounds_Menu_WINDS", palette::green.interpolatedWith (palette::blue, 0.45f), drawClarinet },
    };
    std::map<std::string, juce::Image> pictures;
    pictures.emplace ("Plinkmoor_INIT", makeCover());
    juce::int64 seed = 7400;
    // The seeds follow the table order, from 7410 for the first row to 7540 for the fourteenth. A
    // row put in the middle changes the background of those after it; one added at the end does
    // not.
    for (const auto& category : categories)
        pictures.emplace (category.key, makeCategoryPicture (category, seed += 10));
    return pictures;
}
