// A picture of the shared panel widgets for a person to look at, in build/gallery/panelwidgets/:
// the penta and voice-mode selectors at rest and mid-slide, the filter types, the noise stepper,
// every unit text on a slider, and the layer and master meters at several levels.

#include "core/QFImages.h"
#include "core/QFMusicalVocabulary.h"
#include "editor/QFFilterTypeSelector.h"
#include "editor/QFHorizontalSliderLAF.h"
#include "editor/QFNoiseTypeSelector.h"
#include "editor/QFPentaSelector.h"
#include "editor/QFSlider.h"
#include "editor/QFSliderProperties.h"
#include "editor/QFValueText.h"
#include "editor/QFVoiceModeSelector.h"
#include "soundeditor/QFMeter.h"
#include "soundeditor/QFMeterMaster.h"

#include "support/ComponentSnapshot.h"
#include "support/MouseEvents.h"
#include "support/RenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The pitch of the sheet's grid. A widget sits 10 pixels in from its cell's corner, so column 2,
// row 1 begins at (530, 54).
constexpr int rowHeight = 44;
constexpr int cellWidth = 260;
// Used by both meter rows and by the checks, which pick columns by index: 1 is -30 dB, 2 is -6 dB
// and 4 is +6 dB. A change of order here has to be carried over to them.
const float levels[] { -70.0f, -30.0f, -6.0f, 0.0f, 6.0f };

float gainOf (float decibels)
{
    return std::pow (10.0f, decibels / 20.0f);
}

// Owns its widgets and paints a plain background for the pixel checks to compare against. The
// widgets are direct children, so their bounds can be used as they are to find them in the sheet's
// picture.
class Sheet : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (QFColours::panelBackground); }

    // Places and shows a widget, takes it over, and hands back a reference of its own type. The
    // vector stores it as a plain component, so the reference is taken before the move; it stays
    // valid while the sheet lives, because a growing vector moves only the pointers.
    template <typename Widget>
    Widget& add (std::unique_ptr<Widget> widget, int column, int row, int width = cellWidth - 20, int height = 30)
    {
        widget->setBounds (10 + column * cellWidth, 10 + row * rowHeight, width, height);
        addAndMakeVisible (*widget);
        auto& added = *widget;
        owned.push_back (std::move (widget));
        return added;
    }

    // Members go before the base class, so the widgets leave a parent component that still exists.
    std::vector<std::unique_ptr<juce::Component>> owned;
};
} // namespace

