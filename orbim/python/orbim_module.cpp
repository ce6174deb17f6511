// The Python module `orbim`: Orbim's typed front for scripts.
//
//     import numpy, orbim
//     from PIL import Image
//     pixels = numpy.asarray(Image.open("ball.png").convert("RGBA"))
//     texture = orbim.encode(pixels, "tex4x4", transparency="alpha")
//     open("ball.tex", "wb").write(texture.texel)
//     Image.fromarray(texture.decode()).show()
//
// Settings are keyword arguments in orbimconv's own words, read by the
// library's setting_words.h; a failed conversion raises ValueError with the
// front's status message.  The interpreter lock is released while a picture
// converts, so threads of a script convert in parallel.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "orbim/encode.h"
#include "orbim/setting_words.h"

namespace py = pybind11;

namespace {

using Orbim::RgbColor;

// Bytes per pixel of each RGBA buffer here. Three-channel input is widened to four in ViewOf, so
// code after it can count on a fourth byte, alpha.
constexpr unsigned kChannels = 4;

// The module's value of a conversion: the front's result, read only.
struct Texture {
    // Filled by Encode and handed to Python once the status is ok; the bindings give scripts no
    // setter. Decode reads it with the interpreter lock released, so a binding that changes it
    // would need locking of its own.
    Orbim::EncodedTexture encoded;

    // Each access copies the whole block into a new bytes object, so the result stays valid after
    // the Texture is gone.
    py::bytes Texel() const { return Bytes(encoded.texel); }
    py::bytes Palette() const { return Bytes(encoded.palette); }
    py::bytes Index() const { return Bytes(encoded.index); }
    std::string Type() const { return Orbim::TextureTypeName(encoded.type); }

    // The length is passed explicitly, so zero bytes inside a block do not end it, and an empty
    // block gives b"".
    static py::bytes Bytes(const std::vector<std::uint8_t>& block)
    {
        return py::bytes(reinterpret_cast<const char*>(block.data()), block.size());
    }
};

// The noreturn mark matters: callers such as Word dereference an optional right after the check
// that calls this. pybind11 turns the exception into Python's ValueError.
[[noreturn]] void Refuse(const std::string& message) { throw py::value_error(message); }

std::string Quoted(const std::string& what, const std::string& word)
{
    // Gives messages such as: unknown type 'palette8'.
    return what + " '" + word + "'";
}

// A setting given as one of orbimconv's words.
template <class Value>
Value Word(const std::optional<Value>& value, const char* what, const std::string& word)
{
    if (!value) Refuse(Quoted(what, word));
    return *value;
}

// Any integer, Python's or NumPy's.
long long Integer(const py::handle& value, const char* what)
{
    // Python's bool is a subclass of int and would pass the index check, so it is refused first.
    // The index check, unlike a test for int, also admits NumPy's integer scalars, while floats
    // fail it.
    if (py::isinstance<py::bool_>(value) || !PyIndex_Check(value.ptr()))
        throw py::type_error(std::string(what) + " must be an integer");
    // PyNumber_Index returns a new reference, so it is stolen here; borrowing it would leak one
    // object per call.
    return py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr())).cast<long long>();
}

std::uint8_t Channel(const py::handle& value)
{
    const long long channel = Integer(value, "a colour channel");
    // The range is tested on the wide value before the narrowing below, otherwise 256 would wrap
    // to 0 and -1 to 255.
    if (channel < 0 || channel > 255) Refuse("a colour channel is outside 0 to 255");
    return std::uint8_t(channel);
}

py::sequence Sequence(const py::handle& value, const char* what)
{
    // A str is itself a sequence, so without this test a palette or colour given as text would be
    // taken apart character by character.
    if (py::isinstance<py::str>(value) || !PySequence_Check(value.ptr()))
        throw py::type_error(std::string(what) + " must be a sequence");
    // The handle belongs to the caller, so this takes a reference of its own instead of stealing
    // one.
    return py::reinterpret_borrow<py::sequence>(value);
}

