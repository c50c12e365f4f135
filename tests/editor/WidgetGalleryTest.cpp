// Pictures of the widget kit for a person to look at: every button, value box, slider and look in
// its states (normal, hover, pressed, disabled, on), at twice their size, in build/gallery/widgets/.

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFBoxSliderWithArrows.h"
#include "editor/QFBoxSliderWithTitle.h"
#include "editor/QFDefaultLAF.h"
#include "editor/QFDotSliderWithTransparntBackgroundLAF.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFDrawableButtonWithAlpha.h"
#include "editor/QFFontSizeSelector.h"
#include "editor/QFFonts.h"
#include "editor/QFHorizontalWithCentredThumbSliderLAF.h"
#include "editor/QFPlainButtonLAF.h"
#include "editor/QFSlider.h"
#include "editor/QFSliderComponent.h"
#include "editor/QFSliderProperties.h"
#include "editor/QFTextButton.h"
#include "editor/QFValueText.h"

#include "support/ComponentSnapshot.h"
#include "support/ScopedExtraFontHeight.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
namespace P = QFSliderProperties;

const juce::String area ("widgets");
// Sheets are laid out in unscaled units and painted at this factor. Code that looks up a pixel in
// a finished picture must multiply its position by it.
constexpr float scale = 2.0f;
// Cells begin to the right of the row labels and below the column names. In a sheet of 140 x 56
// cells, row 1, column 2 starts at x = 150 + 2 * 140 = 430 and y = 24 + 56 = 80.
constexpr int labelWidth = 150;
constexpr int headerHeight = 24;

/** A page of labelled rows and columns on the panel background, under the editor's look, with
    one widget centred in each cell. It owns the widgets and the looks they use. */
class Sheet : public juce::Component
{
public:
    Sheet (juce::StringArray columnNames, int cellWidth, int cellHeight)
        : columns (std::move (columnNames)), cellW (cellWidth), cellH (cellHeight)
    {
        // Children without a look of their own take their parent's, so this one call puts plain
        // framework widgets under the editor's look.
        setLookAndFeel (&editorLook);
    }

    // The order matters: widgets let go of their looks, then they are destroyed, and last the
    // sheet drops its own look. That look is a member and dies before the Component base, which
    // would otherwise be left pointing at it.
    ~Sheet() override
    {
        // The widgets go before the looks they are drawn with.
        for (auto* child : getChildren())
            child->setLookAndFeel (nullptr);
        widgets.clear();
        setLookAndFeel (nullptr);
    }

    // Takes over the widget, centres it in its cell and returns it under its real type, so the
    // caller can go on setting it up. The reference holds as long as the sheet does.
    template <typename Widget>
    Widget& place (int row, int column, std::unique_ptr<Widget> widget, juce::Point<int> size)
    {
        // Taken first, because the pointer is empty once release() has been called further down.
        auto& ref = *widget;
        // The sheet grows to the highest row used so far and never shrinks, so rows may be filled
        // in any order.
        rows = juce::jmax (rows, row + 1);
        // Seven columns of 140 give a width of 150 + 980 = 1130; with seven rows of 56 the height
        // is 24 + 392 = 416.
        setSize (labelWidth + (int) columns.size() * cellW, headerHeight + rows * cellH);
        const juce::Rectangle<int> cell (labelWidth + column * cellW, headerHeight + row * cellH, cellW, cellH);
        // A 120 x 36 widget in a 140 x 56 cell keeps 10 pixels free on each side.
        // expectEveryWidgetDrawn() needs such a margin, since it reads the cell's background near
        // its corner.
        ref.setBounds (cell.withSizeKeepingCentre (size.x, size.y));
        addAndMakeVisible (ref);
        // Cells point at the widget without owning it; the widgets list below does, and it lives
        // as long.
        cells.push_back ({ &ref, cell });
        // Ownership moves to a pointer to Component, whose virtual destructor deletes the real
        // type correctly.
        widgets.push_back (std::unique_ptr<juce::Component> (widget.release()));
        return ref;
    }

    // Rows must be labelled in rising order without gaps: StringArray::set() adds the text at the
    // end when the index lies beyond it, so a skipped row would receive the next row's label.
    void labelRow (int row, const juce::String& text) { rowLabels.set (row, text); }

    /** A row on another background than the panel's. */
    void colourRow (int row, juce::Colour colour) { rowColours[row] = colour; }

    // The sheet keeps the look until its widgets are gone. The reference stays good as more looks
    // are added, because the list moves pointers and not the looks themselves.
    template <typename Look>
    Look& makeLook()
    {
        auto look = std::make_unique<Look>();
        auto& ref = *look;
        looks.push_back (std::move (look));
        return ref;
    }

