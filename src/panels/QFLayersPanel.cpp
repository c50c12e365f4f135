/*
 * Lays out and paints the layers area: control bar, one strip per layer and keyboard. bind hands
 * the state to the keyboard and each strip its own layer, and unbind releases them again. Painting
 * goes from back to front, with black, the pack's cover, the gradient and then the separators,
 * while the child components draw themselves on top. updateColours passes a changed pack palette
 * on to the children.
 */
#include "panels/QFLayersPanel.h"

#include "boundwidgets/QFManagerLookup.h"
#include "browser/QFLibraryPanel.h"
#include "library/QFLibraryManager.h"
#include "model/QFState.h"
#include "panels/QFControlBar.h"
#include "processor/QFManager.h"

QFLayersPanel::QFLayersPanel (QFManager& owner, QFLibraryPanel* libraryPanel)
    : keyboardStrip (std::make_unique<QFKeyboardMPEComponent> (owner)), manager (owner)
{
    for (int i = 0; i < numLayers; ++i)
    {
        strips[(size_t) i] = std::make_unique<QFLayerComponent> (owner, (juce::uint8) i);
        addAndMakeVisible (*strips[(size_t) i]);
    }
    if (libraryPanel != nullptr)
    {
        auto bar = std::make_unique<QFControlBar> (owner, *libraryPanel);
        // The plain pointer is taken before the move empties bar. It keeps the concrete type for
        // updateColours, while controlBar owns the object as a plain component.
        controlBarWithSelector = bar.get();
        controlBar = std::move (bar);
    }
    else
    {
        controlBar = std::make_unique<ControlBarSlot>();
    }
    addAndMakeVisible (*controlBar);
    addAndMakeVisible (*keyboardStrip);
    // An opaque component must cover its whole area, which the black fill at the start of paint
    // does.
    setOpaque (true);
}

QFLayersPanel::~QFLayersPanel()
{
    unbind();
}

void QFLayersPanel::bind (QFState& newState)
{
    state = &newState;
    for (int i = 0; i < numLayers; ++i)
        strips[(size_t) i]->bind (newState, newState.getLayer (i));
    keyboardStrip->bind (newState);
}

void QFLayersPanel::unbind()
{
    // The children let go of the state before the panel clears its own pointer to it.
    keyboardStrip->unbind();
    for (auto& strip : strips)
        strip->unbind();
    state = nullptr;
}

void QFLayersPanel::updateColours()
{
    for (auto& strip : strips)
        strip->updateColours();
    controlBar->repaint();
    if (controlBarWithSelector != nullptr)
        controlBarWithSelector->pageSelector->repaint();
    const auto back = findCurrentPackColour (*this, buttonBackIndex);
    keyboardStrip->pitchWheelLookAndFeel.trackColour = back;
    keyboardStrip->modWheelLookAndFeel.trackColour = back;
    keyboardStrip->pitchWheel->repaint();
    keyboardStrip->modWheel->repaint();
}

void QFLayersPanel::paintCover (juce::Graphics& g)
{
    auto* parent = getParentComponent();
    auto* owner = findManager (*this);
    // Cleared first, so that each early return leaves no image from an earlier paint behind.
    cachedBackground = {};
    if (parent == nullptr || owner == nullptr)
        return;
    // The image is requested at the parent's size, because the panel shows just the part of the
    // cover that lies behind it.
    cachedBackground =
        owner->getLibraryManager().getCurrentPackBlurredCoverImage (parent->getWidth(), parent->getHeight());
    if (! cachedBackground.isValid())
        return;

    // Origin and clip change below; restoring them on return lets paint go on in the panel's own
    // coordinates.
    const juce::Graphics::ScopedSaveState saved (g);
    // From here on coordinates are the parent's, which is why the clip uses getBounds and the
    // image fills the parent's bounds. The corner radius is 0.5 percent of the parent's width, 5
    // pixels at 1000.
    g.setOrigin (-getPosition());
    juce::Path clip;
    const auto corner = (float) parent->getWidth() * coverCornerPercentOfWidth / 100.0f;
    clip.addRoundedRectangle (getBounds().toFloat(), corner);
    g.reduceClipRegion (clip);
    g.drawImage (cachedBackground, parent->getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
}

void QFLayersPanel::paint (juce::Graphics& g)
{
    // The gradient may be translucent: what shows through it is the cover, or black without one.
    g.fillAll (juce::Colours::black);
    paintCover (g);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    auto* owner = findManager (*this);
    const auto alpha = owner != nullptr ? owner->getLibraryManager().getCurrentPackPanelAlpha() : 1.0f;
    // The limit keeps the cast to a byte from wrapping: an alpha of 0.6 gives 153, while 1.2 gives
    // 306 and is cut to 255.
    const auto alphaByte = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f));
    const auto top = findCurrentPackColour (*this, gradientTopIndex).withAlpha (alphaByte);
    const auto bottom = findCurrentPackColour (*this, gradientBottomIndex).withAlpha (alphaByte);
    g.setGradientFill (juce::ColourGradient (top, w / 2.0f, 0.0f, bottom, w / 2.0f, h, false));
    g.fillAll();

    g.setColour (findCurrentPackColour (*this, buttonBackIndex));
    const auto separatorTop = h * separatorTopShare;
    const auto separatorHeight = h * separatorBottomShare - separatorTop;
    // Lines are drawn at the right edge of each strip but the last, just inside it. At a height of
    // 600 they run from 117 to 385.2.
    for (int i = 0; i < numLayers - 1; ++i)
        g.fillRect ((float) strips[(size_t) i]->getRight() - separatorWidth, separatorTop, separatorWidth,
                    separatorHeight);
}

void QFLayersPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto keyboardHeight = (int) (h * keyboardShare);
    const auto barHeight = (int) (h * controlBarShare);
    keyboardStrip->setBounds (0, h - keyboardHeight, w, keyboardHeight);
    controlBar->setBounds (0, 0, w, barHeight);

    const auto stripWidth = (int) (w * stripShare);
    // The strips get the remainder, so the three rows meet without a gap: a height of 610 gives 75
    // for the bar, 365 for the strips and 170 for the keyboard. Widths are rounded down, so up to
    // 3 pixels can stay free at the right.
    const auto stripHeight = h - keyboardHeight - barHeight;
    for (int i = 0; i < numLayers; ++i)
        strips[(size_t) i]->setBounds (i * stripWidth, barHeight, stripWidth, stripHeight);
}