RgbColor ColorOf(const py::handle& value)
{
    const py::sequence channels = Sequence(value, "a colour");
    // Four items pass too, as in an RGBA pixel, but the fourth is never read: (10, 20, 30, 0)
    // gives 10, 20, 30.
    if (channels.size() != 3 && channels.size() != 4)
        Refuse("a colour has three channels (red, green, blue)");
    return {Channel(channels[0]), Channel(channels[1]), Channel(channels[2])};
}

// A key colour: "RRGGBB" or (red, green, blue).
RgbColor KeyOf(const py::handle& key)
{
    if (!py::isinstance<py::str>(key)) return ColorOf(key);
    const std::string hex = key.cast<std::string>();
    // Adding the prefix sends the digits through the same parser as transparency='key=RRGGBB', so
    // both spellings accept the same text. That form carries a key, which the dereference at the
    // end relies on.
    const std::optional<Orbim::TransparencyWord> word = Orbim::TransparencyNamed("key=" + hex);
    if (!word) Refuse(Quoted("bad key colour", hex) + " (RRGGBB)");
    return *word->key;
}

// A share tolerance: a number of steps, "R,G,B", or (red, green, blue).
RgbColor ShareOf(const py::handle& share)
{
    std::string word;
    // An integer is turned into text so that ShareToleranceNamed does the range check for numbers
    // and words alike: 3 becomes "3", a tolerance of 3 on every channel. A bool matches neither
    // branch and ends in ColorOf, which raises TypeError because it is no sequence.
    if (PyIndex_Check(share.ptr()) && !py::isinstance<py::bool_>(share))
        word = std::to_string(Integer(share, "share"));
    else if (py::isinstance<py::str>(share))
        word = share.cast<std::string>();
    else
        return ColorOf(share);
    const std::optional<RgbColor> tolerance = Orbim::ShareToleranceNamed(word);
    if (!tolerance) Refuse(Quoted("bad share tolerance", word) + " (0 to 31, or R,G,B)");
    return *tolerance;
}

// The pixels as an RGBA view: an (h, w, 4) uint8 array whose pixels are
// packed is read in place (rows may be any distance apart); any other layout,
// and (h, w, 3) arrays, are copied into `copy` first.
Orbim::PictureView ViewOf(const py::array& pixels, std::vector<std::uint8_t>* copy)
{
    // Kind 'u' with one byte per item means uint8; signed bytes and bool arrays also have one-byte
    // items but are of another kind.
    if (pixels.dtype().kind() != 'u' || pixels.itemsize() != 1)
        throw py::type_error("pixels must be a uint8 array");
    if (pixels.ndim() != 3 || (pixels.shape(2) != 3 && pixels.shape(2) != 4))
        Refuse("pixels must have the shape (height, width, 4) or (height, width, 3)");
    const py::ssize_t height = pixels.shape(0), width = pixels.shape(1), depth = pixels.shape(2);
    // Checking the sides first keeps the casts to unsigned and the buffer size below within
    // bounds.
    if (height > py::ssize_t(Orbim::kMaxSide) || width > py::ssize_t(Orbim::kMaxSide))
        Refuse(Orbim::StatusMessage(Orbim::Status::kPictureTooLarge));
    // The returned view borrows either this memory or `copy`, so the caller must keep both alive
    // for as long as it uses the view.
    const auto* base = static_cast<const std::uint8_t*>(pixels.data());
    // NumPy strides are signed byte distances: an array flipped with [::-1] has a negative one.
    const py::ssize_t rowStride = pixels.strides(0);
    // With a width of 10 a row needs at least 40 bytes. A crop of 10 columns from a 100-pixel-wide
    // RGBA array keeps its row stride of 400 and is read in place; the same crop flipped upside
    // down has -400 and is copied.
    if (depth == kChannels && pixels.strides(1) == kChannels && pixels.strides(2) == 1 &&
        rowStride >= width * py::ssize_t(kChannels))
        return {unsigned(width), unsigned(height), base, size_t(rowStride)};
    copy->resize(size_t(width) * height * kChannels);
    for (py::ssize_t y = 0; y < height; ++y)
        for (py::ssize_t x = 0; x < width; ++x) {
            // All offsets are signed and start from element (0, 0, 0), so negative strides walk
            // backwards correctly.
            const std::uint8_t* in = base + y * rowStride + x * pixels.strides(1);
            std::uint8_t* out = copy->data() + (size_t(y) * width + x) * kChannels;
            // For a three-channel array c = 3 lies past `depth`, so alpha becomes 255, opaque.
            for (py::ssize_t c = 0; c < kChannels; ++c)
                out[c] = c < depth ? in[c * pixels.strides(2)] : 255;
        }
    // A stride of 0 stands for tightly packed rows; FixedPaletteOf reads it the same way.
    return {unsigned(width), unsigned(height), copy->data(), 0};
}

