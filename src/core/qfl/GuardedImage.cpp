/*
 * Turns PNG or JPEG bytes into a JUCE ARGB image, or gives a null image on failure. The leading
 * bytes choose the reader; it reads the header, has the dimensions judged, and only then allocates
 * a canvas and decodes straight into its rows. An error inside either library jumps back to the
 * setjmp of the step in progress, which then returns false. Loading from a file puts a
 * size-limited read in front of the same path.
 */
#include "core/qfl/GuardedImage.h"

#include "core/qfl/RegularFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace qfl
{
namespace
{
constexpr size_t pngSignatureSize = 8;
constexpr juce::uint8 jpegSignature[] = { 0xff, 0xd8, 0xff };

bool isJpeg (const void* data, size_t size)
{
    // The size is tested first so that memcmp does not read past shorter data.
    return size >= sizeof (jpegSignature) && std::memcmp (data, jpegSignature, sizeof (jpegSignature)) == 0;
}

/** A blank ARGB image of the size, and the start of each of its rows. */
struct Canvas
{
    // The pixels are not cleared on creation, so they mean something only after a reader has
    // filled every row; a failed read drops the canvas.
    Canvas (int width, int height) : image (juce::Image::ARGB, width, height, false), bitmap (image, writeOnly)
    {
        for (int y = 0; y < height; ++y)
            rows.push_back (bitmap.getLinePointer (y));
    }

    static constexpr auto writeOnly = juce::Image::BitmapData::writeOnly;
    // Must stay declared before bitmap, which is constructed from it; the row pointers in turn
    // point into bitmap's mapping.
    juce::Image image;
    juce::Image::BitmapData bitmap;
    std::vector<juce::uint8*> rows;
};

void premultiply (Canvas& canvas)
{
    // PNG stores colour independent of alpha, while JUCE's ARGB pixels hold colour already
    // multiplied by it: full red at alpha 128 becomes about half red.
    for (int y = 0; y < canvas.bitmap.height; ++y)
        for (int x = 0; x < canvas.bitmap.width; ++x)
            reinterpret_cast<juce::PixelARGB*> (canvas.bitmap.getPixelPointer (x, y))->premultiply();
}
} // namespace

//==================================================================================================

/** libpng over bytes in memory. Every libpng call runs below a setjmp in a function that owns no
    object with a destructor, so that the jump out of an error skips nothing that needs one. */
class GuardedImage::PngReader
{
public:
    PngReader (const void* bytes, size_t size) : data (static_cast<const juce::uint8*> (bytes)), dataSize (size)
    {
        png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
        info = png != nullptr ? png_create_info_struct (png) : nullptr;
    }

    ~PngReader() { png_destroy_read_struct (&png, &info, nullptr); }

    juce::Image read()
    {
        // A null info covers failure to create either struct. The header must be read before the
        // size test, since it fills in width and height.
        if (info == nullptr || ! readHeader() || ! isSizeAllowed (width, height))
            return {};
        Canvas canvas ((int) width, (int) height);
        // The rows are decoded as 4 bytes per pixel, so a bitmap with any other stride cannot take
        // them.
        if (canvas.bitmap.pixelStride != 4 || ! readRows (canvas.rows.data()))
            return {};
        premultiply (canvas);
        return canvas.image;
    }

private:
    bool readHeader()
    {
        // Each function that calls into the library sets its own jump target, because jumping into
        // a function that has already returned is undefined.
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;
        png_set_read_fn (png, this, onRead);
        // Set before the header is read, so that a larger side already fails there.
        png_set_user_limits (png, (png_uint_32) maxSide, (png_uint_32) maxSide);
        png_read_info (png, info);
        width = png_get_image_width (png, info);
        height = png_get_image_height (png, info);
        requestPixelArgb();
        // Has to follow the transformation requests; only then does the row size below describe
        // the converted pixels.
        png_read_update_info (png, info);
        // A row must fit the canvas exactly: 100 pixels give 400 bytes.
        return png_get_rowbytes (png, info) == (size_t) width * 4;
    }

    /** Any colour type and depth becomes 8-bit ARGB in the framework's byte order. */
    void requestPixelArgb()
    {
        const auto colourType = png_get_color_type (png, info);
        png_set_strip_16 (png);
        png_set_packing (png);
        if (colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb (png);
        if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth (png, info) < 8)
            png_set_expand_gray_1_2_4_to_8 (png);
        if (png_get_valid (png, info, PNG_INFO_tRNS) != 0)
            png_set_tRNS_to_alpha (png);
        // Palette images have the colour bit set as well, so only grey ones are widened here.
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
            png_set_gray_to_rgb (png);
#if JUCE_LITTLE_ENDIAN
        // A 32-bit ARGB value lies in little-endian memory as B, G, R, A. The filler adds an
        // opaque alpha byte only where the image has no alpha of its own.
        png_set_bgr (png);
        png_set_filler (png, 0xff, PNG_FILLER_AFTER);
#else
        png_set_filler (png, 0xff, PNG_FILLER_BEFORE);
        png_set_swap_alpha (png);
#endif
        png_set_interlace_handling (png);
    }

    bool readRows (juce::uint8** rows)
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;
        png_read_image (png, rows);
        // Reading on to the end chunk makes data cut off after the last row fail too.
        png_read_end (png, nullptr);
        return true;
    }

    static void onRead (png_structp reading, png_bytep target, size_t count)
    {
        auto& reader = *static_cast<PngReader*> (png_get_io_ptr (reading));
        // The position never exceeds the size, so this subtraction cannot wrap, whereas adding
        // count to the position could. png_error does not return, so the copy is not reached.
        if (count > reader.dataSize - reader.position)
            png_error (reading, "truncated");
        std::memcpy (target, reader.data + reader.position, count);
        reader.position += count;
    }

    static void onError (png_structp failing, png_const_charp)
    {
        png_longjmp (failing, 1);
    }
    static void onWarning (png_structp, png_const_charp) {}

    const juce::uint8* data;
    const size_t dataSize;
    size_t position = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0, height = 0;
};

