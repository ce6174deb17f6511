// Fuzz entry for Orbim's typed front: any settings (enumerations outside
// their values included), any small picture at any row stride, and the
// settings' words read from any text.  Encode must come back with a status;
// what it encodes must decode to a picture of its size; Decode of any bytes
// as any type and size must come back too, reading only inside the blocks.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orbim/orbim.h"

using namespace Orbim;

namespace {

// Inside this unnamed namespace the name hides Orbim::kMaxSide (65535), so the sides drawn below
// stay small.
constexpr unsigned kMaxSide = 20;
constexpr unsigned kMaxPadding = 9;
constexpr unsigned kChannels = 4;

RgbColor Color(FuzzedDataProvider& in)
{
    // A braced list is evaluated left to right, so the input always fills red, then green, then
    // blue.
    return {in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>(),
            in.ConsumeIntegral<std::uint8_t>()};
}

// Each setting is drawn in a fixed order, so adding, removing or moving a draw changes what saved
// inputs mean. Several ranges run just past the legal values to reach the refusals of
// CheckSettings as well as the conversions.
EncodeSettings Settings(FuzzedDataProvider& in)
{
    EncodeSettings s;
    s.type = TextureType(in.ConsumeIntegralInRange<unsigned>(0, 8));
    s.transparency = Transparency(in.ConsumeIntegralInRange<unsigned>(0, 3));
    if (in.ConsumeBool()) s.key = Color(in);
    s.algorithm = Tex4x4Algorithm(in.ConsumeIntegralInRange<unsigned>(0, 4));
    // Steps 32 and 33 lie above kMaxShareSteps (31); leaving the option empty turns sharing off.
    if (in.ConsumeBool())
        s.share = RgbColor{in.ConsumeIntegralInRange<std::uint8_t>(0, 33),
                           in.ConsumeIntegralInRange<std::uint8_t>(0, 33),
                           in.ConsumeIntegralInRange<std::uint8_t>(0, 33)};
    // One draw value in four gives a fixed palette, whose size can pass the 256 colours of the
    // largest palette type; 0 leaves it empty, which means none.
    const unsigned fixed = in.ConsumeIntegralInRange<unsigned>(0, 3) == 0
                               ? in.ConsumeIntegralInRange<unsigned>(1, 260)
                               : 0;
    for (unsigned i = 0; i < fixed; ++i) s.fixedPalette.push_back(Color(in));
    s.quality = in.ConsumeBool() ? Quality::kHigh : Quality::kExact;
    s.dither = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<float>(-0.5f, 1.5f) : 0.0f;
    s.pad = in.ConsumeBool();
    s.align = in.ConsumeBool();
    s.threads = in.ConsumeIntegralInRange<unsigned>(0, 3);
    return s;
}

void EncodeAndShow(FuzzedDataProvider& in)
{
    const EncodeSettings settings = Settings(in);
    const unsigned width = in.ConsumeIntegralInRange<unsigned>(0, kMaxSide);
    const unsigned height = in.ConsumeIntegralInRange<unsigned>(0, kMaxSide);
    // Padding is only ever added, so rows never overlap: width 20 with padding 9 gives 89 bytes.
    const size_t stride =
        size_t(width) * kChannels + in.ConsumeIntegralInRange<unsigned>(0, kMaxPadding);
    std::vector<std::uint8_t> pixels = in.ConsumeBytes<std::uint8_t>(stride * height);
    // ConsumeBytes returns fewer bytes once the input runs out; the zero fill keeps every row of
    // the view inside the buffer.
    pixels.resize(stride * height);
    const EncodedTexture texture = Encode({width, height, pixels.data(), stride}, settings);
    if (!texture.ok()) return;
    const DecodedPicture shown = Decode(texture);
    // The size comes from the texture, not the drawn sides, because pad and align enlarge it: a
    // 5x3 tex4x4 picture with pad alone becomes 8x4, so 128 bytes.
    if (!shown.ok() || shown.rgba.size() != size_t(texture.width) * texture.height * kChannels)
        __builtin_trap();
}

void DecodeAnyBytes(FuzzedDataProvider& in)
{
    const TextureType type = TextureType(in.ConsumeIntegralInRange<unsigned>(0, 8));
    const unsigned width = in.ConsumeIntegralInRange<unsigned>(0, 2 * kMaxSide);
    const unsigned height = in.ConsumeIntegralInRange<unsigned>(0, 2 * kMaxSide);
    const bool transparency = in.ConsumeBool();
    // Block lengths are drawn independently of type and size, so blocks may be too short or too
    // long for the picture.
    const std::vector<std::uint8_t> texel =
        in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 3200));
    const std::vector<std::uint8_t> palette =
        in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 600));
    // This takes all that is left, so it has to be the last draw.
    const std::vector<std::uint8_t> index = in.ConsumeRemainingBytes<std::uint8_t>();
    const BlocksView blocks{texel.data(),   texel.size(), palette.data(),
                            palette.size(), index.data(), index.size()};
    // The status is dropped, since kBadBlocks is as good an answer as kOk here.
    Decode(blocks, type, width, height, transparency);
}

void ReadWords(FuzzedDataProvider& in)
{
    const std::string word = in.ConsumeRandomLengthString(24);
    TextureTypeNamed(word), AlgorithmNamed(word), TransparencyNamed(word);
    ShareToleranceNamed(word), QualityNamed(word), DitherNamed(word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // The provider takes integers from the end of the data: a last byte of 4 gives 4 % 3 = 1, the
    // decoder. Empty input gives 0.
    switch (in.ConsumeIntegralInRange<unsigned>(0, 2)) {
        case 0:
            EncodeAndShow(in);
            break;
        case 1:
            DecodeAnyBytes(in);
            break;
        default:
            ReadWords(in);
    }
    return 0;
}
