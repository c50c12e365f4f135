/*
 * Lets the user edit whichever modulation engine the bound state has selected. An edit records an
 * undo step, at drag start for sliders, and then writes to the engine; engine callbacks update the
 * controls without notification, so the two directions cannot feed each other. The page listens to
 * all engines and ignores callbacks from those not selected. bind() connects a state, installs the
 * handlers and fills the view, and an engine click posts a fresh bind(). In resized() the motion
 * row and bypass strip are placed first, because the control grid and the painted separators are
 * measured from them.
 */
#include "panels/QFModulationPanel.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFImages.h"
#include "core/QFProcessIdentity.h"
#include "editor/QFFonts.h"
#include "editor/QFMousePress.h"

namespace
{
const juce::Colour leftHalfColour { 0xff25252f };
const juce::Colour engineOffColour { 0xff434153 };
const juce::Colour bypassOnFill { 0xff56333a };
const juce::Colour bypassOnText { 0xfff64c70 };
const juce::Colour dimmedCounterText = juce::Colour (0xff434153).brighter (0.15f);
constexpr float buttonTextPercent = 27.476f;
constexpr float separator = 0.5f;
constexpr int sequenceShape = (int) QFModulationShapeTypes::sequence;
// The order matters: an entry's index is cast to QFLoopLength, and its combo box id is that index
// plus one. "1/4" is index 2 and id 3.
const juce::StringArray rateNames { "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16" };

// Sync and loop length can be edited only when this is true; the standalone application always
// shows the free-running frequency.
bool isPlugin()
{
    return ! QFProcessIdentity::isStandaloneApplication();
}

void styleOutlined (QFTextButton& button, juce::Colour onFill, juce::Colour onText)
{
    button.fillColourOn = button.fillColourDown = onFill;
    button.fillColour = juce::Colours::transparentBlack;
    button.textColourOn = onText;
    button.textColour = QFColours::textDimmed;
    button.fontHeightPercent = buttonTextPercent;
    button.setClickingTogglesState (true);
}

// Builds the image names from the prefix, so "dice" loads "dice_off", "dice_on" and
// "dice_disable". The null argument means that no image is supplied for that slot.
std::unique_ptr<QFDrawableButton> makeImageButton (const juce::String& prefix, int insetPercent)
{
    auto button = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    button->setImages (QFImages::getDrawable (prefix + "_off"), nullptr, QFImages::getDrawable (prefix + "_on"),
                       QFImages::getDrawable (prefix + "_disable"));
    button->drawBackground = false;
    button->imageInsetPercent = insetPercent;
    return button;
}

std::unique_ptr<QFTextButton> makePill (const juce::String& text)
{
    auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    button->setButtonText (text);
    button->cornerPercent = 50.0f;
    button->insetXPercent = button->insetYPercent = 0.0f;
    button->fillColour = QFColours::buttonFill;
    button->fontHeightPercent = 40.1f;
    return button;
}
} // namespace

//==================================================================================================
QFModulationPanel::QFLFOEngineSelectorButton::QFLFOEngineSelectorButton (int engineIndex)
    : juce::Button (juce::String (engineIndex + 1))
{
    setButtonText (juce::String (engineIndex + 1));
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Acts on the press rather than the release, so the page changes engine without waiting for
    // mouse up.
    setTriggeredOnMouseDown (true);
    setClickingTogglesState (true);
    // Being in one radio group keeps a single engine button lit, and clicking the lit one does not
    // switch it off.
    setRadioGroupId (engineRadioGroup);
}

void QFModulationPanel::QFLFOEngineSelectorButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto on = getToggleState();
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Fills the whole area in both states, which setOpaque (true) requires. The selected button
    // uses the colour of the page's left half and so blends into it.
    g.fillAll (on ? leftHalfColour : engineOffColour);
    const auto textSide = h * 17.1956f / 100.0f;
    g.setColour (on ? QFColours::text : leftHalfColour);
    g.setFont (QFFonts::getSemiBoldFont (textSide, 0.0f));
    g.drawText (getButtonText(), juce::Rectangle<float> (w * 9.8124f / 100.0f, h * 9.812f / 100.0f, textSide, textSide),
                juce::Justification::topLeft, false);
    // Without a drawable for the name, only the background and the number are painted.
    if (auto* icon = QFImages::getDrawable (on ? "lfo_engine_on" : "lfo_engine_off"))
    {
        const auto side = w * 14.1f / 100.0f;
        icon->drawWithin (g, juce::Rectangle<float> (side, side).withCentre ({ w / 2.0f, h / 2.0f }),
                          juce::RectanglePlacement::centred, 1.0f);
    }
}

