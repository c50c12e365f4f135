/*
 * Keeps the preset bar, the editor state and the library page in step. Clicks flow outwards: they
 * change the browser visibility or the favourites, or call the library page directly. Changes flow
 * back through the listener callbacks, which set the buttons without notification so that no click
 * handler runs again. The buttons must exist before the bar registers as a listener, because the
 * callbacks use them unchecked.
 */
#include "panels/QFPresetController.h"

#include "browser/QFLibraryPanel.h"
#include "browser/QFPresetList.h"
#include "browser/QFSavePresetPanel.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "processor/QFManager.h"

namespace
{
constexpr float kerning = 0.1f;
constexpr float textXPercent = 6.16f;
constexpr float packTopPercent = 16.16f;
constexpr float packHeightPercent = 25.0f;
constexpr float presetTopPercent = 17.7f;
constexpr float presetHeightPercent = 26.9f;
constexpr float downAlpha = 0.2f;
} // namespace

//==================================================================================================
QFPresetController::PresetButton::PresetButton (QFLibraryManager& library)
    : juce::TextButton (juce::String()), libraryManager (&library)
{
}

juce::String QFPresetController::PresetButton::displayName (const juce::String& presetKey)
{
    const auto name = QFLibraryManager::getPresetName (presetKey);
    // A name of 35 characters becomes its first 30 plus "..", while one of 29 stays whole.
    if (name.length() >= maxNameLength)
        return name.substring (0, maxNameLength) + "..";
    return name.isEmpty() ? juce::String ("-") : name;
}

juce::String QFPresetController::PresetButton::getPackText() const
{
    // Read at paint time and not stored, so a pack change needs just a repaint. An index without a
    // pack gives an empty optional and falls to the fixed text.
    const auto pack = libraryManager->getPack (libraryManager->getLoadedPresetPackIndex());
    return pack.has_value() && pack->name.isNotEmpty() ? pack->name : juce::String (noPackText);
}

void QFPresetController::PresetButton::setPresetName (const juce::String& presetKey)
{
    const auto text = displayName (presetKey);
    // Compares the shown texts, not the keys, so two presets with equal display names cause no
    // repaint here. The pack line is refreshed by currentPackChanged.
    if (text == getButtonText())
        return;
    setButtonText (text);
    repaint();
}

void QFPresetController::PresetButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const int x = (int) (width * textXPercent / 100.0f);

    g.setColour (juce::Colour (packTextColour));
    g.setFont (QFFonts::getMediumFont (height * packHeightPercent / 100.0f, kerning));
    // The box is as tall as the button but starts lower, and the text hangs from its top: at a
    // height of 50 it begins at y 8 with a font height of 12.5.
    g.drawFittedText (getPackText(), x, (int) (height * packTopPercent / 100.0f), getWidth(), getHeight(),
                      juce::Justification::topLeft, 1);

    g.setColour (down ? QFColours::text.withAlpha (downAlpha) : QFColours::text);
    g.setFont (QFFonts::getMediumFont (height * presetHeightPercent / 100.0f, kerning));
    // Here the text is centred in the shifted box, which puts it below the pack line: at a height
    // of 50 the box starts at y 8 and the text's middle lies at 33.
    g.drawFittedText (getButtonText(), x, (int) (height * presetTopPercent / 100.0f), getWidth(), getHeight(),
                      juce::Justification::centredLeft, 1);
}

//==================================================================================================
QFPresetController::QFPresetController (QFManager& owner, QFLibraryPanel& library)
    : manager (owner), libraryManager (owner.getLibraryManager()), libraryPanel (library)
{
    nameButton = std::make_unique<PresetButton> (libraryManager);
    nameButton->setClickingTogglesState (true);
    addAndMakeVisible (*nameButton);
    // The arrows do not toggle and have a pressed image; the three buttons after them toggle and
    // have an on image instead.
    previousButton = makeImageButton ({ "pointer_left_off", "pointer_left_on", nullptr, false, 36, 0 });
    nextButton = makeImageButton ({ "pointer_right_off", "pointer_right_on", nullptr, false, 36, -5 });
    menuButton = makeImageButton ({ "menu_off", nullptr, "menu_on", true, 33, 0 });
    saveButton = makeImageButton ({ "save_off", nullptr, "save_on", true, 33, 0 });
    favouriteButton = makeImageButton ({ "fav_white", nullptr, "fav_on", true, 34, 0 });

    // The dialog's close button releases the save button too; the browser stays as it is. The page
    // and this bar can go in either order, so the handler checks that the bar is still there.
    libraryPanel.savePresetPanel->onCloseButtonClicked =
        [bar = juce::Component::SafePointer<QFPresetController> (this), &page = libraryPanel]
    {
        if (bar != nullptr)
            bar->closeSaveDialog();
        else
            page.showSavePresetPanel (false);
    };
    // Fetches what was set before the bar began to listen, since no callback will report it.
    nameButton->setPresetName (libraryManager.getLoadedPreset());
    updateFavourite();
    menuButton->setToggleState (manager.getEditorState().isBrowserVisible(), juce::dontSendNotification);
    installClickHandlers();

    // Registered last, when the buttons and their handlers are ready.
    manager.getEditorState().addListener (this);
    libraryManager.listeners.add (this);
}

