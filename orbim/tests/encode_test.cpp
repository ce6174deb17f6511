// The typed front against the class interface: the same blocks for every type
// and setting, every status from a case of its own, strided pictures, the
// settings' words, and calls on two threads at once.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "orbim/orbim.h"

using namespace Orbim;

namespace {

// A picture with smooth runs, hard edges, many colours and some transparent
// texels (alpha 0 and 100), its top-left texel black (the key colour below).
std::vector<std::uint8_t> TestPixels(unsigned width, unsigned height)
{
    std::vector<std::uint8_t> rgba(size_t(width) * height * 4);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            // Red climbs evenly from left to right: at width 24 it runs from 0 to 23 * 255 / 24 =
            // 244.
            p[0] = std::uint8_t(x * 255 / width);
            // The parity of x / 3 + y makes runs three texels wide that swap places on each row,
            // so green jumps between 200 and a slow vertical ramp. These are the hard edges.
            p[1] = std::uint8_t((x / 3 + y) % 2 ? 200 : y * 255 / height);
            p[2] = std::uint8_t((x * 7 + y * 13) % 256);
            // The alpha 0 test comes first and wins where both hold: (7, 4) has x + y = 11 and x *
            // y = 28, and gets 0, not 100. Since x * y is 0 along the top row and left column, the
            // texels there are 100 wherever they are not 0.
            p[3] = (x + y) % 11 == 0 ? 0 : (x * y) % 7 == 0 ? 100 : 255;
            // Black also recurs across the picture, at (9, 0) and (7, 1) for example, so the
            // colour key cases have many texels to cut out. Alpha stays as set above, so some
            // black texels are opaque and some are not.
            if ((x + 2 * y) % 9 == 0 || (x == 0 && y == 0)) p[0] = p[1] = p[2] = 0;
        }
    return rgba;
}

// The same conversion written out through the class interface.
EncodedTexture ByClasses(const std::vector<std::uint8_t>& rgba, unsigned width, unsigned height,
                         const EncodeSettings& s)
{
    CTexture texture;
    texture.GetDirectColorImage().Create(width, height, 0, 0, 0);
    texture.GetAlphaImage().Create(width, height, 255);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            texture.GetDirectColorImage().SetValue(p[0], p[1], p[2], x, y);
            texture.GetAlphaImage().SetValue(p[3], x, y);
        }
    texture.SetType(CTexture::TYPE_DIRECT);
    // Rounds each side up to a multiple of 4, so 10 x 7 becomes 12 x 8. This has to precede
    // Convert, because the 4x4 type is made of whole blocks.
    if (s.pad) texture.AlignmentImageSize((width + 3) / 4 * 4, (height + 3) / 4 * 4);
    // The conversion factor holds only a pointer to this palette, so it is declared at function
    // level to outlive Convert. With no fixed colours the pointer is null instead of leading to an
    // empty palette.
    CColorPalette fixed;
    fixed.Create(unsigned(s.fixedPalette.size()), 0, 0, 0);
    for (unsigned i = 0; i < s.fixedPalette.size(); ++i)
        fixed.SetValue(s.fixedPalette[i].red, s.fixedPalette[i].green, s.fixedPalette[i].blue, i);
    QualitySettings quality;
    quality.quality = s.quality, quality.dither = s.dither;
    CDefaultColorProcessor::tConvertFactor& factor = quality.conversion;
    // Both kKey and kAlpha turn transparency on; the second flag tells them apart by taking it
    // from the alpha image instead of from the key colour.
    factor.bTransparency = s.transparency != Transparency::kNone;
    factor.bUseAlphaImage = s.transparency == Transparency::kAlpha;
    if (s.key) factor.transparentColor = {s.key->red, s.key->green, s.key->blue};
    factor.algorithm = CDefaultColorProcessor::tAlgorithm(s.algorithm);
    // Sharing depends on whether a tolerance is present, not on its value: a tolerance of 0, 0, 0
    // still shares.
    factor.bSharePalette = s.share.has_value();
    if (s.share) factor.shareTolerance = {s.share->red, s.share->green, s.share->blue};
    factor.pFixedPalette = s.fixedPalette.empty() ? nullptr : &fixed;
    // The texture is given the processor's address, so the processor must stay alive until Convert
    // has returned.
    CQualityColorProcessor processor(quality);
    texture.SetColorProcessor(&processor);
    EXPECT_TRUE(texture.Convert(CTexture::tType(s.type)));
    CXtf writer;
    unsigned texel, palette, index;
    // Sizes are asked for after Convert because they depend on the texture's final type and on the
    // number of colours in its palette.
    EXPECT_TRUE(writer.GetDataByteSize(&texel, &palette, &index, &texture, s.align));
    EncodedTexture out;
    // One spare byte keeps data() from being null when a block's size is 0, as the index block's
    // is for types other than 4x4. The writer is told the true sizes, and the spare bytes are
    // dropped after Write so that the vectors compare equal to the front's.
    out.texel.resize(texel + 1), out.palette.resize(palette + 1), out.index.resize(index + 1);
    CXtf::tMemory memory{out.texel.data(), texel, out.palette.data(), palette,
                         out.index.data(), index};
    EXPECT_TRUE(writer.Write(&memory, &texture, s.align));
    out.texel.pop_back(), out.palette.pop_back(), out.index.pop_back();
    // Read after Write, which enlarges the texture itself when aligning: a 24 x 16 picture is 32 x
    // 16 by now.
    out.width = texture.GetWidth(), out.height = texture.GetHeight();
    return out;
}

