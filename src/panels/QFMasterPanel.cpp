/*
 * Shows and edits the master effects and master volume of one bound state. The handlers are
 * installed once in the constructor and look up the state when they run, so binding only swaps the
 * pointer, registers the listeners and refreshes the view. The effects binding drives the slot
 * strip and parameter panel, while this class decides whether they or the wake-up button are
 * visible. User edits go straight into the state, and listener calls bring changes back to the
 * widgets without notification, so an update does not echo as a new edit.
 */
#include "panels/QFMasterPanel.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "core/QFTargetVocabulary.h"
#include "model/QFModel.h"
#include "model/QFModulationManager.h"
#include "processor/QFManager.h"

namespace
{
// The picture's insets are shares of the height on both axes. For a 1000 by 400 panel the picture
// gets x 164, y 121, width 672 and height 72.
constexpr float fxOffInsetShareOfHeight = 0.41f;
constexpr float fxOffTopShareOfHeight = 0.3025f;
constexpr float fxOffSizeShareOfHeight = 0.82f;
constexpr float outlineCornerShareOfWidth = 0.005f;
constexpr float outlineThickness = 0.25f;
constexpr float parametersWidthShare = 0.313f;
constexpr float parametersTopShare = 0.337f;
constexpr float stripWidthShare = 0.2848f;
constexpr float stripTopShareOfWidth = 0.0517f;
constexpr float stripHeightShare = 0.2517f;

// Returns a reference to the stack's own parameter, so a write through it changes the state
// directly.
QFParameterRanged<float>& masterVolumeOf (QFState& state)
{
    return state.getMasterEffects().getVolumePanState().volume;
}
} // namespace

// The effects binding takes references to the strip and the parameter panel, so both must exist
// before it; the declaration order in the class ensures this.
QFMasterPanel::QFMasterPanel (QFManager& owner)
    : masterVolumeSlider (std::make_unique<QFSlider> (juce::String(), false)),
      masterMeter (std::make_unique<QFMeterMaster> (&owner.getModel())),
      fxSwitch (std::make_unique<QFSwitchButton>()),
      effectParameters (std::make_unique<QFEffectParameters>()),
      wakeUpButton (std::make_unique<QFTextButton> (juce::Colours::transparentBlack)),
      slotStrip (std::make_unique<QFAnimatedStack>()),
      effectsBinding (*this, *slotStrip, *effectParameters, QFEffectsStackBinding::EmptySlotToggle::shownOff),
      manager (owner)
{
    masterVolumeSlider->setLookAndFeel (&sliderLookAndFeel);
    masterVolumeSlider->setRange (0.0, 1.0, volumeInterval);
    masterVolumeSlider->setDoubleClickReturnValue (true, volumeResetValue, juce::ModifierKeys::altModifier);
    masterVolumeSlider->setComponentID (QFTargetVocabulary::modulationTargetLabels.volumeMaster);
    masterVolumeSlider->setColour (juce::Slider::thumbColourId, juce::Colours::white);
    masterVolumeSlider->setTooltip ("Master Volume");

    fxSwitch->setButtonText ("MASTER");
    fxSwitch->fontHeightPercent = 34.29f;

    for (juce::Component* child :
         { static_cast<juce::Component*> (masterVolumeSlider.get()), (juce::Component*) masterMeter.get(),
           (juce::Component*) fxSwitch.get(), (juce::Component*) effectParameters.get(),
           (juce::Component*) wakeUpButton.get(), (juce::Component*) slotStrip.get() })
        addAndMakeVisible (child);
    // This button spans the panel's full height behind the strip, so it must lie at the back or it
    // would take the clicks meant for the FX switch and the slots.
    wakeUpButton->toBack();
    setOpaque (true);
    setInterceptsMouseClicks (false, true);
    installHandlers();
}

QFMasterPanel::~QFMasterPanel()
{
    unbind();
    // The slider only points to the look-and-feel, which this panel owns, so the link is cut
    // before either is destroyed.
    masterVolumeSlider->setLookAndFeel (nullptr);
}

void QFMasterPanel::installHandlers()
{
    effectsBinding.connectControls (*fxSwitch, *wakeUpButton,
                                    { [this] (int slot)
                                      { state->getModulationManager().removeModulationsOfMasterEffect (slot); },
                                      [this] { refreshView(); }, [this] { refreshView(); } });

    masterVolumeSlider->onDragStart = [this]
    {
        if (state != nullptr)
            recordUndoStep (*this);
    };
    masterVolumeSlider->onValueChange = [this]
    {
        if (state == nullptr)
            return;
        // The slider shows the real volume, while the parameter stores a position between its
        // bounds. With bounds 0 to 0.8, a slider value of 0.4 is stored as 0.5.
        // masterVolumeChanged does the inverse.
        auto& volume = masterVolumeOf (*state);
        const auto range = volume.getMax() - volume.getMin();
        volume.setStoredValue ((float) ((masterVolumeSlider->getValue() - volume.getMin()) / range));
    };
    // A double-click or Alt-click reset runs between a drag start and a drag end too.
    masterVolumeSlider->onDragEnd = [this]
    {
        // This panel is among the listeners; its own callback sets the slider silently, so the
        // call does not loop back into onValueChange.
        if (state != nullptr)
            state->listeners.call (&QFState::Listener::masterVolumeChanged);
    };
}

