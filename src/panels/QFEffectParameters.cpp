/*
 * Builds one set of controls per effect type from static rule tables and shows the set of one type
 * at a time. The controls hold no parameter: each write or refresh looks it up in the selected
 * slot of the bound stack. A user's change passes through the rule's scaling and the normalising
 * conversion into the parameter, and updateView() takes the opposite path without notifications.
 * bind() supplies the stack and starts the timer that refreshes the modulation marks; until then
 * lookups give null and changes are dropped. Layout depends on the shown type, so
 * showEffectControls() ends by laying out again.
 */
#include "panels/QFEffectParameters.h"

#include "boundwidgets/QFManagerLookup.h"
#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/QFEffectVocabulary.h"
#include "core/QFImages.h"
#include "core/QFProcessIdentity.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFSlider.h"
#include "editor/QFSliderProperties.h"
#include "editor/QFTextButton.h"
#include "effects/QFEffectDestinations.h"
#include "effects/QFEffectStateBase.h"
#include "effects/QFEffectsStack.h"
#include "model/QFModulationManager.h"
#include "panels/QFEffectControlValues.h"

#include <cmath>

namespace
{
using Rule = QFEffectParameters::ControlRule;
using Kind = QFEffectParameters::ControlKind;
using Scaling = QFEffectParameters::Scaling;

// The noise attack and release sliders run from 0 to 1, but their parameters use other ranges:
// attack 0.5 becomes 2.0, and release 0.5 becomes 0.5 * 9.99 + 0.01 = 5.005. The offset keeps the
// release at 0.01 or more.
constexpr float noiseAttackScale = 4.0f;
constexpr float noiseReleaseScale = 9.99f;
constexpr float noiseReleaseOffset = 0.01f;

// A skewMid of 0 means an even slider; makeSlider() applies a skew only above 0.
Rule slider (const char* name, int parameter, double min, double max, double interval, double dc, int unit,
             double skewMid = 0.0)
{
    return { name, Kind::slider, parameter, true, min, max, interval, skewMid, dc, unit };
}

// For dry/wet, dc is both the double-click value and the value the slider starts with.
Rule dryWet (int parameter, double dc)
{
    return { "DRY/WET", Kind::dryWet, parameter, true, 0.0, 1.0, 0.001, 0.0, dc, 0 };
}

Rule toggle (const char* name, int parameter)
{
    return { name, Kind::toggle, parameter, false, 0.0, 1.0, 1.0, 0.0, 0.0, 0 };
}

// All preset rules address parameter 0. What a button writes is its own position in the rule list,
// 0 to 3.
Rule preset (const char* name)
{
    return { name, Kind::preset, 0, false, 0.0, 3.0, 1.0, 0.0, 0.0, 0 };
}

// The flag is passed to the QFSlider, widens the row in layOutRows() and, in the noise set,
// selects the tune look.
Rule linear (Rule rule)
{
    rule.linear = true;
    return rule;
}

Rule scaled (Rule rule, Scaling scaling)
{
    rule.scaling = scaling;
    return rule;
}

// A rule's position in its list is also the index of its control, and the index constants,
// isDelayRate() and layOutRows() count on these positions. The parameter number is a separate
// thing: the eq lists parameter 1 before parameter 0. Inserting or moving a rule therefore means
// checking each of those places.
std::array<std::vector<Rule>, numEffectTypes> makeRules()
{
    namespace V = QFEffectVocabulary;
    using T = QFEffectType;
    const auto gainMin = V::eqBandGainRange.getStart();
    const auto gainMax = V::eqBandGainRange.getEnd();
    // These are gain factors: 10^-0.3 is about 0.5, or -6 dB, and stands at the middle of the
    // slider; 10^0 is 1, or 0 dB, the double-click value.
    const auto gainMid = std::pow (10.0, -0.3);
    const auto gainDc = std::pow (10.0, 0.0);

    std::array<std::vector<Rule>, numEffectTypes> rules;
    rules[(size_t) T::reverb] = { preset ("A"), preset ("B"), preset ("C"), preset ("Z"), dryWet (1, 0.1) };
    // TIME and RATE alternate in positions 0 to 3, so that showDelayRows() can swap them by index.
    rules[(size_t) T::delay] = { slider ("TIME LEFT", 0, 0.1, 1000.0, 0.001, 500.0, 1),
                                 slider ("RATE LEFT", 1, 0.0, 20.0, 1.0, 7.0, 7),
                                 slider ("TIME RIGHT", 2, 0.1, 1000.0, 0.001, 500.0, 1),
                                 slider ("RATE RIGHT", 3, 0.0, 20.0, 1.0, 4.0, 7),
                                 slider ("FEEDBACK", 4, 0.0, 1.0, 0.001, 0.5, 0),
                                 slider ("SPREAD", 5, 0.0, 1.0, 0.001, 0.75, 0),
                                 toggle ("SYNC", 6),
                                 dryWet (7, 0.1) };
    // The skew puts 2000 at the middle of the slider, although the middle of the range is near
    // 7500.
    rules[(size_t) T::filter] = { slider ("FREQUENCY", 0, 50.0, 15001.0, 0.001, 15001.0, 3, 2000.0),
                                  slider ("RESONANCE", 1, 1.0, 15.0, 0.001, 1.0, 0),
                                  { "TYPE", Kind::filterType, 2, false, 0.0, 2.0, 1.0, 0.0, 0.0, 0 } };
    rules[(size_t) T::distortion] = { slider ("DRIVE", 0, 0.0, 1.0, 0.001, 0.7, 0), dryWet (1, 0.15) };
    rules[(size_t) T::chorus] = { slider ("RATE", 0, 0.1, 99.0, 0.001, 2.0, 4, 25.0),
                                  slider ("DEPTH", 1, 0.0, 1.0, 0.001, 0.02, 0), dryWet (2, 0.75) };
    rules[(size_t) T::phaser] = { slider ("RATE", 0, 0.1, 99.0, 0.01, 2.0, 4, 25.0),
                                  slider ("DEPTH", 1, 0.0, 1.0, 0.001, 0.5, 0),
                                  slider ("FREQUENCY", 2, 1.0, 99.0, 0.001, 25.0, 4, 25.0),
                                  slider ("FEEDBACK", 3, -1.0, 1.0, 0.001, 0.5, 0), dryWet (4, 0.75) };
    // Position and parameter differ here: dry/wet is the third control but addresses parameter 3.
    rules[(size_t) T::lofi] = { slider ("NOISE", 0, 0.0, 1.0, 0.001, 0.0, 0),
                                slider ("BIT", 1, 1.0, 33.0, 1.0, 32.0, 5), dryWet (3, 0.5) };
    rules[(size_t) T::compressor] = { slider ("THRESHOLD", 0, 0.0, 1.0, 0.001, V::compressorThresholdDefault, 2),
                                      slider ("RATIO", 1, 1.0, 20.0, 1.0, 2.0, 8),
                                      slider ("ATTACK", 2, 0.1, 1000.0, 1.0, 2.0, 1),
                                      slider ("RELEASE", 3, 0.1, 1000.0, 1.0, 300.0, 1), dryWet (4, 1.0) };
    rules[(size_t) T::limiter] = { slider ("THRESHOLD", 0, 0.0, 1.0, 0.001, 1.0, 2),
                                   slider ("RELEASE", 1, 0.1, 1000.0, 1.0, 100.0, 1), toggle ("COMPENSATE GAIN", 2),
                                   dryWet (3, 1.0) };
    // Each band is a pair, an unnamed linear slider followed by its gain, and the layout adds a
    // gap after every second control.
    rules[(size_t) T::eq] = { linear (slider ("", 1, 6000.0, 20000.0, 1.0, 20000.0, 3)),
                              slider ("HIGH GAIN", 0, gainMin, gainMax, 0.001, gainDc, 2, gainMid),
                              linear (slider ("", 3, 600.0, 6000.0, 1.0, 2000.0, 3)),
                              slider ("MID GAIN", 2, gainMin, gainMax, 0.001, gainDc, 2, gainMid),
                              linear (slider ("", 5, 20.0, 600.0, 1.0, 200.0, 3)),
                              slider ("LOW GAIN", 4, gainMin, gainMax, 0.001, gainDc, 2, gainMid) };
    // TYPE comes first in the list but is laid out below TUNE; layOutRows() handles that by
    // position.
    rules[(size_t) T::noise] = { { "TYPE", Kind::noiseType, 0, false, 0.0, 15.0, 1.0, 0.0, 0.0, 0 },
                                 slider ("VOLUME", 2, 0.0, 1.0, 0.001, 0.5, 0),
                                 linear (slider ("TUNE", 1, -24.0, 24.0, 1.0, 0.0, 5)),
                                 scaled (slider ("ATTACK", 3, 0.0, 1.0, 0.001, 0.0, 0, 0.2), Scaling::noiseAttack),
                                 slider ("DECAY", 4, 0.0, 1.0, 0.001, 0.0, 0, 0.2),
                                 slider ("SUSTAIN", 5, 0.0, 1.0, 0.001, 1.0, 0),
                                 scaled (slider ("RELEASE", 6, 0.0, 1.0, 0.001, 0.0, 0, 0.2), Scaling::noiseRelease) };
    return rules;
}

// Applied to the control's value before it is normalised, in writeControl().
double toParameterValue (Scaling scaling, double value)
{
    switch (scaling)
    {
        case Scaling::noiseAttack:
            return value * noiseAttackScale;
        case Scaling::noiseRelease:
            return value * noiseReleaseScale + noiseReleaseOffset;
        case Scaling::none:
            break;
    }
    return value;
}

// Must stay the exact inverse of toParameterValue(), or a slider would jump to another place at
// the next updateView(). Release: (5.005 - 0.01) / 9.99 = 0.5.
double toControlValue (Scaling scaling, double value)
{
    switch (scaling)
    {
        case Scaling::noiseAttack:
            return value / noiseAttackScale;
        case Scaling::noiseRelease:
            return (value - noiseReleaseOffset) / noiseReleaseScale;
        case Scaling::none:
            break;
    }
    return value;
}

// Takes a position in the delay's rule list: 1 is RATE LEFT and 3 is RATE RIGHT.
bool isDelayRate (int index)
{
    return index == 1 || index == 3;
}

// Positions in the lists of makeRules(), to be changed together with them.
constexpr int delaySyncIndex = 6;
constexpr int numPresets = 4;
constexpr int filterTypeIndex = 2;
constexpr int noiseTypeIndex = 0;
} // namespace

