#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The process-wide table of named images. Instances share one table, which lives as long as its
    last user. */
class QFImages
{
public:
    static std::shared_ptr<QFImages> getOrCreateSharedInstance();

private:
    QFImages() = default;
};