// A fixed palette: a sequence of colours, or a picture whose pixels' colours
// in row order are the palette (as orbimconv's --fixed-palette takes it).
std::vector<RgbColor> FixedPaletteOf(const py::handle& palette)
{
    std::vector<RgbColor> colors;
    // An array counts as a picture when it has three dimensions. One of shape (n, 3) takes the
    // sequence path below, where each row is one colour.
    if (py::isinstance<py::array>(palette) &&
        py::reinterpret_borrow<py::array>(palette).ndim() == 3) {
        // Must stay in the same scope as `view`, which may point into it.
        std::vector<std::uint8_t> copy;
        const Orbim::PictureView view = ViewOf(py::reinterpret_borrow<py::array>(palette), &copy);
        // Duplicates are kept and alpha is dropped, because a colour's position is its palette
        // index: pixel (1, 2) of a picture 16 wide becomes entry 33.
        for (unsigned y = 0; y < view.height; ++y)
            for (unsigned x = 0; x < view.width; ++x) {
                const size_t stride = view.stride ? view.stride : size_t(view.width) * kChannels;
                const std::uint8_t* p = view.rgba + y * stride + x * kChannels;
                colors.push_back({p[0], p[1], p[2]});
            }
        return colors;
    }
    for (const py::handle color : Sequence(palette, "fixed_palette"))
        colors.push_back(ColorOf(color));
    return colors;
}

void SetTransparency(const std::string& word, const py::object& key, Orbim::EncodeSettings* s)
{
    const Orbim::TransparencyWord mode =
        Word(Orbim::TransparencyNamed(word), "bad transparency mode", word);
    s->transparency = mode.mode;
    s->key = mode.key;
    // Without a colour, plain 'key' mode goes on with `s->key` empty, which stands for the fixed
    // palette's first colour.
    if (key.is_none()) return;
    // Tested before the mode, so that 'key=RRGGBB' together with `key` is reported as a duplicate;
    // 'alpha' or 'none' with `key` reaches the second refusal.
    if (s->key) Refuse("the key colour is given twice (transparency='key=RRGGBB' and key)");
    if (s->transparency != Orbim::Transparency::kKey)
        Refuse("a key colour needs transparency='key'");
    s->key = KeyOf(key);
}

float DitherOf(const py::object& dither)
{
    // Must come before the number test, which a bool would also pass.
    if (py::isinstance<py::bool_>(dither)) return dither.cast<bool>() ? 1.0f : 0.0f;
    if (py::isinstance<py::str>(dither)) {
        const std::string word = dither.cast<std::string>();
        return Word(Orbim::DitherNamed(word), "bad dither level", word);
    }
    if (!py::isinstance<py::float_>(dither) && !PyIndex_Check(dither.ptr()))
        throw py::type_error("dither must be a number, a word or a bool");
    // Takes integers as well as floats. No range check happens here: the number goes on to
    // Orbim::Encode as it is.
    return py::reinterpret_steal<py::float_>(PyNumber_Float(dither.ptr())).cast<float>();
}

