#!/usr/bin/env bash
# Renders the eighteen NOAA district images of the account window's NOAA areas view,
# resources/Area<nn>.png (the district in colour) and resources/Grey<nn>.png (in grey), with
# GMT 6 and the state outlines of the Digital Chart of the World (Debian's gmt-dcw).
#
# Every image has one size and shows the same map (one region, one projection): only its own
# district's states are opaque and everything else is transparent, so the nine images laid on
# top of each other make the map and a click is given to the district whose pixel is opaque.
#
# Needs: gmt, gmt-dcw, ghostscript (scripts/setup test installs them). Run it once; the images are committed.
set -euo pipefail
case "${1:-}" in
  -h|--help) echo "usage: tools/account-images/make-district-images.sh [OUTPUT-FOLDER] (default: resources/)"; exit 0 ;;
esac
out=${1:-"$(cd "$(dirname "$0")/../.." && pwd)/resources"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Coast Guard districts by the states (and territories) they serve; a state lies in one image.
declare -A states=(
  [01]="US.ME,US.NH,US.VT,US.MA,US.RI,US.CT,US.NY"
  [05]="US.NJ,US.PA,US.DE,US.MD,US.DC,US.VA,US.NC"
  [07]="US.SC,US.GA,US.FL"
  [08]="US.TX,US.LA,US.MS,US.AL,US.AR,US.MO,US.TN,US.KY,US.WV,US.OK,US.KS,US.NE,US.IA,US.SD,US.ND,US.CO,US.NM,US.WY"
  [09]="US.MI,US.OH,US.IN,US.IL,US.WI,US.MN"
  [11]="US.CA,US.NV,US.AZ,US.UT"
  [13]="US.WA,US.OR,US.ID,US.MT"
  [14]="US.HI"
  [17]="US.AK"
)
declare -A colours=(
  [01]=70/130/180 [05]=60/150/110 [07]=205/133/63 [08]=178/90/90 [09]=110/110/190
  [11]=200/170/60 [13]=80/160/170 [14]=190/100/160 [17]=120/160/80
)

# North America from the Aleutians to Newfoundland, Hawaii included: an azimuthal equal-area
# projection centred over the continent, the rectangle given by its corners.
region="-R-163/3/-30/55+r"
proj="-JA-110/45/160/800p"

# One point per pixel: the page is the map's rectangle exactly, so every image has its size.
read -r w h < <(gmt mapproject $region $proj -W -Dp)
w=$(awk -v v="$w" 'BEGIN { printf "%d", (v == int(v)) ? v : int(v) + 1 }')
h=$(awk -v v="$h" 'BEGIN { printf "%d", (v == int(v)) ? v : int(v) + 1 }')
gmt set PS_MEDIA ${w}px${h}p MAP_FRAME_PEN 0p MAP_FRAME_TYPE plain
for nn in 01 05 07 08 09 11 13 14 17; do
  for kind in Area Grey; do
    if [ $kind = Area ]; then fill=${colours[$nn]}; else fill=160/160/160; fi
    gmt pscoast $region $proj -E${states[$nn]}+g$fill+p0.5p,60/60/60 -X0 -Y0 -P > map.ps
    # -TG: PNG with a transparent page; no cropping, so the page's size is kept.
    gmt psconvert map.ps -E72 -TG -F"$kind$nn"
  done
done
mkdir -p "$out"
cp Area??.png Grey??.png "$out"/
