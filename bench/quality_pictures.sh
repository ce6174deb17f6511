#!/usr/bin/env bash
# The pictures of orbim_quality_bench: photographs and pictures that are not
# photographs (logos, flat art), all from Debian packages, cropped to sizes
# every texture type takes, sides powers of two as the hardware uses them.
# Installs what it needs (as root) and writes the
# PNGs into DIR (default build/bench/quality-pictures).
#   bash bench/quality_pictures.sh [DIR]
set -euo pipefail
out=${1:-build/bench/quality-pictures}
packages=(pngquant imagemagick plasma-workspace-wallpapers python-matplotlib-data desktop-base)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "quality_pictures: install as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
mkdir -p "$out"
walls=/usr/share/wallpapers
mpl=/usr/share/matplotlib/mpl-data/sample_data
base=/usr/share/desktop-base
# NAME SOURCE WIDTHxHEIGHT: the source scaled to cover the size, then its
# centre cut out (the real ImageMagick, not any other program named convert).
crop() {
  /usr/bin/convert "$2" -resize "$3^" -gravity center -extent "$3" +repage -strip "PNG32:$out/$1.png"
}
# Photographs.
crop water      $walls/BytheWater/contents/images/1280x1024.jpg 512x512
crop ripple     $walls/ColdRipple/contents/images/1280x1024.jpg 256x256
crop cups       $walls/ColorfulCups/contents/images/2560x1600.jpg 512x256
crop glow       $walls/EveningGlow/contents/images/1280x1024.jpg 512x512
crop leaf       $walls/FallenLeaf/contents/images/1280x1024.jpg 512x512
crop kite       $walls/Kite/contents/images/1280x1024.jpg 256x256
crop moss       $walls/OneStandsOut/contents/images/1280x1024.jpg 512x512
crop path       $walls/Path/contents/images/1280x1024.jpg 256x512
crop dusk       $walls/summer_1am/contents/images/1280x1024.jpg 512x256
crop portrait   $mpl/grace_hopper.jpg 512x512
# Not photographs: logos (with alpha) and flat art.
crop logo       $mpl/logo2.png 512x128
/usr/bin/convert $base/debian-logos/logo-256.png -strip "PNG32:$out/emblem.png"
/usr/bin/convert $mpl/Minduka_Present_Blue_Pack.png -strip "PNG32:$out/gift.png"
crop waves      $base/softwaves-theme/grub/grub-4x3.png 512x256
crop hills      $walls/PastelHills/contents/images/1280x1024.jpg 512x256
ls "$out"