void QFMasterPanel::bind (QFState& newState)
{
    // A different state is detached first, otherwise the old one would keep calling this panel.
    if (state != nullptr && state != &newState)
        unbind();
    state = &newState;
    newState.listeners.add (this);
    auto& effects = newState.getMasterEffects();
    auto& routing = newState.getModulationManager();
    effectsBinding.bind (effects, routing, masterLayerIndex,
                         [this] (const std::vector<int>& order)
                         {
                             if (state != nullptr)
                                 state->getModulationManager().remapMasterEffectModulations (order);
                         });
    effects.listeners.add (this);
    // Listeners report later changes only, so the current effects and volume are shown here once.
    refreshView();
    masterVolumeChanged();
}

// Switches between the two looks of the page: with the stack on, the slots and parameters show;
// with it off, the wake-up button does. The repaint is needed because paint draws the off picture
// from the same flag.
void QFMasterPanel::refreshView()
{
    auto* effects = stack();
    if (effects == nullptr)
        return;
    const bool on = effects->isActive();
    fxSwitch->setToggleState (on, juce::dontSendNotification);
    wakeUpButton->setVisible (! on);
    effectsBinding.setVisible (on);
    effectsBinding.refreshTiles();
    effectsBinding.showSelectedSlot();
    repaint();
}

// The state pointer is cleared last because the listeners are removed through it. A second call,
// such as the destructor's after an explicit unbind, returns at once.
void QFMasterPanel::unbind()
{
    if (state == nullptr)
        return;
    state->getMasterEffects().listeners.remove (this);
    effectsBinding.unbind();
    state->listeners.remove (this);
    state = nullptr;
}

void QFMasterPanel::masterVolumeChanged()
{
    if (state == nullptr)
        return;
    auto& volume = masterVolumeOf (*state);
    masterVolumeSlider->setValue (volume.getMin() + (volume.getMax() - volume.getMin()) * volume.getStoredValue(),
                                  juce::dontSendNotification);
}

void QFMasterPanel::selectedSlotChanged()
{
    effectsBinding.showSelectedSlot();
}

void QFMasterPanel::effectsChanged()
{
    refreshView();
}

void QFMasterPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.fillAll (QFColours::panelBackground);
    // Without a bound state neither look applies, so just the background and outline are drawn.
    if (stack() != nullptr && ! stack()->isActive())
        if (auto* picture = QFImages::getDrawable ("fx_off"))
            picture->drawWithin (g,
                                 { h * fxOffInsetShareOfHeight, h * fxOffTopShareOfHeight,
                                   w - h * fxOffSizeShareOfHeight, h - h * fxOffSizeShareOfHeight },
                                 juce::RectanglePlacement::centred, 1.0f);
    g.setColour (QFColours::textEditorOutline);
    g.drawRoundedRectangle (getLocalBounds().toFloat(), w * outlineCornerShareOfWidth, outlineThickness);
}

void QFMasterPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    fxSwitch->setBoundsRelative (0.4268f, 0.0258f, 0.1399f, 0.06f);
    masterMeter->setBoundsRelative (0.853f, 0.0651f, 0.1165f, 0.0324f);
    masterVolumeSlider->setBoundsRelative (0.857673f, 0.0716416f, 0.11369f, 0.0828673f);
    // Widths are truncated to whole pixels and the rest is split evenly. At 1000 by 600 the
    // parameters get x 343, y 202, width 313 and height 398, reaching the bottom edge.
    const auto parametersWidth = (int) (w * parametersWidthShare);
    const auto parametersTop = (int) (h * parametersTopShare);
    effectParameters->setBounds ((w - parametersWidth) / 2, parametersTop, parametersWidth, h - parametersTop);
    const auto stripWidth = (int) (w * stripWidthShare);
    // The strip's top follows the width, not the height: at 1000 by 600 it is 51, with x 358,
    // width 284 and height 151.
    slotStrip->setBounds ((w - stripWidth) / 2, (int) (w * stripTopShareOfWidth), stripWidth,
                          (int) (h * stripHeightShare));
    wakeUpButton->setBounds ((w - stripWidth) / 2, 0, stripWidth, h);
}