Texture Encode(const py::array& pixels, const std::string& type, const std::string& transparency,
               const py::object& key, const std::string& algorithm, const py::object& share,
               const py::object& fixedPalette, const std::string& quality, const py::object& dither,
               bool pad, bool align, unsigned threads)
{
    // Everything that touches Python objects happens before the lock is released, and settings are
    // read before pixels, so a bad word is reported ahead of a bad array.
    Orbim::EncodeSettings settings;
    settings.type = Word(Orbim::TextureTypeNamed(type), "unknown type", type);
    SetTransparency(transparency, key, &settings);
    settings.algorithm = Word(Orbim::AlgorithmNamed(algorithm), "unknown algorithm", algorithm);
    if (!share.is_none()) settings.share = ShareOf(share);
    if (!fixedPalette.is_none()) settings.fixedPalette = FixedPaletteOf(fixedPalette);
    settings.quality = Word(Orbim::QualityNamed(quality), "unknown quality", quality);
    settings.dither = DitherOf(dither);
    settings.pad = pad, settings.align = align, settings.threads = threads;
    // Declared outside the unlocked block because `view` may point into it during the conversion.
    std::vector<std::uint8_t> copy;
    const Orbim::PictureView view = ViewOf(pixels, &copy);
    Texture texture;
    {
        // Inside these braces no Python object may be created, read or released. The argument
        // keeps the array alive, but when it is read in place other threads must not write to it
        // meanwhile. The closing brace takes the lock back, which Refuse and the return need.
        const py::gil_scoped_release unlocked;
        texture.encoded = Orbim::Encode(view, settings);
    }
    if (!texture.encoded.ok()) Refuse(Orbim::StatusMessage(texture.encoded.status));
    return texture;
}

py::array_t<std::uint8_t> Decode(const Texture& texture)
{
    Orbim::DecodedPicture shown;
    {
        const py::gil_scoped_release unlocked;
        shown = Orbim::Decode(texture.encoded);
    }
    if (!shown.ok()) Refuse(Orbim::StatusMessage(shown.status));
    // Rows come first, as NumPy pictures have them. Built from a shape alone, the array is
    // contiguous in row order, so one copy fills it: 16 wide by 8 high is 512 bytes. The copy
    // relies on `shown.rgba` being packed to exactly that size.
    py::array_t<std::uint8_t> out(
        {py::ssize_t(shown.height), py::ssize_t(shown.width), py::ssize_t(kChannels)});
    std::memcpy(out.mutable_data(), shown.rgba.data(), shown.rgba.size());
    return out;
}

constexpr const char* kModuleDoc =
    "Orbim: RGBA pictures into the handheld's texture types, as the exact bytes the "
    "hardware reads.\n\n"
    "encode() converts a NumPy uint8 array of shape (height, width, 4) or (height, width, 3) "
    "(numpy.asarray of a Pillow picture) and returns a Texture with its texel, palette and "
    "index blocks; Texture.decode() shows it as the hardware does.";

