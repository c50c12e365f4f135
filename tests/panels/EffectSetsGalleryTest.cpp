#include "core/QFColours.h"
#include "core/QFEffectVocabulary.h"
#include "library/QFLibraryManager.h"
#include "panels/QFLayerEffectsComponent.h"
#include "panels/QFMasterPanel.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace
{
using T = QFEffectType;

// Every effect type's controls as a layer's column of the effects page and as the master page
// show them in their selected slot, painted for a person to look at.
class EffectSetsGallery : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    static constexpr int strip = 1;

    EffectSetsGallery()
    {
        host (column, { 0, 0, 253, 482 });
        host (master, { 0, 0, 1014, 482 });
    }

    ~EffectSetsGallery() override
    {
        column.unbind();
        master.unbind();
    }

    /** Puts the type into slot 1 of the stack, selects that slot and binds the page afresh. */
    static void showInSlot (QFState& state, QFEffectsStack& stack, T type)
    {
        {
            const std::lock_guard<qfl::CheckedMutex> lock (state.getLock());
            stack.setEffectType (1, type);
        }
        stack.setSelectedSlot (1);
    }

    /** Pictures the page, writes it into the gallery and checks what every set must show: its
        titles, something drawn at each of its controls, and its sliders in the panel's colour. */
    juce::Image expectTheSetShows (juce::Component& page, QFEffectParameters& panel, T type, juce::Colour colour,
                                   const juce::String& name)
    {
        const auto image = testsupport::snapshot (page);
        EXPECT_TRUE (testsupport::writeGalleryImage (image, "panels", name).existsAsFile());
        EXPECT_EQ (panel.getShownType(), type);
        EXPECT_EQ (testsupport::textsNotDrawn (image, page, panel), juce::StringArray()) << "every title shows";

        const auto background = image.getPixelAt (panel.getX() + 1, panel.getBottom() - 2);
        for (auto* control : panel.getControls (type))
        {
            if (! control->isVisible())
                continue;
            const auto area = page.getLocalArea (control, control->getLocalBounds());
            EXPECT_GT (testsupport::countPixelsUnlike (image, area, background, 24), 20)
                << "control at " << area.toString() << " is drawn";
        }
        EXPECT_GT (sliderPixelsLike (image, page, panel, type, colour), 5) << "thumbs in " << colour.toString();
        return image;
    }

    /** How many pixels of the set's sliders are the colour: the thumbs and filled tracks take it. */
    static int sliderPixelsLike (const juce::Image& image, juce::Component& page, QFEffectParameters& panel, T type,
                                 juce::Colour colour)
    {
        int count = 0;
        for (auto* control : panel.getControls (type))
            if (auto* slider = dynamic_cast<juce::Slider*> (control); slider != nullptr && slider->isVisible())
                count += testsupport::countPixelsLike (image, page.getLocalArea (slider, slider->getLocalBounds()),
                                                       colour, 30);
        return count;
    }

    static std::vector<T> everySet()
    {
        return { T::reverb, T::delay, T::filter,     T::distortion, T::chorus, T::phaser,
                 T::lofi,   T::eq,    T::compressor, T::limiter,    T::noise };
    }

    static juce::String fileName (const char* page, T type)
    {
        return juce::String ("effect-set-") + page + "-"
               + juce::String (QFEffectVocabulary::getEffectTypeName ((int) type))
                     .toLowerCase()
                     .removeCharacters (" -");
    }

    QFLayerEffectsComponent column;
    QFMasterPanel master { manager() };
};

TEST_F (EffectSetsGallery, EverySetInALayerColumn)
{
    auto& stack = layer (strip).getEffects();
    const auto packColour = manager().getLibraryManager().getCurrentPackColour ((juce::uint8) strip);
    ASSERT_NE (packColour, juce::Colours::white) << "the probe tells the layer's colour from the master's";
    for (const auto type : everySet())
    {
        SCOPED_TRACE (QFEffectVocabulary::getEffectTypeName ((int) type));
        showInSlot (live(), stack, type);
        column.bind (live().getModulationManager(), layer (strip));
        column.toFront (false);
        expectTheSetShows (column, *column.effectParameters, type, packColour, fileName ("layer", type));
    }
}

