/*
 * Carries values both ways between the controls and the bound chord engine. A user's action runs a
 * handler from installHandlers, which calls the engine directly or through edit; the engine's
 * notification then reaches chordEngineChanged, which writes the engine's values back to the
 * controls. The chordEngine pointer is the shared state: while it is null, handlers and refreshes
 * change no engine. bind must come before any edit can take effect, and unbind must run while the
 * engine still exists. Layout is one pass from top to bottom, begun in resized and finished in
 * layOutSliders.
 */
#include "panels/QFChordConfigurationComponent.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "core/QFMusicalVocabulary.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"
#include "performance/QFChordDefinition.h"
#include "performance/QFScaleDefinition.h"

#include <functional>

using QFProportions::percentOf;
using QFProportions::truncatedPercentOf;

namespace
{
constexpr float labelFontPercent = 2.0f;
constexpr float labelKerning = 0.1f;
constexpr int strumImageInsetPercent = 24;
constexpr float bendFontPercent = 45.0f;

// What differs between the three boxes; setUpBox fixes the rest of the look for all of them.
struct BoxLook
{
    const char* title;
    float titleXPercent;
    bool popupWidthFitsText;
    int minimumPopupColumns;
};

// Item ids start at 1 because JUCE keeps id 0 for "nothing selected". The handlers and
// selectPosition work with list positions instead, so the first item is position 0 and has id 1.
void setUpBox (juce::ComboBox& box, QFComboBoxLAF& look, const juce::StringArray& items, const BoxLook& settings)
{
    look.title = settings.title;
    look.titleXPercent = settings.titleXPercent;
    look.fontHeightPercent = 30.0f;
    look.textXPercent = 18.0f;
    look.popupItemTextPercent = 30.0f;
    look.popupItemWidthFromText = settings.popupWidthFitsText;
    look.popupMinColumns = settings.minimumPopupColumns;
    look.showArrow = false;
    box.setLookAndFeel (&look);
    box.addItemList (items, 1);
}

// The order of scaleTable is the order of the box, and the box position is what setScale receives.
// The third entry is therefore scale 2 for the engine.
juce::StringArray scaleNames()
{
    juce::StringArray names;
    for (const auto& scale : scaleTable)
        names.add (scale.name);
    return names;
}

// As with the scales, an entry's position in chordDictionary is the number passed to setChordType.
juce::StringArray chordNames()
{
    juce::StringArray names;
    for (const auto& chord : chordDictionary)
        names.add (chord.name);
    return names;
}

/** Selects the item at that list position, or none when the position is outside the list. */
void selectPosition (juce::ComboBox& box, int position)
{
    // In a box of three items, position 2 selects the last one, while 3 and -1 both clear the
    // selection. Neither branch notifies, so a refresh can't come back as an edit.
    if (position >= 0 && position < box.getNumItems())
        box.setSelectedItemIndex (position, juce::dontSendNotification);
    else
        box.setSelectedId (0, juce::dontSendNotification);
}

juce::Drawable* image (const char* key)
{
    return QFImages::getDrawable (key);
}
} // namespace

QFChordConfigurationComponent::QFChordConfigurationComponent()
    : octaveSelector (QFMusicalVocabulary::transposeNames), inversionSelector (QFMusicalVocabulary::octaveNames)
{
    setUpBoxes();
    setUpSliders();
    setUpStrumButtons();
    setUpBendButtons();
    // The order matters: later children lie in front of earlier ones. The blockers follow the
    // sliders so that they cover parts of them and take the clicks there, and the strum and bend
    // buttons follow the blockers so that they stay visible and clickable. The casts give the list
    // a single element type.
    for (juce::Component* child :
         { static_cast<juce::Component*> (&chordsSwitch), static_cast<juce::Component*> (&keyBox),
           static_cast<juce::Component*> (&scaleBox), static_cast<juce::Component*> (&chordTypeBox),
           static_cast<juce::Component*> (&octaveSelector), static_cast<juce::Component*> (&inversionSelector),
           static_cast<juce::Component*> (&velocityOffsetSlider), static_cast<juce::Component*> (&strumOffsetSlider),
           static_cast<juce::Component*> (&bendSlider), static_cast<juce::Component*> (&strumTopBlocker),
           static_cast<juce::Component*> (&strumBottomBlocker), static_cast<juce::Component*> (&bendBlocker),
           static_cast<juce::Component*> (&strumUpButton), static_cast<juce::Component*> (&strumDownButton),
           static_cast<juce::Component*> (&strumRandomButton), static_cast<juce::Component*> (&bendOnButton),
           static_cast<juce::Component*> (&bendOffButton) })
        addAndMakeVisible (*child);
    installHandlers();
}

