// Bits of the header that the image phase and the finishing steps set or test.
#pragma once

#include <cstdint>

constexpr std::uint8_t kFeatureSignature = 0x01;   // featureFlags: the header is signed
constexpr std::uint8_t kFeatureEncryption = 0x02;  // featureFlags: limited modules are encrypted
constexpr std::uint8_t kPlatformExtended = 0x02;   // platformCode: the extended platform
