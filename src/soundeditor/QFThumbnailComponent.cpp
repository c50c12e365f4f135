/*
 * Draws the first selected sound of a layer and turns presses on the drawing into edits of its
 * start, end and loop points. Each paint computes a Layout from the view size and the sound's
 * values, draws from back to front and stores the zones it has placed. The mouse handlers test
 * against those stored zones, so nothing can be hit before a sound has been painted. The timer
 * gathers voice positions for the next paint and decides whether one is needed. Edits go to the
 * layer's operations, and the next paint reads the sound again.
 */
#include "soundeditor/QFThumbnailComponent.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "editor/QFFonts.h"
#include "engine/QFSamplerSound.h"
#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"
#include "model/QFLayerSoundListOperations.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int timerIntervalMs = 33;
constexpr size_t reservedVoices = 32;
const juce::Colour waveColour { 0xffcdd1e3 };
const juce::Colour progressOutline { 0xff25252f };
const juce::Colour headColour { 0xffffffff };
const juce::Colour otherHeadColour { 0xff484ff3 };
constexpr juce::uint8 fadeAlpha = 0x40;
/** Zoom: each 0.1 of zoom pushes the waveform's end one component width outward. */
constexpr float zoomWidthFactor = 1000.0f;

// Cuts toward zero to a whole pixel: 7.1 percent of 200 is 14.2 and gives 14.
int percentOf (int size, float percent)
{
    return (int) ((float) size * percent / 100.0f);
}

// Levels outside 0 to 1 are pinned first, since a byte would wrap: 1.5 gives 255, while 0.5 gives
// 128.
juce::uint8 alphaOf (float level)
{
    if (level <= 0.0f)
        return 0;
    if (level >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (level * 255.0f);
}

void fillTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path path;
    path.addTriangle (a, b, c);
    g.fillPath (path);
}
} // namespace

// Waveform, markers, loop zones and read heads share one origin x0 and one width, so a fraction f
// of the sound lies near x0 + width * f for all of them. Zoom pushes the ends of that span out of
// the view. With w 1000, zoomLeft 0.1 and zoomRight 1, margin is 35, innerWidth 930 and leftPush
// 1000, so x0 is -965 and width 1930: the right end stays at 965 while the left end moves out.
QFThumbnailComponent::Layout QFThumbnailComponent::Layout::compute (int w, int h, float zoomLeft, float zoomRight,
                                                                    float start, float end)
{
    Layout l;
    l.margin = percentOf (w, 3.52f);
    const auto top = percentOf (h, 18.0f);
    l.innerWidth = std::max (w - 2 * l.margin, 0);
    const auto waveformHeight = std::max (h - 2 * top, 0);
    const auto leftPush = (int) (zoomLeft * zoomWidthFactor * (float) w / 100.0f);
    const auto rightPush = (int) ((1.0f - zoomRight) * zoomWidthFactor * (float) w / 100.0f);
    const auto x0 = l.margin - leftPush;
    const auto width = std::max (0, std::max (0, l.innerWidth + leftPush) + rightPush);
    l.waveformArea = { x0, top, width, waveformHeight };
    l.markerArea = { x0, percentOf (h, 15.11f), width, std::max (percentOf (h, 75.0f), 0) };

    const auto s = std::max ((float) h * 10.0f / 100.0f, 0.0f);
    const auto zoneY = (float) h * 10.34f / 100.0f;
    l.startZone = { (float) x0 + ((float) width * start - s / 2.0f), zoneY, s, s };
    l.endZone = { (float) x0 + ((float) (int) (end * (float) width) - s / 2.0f), zoneY, s, s };
    const auto inset = (float) w * 1.2f / 100.0f;
    l.startLineX = l.startZone.getX() + inset - 1.0f;
    l.endLineX = l.endZone.getX() + inset + 1.0f;
    // Falls to 0 in wide, low views: at 1000 by 200, s is 20 and the two insets take 24.
    // paintMarkers adds a pixel, so the line still shows.
    l.lineWidth = std::max (s - 2.0f * inset, 0.0f);
    return l;
}

QFThumbnailComponent::QFThumbnailComponent (QFManager& managerToUse) : manager (managerToUse)
{
    // An opaque component has to cover its whole area itself, which is the job of the fillAll in
    // paint.
    setOpaque (true);
    voiceCopy.reserve (reservedVoices);
    shownVoices.reserve (reservedVoices);
    startTimer (timerIntervalMs);
}