QFChordConfigurationComponent::~QFChordConfigurationComponent()
{
    // Leaves the listener list first, so the engine can't notify a component that is being
    // destroyed.
    unbind();
    // The boxes are declared before their look-and-feel objects, and members are destroyed in
    // reverse order, so the looks go first. Detaching them here keeps a box from still using one
    // at that point.
    for (auto* box : { &keyBox, &scaleBox, &chordTypeBox })
        box->setLookAndFeel (nullptr);
    for (auto* slider : { &velocityOffsetSlider, &strumOffsetSlider, &bendSlider })
        slider->setLookAndFeel (nullptr);
}

void QFChordConfigurationComponent::setUpBoxes()
{
    setUpBox (keyBox, keyBoxLAF, QFMusicalVocabulary::noteNames, { "KEY", 20.0f, false, 1 });
    setUpBox (scaleBox, scaleBoxLAF, scaleNames(), { "SCALE", 13.0f, true, 3 });
    setUpBox (chordTypeBox, chordTypeBoxLAF, chordNames(), { "CHORD TYPE", 7.6f, true, 3 });
}

void QFChordConfigurationComponent::setUpSliders()
{
    // All three share one look and a range of 0 to 100 in whole steps, which matches the int
    // setters of the engine.
    for (auto* slider : { &velocityOffsetSlider, &strumOffsetSlider, &bendSlider })
    {
        slider->setRange (0.0, 100.0, 1.0);
        slider->setLookAndFeel (&sliderLAF);
    }
}

void QFChordConfigurationComponent::setUpStrumButtons()
{
    const std::pair<QFDrawableButton*, std::pair<const char*, const char*>> buttons[] = {
        { &strumUpButton, { "strum_up_off", "strum_up_on" } },
        { &strumDownButton, { "strum_down_off", "strum_down_on" } },
        { &strumRandomButton, { "strum_random_off", "strum_random_on" } },
    };
    for (const auto& [button, images] : buttons)
    {
        button->drawBackground = false;
        button->imageInsetPercent = strumImageInsetPercent;
        // The button flips its own state before onClick runs; clickStrumButton depends on that
        // order.
        button->setClickingTogglesState (true);
        auto* off = image (images.first);
        auto* on = image (images.second);
        button->setImages (off, off, off, nullptr, on, on, on);
    }
}

void QFChordConfigurationComponent::setUpBendButtons()
{
    // Clicking is not set to toggle these two here. Their lit state is written by refreshBend from
    // the engine's flag, which keeps them opposite.
    for (auto* button : { &bendOnButton, &bendOffButton })
    {
        button->drawBackground = false;
        button->fontHeightPercent = bendFontPercent;
    }
    bendOnButton.setButtonText ("ON");
    bendOffButton.setButtonText ("OFF");
}

void QFChordConfigurationComponent::installHandlers()
{
    // Calls the engine directly: going through edit would record an undo step for the switch.
    chordsSwitch.onClick = [this]
    {
        if (chordEngine != nullptr)
            chordEngine->setEnabled (chordsSwitch.getToggleState());
    };
    // The position is read and captured by value before edit starts, so the change applies what
    // the user picked even if the controls are refreshed while the undo step is being recorded.
    keyBox.onChange = [this] { edit ([p = keyBox.getSelectedItemIndex()] (QFChordEngine& e) { e.setKey (p); }); };
    scaleBox.onChange = [this] { edit ([p = scaleBox.getSelectedItemIndex()] (QFChordEngine& e) { e.setScale (p); }); };
    chordTypeBox.onChange = [this]
    { edit ([p = chordTypeBox.getSelectedItemIndex()] (QFChordEngine& e) { e.setChordType (p); }); };
    octaveSelector.onChange = [this] (int index) { edit ([index] (QFChordEngine& e) { e.setOctaveOffset (index); }); };
    inversionSelector.onChange = [this] (int index) { edit ([index] (QFChordEngine& e) { e.setInversion (index); }); };

    // The sliders differ only in the setter they call, so it is passed as a member pointer.
    installSliderHandlers (velocityOffsetSlider, &QFChordEngine::setVelocityOffset);
    installSliderHandlers (strumOffsetSlider, &QFChordEngine::setStrumOffset);
    installSliderHandlers (bendSlider, &QFChordEngine::setBendAmount);

    // The strum clicks go through clickStrumButton because a click on the lit button must not
    // become an edit.
    strumUpButton.onClick = [this] { clickStrumButton (strumUpButton, QFChordEngine::strumUp); };
    strumDownButton.onClick = [this] { clickStrumButton (strumDownButton, QFChordEngine::strumDown); };
    strumRandomButton.onClick = [this] { clickStrumButton (strumRandomButton, QFChordEngine::strumRandom); };
    bendOnButton.onClick = [this] { edit ([] (QFChordEngine& e) { e.setBendEnabled (true); }); };
    bendOffButton.onClick = [this] { edit ([] (QFChordEngine& e) { e.setBendEnabled (false); }); };
}

