// The typed front's status messages, one per cause.  They use the settings'
// own words (pad, share, fixed palette), which are also orbimconv's options.
#include "orbim/encode.h"

namespace Orbim {

// Maps each cause to a fixed English text. The results are string literals, so they need no
// freeing, stay valid for the whole run and can be returned without allocating, even for
// kOutOfMemory.
const char* StatusMessage(Status status)
{
    // There is no default label, so a compiler that checks enum switches can point out a Status
    // value without a case.
    switch (status) {
        case Status::kOk:
            return "success";
        case Status::kEmptyPicture:
            return "the picture is empty (a side of 0 or no pixels)";
        case Status::kStrideTooSmall:
            return "the row stride is shorter than a row of pixels";
        case Status::kPictureTooLarge:
            return "the picture is larger than a texture can hold (sides up to 65535)";
        // Spells out the same seven words as the type table in setting_words.cpp, so a change to
        // one needs the other changed too.
        case Status::kUnknownType:
            return "the texture type is none of palette4, palette16, palette256, a3i5, a5i3, "
                   "tex4x4 and direct";
        case Status::kTex4x4SettingForOtherType:
            return "algorithm and share apply to tex4x4 only";
        case Status::kFixedPaletteForOtherType:
            return "a fixed palette applies to the palette types only";
        // This cause and the next are opposites: one is a key colour that nothing supplies, the
        // other a key colour given although the fixed palette's first entry already is the key.
        case Status::kMissingKey:
            return "transparency by key needs a key colour unless a fixed palette gives one";
        case Status::kKeyBesideFixedPalette:
            return "the fixed palette's first colour is the key; give no key colour beside it";
        case Status::kDitherForOtherType:
            return "dither applies to the palette types only (palette4, palette16, palette256, "
                   "a3i5, a5i3)";
        case Status::kDitherOutOfRange:
            return "the dither level is outside 0 to 1";
        case Status::kShareTooLarge:
            return "a share tolerance is above 31 steps";
        case Status::kTooManyThreads:
            return "the thread count is above 256";
        case Status::kNotMultipleOfFour:
            return "the sides are not multiples of 4, as tex4x4 needs (pad enlarges them)";
        // The limit is 65532 because it is the last multiple of 4 within 65535: a side of 65533
        // would be padded to 65536.
        case Status::kTooLargeToPad:
            return "the picture cannot be padded to multiples of 4 (sides up to 65532)";
        case Status::kTooLargeToAlign:
            return "the picture is larger than the writer accepts with align (sides up to 1024)";
        case Status::kBlockTooLarge:
            return "the picture is larger than the writer accepts for its type (each block "
                   "below 4 GiB)";
        case Status::kConversionFailed:
            return "the conversion failed";
        case Status::kOutOfMemory:
            return "out of memory";
        case Status::kBadBlocks:
            return "the blocks do not decode as the given type and size (a block too short, or "
                   "an index past the palette)";
    }
    // Reached only by a value that matches no case, such as an integer cast to Status, so callers
    // get a printable text rather than null.
    return "unknown status";
}

}  // namespace Orbim