    // Paints what lies behind the widgets; JUCE draws the children afterwards, on top. Coloured
    // rows come before text and lines, so they cover neither.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (QFColours::panelBackground);
        for (const auto& [row, colour] : rowColours)
        {
            g.setColour (colour);
            // Starts at the label width, so the row's label stays on the panel background and can
            // be read.
            g.fillRect (labelWidth, headerHeight + row * cellH, getWidth() - labelWidth, cellH);
        }
        g.setColour (QFColours::textDimmed);
        g.setFont (QFFonts::getRegularFont (11.0f, 0.0f));
        for (int c = 0; c < columns.size(); ++c)
            g.drawText (columns[c], labelWidth + c * cellW, 0, cellW, headerHeight, juce::Justification::centred);
        for (int r = 0; r < rows; ++r)
            g.drawFittedText (rowLabels[r], 6, headerHeight + r * cellH, labelWidth - 10, cellH,
                              juce::Justification::centredLeft, 3);
        g.setColour (QFColours::outline);
        // Begins at row 1 because the lines go between rows, none above the first or below the
        // last.
        for (int r = 1; r < rows; ++r)
            g.drawHorizontalLine (headerHeight + r * cellH, 0.0f, (float) getWidth());
    }

    /** A placed widget and the cell it is centred in. */
    struct Cell
    {
        // Not owned. Inside this struct the name area below means the rectangle and hides the
        // folder name declared at the top.
        juce::Component* widget;
        juce::Rectangle<int> area;
    };
    // Public so that the check after painting can go through each placed widget.
    std::vector<Cell> cells;

    // Declared before the widget list, so it outlives the widgets that inherit it.
    QFDefaultLAF editorLook;

private:
    juce::StringArray columns;
    // Zero rows until the first place() call, which also gives the sheet its first size.
    int cellW, cellH, rows = 0;
    juce::StringArray rowLabels;
    std::map<int, juce::Colour> rowColours;
    std::vector<std::unique_ptr<juce::LookAndFeel>> looks;
    std::vector<std::unique_ptr<juce::Component>> widgets;
};

/** Every widget of the sheet drew something at its place: its box holds pixels unlike the
    background of its cell. */
void expectEveryWidgetDrawn (const Sheet& sheet, const juce::Image& picture, const juce::String& name)
{
    for (const auto& cell : sheet.cells)
    {
        // Reads one pixel two units inside the cell's corner: past the separating line along its
        // top edge and outside the centred widget. The cell at (150, 24) is sampled at pixel (304,
        // 52). Reading it for each cell makes the check work on coloured rows too.
        const auto background = picture.getPixelAt (juce::roundToInt ((float) (cell.area.getX() + 2) * scale),
                                                    juce::roundToInt ((float) (cell.area.getY() + 2) * scale));
        // A widget at (160, 34) of 120 x 36 covers the picture from (320, 68) with 240 x 72
        // pixels.
        const auto box = cell.widget->getBounds() * scale;
        // EXPECT and not ASSERT: a widget that drew nothing is reported, the others are still
        // checked, and the picture is written for a person to see.
        EXPECT_GT (testsupport::countPixelsUnlike (picture, box, background, 8), 20)
            << name << ": the widget at " << cell.widget->getBounds().toString() << " is drawn";
    }
}

juce::File writeSheet (Sheet& sheet, const juce::String& name)
{
    // Everything set on the widgets before this call counts, whatever the order against place(),
    // because painting happens here.
    const auto picture = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, scale);
    expectEveryWidgetDrawn (sheet, picture, name);
    return testsupport::writeGalleryImage (picture, area, name);
}

/** The button states of the columns, in order. */
struct ButtonState
{
    const char* name;
    juce::Button::ButtonState state;
    // Kept apart from the mouse state, so a button can be switched on while hovered or disabled.
    bool on, enabled;
};

// The order is the column order. stateNames() and buttonRow() both walk this table, so an added
// entry gives each button sheet a new column with its name.
const ButtonState buttonStates[] {
    { "normal", juce::Button::buttonNormal, false, true },
    { "hover", juce::Button::buttonOver, false, true },
    { "pressed", juce::Button::buttonDown, false, true },
    { "disabled", juce::Button::buttonNormal, false, false },
    { "on", juce::Button::buttonNormal, true, true },
    { "on + hover", juce::Button::buttonOver, true, true },
    { "on, disabled", juce::Button::buttonNormal, true, false },
};

juce::StringArray stateNames()
{
    juce::StringArray names;
    for (const auto& s : buttonStates)
        names.add (s.name);
    return names;
}