const std::vector<QFEffectParameters::ControlRule>& QFEffectParameters::getControlRules (QFEffectType type)
{
    // Built at the first call and kept for the life of the program, so callers may hold references
    // to the rules. A type outside the table gets the empty list, and loops over its rules do
    // nothing.
    static const auto rules = makeRules();
    static const std::vector<ControlRule> none;
    return (size_t) type < rules.size() ? rules[(size_t) type] : none;
}

QFEffectParameters::QFEffectParameters()
{
    // The looks are filled in before any slider is given one.
    setUpLooks();
    using T = QFEffectType;
    // The sets are stored by type, so this order decides only the order in which the children are
    // added.
    for (auto type : { T::eq, T::reverb, T::delay, T::filter, T::distortion, T::chorus, T::phaser, T::lofi,
                       T::compressor, T::limiter, T::noise })
        buildSet (type);

    compressorMeter = std::make_unique<QFMeter>();
    addChildComponent (*compressorMeter);
    reverbCredit = std::make_unique<QFRizavoraInfo>();
    // Clicks pass through the credit to whatever lies behind it.
    reverbCredit->setInterceptsMouseClicks (false, false);
    addChildComponent (*reverbCredit);
}

QFEffectParameters::~QFEffectParameters()
{
    // Stops the timer first, since its callback reaches into the controls deleted below.
    unbind();
    reverbCredit.reset();
    compressorMeter.reset();
    // The sliders hold plain pointers to the look-and-feel members. Emptying the sets here
    // destroys the sliders while those members still exist, whatever the order of declaration.
    for (auto set = sets.rbegin(); set != sets.rend(); ++set)
        while (! set->empty())
            set->pop_back();
}

