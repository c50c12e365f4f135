#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>
#include <unordered_map>

/** The process-wide table of the editor's named images, made from the embedded image data. Each
    image is decoded at its first lookup and kept from then on, so an instance without an editor
    neither spends the time nor holds the memory for them.

    Every processor holds the table from its construction on, so it lives as long as any processor
    of the process; the next processor after the last one builds it anew. Widgets keep raw
    pointers into it, which stay valid while a processor lives. */
class QFImages
{
public:
    /** The live table, or a new one when none is alive. Serialised with getSharedInstance, so a
        second processor made at the same moment waits and shares the first table. */
    static std::shared_ptr<QFImages> getOrCreateSharedInstance();

    /** The live table; empty when no processor holds one. */
    static std::shared_ptr<QFImages> getSharedInstance();

    /** The live table's drawable for the key (the resource name without "_svg" or "_png"). The
        table keeps ownership. Throws std::out_of_range for a key that is not in the table: keys are
        constants of the program, so that is a programming error. Null while no table is alive, or
        for an entry whose data could not be decoded. */
    static juce::Drawable* getDrawable (const juce::String& key);

    /** This table's drawable for the key; throws std::out_of_range like getDrawable. */
    juce::Drawable* get (const juce::String& key) const;

    bool contains (const juce::String& key) const;
    size_t size() const noexcept { return drawables.size(); }

    ~QFImages();

private:
    struct KeyHash
    {
        size_t operator() (const juce::String& key) const noexcept { return (size_t) key.hashCode64(); }
    };

    /** An image's resource, and its drawable once a lookup has decoded it. */
    struct Entry
    {
        const char* resourceName = nullptr;
        mutable std::once_flag decoded;
        mutable std::unique_ptr<juce::Drawable> drawable;
    };

    QFImages();
    void addResource (const char* resourceName);
    static std::unique_ptr<juce::Drawable> decode (const char* resourceName);

    std::unordered_map<juce::String, Entry, KeyHash> drawables;

    JUCE_DECLARE_NON_COPYABLE (QFImages)
};