EncodeSettings Settings(TextureType type)
{
    EncodeSettings s;
    s.type = type;
    return s;
}

// Every type, and each setting varied on the types it applies to.
std::vector<EncodeSettings> SettingsCases()
{
    std::vector<EncodeSettings> cases;
    // The loop relies on kDirect being the last type and on the values running from 0 without
    // gaps. A type added after it would go untested here.
    for (unsigned t = 0; t <= unsigned(TextureType::kDirect); ++t) {
        const TextureType type = TextureType(t);
        cases.push_back(Settings(type));
        EncodeSettings s = Settings(type);
        s.transparency = Transparency::kAlpha;
        cases.push_back(s);
        // Continues from the alpha case, replacing its mode. The key is black because TestPixels
        // puts black texels in the picture.
        s.transparency = Transparency::kKey, s.key = RgbColor{0, 0, 0};
        cases.push_back(s);
        // Starting again from Settings drops the transparency and key of the cases above, so that
        // alignment is tested alone.
        s = Settings(type), s.align = true;
        cases.push_back(s);
        s = Settings(type), s.quality = Quality::kHigh;
        cases.push_back(s);
        // Dither is refused for types such as kTex4x4 (kDitherForOtherType below), so types after
        // kPalette256 get no dithered cases.
        if (type > TextureType::kPalette256) continue;
        // The quality is still kHigh from the case before, so this one combines high quality, half
        // dither and alpha. The next keeps the alpha but takes kExact with full dither.
        s.dither = 0.5f, s.transparency = Transparency::kAlpha;
        cases.push_back(s);
        s.quality = Quality::kExact, s.dither = 1;
        cases.push_back(s);
    }
    for (unsigned a = 0; a < 4; ++a) {
        EncodeSettings s = Settings(TextureType::kTex4x4);
        s.algorithm = Tex4x4Algorithm(a);
        cases.push_back(s);
        // Each algorithm runs first without sharing and then with it. The three tolerances differ
        // so that swapped channels would change the result.
        s.share = RgbColor{2, 1, 3};
        cases.push_back(s);
    }
    // Zero tolerance is its own case: the optional is set, so sharing is on, though no difference
    // is allowed.
    EncodeSettings shared = Settings(TextureType::kTex4x4);
    shared.share = RgbColor{0, 0, 0}, shared.transparency = Transparency::kAlpha;
    cases.push_back(shared);
    for (TextureType type : {TextureType::kPalette4, TextureType::kPalette16, TextureType::kA3I5}) {
        EncodeSettings s = Settings(type);
        // Five colours are one more than the 2-bit texels of kPalette4 can index, so both
        // interfaces also have to treat the surplus alike.
        s.fixedPalette = {{10, 20, 30}, {250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {255, 255, 255}};
        cases.push_back(s);
        // No key is set on purpose. With a fixed palette, kKey must come without one; giving both
        // is refused as kKeyBesideFixedPalette, and without a fixed palette the missing key is
        // refused as kMissingKey.
        s.transparency = Transparency::kKey;
        cases.push_back(s);
    }
    return cases;
}

// Labels a case in failure messages, since the loops run through many and a differing block alone
// would not tell which settings made it.
std::string Describe(const EncodeSettings& s)
{
    return std::string(TextureTypeName(s.type)) + " transparency " +
           std::to_string(int(s.transparency)) + " algorithm " + AlgorithmName(s.algorithm) +
           (s.share ? " share" : "") + (s.fixedPalette.empty() ? "" : " fixed") +
           (s.align ? " align" : "") + (s.pad ? " pad" : "") + " quality " +
           QualityName(s.quality) + " dither " + std::to_string(s.dither);
}

// Both sides are multiples of 4, so the 4x4 type needs no padding, while 24 is not an aligned
// side, so the align cases really do enlarge the picture, to 32 x 16.
constexpr unsigned kWidth = 24, kHeight = 16;

TEST(Encode, GivesTheClassInterfacesBlocksForEveryTypeAndSetting)
{
    const std::vector<std::uint8_t> rgba = TestPixels(kWidth, kHeight);
    for (const EncodeSettings& s : SettingsCases()) {
        const EncodedTexture front = Encode({kWidth, kHeight, rgba.data()}, s);
        // A refused conversion ends the test here, as comparing its empty blocks would only add
        // noise.
        ASSERT_TRUE(front.ok()) << Describe(s) << ": " << StatusMessage(front.status);
        const EncodedTexture classes = ByClasses(rgba, kWidth, kHeight, s);
        EXPECT_EQ(front.texel, classes.texel) << Describe(s);
        EXPECT_EQ(front.palette, classes.palette) << Describe(s);
        EXPECT_EQ(front.index, classes.index) << Describe(s);
        EXPECT_EQ(front.width, classes.width) << Describe(s);
        EXPECT_EQ(front.height, classes.height) << Describe(s);
        // A palette entry is a 16-bit word, hence the division by 2. Direct textures have no
        // palette to measure; their count has a test of its own below.
        if (s.type != TextureType::kDirect) {
            EXPECT_EQ(front.colors, front.palette.size() / 2);
        }
    }
}

TEST(Encode, PadsATex4x4PictureAsTheTextureWould)
{
    const std::vector<std::uint8_t> rgba = TestPixels(10, 7);
    EncodeSettings s = Settings(TextureType::kTex4x4);
    // Without this a 10 x 7 picture would be refused with kNotMultipleOfFour.
    s.pad = true;
    const EncodedTexture front = Encode({10, 7, rgba.data()}, s);
    ASSERT_TRUE(front.ok());
    EXPECT_EQ(front.width, 12u);
    EXPECT_EQ(front.height, 8u);
    EXPECT_EQ(front.texel, ByClasses(rgba, 10, 7, s).texel);
}

// Rows further apart than their pixels, as a crop of a larger picture is.
TEST(Encode, ReadsRowsAStrideApart)
{
    const std::vector<std::uint8_t> packed = TestPixels(kWidth, kHeight);
    // 96 bytes of pixels and a gap of 20, so 116 from one row to the next.
    constexpr size_t kStride = kWidth * 4 + 20;
    // The gaps hold 0xAB, so a reader that ran on past a row's end would pick up colours the
    // packed picture does not have there, and the blocks would differ.
    std::vector<std::uint8_t> strided(kStride * kHeight, 0xAB);
    for (unsigned y = 0; y < kHeight; ++y)
        std::copy_n(&packed[y * kWidth * 4], kWidth * 4, &strided[y * kStride]);
    for (TextureType type :
         {TextureType::kPalette256, TextureType::kTex4x4, TextureType::kDirect}) {
        const EncodedTexture a = Encode({kWidth, kHeight, packed.data()}, Settings(type));
        const EncodedTexture b = Encode({kWidth, kHeight, strided.data(), kStride}, Settings(type));
        ASSERT_TRUE(a.ok() && b.ok());
        EXPECT_EQ(a.texel, b.texel);
        EXPECT_EQ(a.palette, b.palette);
        EXPECT_EQ(a.index, b.index);
    }
}

TEST(Encode, CountsThePaletteOrTheShownDirectColours)
{
    // Two colours, one of them also under alpha 0, which a direct texel does not show.
    const std::vector<std::uint8_t> rgba = {255, 0, 0,   255, 0, 0, 255, 255,
                                            0,   0, 255, 255, 9, 9, 9,   0};
    // Red and blue are counted; the fourth texel has alpha 0 and its 9, 9, 9 is left out.
    EXPECT_EQ(Encode({2, 2, rgba.data()}, Settings(TextureType::kDirect)).colors, 2u);
    // Here the count is that of the palette's entries, and the fourth texel takes one too.
    EXPECT_EQ(Encode({2, 2, rgba.data()}, Settings(TextureType::kPalette16)).colors, 3u);
}

TEST(Decode, ShowsWhatTheClassDecoderShows)
{
    const std::vector<std::uint8_t> rgba = TestPixels(kWidth, kHeight);
    for (const EncodeSettings& s : SettingsCases()) {
        const EncodedTexture texture = Encode({kWidth, kHeight, rgba.data()}, s);
        const DecodedPicture shown = Decode(texture);
        ASSERT_TRUE(shown.ok()) << Describe(s);
        // tMemory has non-const pointers because the writer fills the same struct. The casts hold
        // because Read goes through const pointers only.
        CXtf::tMemory memory{
            const_cast<std::uint8_t*>(texture.texel.data()),   unsigned(texture.texel.size()),
            const_cast<std::uint8_t*>(texture.palette.data()), unsigned(texture.palette.size()),
            const_cast<std::uint8_t*>(texture.index.data()),   unsigned(texture.index.size())};
        // The sizes come from the texture, not from kWidth and kHeight, since alignment may have
        // enlarged it. The last field makes index 0 transparent in the plain palette types, and is
        // set for kKey and kAlpha alike.
        const CXtfDecoder::tFormat format{
            CTexture::tType(s.type), static_cast<unsigned short>(texture.width),
            static_cast<unsigned short>(texture.height), s.transparency != Transparency::kNone};
        CTexture expected;
        ASSERT_TRUE(CXtfDecoder().Read(&expected, &memory, &format));
        // Decode gives interleaved RGBA and the class decoder one plane per channel, so texel n is
        // compared from byte 4n on. Colours can be compared under alpha 0 as well, because the
        // class decoder shows such texels as 0, 0, 0.
        for (unsigned n = 0; n < texture.width * texture.height; ++n) {
            ASSERT_EQ(shown.rgba[4 * n], expected.GetDirectColorImage().GetRedChannel()[n]);
            ASSERT_EQ(shown.rgba[4 * n + 1], expected.GetDirectColorImage().GetGreenChannel()[n]);
            ASSERT_EQ(shown.rgba[4 * n + 2], expected.GetDirectColorImage().GetBlueChannel()[n]);
            ASSERT_EQ(shown.rgba[4 * n + 3], expected.GetAlphaImage().GetAlphaChannel()[n]);
        }
    }
}

struct StatusCase {
    Status expected;
    unsigned width, height;
    EncodeSettings settings;
};

// Lets a table row make its settings in one expression. A plain function pointer is enough because
// the lambdas capture nothing.
EncodeSettings With(TextureType type, void (*change)(EncodeSettings&))
{
    EncodeSettings s = Settings(type);
    change(s);
    return s;
}

TEST(Encode, ReachesEveryFailureStatus)
{
    using T = TextureType;
    // Many rows sit just past a limit: 65536 is one more than a 16-bit side holds, 257 threads is
    // one over kMaxWorkerThreads, and 65534 would pad to 65536. The 1100 exceeds 1024, the largest
    // aligned side. Each row must break one rule only, or the status would depend on the order of
    // the checks.
    const StatusCase cases[] = {
        {Status::kEmptyPicture, 0, 4, Settings(T::kDirect)},
        {Status::kPictureTooLarge, 65536, 1, Settings(T::kDirect)},
        {Status::kUnknownType, 4, 4, Settings(TextureType(7))},
        {Status::kTex4x4SettingForOtherType, 4, 4,
         With(T::kPalette16, [](EncodeSettings& s) { s.share = RgbColor{}; })},
        {Status::kTex4x4SettingForOtherType, 4, 4,
         With(T::kDirect, [](EncodeSettings& s) { s.algorithm = Tex4x4Algorithm::kRoundRobin; })},
        {Status::kFixedPaletteForOtherType, 4, 4,
         With(T::kTex4x4,
              [](EncodeSettings& s) {
                  s.fixedPalette = {{1, 2, 3}};
              })},
        {Status::kMissingKey, 4, 4,
         With(T::kPalette16, [](EncodeSettings& s) { s.transparency = Transparency::kKey; })},
        {Status::kKeyBesideFixedPalette, 4, 4,
         With(T::kPalette16,
              [](EncodeSettings& s) {
                  s.transparency = Transparency::kKey, s.key = RgbColor{};
                  s.fixedPalette = {{1, 2, 3}};
              })},
        {Status::kDitherForOtherType, 4, 4,
         With(T::kTex4x4, [](EncodeSettings& s) { s.dither = 0.5f; })},
        {Status::kDitherOutOfRange, 4, 4,
         With(T::kPalette4, [](EncodeSettings& s) { s.dither = 1.5f; })},
        {Status::kShareTooLarge, 4, 4,
         With(T::kTex4x4,
              [](EncodeSettings& s) {
                  // Only green is out of range, one above the largest accepted value of 31, so a
                  // check of red alone would not catch it.
                  s.share = RgbColor{0, 32, 0};
              })},
        {Status::kTooManyThreads, 4, 4,
         With(T::kDirect, [](EncodeSettings& s) { s.threads = 257; })},
        {Status::kNotMultipleOfFour, 6, 4, Settings(T::kTex4x4)},
        {Status::kTooLargeToPad, 65534, 4,
         With(T::kTex4x4, [](EncodeSettings& s) { s.pad = true; })},
        {Status::kTooLargeToAlign, 1100, 8,
         With(T::kDirect, [](EncodeSettings& s) { s.align = true; })},
        // 65535 x 32769 direct texels take 2 bytes each: one past 4 GiB.
        {Status::kBlockTooLarge, 65535, 32769, Settings(T::kDirect)},
    };
    for (const StatusCase& c : cases) {
        // Pixels are read only once the settings and sizes pass; a row's
        // worth is enough for the refusals that come before.
        const std::vector<std::uint8_t> row(size_t(c.width) * 4 * 4);
        const EncodedTexture texture = Encode({c.width, c.height, row.data()}, c.settings);
        EXPECT_EQ(texture.status, c.expected) << StatusMessage(c.expected);
        // A refusal must leave no partial blocks behind.
        EXPECT_TRUE(texture.texel.empty() && texture.palette.empty() && texture.index.empty());
    }
    const std::vector<std::uint8_t> rgba = TestPixels(8, 4);
    // These two need a pointer or stride of their own, so they stand outside the table. Null
    // pixels count as an empty picture, and a stride of 31 is one byte short of the 8 * 4 = 32 a
    // row takes.
    EXPECT_EQ(Encode({8, 4, nullptr}, Settings(T::kDirect)).status, Status::kEmptyPicture);
    EXPECT_EQ(Encode({8, 4, rgba.data(), 31}, Settings(T::kDirect)).status,
              Status::kStrideTooSmall);
}

TEST(Decode, RefusesBlocksThatDoNotFit)
{
    const std::vector<std::uint8_t> rgba = TestPixels(8, 8);
    const EncodedTexture texture = Encode({8, 8, rgba.data()}, Settings(TextureType::kPalette16));
    // The index block is left out, since kPalette16 has none.
    BlocksView blocks{texture.texel.data(), texture.texel.size(), texture.palette.data(),
                      texture.palette.size()};
    // Shows that the blocks are good, so the refusals below come from the changed arguments. 8 x 8
    // texels of 4 bits take 32 bytes; the 8 x 16 asked for next would need 64.
    EXPECT_TRUE(Decode(blocks, TextureType::kPalette16, 8, 8, false).ok());
    EXPECT_EQ(Decode(blocks, TextureType::kPalette16, 8, 16, false).status, Status::kBadBlocks);
    EXPECT_EQ(Decode(blocks, TextureType::kTex4x4, 6, 8, false).status, Status::kNotMultipleOfFour);
    EXPECT_EQ(Decode(blocks, TextureType::kPalette16, 0, 8, false).status, Status::kEmptyPicture);
    EXPECT_EQ(Decode(blocks, TextureType(9), 8, 8, false).status, Status::kUnknownType);
}

TEST(StatusMessage, NamesEachCauseInItsOwnWords)
{
    std::vector<std::string> seen;
    // Relies on kBadBlocks being the last status; one added after it would escape this test.
    for (unsigned s = 0; s <= unsigned(Status::kBadBlocks); ++s) {
        const std::string message = StatusMessage(Status(s));
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), message), 0) << message;
        seen.push_back(message);
    }
}