//==================================================================================================

/** libjpeg over bytes in memory, with an error exit that jumps out (the library's own ends the
    process) and a premature end of the data taken as an error (the library fills the rest of the
    picture with grey and carries on). */
class GuardedImage::JpegReader
{
public:
    JpegReader (const void* bytes, size_t size) : data (static_cast<const unsigned char*> (bytes)), dataSize (size)
    {
        // The defaults go in first, or they would overwrite the handlers below. All of it precedes
        // creating the decompressor, which already reports its errors through this struct.
        decompress.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = onError;
        errors.manager.emit_message = onMessage;
        errors.manager.output_message = [] (j_common_ptr) {};
    }

    ~JpegReader()
    {
        if (created)
            jpeg_destroy_decompress (&decompress);
    }

    juce::Image read()
    {
        if (! readHeader() || ! isSizeAllowed (decompress.image_width, decompress.image_height))
            return {};
        Canvas canvas ((int) decompress.image_width, (int) decompress.image_height);
        if (canvas.bitmap.pixelStride != 4 || ! readRows (canvas.rows.data(), canvas.bitmap.width))
            return {};
        // No premultiplying is needed, since a JPEG has no transparency and its alpha bytes are
        // opaque.
        return canvas.image;
    }

private:
    struct Errors
    {
        // Must remain the first member: onError casts the library's pointer to it back to the
        // whole Errors.
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    bool readHeader()
    {
        if (setjmp (errors.jump) != 0)
            return false;
        jpeg_create_decompress (&decompress);
        created = true;
        jpeg_mem_src (&decompress, data, (unsigned long) dataSize);
        jpeg_read_header (&decompress, TRUE);
#if JUCE_LITTLE_ENDIAN
        // Chosen after the header is read, because reading it sets a default output format, and
        // before decompression starts.
        decompress.out_color_space = JCS_EXT_BGRA;
#else
        decompress.out_color_space = JCS_EXT_ARGB;
#endif
        return true;
    }

    bool readRows (juce::uint8** rows, int width)
    {
        if (setjmp (errors.jump) != 0)
            return false;
        jpeg_start_decompress (&decompress);
        // The rows were allocated from the header's dimensions, so the output is compared with
        // them before anything is written.
        if ((int) decompress.output_width != width || decompress.output_components != 4)
            return false;
        // One call may deliver fewer rows than asked for, so the loop goes on from the library's
        // own row counter.
        while (decompress.output_scanline < decompress.output_height)
            jpeg_read_scanlines (&decompress, rows + decompress.output_scanline,
                                 decompress.output_height - decompress.output_scanline);
        jpeg_finish_decompress (&decompress);
        return true;
    }

    static void onError (j_common_ptr failing)
    {
        std::longjmp (reinterpret_cast<Errors*> (failing->err)->jump, 1);
    }

    static void onMessage (j_common_ptr reading, int level)
    {
        // Negative levels are warnings; those other than the premature end are let through and
        // decoding continues.
        if (level < 0 && reading->err->msg_code == JWRN_JPEG_EOF)
            onError (reading);
    }

    const unsigned char* data;
    const size_t dataSize;
    Errors errors {};
    jpeg_decompress_struct decompress {};
    bool created = false;
};

//==================================================================================================

bool GuardedImage::isSizeAllowed (juce::int64 width, juce::int64 height)
{
    // The sides are bounded before they are multiplied, and the product is taken in 64 bits.
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide && width * height <= maxPixels;
}

juce::Image GuardedImage::decode (const void* data, size_t sizeInBytes)
{
    if (data == nullptr)
        return {};
    // png_sig_cmp returns 0 for a match.
    if (sizeInBytes >= pngSignatureSize && png_sig_cmp (static_cast<png_const_bytep> (data), 0, pngSignatureSize) == 0)
        return PngReader (data, sizeInBytes).read();
    if (isJpeg (data, sizeInBytes))
        return JpegReader (data, sizeInBytes).read();
    return {};
}

juce::Image GuardedImage::loadFrom (const juce::File& file)
{
    const auto bytes = readRegularFile (file, maxFileBytes);
    return bytes.has_value() ? decode (bytes->getData(), bytes->getSize()) : juce::Image();
}
} // namespace qfl