void applyState (juce::Button& button, const ButtonState& state)
{
    // No notification, so setting up the picture runs no click or toggle handlers.
    button.setToggleState (state.on, juce::dontSendNotification);
    button.setEnabled (state.enabled);
    // Comes last because JUCE works the mouse state out afresh when a button's enablement changes,
    // and a hover or pressed state set earlier could be lost.
    button.setState (state.state);
}

/** One row of a button made by make, in every state. */
template <typename Make>
void buttonRow (Sheet& sheet, int row, const juce::String& label, juce::Point<int> size, Make make)
{
    sheet.labelRow (row, label);
    for (int c = 0; c < (int) std::size (buttonStates); ++c)
    {
        // make() runs once per column, since a component can stand in one place only and each
        // column needs its own state.
        auto& button = sheet.place (row, c, make(), size);
        applyState (button, buttonStates[c]);
    }
}

std::unique_ptr<QFTextButton> textButton (const juce::String& text)
{
    auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    button->setButtonText (text);
    return button;
}

std::unique_ptr<QFDrawableButton> imageButton (const juce::String& image)
{
    auto button = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    // One name stands for a pair: "trash" takes trash_off and trash_on. The null entries give no
    // separate image for those states, so what differs there comes from the button's painting.
    button->setImages (QFImages::getDrawable (image + "_off"), nullptr, QFImages::getDrawable (image + "_on"), nullptr,
                       QFImages::getDrawable (image + "_on"));
    return button;
}

struct GalleryFixture : public ::testing::Test
{
    // Keeps the shared images loaded during the whole test, since the helpers above fetch
    // drawables by name from QFImages.
    std::shared_ptr<QFImages> images = QFImages::getOrCreateSharedInstance();
};
} // namespace

TEST_F (GalleryFixture, TextButtonsInEveryState)
{
    Sheet sheet (stateNames(), 140, 56);
    const juce::Point<int> size (120, 36);
    buttonRow (sheet, 0, "QFTextButton defaults", size, [] { return textButton ("PRESETS"); });
    buttonRow (sheet, 1, "outline, toggled text", size,
               []
               {
                   // A row shows one style across the seven states. The on text and on colours set
                   // here can be compared in the last three columns, where the button is toggled.
                   auto b = textButton ("OFF");
                   b->toggledText = "ON";
                   b->drawOutline = true;
                   b->outlineColourOn = QFColours::textDimmed;
                   return b;
               });
    buttonRow (sheet, 2, "ring look 10 %", size,
               []
               {
                   auto b = textButton ("LAYER 1");
                   b->ringWidthPercent = 10.0f;
                   b->fillColourOn = juce::Colour (0xffa14dff);
                   b->fillColourDown = juce::Colour (0xff655bfc);
                   return b;
               });
    buttonRow (sheet, 3, "icon, left text", size,
               []
               {
                   auto b = textButton ("SAVE");
                   b->showImage = true;
                   // Both images are given because the columns include toggled and untoggled
                   // buttons.
                   b->imageOff = QFImages::getDrawable ("save_off");
                   b->imageOn = QFImages::getDrawable ("save_on");
                   b->justification = juce::Justification::centredLeft;
                   b->textOffsetXPercent = 28.0f;
                   return b;
               });
    // On the dark background, where the hover background shows.
    sheet.colourRow (4, QFColours::darkBackground);
    buttonRow (sheet, 4, "toggle bar, hover background, no box (dark row)", size,
               []
               {
                   auto b = textButton ("MASTER");
                   b->showToggleBar = true;
                   b->hoverBackground = true;
                   b->drawBackground = false;
                   return b;
               });
    buttonRow (sheet, 5, "square, no pressed look, disabled fill", size,
               []
               {
                   auto b = textButton ("A");
                   b->squareBackground = true;
                   b->noPressedLook = true;
                   b->fillColourDisabled = QFColours::outline;
                   return b;
               });
    buttonRow (sheet, 6, "opaque background, top corners", size,
               []
               {
                   // Built here and not through textButton(), which passes a transparent colour to
                   // the constructor.
                   auto b = std::make_unique<QFTextButton> (QFColours::darkBackground);
                   b->setButtonText ("TAB");
                   // The lower corners become square while the upper ones keep their rounding, as
                   // on a tab that joins the area beneath it.
                   b->roundBottomLeft = b->roundBottomRight = false;
                   b->insetYPercent = 0.0f;
                   b->cornerPercent = 30.0f;
                   return b;
               });
    // The test itself can tell that something was drawn and that the file exists; whether it looks
    // right is for the person who opens the picture.
    EXPECT_TRUE (writeSheet (sheet, "text_buttons").existsAsFile());
}

