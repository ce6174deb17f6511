// libpng reports errors by jumping back to the setjmp of the call that failed.
// Every libpng call is therefore made from a small function that holds no
// object with a destructor between its setjmp and the calls, and the message
// travels in a plain buffer.
//
// A picture is a hostile input: its declared size is checked against the
// caller's limit before any pixel is decoded (libpng's own limits stand at the
// largest side a texture can have), every ancillary chunk but tRNS is skipped
// unread (none of them changes the samples taken), and no chunk may make
// libpng allocate more than a palette needs, so a small file cannot make the
// reader take much memory before it is refused.  The pixels are decoded twice:
// first through one row's buffer, which checks the whole stream, then into
// the picture, so a damaged or cut file is refused before the picture's
// memory is taken.
#include "png_io.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace orbimconv {
namespace {

constexpr unsigned kChannels = 4;
constexpr unsigned kSignatureBytes = 8;
constexpr unsigned char kOpaque = 255;
// The most libpng may allocate for one chunk (the chunks still read, PLTE and
// tRNS, hold at most 768 bytes), and how many ancillary chunks it may keep.
constexpr png_alloc_size_t kChunkMallocMax = 64 * 1024;
constexpr png_uint_32 kChunkCacheMax = 16;
// What libpng says when the file ends early, as the user should read it.
constexpr const char* kLibpngShortRead = "Read Error";
constexpr const char* kTruncated = "the file ends before the picture does (truncated PNG)";
constexpr const char* kDamaged = "not a valid PNG: ";

struct ErrorText {
    char text[256] = "";
    char warning[128] = "";  // the last warning, which often says why the error came
};

[[noreturn]] void OnError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    if (std::strcmp(message, kLibpngShortRead) == 0)
        std::snprintf(error->text, sizeof error->text, "%s", kTruncated);
    else if (error->warning[0])
        std::snprintf(error->text, sizeof error->text, "%s%s (%s)", kDamaged, message, error->warning);
    else
        std::snprintf(error->text, sizeof error->text, "%s%s", kDamaged, message);
    png_longjmp(png, 1);
}

// Warnings (a doubtful colour profile, a stray chunk) do not stop the reading;
// the last one is kept for the message of an error that follows it.
void OnWarning(png_structp png, png_const_charp message)
{
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->warning, sizeof error->warning, "%s", message);
}

class File {
public:
    explicit File(FILE* file) : m_file(file) {}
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

void LimitReading(png_structp png, unsigned largestSide)
{
    png_set_user_limits(png, largestSide, largestSide);
    png_set_chunk_malloc_max(png, kChunkMallocMax);
    png_set_chunk_cache_max(png, kChunkCacheMax);
    // A negative count: every ancillary chunk libpng knows but tRNS, and all
    // unknown ones, are skipped without being kept.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
}

// The header, and the transforms that make every picture 8-bit RGBA.
bool ReadHeader(png_structp png, png_infop info, FILE* file, png_uint_32* width,
                png_uint_32* height, int* passes)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_sig_bytes(png, kSignatureBytes);
    LimitReading(png, Orbim::kMaxSide);
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS);
    if (hasTrns) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !hasTrns)
        png_set_add_alpha(png, kOpaque, PNG_FILLER_AFTER);
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != *width * kChannels)
        png_error(png, "unexpected row layout after expansion");
    return true;
}

// Decodes every row of every pass into the one row buffer, and the chunks
// after the pixels.
bool DecodeThroughOneRow(png_structp png, png_infop info, png_bytep row, png_uint_32 height,
                         int passes)
{
    if (setjmp(png_jmpbuf(png))) return false;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row, nullptr);
    png_read_end(png, info);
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


// Opened without blocking, so a pipe or a device is refused instead of waited on.
FILE* OpenRegularFile(const std::string& path, std::string* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return *error = std::strerror(errno), nullptr;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = "not a regular file";
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

// The picture's size, after every row has been decoded once through a buffer
// of one row; false after a message.
bool CheckPicture(FILE* file, unsigned maxSide, png_uint_32* width, png_uint_32* height,
                  std::string* error)
{
    ErrorText text;
    PngState checker(true, &text);
    if (!checker.ok()) return *error = "out of memory", false;
    int passes = 0;
    if (!ReadHeader(checker.png(), checker.info(), file, width, height, &passes))
        return *error = text.text, false;
    if (*width > maxSide || *height > maxSide) {
        *error = std::to_string(*width) + " x " + std::to_string(*height) +
                 " pixels is larger than the limit of " + std::to_string(maxSide) + " x " +
                 std::to_string(maxSide);
        return false;
    }
    std::vector<unsigned char> row(size_t(*width) * kChannels);
    if (!DecodeThroughOneRow(checker.png(), checker.info(), row.data(), *height, passes))
        return *error = text.text, false;
    return true;
}

}  // namespace

bool ReadPng(const std::string& path, unsigned maxSide, Picture* out, std::string* error)
{
    File file(OpenRegularFile(path, error));
    if (!file.get()) return false;
    if (!IsPngSignature(file.get())) return *error = "not a PNG file", false;
    png_uint_32 width = 0, height = 0;
    if (!CheckPicture(file.get(), maxSide, &width, &height, error)) return false;
    std::rewind(file.get());
    if (!IsPngSignature(file.get())) return *error = std::strerror(errno), false;
    ErrorText text;
    PngState reader(true, &text);
    if (!reader.ok()) return *error = "out of memory", false;
    int passes = 0;
    if (!ReadHeader(reader.png(), reader.info(), file.get(), &width, &height, &passes))
        return *error = text.text, false;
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