// Splits an edit in two: the start of a drag records the undo step and each value change only
// calls the setter. Dragging from 20 to 35 may call the setter many times, yet one undo returns to
// 20. Using edit for the value changes would record a step for each of them. The captured slider
// reference stays valid because the slider itself holds the handler.
void QFChordConfigurationComponent::installSliderHandlers (QFSlider& slider, void (QFChordEngine::*setter) (int))
{
    slider.onDragStart = [this]
    {
        if (chordEngine != nullptr)
            recordUndoStep (*this);
    };
    // The setter is called through std::invoke: GCC takes the temporary of a ->* call in a
    // sanitized build for one that may be used uninitialised.
    slider.onValueChange = [this, &slider, setter]
    {
        if (chordEngine != nullptr)
            std::invoke (setter, *chordEngine, juce::roundToInt (slider.getValue()));
    };
}

void QFChordConfigurationComponent::edit (const std::function<void (QFChordEngine&)>& change)
{
    if (chordEngine == nullptr)
        return;
    // Recording must come first, so that the step holds the settings from before the change.
    recordUndoStep (*this);
    change (*chordEngine);
}

// Called after the click has already flipped the button, so the state read here is the new one.
// Clicking the lit "up" button arrives with it off: it is lit again and nothing is recorded.
// Clicking "down" while "up" is lit arrives with "down" on and goes on to the edit; "up" goes dark
// when refreshStrumButtons runs.
void QFChordConfigurationComponent::clickStrumButton (QFDrawableButton& button, int mode)
{
    if (chordEngine == nullptr)
        return;
    // The direction that is on stays on: one of the three is always chosen.
    if (! button.getToggleState())
    {
        button.setToggleState (true, juce::dontSendNotification);
        return;
    }
    edit ([mode] (QFChordEngine& e) { e.setStrumOffsetMode (mode); });
}

void QFChordConfigurationComponent::bind (QFLayer& newLayer, QFChordEngine& engine)
{
    // The old engine must be left before the pointer is overwritten, or this component would stay
    // on its listener list. Binding the same engine again skips the removal but still refreshes.
    if (chordEngine != nullptr && chordEngine != &engine)
        chordEngine->listeners.remove (this);
    layer = &newLayer;
    chordEngine = &engine;
    engine.listeners.add (this);
    // Needs chordEngine to be set already, as the refresh returns at once on null.
    chordEngineChanged();
}

// Uses the engine to leave its list, so call it before the engine is destroyed. The controls keep
// showing their last values.
void QFChordConfigurationComponent::unbind()
{
    if (chordEngine == nullptr)
        return;
    chordEngine->listeners.remove (this);
    chordEngine = nullptr;
    layer = nullptr;
}

// Reads everything again rather than tracking which value changed. Boxes, sliders and buttons are
// set without notification; otherwise their handlers would treat the refresh as a user edit and
// record undo steps.
void QFChordConfigurationComponent::chordEngineChanged()
{
    if (chordEngine == nullptr)
        return;
    const auto& engine = *chordEngine;
    chordsSwitch.setSelected (engine.isEnabled());
    selectPosition (keyBox, engine.getKey());
    selectPosition (scaleBox, engine.getScale());
    selectPosition (chordTypeBox, engine.getChordType());
    octaveSelector.setSelectedIndex (engine.getOctaveOffset());
    inversionSelector.setSelectedIndex (engine.getInversion());
    velocityOffsetSlider.setValue (engine.getVelocityOffset(), juce::dontSendNotification);
    strumOffsetSlider.setValue (engine.getStrumOffset(), juce::dontSendNotification);
    bendSlider.setValue (engine.getBendAmount(), juce::dontSendNotification);
    refreshStrumButtons (engine.getStrumOffsetMode());
    refreshBend (engine.isBendEnabled());
}

