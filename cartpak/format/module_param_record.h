// The footer behind a static module and the module parameter records it
// points to, as the module parameter scan and the image writer read them.
// Offsets inside the footer and the records are byte offsets.
#pragma once

#include <cstdint>

// The footer: four words right behind the module (at its static size).
constexpr std::uint32_t kModuleFooterMagic = 0xDEC00621;
constexpr std::uint32_t kModuleFooterSize = 16;
constexpr std::uint32_t kModuleFooterParamOffset = 4;     // where the module parameter record is
constexpr std::uint32_t kModuleFooterLtdParamOffset = 12;  // where the limited record is

// The module parameter record, framed by its magic pair.
constexpr std::uint32_t kModuleParamRecordSize = 36;
constexpr std::uint32_t kModuleParamStaticBssEnd = 0x10;
constexpr std::uint32_t kModuleParamCompressedStaticEnd = 0x14;
constexpr std::uint32_t kModuleParamMagicAt = 0x1C;
constexpr std::uint32_t kModuleParamMagic[2] = {0xDEC00621, 0x2106C0DE};

// The limited module parameter record, as far as it is read: up to its magic pair.
constexpr std::uint32_t kLtdModuleParamReadSize = 0x18;
constexpr std::uint32_t kLtdModuleParamMagicAt = 0x10;
constexpr std::uint32_t kLtdModuleParamMagic[2] = {0xDEC01463, 0x6314C0DE};