QFThumbnailComponent::~QFThumbnailComponent()
{
    stopTimer();
}

int QFThumbnailComponent::selectionSize() const
{
    return layer == nullptr ? 0 : (int) layer->getSoundListOperations().selection.size();
}

// Looked up afresh for each paint, tick and edit, as the selection can change in between. A
// non-null result also proves that layer is set, which the callers rely on.
QFSamplerSound* QFThumbnailComponent::shownSound() const
{
    return layer == nullptr ? nullptr : layer->getSoundListOperations().getFirstSelectedSound();
}

// The marker flags start at 10.34 percent of the height, above the marker area's top at 15.11, so
// the band reaches up to about 9.1 percent to redraw them. Cutting to the view matters when
// zoomed, as the marker area can then be far wider than the component.
juce::Rectangle<int> QFThumbnailComponent::getMarkerBand() const
{
    const auto grow = percentOf (getHeight(), 6.0f);
    return markerArea.withTop (markerArea.getY() - grow).getIntersection (getLocalBounds());
}

//==================================================================================================
void QFThumbnailComponent::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::darkBackground);
    const auto h = (float) getHeight();
    if (selectionSize() >= 2)
    {
        g.setColour (waveColour);
        g.setFont (QFFonts::getSemiBoldFont (h * 4.0f / 100.0f, 0.0f));
        g.drawText ("MULTIPLE SOUNDS ARE SELECTED", getLocalBounds(), juce::Justification::centred, false);
        return;
    }
    if (auto* sound = shownSound())
        paintSound (g, *sound);
}

void QFThumbnailComponent::paintSound (juce::Graphics& g, QFSamplerSound& sound)
{
    const juce::GenericScopedTryLock<juce::CriticalSection> soundLock (sound.lock);
    const auto layout = Layout::compute (getWidth(), getHeight(), sound.zoomLeft.load(), sound.zoomRight.load(),
                                         sound.start.load(), sound.end.load());
    markerArea = layout.markerArea;
    startZone = layout.startZone;
    endZone = layout.endZone;
    // Keeps a zoomed waveform out of the side margins.
    g.reduceClipRegion (layout.margin, 0, layout.innerWidth, getHeight());
    if (! paintWaveform (g, sound, layout))
        return;
    // Read heads, fades, loop and markers show only between the start and end lines. A clip can
    // only shrink here, so the waveform, which is also visible outside those lines, has to be
    // drawn before this.
    g.reduceClipRegion (juce::Rectangle<float> (layout.startLineX, 0.0f,
                                                layout.endLineX + layout.lineWidth - layout.startLineX,
                                                (float) getHeight())
                            .getSmallestIntegerContainer());
    paintVoices (g, layout);
    paintFades (g, sound, layout);
    paintLoop (g, sound, layout);
    paintMarkers (g, layout);
}

// Returns false only while the thumbnail is loading, which makes paintSound stop there. A missing
// thumbnail or one without channels gives true, so markers and loop are still drawn.
bool QFThumbnailComponent::paintWaveform (juce::Graphics& g, QFSamplerSound& sound, const Layout& layout)
{
    auto* thumbnail = sound.getThumbnail();
    if (thumbnail == nullptr || thumbnail->getNumChannels() < 1)
        return true;
    if (! thumbnail->isFullyLoaded())
    {
        // Whoever asked for this paint, the waveform is drawn once it has been read.
        needsRefresh = true;
        paintLoading (g, *thumbnail, layout);
        return false;
    }
    needsRefresh = false;
    // Undoes the rotation on return; otherwise the markers and loop of a reversed sound would be
    // turned as well.
    juce::Graphics::ScopedSaveState state (g);
    const auto centre = layout.waveformArea.toFloat().getCentre();
    // Half a turn about the centre of the whole waveform area, not of the view, so a reversed
    // sound runs backwards over the same x0 and width even when zoomed.
    g.addTransform (juce::AffineTransform::rotation (sound.reverse.load() ? juce::MathConstants<float>::pi : 0.0f,
                                                     centre.x, centre.y));
    g.setColour (waveColour);
    thumbnail->drawChannels (g, layout.waveformArea, 0.0, thumbnail->getTotalLength(),
                             (float) sound.volume.load() * 0.01f);
    return true;
}

