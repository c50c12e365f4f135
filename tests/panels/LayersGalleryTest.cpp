#include "panels/QFLayersPanel.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"

#include <gtest/gtest.h>

namespace
{
class LayersGallery : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    ~LayersGallery() override
    {
        panel.unbind();
        for (int i = 0; i < 4; ++i)
        {
            layer (i).enabled.setStoredTyped (true);
            layer (i).solo.setStoredTyped (false);
        }
    }

    QFLayersPanel panel { manager(), nullptr };
};

// The layers panel as the window shows it, painted for a person to look at: four strips, the
// second switched off, the third soloed, mapped sounds on three layers and two held notes.
TEST_F (LayersGallery, FourStripsOneOffOneSoloed)
{
    editor().setSize (1024, 768);
    const auto layout = QFEditor::layoutFor (1024, 768);
    host (panel, layout.layersPanel);
    layer (1).enabled.setStoredTyped (false);
    layer (2).solo.setStoredTyped (true);
    addSound (layer (0), 36, 60);
    addSound (layer (2), 48, 72);
    addSound (layer (3), 60, 96);
    panel.bind (live());
    panel.updateColours();
    for (auto& strip : panel.strips)
        for (int tick = 0; tick < 10; ++tick)
            strip->layerSwitch->timerCallback();
    manager().getMidiManager().keyboardState.noteOn (1, 60, 0.8f);
    manager().getMidiManager().keyboardState.noteOn (1, 67, 0.4f);
    panel.keyboardStrip->keyboard->timerCallback();

    const auto image = testsupport::snapshot (panel);
    EXPECT_TRUE (testsupport::writeGalleryImage (image, "panels", "layers-panel").existsAsFile());
    EXPECT_TRUE (testsupport::writeGallerySnapshot (*panel.keyboardStrip, "panels", "keyboard-strip").existsAsFile());
    EXPECT_TRUE (
        testsupport::writeGallerySnapshot (*panel.getStrip (0).header, "panels", "layer-header").existsAsFile());

    EXPECT_FALSE (testsupport::picturedTexts (panel, panel).isEmpty());
    EXPECT_EQ (testsupport::textsNotDrawn (image, panel, panel), juce::StringArray());

    // The switched-off strip shows nothing below its switch; a strip that is on shows its controls.
    const auto lowerHalf = [&panel = panel] (int index)
    {
        const auto strip = panel.getStrip (index).getBounds();
        return strip.withTrimmedTop (strip.getHeight() / 2);
    };
    EXPECT_EQ (testsupport::countPixelsUnlike (image, lowerHalf (1), juce::Colours::white, 60),
               lowerHalf (1).getWidth() * lowerHalf (1).getHeight());
    EXPECT_LT (testsupport::countPixelsUnlike (image, lowerHalf (0), juce::Colours::white, 60),
               lowerHalf (0).getWidth() * lowerHalf (0).getHeight());

    manager().getMidiManager().keyboardState.allNotesOff (0);
}
} // namespace