// The allocation failure is made in a child process with a small address
// space, so that nothing else of the tests can run short.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
TEST(Encode, DISABLED_ReportsMemoryRunningOut) {}
#else
TEST(Encode, ReportsMemoryRunningOut)
{
    // 8192 x 8192 pixels of zero pages: 256 MiB of address space, no memory.
    constexpr unsigned kSide = 8192;
    const size_t bytes = size_t(kSide) * kSide * 4;
    void* pixels =
        mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pixels, MAP_FAILED);
    // The address space limit is set in the child alone, so the test process keeps its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The texture's planes alone need 256 MiB more than the limit leaves.
        long pages = 0;
        // The first number in statm is the process's total size in pages, which already includes
        // the pixel mapping made before the fork.
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        // Leaves 64 MiB of growth. If statm could not be read, pages is 0 and the limit lies below
        // what is already mapped, so large allocations fail all the same.
        const rlim_t limit = rlim_t(pages) * sysconf(_SC_PAGESIZE) + (64u << 20);
        const rlimit rl{limit, limit};
        setrlimit(RLIMIT_AS, &rl);
        const EncodedTexture texture = Encode({kSide, kSide, static_cast<std::uint8_t*>(pixels)},
                                              Settings(TextureType::kDirect));
        // _exit skips the exit handlers and the flushing of output buffers copied from the parent,
        // which would otherwise print twice. The exit code is the only result passed back.
        _exit(texture.status == Status::kOutOfMemory ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    munmap(pixels, bytes);
    // Both parts are needed: a child ended by a signal, as after an uncaught exception, has no
    // exit code to trust.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

// Each call has its own processor: two conversions at once, with sharing and
// threads of their own, give what they give one after the other.
TEST(Encode, TwoCallsAtOnceGiveTheBytesOfOneAfterTheOther)
{
    const std::vector<std::uint8_t> a = TestPixels(256, 256), b = TestPixels(128, 384);
    EncodeSettings first = Settings(TextureType::kTex4x4),
                   second = Settings(TextureType::kPalette256);
    first.share = RgbColor{1, 1, 1}, first.threads = 4;
    second.transparency = Transparency::kAlpha;
    const EncodedTexture alone[] = {Encode({256, 256, a.data()}, first),
                                    Encode({128, 384, b.data()}, second)};
    // Several rounds, since a clash between the threads need not show in a single run.
    for (int round = 0; round < 3; ++round) {
        // Each thread writes its own element, and both are read only after the join, so the test
        // itself needs no lock.
        EncodedTexture together[2];
        std::thread other([&] { together[1] = Encode({128, 384, b.data()}, second); });
        together[0] = Encode({256, 256, a.data()}, first);
        other.join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(together[i].texel, alone[i].texel);
            EXPECT_EQ(together[i].palette, alone[i].palette);
            EXPECT_EQ(together[i].index, alone[i].index);
        }
    }
}