// The signature line repeats the defaults bound in the module definition; change both together.
constexpr const char* kEncodeDoc =
    "encode(pixels, type, *, transparency='none', key=None, algorithm='hilow', share=None,\n"
    "       fixed_palette=None, quality='exact', dither=0, pad=False, align=False, threads=0)\n\n"
    "Converts `pixels`, a uint8 array of shape (height, width, 4) (RGBA) or (height, width, 3)\n"
    "(RGB, opaque), into a Texture.  The settings take orbimconv's words:\n"
    "  type          'palette4', 'palette16', 'palette256', 'a3i5', 'a5i3', 'tex4x4', 'direct'\n"
    "  transparency  'none'; 'alpha' (alpha below 128 is transparent); 'key=RRGGBB'; or 'key'\n"
    "                with `key` (an 'RRGGBB' string or a (red, green, blue) tuple) or with a\n"
    "                fixed palette, whose first colour is then the key\n"
    "  algorithm     tex4x4: 'hilow', 'hilow-linear', 'roundrobin', 'roundrobin-linear'\n"
    "  share         tex4x4: reuse block palettes within so many 5-bit steps: 0 to 31, 'R,G,B'\n"
    "                or a tuple\n"
    "  fixed_palette palette types: a sequence of (red, green, blue), or a picture array whose\n"
    "                pixels' colours in row order are the palette\n"
    "  quality       'exact' (the library's exact conversion) or 'high'\n"
    "  dither        palette types: error diffusion from 0 to 1 (True is 1)\n"
    "  pad           tex4x4: enlarge sides to multiples of 4\n"
    "  align         enlarge to power-of-two sides (8 to 1024)\n"
    "  threads       threads of one conversion, 1 to 256; 0: ORBIM_THREADS, else every core\n"
    "Raises ValueError with the reason when a setting or the picture is refused, TypeError\n"
    "for arguments of the wrong type.  The interpreter lock is released while converting.";

constexpr const char* kDecodeDoc =
    "decode() -> numpy.ndarray\n\n"
    "The texture as the hardware shows it: a uint8 array of shape (height, width, 4), the\n"
    "same pixels as orbimconv's --preview.";

}  // namespace

// The name given here must equal the name of the built extension file, or Python's import fails to
// find its init function.
PYBIND11_MODULE(orbim, module)
{
    module.doc() = kModuleDoc;
    // No constructor is bound, so scripts get a Texture from encode(). The class is registered
    // before encode() so that the function's generated signature can name it.
    py::class_<Texture>(module, "Texture",
                        "The texture data of one picture: the three blocks exactly as the "
                        "hardware reads them, with the texture's size, type and colour count.")
        .def_property_readonly("texel", &Texture::Texel, "The texel block (bytes).")
        .def_property_readonly("palette", &Texture::Palette,
                               "The palette block (bytes; empty for direct).")
        .def_property_readonly("index", &Texture::Index,
                               "The palette index block (bytes; tex4x4 only, else empty).")
        .def_property_readonly(
            "width", [](const Texture& t) { return t.encoded.width; },
            "The width as written, after padding and alignment.")
        .def_property_readonly(
            "height", [](const Texture& t) { return t.encoded.height; },
            "The height as written, after padding and alignment.")
        .def_property_readonly(
            "colors", [](const Texture& t) { return t.encoded.colors; },
            "The palette's colours; for direct, the distinct colours shown.")
        .def_property_readonly("type", &Texture::Type, "The texture type, as encode() took it.")
        .def("decode", &Decode, kDecodeDoc)
        .def("__repr__", [](const Texture& t) {
            // Reads, for example: <orbim.Texture palette16 64 x 32, 16 colours>.
            return "<orbim.Texture " + t.Type() + " " + std::to_string(t.encoded.width) + " x " +
                   std::to_string(t.encoded.height) + ", " + std::to_string(t.encoded.colors) +
                   " colours>";
        });
    // `pixels` is bound as a plain array, so a list raises TypeError instead of being converted.
    // Everything after `type` must be named. The None defaults let Encode tell an omitted setting
    // from a given one, and a negative `threads` is refused by pybind11 itself.
    module.def("encode", &Encode, kEncodeDoc, py::arg("pixels"), py::arg("type"), py::kw_only(),
               py::arg("transparency") = "none", py::arg("key") = py::none(),
               py::arg("algorithm") = "hilow", py::arg("share") = py::none(),
               py::arg("fixed_palette") = py::none(), py::arg("quality") = "exact",
               py::arg("dither") = 0, py::arg("pad") = false, py::arg("align") = false,
               py::arg("threads") = 0u);
}