void QFEffectParameters::setUpLooks()
{
    eqLookAndFeel.labelFontPercent = 34.6449f;
    eqLookAndFeel.textTopPercent = -2.4f;
    eqLookAndFeel.trackInsetPercent = 46.32f;
    eqLookAndFeel.modulationDotYPercent = 77.35f;

    // bind() fills in the other values of this look, as they depend on whether the panel serves a
    // layer or the master.
    tuneLookAndFeel.modulationDotXPercent = 1.8f;

    dryWetLookAndFeel.modulationDotYPercent = 72.0f;
    dryWetLookAndFeel.fillFromCentre = false;
    dryWetLookAndFeel.formatAsPan = false;
    dryWetLookAndFeel.labelFontPercent = 35.0f;
    dryWetLookAndFeel.textTopPercent = -4.85f;
    dryWetLookAndFeel.trackInsetPercent = 45.79f;
    dryWetLookAndFeel.modulationDotXPercent = 1.8f;
}

// Controls are appended in rule order, which is what makes control (type, i) belong to rule i.
// They start hidden; showEffectControls() reveals a set.
void QFEffectParameters::buildSet (QFEffectType type)
{
    const auto& rules = getControlRules (type);
    for (int i = 0; i < (int) rules.size(); ++i)
    {
        auto made = makeControl (type, i);
        addChildComponent (*made);
        sets[(size_t) type].push_back (std::move (made));
    }
}

std::unique_ptr<juce::Component> QFEffectParameters::makeControl (QFEffectType type, int index)
{
    switch (getControlRules (type)[(size_t) index].kind)
    {
        case Kind::slider:
        case Kind::dryWet:
            return makeSlider (type, index);
        case Kind::toggle:
            return makeToggle (type, index);
        case Kind::preset:
            return makePresetButton (index);
        case Kind::filterType:
            return makeFilterTypeSelector();
        case Kind::noiseType:
            return makeNoiseTypeSelector();
    }
    return {};
}