//==================================================================================================
QFModulationPanel::QFModulationPanel()
{
    setOpaque (true);
    // Clicks on the bare page fall through to what lies behind it, while the child controls still
    // receive theirs.
    setInterceptsMouseClicks (false, true);
    buildChildren();
}

QFModulationPanel::~QFModulationPanel()
{
    // The engines hold this page as a listener, so it has to leave their lists before it is
    // destroyed.
    unbind();
    // JUCE components do not own their look-and-feel, so both controls let go of theirs before the
    // members are destroyed.
    rateBox->setLookAndFeel (nullptr);
    frequencyBox->setLookAndFeel (nullptr);
}

// Creates each child once, with its fixed styling. Handlers and values come later from bind(), so
// nothing here may rely on a bound state.
void QFModulationPanel::buildChildren()
{
    rateBoxLookAndFeel = std::make_unique<QFComboBoxLAF>();
    rateBoxLookAndFeel->title = "Q";
    rateBoxLookAndFeel->fontHeightPercent = 27.56f;
    rateBoxLookAndFeel->textYPercent = 4.27f;
    rateBoxLookAndFeel->arrowXPercent = 61.76f;
    rateBoxLookAndFeel->arrowYPercent = 5.31432f;
    rateBoxLookAndFeel->backgroundColour = leftHalfColour;
    frequencyBoxLookAndFeel = std::make_unique<QFStepperSliderLAF>();
    frequencyBoxLookAndFeel->showHzLabel = true;

    for (int i = 0; i < QFState::numEngines; ++i)
        addAndMakeVisible (*(engineButtons[(size_t) i] = std::make_unique<QFLFOEngineSelectorButton> (i)));

    rateBox = std::make_unique<juce::ComboBox>();
    // Ids start at 1 because a JUCE combo box keeps 0 for "nothing selected".
    for (int i = 0; i < rateNames.size(); ++i)
        rateBox->addItem (rateNames[i], i + 1);
    rateBox->setJustificationType (juce::Justification::centred);
    rateBox->setColour (juce::ComboBox::textColourId, QFColours::text);
    rateBox->setLookAndFeel (rateBoxLookAndFeel.get());
    addAndMakeVisible (*rateBox);

    frequencyBox = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow);
    frequencyBox->setRange (0.1, 80.0, 0.1);
    frequencyBox->setColour (juce::Slider::textBoxTextColourId, QFColours::text);
    frequencyBox->setVelocityBasedMode (false);
    // A drag of 800 pixels covers the full range. From 0.1 to 80.0 there are 799 steps of 0.1, so
    // one pixel moves the value by about one step.
    frequencyBox->setMouseDragSensitivity (800);
    // Makes a drag relative to the current value; otherwise pressing the bar would make the value
    // jump to the mouse position.
    frequencyBox->setSliderSnapsToMousePosition (false);
    frequencyBox->setLookAndFeel (frequencyBoxLookAndFeel.get());
    addAndMakeVisible (*frequencyBox);

    addAndMakeVisible (*(infinity = std::make_unique<QFInfinityComponent>()));

    stepsBox = std::make_unique<QFBoxSliderWithArrows> (false);
    stepsBox->title = "STEPS";
    stepsBox->titleXPercent = 27.5696f;
    stepsBox->fontHeightPercent = 25.9807f;
    stepsBox->leftArrowXPercent = -3.17757f;
    stepsBox->rightArrowEndPercent = 104.206f;
    stepsBox->leftButton->imageInsetPercent = stepsBox->rightButton->imageInsetPercent = 37;
    stepsBox->slider->setColour (juce::Slider::textBoxTextColourId, juce::Colours::transparentBlack);
    stepsBox->lookAndFeel.editorOffsetXPercent = -24.0f;
    addAndMakeVisible (*stepsBox);

    syncButton = std::make_unique<QFOutlineButton>();
    syncButton->setButtonText ("SYNC ON");
    syncButton->outlineOnlyWhenOn = true;
    styleOutlined (*syncButton, QFColours::accentDark, QFColours::accent);
    addAndMakeVisible (*syncButton);

    addAndMakeVisible (*(shapeSelector = std::make_unique<QFModulationShapeSelector>()));
    addAndMakeVisible (*(diceButton = makeImageButton ("dice", 35)));
    addAndMakeVisible (*(resetButton = makeImageButton ("reset_mod", 33)));

    retriggerButton = std::make_unique<QFRetriggerButton>();
    retriggerButton->setButtonText ("RETRIGGER");
    styleOutlined (*retriggerButton, QFColours::outline, QFColours::text);
    addAndMakeVisible (*retriggerButton);

    addAndMakeVisible (*(motionSelector = std::make_unique<QFModulationMotionSelector>()));
    addAndMakeVisible (*(waveform = std::make_unique<QFModulationWaveformComponent>()));

    bypassButton = std::make_unique<QFOutlineButton>();
    bypassButton->setButtonText ("LFO1 - BYPASS");
    styleOutlined (*bypassButton, bypassOnFill, bypassOnText);
    addAndMakeVisible (*bypassButton);

    addAndMakeVisible (*(modulationList = std::make_unique<QFModulationList>()));
    addAndMakeVisible (*(resetAllButton = makePill ("RESET ALL")));
    addAndMakeVisible (*(clearAllButton = makePill ("CLEAR ALL")));
}