void QFThumbnailComponent::paintLoading (juce::Graphics& g, juce::AudioThumbnail& thumbnail, const Layout& layout)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.setColour (waveColour);
    g.setFont (QFFonts::getSemiBoldFont ((float) h * 4.0f / 100.0f, 0.0f));
    g.drawText ("LOADING...", getLocalBounds().translated (0, -percentOf (h, 6.5f)), juce::Justification::centred,
                false);
    const auto barWidth = percentOf (w, 25.5f);
    const auto barHeight = h / 100;
    const auto centre = layout.waveformArea.getCentre();
    const juce::Rectangle<int> bar { centre.x - barWidth / 2, centre.y - barHeight / 2, barWidth, barHeight };
    g.setColour (progressOutline);
    g.drawRect (bar, 1);
    // Samples finished over total samples, as the thumbnail counts them.
    const auto progress = std::clamp (thumbnail.getProportionComplete(), 0.0, 1.0);
    g.setColour (waveColour);
    g.fillRect (bar.withWidth (std::min (barWidth, (int) (progress * 100.0 * barWidth / 100.0))));
}

void QFThumbnailComponent::paintVoices (juce::Graphics& g, const Layout& layout)
{
    const auto& area = layout.waveformArea;
    for (const auto& voice : shownVoices)
    {
        const auto alpha = alphaOf (voice.level);
        // Positions are fractions of the sound: 0.5 in an area at -965 and 1930 wide lands on
        // pixel 0.
        const auto xOf = [&area] (float p)
        { return (int) (p * 100.0f * (float) area.getWidth() / 100.0f) + area.getX(); };
        g.setColour (headColour.withAlpha (alpha));
        g.fillRect (xOf (voice.position), area.getY(), 1, area.getHeight());
        g.setColour (otherHeadColour.withAlpha (alpha));
        g.fillRect (xOf (voice.otherPosition), area.getY(), 1, area.getHeight());
    }
}

// Shades the corner above each ramp. Fade lengths are fractions of the distance between the start
// and end lines, not of the whole sound. With sL 100, sW 0, eL 500 and fadeIn 0.25, a is 101 and b
// is 200, so the slope climbs from the bottom at 101 to the top at 200.
void QFThumbnailComponent::paintFades (juce::Graphics& g, QFSamplerSound& sound, const Layout& layout)
{
    const auto top = (float) layout.waveformArea.getY();
    const auto bottom = (float) layout.waveformArea.getBottom();
    const auto sL = layout.startLineX, sW = layout.lineWidth, eL = layout.endLineX, eW = layout.lineWidth;
    g.setColour (waveColour.withAlpha (fadeAlpha));

    const auto a = juce::roundToInt (sL) + 1 + juce::roundToInt (sW) / 2;
    const auto b = (int) ((eL - (sL + sW)) * sound.fadeIn.load() + sL + sW);
    const auto inX = (float) std::min (a, b);
    fillTriangle (g, { inX, bottom }, { inX, top }, { inX + (float) std::max (b - a, 0), top });

    // The mirror image, measured back from the end line: in the same example a fadeOut of 0.25
    // gives c 499 and d 400.
    const auto c = juce::roundToInt (eL) + juce::roundToInt (eW) / 2 - 1;
    const auto d = (int) (((sL + sW) - eL) * sound.fadeOut.load() + eL);
    const auto outX = (float) (std::min (c, d) + std::max (c - d, 0));
    fillTriangle (g, { outX, bottom }, { outX, top }, { (float) std::min (c, d), top });
}