TEST_F (GalleryFixture, DrawableButtonsInEveryState)
{
    Sheet sheet (stateNames(), 110, 70);
    const juce::Point<int> size (60, 50);
    buttonRow (sheet, 0, "QFDrawableButton defaults", size, [] { return imageButton ("settings"); });
    buttonRow (sheet, 1, "no box, image inset 20 %", size,
               []
               {
                   auto b = imageButton ("trash");
                   b->drawBackground = false;
                   b->imageInsetPercent = 20;
                   return b;
               });
    buttonRow (sheet, 2, "squareCircle background", size,
               []
               {
                   auto b = imageButton ("dice");
                   b->squareCircleBackground = true;
                   b->imageInsetPercent = 28;
                   return b;
               });
    buttonRow (sheet, 3, "caption under the image, hover overlay", size,
               []
               {
                   auto b = imageButton ("sine");
                   b->caption = "SINE";
                   // The image and the caption are shifted in opposite directions, -12 and 27, so
                   // they don't lie on each other.
                   b->imageOffsetYPercent = -12;
                   b->textOffsetYPercent = 27;
                   b->fontHeightPercent = 16.0f;
                   b->hoverOverlay = true;
                   return b;
               });
    buttonRow (sheet, 4, "ring look, outline", size,
               []
               {
                   auto b = imageButton ("fav");
                   b->ringWidthPercent = 8.0f;
                   b->drawOutline = true;
                   b->fillColourOn = QFColours::accentDark;
                   return b;
               });
    sheet.labelRow (5, "QFDrawableButtonWithAlpha");
    for (int c = 0; c < (int) std::size (buttonStates); ++c)
    {
        // The constructor takes a single image, so the differences between these columns come from
        // how the button paints it and not from a second drawable.
        auto& b =
            sheet.place (5, c, std::make_unique<QFDrawableButtonWithAlpha> (QFImages::getDrawable ("undo_on")), size);
        b.imageInsetPercent = 20;
        applyState (b, buttonStates[c]);
    }
    EXPECT_TRUE (writeSheet (sheet, "drawable_buttons").existsAsFile());
}

TEST_F (GalleryFixture, FrameworkButtonsUnderThePlainAndEditorLooks)
{
    Sheet sheet (stateNames(), 140, 56);
    // Owned by the sheet, which takes it off the buttons before it is destroyed. A look on the
    // stack below the sheet would die before them.
    auto& plain = sheet.makeLook<QFPlainButtonLAF>();
    plain.backgroundColour = QFColours::buttonFill;
    plain.backgroundColourOn = QFColours::panelBackground;
    const juce::Point<int> size (120, 36);
    // The look is captured by reference, which holds because buttonRow() runs the lambda before it
    // returns.
    buttonRow (sheet, 0, "juce::TextButton, QFPlainButtonLAF", size,
               [&plain]
               {
                   auto b = std::make_unique<juce::TextButton> ("OK");
                   b->setLookAndFeel (&plain);
                   return b;
               });
    // No look is set here, so these buttons fall back to the sheet's QFDefaultLAF.
    buttonRow (sheet, 1, "juce::TextButton, QFDefaultLAF", size,
               [] { return std::make_unique<juce::TextButton> ("CANCEL"); });
    EXPECT_TRUE (writeSheet (sheet, "framework_buttons").existsAsFile());
}

TEST_F (GalleryFixture, FontSizeSelectorAtEachSize)
{
    // Each row is painted while its setting holds, as the window is after a choice.
    std::vector<juce::Image> rows;
    // A separate sheet for each setting, painted inside the loop: painted after it, all three
    // would show whatever setting was in force then.
    for (int percent : { 0, 10, 20 })
    {
        // Declared before the sheet, so it still holds while the selectors are built, painted and
        // destroyed.
        const testsupport::ScopedExtraFontHeight setting (percent);
        Sheet sheet ({ "normal", "hover on +10%" }, 300, 60);
        sheet.labelRow (0, "extraFontHeight " + juce::String (percent));
        sheet.place (0, 0, std::make_unique<QFFontSizeSelector>(), { 270, 30 });
        auto& hovered = sheet.place (0, 1, std::make_unique<QFFontSizeSelector>(), { 270, 30 });
        // Index 1 is the +10% choice named in the column title. A forced state stands in for the
        // mouse.
        hovered.getButton (1).setState (juce::Button::buttonOver);
        rows.push_back (sheet.createComponentSnapshot (sheet.getLocalBounds(), true, scale));
    }
    // The three pictures have equal size, so the first one gives the measure. Each is (150 + 2 *
    // 300) * 2 = 1500 wide and (24 + 60) * 2 = 168 high, which makes a page of 1500 x 504.
    juce::Image page (juce::Image::ARGB, rows[0].getWidth(), (int) rows.size() * rows[0].getHeight(), true);
    {
        // The scope ends the drawing before the page is written to the file.
        juce::Graphics g (page);
        for (size_t i = 0; i < rows.size(); ++i)
            g.drawImageAt (rows[i], 0, (int) i * rows[0].getHeight());
    }
    EXPECT_TRUE (testsupport::writeGalleryImage (page, area, "font_size_selector").existsAsFile());
}