//==================================================================================================
QFModulationEngine& QFModulationPanel::engine() const
{
    // Dereferences state, so callers check it for null first. The engine is looked up on each
    // call, which means a handler reaches the engine selected at that moment, not the one selected
    // when it was installed.
    return state->getEngine (state->getSelectedEngine());
}

// Compares addresses, because callbacks arrive from all engines while the controls show just one.
// It returns false when unbound, before engine() could dereference null.
bool QFModulationPanel::isSelected (const QFModulationEngine& sender) const
{
    return state != nullptr && &sender == &engine();
}

// Runs for a new state and again for the same state after an engine click. It only adds the page
// as a listener, so unbind() must come before a move to a different state. The state is kept as a
// plain pointer and has to stay alive until unbind().
void QFModulationPanel::bind (QFState& newState)
{
    state = &newState;
    for (int i = 0; i < QFState::numEngines; ++i)
    {
        state->getEngine (i).listeners.add (this);
        // Setting the toggles silently keeps the rebind from looking like a click and posting
        // another rebind.
        engineButtons[(size_t) i]->setToggleState (i == state->getSelectedEngine(), juce::dontSendNotification);
        engineButtons[(size_t) i]->onClick = [this, i] { engineClicked (i); };
    }
    shapeSelector->bind (newState);
    waveform->bind (newState);
    modulationList->bind (newState);
    userChanges();
    // Comes last, once state and the child views are bound; it fills the controls without
    // triggering the handlers just installed.
    updateView();
}

// Does nothing when no state is bound, so the destructor can call it after an earlier unbind().
void QFModulationPanel::unbind()
{
    if (state == nullptr)
        return;
    for (int i = 0; i < QFState::numEngines; ++i)
    {
        state->getEngine (i).listeners.remove (this);
        engineButtons[(size_t) i]->onClick = nullptr;
    }
    modulationList->unbind();
    waveform->unbind();
    shapeSelector->unbind();
    // Cleared last, since the loop above still needs the engines. Handlers left on the other
    // controls test this pointer before they reach an engine.
    state = nullptr;
}

void QFModulationPanel::engineClicked (int index)
{
    if (state == nullptr)
        return;
    // JUCE also sends a click to the radio button being switched off, so this handler can run for
    // the previous engine too. The press test keeps that second click from writing the selection;
    // the rebind below is posted in either case.
    if (QFMousePress::isPressedByMouse (*engineButtons[(size_t) index]))
        state->setSelectedEngine (index);
    // The rebind replaces this very handler, so it runs after the handler has returned.
    juce::MessageManager::callAsync (
        [page = juce::Component::SafePointer<QFModulationPanel> (this), bound = state]
        {
            // By the time this runs the page may have been deleted, unbound or bound to another
            // state. The safe pointer covers the first case and the comparison the other two, so a
            // stale message does nothing.
            if (page != nullptr && page->state == bound)
                page->bind (*bound);
        });
}