std::unique_ptr<juce::Component> QFEffectParameters::makeSlider (QFEffectType type, int index)
{
    const auto& rule = getControlRules (type)[(size_t) index];
    const bool isDryWet = rule.kind == Kind::dryWet;
    auto made = std::make_unique<QFSlider> (rule.name, rule.linear || isDryWet);
    made->setRange (rule.min, rule.max, rule.interval);
    // The skew is worked out from the slider's range, so the range has to be set first.
    if (rule.skewMid > 0.0)
        made->setSkewFactorFromMidPoint (rule.skewMid);
    made->setDoubleClickReturnValue (true, rule.doubleClick);
    // Other sliders start at 0, moved into their range: RATIO, from 1 to 20, starts at 1. This is
    // a placeholder until updateView() shows the stored value.
    made->setValue (std::clamp (isDryWet ? rule.doubleClick : 0.0, rule.min, rule.max), juce::dontSendNotification);
    QFSliderProperties::setUnitType (*made, rule.unit);
    // Only the BIT slider matches. The noise effect's TUNE has unit 5 as well, and the effect type
    // tells the two apart.
    if (type == QFEffectType::lofi && rule.unit == 5)
        QFSliderProperties::setEffectType (*made, (int) QFEffectType::lofi);

    // The slider does not own its look. In the noise set TUNE is the one linear rule, so it alone
    // gets the tune look.
    juce::LookAndFeel* look = &sliderLookAndFeel;
    if (isDryWet)
        look = &dryWetLookAndFeel;
    else if (type == QFEffectType::eq)
        look = &eqLookAndFeel;
    else if (type == QFEffectType::noise && rule.linear)
        look = &tuneLookAndFeel;
    made->setLookAndFeel (look);

    // Recorded at the start of a drag, so one drag makes one undo step however many values it
    // passes through.
    made->onDragStart = [this] { recordUndoStep (*this); };
    // Capturing the slider's raw pointer is fine because the slider owns the callback. Type and
    // index are enough to find the rule and the parameter at the time of the change.
    made->onValueChange = [this, type, index, s = made.get()] { writeControl (type, index, s->getValue()); };
    return made;
}

std::unique_ptr<juce::Component> QFEffectParameters::makeToggle (QFEffectType type, int index)
{
    auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    button->setButtonText (getControlRules (type)[(size_t) index].name);
    button->insetXPercent = 0.0f;
    button->insetYPercent = 0.0f;
    button->cornerPercent = 50.0f;
    button->fillColour = QFColours::textEditorBackground;
    button->fillColourOn = QFColours::accentDark;
    button->fillColourDown = QFColours::accentDark;
    button->textColourOn = QFColours::accent;
    // The button flips its state before onClick runs, so writeFromButton() reads the new state.
    button->setClickingTogglesState (true);
    button->onClick = [this, type, index] { writeFromButton (type, index, true); };
    return button;
}

std::unique_ptr<juce::Component> QFEffectParameters::makePresetButton (int index)
{
    // The letter is caption and image name in one: "A" loads "A_Off" and "A_On".
    const juce::String letter = getControlRules (QFEffectType::reverb)[(size_t) index].name;
    auto button = std::make_unique<QFDrawableButton> (QFColours::panelBackground);
    button->setButtonText (letter);
    button->caption = letter;
    button->setImages (QFImages::getDrawable (letter + "_Off"), nullptr, nullptr, nullptr,
                       QFImages::getDrawable (letter + "_On"));
    button->setRadioGroupId (presetRadioGroup);
    button->setClickingTogglesState (true);
    // Firing on the press also satisfies the isDown() test in onClick; on release that test would
    // fail.
    button->setTriggeredOnMouseDown (true);
    button->noPressedLook = true;
    button->insetXPercent = 0.0f;
    button->imageInsetPercent = 18;
    button->fontHeightPercent = 10.2f;
    button->textOffsetXPercent = -35;
    button->textOffsetYPercent = -37;
    // Preset A is on until updateView() shows the stored one.
    button->setToggleState (index == 0, juce::dontSendNotification);
    button->onClick = [this, index, b = button.get()]
    {
        // Only a user's press: a programmatic click, or the click the radio group sends the button
        // it turns off, writes nothing.
        if (! b->isDown() || ! b->getToggleState() || findParameter (QFEffectType::reverb, 0) == nullptr)
            return;
        recordUndoStep (*this);
        // The index serves twice, as the rule's position and as the value: B is rule 1 and writes
        // 1 to parameter 0.
        writeControl (QFEffectType::reverb, index, index);
    };
    return button;
}

std::unique_ptr<juce::Component> QFEffectParameters::makeFilterTypeSelector()
{
    auto selector = std::make_unique<QFFilterTypeSelector>();
    for (int type = 0; type < QFFilterTypeSelector::numTypes; ++type)
        selector->getButton (type).onClick = [this, type, s = selector.get()]
        {
            // A button that is off after its click writes nothing, so only the newly chosen type
            // reaches the parameter.
            if (! s->getButton (type).getToggleState())
                return;
            // The buttons stand in the order of the parameter's allowed types.
            writeControl (QFEffectType::filter, filterTypeIndex, type);
            s->startSlide();
        };
    return selector;
}

std::unique_ptr<juce::Component> QFEffectParameters::makeNoiseTypeSelector()
{
    auto selector = std::make_unique<QFNoiseTypeSelector>();
    selector->onTypeChanged = [this] (int type)
    {
        // Tested before the undo step is recorded, so that a selector without a parameter leaves
        // no empty step behind.
        if (findParameter (QFEffectType::noise, noiseTypeIndex) == nullptr)
            return;
        recordUndoStep (*this);
        writeControl (QFEffectType::noise, noiseTypeIndex, type);
        // Shows the type again from the parameter, along with the other noise controls.
        updateView();
    };
    return selector;
}

// The cast is unchecked: it holds as long as the rule at filterTypeIndex has the filterType kind.
QFEffectParameters::QFFilterTypeSelector& QFEffectParameters::getFilterTypeSelector() const
{
    return static_cast<QFFilterTypeSelector&> (control (QFEffectType::filter, filterTypeIndex));
}

