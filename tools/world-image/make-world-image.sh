#!/usr/bin/env bash
# Renders resources/world.jpg, the world base chart, from the GSHHG coastlines (crude-to-low
# resolution, Debian's gmt-gshhg-low, LGPL-3+) with GMT 6. Run it once; the image is committed.
#
# Layout the chart picture relies on (BaseChartModel::srcRect): the world from longitude -180 to
# 180 and latitude -60 to 75, in Mercator, fills the rectangle of 7830 x 4176 pixels whose lower
# left corner is 216 pixels from the left edge and 270 pixels from the bottom edge of the image
# (rectangles count from the bottom-left, y upwards). The margins show the same colours and are
# never drawn.
#
# Needs: gmt, gmt-gshhg-low, gdal-bin (scripts/setup test installs them).
set -euo pipefail
case "${1:-}" in
  -h|--help) echo "usage: tools/world-image/make-world-image.sh [OUT.jpg] (default: resources/world.jpg)"; exit 0 ;;
esac
out=${1:-"$(cd "$(dirname "$0")/../.." && pwd)/resources/world.jpg"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

land=201/185/122   # near the day table's LANDA
sea=212/234/238    # near the day table's DEPDW
left=216 bottom=270 width=7830 height=4176

# One point per pixel: a map 7830 points wide, converted at 72 dpi.
gmt set PS_MEDIA 9000px6000p MAP_FRAME_PEN 0p MAP_FRAME_TYPE plain PS_PAGE_COLOR $sea
gmt pscoast -R-180/180/-60/75 -JM${width}p -Dl -A0/0/1 -G$land -S$sea -X0 -Y0 -P > map.ps
gmt psconvert map.ps -A -E72 -Tg -Fmap
# Stretch the map to the exact rectangle (GMT's height differs by a few pixels from the
# rectangle's), then place it on a page of the sea colour with the margins below and left.
gdal_translate -q -of PNG -outsize $width $height map.png fit.png
imgw=$((left + width)) imgh=$((bottom + height))
gmt set PS_MEDIA ${imgw}px${imgh}p
gmt psimage fit.png -Dx${left}p/${bottom}p+w${width}p/${height}p -X0 -Y0 -P > page.ps
gmt psconvert page.ps -E72 -Tj -C-dJPEGQ=80 -Fpage
mv page.jpg "$out"
rm -f "$out.aux.xml"
echo "wrote $out (${imgw}x${imgh})"