// The button's toggle state has already flipped when onClick runs, so an edit that reads
// getToggleState() gets the new value.
void QFModulationPanel::installEdit (juce::Button& button, std::function<void (QFModulationEngine&)> edit)
{
    button.onClick = [this, edit = std::move (edit)]
    {
        if (state == nullptr)
            return;
        // Must precede the edit so that the step holds the settings as they were before it.
        recordUndoStep (*this);
        edit (engine());
    };
}

// Assigns each handler afresh, so repeated calls from bind() replace handlers instead of stacking
// them.
void QFModulationPanel::userChanges()
{
    for (int m = 0; m < QFModulationMotionSelector::numMotions; ++m)
    {
        auto& button = motionSelector->getButton (m);
        button.onClick = [this, m, &button]
        {
            // As with the engine buttons, the motion being switched off may get a click as well.
            // The test stops it from recording an undo step and setting the old motion.
            if (state == nullptr || ! QFMousePress::isPressedByMouse (button))
                return;
            recordUndoStep (*this);
            engine().setMotion ((QFModulationMotion) m);
        };
    }
    // In the standalone application these two controls get no handlers, in step with showSync(),
    // which disables them there.
    if (isPlugin())
    {
        installEdit (*syncButton, [this] (QFModulationEngine& e) { e.setSyncActive (syncButton->getToggleState()); });
        rateBox->onChange = [this]
        {
            // An id of 0 means no selection and would otherwise be cast to a loop length of -1. A
            // valid choice such as "1/4" has id 3 and is stored as value 2.
            if (state == nullptr || rateBox->getSelectedId() <= 0)
                return;
            recordUndoStep (*this);
            engine().setLoopLengthRate ((QFLoopLength) (rateBox->getSelectedId() - 1));
        };
    }
    // Recording at drag start makes a whole drag one undo step; recording in onValueChange would
    // add one for each value passed on the way.
    frequencyBox->onDragStart = [this] { recordUndoStep (*this); };
    frequencyBox->onValueChange = [this]
    {
        if (state != nullptr)
            engine().setFrequency ((float) frequencyBox->getValue());
    };
    installEdit (*retriggerButton,
                 [this] (QFModulationEngine& e) { e.setRetriggerActive (retriggerButton->getToggleState()); });
    installEdit (*diceButton, [] (QFModulationEngine& e) { e.randomizeSequence(); });
    installEdit (*resetButton, [] (QFModulationEngine& e) { e.resetSequence(); });
    // The same split as for the frequency: the undo step at drag start, the engine write on each
    // value change.
    stepsBox->slider->onDragStart = [this] { recordUndoStep (*this); };
    stepsBox->slider->onValueChange = [this]
    {
        if (state != nullptr)
            engine().setSequencerLenghtStepsNumber ((juce::uint8) (int) stepsBox->slider->getValue());
    };
    installEdit (*bypassButton,
                 [this] (QFModulationEngine& e) { e.setBypassAllActive (bypassButton->getToggleState()); });
    installEdit (*infinity->button,
                 [this] (QFModulationEngine& e) { e.setInfinityActive (infinity->button->getToggleState()); });
    infinity->counter->slider->onDragStart = [this] { recordUndoStep (*this); };
    infinity->counter->slider->onValueChange = [this]
    {
        if (state != nullptr)
            engine().setInfinityCounter ((juce::uint8) (int) infinity->counter->slider->getValue());
    };
    resetAllButton->onClick = [this]
    {
        if (state == nullptr)
            return;
        recordUndoStep (*this);
        // Goes to the state's modulation manager and not to the selected engine, unlike the edits
        // above.
        state->getModulationManager().resetAllModulations();
    };
    clearAllButton->onClick = [this]
    {
        if (state == nullptr)
            return;
        recordUndoStep (*this);
        state->getModulationManager().clear();
    };
}

