// The words of Orbim's settings, as a command line or a script gives them:
// types ("palette4", "palette16", "palette256", "a3i5", "a5i3", "tex4x4",
// "direct"), algorithms ("hilow", "hilow-linear", "roundrobin",
// "roundrobin-linear"), transparency ("none", "alpha", "key=RRGGBB" with six
// hexadecimal digits, or "key" for the fixed palette's first colour) and share
// tolerances ("N" for every channel or "R,G,B", each 0 to 31), qualities
// ("exact", "high") and dither levels (a decimal fraction from 0 to 1: "0.5",
// "1", ".25").
#pragma once

#include <optional>
#include <string_view>

#include "orbim/encode.h"
#include "orbim/export.h"

namespace Orbim {

ORBIM_API std::optional<TextureType> TextureTypeNamed(std::string_view word);
// "none" for a value outside the seven types.
ORBIM_API const char* TextureTypeName(TextureType type);

ORBIM_API std::optional<Tex4x4Algorithm> AlgorithmNamed(std::string_view word);
ORBIM_API const char* AlgorithmName(Tex4x4Algorithm algorithm);

struct TransparencyWord {
    Transparency mode = Transparency::kNone;
    std::optional<RgbColor> key;  // "key=RRGGBB" only
};
ORBIM_API std::optional<TransparencyWord> TransparencyNamed(std::string_view word);

ORBIM_API std::optional<RgbColor> ShareToleranceNamed(std::string_view word);

ORBIM_API std::optional<Quality> QualityNamed(std::string_view word);
ORBIM_API const char* QualityName(Quality quality);

ORBIM_API std::optional<float> DitherNamed(std::string_view word);

}  // namespace Orbim
