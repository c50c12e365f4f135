#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The information overlay: product name and version, two lines of help, six links to the web
    pages of Quillfen, the credits and the notice line. The window shows it over the pages while
    the editor state's extra panel is the information panel; the whole overlay is a button whose
    click (outside a link) the window turns into closing it. Message thread only. */
class QFInfoPanel : public juce::Button
{
public:
    /** One link: an icon over a label; a click opens the address in the default browser. */
    class QFHyperlinkButton : public juce::Button
    {
    public:
        QFHyperlinkButton (const juce::String& text, const juce::URL& address, juce::Drawable* icon,
                           juce::Drawable* hoverIcon);

        const juce::String& getLabel() const noexcept { return label; }
        const juce::URL& getAddress() const noexcept { return address; }

        void clicked() override;
        void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    private:
        juce::String label;
        juce::URL address;
        juce::Drawable* icon;
        juce::Drawable* hoverIcon;
    };

    static constexpr const char* helpCentreAddress = "https://quillfen.example/help";
    static constexpr const char* videosAddress = "https://quillfen.example/videos";
    static constexpr const char* websiteAddress = "https://quillfen.example";
    static constexpr const char* forumAddress = "https://community.quillfen.example";
    static constexpr const char* newsletterAddress = "https://quillfen.example/newsletter";
    static constexpr int numLinks = 6;

    QFInfoPanel();

    /** The links in their order on the row: Manual, Videos, Support, Website, Forum, Join Us. */
    std::array<QFHyperlinkButton*, numLinks> getLinks() const;
    /** The notice line for a year. */
    static juce::String noticeText (int year);

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;
    void resized() override;

    std::unique_ptr<QFHyperlinkButton> manualButton;
    std::unique_ptr<QFHyperlinkButton> videosButton;
    std::unique_ptr<QFHyperlinkButton> supportButton;
    std::unique_ptr<QFHyperlinkButton> websiteButton;
    std::unique_ptr<QFHyperlinkButton> forumButton;
    std::unique_ptr<QFHyperlinkButton> joinUsButton;

private:
    void paintTitle (juce::Graphics& g, float width, float height);
    void paintTexts (juce::Graphics& g, float width, float height);
    void paintSeparators (juce::Graphics& g, float width, float height);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFInfoPanel)
};