TEST_F (EffectSetsGallery, EverySetOnTheMasterPage)
{
    auto& stack = live().getMasterEffects();
    const auto firstLayerColour = manager().getLibraryManager().getCurrentPackColour (0);
    for (const auto type : everySet())
    {
        SCOPED_TRACE (QFEffectVocabulary::getEffectTypeName ((int) type));
        showInSlot (live(), stack, type);
        master.bind (live());
        master.toFront (false);
        const auto image =
            expectTheSetShows (master, *master.effectParameters, type, juce::Colours::white, fileName ("master", type));
        EXPECT_EQ (sliderPixelsLike (image, master, *master.effectParameters, type, firstLayerColour), 0)
            << "no layer's colour on the master";
    }
}
} // namespace

namespace
{
/** The mean brightness (0..255) of the pixels of an area. */
float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    float sum = 0.0f;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x, ++count)
            sum += image.getPixelAt (x, y).getPerceivedBrightness() * 255.0f;
    return count > 0 ? sum / (float) count : 0.0f;
}
} // namespace

TEST_F (EffectSetsGallery, ASwitchedOffCompressorDimsItsMeterWithItsControls)
{
    auto& stack = layer (strip).getEffects();
    showInSlot (live(), stack, T::compressor);
    column.bind (live().getModulationManager(), layer (strip));
    column.toFront (false);
    auto& panel = *column.effectParameters;
    auto& meter = panel.getCompressorMeter();
    ASSERT_TRUE (meter.isVisible());
    const auto meterArea = column.getLocalArea (&meter, meter.getLocalBounds());
    const auto on = testsupport::snapshot (column);

    stack.setSlotEnabled (1, false);
    column.bind (live().getModulationManager(), layer (strip));
    const auto off = testsupport::snapshot (column);
    EXPECT_TRUE (testsupport::writeGalleryImage (off, "panels", "effect-set-layer-compressor-off").existsAsFile());

    // The dots are darker than the panel; dimmed, they come close to it.
    const auto background = meanBrightness (off, meterArea.withWidth (1).translated (-2, 0));
    const auto dotsOn = std::abs (meanBrightness (on, meterArea) - background);
    const auto dotsOff = std::abs (meanBrightness (off, meterArea) - background);
    ASSERT_GT (dotsOn, 1.0f) << "the meter's dots show";
    EXPECT_LT (dotsOff, dotsOn * 0.5f) << "the meter is dimmed like the controls";
    EXPECT_NEAR (static_cast<juce::Component&> (meter).getAlpha(),
                 panel.getControls (T::compressor).front()->getAlpha(), 0.005f);
}

TEST_F (EffectSetsGallery, ReverbPresetButtonsShowTheirLetterInTheTopLeftCorner)
{
    auto& stack = live().getMasterEffects();
    showInSlot (live(), stack, T::reverb);
    master.bind (live());
    master.toFront (false);
    const auto image = testsupport::snapshot (master);
    EXPECT_TRUE (testsupport::writeGalleryImage (image, "panels", "effect-set-master-reverb-letters").existsAsFile());

    const auto presets = master.effectParameters->getControls (T::reverb);
    for (int i = 0; i < 4; ++i)
    {
        auto& button = *presets[(size_t) i];
        const auto area = master.getLocalArea (&button, button.getLocalBounds());
        // The letter's box is the button moved up and left by about a third: its text lies in the
        // button's top-left quarter, which the preset's picture leaves free.
        const auto corner = area.withSize (area.getWidth() / 4, area.getHeight() / 4);
        const auto letterColour = i == 0 ? QFColours::text : QFColours::textDimmed;
        EXPECT_GT (testsupport::countPixelsLike (image, corner, letterColour, 40), 3)
            << "letter of preset " << i << " at " << corner.toString();
    }
}
