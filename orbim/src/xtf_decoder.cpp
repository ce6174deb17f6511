// The Xtf texture data decoder: the blocks CXtf::Write makes, shown as the
// hardware shows them.
//
// Every size is checked against the format before a byte is read, so that
// foreign or damaged blocks give false instead of reads past their end; an
// index that points past the palette block fails the same way, since what the
// hardware would show for it is whatever memory follows.
#include "orbim/xtf_decoder.h"

#include <array>
#include <cstdint>

#include "color_mix.h"
#include "shown_colors.h"
#include "xtf_layout.h"

namespace Orbim {
namespace {

using Xtf::InputBlock;

constexpr unsigned kBlockSide = 4;
constexpr unsigned kBlockTexels = kBlockSide * kBlockSide;
constexpr unsigned char kOpaque = 255;
constexpr unsigned kTransparentBlockIndex = 3;

// A texel as shown: 8-bit channels and alpha.
struct Shown {
    unsigned char red, green, blue, alpha;
};
constexpr Shown kTransparent{0, 0, 0, 0};

// A colour in the 8-bit values the hardware computes with.
struct Working {
    unsigned char red, green, blue;
};

Working FromWord(uint16_t word)
{
    const Xtf::Channels5 c = Xtf::ColorWordChannels(word);
    return {static_cast<unsigned char>(c.red << 3), static_cast<unsigned char>(c.green << 3),
            static_cast<unsigned char>(c.blue << 3)};
}

Shown Show(Working colour, unsigned char alpha)
{
    if (alpha == 0) return kTransparent;
    return {ShownChannel(colour.red), ShownChannel(colour.green), ShownChannel(colour.blue), alpha};
}

// Writes texels into the output texture's planes.
class Canvas {
public:
    explicit Canvas(CTexture* out)
    {
        const CDirectColorImage& image = out->GetDirectColorImage();
        m_red = image.GetRedChannel().GetpData();
        m_green = image.GetGreenChannel().GetpData();
        m_blue = image.GetBlueChannel().GetpData();
        m_alpha = out->GetAlphaImage().GetAlphaChannel().GetpData();
        m_width = image.GetWidth();
    }
    void Put(unsigned x, unsigned y, Shown texel) const
    {
        const size_t n = size_t(y) * m_width + x;
        m_red[n] = texel.red, m_green[n] = texel.green, m_blue[n] = texel.blue;
        m_alpha[n] = texel.alpha;
    }

private:
    unsigned char *m_red, *m_green, *m_blue, *m_alpha;
    unsigned m_width;
};

struct Blocks {
    InputBlock texel, palette, index;
    unsigned paletteEntries() const { return palette.size / 2; }
    Working Entry(unsigned i) const { return FromWord(palette.Get16(2ull * i)); }
};

bool IsPlainPaletteType(CTexture::tType type)
{
    return type == CTexture::TYPE_PALETTE4 || type == CTexture::TYPE_PALETTE16 ||
           type == CTexture::TYPE_PALETTE256;
}

// The index and the shown alpha of a palette-type texel value.
void SplitPaletteTexel(CTexture::tType type, unsigned value, unsigned* index, unsigned char* alpha)
{
    *index = value;
    *alpha = kOpaque;
    if (type == CTexture::TYPE_A3I5) {
        *index = Xtf::A3I5Index(uint8_t(value));
        *alpha = ShownAlpha(Xtf::A3I5AlphaBits(uint8_t(value)), 7);
    } else if (type == CTexture::TYPE_A5I3) {
        *index = Xtf::A5I3Index(uint8_t(value));
        *alpha = ShownAlpha(Xtf::A5I3AlphaBits(uint8_t(value)), 31);
    }
}

bool ReadPaletteTexels(const Canvas& canvas, const Blocks& blocks, const CXtfDecoder::tFormat& f)
{
    const unsigned bits = Xtf::BitsPerTexel(f.type);
    for (unsigned y = 0; y < f.height; ++y) {
        for (unsigned x = 0; x < f.width; ++x) {
            const uint64_t n = uint64_t(y) * f.width + x;
            unsigned index;
            unsigned char alpha;
            SplitPaletteTexel(f.type, Xtf::GetStreamTexel(blocks.texel, n, bits), &index, &alpha);
            if (f.bTransparency && index == 0 && IsPlainPaletteType(f.type)) alpha = 0;
            if (index >= blocks.paletteEntries()) return false;
            canvas.Put(x, y, Show(blocks.Entry(index), alpha));
        }
    }
    return true;
}

// The colours a 4x4-texel block can show, as the hardware forms them from
// its palette mode; `usable[i]` is false where colour i would lie past the
// palette block.
struct BlockColours {
    std::array<Working, 4> colour{};
    std::array<bool, 4> usable{};
};

BlockColours FormBlockColours(const Blocks& blocks, unsigned mode, unsigned address)
{
    BlockColours out;
    const unsigned base = 2 * address;
    for (unsigned i = 0; i < kStoredBlockColours[mode]; ++i) {
        out.usable[i] = base + i < blocks.paletteEntries();
        if (out.usable[i]) out.colour[i] = blocks.Entry(base + i);
    }
    MixBlockColours(mode, out.colour.data());
    for (unsigned i = kStoredBlockColours[mode]; i < out.usable.size(); ++i) {
        out.usable[i] = out.usable[0] && out.usable[1];
    }
    return out;
}

bool ReadTex4x4Block(const Canvas& canvas, const Blocks& blocks, unsigned block, unsigned x0,
                     unsigned y0)
{
    const uint32_t word = blocks.texel.Get32(4ull * block);
    const uint16_t value = blocks.index.Get16(2ull * block);
    const unsigned mode = Xtf::PaletteIndexMode(value);
    const BlockColours colours = FormBlockColours(blocks, mode, Xtf::PaletteIndexAddress(value));
    for (unsigned t = 0; t < kBlockTexels; ++t) {
        const unsigned index = Xtf::Tex4x4Index(word, t);
        Shown shown = kTransparent;
        if (mode >= 2 || index != kTransparentBlockIndex) {
            if (!colours.usable[index]) return false;
            shown = Show(colours.colour[index], kOpaque);
        }
        canvas.Put(x0 + t % kBlockSide, y0 + t / kBlockSide, shown);
    }
    return true;
}

bool ReadTex4x4Texels(const Canvas& canvas, const Blocks& blocks, const CXtfDecoder::tFormat& f)
{
    unsigned block = 0;
    for (unsigned y = 0; y < f.height; y += kBlockSide) {
        for (unsigned x = 0; x < f.width; x += kBlockSide) {
            if (!ReadTex4x4Block(canvas, blocks, block++, x, y)) return false;
        }
    }
    return true;
}

void ReadDirectTexels(const Canvas& canvas, const Blocks& blocks, const CXtfDecoder::tFormat& f)
{
    for (unsigned y = 0; y < f.height; ++y) {
        for (unsigned x = 0; x < f.width; ++x) {
            const uint16_t word = blocks.texel.Get16(2 * (uint64_t(y) * f.width + x));
            const unsigned char alpha = word & Xtf::kOpaqueBit ? kOpaque : 0;
            canvas.Put(x, y, Show(FromWord(word), alpha));
        }
    }
}

// Whether the blocks the type reads are there, at least as large as Write
// makes them for the format's size.
bool BlocksFit(const CXtf::tMemory& m, const CXtfDecoder::tFormat& f)
{
    const uint64_t texels = uint64_t(f.width) * f.height;
    const uint64_t texelBytes = Xtf::TexelStreamBytes(texels, Xtf::BitsPerTexel(f.type));
    if (f.width == 0 || f.height == 0 || f.type > CTexture::TYPE_DIRECT) return false;
    if (!m.pTexel || m.texelByteSize < texelBytes) return false;
    if (f.type == CTexture::TYPE_DIRECT) return true;
    if (!m.pPalette) return false;
    if (f.type != CTexture::TYPE_TEX4X4) return true;
    const bool whole = f.width % kBlockSide == 0 && f.height % kBlockSide == 0;
    return whole && m.pPaletteIndex && m.paletteIndexByteSize >= 2 * (texels / kBlockTexels);
}

}  // namespace

CXtfDecoder::~CXtfDecoder() = default;

bool CXtfDecoder::Read(CTexture* out, const CXtf::tMemory* memory, const tFormat* format) const
{
    out->Clear();
    if (!BlocksFit(*memory, *format)) return false;
    out->GetDirectColorImage().Create(format->width, format->height, 0, 0, 0);
    out->GetAlphaImage().Create(format->width, format->height, 0);
    const Canvas canvas(out);
    const Blocks blocks{
        {static_cast<const uint8_t*>(memory->pTexel), memory->texelByteSize},
        {static_cast<const uint8_t*>(memory->pPalette), memory->paletteByteSize},
        {static_cast<const uint8_t*>(memory->pPaletteIndex), memory->paletteIndexByteSize}};
    bool ok = true;
    if (format->type == CTexture::TYPE_TEX4X4) {
        ok = ReadTex4x4Texels(canvas, blocks, *format);
    } else if (format->type == CTexture::TYPE_DIRECT) {
        ReadDirectTexels(canvas, blocks, *format);
    } else {
        ok = ReadPaletteTexels(canvas, blocks, *format);
    }
    if (!ok) {
        out->Clear();
        return false;
    }
    out->SetType(CTexture::TYPE_DIRECT);
    return true;
}

}  // namespace Orbim