// Places the loop zones as well as drawing them, so loop hit tests depend on this having run. It
// reads markerArea, which paintSound must have stored first.
void QFThumbnailComponent::paintLoop (juce::Graphics& g, QFSamplerSound& sound, const Layout& layout)
{
    const auto h = getHeight();
    const auto hs = percentOf (h, 10.0f);
    const auto x0 = layout.waveformArea.getX();
    const auto width = layout.waveformArea.getWidth();
    // Starts the loop zones below the marker squares, so both can be grabbed when they share an x.
    // At height 200 the squares end near 41 and these zones begin at 44.
    const auto zoneY = markerArea.getY() + percentOf (h, 7.1f);
    const auto zoneHeight = std::max (0, std::max (0, h - percentOf (h, 7.1f)) - percentOf (h, 37.1f));
    const auto zoneAt = [&] (float fraction) {
        return juce::Rectangle<int> ((int) ((float) width * fraction) - hs / 2 + x0, zoneY, std::max (hs, 0),
                                     zoneHeight);
    };
    loopStartZone = zoneAt (sound.getStartLoopPositionRel());
    loopEndZone = zoneAt (sound.getEndLoopPositionRel());
    loopRegionZone = { loopStartZone.getRight(), markerArea.getY(),
                       std::max (0, loopEndZone.getX() - loopStartZone.getRight()), markerArea.getHeight() };

    const auto p = loopStartZone.getX() + loopStartZone.getWidth() / 2;
    const auto q = loopEndZone.getX() + loopEndZone.getWidth() / 2;
    const auto left = std::min (p, q);
    const auto span = std::max (q - p, 0);
    const auto& area = layout.waveformArea;
    g.setColour (
        waveColour.withAlpha ((juce::uint8) juce::roundToInt ((sound.loopOn.load() ? 0.15f : 0.05f) * 255.0f)));
    g.fillRect (left + 1, area.getY(), std::max (span - 2, 0), area.getHeight());

    const auto crossfade = sound.loopCrossfade.load();
    if (crossfade <= 0.0f)
        return;
    const auto top = (float) area.getY();
    const auto bottom = (float) area.getBottom();
    // The cross-fade is a fraction of the loop's length: with left 200, span 100 and crossfade
    // 0.2, e is 220 and f is 280. The triangles reuse the colour set for the loop fill and lie
    // over it as a second layer.
    const auto e = juce::roundToInt ((float) span * crossfade + (float) left);
    fillTriangle (g, { (float) std::min (e, left), bottom }, { (float) std::min (e, left), top },
                  { (float) std::max (e, left), top });
    const auto f = juce::roundToInt ((float) left + (float) span - (float) span * crossfade);
    const auto right = (float) std::max (left + span, f);
    fillTriangle (g, { right, bottom }, { right, top }, { (float) std::min (left + span, f), top });
}

void QFThumbnailComponent::paintMarkers (juce::Graphics& g, const Layout& layout)
{
    const auto h = (float) getHeight();
    const auto lineTop = h * 13.8f / 100.0f;
    const auto lineBottom = h * 88.0f / 100.0f;
    const auto lineWidth = std::max (layout.lineWidth + 1.0f, 0.0f);
    g.setColour (waveColour);
    const auto sL = layout.startLineX;
    g.fillRect (sL, lineTop, lineWidth, lineBottom - lineTop);
    const auto sy = startZone.getY();
    fillTriangle (g, { sL, sy + h * 6.0f / 100.0f }, { sL, sy }, { startZone.getRight(), sy + h * 2.7f / 100.0f });
    const auto eL = layout.endLineX;
    g.fillRect (eL - 3.0f, lineTop, lineWidth, lineBottom - lineTop);
    const auto ey = endZone.getY();
    fillTriangle (g, { eL - 2.0f, ey + h * 6.0f / 100.0f }, { eL - 2.0f, ey },
                  { endZone.getX(), ey + h * 2.7f / 100.0f });
}

//==================================================================================================
void QFThumbnailComponent::timerCallback()
{
    shownVoices.clear();
    if (auto* sound = shownSound())
    {
        layer->getRenderer().copyVoicePositions (voiceCopy);
        // Voices of other sounds are left out, as their positions belong to a different waveform.
        for (const auto& voice : voiceCopy)
            if (voice.sound == sound)
                shownVoices.push_back ({ voice.headA, voice.headB, voice.level });
    }
    const auto band = getMarkerBand();
    if (! shownVoices.empty())
    {
        repaint (band);
        wasPlaying = true;
    }
    else if (wasPlaying)
    {
        // One more repaint after the last voice has gone, to erase its read heads.
        repaint (band);
        wasPlaying = false;
    }
    else if (needsRefresh)
    {
        // Setting wasPlaying sends the next tick through the branch above, which repaints and
        // clears it again. The two branches alternate, so the band is repainted on each tick until
        // paintWaveform resets needsRefresh.
        repaint (band);
        wasPlaying = true;
    }
}