TEST_F (GalleryFixture, ComboBoxesAndTheirPopups)
{
    Sheet sheet ({ "normal", "hover", "disabled", "arrow on (open)" }, 220, 60);
    // The style is passed as a function because a row needs two looks: one for the first three
    // boxes and one with the arrow on for the last. Both get the same style.
    const auto addBoxes = [&sheet] (int row, const juce::String& label, std::function<void (QFComboBoxLAF&)> style)
    {
        auto& look = sheet.makeLook<QFComboBoxLAF>();
        style (look);
        sheet.labelRow (row, label);
        for (int c = 0; c < 4; ++c)
        {
            auto& box = sheet.place (row, c, std::make_unique<juce::ComboBox>(), { 200, 40 });
            box.setLookAndFeel (&look);
            // Ids run from 1 to 3, counted from the items already added. JUCE keeps id 0 for no
            // selection, so it can't belong to an item. Selecting id 2 below shows "Reverb".
            for (auto* name : { "Empty", "Reverb", "Delay" })
                box.addItem (name, box.getNumItems() + 1);
            box.setSelectedId (2, juce::dontSendNotification);
            box.setEnabled (c != 2);
            // Hover is shown here through the box's background colour and not through a mouse
            // state.
            if (c == 1)
                box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
        }
        // The open look: the popup's arrow.
        auto& openLook = sheet.makeLook<QFComboBoxLAF>();
        style (openLook);
        // Set after style(), so no row's style can switch it off again.
        openLook.arrowAlwaysOn = true;
        // place() adds children at the end, so the last child is the box of column 3. It had the
        // row's common look and now changes to the open one; the sheet owns both.
        sheet.getChildComponent (sheet.getNumChildComponents() - 1)->setLookAndFeel (&openLook);
    };
    addBoxes (0, "QFComboBoxLAF defaults", [] (QFComboBoxLAF&) {});
    addBoxes (1, "title \"TYPE\", text right",
              [] (QFComboBoxLAF& look)
              {
                  look.title = "TYPE";
                  look.textXPercent = 18.0f;
              });
    addBoxes (2, "square corners, no arrow",
              [] (QFComboBoxLAF& look)
              {
                  look.cornerPercent = 15.0f;
                  look.showArrow = false;
                  look.backgroundColour = QFColours::darkBackground;
              });
    EXPECT_TRUE (writeSheet (sheet, "combo_boxes").existsAsFile());
}

TEST_F (GalleryFixture, PopupMenuItemsOfBothLooks)
{
    // Drawn through the looks' own calls, as the framework's menu window draws them.
    QFComboBoxLAF combo;
    QFDefaultLAF editor;
    struct Item
    {
        const char* text;
        bool separator, active, highlighted, ticked;
    };
    // One item for each kind of drawing: plain, highlighted, ticked, disabled with the highlight
    // on it, a separator, and a plain item after the separator to show the spacing.
    const Item items[] { { "Empty", false, true, false, false }, { "Reverb", false, true, true, false },
                         { "Delay", false, true, false, true },  { "EQ", false, false, true, false },
                         { "", true, true, false, false },       { "Filter", false, true, false, false } };
    const int width = 220;
    // Two menus of 220 with 10 units before, between and after them make 470, doubled to 940
    // pixels.
    juce::Image image (juce::Image::ARGB, (2 * width + 30) * 2, 400 * 2, true);
    {
        juce::Graphics g (image);
        // From here on coordinates are in unscaled units, and text is drawn at the doubled size
        // and not enlarged from small pixels.
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillAll (QFColours::panelBackground);
        // Works in two passes, because the background must be painted first and its height depends
        // on all the item heights.
        const auto drawMenu = [&] (juce::LookAndFeel& look, int x)
        {
            int heights[std::size (items)];
            // Starts with the 20 units at the top that the arrow takes.
            int total = 20;
            for (size_t i = 0; i < std::size (items); ++i)
            {
                int w = 80;
                // The width and height are passed by reference. The height is kept, while the
                // width goes unused because the menu has a fixed one.
                look.getIdealPopupMenuItemSize (items[i].text, items[i].separator, 17, w, heights[i]);
                // Separators count as 10 here whatever height the look asked for. The drawing loop
                // applies the same rule, and the two must agree or the background would not fit
                // the items.
                total += items[i].separator ? 10 : heights[i];
            }
            // Brings the origin back when the menu is done; otherwise the second menu would start
            // from the first one's corner.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (x, 10);
            // The extra 50 holds the section header of 40 and 10 units below it.
            look.drawPopupMenuBackground (g, width, total + 50);
            look.drawPopupMenuUpDownArrow (g, width, 20, true);
            int y = 20;
            for (size_t i = 0; i < std::size (items); ++i)
            {
                const auto h = items[i].separator ? 10 : heights[i];
                // Keeps a colour, font or clip set by one item from reaching the next.
                juce::Graphics::ScopedSaveState itemState (g);
                look.drawPopupMenuItem (g, { 0, y, width, h }, items[i].separator, items[i].active,
                                        items[i].highlighted, items[i].ticked, false, items[i].text, {}, nullptr,
                                        nullptr);
                y += h;
            }
            // y now stands just below the last item.
            look.drawPopupMenuSectionHeader (g, { 0, y, width, 40 }, "MORE");
        };
        drawMenu (combo, 10);
        drawMenu (editor, width + 20);
    }
    EXPECT_TRUE (testsupport::writeGalleryImage (image, area, "popup_items").existsAsFile());
}