// Lights the button whose constant equals the mode and darkens the others; a value that matches
// none of them leaves all three dark.
void QFChordConfigurationComponent::refreshStrumButtons (int mode)
{
    strumUpButton.setToggleState (mode == QFChordEngine::strumUp, juce::dontSendNotification);
    strumDownButton.setToggleState (mode == QFChordEngine::strumDown, juce::dontSendNotification);
    strumRandomButton.setToggleState (mode == QFChordEngine::strumRandom, juce::dontSendNotification);
}

// Turning the bend off disables and dims the amount slider but leaves its value, so the amount is
// still shown when the bend is turned on again.
void QFChordConfigurationComponent::refreshBend (bool bendEnabled)
{
    bendOnButton.setToggleState (bendEnabled, juce::dontSendNotification);
    bendOffButton.setToggleState (! bendEnabled, juce::dontSendNotification);
    bendSlider.setEnabled (bendEnabled);
    bendSlider.setAlpha (bendEnabled ? 1.0f : bendOffAlpha);
}

void QFChordConfigurationComponent::updateColours (juce::Colour layerColour)
{
    chordsSwitch.setHighlightColour (layerColour);
    octaveSelector.setHighlightColour (layerColour);
    inversionSelector.setHighlightColour (layerColour);
    // The colour is stored on each slider, not in the look they share.
    for (auto* slider : { &velocityOffsetSlider, &strumOffsetSlider, &bendSlider })
    {
        slider->setColour (juce::Slider::thumbColourId, layerColour);
        slider->repaint();
    }
}

void QFChordConfigurationComponent::paint (juce::Graphics& g)
{
    const auto height = (float) getHeight();
    g.setColour (QFColours::text);
    g.setFont (QFFonts::getSemiBoldFont (percentOf (height, labelFontPercent), labelKerning));
    const std::pair<const juce::Component*, const char*> labels[] = { { &octaveSelector, "OCTAVE" },
                                                                      { &inversionSelector, "INVERT" } };
    for (const auto& [selector, text] : labels)
    {
        const auto b = selector->getBounds();
        // Each label uses its selector's own rectangle, moved right and up by a share of the
        // selector's height. For a height of 32 that is 12 right and 28 up, so the text is centred
        // 12 pixels above the selector's top edge.
        const juce::Rectangle<int> area (b.getX() + truncatedPercentOf (b.getHeight(), 40.0f),
                                         b.getY() - truncatedPercentOf (b.getHeight(), 90.0f), b.getWidth(),
                                         b.getHeight());
        g.drawText (text, area, juce::Justification::centredLeft, false);
    }
}

// Works down the column with a cursor: y is the next free position and room the height left below
// it, and their sum stays equal to the component's height.
void QFChordConfigurationComponent::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const auto ofH = [height] (float percent) { return truncatedPercentOf (height, percent); };
    const auto ofW = [width] (float percent) { return truncatedPercentOf (width, percent); };
    const int left = ofW (10.0f);
    const int inner = std::max (width - 2 * left, 0);
    int room = height;
    int y = 0;
    // Never moves past the bottom edge: with 20 pixels left and 35 wanted, it moves 20, and the
    // rows after it get height 0.
    const auto advance = [&room, &y] (int wanted)
    {
        const int step = std::max (std::min (room, wanted), 0);
        y += step;
        room -= step;
    };
    // Only limits a height to the room left and consumes nothing, so each row is placed first and
    // then passed to advance.
    const auto row = [&room] (int wanted) { return std::max (std::min (room, wanted), 0); };

    advance (ofH (6.0f));
    const int switchInset = ofW (15.0f);
    chordsSwitch.setBounds (switchInset, y, std::max (width - 2 * switchInset, 0), row (ofH (5.5f)));
    advance (chordsSwitch.getHeight());

    advance (ofH (5.0f));
    const int boxRow = row (ofH (6.0f));
    // At a width of 305 the margin is 30 and the inner width 245; the key box takes 91, the gap 9
    // and the scale box the remaining 145.
    const int keyWidth = std::min (inner, ofW (30.0f));
    const int boxGap = std::min (inner - keyWidth, ofW (3.0f));
    keyBox.setBounds (left, y, keyWidth, boxRow);
    scaleBox.setBounds (left + keyWidth + boxGap, y, std::max (inner - keyWidth - boxGap, 0), boxRow);
    advance (boxRow);

    advance (ofH (1.0f));
    chordTypeBox.setBounds (left, y, inner, row (ofH (6.0f)));
    advance (chordTypeBox.getHeight());

    // This gap and the one above the inversion selector hold the labels drawn in paint. A label
    // rises 90% of a selector's height, about 5.4% of the component, so a smaller gap would push
    // it into the control above.
    advance (ofH (9.0f));
    octaveSelector.setBounds (left, y, inner, row (ofH (6.0f)));
    advance (octaveSelector.getHeight());

    advance (ofH (6.0f));
    inversionSelector.setBounds (left, y, inner, row (ofH (6.0f)));
    advance (inversionSelector.getHeight());

    // The rows so far use about 56.5% of the height; the sliders continue from the same cursor.
    layOutSliders (y, room);
}

