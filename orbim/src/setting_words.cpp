// The settings' words: one table per kind, read both ways.
#include "orbim/setting_words.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace Orbim {
namespace {

// One row of a word table. Find and NameOf scan the rows in order and stop at the first match, so
// a repeated word or value would hide the later row in that direction.
template <class Value>
struct Named {
    const char* name;
    Value value;
};

constexpr Named<TextureType> kTypes[] = {
    {"palette4", TextureType::kPalette4},
    {"palette16", TextureType::kPalette16},
    {"palette256", TextureType::kPalette256},
    {"a3i5", TextureType::kA3I5},
    {"a5i3", TextureType::kA5I3},
    {"tex4x4", TextureType::kTex4x4},
    {"direct", TextureType::kDirect},
};

constexpr Named<Tex4x4Algorithm> kAlgorithms[] = {
    {"hilow", Tex4x4Algorithm::kHiLow},
    {"hilow-linear", Tex4x4Algorithm::kHiLowLinear},
    {"roundrobin", Tex4x4Algorithm::kRoundRobin},
    {"roundrobin-linear", Tex4x4Algorithm::kRoundRobinLinear},
};

constexpr Named<Quality> kQualities[] = {
    {"exact", Quality::kExact},
    {"high", Quality::kHigh},
};

constexpr std::string_view kKeyPrefix = "key=";
// Two hex digits for each of the three channels.
constexpr unsigned kKeyDigits = 6;
// Enough digits for any tolerance, few enough that the value cannot overflow.
constexpr size_t kMaxNumberDigits = 9;

// The whole word must match, case included: "Palette4" and an empty word both give nullopt.
template <class Value, size_t N>
std::optional<Value> Find(const Named<Value> (&table)[N], std::string_view word)
{
    for (const Named<Value>& entry : table)
        if (word == entry.name) return entry.value;
    return std::nullopt;
}

// The tables hold string literals, so the returned pointer stays valid for the whole run and is
// not to be freed. Callers here pass "none" as `otherwise`, which is in no table, so Find does not
// read it back.
template <class Value, size_t N>
const char* NameOf(const Named<Value> (&table)[N], Value value, const char* otherwise)
{
    for (const Named<Value>& entry : table)
        if (entry.value == value) return entry.name;
    return otherwise;
}

// Gives 0 to 15, or -1 for any other character, which the caller must test before combining
// digits.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<RgbColor> KeyColor(std::string_view hex)
{
    // The exact length keeps the indexes below, up to 5, inside `hex`.
    if (hex.size() != kKeyDigits) return std::nullopt;
    std::uint8_t bytes[3];
    for (unsigned i = 0; i < 3; ++i) {
        const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "ff8000" gives 15 * 16 + 15 = 255, then 128, then 0.
        bytes[i] = std::uint8_t(high * 16 + low);
    }
    return RgbColor{bytes[0], bytes[1], bytes[2]};
}

// A whole decimal number from 0 to kMaxShareSteps.
std::optional<std::uint8_t> Steps(std::string_view text)
{
    // Leading zeros count towards the limit, so ten zeros are refused although their value is 0.
    if (text.empty() || text.size() > kMaxNumberDigits) return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + unsigned(c - '0');
    }
    // Must come before the narrowing: 256 cut to eight bits would pass as 0.
    if (value > kMaxShareSteps) return std::nullopt;
    return std::uint8_t(value);
}

}  // namespace

std::optional<TextureType> TextureTypeNamed(std::string_view word) { return Find(kTypes, word); }

const char* TextureTypeName(TextureType type) { return NameOf(kTypes, type, "none"); }

std::optional<Tex4x4Algorithm> AlgorithmNamed(std::string_view word)
{
    return Find(kAlgorithms, word);
}

const char* AlgorithmName(Tex4x4Algorithm algorithm)
{
    return NameOf(kAlgorithms, algorithm, "none");
}

// A bare "key" selects the mode and leaves the colour empty, while "key=" must be followed by a
// full colour.
std::optional<TransparencyWord> TransparencyNamed(std::string_view word)
{
    if (word == "none") return TransparencyWord{Transparency::kNone, std::nullopt};
    if (word == "alpha") return TransparencyWord{Transparency::kAlpha, std::nullopt};
    if (word == "key") return TransparencyWord{Transparency::kKey, std::nullopt};
    // substr shortens its count for a short word instead of throwing, so such a word just compares
    // unequal. Past this test the word has at least the prefix's length, which the next substr
    // needs.
    if (word.substr(0, kKeyPrefix.size()) != kKeyPrefix) return std::nullopt;
    const std::optional<RgbColor> key = KeyColor(word.substr(kKeyPrefix.size()));
    if (!key) return std::nullopt;
    return TransparencyWord{Transparency::kKey, key};
}

// One number serves all three channels and three set them in turn: "8" gives 8, 8, 8, and "8,4" is
// refused.
std::optional<RgbColor> ShareToleranceNamed(std::string_view word)
{
    std::optional<std::uint8_t> steps[3];
    unsigned count = 0;
    for (size_t start = 0;;) {
        // A third comma leads back here with `steps` full, so "1,2,3,4" is refused before a write
        // past the array.
        if (count == 3) return std::nullopt;
        const size_t comma = word.find(',', start);
        // Without a further comma the count is huge and substr clips it to the end. After a
        // trailing comma the piece is empty, which Steps refuses.
        steps[count] = Steps(word.substr(start, comma - start));
        if (!steps[count++]) return std::nullopt;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (count == 1) return RgbColor{*steps[0], *steps[0], *steps[0]};
    if (count != 3) return std::nullopt;
    return RgbColor{*steps[0], *steps[1], *steps[2]};
}

std::optional<Quality> QualityNamed(std::string_view word) { return Find(kQualities, word); }

const char* QualityName(Quality quality) { return NameOf(kQualities, quality, "none"); }

std::optional<float> DitherNamed(std::string_view word)
{
    // Digits and points only: no sign, exponent, or word such as "nan".
    if (word.empty() || word.find_first_not_of("0123456789.") != std::string_view::npos)
        return std::nullopt;
    // strtod needs a terminating null, which a string_view does not promise.
    const std::string text(word);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older error would
    // look like a new one.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Stopping short of the end refuses "1.2.3" and a lone ".". No lower bound is tested because
    // the character check has already ruled out a minus sign.
    if (*end != '\0' || errno != 0 || !(value <= 1.0)) return std::nullopt;
    return float(value);
}

}  // namespace Orbim