TEST_F (GalleryFixture, EditorLookOfFrameworkWidgets)
{
    QFDefaultLAF look;
    juce::Image image (juce::Image::ARGB, 640 * 2, 300 * 2, true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillAll (QFColours::panelBackground);

        // Tooltip, at its own size.
        const juce::String tip ("Drag up or down to change the value; double-click to type it");
        // The look chooses the size and place of the tip from its text, a mouse position and the
        // area it must stay in. The drawing then uses exactly that rectangle.
        const auto tipBounds = look.getTooltipBounds (tip, { 20, 10 }, { 0, 0, 640, 300 });
        {
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (tipBounds.getPosition());
            look.drawTooltip (g, tip, tipBounds.getWidth(), tipBounds.getHeight());
        }

        // Scroll bars: vertical 8 x 120 and horizontal 160 x 8.
        juce::ScrollBar vertical (true), horizontal (false);
        {
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (20, 100);
            look.drawScrollbar (g, vertical, 0, 0, 8, 120, true, 30, 40, false, false);
            // setOrigin() adds to the current origin, so this bar lies at (50, 100), to the right
            // of the vertical one.
            g.setOrigin (30, 0);
            look.drawScrollbar (g, horizontal, 0, 0, 160, 8, false, 50, 60, false, false);
        }

        // Text editor background and corner resizer.
        juce::TextEditor editor;
        editor.setLookAndFeel (&look);
        {
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (60, 130);
            look.fillTextEditorBackground (g, 200, 32, editor);
            // Relative again: 60 + 220 puts the resizer at x = 280, 20 units to the right of the
            // 200 wide editor background.
            g.setOrigin (220, 0);
            look.drawCornerResizer (g, 24, 24, false, false);
        }
        editor.setLookAndFeel (nullptr);

        // Title bars of an inactive window, centred and left.
        juce::DocumentWindow window ("Plinkmoor", juce::Colours::black, 0, false);
        {
            juce::Graphics::ScopedSaveState s (g);
            // The title bar fills its whole clip region, as the window's title bar component clips it.
            g.setOrigin (60, 190);
            g.reduceClipRegion (0, 0, 300, 26);
            // The title may use the full width from 0 to 300, and the final false asks for centred
            // text.
            look.drawDocumentWindowTitleBar (window, g, 300, 26, 0, 300, nullptr, false);
        }
        {
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (60, 226);
            g.reduceClipRegion (0, 0, 300, 26);
            // Here the title has x 40 to 240 of the bar, and true puts its text at the left of
            // that space.
            look.drawDocumentWindowTitleBar (window, g, 300, 26, 40, 200, nullptr, true);
        }

        // A call-out box's outline.
        juce::Component parent;
        parent.setSize (640, 300);
        juce::Label content;
        content.setSize (160, 60);
        juce::CallOutBox box (content, { 490, 100, 20, 10 }, &parent);
        juce::Path callOut;
        // The body is 200 x 100 at (400, 150). The arrow's tip at (500, 115) lies above the middle
        // of its top edge, 35 units up; the second rectangle limits how far the bubble may reach.
        callOut.addBubble ({ 400.0f, 150.0f, 200.0f, 100.0f }, { 380.0f, 110.0f, 240.0f, 150.0f }, { 500.0f, 115.0f },
                           8.0f, 20.0f);
        // An empty image, so the look finds no earlier drawing to reuse and has to paint the
        // outline.
        juce::Image cache;
        juce::Graphics::ScopedSaveState s (g);
        look.drawCallOutBoxBackground (box, g, callOut, cache);
    }
    EXPECT_TRUE (testsupport::writeGalleryImage (image, area, "editor_look").existsAsFile());
}