QFEffectParameters::QFNoiseTypeSelector& QFEffectParameters::getNoiseTypeSelector() const
{
    return static_cast<QFNoiseTypeSelector&> (control (QFEffectType::noise, noiseTypeIndex));
}

// Returns borrowed pointers in rule order; the sets keep ownership. A type outside the sets gives
// an empty list.
std::vector<juce::Component*> QFEffectParameters::getControls (QFEffectType type) const
{
    std::vector<juce::Component*> controls;
    if ((size_t) type < sets.size())
        for (const auto& each : sets[(size_t) type])
            controls.push_back (each.get());
    return controls;
}

// Adds the children that have no rule and so no place in the sets. Showing and hiding uses this
// list, while code that pairs controls with rules needs getControls().
std::vector<juce::Component*> QFEffectParameters::getSetChildren (QFEffectType type) const
{
    auto children = getControls (type);
    if (type == QFEffectType::compressor)
        children.push_back (compressorMeter.get());
    if (type == QFEffectType::reverb)
        children.push_back (reverbCredit.get());
    return children;
}

void QFEffectParameters::bind (QFModulationManager& manager, QFEffectsStack& stack, int layer)
{
    // Both objects are borrowed, and the timer reads them at each tick, so unbind() has to be
    // called before either is destroyed.
    modulationManager = &manager;
    effectsStack = &stack;
    layerIndex = layer;

    // A negative layer stands for the master effects, here and in updateColours(),
    // refreshModulation() and layOutReverb().
    const bool master = layer < 0;
    for (auto* look : { static_cast<QFHorizontalSliderLAF*> (&sliderLookAndFeel),
                        static_cast<QFHorizontalSliderLAF*> (&tuneLookAndFeel) })
    {
        look->labelFontPercent = master ? 34.0f : 33.65f;
        look->trackInsetPercent = master ? 45.7f : 45.8f;
        look->textTopPercent = master ? -6.7f : -3.29f;
        look->modulationDotYPercent = 66.0f;
    }
    tuneLookAndFeel.formatAsPan = false;

    // Only the master's sliders get this thumb colour, and a later updateColours() replaces it
    // with the pack colour.
    for (const auto& set : sets)
        for (const auto& each : set)
            if (auto* s = dynamic_cast<QFSlider*> (each.get()); s != nullptr && master)
                s->setColour (juce::Slider::thumbColourId, QFColours::text);
    // The timer refreshes modulation marks only. The caller still has to show a set with
    // showEffectControls() and its values with updateView().
    startTimer (refreshIntervalMs);
}

// The controls stay alive, but with no stack findParameter() gives null and their changes go
// nowhere.
void QFEffectParameters::unbind()
{
    stopTimer();
    modulationManager = nullptr;
    effectsStack = nullptr;
}

QFParameter* QFEffectParameters::findParameter (QFEffectType type, int parameterIndex) const
{
    if (effectsStack == nullptr)
        return nullptr;
    // The selected slot is read at each call, so a new selection or a new effect in the slot needs
    // no rebinding.
    const auto& state = effectsStack->getSlot (effectsStack->getSelectedSlot()).getState();
    // A control may outlast the effect it was shown for. Without the type test, a delay slider
    // could write into the filter parameter of the same number.
    if (state.getType() != type || ! juce::isPositiveAndBelow (parameterIndex, state.getParameterCount()))
        return nullptr;
    return state.getEntries()[(size_t) parameterIndex].parameter;
}

void QFEffectParameters::writeControl (QFEffectType type, int index, double value)
{
    const auto& rule = getControlRules (type)[(size_t) index];
    // Scaling comes first and normalising second: a noise attack of 0.25 becomes 1.0, and that is
    // then placed in the parameter's own range. With no parameter the change is dropped.
    if (auto* parameter = findParameter (type, rule.parameterIndex))
        parameter->setStoredValue (
            QFEffectControlValues::toNormalised (*parameter, toParameterValue (rule.scaling, value)));
}

void QFEffectParameters::writeFromButton (QFEffectType type, int index, bool recordSnapshot)
{
    // Leaves before the undo step when there is nothing to write.
    if (findParameter (type, getControlRules (type)[(size_t) index].parameterIndex) == nullptr)
        return;
    // Recorded before the write, as the step has to come ahead of the change it covers.
    if (recordSnapshot)
        recordUndoStep (*this);
    auto& button = static_cast<juce::Button&> (control (type, index));
    writeControl (type, index, button.getToggleState() ? 1.0 : 0.0);
    // SYNC decides whether the TIME or the RATE sliders are visible, so the view has to follow at
    // once.
    if (type == QFEffectType::delay)
        updateView();
}

void QFEffectParameters::showEffectControls (juce::uint8 effectType)
{
    // A number beyond the known types counts as empty, and resized() then lays out nothing.
    shownType = effectType < numEffectTypes ? (QFEffectType) effectType : QFEffectType::empty;
    for (int type = 0; type < numEffectTypes; ++type)
        for (auto* child : getSetChildren ((QFEffectType) type))
            child->setVisible (type == (int) shownType);
    // Must follow the loop, which has just made TIME and RATE visible together although they share
    // rows.
    if (shownType == QFEffectType::delay)
        showDelayRows();
    // Only the shown set is ever laid out, so a newly shown one may still have old bounds or none.
    resized();
}

