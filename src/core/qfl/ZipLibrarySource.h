#pragma once

#include <juce_core/juce_core.h>

#include <zip.h>

namespace qfl
{

/** Base of the byte sources and destinations we hand to the zip library: the library calls
    handle() with its commands, and reads the error a failed command left behind. Only the zip
    reader and writer include this. */
class ZipLibrarySource
{
public:
    virtual ~ZipLibrarySource() { zip_error_fini (&error); }

    /** A zip library source over this object, which must outlive it; null when out of memory. */
    zip_source_t* createSource (zip_error_t* creationError)
    {
        return zip_source_function_create (&callback, this, creationError);
    }

protected:
    ZipLibrarySource() { zip_error_init (&error); }

    virtual zip_int64_t handle (void* data, zip_uint64_t length, zip_source_cmd_t command) = 0;

    /** Records the error for the library and returns the failure result. */
    zip_int64_t fail (int zipErrorCode)
    {
        zip_error_set (&error, zipErrorCode, 0);
        return -1;
    }

    zip_int64_t reportError (void* data, zip_uint64_t length) { return zip_error_to_data (&error, data, length); }

    /** Answers a stat command with the size when it is known (not negative). */
    zip_int64_t reportSize (void* data, zip_uint64_t length, juce::int64 size)
    {
        auto* stat = ZIP_SOURCE_GET_ARGS (zip_stat_t, data, length, &error);
        if (stat == nullptr)
            return -1;
        zip_stat_init (stat);
        if (size >= 0)
        {
            stat->size = (zip_uint64_t) size;
            stat->valid |= ZIP_STAT_SIZE;
        }
        return sizeof (zip_stat_t);
    }

    zip_error_t error;

private:
    static zip_int64_t callback (void* userData, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<ZipLibrarySource*> (userData)->handle (data, length, command);
    }

    JUCE_DECLARE_NON_COPYABLE (ZipLibrarySource)
};

} // namespace qfl
