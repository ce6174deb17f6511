// Orbim's typed front: one call from RGBA pixels to the three texture data
// blocks, and one call back to the picture the hardware shows.
//
// It is built on the class interface (CTexture, CDefaultColorProcessor, CXtf,
// CXtfDecoder) and gives the same bytes as those classes given the same
// settings.  Every call makes a processor of its own and never touches the
// library-wide default processor, so calls on several threads at once are
// safe; the settings, the picture and the result belong to the caller.
//
//     const Orbim::PictureView picture{width, height, rgba};
//     Orbim::EncodeSettings settings;
//     settings.type = Orbim::TextureType::kTex4x4;
//     const Orbim::EncodedTexture texture = Orbim::Encode(picture, settings);
//     if (!texture.ok()) return Fail(Orbim::StatusMessage(texture.status));
//     Store(texture.texel), Store(texture.palette), Store(texture.index);
//
// The words of the settings (the names orbimconv takes on its command line)
// are in orbim/setting_words.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "orbim/export.h"
#include "orbim/quality_color_processor.h"
#include "orbim/texture.h"

namespace Orbim {

// The handheld's texture types, numbered as CTexture::tType.
enum class TextureType : std::uint8_t {
    kPalette4 = CTexture::TYPE_PALETTE4,
    kA5I3 = CTexture::TYPE_A5I3,
    kPalette16 = CTexture::TYPE_PALETTE16,
    kA3I5 = CTexture::TYPE_A3I5,
    kPalette256 = CTexture::TYPE_PALETTE256,
    kTex4x4 = CTexture::TYPE_TEX4X4,
    kDirect = CTexture::TYPE_DIRECT,
};

enum class Transparency : std::uint8_t {
    kNone,
    // Alpha below 128 is transparent.
    kAlpha,
    // Texels of exactly the key colour are transparent.
    kKey,
};

// How the 4x4-texel conversion picks a block's colours (the values of
// CDefaultColorProcessor::tAlgorithm).
enum class Tex4x4Algorithm : std::uint8_t {
    kHiLow = 0,
    kHiLowLinear = 1,
    kRoundRobin = 2,
    kRoundRobinLinear = 3,
};

// kExact: the library's exact conversion; kHigh: the palette refined against
// the picture as shown (CQualityColorProcessor).
using Quality = QualitySettings::Quality;

struct RgbColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// The caller's pixels, read only during the call: four bytes per pixel (red,
// green, blue, alpha), rows `stride` bytes apart.
struct PictureView {
    unsigned width = 0;
    unsigned height = 0;
    const std::uint8_t* rgba = nullptr;
    // Bytes from the start of one row to the next; 0 means width * 4.
    std::size_t stride = 0;
};

// Sides up to kMaxSide fit a texture; with `align`, sides up to
// kMaxAlignedSide, enlarged to a power of two from kMinAlignedSide.
inline constexpr unsigned kMaxSide = 65535;
inline constexpr unsigned kMinAlignedSide = 8;
inline constexpr unsigned kMaxAlignedSide = 1024;
// Share tolerances count 5-bit steps; the library works on eight times the
// value in 8 bits, so larger ones would wrap to small tolerances.
inline constexpr unsigned kMaxShareSteps = 31;
inline constexpr unsigned kMaxThreads = 256;

struct EncodeSettings {
    TextureType type = TextureType::kDirect;
    Transparency transparency = Transparency::kNone;
    // kKey: the key colour.  Without one, the fixed palette's first colour is
    // the key.
    std::optional<RgbColor> key;
    // tex4x4 only.
    Tex4x4Algorithm algorithm = Tex4x4Algorithm::kHiLow;
    // tex4x4 only: blocks reuse a placed block palette within this many 5-bit
    // steps per channel (0 to kMaxShareSteps); empty: no sharing.
    std::optional<RgbColor> share;
    // Palette types only: these colours, in this order, are the palette (a
    // type with fewer entries takes the first ones); empty: none.
    std::vector<RgbColor> fixedPalette;
    Quality quality = Quality::kExact;
    // Palette types only: error diffusion from 0 (none) to 1 (full).
    float dither = 0;
    // tex4x4: enlarge sides that are not multiples of 4 by repeating the last
    // column and row.
    bool pad = false;
    // Enlarge the texture to power-of-two sides (8 to kMaxAlignedSide).
    bool align = false;
    // Threads the conversion may use, 1 to kMaxThreads; 0: ORBIM_THREADS,
    // else the number of cores.  The bytes are the same for any count.
    unsigned threads = 0;
};

// Why a call failed; each cause has its own value and StatusMessage text.
enum class Status : std::uint8_t {
    kOk,
    kEmptyPicture,     // a side of 0 or no pixels
    kStrideTooSmall,   // rows overlap
    kPictureTooLarge,  // a side above kMaxSide
    kUnknownType,      // a TextureType value outside the seven
    kTex4x4SettingForOtherType,
    kFixedPaletteForOtherType,
    kMissingKey,             // kKey without a key colour or fixed palette
    kKeyBesideFixedPalette,  // both give the key
    kDitherForOtherType,
    kDitherOutOfRange,   // outside 0 to 1
    kShareTooLarge,      // above kMaxShareSteps
    kTooManyThreads,     // above kMaxThreads
    kNotMultipleOfFour,  // tex4x4 without pad
    kTooLargeToPad,
    kTooLargeToAlign,  // a side above kMaxAlignedSide
    kBlockTooLarge,    // a block of 4 GiB or more
    // A conversion step failed otherwise.  No settings that pass the checks
    // make the library's processor fail: a shared 4x4-texel palette is
    // always reduced below its limit with tolerances up to 31 steps.
    kConversionFailed,
    kOutOfMemory,
    kBadBlocks,  // Decode: blocks too short or pointing past the palette
};

// One sentence naming the cause, without a file name: "the picture is empty
// (a side of 0 or no pixels)".
ORBIM_API const char* StatusMessage(Status status);

// The three blocks exactly as CXtf::Write makes them, each empty where the
// type has none (palette: TYPE_DIRECT; index: all but tex4x4).
struct EncodedTexture {
    Status status = Status::kOk;
    TextureType type = TextureType::kDirect;
    // The texture's size as written, after padding and alignment.
    unsigned width = 0;
    unsigned height = 0;
    // The palette's colours; for direct, the distinct shown colour words.
    unsigned colors = 0;
    // The conversion ran with transparency: index 0 of the plain palette
    // types is transparent when decoding.
    bool transparency = false;
    std::vector<std::uint8_t> texel;
    std::vector<std::uint8_t> palette;
    std::vector<std::uint8_t> index;

