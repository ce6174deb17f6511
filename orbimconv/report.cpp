/*
 * Turns a conversion's options and measured figures into one line of text, either for a reader or
 * as JSON. Both formatters print the figures into a fixed buffer and then join the input name
 * outside it, so a long name cannot be cut off. They share one decibel formatter, and the JSON
 * line also escapes the name.
 */
#include "report.h"

#include <cmath>
#include <cstdio>

namespace orbimconv {
namespace {

// Two decimals, so 38.214 gives "38.21". The caller chooses the text for infinity because JSON has
// no such number.
std::string Decibels(double value, const char* infinite)
{
    if (std::isinf(value)) return infinite;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A JSON string: quotes, backslashes and control characters escaped; other
// bytes (a file name's UTF-8) as they are.
std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    // Unsigned, because where char is signed a UTF-8 byte from 0x80 up would be negative and pass
    // the test for control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::string ReportLine(const std::string& input, const Options& options, const PictureSummary& s)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  ": %s %u x %u, quality %s, dither %g, %u colours, texel %u B, palette %u B, "
                  "index %u B, PSNR RGB %s dB, alpha %s dB\n",
                  Orbim::TextureTypeName(options.encode.type), s.width, s.height,
                  Orbim::QualityName(options.encode.quality), double(options.encode.dither),
                  s.colors, s.texelBytes, s.paletteBytes, s.indexBytes,
                  Decibels(s.psnrRgb, "inf").c_str(), Decibels(s.psnrAlpha, "inf").c_str());
    return input + text;
}

std::string JsonLine(const std::string& input, const Options& options, const PictureSummary& s)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  ",\"type\":\"%s\",\"width\":%u,\"height\":%u,\"quality\":\"%s\",\"dither\":%g,"
                  "\"colors\":%u,\"texel_bytes\":%u,\"palette_bytes\":%u,\"index_bytes\":%u,"
                  "\"psnr_rgb\":%s,\"psnr_alpha\":%s}\n",
                  Orbim::TextureTypeName(options.encode.type), s.width, s.height,
                  Orbim::QualityName(options.encode.quality), double(options.encode.dither),
                  s.colors, s.texelBytes, s.paletteBytes, s.indexBytes,
                  Decibels(s.psnrRgb, "null").c_str(), Decibels(s.psnrAlpha, "null").c_str());
    return "{\"input\":" + JsonString(input) + text;
}

}  // namespace orbimconv