// Takes the cursor by reference and goes on from where resized stopped, with the same margins. The
// sliders overlap on purpose, so some bounds here are not limited to the room left.
void QFChordConfigurationComponent::layOutSliders (int& y, int& room)
{
    const int width = getWidth();
    const int height = getHeight();
    const auto ofH = [height] (float percent) { return truncatedPercentOf (height, percent); };
    const auto ofW = [width] (float percent) { return truncatedPercentOf (width, percent); };
    const int left = ofW (10.0f);
    const int inner = std::max (width - 2 * left, 0);
    const auto advance = [&room, &y] (int wanted)
    {
        const int step = std::max (std::min (room, wanted), 0);
        y += step;
        room -= step;
    };
    const auto row = [&room] (int wanted) { return std::max (std::min (room, wanted), 0); };

    advance (ofH (4.0f));
    velocityOffsetSlider.setBounds (left, y, inner, std::max (ofH (11.0f), 0));

    // The strum slider overlaps the velocity slider's lower band, which its top blocker covers.
    advance (ofH (9.0f));
    // At a height of 810 the velocity slider is 89 tall but the cursor has moved only 72, which
    // leaves 17 pixels of overlap; this blocker covers the first 8.
    strumTopBlocker.setBounds (left, y, inner, std::max (ofH (1.0f), 0));
    strumOffsetSlider.setBounds (left, y, inner, row (ofH (11.0f)));

    // The button row starts 4% above the strum slider's bottom and is 5% tall, so it reaches about
    // 1% into the 2% gap before the bend slider.
    const int strumRowY = strumOffsetSlider.getBottom() - ofH (4.0f);
    const int strumRowHeight = std::max (ofH (5.0f), 0);
    strumBottomBlocker.setBounds (left, strumRowY, inner, strumRowHeight);
    int right = left + inner;
    int widthLeft = inner;
    // Placed from the right edge inwards, which makes the visible order up, down, random. With an
    // inner width of 245 and a height of 810, squares of 40 and gaps of 8 start at 205, 157 and
    // 109 from the left margin. In a narrow column the squares shrink instead of crossing that
    // margin.
    for (auto* button : { &strumRandomButton, &strumDownButton, &strumUpButton })
    {
        const int side = std::max (std::min (widthLeft, ofH (5.0f)), 0);
        right -= side;
        widthLeft -= side;
        button->setBounds (right, strumRowY, side, side);
        const int gap = std::max (std::min (widthLeft, ofH (1.0f)), 0);
        right -= gap;
        widthLeft -= gap;
    }

    advance (strumOffsetSlider.getHeight());
    advance (ofH (2.0f));
    bendSlider.setBounds (left, y, inner, row (ofH (11.0f)));

    // With enough room, the row starts about 3% above the slider's bottom and ends 1% below it. At
    // a height of 810 the slider is 89 tall and the row starts 89 + 8 - 32 = 65 below its top.
    const int bendRowY = bendSlider.getY() + row (ofH (1.0f)) + bendSlider.getHeight() - ofH (4.0f);
    const int bendRowHeight = std::max (ofH (4.0f), 0);
    const int bendX = left - ofW (2.0f);
    bendBlocker.setBounds (bendX, bendRowY, inner, bendRowHeight);
    // At a width of 305, ON is 30 wide, the gap 15 and OFF 30; each is cut to what the inner width
    // still allows.
    const int onWidth = std::min (inner, ofW (10.0f));
    bendOnButton.setBounds (bendX, bendRowY, onWidth, bendRowHeight);
    const int gap = std::max (std::min (inner - onWidth, ofW (5.0f)), 0);
    const int offWidth = std::max (std::min (inner - onWidth - gap, ofW (10.0f)), 0);
    bendOffButton.setBounds (bendX + onWidth + gap, bendRowY, offWidth, bendRowHeight);
}