    bool ok() const { return status == Status::kOk; }
};

// The first check Encode makes: whether the settings hold together, before
// any picture (a program can refuse its options with it before it reads one).
ORBIM_API Status CheckSettings(const EncodeSettings& settings);

ORBIM_API EncodedTexture Encode(const PictureView& picture, const EncodeSettings& settings);

// The picture as the hardware shows it: four bytes per pixel, rows of width * 4 bytes.
struct DecodedPicture {
    Status status = Status::kOk;
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> rgba;

    bool ok() const { return status == Status::kOk; }
};

// The caller's blocks, read only during the call; a block the type lacks may
// be empty.
struct BlocksView {
    const std::uint8_t* texel = nullptr;
    std::size_t texelSize = 0;
    const std::uint8_t* palette = nullptr;
    std::size_t paletteSize = 0;
    const std::uint8_t* index = nullptr;
    std::size_t indexSize = 0;
};

// Decodes blocks of the given type and size (as written); `transparency` as
// in EncodedTexture.  See CXtfDecoder for how the hardware shows them.
ORBIM_API DecodedPicture Decode(const BlocksView& blocks, TextureType type, unsigned width,
                                unsigned height, bool transparency);
// The same for an encoded texture's own blocks.
ORBIM_API DecodedPicture Decode(const EncodedTexture& texture);

}  // namespace Orbim