// Chooses between the rate box and the frequency box, which share a grid cell, so exactly one is
// visible. In a plugin with sync on, the rate box shows and retrigger is disabled. In the
// standalone application the button reads "SYNC OFF" and is disabled even when on is true, the
// frequency box shows and retrigger stays enabled.
void QFModulationPanel::showSync (bool on)
{
    const auto plugin = isPlugin();
    const auto shown = plugin && on;
    syncButton->setVisible (true);
    syncButton->setToggleState (shown, juce::dontSendNotification);
    syncButton->setButtonText (shown ? "SYNC ON" : "SYNC OFF");
    syncButton->setEnabled (plugin);
    rateBox->setVisible (shown);
    rateBox->setEnabled (plugin);
    frequencyBox->setVisible (! shown);
    retriggerButton->setEnabled (! shown);
}

// Dice, reset, step count and infinity apply to the sequence shape alone and are disabled for the
// others. Needs a bound state, which updateView() has checked.
void QFModulationPanel::showSequenceControls()
{
    auto& e = engine();
    const auto isSequence = (int) e.getSelectedShapeType() == sequenceShape;
    for (juce::Component* c : { (juce::Component*) diceButton.get(), (juce::Component*) resetButton.get(),
                                (juce::Component*) stepsBox.get(), (juce::Component*) infinity.get() })
        c->setEnabled (isSequence);
    // The counter's text colour is set explicitly here, so that the number is dimmed together with
    // the disabled controls.
    infinity->counter->slider->setColour (juce::Slider::textBoxTextColourId,
                                          isSequence ? QFColours::text : dimmedCounterText);
    // For other shapes the button shows off even if the engine has infinity active. Only the
    // display changes; the engine's setting returns to view with the sequence shape.
    infinity->button->setToggleState (e.isInfinityActive() && isSequence, juce::dontSendNotification);
    infinity->counter->slider->setValue (e.getInfinityCounter(), juce::dontSendNotification);
    if (isSequence)
        stepsBox->slider->setValue (e.getSequencerLenghtStepsNumber(), juce::dontSendNotification);
}

// Reads the selected engine's settings into the controls. Every value is set without notification,
// otherwise showing an engine would run the edit handlers and write back to it.
void QFModulationPanel::updateView()
{
    if (state == nullptr)
        return;
    auto& e = engine();
    // Switching one on is enough, as the radio group turns the other engine buttons off.
    engineButtons[(size_t) state->getSelectedEngine()]->setToggleState (true, juce::dontSendNotification);
    shapeSelector->getButton ((int) e.getSelectedShapeType()).setToggleState (true, juce::dontSendNotification);
    bypassButton->setToggleState (e.isBypassAllActive(), juce::dontSendNotification);
    showSync (e.isSyncActive());
    rateBox->setSelectedId ((int) e.getLoopLengthRate() + 1, juce::dontSendNotification);
    frequencyBox->setValue (e.getFrequency(), juce::dontSendNotification);
    retriggerButton->setToggleState (e.isRetriggerActive(), juce::dontSendNotification);
    motionSelector->getButton ((int) e.getMotion()).setToggleState (true, juce::dontSendNotification);
    showSequenceControls();
    waveform->updateView();
}

//==================================================================================================
void QFModulationPanel::engineShapeTypeChanged (QFModulationEngine& sender, QFModulationShapeTypes)
{
    // A new shape also changes which sequence controls are enabled, so the whole view is refreshed
    // instead of one button.
    if (isSelected (sender))
        updateView();
}

void QFModulationPanel::engineSyncActiveChanged (QFModulationEngine& sender, bool on)
{
    // Standalone, the sync display is fixed, so the change is ignored.
    if (isSelected (sender) && isPlugin())
        showSync (on);
}

void QFModulationPanel::engineLoopLengthRateChanged (QFModulationEngine& sender, QFLoopLength length)
{
    if (isSelected (sender) && isPlugin())
        rateBox->setSelectedId ((int) length + 1, juce::dontSendNotification);
}

void QFModulationPanel::engineFrequencyChanged (QFModulationEngine& sender, float hz)
{
    if (isSelected (sender))
        frequencyBox->setValue (hz, juce::dontSendNotification);
}