void QFEffectParameters::showDelayRows()
{
    const bool standalone = QFProcessIdentity::isStandaloneApplication();
    auto& sync = static_cast<juce::Button&> (control (QFEffectType::delay, delaySyncIndex));
    // In the standalone application the TIME sliders are shown whatever state the hidden SYNC
    // button has.
    const bool rates = ! standalone && sync.getToggleState();
    // One pair is visible at a time: with rates on, positions 1 and 3 are shown and 0 and 2
    // hidden.
    for (int i = 0; i < 4; ++i)
        control (QFEffectType::delay, i).setVisible (isDelayRate (i) ? rates : ! rates);
    sync.setVisible (! standalone);
}

void QFEffectParameters::updateView()
{
    if (effectsStack == nullptr)
        return;
    const auto& state = effectsStack->getSlot (effectsStack->getSelectedSlot()).getState();
    const auto type = state.getType();
    const auto& rules = getControlRules (type);
    const bool standalone = QFProcessIdentity::isStandaloneApplication();
    for (int i = 0; i < (int) rules.size(); ++i)
    {
        // The standalone application hides RATE and SYNC, and these controls keep their state
        // instead of taking the stored one.
        const bool leftAlone = type == QFEffectType::delay && standalone && (isDelayRate (i) || i == delaySyncIndex);
        if (auto* parameter = findParameter (type, rules[(size_t) i].parameterIndex);
            parameter != nullptr && ! leftAlone)
            showParameter (type, i, *parameter);
    }
    // The selected slot may hold a delay while another set is still shown; setting visibility then
    // would put delay controls on top of that set.
    if (type == QFEffectType::delay && shownType == QFEffectType::delay)
    {
        showDelayRows();
        resized();
    }
}

void QFEffectParameters::showParameter (QFEffectType type, int index, const QFParameter& parameter)
{
    const auto& rule = getControlRules (type)[(size_t) index];
    // The way back from writeControl(): the stored value is first denormalised, and
    // toControlValue() then undoes the scaling for sliders.
    const auto value = QFEffectControlValues::fromNormalised (parameter, parameter.getStoredValue());
    auto& shown = control (type, index);
    switch (rule.kind)
    {
        case Kind::slider:
        case Kind::dryWet:
            // No notification is sent, otherwise showing a value would call onValueChange and
            // write it straight back.
            static_cast<juce::Slider&> (shown).setValue (toControlValue (rule.scaling, value),
                                                         juce::dontSendNotification);
            break;
        case Kind::toggle:
            static_cast<juce::Button&> (shown).setToggleState (value >= 0.5, juce::dontSendNotification);
            break;
        case Kind::preset:
            // Runs once for each of the four preset rules, all with the same parameter value: a
            // value of 2 turns on the button at index 2 and turns the others off.
            static_cast<juce::Button&> (shown).setToggleState ((int) value == index, juce::dontSendNotification);
            break;
        case Kind::filterType:
        {
            auto& selector = getFilterTypeSelector();
            for (int i = 0; i < QFFilterTypeSelector::numTypes; ++i)
                selector.getButton (i).setToggleState (i == (int) value, juce::dontSendNotification);
            selector.startSlide();
            break;
        }
        case Kind::noiseType:
            getNoiseTypeSelector().setType ((int) value);
            break;
    }
}

void QFEffectParameters::setSlotBypassed (bool bypassed)
{
    if (effectsStack == nullptr)
        return;
    // Rounds the alpha to a whole step of 255: 0.5, for instance, would become 128 / 255.
    const auto alpha =
        (float) juce::jlimit (0, 255, juce::roundToInt ((bypassed ? bypassedAlpha : 1.0f) * 255.0f)) / 255.0f;
    const auto type = effectsStack->getSlot (effectsStack->getSelectedSlot()).getType();
    for (auto* each : getControls (type))
        each->setAlpha (alpha);
    // The meter has no rule, so getControls() leaves it out and it is dimmed separately.
    if (type == QFEffectType::compressor)
        compressorMeter->setAlpha (alpha);
    // The preset buttons also lose their background while bypassed; positions 0 to 3 of the reverb
    // set are known to be QFDrawableButtons.
    if (type == QFEffectType::reverb)
        for (int i = 0; i < numPresets; ++i)
            static_cast<QFDrawableButton&> (control (type, i)).backgroundColour =
                bypassed ? juce::Colours::transparentBlack : QFColours::panelBackground;
}