TEST_F (GalleryFixture, ValueBoxesInEveryState)
{
    Sheet sheet ({ "normal", "hover", "disabled", "typing" }, 230, 60);
    // Splits a row into make, which builds a box with its style, and state, which receives the box
    // with its column number after it has been placed and sized.
    const auto boxRow = [&sheet] (int row, const juce::String& label,
                                  std::function<std::unique_ptr<juce::Component>()> make,
                                  std::function<void (juce::Component&, int)> state)
    {
        sheet.labelRow (row, label);
        for (int c = 0; c < 4; ++c)
            state (sheet.place (row, c, make(), { 210, 40 }), c);
    };
    const auto titledState = [] (juce::Component& c, int column)
    {
        // The row helper passes plain components, so the type is recovered here. A cast of a
        // reference throws on a wrong type, which fails the test at this spot.
        auto& box = dynamic_cast<QFBoxSliderWithTitle&> (c);
        box.slider.setValue (64.0);
        box.setEnabled (column != 2);
        // Opens the editor after the value is set, so the editor starts with that value's text.
        if (column == 3)
            box.slider.showTextBox();
    };
    boxRow (
        0, "QFBoxSliderWithTitle", [] { return std::make_unique<QFBoxSliderWithTitle> ("VOLUME"); }, titledState);
    boxRow (
        1, "QFBoxSliderWithArrows, title",
        []
        {
            auto box = std::make_unique<QFBoxSliderWithArrows> (false);
            box->title = "OCTAVE";
            box->titleXPercent = 22.0f;
            box->drawBackground = true;
            return box;
        },
        [] (juce::Component& c, int column)
        {
            auto& box = dynamic_cast<QFBoxSliderWithArrows&> (c);
            box.slider->setValue (12.0);
            box.setEnabled (column != 2);
            // The hover column puts the right arrow in its hover state, since the box is made of
            // separate buttons and has no mouse over it here.
            if (column == 1)
                box.rightButton->setState (juce::Button::buttonOver);
            if (column == 3)
                box.slider->showTextBox();
        });
    boxRow (
        2, "QFBoxSliderWithArrows, note mode",
        []
        {
            auto box = std::make_unique<QFBoxSliderWithArrows> (true);
            box->drawBackground = true;
            // Must come before the value is set: the box starts with 1 to 32, which would hold
            // back 60 and 127 at 32.
            box->slider->setRange (0.0, 127.0, 1.0);
            return box;
        },
        [] (juce::Component& c, int column)
        {
            auto& box = dynamic_cast<QFBoxSliderWithArrows&> (c);
            // 127 reads as G8 and 60 as C3, so the row shows the highest note name as well as the
            // middle one.
            box.slider->setValue (column == 1 ? 127.0 : 60.0);
            box.setEnabled (column != 2);
            if (column == 1)
                box.leftButton->setState (juce::Button::buttonDown);
            if (column == 3)
                box.slider->showTextBox();
        });

    // The value box look's extras on a plain framework slider.
    auto& extras = sheet.makeLook<QFStepperSliderLAF>();
    extras.drawBackground = true;
    extras.showHzLabel = true;
    extras.justification = juce::Justification::centredLeft;
    extras.drawEditingBackground = true;
    extras.editingBackgroundColour = QFColours::panelBackground;
    // A second look for one column of the same row, so the two styles stand side by side.
    auto& circle = sheet.makeLook<QFStepperSliderLAF>();
    circle.drawSquareCircle = true;
    circle.squareCircleInsetPercent = 10.0f;
    circle.fontHeightPercent = 40.0f;
    boxRow (
        3, "QFStepperSliderLAF: box + Hz; squareCircle",
        [] { return std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::TextBoxLeft); },
        [&extras, &circle] (juce::Component& c, int column)
        {
            auto& slider = dynamic_cast<juce::Slider&> (c);
            // The range is set first, because 440 would be cut to the top of a new slider's
            // default range.
            slider.setRange (20.0, 20000.0, 1.0);
            slider.setValue (440.0);
            slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
            // The hover column is used for the square circle style; the three others show the box
            // with its Hz label.
            slider.setLookAndFeel (column == 1 ? &circle : &extras);
            // setSize() keeps the top left corner, so the circle stands at the left of its cell.
            // The drawn check reads the widget's bounds after this and so measures the smaller
            // box.
            if (column == 1)
                slider.setSize (40, 40);
            slider.setEnabled (column != 2);
            if (column == 3)
                slider.showTextBox();
        });
    EXPECT_TRUE (writeSheet (sheet, "value_boxes").existsAsFile());
}

