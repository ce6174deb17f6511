"""The orbim module from Python: every type, the blocks orbimconv writes for
the same settings, a Pillow round trip against orbimconv's preview, strided
and three-channel arrays, and the errors a script gets.

Run by CTest with ORBIMCONV naming the program, README the README (whose
script runs on README_PICTURE) and the module on PYTHONPATH.
"""
import os
import subprocess
import sys
import tempfile
import threading
import unittest

import numpy
from PIL import Image

import orbim

ORBIMCONV = os.environ["ORBIMCONV"]
TYPES = ["palette4", "palette16", "palette256", "a3i5", "a5i3", "tex4x4", "direct"]


def test_pixels(height=24, width=32):
    """Gradients, hard edges and texels of alpha 0 and 100; black at (0, 0)."""
    y, x = numpy.mgrid[0:height, 0:width]
    rgba = numpy.empty((height, width, 4), numpy.uint8)
    rgba[..., 0] = x * 255 // width
    rgba[..., 1] = numpy.where((x // 3 + y) % 2 == 1, 200, y * 255 // height)
    rgba[..., 2] = (x * 7 + y * 13) % 256
    rgba[..., 3] = numpy.where((x + y) % 11 == 0, 0, numpy.where((x * y) % 7 == 0, 100, 255))
    rgba[((x + 2 * y) % 9 == 0) | ((x == 0) & (y == 0)), :3] = 0
    return rgba


class Orbimconv:
    """orbimconv run on a PNG of the same pixels, its files read back."""

    def __init__(self, rgba, args):
        self.dir = tempfile.TemporaryDirectory()
        path = os.path.join(self.dir.name, "pic.png")
        Image.fromarray(rgba, "RGBA").save(path)
        subprocess.run([ORBIMCONV, "-q", "--preview", *args, path], check=True,
                       capture_output=True)
        self.base = os.path.join(self.dir.name, "pic")

    def block(self, extension):
        path = self.base + extension
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def preview(self):
        return numpy.asarray(Image.open(self.base + ".preview.png").convert("RGBA"))


# Each case: encode()'s keyword settings and orbimconv's options for them.
CASES = [({}, [])] + [
    ({"transparency": "alpha"}, ["--transparency", "alpha"]),
    ({"transparency": "key", "key": "000000"}, ["--transparency", "key=000000"]),
    ({"align": True}, ["--align"]),
    ({"quality": "high"}, ["--quality", "high"]),
]
TEX4X4_CASES = [
    ({"algorithm": "roundrobin", "share": 2}, ["--algorithm", "roundrobin", "--share", "2"]),
    ({"algorithm": "hilow-linear", "share": "1,0,3", "transparency": "key=FFFFFF"},
     ["--algorithm", "hilow-linear", "--share", "1,0,3", "--transparency", "key=FFFFFF"]),
]
PALETTE_CASES = [
    ({"dither": 0.5, "transparency": "alpha"}, ["--dither=0.5", "--transparency", "alpha"]),
    ({"quality": "high", "dither": True}, ["--quality", "high", "--dither"]),
]


class EncodeTest(unittest.TestCase):
    def assert_same_as_orbimconv(self, rgba, type, settings, args):
        texture = orbim.encode(rgba, type, **settings)
        run = Orbimconv(rgba, ["-t", type, *args])
        what = f"{type} {settings}"
        self.assertEqual(texture.texel, run.block(".tex"), what)
        self.assertEqual(texture.palette, run.block(".pal"), what)
        self.assertEqual(texture.index, run.block(".pidx"), what)
        numpy.testing.assert_array_equal(texture.decode(), run.preview(), what)
        return texture

    def test_every_type_gives_orbimconvs_blocks_and_preview(self):
        rgba = test_pixels()
        for type in TYPES:
            cases = CASES + (TEX4X4_CASES if type == "tex4x4" else [])
            cases += PALETTE_CASES if type not in ("tex4x4", "direct") else []
            for settings, args in cases:
                texture = self.assert_same_as_orbimconv(rgba, type, settings, args)
                self.assertEqual(texture.type, type)
                self.assertEqual((texture.width, texture.height),
                                 (32, 32) if settings.get("align") else (32, 24))
                if type != "direct":
                    self.assertEqual(texture.colors, len(texture.palette) // 2)

    def test_fixed_palette_as_colours_or_as_a_picture(self):
        rgba = test_pixels()
        colours = [(0, 0, 0), (250, 10, 10), (10, 250, 10), (10, 10, 250), (255, 255, 255)]
        palette_picture = numpy.array([[c + (255,) for c in colours]], numpy.uint8)
        with tempfile.TemporaryDirectory() as dir:
            path = os.path.join(dir, "palette.png")
            Image.fromarray(palette_picture, "RGBA").save(path)
            for given in (colours, palette_picture):
                self.assert_same_as_orbimconv(
                    rgba, "palette16", {"fixed_palette": given, "transparency": "key"},
                    ["--fixed-palette", path, "--transparency", "key"])

    def test_a_pillow_picture_round_trips(self):
        picture = Image.fromarray(test_pixels(16, 16), "RGBA")
        texture = orbim.encode(numpy.asarray(picture), "palette256", transparency="alpha")
        shown = Image.fromarray(texture.decode())
        self.assertEqual((shown.size, shown.mode), (picture.size, "RGBA"))
        run = Orbimconv(numpy.asarray(picture), ["-t", "palette256", "--transparency", "alpha"])
        numpy.testing.assert_array_equal(numpy.asarray(shown), run.preview())
        # Opaque colours the hardware can show come back exactly.
        base = test_pixels(16, 16)
        grid = (base & 0xF8) | (base >> 5)
        grid[..., 3] = 255
        exact = orbim.encode(grid[:4, :4], "direct").decode()
        numpy.testing.assert_array_equal(exact, grid[:4, :4])

    def test_strided_and_three_channel_arrays_give_the_bytes_of_packed_ones(self):
        big = test_pixels(40, 50)
        views = [big[3:27, 5:37], big[::2, ::2][:16, :24], big[::-1][:24, :32],
                 numpy.asfortranarray(big[:24, :32])]
        for view in views:
            packed = numpy.ascontiguousarray(view)
            for type in ("palette16", "tex4x4"):
                self.assertEqual(orbim.encode(view, type).texel,
                                 orbim.encode(packed, type).texel)
        opaque = big[:24, :32].copy()
        opaque[..., 3] = 255
        self.assertEqual(orbim.encode(opaque[..., :3], "tex4x4").texel,
                         orbim.encode(opaque, "tex4x4").texel)

    def test_refusals_raise_value_error_with_the_reason(self):
        rgba = test_pixels(6, 6)
        cases = [
            (("tex4x4",), {}, "the sides are not multiples of 4, as tex4x4 needs (pad enlarges them)"),
            (("BOGUS",), {}, "unknown type 'BOGUS'"),
            (("palette16",), {"transparency": "BOGUS"}, "bad transparency mode 'BOGUS'"),
            (("palette16",), {"share": 1}, "algorithm and share apply to tex4x4 only"),
            (("tex4x4",), {"share": 32, "pad": True}, "bad share tolerance '32' (0 to 31, or R,G,B)"),
            (("palette16",), {"transparency": "key"},
             "transparency by key needs a key colour unless a fixed palette gives one"),
            (("palette16",), {"dither": 2}, "the dither level is outside 0 to 1"),
            (("direct",), {"threads": 300}, "the thread count is above 256"),
        ]
        for args, settings, message in cases:
            with self.assertRaises(ValueError, msg=message) as raised:
                orbim.encode(rgba, *args, **settings)
            self.assertEqual(str(raised.exception), message)
        with self.assertRaises(ValueError):
            orbim.encode(rgba[..., :2], "direct")
        self.assertEqual(orbim.encode(rgba, "tex4x4", pad=True).width, 8)

    def test_wrong_argument_types_raise_type_error(self):
        rgba = test_pixels(8, 8)
        for pixels in (rgba.astype(numpy.float32), rgba.astype(numpy.uint16), rgba.tolist()):
            with self.assertRaises(TypeError):
                orbim.encode(pixels, "direct")
        for settings in ({"threads": "two"}, {"share": 1.5}, {"key": 5, "transparency": "key"},
                         {"fixed_palette": 3}, {"dither": []}):
            with self.assertRaises(TypeError, msg=str(settings)):
                orbim.encode(rgba, "tex4x4" if "share" in settings else "palette16", **settings)
        with self.assertRaises(TypeError):
            orbim.encode(rgba, type=4)

    def test_threads_convert_at_once_with_the_lock_released(self):
        rgba = test_pixels(128, 128)
        alone = orbim.encode(rgba, "tex4x4", share=1).texel
        results = [None] * 4

        def convert(i):
            results[i] = orbim.encode(rgba, "tex4x4", share=1, threads=2).texel

        threads = [threading.Thread(target=convert, args=(i,)) for i in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(results, [alone] * 4)

    def test_the_readme_script_runs_as_it_stands(self):
        with open(os.environ["README"]) as f:
            readme = f.read()
        start = readme.index("    #!/usr/bin/python3\n")
        end = readme.index('.save("ball.preview.png")\n', start)
        lines = readme[start:readme.index("\n", end)].splitlines()
        script = "\n".join(line[4:] for line in lines)
        comment = next(line for line in lines if "print(texture)" in line)
        printed = comment[comment.index("<"):comment.index(">") + 1]
        with tempfile.TemporaryDirectory() as dir:
            run = subprocess.run([sys.executable, "-c", script, os.environ["README_PICTURE"]],
                                 cwd=dir, check=True, capture_output=True, text=True)
            self.assertEqual(run.stdout, printed + "\n")
            self.assertEqual(sorted(os.listdir(dir)),
                             ["ball.pal", "ball.pidx", "ball.preview.png", "ball.tex"])

    def test_every_function_has_a_docstring(self):
        for function in (orbim, orbim.encode, orbim.Texture, orbim.Texture.decode):
            self.assertTrue(function.__doc__ and function.__doc__.strip(), function)
        for name in ("texel", "palette", "index", "width", "height", "colors", "type"):
            self.assertTrue(getattr(orbim.Texture, name).__doc__, name)


if __name__ == "__main__":
    unittest.main()
