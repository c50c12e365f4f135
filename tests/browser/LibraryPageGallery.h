#pragma once

#include "browser/BrowserFixture.h"

#include "support/ComponentSnapshot.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>

namespace browsertest
{
/** The library page over the generated library, for the gallery tests that picture it. The
    pictures land in build/gallery/browser/. */
class LibraryPageGallery : public BrowserFixture
{
protected:
    static constexpr int pictureWidth = 1024;
    static constexpr int pictureHeight = 640;

    void SetUp() override
    {
        generateLibrary();
        openPage();
    }

    void TearDown() override { page.reset(); }

    /** A new page of the instance, laid out and up to date. */
    void openPage() { page = makePage (pictureWidth, pictureHeight); }

    /** Delivers what is pending, writes the component's picture and returns it. */
    static juce::Image writePicture (juce::Component& component, const juce::String& name)
    {
        testsupport::deliverPendingMessages();
        const auto image = testsupport::snapshot (component);
        EXPECT_TRUE (testsupport::writeGalleryImage (image, "browser", name).existsAsFile());
        return image;
    }

    /** Where a part of the page lies in the page's picture. */
    juce::Rectangle<int> onPage (juce::Component& part, juce::Rectangle<int> area) const
    {
        return page->getLocalArea (&part, area);
    }

    std::unique_ptr<QFLibraryPanel> page;
};
} // namespace browsertest