// Builds the whole sheet, takes one picture, writes it and probes it. The real presses come last
// because they need a display; without one the picture has still been written and checked.
TEST (PanelWidgetsGallery, SelectorsUnitTextsAndMeters)
{
    // Declared before the sheet, so that it is held until the widgets are gone.
    const auto images = QFImages::getOrCreateSharedInstance();
    testsupport::RenderFixture fixture;
    Sheet sheet;
    sheet.setSize (5 * cellWidth + 20, 12 * rowHeight);
    const juce::Colour pack { 0xff4df69b };

    // Row 0: pentas at rest (0) and mid-slide (0 -> 4, five ticks), voice modes likewise.
    auto& pentaRest = sheet.add (std::make_unique<QFPentaSelector> (QFMusicalVocabulary::transposeNames), 0, 0);
    pentaRest.setHighlightColour (pack);
    pentaRest.setSelectedIndex (0);
    auto& pentaSliding = sheet.add (std::make_unique<QFPentaSelector> (QFMusicalVocabulary::octaveNames), 1, 0);
    pentaSliding.setHighlightColour (pack);
    pentaSliding.setSelectedIndex (4);
    // Five ticks leave the highlight between buttons 1 and 3. The checks below depend on this, so
    // another slide speed needs another count.
    for (int tick = 0; tick < 5; ++tick)
        pentaSliding.stepSlide();
    auto& voiceRest = sheet.add (std::make_unique<QFVoiceModeSelector>(), 2, 0);
    voiceRest.setSelectedIndex (2);
    // Stepped by hand until it stands still, so that the picture doesn't depend on a timer.
    voiceRest.stepSlide();
    while (voiceRest.isSliding())
        voiceRest.stepSlide();
    auto& voiceSliding = sheet.add (std::make_unique<QFVoiceModeSelector>(), 3, 0);
    voiceSliding.setSelectedIndex (2);
    for (int tick = 0; tick < 4; ++tick)
        voiceSliding.stepSlide();

    // Row 1: the three filter types (a layer's, faint) and a noise stepper.
    for (int type = 0; type < QFFilterTypeSelector::numTypes; ++type)
    {
        auto& filter = sheet.add (std::make_unique<QFFilterTypeSelector>(), type, 1);
        filter.highlightColour = pack;
        for (int b = 0; b < 3; ++b)
            filter.getButton (b).textColourOn = pack;
        filter.getButton (type).setToggleState (true, juce::dontSendNotification);
        filter.setBounds (filter.getBounds()); // jumps to the type
        // JUCE calls resized only when the size changes, and the bounds set above are the old
        // ones, so the layout is asked for outright.
        filter.resized();
    }
    auto& noise = sheet.add (std::make_unique<QFNoiseTypeSelector>(), 3, 1);
    // Starts at 6 so that one press of the right arrow at the end of the test reports 7.
    noise.setType (6);

    // Rows 2-4: a slider per unit text.
    QFHorizontalSliderLAF look;
    const struct
    {
        QFUnitType unit;
        double minimum, maximum, value;
        // Gives the slider the lofi effect type. Entry 8 has it, and its value 33, the top of its
        // range, must read OFF; entry 7 is a plain number.
        bool lofi;
    } units[] {
        { QFUnitType::percent, 0.0, 1.0, 0.42, false },     { QFUnitType::milliseconds, 0.0, 2000.0, 250.0, false },
        { QFUnitType::decibels, 0.0, 1.0, 0.0, false },     { QFUnitType::hertz, 20.0, 20000.0, 440.0, false },
        { QFUnitType::rateHertz, 0.0, 100.0, 0.5, false },  { QFUnitType::rateHertz, 0.0, 100.0, 5.0, false },
        { QFUnitType::rateHertz, 0.0, 100.0, 50.0, false }, { QFUnitType::number, 0.0, 33.0, 7.0, false },
        { QFUnitType::number, 0.0, 33.0, 33.0, true },      { QFUnitType::noteLength, 0.0, 20.0, 7.0, false },
        { QFUnitType::ratio, 1.0, 20.0, 4.0, false }
    };
    std::vector<QFSlider*> sliders;
    for (size_t i = 0; i < std::size (units); ++i)
    {
        const auto& u = units[i];
        // Four sliders to a row from row 2 on: entry 4 opens row 3, and entry 10 lands in column 2
        // of row 4.
        auto& slider =
            sheet.add (std::make_unique<QFSlider> ("VALUE", true), (int) i % 4, 2 + (int) i / 4, cellWidth - 20, 40);
        slider.setLookAndFeel (&look);
        // The range comes first because setValue limits the value to the range in force.
        slider.setRange (u.minimum, u.maximum);
        slider.setValue (u.value, juce::dontSendNotification);
        slider.setColour (juce::Slider::thumbColourId, pack);
        QFSliderProperties::setUnitType (slider, (int) u.unit);
        if (u.lofi)
            QFSliderProperties::setEffectType (slider, (int) QFEffectType::lofi);
        sliders.push_back (&slider);
    }

    // Rows 5-6: layer meters and master meters at the five levels.
    std::vector<QFMeter*> layerMeters;
    for (int i = 0; i < 5; ++i)
    {
        auto& meter = sheet.add (std::make_unique<QFMeter>(), i, 5, 228, 6);
        meter.colour = QFColours::buttonFill;
        const auto gain = gainOf (levels[i]);
        // Captured by value, since the meter keeps the lambda after this pass of the loop has
        // ended.
        meter.setSources ([gain] { return gain; }, {});
        meter.refresh();
        layerMeters.push_back (&meter);
    }
    std::vector<std::unique_ptr<QFMeterMaster>> masters;
    for (int i = 0; i < 5; ++i)
    {
        // One layer reaches full scale at most: +6 dB is two layers at full scale.
        const bool twoLayers = gainOf (levels[i]) > 1.0f;
        // For +6 dB the state starts with 1.0, and layer 1 adds the rest, 1.995 - 1.0 = 0.995.
        auto state = fixture.makeState (twoLayers ? 1.0f : gainOf (levels[i]));
        if (twoLayers)
            fixture.playConstant (*state, 1, gainOf (levels[i]) - 1.0f);
        fixture.model().setState (std::move (state));
        fixture.renderSamples (8192);
        // Drops the peaks of the swap and its fade, so that the next 1024 samples alone set the
        // level.
        fixture.model().takePeaks();
        fixture.renderSamples (1024);
        auto& master = sheet.add (std::make_unique<QFMeterMaster> (&fixture.model()), i, 6, 240, 40);
        // The five meters share one model, so each has to take its peaks before the next state is
        // rendered.
        master.refresh();
    }

    const auto picture = testsupport::snapshot (sheet);
    ASSERT_TRUE (testsupport::writeGalleryImage (picture, "panelwidgets", "panel-widgets").existsAsFile());

    // The highlights stand where the slides put them.
    const auto highlightAt = [&] (QFSegmentedSelector& selector, int centre, juce::Colour colour)
    {
        const auto p = selector.getPosition();
        return testsupport::countPixelsLike (picture, { p.x + centre - 4, p.y + 12, 8, 6 },
                                             QFColours::textEditorBackground.interpolatedWith (colour, 76.0f / 255.0f),
                                             12);
    };
    EXPECT_GT (highlightAt (pentaRest, pentaRest.getButtonCentre (0) - 12, pack), 10);
    EXPECT_EQ (highlightAt (pentaRest, pentaRest.getButtonCentre (4) - 12, pack), 0);
    EXPECT_GT (highlightAt (pentaSliding, pentaSliding.getHighlightCentre() - 16, pack), 10) << "mid-slide";
    EXPECT_GT (pentaSliding.getHighlightCentre(), pentaSliding.getButtonCentre (1));
    EXPECT_LT (pentaSliding.getHighlightCentre(), pentaSliding.getButtonCentre (3));
    EXPECT_GT (highlightAt (voiceRest, voiceRest.getButtonCentre (2) - 16, juce::Colours::white), 10);

    // Each slider shows its value text in the text colour at its top right.
    for (auto* slider : sliders)
    {
        const auto b = slider->getBounds();
        // Looks at a strip of 66 by 14 pixels; more than 5 of them unlike the plain background
        // count as text.
        EXPECT_GT (testsupport::countPixelsUnlike (picture, { b.getRight() - 70, b.getY(), 66, 14 },
                                                   QFColours::panelBackground, 60),
                   5)
            << look.formatValueText (*slider);
    }
    EXPECT_EQ (look.formatValueText (*sliders[8]), "OFF");

    // Layer meters: dots up to the level white; master meters: the dot at -6 dB (20) orange.
    for (int i = 0; i < 5; ++i)
    {
        const auto b = layerMeters[(size_t) i]->getBounds();
        const auto lit = juce::jlimit (0, QFMeter::numDots, QFMeter::litDots (levels[i]));
        const auto dotWidth = (float) b.getWidth() / (float) QFMeter::numDots;
        const auto whiteDots = testsupport::countPixelsLike (picture, b, juce::Colours::white, 30);
        // This counts pixels and not dots, so it is only a lower bound: 3 lit dots must give at
        // least 4 white pixels.
        EXPECT_GT (whiteDots, lit) << levels[i];
        if (lit < QFMeter::numDots)
        {
            // Nothing white may follow the last lit dot. A dot is 228 / 38 = 6 pixels wide, so
            // with 23 lit the search starts 138 pixels in.
            EXPECT_EQ (testsupport::countPixelsLike (picture,
                                                     b.withTrimmedLeft ((int) std::ceil ((float) lit * dotWidth)),
                                                     juce::Colours::white, 30),
                       0)
                << levels[i];
        }
    }
    // Repeats the rectangle that add gave the master meter of this column; the two must change
    // together.
    const auto orangeAt = [&] (int column)
    {
        return testsupport::countPixelsLike (picture, { 10 + column * cellWidth, 10 + 6 * rowHeight, 240, 40 },
                                             juce::Colour (QFMeterMaster::warningColour), 20);
    };
    EXPECT_EQ (orangeAt (1), 0) << "-30 dB lights no warning dot";
    EXPECT_GT (orangeAt (2), 0) << "-6 dB lights dot 20";
    EXPECT_GT (orangeAt (4), 0) << "+6 dB, two layers at full scale, lights the warning dots";

    // Real presses at real places: a penta press reports its button, the noise arrow steps.
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";
    std::vector<int> pressed;
    pentaRest.onChange = [&] (int index) { pressed.push_back (index); };
    int noiseType = -1;
    noise.onTypeChanged = [&] (int type) { noiseType = type; };
    testsupport::DesktopWindow window (sheet);
    window.clickOn (pentaRest.getButton (3));
    // A right press on button 1 must report nothing, so the list below holds only the 3 of the
    // left press.
    window.click (pentaRest.getBounds().getTopLeft() + pentaRest.getButton (1).getBounds().getCentre(),
                  juce::ModifierKeys::rightButtonModifier);
    window.clickOn (noise.getRightArrow());
    EXPECT_EQ (pressed, std::vector<int> { 3 });
    EXPECT_EQ (noiseType, 7);
}