void QFModulationPanel::engineRetriggerActiveChanged (QFModulationEngine& sender, bool on)
{
    if (isSelected (sender))
        retriggerButton->setToggleState (on, juce::dontSendNotification);
}

void QFModulationPanel::engineMotionChanged (QFModulationEngine& sender, QFModulationMotion motion)
{
    if (! isSelected (sender))
        return;
    // Sets all three buttons explicitly, so the lit one matches the engine whatever was shown
    // before.
    for (int m = 0; m < QFModulationMotionSelector::numMotions; ++m)
        motionSelector->getButton (m).setToggleState (m == (int) motion, juce::dontSendNotification);
}

void QFModulationPanel::engineSequenceChanged (QFModulationEngine& sender)
{
    if (isSelected (sender))
        updateView();
}

void QFModulationPanel::engineStateLoaded (QFModulationEngine& sender)
{
    // Makes the list box ask its model for the row count again and refresh the rows.
    if (isSelected (sender))
        modulationList->getListBox().updateContent();
}

void QFModulationPanel::engineBypassAllActiveChanged (QFModulationEngine& sender, bool on)
{
    if (isSelected (sender))
        bypassButton->setToggleState (on, juce::dontSendNotification);
}

void QFModulationPanel::engineInfinityActiveChanged (QFModulationEngine& sender, bool on)
{
    if (isSelected (sender))
        infinity->button->setToggleState (on, juce::dontSendNotification);
}

void QFModulationPanel::engineInfinityCounterChanged (QFModulationEngine& sender, juce::uint8 count)
{
    if (isSelected (sender))
        infinity->counter->slider->setValue (count, juce::dontSendNotification);
}

//==================================================================================================
void QFModulationPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    // For a page of 1000 by 600, engineWidth is 163 and s is 150. The middle column then runs from
    // 163 to 500 and is 337 wide.
    const auto engineWidth = juce::jmax (0, (int) ((float) w * 16.385f / 100.0f));
    const auto s = (int) ((float) h * 25.0f / 100.0f);
    for (int i = 0; i < 3; ++i)
        engineButtons[(size_t) i]->setBounds (0, i * s, engineWidth, juce::jmax (0, s - 1));
    // The fourth engine button takes what rounding leaves over. At height 401, s is 100: the first
    // three are 99 high with a one-pixel gap, and the last starts at 300 and is 101 high.
    const auto lastTop = juce::jmin (h, 3 * s);
    engineButtons[3]->setBounds (0, lastTop, engineWidth, h - lastTop);

    const auto columnRight = (int) ((float) w * 50.0f / 100.0f);
    const auto middleWidth = columnRight - engineWidth;
    shapeSelector->setBounds (engineWidth, 0, middleWidth, s - 1);
    const auto motionHeight = juce::jmax (0, (int) ((float) h * 7.26f / 100.0f));
    motionSelector->setBounds (engineWidth, s - 1, middleWidth, motionHeight);
    // The second term is negative and makes the bypass strip slightly lower than the motion row.
    // At height 600 that is 43 - 3 = 40, so the strip starts at 560.
    const auto bypassHeight = motionHeight + (int) ((float) h * -0.5f / 100.0f);
    bypassButton->setBounds (engineWidth, h - bypassHeight, middleWidth, bypassHeight);

    // Must follow the placement of the motion selector and bypass button, whose bounds it reads.
    // Setting the selector's bounds has already laid out its three buttons.
    layOutControlGrid();

    // Takes position and size as fractions of the page; at a width of 1000, an x of 0.503 becomes
    // 503.
    const auto place = [this] (juce::Component& c, float x, float y, float cw, float ch)
    {
        const auto fw = (float) getWidth(), fh = (float) getHeight();
        c.setBounds (juce::roundToInt (fw * x), juce::roundToInt (fh * y), juce::roundToInt (fw * cw),
                     juce::roundToInt (fh * ch));
    };
    place (*waveform, 0.187f, 0.398f, 0.29f, 0.324f);
    place (*resetAllButton, 0.7982f, 0.0334f, 0.0879f, 0.0448f);
    place (*clearAllButton, 0.897f, 0.0334f, 0.0879f, 0.0448f);
    place (*modulationList, 0.503f, 0.131f, 0.488f, 0.85f);
}

