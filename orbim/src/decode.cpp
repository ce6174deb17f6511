// The typed front's Decode: CXtfDecoder on the caller's blocks, the shown
// texture handed back as interleaved RGBA.
#include <new>

#include "orbim/encode.h"
#include "orbim/texture.h"
#include "orbim/xtf.h"
#include "orbim/xtf_decoder.h"

namespace Orbim {
namespace {

constexpr unsigned kChannels = 4;
constexpr unsigned kTex4x4Side = 4;

// The decoder takes blocks through a writable tMemory; it only reads them.
void* Block(const std::uint8_t* bytes) { return const_cast<std::uint8_t*>(bytes); }

// A block's size as the writer states it; larger blocks are read only as
// far as the type needs, which is below 4 GiB.
unsigned int StatedSize(size_t size) { return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(size); }

// The first failing check decides the status. DecodeSteps relies on it before it casts the type to
// the class's enum and narrows the sides to unsigned short.
Status CheckFormat(TextureType type, unsigned width, unsigned height)
{
    if (type > TextureType::kDirect) return Status::kUnknownType;
    if (width == 0 || height == 0) return Status::kEmptyPicture;
    if (width > kMaxSide || height > kMaxSide) return Status::kPictureTooLarge;
    // Only this type is made of whole 4x4 blocks, so 8x6 is refused for it and accepted for the
    // others.
    if (type == TextureType::kTex4x4 && (width % kTex4x4Side || height % kTex4x4Side))
        return Status::kNotMultipleOfFour;
    return Status::kOk;
}

// Interleaves the four separate planes, so texel 5 lands in bytes 20 to 23. The caller must have
// set out->width and out->height, and the planes must hold that many texels.
void CopyShown(const CTexture& shown, DecodedPicture* out)
{
    const CDirectColorImage& image = shown.GetDirectColorImage();
    const size_t texels = size_t(out->width) * out->height;
    out->rgba.resize(texels * kChannels);
    const unsigned char* red = image.GetRedChannel().GetpData();
    const unsigned char* green = image.GetGreenChannel().GetpData();
    const unsigned char* blue = image.GetBlueChannel().GetpData();
    const unsigned char* alpha = shown.GetAlphaImage().GetAlphaChannel().GetpData();
    for (size_t n = 0; n < texels; ++n) {
        std::uint8_t* to = out->rgba.data() + n * kChannels;
        to[0] = red[n], to[1] = green[n], to[2] = blue[n], to[3] = alpha[n];
    }
}

// Checks the format, lets the decoder build the shown texture, then copies it out. `out` stays
// untouched until the decoder has succeeded.
Status DecodeSteps(const BlocksView& blocks, TextureType type, unsigned width, unsigned height,
                   bool transparency, DecodedPicture* out)
{
    const Status status = CheckFormat(type, width, height);
    if (status != Status::kOk) return status;
    const CXtf::tMemory memory{Block(blocks.texel),   StatedSize(blocks.texelSize),
                               Block(blocks.palette), StatedSize(blocks.paletteSize),
                               Block(blocks.index),   StatedSize(blocks.indexSize)};
    // The type is carried over by number, so TextureType and CTexture::tType must keep the same
    // values.
    const CXtfDecoder::tFormat format{CTexture::tType(unsigned(type)),
                                      static_cast<unsigned short>(width),
                                      static_cast<unsigned short>(height), transparency};
    CTexture shown;
    if (!CXtfDecoder().Read(&shown, &memory, &format)) return Status::kBadBlocks;
    // Set before CopyShown, which takes its texel count from them.
    out->width = width;
    out->height = height;
    CopyShown(shown, out);
    return Status::kOk;
}

}  // namespace

// Only a failed allocation becomes a status here; other exceptions pass through to the caller.
DecodedPicture Decode(const BlocksView& blocks, TextureType type, unsigned width, unsigned height,
                      bool transparency)
{
    DecodedPicture out;
    try {
        out.status = DecodeSteps(blocks, type, width, height, transparency, &out);
    } catch (const std::bad_alloc&) {
        out.status = Status::kOutOfMemory;
    }
    // An allocation can fail after the sizes were set, so a failure returns a fresh picture with
    // nothing but the status.
    if (!out.ok()) out = DecodedPicture{out.status, 0, 0, {}};
    return out;
}

// A texture that failed to encode hands its own status on without its blocks being read. Otherwise
// the view borrows the texture's vectors for the length of the call, without copying them.
DecodedPicture Decode(const EncodedTexture& texture)
{
    if (!texture.ok()) return DecodedPicture{texture.status, 0, 0, {}};
    const BlocksView blocks{texture.texel.data(),   texture.texel.size(), texture.palette.data(),
                            texture.palette.size(), texture.index.data(), texture.index.size()};
    return Decode(blocks, texture.type, texture.width, texture.height, texture.transparency);
}

}  // namespace Orbim
