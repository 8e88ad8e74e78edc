#!/usr/bin/env bash
# Camera media for scripts/bench-cards.sh: photos IMG_0001.JPG ... as a camera
# names them (a gradient under noise of varying strength, so sizes spread from
# about 0.5 to 3 MB; EXIF Make, Model and DateTimeOriginal and a 160x120
# thumbnail set with exiftool) and a few H.264 clips (MOV_0001.MP4 ...). Every
# file comes from fixed seeds, so two runs give byte-identical files.
#   usage: scripts/make-card-media.sh DIR [PHOTOS] [CLIPS]
# Files already in DIR are kept; the count of photos defaults to 320, clips to 4.
set -euo pipefail
dir=$1
photos=${2:-320}
clips=${3:-4}
for tool in convert exiftool ffmpeg; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$dir/thumbs"

# pseudo N SALT: a number 0..999 from the photo number alone (Knuth's multiplicative hash).
pseudo() { echo $(( (($1 * 2654435761 + $2 * 40503) & 0xffffffff) % 1000 )); }

photo_name() { printf 'IMG_%04d.JPG' "$1"; }

make_photo() {  # number
  local n=$1 out
  out="$dir/$(photo_name "$n")"
  [ -f "$out" ] && return
  local shape hue from to attenuate
  shape=$(pseudo "$n" 1)
  hue=$(pseudo "$n" 2)
  from=$(printf '#%02x%02x%02x' $(( hue % 200 )) $(( (hue * 7) % 200 )) $(( (hue * 13) % 200 )))
  to=$(printf '#%02x%02x%02x' $(( 255 - hue % 120 )) $(( 200 + hue % 56 )) $(( 120 + (hue * 3) % 136 )))
  # Most shots are calm (0.5-1.2 MB); one in eight is busy (up to 3 MB).
  if (( shape % 8 == 0 )); then
    attenuate=$(printf '0.%02d' $(( 45 + shape % 21 )))
  else
    attenuate=$(printf '0.%02d' $(( 18 + shape % 15 )))
  fi
  convert -seed "$n" -size 2048x1536 "gradient:$from-$to" -attenuate "$attenuate" +noise Gaussian \
    -quality 90 "$out.tmp.jpg"
  convert "$out.tmp.jpg" -thumbnail 160x120 -quality 75 "$dir/thumbs/$n.jpg"
  local day=$(( 1 + n / 40 )) minute=$(( n % 40 ))
  exiftool -q -overwrite_original -Make=Brightfield -Model='BF-200' \
    "-DateTimeOriginal=2025:06:$(printf '%02d' "$day") 10:$(printf '%02d' "$minute"):00" \
    "-ThumbnailImage<=$dir/thumbs/$n.jpg" "$out.tmp.jpg"
  mv "$out.tmp.jpg" "$out"
}

make_clip() {  # number
  local n=$1 ext=MP4 codec=(-c:v libx264 -preset veryfast -x264-params threads=1 -pix_fmt yuv420p)
  (( n % 2 == 0 )) && ext=MOV
  local out
  out="$dir/$(printf 'MOV_%04d.%s' "$n" "$ext")"
  [ -f "$out" ] && return
  [[ $encoders == *libx264* ]] || codec=(-c:v mpeg4 -threads 1)
  # Bit-exact flags keep the encoder's version string and times out of the file.
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=$(( 4 + n * 2 ))" \
    -f lavfi -i "sine=frequency=$(( 300 + n * 110 )):duration=$(( 4 + n * 2 ))" \
    "${codec[@]}" -b:v 3M -c:a aac -b:a 128k -map_metadata -1 -fflags +bitexact \
    -flags:v +bitexact -flags:a +bitexact "$out.tmp.${ext,,}"
  mv "$out.tmp.${ext,,}" "$out"
}

# Read whole: grep -q would close the pipe early, and under pipefail ffmpeg's
# broken pipe would pick the fallback encoder at random.
encoders=$(ffmpeg -hide_banner -encoders 2>/dev/null)
for n in $(seq 1 "$photos"); do make_photo "$n"; done
for n in $(seq 1 "$clips"); do make_clip "$n"; done
rm -rf "$dir/thumbs"