//==================================================================================================
QFThumbnailComponent::Zone QFThumbnailComponent::hitTestZones (juce::Point<int> point) const
{
    // The order settles overlaps. The loop region comes last because its box reaches up behind the
    // marker squares, and the start marker wins where both markers share a place.
    if (startZone.toNearestInt().contains (point))
        return Zone::startMarker;
    if (endZone.toNearestInt().contains (point))
        return Zone::endMarker;
    if (loopStartZone.contains (point))
        return Zone::loopStart;
    if (loopEndZone.contains (point))
        return Zone::loopEnd;
    if (loopRegionZone.contains (point))
        return Zone::loopRegion;
    return Zone::none;
}

// Reverses the layout's mapping: with the marker area at -965 and 1930 wide, x 0 gives 0.5. The
// clamp holds drags past an end at 0 or 1, and the divisor of at least 1 covers an empty area.
float QFThumbnailComponent::fractionOf (float x) const
{
    return std::clamp ((x - (float) markerArea.getX()) / (float) std::max (1, markerArea.getWidth()), 0.0f, 1.0f);
}

void QFThumbnailComponent::mouseMove (const juce::MouseEvent& event)
{
    const auto zone = hitTestZones (event.getPosition());
    if (zone == Zone::loopRegion)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (zone != Zone::none)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void QFThumbnailComponent::mouseDown (const juce::MouseEvent& event)
{
    auto* sound = shownSound();
    if (sound == nullptr)
        return;
    drag = hitTestZones (event.getPosition());
    // Taken before the drag changes anything; a press outside the zones adds no step.
    if (drag != Zone::none)
        recordUndoStep (*this);
    const auto x = (float) markerArea.getX();
    const auto w = (float) markerArea.getWidth();
    // Pixel positions at the moment of the press. mouseDrag adds the whole distance moved to them,
    // so a handle grabbed off centre does not jump to the mouse and rounding does not build up.
    pressStart = x + w * sound->start.load();
    pressEnd = x + w * sound->end.load();
    pressLoopStart = x + w * sound->getStartLoopPositionRel();
    pressLoopEnd = x + w * sound->getEndLoopPositionRel();
}

void QFThumbnailComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (drag == Zone::none || shownSound() == nullptr)
        return;
    auto& operations = layer->getSoundListOperations();
    const auto dx = (float) juce::roundToInt (event.position.x - event.mouseDownPosition.x);
    if (drag == Zone::startMarker)
        operations.setStartSoundPosition (fractionOf (dx + pressStart));
    else if (drag == Zone::endMarker)
        operations.setEndSoundPosition (fractionOf (dx + pressEnd));
    // The loop region passes both tests, so both ends shift together. Each is clamped by itself: a
    // loop from 0.6 to 0.9 dragged right by 0.2 asks for 0.8 and 1.0.
    if (drag == Zone::loopStart || drag == Zone::loopRegion)
        operations.setStartLoopPositionRel (fractionOf (dx + pressLoopStart));
    if (drag == Zone::loopEnd || drag == Zone::loopRegion)
        operations.setEndLoopPositionRel (fractionOf (dx + pressLoopEnd));
    // With wasPlaying set, the next tick repaints the band anyway.
    if (! wasPlaying)
        repaint (getMarkerBand());
}

void QFThumbnailComponent::mouseUp (const juce::MouseEvent&)
{
    drag = Zone::none;
}

void QFThumbnailComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    auto* sound = shownSound();
    if (sound == nullptr)
        return;
    auto& operations = layer->getSoundListOperations();
    const auto zone = hitTestZones (event.getPosition());
    // Stretches the loop to the sound's start and end. No undo step is recorded here, as the
    // presses of the double-click have already gone through mouseDown.
    if (zone == Zone::loopRegion || zone == Zone::loopStart || zone == Zone::loopEnd)
    {
        const auto start = sound->start.load();
        const auto end = sound->end.load();
        operations.setStartLoopPositionRel (start);
        operations.setEndLoopPositionRel (end);
    }
    else if (zone == Zone::startMarker)
        operations.setStartSoundPosition (0.0f);
    else if (zone == Zone::endMarker)
        operations.setEndSoundPosition (1.0f);
    repaint (getMarkerBand());
}