void QFEffectParameters::updateColours()
{
    const auto index = layerIndex >= 0 ? (juce::uint8) layerIndex : masterColourIndex;
    const auto colour = findCurrentPackColour (*this, index);
    for (int type = 0; type < numEffectTypes; ++type)
    {
        const auto& rules = getControlRules ((QFEffectType) type);
        for (int i = 0; i < (int) rules.size(); ++i)
        {
            const auto kind = rules[(size_t) i].kind;
            // The delay's SYNC is left out by position, while the limiter's toggle does take the
            // colour.
            const bool keepsColour = kind == Kind::preset || kind == Kind::noiseType || kind == Kind::filterType
                                     || (type == (int) QFEffectType::delay && i == delaySyncIndex);
            if (! keepsColour)
                control ((QFEffectType) type, i).setColour (juce::Slider::thumbColourId, colour);
        }
    }

    // The filter selector gets its colour through its own fields, so it needs the explicit
    // repaint.
    auto& filterType = getFilterTypeSelector();
    filterType.highlightColour = colour;
    filterType.master = layerIndex < 0;
    for (int type = 0; type < QFFilterTypeSelector::numTypes; ++type)
        filterType.getButton (type).textColourOn = layerIndex < 0 ? QFColours::textEditorBackground : colour;
    filterType.repaint();
}

void QFEffectParameters::timerCallback()
{
    if (effectsStack == nullptr || modulationManager == nullptr)
        return;
    // Only the controls of the effect in the selected slot are refreshed; other sets keep their
    // last marks.
    const auto type = effectsStack->getSlot (effectsStack->getSelectedSlot()).getType();
    const auto& ids = QFEffectVocabulary::effectParameterIds (type);
    const auto& rules = getControlRules (type);
    for (int i = 0; i < (int) rules.size(); ++i)
        if (rules[(size_t) i].marks)
            refreshModulation (control (type, i), ids.getId (rules[(size_t) i].parameterIndex));
}

void QFEffectParameters::refreshModulation (juce::Component& shown, const juce::String& parameterId)
{
    // Reads the stack and the manager without a test, relying on timerCallback() having checked
    // both.
    const auto slot = effectsStack->getSelectedSlot();
    const auto type = effectsStack->getSlot (slot).getType();
    const auto destination = layerIndex >= 0 ? makeEffectDestDescriptor (layerIndex, slot, type, parameterId)
                                             : makeMasterEffectDestDescriptor (slot, type, parameterId);
    const auto values = modulationManager->getModulationValues (destination);
    // Without values the marks are switched off and the old values are left in place, no longer to
    // be drawn.
    QFSliderProperties::setCanDrawModulation (shown, values.has_value() ? 1.0f : 0.0f);
    if (values.has_value())
        QFSliderProperties::setModulationValues (shown, *values);
}

namespace
{
/** The grid of the panel's layout, in whole pixels of the panel's width w and height h. */
struct Grid
{
    int w, h;
    // Cuts to whole pixels: 8.57 % of 300 is 25.71 and gives 25.
    int pct (double percent, int of) const { return (int) (of * percent / 100.0); }
    // The area begins above the panel and ends at its bottom: a height of 400 gives y = -20 and a
    // height of 420.
    juce::Rectangle<int> work() const { return { 0, -pct (5.0, h), w, std::max (0, pct (105.0, h)) }; }
    int controlsX() const { return pct (8.57, w); }
    int controlsWidth() const { return pct (82.9, w); }
    int rowHeight() const { return pct (10.0, h); }
    // At a height of 400 this is -20 + 42 = 22.
    int firstRowTop() const { return work().getY() + pct (10.66, h); }
    juce::Rectangle<int> row (int top) const { return { controlsX(), top, controlsWidth(), rowHeight() }; }
    juce::Rectangle<int> widened (juce::Rectangle<int> r) const { return r.expanded (pct (1.0, w), 0); }
    // A toggle is 7 % high in a row of 10 %, moved down a little to sit near its middle.
    juce::Rectangle<int> toggleRow (int nextRowTop) const
    {
        return { controlsX(), nextRowTop + pct (1.84, h), controlsWidth(), pct (7.0, h) };
    }
    juce::Rectangle<int> dryWetRow() const
    {
        // Measured from the bottom, so it does not depend on the number of rows above: at a height
        // of 400 the row starts at 400 - 17 - 40 = 343.
        return widened ({ controlsX(), work().getBottom() - pct (4.4, h) - rowHeight(), controlsWidth(), rowHeight() });
    }
};
} // namespace

void QFEffectParameters::resized()
{
    // A resize before bind() does nothing; showEffectControls() lays out again once a type is
    // shown.
    if (effectsStack == nullptr || shownType == QFEffectType::empty)
        return;
    if (shownType == QFEffectType::reverb)
        layOutReverb();
    else
        layOutRows (shownType);
}

