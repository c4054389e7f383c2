#!/bin/sh
# Re-renders the raster images from their SVG sources. The renderings are committed, so the
# build never runs this; run it by hand after changing a source.
# Needs rsvg-convert (Debian: librsvg2-bin) and ImageMagick's convert (Debian: imagemagick).
set -eu
cd "$(dirname "$0")"

rsvg-convert -w 922 -h 237 src/logo.svg -o logo.png
# The header bars show it 40 px high: ready at ratios 1 and 2, so that no start decodes and scales the large one.
rsvg-convert -w 156 -h 40 src/logo.svg -o logo-40.png
rsvg-convert -w 311 -h 80 src/logo.svg -o logo-80.png
rsvg-convert -w 282 -h 549 src/mouse_kv20.svg -o products/mouse_kv20.png
rsvg-convert -w 256 -h 256 icons/kv20.svg -o icons/kv20-256.png
# The tray icon is JPEG data under a .png name (the program detects the format from the bytes).
# JPEG has no alpha channel: the rounded corners are filled with the window colour.
convert icons/kv20-256.png -background '#1A202C' -flatten -strip \
    -quality 92 -sampling-factor 4:4:4 jpg:icons/favicon.png
