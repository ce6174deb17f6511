// libpng reports errors by jumping back to the setjmp of the call that failed.
// Every libpng call is therefore made from a small function that holds no
// object with a destructor between its setjmp and the calls, and the message
// travels in a plain buffer.
#include "png_io.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace orbimconv {
namespace {

constexpr unsigned kChannels = 4;
constexpr unsigned kSignatureBytes = 8;
constexpr unsigned char kOpaque = 255;

struct ErrorText {
    char text[256] = "";
};

[[noreturn]] void OnError(png_structp png, png_const_charp message)
{
    // The error pointer is the ErrorText given to PngState, so that object must outlive the
    // PngState.
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    // libpng requires that an error handler never returns. The jump lands in the setjmp of
    // ReadHeader, ReadPixels or WriteImage, whichever is running.
    png_longjmp(png, 1);
}

// Warnings (a doubtful colour profile, a stray chunk) do not stop the reading.
void OnWarning(png_structp, png_const_charp) {}

class File {
public:
    File(const std::string& path, const char* mode) : m_file(std::fopen(path.c_str(), mode)) {}
    ~File()
    {
        if (m_file) std::fclose(m_file);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    FILE* get() const { return m_file; }

private:
    FILE* m_file;
};

// libpng's reading or writing state with its info struct, freed on every path.
class PngState {
public:
    PngState(bool reading, ErrorText* error) : m_reading(reading)
    {
        m_png = reading ? png_create_read_struct(PNG_LIBPNG_VER_STRING, error, OnError, OnWarning)
                        : png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnError, OnWarning);
        // When the first creation fails, m_info stays null too, and ok() reports both failures.
        if (m_png) m_info = png_create_info_struct(m_png);
    }
    ~PngState()
    {
        if (m_reading)
            png_destroy_read_struct(&m_png, &m_info, nullptr);
        else
            png_destroy_write_struct(&m_png, &m_info);
    }
    PngState(const PngState&) = delete;
    PngState& operator=(const PngState&) = delete;
    bool ok() const { return m_png && m_info; }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    bool m_reading;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// The header, and the transforms that make every picture 8-bit RGBA.
bool ReadHeader(png_structp png, png_infop info, FILE* file, png_uint_32* width,
                png_uint_32* height)
{
    // Each function that calls libpng sets its own jump target, because a target is dead once the
    // function that set it has returned.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // IsPngSignature has already consumed these eight bytes; without this call libpng would look
    // for the signature in the first chunk.
    png_set_sig_bytes(png, kSignatureBytes);
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Grey samples of 1, 2 or 4 bits are scaled, not just unpacked: a 1-bit sample of 1 becomes
    // 255.
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS);
    if (hasTrns) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    // A palette type carries the colour bit as well, so this reaches only grey pictures, with or
    // without alpha.
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    // A filler byte is added only where neither an alpha channel nor tRNS supplies the fourth
    // byte.
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !hasTrns)
        png_set_add_alpha(png, kOpaque, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // The transforms must be set before this call, which updates the info struct to the layout
    // after expansion; the row size read below depends on it.
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    // ReadPng allocates four bytes per pixel, so a row of 12 pixels must be exactly 48 bytes or
    // decoding would not fit its row. The error jumps to the setjmp above.
    if (png_get_rowbytes(png, info) != *width * kChannels)
        png_error(png, "unexpected row layout after expansion");
    return true;
}

bool ReadPixels(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    // Reading on to the end chunk makes a file cut after its pixel data fail too.
    png_read_end(png, info);
    return true;
}

// Leaves the file eight bytes in, where ReadHeader expects it. A file shorter than that fails the
// count and is refused as well.
bool IsPngSignature(FILE* file)
{
    unsigned char signature[kSignatureBytes];
    return std::fread(signature, 1, kSignatureBytes, file) == kSignatureBytes &&
           png_sig_cmp(signature, 0, kSignatureBytes) == 0;
}

// libpng hands over the encoded file in pieces, in order; the io pointer is the vector set in
// WriteImage.
void AppendBytes(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// A null flush function would make libpng use its stdio flush, which takes the io pointer for a
// FILE, while here it is a vector.
void FlushNothing(png_structp) {}

bool WriteImage(png_structp png, png_infop info, const Picture& picture, png_bytepp rows,
                std::vector<unsigned char>* out)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, AppendBytes, FlushNothing);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// The pointers lead into the picture's own buffer, so they hold only while that buffer is neither
// freed nor replaced. They are writable although the picture is const, and ReadPng decodes through
// them.
std::vector<png_bytep> RowPointers(const Picture& picture)
{
    std::vector<png_bytep> rows(picture.height);
    for (unsigned y = 0; y < picture.height; ++y)
        rows[y] = picture.rgba.get() + size_t(y) * picture.width * kChannels;
    return rows;
}

}  // namespace

// The cheap checks come first: the file opens, the signature matches, the header parses and the
// sides fit, and only then is pixel memory allocated. `out` is assigned after the last step, so a
// failure leaves it as it was.
bool ReadPng(const std::string& path, unsigned maxSide, Picture* out, std::string* error)
{
    File file(path, "rb");
    if (!file.get()) return *error = std::strerror(errno), false;
    if (!IsPngSignature(file.get())) return *error = "not a PNG file", false;
    ErrorText text;
    PngState reader(true, &text);
    if (!reader.ok()) return *error = "out of memory", false;
    png_uint_32 width = 0, height = 0;
    if (!ReadHeader(reader.png(), reader.info(), file.get(), &width, &height))
        return *error = text.text, false;
    if (width > maxSide || height > maxSide) {
        *error = std::to_string(width) + " x " + std::to_string(height) +
                 " is larger than a texture can hold (" + std::to_string(maxSide) + " x " +
                 std::to_string(maxSide) + ")";
        return false;
    }
    // Left uninitialised: memory is only touched as rows are decoded, so a
    // truncated file that claims a huge size fails before using much of it.
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.reset(new unsigned char[size_t(width) * height * kChannels]);
    std::vector<png_bytep> rows = RowPointers(picture);
    if (!ReadPixels(reader.png(), reader.info(), rows.data())) return *error = text.text, false;
    *out = std::move(picture);
    return true;
}

bool EncodePng(const Picture& picture, std::vector<unsigned char>* out, std::string* error)
{
    ErrorText text;
    PngState writer(false, &text);
    if (!writer.ok()) return *error = "out of memory", false;
    std::vector<png_bytep> rows = RowPointers(picture);
    // Old contents would otherwise stay in front of the PNG, since AppendBytes only adds. After a
    // failure the vector may hold the part already encoded.
    out->clear();
    if (!WriteImage(writer.png(), writer.info(), picture, rows.data(), out))
        return *error = text.text, false;
    return true;
}

}  // namespace orbimconv