void QFEffectParameters::layOutRows (QFEffectType type)
{
    const Grid g { getWidth(), getHeight() };
    const auto& rules = getControlRules (type);
    const bool eq = type == QFEffectType::eq;
    const int top = eq ? g.pct (6.0, g.h) : g.firstRowTop();
    // Counts rows of 10 %. Only sliders advance it by themselves; dry/wet, toggles and selectors
    // leave it alone.
    int row = 0;
    for (int i = 0; i < (int) rules.size(); ++i)
    {
        auto& each = control (type, i);
        const auto kind = rules[(size_t) i].kind;
        const int rowTop = top + row * g.rowHeight();
        if (kind == Kind::dryWet)
            each.setBounds (g.dryWetRow());
        else if (kind == Kind::toggle || kind == Kind::filterType)
            each.setBounds (g.toggleRow (rowTop));
        else if (kind == Kind::noiseType)
            layOutNoiseSelector (g.row (top + 2 * g.rowHeight()));
        else if (type == QFEffectType::delay)
        {
            // TIME and RATE share a row; SPREAD lies above FEEDBACK.
            const int delayRows[] = { 0, 0, 1, 1, 3, 2 };
            each.setBounds (g.row (top + delayRows[i] * g.rowHeight()));
            // The six sliders fill rows 0 to 3, so SYNC, which comes next in the list, goes into
            // row 4.
            row = 4;
            continue;
        }
        else
            each.setBounds (rules[(size_t) i].linear ? g.widened (g.row (rowTop)) : g.row (rowTop));

        // In the eq each gain, at an odd position, is followed by an empty row: the pairs take
        // rows 0 and 1, 3 and 4, 6 and 7.
        if (kind == Kind::slider)
            row += eq && (i % 2 == 1) ? 2 : 1;
        // VOLUME is in row 0 and TUNE in row 1. The selector was placed in row 2 when the loop met
        // it first, so ATTACK has to go on from row 3.
        if (type == QFEffectType::noise && i == 2)
            row = 3; // the type selector takes the row after TUNE
    }
    // The four compressor sliders take rows 0 to 3, and the meter goes just below them.
    if (type == QFEffectType::compressor)
        compressorMeter->setBounds (g.controlsX() + g.pct (0.45, g.w), top + 4 * g.rowHeight() + g.pct (3.71, g.h),
                                    g.controlsWidth(), g.pct (1.3, g.h));
}

void QFEffectParameters::layOutNoiseSelector (juce::Rectangle<int> row)
{
    const Grid g { getWidth(), getHeight() };
    // Shrinks the row on all sides and then moves it up, so the selector sits above the row's
    // centre.
    getNoiseTypeSelector().setBounds (
        row.reduced (g.pct (0.4392, g.w), g.pct (1.84, g.h)).translated (0, -g.pct (1.42, g.h)));
}

// Works upward from the bottom: the credit first, dry/wet above it, and the presets in whatever
// height remains.
void QFEffectParameters::layOutReverb()
{
    const Grid g { getWidth(), getHeight() };
    const auto work = g.work();
    const int creditBottom = work.getBottom() - g.pct (6.0, g.h);
    const int creditHeight = g.pct (12.2, g.h);
    reverbCredit->setBounds (g.controlsX(), creditBottom - creditHeight, g.controlsWidth(), creditHeight);
    const auto dryWetRow = g.widened (g.row (reverbCredit->getY() - g.pct (7.16, g.h) - g.rowHeight()));
    // Position 4, right after the four presets, is the dry/wet slider.
    control (QFEffectType::reverb, numPresets).setBounds (dryWetRow);

    const int areaTop = work.getY() + g.pct (3.55, g.h);
    const auto area = juce::Rectangle<int> (g.controlsX(), areaTop, g.controlsWidth(), dryWetRow.getY() - areaTop)
                          .reduced ((int) (g.controlsWidth() * 0.048));

    juce::FlexBox box (juce::FlexBox::Direction::row, juce::FlexBox::Wrap::wrap, juce::FlexBox::AlignContent::flexStart,
                       juce::FlexBox::AlignItems::stretch, juce::FlexBox::JustifyContent::center);
    // A minimum of half the width lets two buttons fit on a line and makes the rest wrap, which
    // gives two rows of two: an area 200 wide has cells of at least 100 by 100.
    const auto half = (float) area.getWidth() * 0.5f;
    for (int i = 0; i < numPresets; ++i)
        box.items.add (juce::FlexItem (control (QFEffectType::reverb, i))
                           .withMinWidth (half)
                           .withMinHeight (half)
                           .withMaxWidth ((float) area.getWidth())
                           .withFlex (0.0f, 1.0f));
    box.performLayout (area);

    // For a layer the flex layout is final. The master goes on to shrink the buttons to 81 % and
    // to draw them together.
    if (layerIndex >= 0)
        return;
    // Reads the bounds that performLayout() has just set, so it cannot move above that call.
    auto first = control (QFEffectType::reverb, 0).getBounds();
    const int bw = (int) (first.getWidth() * 0.81f);
    const int bh = (int) (first.getHeight() * 0.81f);
    const int gap = std::max (1, (int) (bw * 0.04f));
    // Centres the two columns with the gap between them. Cells of 100 give buttons of 81 and a gap
    // of 3; in an area 200 wide starting at 0, the columns begin at 18 and 102.
    const int ax = area.getX() + area.getWidth() / 2 - gap / 2 - bw;
    // The first row keeps the vertical centre it had, and the second moves up toward it.
    const int ay = first.getCentreY() - bh / 2;
    // i % 2 is the column and i / 2 the row, so A and B stand above C and Z.
    for (int i = 0; i < numPresets; ++i)
        control (QFEffectType::reverb, i).setBounds (ax + (i % 2) * (bw + gap), ay + (i / 2) * (bh + gap), bw, bh);
}