QFPresetController::~QFPresetController()
{
    // Both lists hold a plain pointer to this bar, so it must leave them before its buttons go.
    libraryManager.listeners.remove (this);
    manager.getEditorState().removeListener (this);
}

std::unique_ptr<QFDrawableButton> QFPresetController::makeImageButton (const ImageButtonLook& look)
{
    auto button = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    button->drawBackground = false;
    // A null name leaves that image slot empty.
    const auto image = [] (const char* name) { return name != nullptr ? QFImages::getDrawable (name) : nullptr; };
    button->setImages (image (look.normal), nullptr, image (look.down), nullptr, image (look.on));
    button->setClickingTogglesState (look.toggles);
    button->imageInsetPercent = look.insetPercent;
    button->imageOffsetXPercent = look.offsetXPercent;
    addAndMakeVisible (*button);
    return button;
}

void QFPresetController::installClickHandlers()
{
    // JUCE flips a toggling button before it calls onClick, so the handlers read the new state.
    nameButton->onClick = [this] { followBrowserToggle (*nameButton); };
    menuButton->onClick = [this] { followBrowserToggle (*menuButton); };
    saveButton->onClick = [this]
    {
        // Save drives the browser as well: switched on, it shows the browser and then the dialog;
        // switched off, it hides the browser.
        followBrowserToggle (*saveButton);
        if (saveButton->getToggleState())
            libraryPanel.showSavePresetPanel (true);
    };
    previousButton->onClick = [this] { libraryPanel.presetList->selectAdjacentPreset (-1); };
    nextButton->onClick = [this] { libraryPanel.presetList->selectAdjacentPreset (1); };
    favouriteButton->onClick = [this]
    { libraryManager.setFavorite (libraryManager.getLoadedPreset(), favouriteButton->getToggleState()); };
}

void QFPresetController::followBrowserToggle (const juce::Button& button)
{
    auto& state = manager.getEditorState();
    // Three buttons share one flag, so it is written just when it differs. If the browser is
    // already open when save is switched on, both are true and the dialog alone is opened.
    if (button.getToggleState() != state.isBrowserVisible())
        state.setBrowserVisible (button.getToggleState());
}

//==================================================================================================
void QFPresetController::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // Fills from the right edge, with right as the free width left over. At width 1000 the buttons
    // take 95 each, from save at 905 down to previous at 525, and the name takes 518 from x 7. The
    // std::min keeps right from going below zero.
    int right = width;
    for (auto* button :
         { saveButton.get(), menuButton.get(), favouriteButton.get(), nextButton.get(), previousButton.get() })
    {
        const int w = std::min (right, (int) ((float) width * buttonWidthPercent / 100.0f));
        right -= w;
        button->setBounds (right, 0, w, height);
    }
    const int w = std::min (right, (int) ((float) width * nameWidthPercent / 100.0f));
    nameButton->setBounds (right - w, 0, w, height);
}

//==================================================================================================
void QFPresetController::syncBrowserToggles()
{
    const bool browser = manager.getEditorState().isBrowserVisible();
    nameButton->setToggleState (browser, juce::dontSendNotification);
    menuButton->setToggleState (browser, juce::dontSendNotification);
}

void QFPresetController::currentPanelChanged (QFEditorPanel)
{
    syncBrowserToggles();
    // Changing the panel while the browser is open ends a save in progress; with the browser
    // hidden the dialog is left alone.
    if (manager.getEditorState().isBrowserVisible())
        closeSaveDialog();
}

void QFPresetController::closeSaveDialog()
{
    // Must stay silent: a notification would run the save button's handler, which would find its
    // toggle off and hide the browser too.
    saveButton->setToggleState (false, juce::dontSendNotification);
    // Hiding the dialog also stops any audition and lays the library page out again.
    libraryPanel.showSavePresetPanel (false);
}

void QFPresetController::browserVisibilityChanged()
{
    syncBrowserToggles();
}

void QFPresetController::loadedPresetChanged (juce::String presetKey)
{
    nameButton->setPresetName (presetKey);
    // Uses the key it was handed, so it does not depend on the manager already returning the new
    // preset.
    favouriteButton->setToggleState (libraryManager.favorites.count (presetKey) > 0, juce::dontSendNotification);
}

void QFPresetController::favoritesChanged()
{
    updateFavourite();
}

void QFPresetController::updateFavourite()
{
    const bool favourite = libraryManager.favorites.count (libraryManager.getLoadedPreset()) > 0;
    favouriteButton->setToggleState (favourite, juce::dontSendNotification);
}

void QFPresetController::currentPackChanged()
{
    nameButton->repaint();
}