// Stacks two rows of three cells upwards from the bypass button, each column as wide as the motion
// button above it.
void QFModulationPanel::layOutControlGrid()
{
    juce::Rectangle<int> columns[3];
    // The button bounds are relative to the motion selector; adding its position converts them to
    // page coordinates.
    for (int m = 0; m < 3; ++m)
        columns[m] = motionSelector->getButton (m).getBounds() + motionSelector->getPosition();
    // Rows are a little lower than the motion buttons. At page height 600 this is 43 - 2 = 41,
    // which puts the lower row at 519 and the upper one at 478.
    const auto r = juce::jmax (0, columns[0].getHeight() - (int) ((float) getHeight() * 0.43f / 100.0f));
    const auto row2Top = bypassButton->getY() - r;
    const auto row1Top = row2Top - r;
    const auto cell = [r] (const juce::Rectangle<int>& column, int top)
    { return juce::Rectangle<int> (column.getX(), top, column.getWidth(), r); };

    const auto loop2 = cell (columns[0], row2Top);
    // Dice and reset share the first cell. Reset gets the remainder, so an odd width leaves no gap
    // between them.
    const auto diceWidth = juce::jmin (loop2.getWidth(), (int) ((float) loop2.getWidth() * 50.0f / 100.0f));
    diceButton->setBounds (loop2.withWidth (diceWidth));
    resetButton->setBounds (loop2.withTrimmedLeft (diceWidth));
    stepsBox->setBounds (cell (columns[1], row2Top));
    infinity->setBounds (cell (columns[2], row2Top));

    syncButton->setBounds (cell (columns[0], row1Top));
    rateBox->setBounds (cell (columns[1], row1Top));
    // Uses the rate box's cell, moved down by 8% of the row height: for r = 41 that is 3 pixels.
    frequencyBox->setBounds (cell (columns[1], row1Top).translated (0, std::abs ((int) ((float) r * -8.0f / 100.0f))));
    retriggerButton->setBounds (cell (columns[2], row1Top));
}

// The page is opaque, so the two half fills together have to cover all of it. The separators
// follow the children's current bounds and move with the layout.
void QFModulationPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (leftHalfColour);
    g.fillRect (0.0f, 0.0f, w / 2.0f, h);

    g.setColour (QFColours::darkBackground);
    const auto bypass = bypassButton->getBounds().toFloat();
    const auto sync = syncButton->getBounds().toFloat();
    const auto dice = diceButton->getBounds().toFloat();
    const auto retrigger = retriggerButton->getBounds().toFloat();
    g.fillRect (bypass.getX(), 0.0f, separator, h);
    // Starts at the page's left edge, but the engine buttons are opaque children and paint over
    // that part.
    g.fillRect (0.0f, (float) motionSelector->getBottom(), w / 2.0f, separator);
    g.fillRect (dice.getRight(), dice.getY(), separator, dice.getHeight());
    g.fillRect (sync.getX(), sync.getY(), bypass.getRight() - sync.getX(), separator);
    g.fillRect (sync.getRight(), sync.getY(), separator, bypass.getY() - sync.getY());
    g.fillRect (dice.getX(), dice.getY(), retrigger.getRight() - dice.getX(), separator);
    g.fillRect (retrigger.getX(), retrigger.getY(), separator, bypass.getY() - retrigger.getY());

    g.setColour (QFColours::panelBackground);
    // Subtracting the half from the full width keeps the right edge exact.
    g.fillRect (w / 2.0f, 0.0f, w - w / 2.0f, h);

    g.setColour (juce::Colours::white);
    g.setFont (QFFonts::getSemiBoldFont (h * 2.723f / 100.0f, 0.0f));
    // The text box width depends on the page height, as the font size does, so both scale
    // together. The title stays on one line and may be squeezed to half its width before it is
    // shortened.
    g.drawFittedText ("MODULATION ASSIGNED PARAMETERS",
                      juce::Rectangle<int> (juce::roundToInt (w * 51.5f / 100.0f), juce::roundToInt (h * 4.6f / 100.0f),
                                            juce::roundToInt (h * 56.0f / 100.0f),
                                            juce::roundToInt (h * 6.0f / 100.0f)),
                      juce::Justification::topLeft, 1, 0.5f);
}