TEST(Encode, GivesTheSameBytesOnAnyNumberOfThreads)
{
    const std::vector<std::uint8_t> rgba = TestPixels(512, 256);
    for (const Quality quality : {Quality::kExact, Quality::kHigh}) {
        EncodeSettings s = Settings(TextureType::kTex4x4);
        // One thread gives the reference, with the tasks run in order.
        s.share = RgbColor{1, 1, 1}, s.quality = quality, s.threads = 1;
        const EncodedTexture one = Encode({512, 256, rgba.data()}, s);
        // Seven threads do not split the work evenly, and 0 stands for the default count.
        for (unsigned threads : {2u, 7u, 0u}) {
            s.threads = threads;
            const EncodedTexture many = Encode({512, 256, rgba.data()}, s);
            EXPECT_EQ(many.texel, one.texel) << threads << QualityName(quality);
            EXPECT_EQ(many.palette, one.palette) << threads << QualityName(quality);
            EXPECT_EQ(many.index, one.index) << threads << QualityName(quality);
        }
    }
}

TEST(SettingWords, ReadEveryWordAndRefuseOthers)
{
    for (unsigned t = 0; t <= unsigned(TextureType::kDirect); ++t)
        EXPECT_EQ(TextureTypeNamed(TextureTypeName(TextureType(t))), TextureType(t));
    for (unsigned a = 0; a < 4; ++a)
        EXPECT_EQ(AlgorithmNamed(AlgorithmName(Tex4x4Algorithm(a))), Tex4x4Algorithm(a));
    // Words are matched with their case, so a capital letter is enough to be refused.
    EXPECT_EQ(TextureTypeNamed("Tex4x4"), std::nullopt);
    EXPECT_EQ(AlgorithmNamed("bogus"), std::nullopt);

    // Hex digits are taken in either case.
    const auto key = TransparencyNamed("key=FF80a0");
    ASSERT_TRUE(key && key->key);
    EXPECT_EQ(key->mode, Transparency::kKey);
    EXPECT_EQ(key->key->red, 0xFF);
    EXPECT_EQ(key->key->green, 0x80);
    EXPECT_EQ(key->key->blue, 0xA0);
    // The bare word gives the mode without a colour, which is the form a fixed palette needs.
    EXPECT_EQ(TransparencyNamed("key")->key, std::nullopt);
    EXPECT_EQ(TransparencyNamed("alpha")->mode, Transparency::kAlpha);
    EXPECT_EQ(TransparencyNamed("none")->mode, Transparency::kNone);
    // A key takes exactly six hex digits: five, seven and a non-hex g all fail.
    for (const char* bad : {"", "key=", "key=12345", "key=12345g", "key=1234567", "Alpha"})
        EXPECT_EQ(TransparencyNamed(bad), std::nullopt) << bad;

    const auto all = ShareToleranceNamed("7");
    ASSERT_TRUE(all);
    // Packs the three channels into one number, two decimal digits each, so one comparison checks
    // them all: 7 + 700 + 70000 = 70707.
    EXPECT_EQ(all->red + all->green * 100 + all->blue * 10000, 70707);
    const auto each = ShareToleranceNamed("1,31,0");
    ASSERT_TRUE(each);
    EXPECT_EQ(each->red + each->green * 100 + each->blue * 10000, 3101);
    // The list holds one number or three, each from 0 to 31; two, four or an empty place are
    // refused.
    for (const char* bad : {"", "32", "1,2", "1,2,3,4", "1,,2", "-1", "a", "1,2,"})
        EXPECT_EQ(ShareToleranceNamed(bad), std::nullopt) << bad;

    EXPECT_EQ(QualityNamed("high"), Quality::kHigh);
    EXPECT_EQ(QualityNamed(QualityName(Quality::kExact)), Quality::kExact);
    EXPECT_EQ(QualityNamed("best"), std::nullopt);
    // A quarter is exact in binary, so comparing floats for equality is sound here.
    EXPECT_EQ(DitherNamed(".25"), 0.25f);
    EXPECT_EQ(DitherNamed("1"), 1.0f);
    // Some of these fail on range and others on form: 1e-1 would be 0.1, within range, but
    // exponents are not accepted.
    for (const char* bad : {"", "1.5", "-0.5", "nan", "1e-1", "0.5x", "."})
        EXPECT_EQ(DitherNamed(bad), std::nullopt) << bad;
}

}  // namespace