TEST_F (GalleryFixture, SlidersOfEveryLook)
{
    Sheet sheet ({ "minimum", "middle", "maximum", "modulated", "disabled" }, 240, 60);
    // Rows share these looks, so a change to one look's fields shows in each row that uses it.
    auto& horizontal = sheet.makeLook<QFHorizontalSliderLAF>();
    auto& pan = sheet.makeLook<QFHorizontalWithCentredThumbSliderLAF>();
    auto& centreFill = sheet.makeLook<QFHorizontalWithCentredThumbSliderLAF>();
    centreFill.formatAsPan = false;
    centreFill.fillFromCentre = true;
    auto& dot = sheet.makeLook<QFDotSliderWithTransparntBackgroundLAF>();
    auto& volume = sheet.makeLook<QFHorizontalSliderLAF>();
    volume.modulationDotYPercent = 66.6f;

    // One entry per column. The last two are equal, so the modulated and the disabled slider
    // differ from each other by their state and not by their position.
    const double positions[] { 0.0, 0.37, 1.0, 0.6, 0.6 };
    // Each row states its look, the low end of its range and a style function; the high end is 1
    // for all of them.
    const auto sliderRow = [&] (int row, const juce::String& label, juce::LookAndFeel& look, double minimum,
                                std::function<void (QFSlider&)> style, bool horizontalStyle = false)
    {
        sheet.labelRow (row, label);
        for (int c = 0; c < 5; ++c)
        {
            auto& slider = sheet.place (row, c, std::make_unique<QFSlider> ("CUTOFF", horizontalStyle), { 220, 44 });
            slider.setLookAndFeel (&look);
            slider.setRange (minimum, 1.0);
            // Turns a share of the way into a value: with a minimum of -1, 0.37 becomes -1 + 0.37
            // * 2 = -0.26, left of the centre, while with a minimum of 0 it stays 0.37.
            slider.setValue (minimum + positions[c] * (1.0 - minimum));
            // The remainder keeps the index within 0 to 3, so row 4 starts again with the first
            // layer colour.
            slider.setColour (juce::Slider::thumbColourId, QFColours::getLayerColour (row % 4));
            style (slider);
            if (c == 3)
            {
                // Modulation reaches the look through the component's properties and not through a
                // setter of the slider. Two values are given, so more than one mark can be seen.
                slider.getProperties().set (P::modulationValues, juce::Array<juce::var> { 0.2, 0.8 });
                slider.getProperties().set (P::modulationAmount, 0.4);
            }
            slider.setEnabled (c != 4);
        }
    };
    sliderRow (0, "QFHorizontalSliderLAF, percent", horizontal, 0.0, [] (QFSlider&) {});
    // The unit is a property as well, stored as a number. A row that sets none shows what the look
    // does by default.
    sliderRow (1, "decibels", horizontal, 0.0,
               [] (QFSlider& s) { s.getProperties().set (P::unitType, (int) QFUnitType::decibels); });
    sliderRow (2, "lo-fi: OFF at the top", horizontal, 0.0,
               [] (QFSlider& s) { s.getProperties().set (P::effectType, 8); });
    sliderRow (3, "centred thumb, pan", pan, -1.0, [] (QFSlider& s) { s.setTitle ("PAN"); });
    sliderRow (4, "centred thumb, fill from centre", centreFill, -1.0, [] (QFSlider& s) { s.setTitle ("DETUNE"); });
    sliderRow (5, "dot, transparent", dot, 0.0, [] (QFSlider&) {});
    // This row repeats row 0's look and range with the slider's other style, so the two can be
    // compared directly.
    sliderRow (
        6, "LinearHorizontal style: thumb indent", horizontal, 0.0, [] (QFSlider&) {}, true);

    sheet.labelRow (7, "QFSliderComponent (volume)");
    for (int c = 0; c < 5; ++c)
    {
        // The look goes in as a pointer which the component does not own. The sheet destroys its
        // widgets before its looks, so the pointer holds for the component's whole life.
        auto& component = sheet.place (7, c, std::make_unique<QFSliderComponent> ("VOLUME", &volume), { 220, 44 });
        component.slider.setRange (0.0, 1.0);
        component.slider.setValue (positions[c]);
        component.slider.setColour (juce::Slider::thumbColourId, QFColours::getLayerColour (1));
        if (c == 3)
        {
            // This component has setters for its modulation, where the plain sliders above needed
            // properties. The control value is set together with the permission to draw it, in
            // this column alone.
            component.setModulationValues ({ 0.25f, 0.9f });
            component.setCanDrawControl (true);
            component.setControlValue (0.8f);
        }
        // Disabling the component also disables its inner slider, because a JUCE child counts as
        // enabled only while its parents are.
        component.setEnabled (c != 4);
    }
    EXPECT_TRUE (writeSheet (sheet, "sliders").existsAsFile());
}
