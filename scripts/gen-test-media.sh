#!/usr/bin/env bash
# gen-test-media.sh OUT_DIR: makes the small media files the tests use, with the ffmpeg tool.
# Each recipe says in one line what it exercises. Existing files are kept, so a rerun is cheap.
set -euo pipefail
out=${1:?usage: gen-test-media.sh OUT_DIR}
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
# make NAME ffmpeg-args...: writes $out/NAME through a temporary name so a broken run leaves nothing.
make() {
  local name=$1; shift
  [ -s "$out/$name" ] && return 0
  local tmp="$out/.tmp.$name"
  ff "$@" "$tmp" && mv "$tmp" "$out/$name"
}
sine() { echo "-f lavfi -i sine=frequency=${1}:sample_rate=${2}:duration=${3}"; }

# Film with both tracks: H.264 with B-frames (decode reorder, end-of-input drain) + AAC stereo 48 kHz.
make av_h264_aac.mp4 -f lavfi -i testsrc2=size=320x240:rate=25:duration=3 $(sine 1000 48000 3) \
  -c:v libx264 -preset veryfast -bf 3 -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -b:a 96k -shortest
# Video only, long GOP: accurate seek must decode from the key frame and drop frames before the target.
make video_only_gop250.mp4 -f lavfi -i testsrc2=size=320x240:rate=25:duration=4 \
  -c:v libx264 -preset veryfast -bf 2 -g 250 -pix_fmt yuv420p
# Audio only, mono 48 kHz: resampling to the output rate and channel count.
make audio_mono48k.m4a $(sine 440 48000 2) -c:a aac -ac 1 -b:a 64k
# 5.1 audio: downmix to stereo.
make audio_51.m4a -f lavfi -i "sine=frequency=500:sample_rate=48000:duration=2" \
  -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" -c:a aac -b:a 192k
# MP3 music file: the other audio container the viewer opens.
make music.mp3 $(sine 660 44100 2) -c:a libmp3lame -b:a 128k
# A one-second song, copied into a folder three times by the tests: the end of one plays the next.
make song_short.mp3 $(sine 523 44100 1) -c:a libmp3lame -b:a 64k
# HEVC video: the second codec family (hardware path seam, profile checks).
make hevc.mp4 -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx265 -preset ultrafast \
  -x265-params log-level=error -pix_fmt yuv420p -tag:v hvc1
# 10-bit BT.2020 picture: P010 path and the BT.2020 matrix.
make bt2020_10bit.mkv -f lavfi -i testsrc2=size=320x240:rate=25:duration=1 \
  -c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p10le \
  -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc
# One-frame colour bars in each source pixel format (rawvideo keeps the format as it is): the
# converter's copy and scale paths must hand on pixels that turn back into the same colours.
for pf in yuv420p yuv422p yuv444p yuv420p10le yuv420p12le nv12 rgb24 gray bgra; do
  make bars_$pf.nut -f lavfi -i smptehdbars=size=320x240:rate=1 -frames:v 1 -pix_fmt $pf -c:v rawvideo
done
# The same bars tagged full range (JPEG levels): the range must reach the attachments.
make bars_yuvj420p.mkv -f lavfi -i smptehdbars=size=320x240:rate=1 -frames:v 1 -pix_fmt yuvj420p \
  -color_range pc -c:v ffv1
# Colour bars in lossless H.264 (the decoded samples are exactly the encoded ones), one frame each,
# for both players: BT.601 and BT.709, video and full range, each turned from RGB into Y'CbCr with
# its own matrix and range so the bars keep their colours. The BT.601 ones carry no colour tags and are HD, where GStreamer would
# guess BT.709 (its default above 576 lines) while our engine, like FFmpeg, reads BT.601; the 4:2:2
# one is a layout the renderer does not draw, converted on the way.
bars_h264() {
  local name=$1 size=$2 pixfmt=$3 matrix=$4 range=$5; shift 5
  make "$name" -f lavfi -i "smptehdbars=size=$size:rate=25" -frames:v 1 \
    -vf "format=gbrp,scale=out_color_matrix=$matrix:out_range=$range,format=$pixfmt" \
    -c:v libx264 -preset ultrafast -qp 0 "$@"
}
bars_h264 bars601_tv_untagged_720p.mp4 1280x720 yuv420p bt601 tv
bars_h264 bars601_tv_untagged_422_720p.mp4 1280x720 yuv422p bt601 tv
bars_h264 bars601_pc.mp4 320x180 yuv420p bt601 pc -colorspace smpte170m -color_range pc
# Full range declared without a matrix (GStreamer's video info drops such a range).
bars_h264 bars601_pc_range_only.mp4 320x180 yuv420p bt601 pc -color_range pc
bars_h264 bars709_tv.mp4 320x180 yuv420p bt709 tv -colorspace bt709 -color_range tv
bars_h264 bars709_pc.mp4 320x180 yuv420p bt709 pc -colorspace bt709 -color_range pc
# Two audio streams (English 440 Hz, German 880 Hz) beside one video: best-stream choice and select.
make two_audio.mkv -f lavfi -i testsrc2=size=160x120:rate=25:duration=3 $(sine 440 44100 3) $(sine 880 44100 3) \
  -map 0 -map 1 -map 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 64k \
  -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger
# Two video streams of different bit rates (600k, 150k; short GOPs) beside one audio stream: the
# bit-rate adaptation switching video streams while the file is read.
make two_video_bitrates.mp4 -f lavfi -i testsrc2=size=320x240:rate=25:duration=4 \
  -f lavfi -i testsrc2=size=160x120:rate=25:duration=4 $(sine 440 48000 4) -map 0 -map 1 -map 2 \
  -c:v libx264 -preset veryfast -g 5 -pix_fmt yuv420p -b:v:0 600k -b:v:1 150k \
  -c:a aac -ac 2 -b:a 64k -shortest
# Subtitles only: a file with no audio or video stream to play.
if [ ! -s "$out/subtitles_only.mkv" ]; then
  printf '1\n00:00:00,000 --> 00:00:01,000\nhello\n\n' > "$out/.tmp.subs.srt"
  make subtitles_only.mkv -i "$out/.tmp.subs.srt" -c:s srt
  rm -f "$out/.tmp.subs.srt"
fi
# Subtitled film, 60 s (the client test's session fits in one pass): a flat grey picture (subtitle
# pixels stand out), two audio languages of different tones (English 440 Hz default, German
# 1320 Hz), a SubRip track (English, default: "ONE" 1-5 s and "TWO" 10-15 s, nothing between) and
# an ASS track (German, "Kommentar") whose style draws pure green all along; beside it a side file
# subtitled.en.srt (language from its name), and subtitles_broken.srt, bytes that are no subtitle
# at all (the ASS script is kept as subtitles_styled.ass).
if [ ! -s "$out/subtitled.mkv" ]; then
  printf '1\n00:00:01,000 --> 00:00:05,000\nONE ONE ONE\n\n2\n00:00:10,000 --> 00:00:15,000\nTWO TWO TWO\n\n' \
    > "$out/.tmp.subtitled_text.srt"
  cat > "$out/.tmp.subtitled_styled.ass" <<'ASS'
[Script Info]
ScriptType: v4.00+
PlayResX: 640
PlayResY: 360

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Green,DejaVu Sans,40,&H0000FF00,&H0000FF00,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,0,0,2,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.00,0:01:00.00,Green,,0,0,0,,GRUEN GRUEN
ASS
  make subtitled.mkv -f lavfi -i "color=c=0x303030:size=640x360:rate=25:duration=60" \
    $(sine 440 48000 60) $(sine 1320 48000 60) -i "$out/.tmp.subtitled_text.srt" \
    -i "$out/.tmp.subtitled_styled.ass" -map 0 -map 1 -map 2 -map 3 -map 4 \
    -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -b:a 64k -c:s:0 srt -c:s:1 ass \
    -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger \
    -metadata:s:s:0 language=eng -metadata:s:s:1 language=ger -metadata:s:s:1 title=Kommentar \
    -disposition:a:0 default -disposition:a:1 0 -disposition:s:0 default -disposition:s:1 0
  rm -f "$out/.tmp.subtitled_text.srt"
  # The ASS script stays: a seed of the subtitle fuzz target.
  mv "$out/.tmp.subtitled_styled.ass" "$out/subtitles_styled.ass"
fi
[ -s "$out/subtitled.en.srt" ] ||
  printf '1\n00:00:03,500 --> 00:00:05,500\nSIDE SIDE\n\n' > "$out/subtitled.en.srt"
[ -s "$out/subtitles_broken.srt" ] ||
  head -c 4096 /dev/urandom | tr -d '\n' > "$out/subtitles_broken.srt"
# pgs_sup FILE EVENTS Y CR CB: a PGS subtitle stream (the .sup of a Blu-ray) of EVENTS pictures,
# one each 0.5 s from 0.25 s on, each shown until the next: event k is a 300 x 240 rectangle of
# one colour (Y CR CB) at x = 4k, y = 60 in a 640 x 360 frame. ffmpeg encodes no bitmap subtitles
# from text, so the segments are written here; each display set stands alone (an epoch start).
pgs_sup() {
  local file=$1 events=$2 y=$3 cr=$4 cb=$5 w=300 h=240 hx line rle="" k r
  # hex VALUE BYTES: VALUE big-endian as printf escapes, in $hx.
  hex() {
    hx=""
    local i
    for ((i = $2 - 1; i >= 0; i--)); do printf -v hx '%s\\x%02x' "$hx" $((($1 >> (8 * i)) & 255)); done
  }
  # One run of colour 1 over the whole width, then the end of the line.
  hex $((0xC000 | w)) 2
  line="\\x00$hx\\x01\\x00\\x00"
  for ((r = 0; r < h; r++)); do rle+=$line; done
  local rlelen=$((h * 6)) pts x ods pcs wds pds
  hex $((rlelen + 4)) 3; ods="\\x00\\x00\\x00\\xc0$hx"
  hex $w 2; ods+=$hx; hex $h 2; ods+=$hx
  hex $y 1; pds="\\x00\\x00\\x01$hx"; hex $cr 1; pds+=$hx; hex $cb 1; pds+=$hx; pds+="\\xff"
  local segods=$((11 + rlelen))
  hex $segods 2; local odssize=$hx
  : > "$file"
  for ((k = 0; k < events; k++)); do
    hex $(((250 + 500 * k) * 90)) 4; pts="PG$hx\\x00\\x00\\x00\\x00"
    hex $((4 * k)) 2; x=$hx
    hex $k 2
    pcs="\\x02\\x80\\x01\\x68\\x10$hx\\x80\\x00\\x00\\x01\\x00\\x00\\x00\\x00$x\\x00\\x3c"
    wds="\\x01\\x00$x\\x00\\x3c\\x01\\x2c\\x00\\xf0"
    printf "$pts\\x16\\x00\\x13$pcs$pts\\x17\\x00\\x0a$wds$pts\\x14\\x00\\x07$pds" >> "$file"
    printf "$pts\\x15$odssize$ods$rle$pts\\x80\\x00\\x00" >> "$file"
  done
}
# A film with two bitmap (PGS) subtitle streams, 40 s: English red (default) and German blue, 80
# events each (about 290 KB each once decoded, 1.5 KB as packets): what the source keeps of
# bitmap subtitles, and the subtitle shown after a track switch and a seek (x tells the event).
if [ ! -s "$out/subtitled_pgs.mkv" ]; then
  pgs_sup "$out/.tmp.pgs_red.sup" 80 81 240 90
  pgs_sup "$out/.tmp.pgs_blue.sup" 80 41 110 240
  make subtitled_pgs.mkv -copyts -f lavfi -i "color=c=0x303030:size=640x360:rate=25:duration=40" \
    -i "$out/.tmp.pgs_red.sup" -i "$out/.tmp.pgs_blue.sup" -map 0 -map 1 -map 2 \
    -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:s copy \
    -metadata:s:s:0 language=eng -metadata:s:s:1 language=ger \
    -disposition:s:0 default -disposition:s:1 0
  rm -f "$out/.tmp.pgs_red.sup" "$out/.tmp.pgs_blue.sup"
fi
# The subtitled film's grey picture and English tone without any subtitle of its own, 60 s: a
# subtitle file from the command line is the one shown (where no key can choose a track).
make unsubtitled.mp4 -f lavfi -i "color=c=0x303030:size=640x360:rate=25:duration=60" \
  $(sine 440 48000 60) -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -b:a 64k
# A 1920x1080 film of one-pixel black and white squares, lossless, 20 s: shown full screen on a
# screen of as many pixels (at any scale) each square is one screen pixel; a picture drawn at
# fewer pixels and enlarged, or off the pixel grid, turns grey.
make board_1920x1080.mkv -f lavfi -i "color=c=black:s=1920x1080:r=25:d=20,format=gray,geq=lum='255*mod(X+Y\,2)'" \
  -c:v libx264 -preset ultrafast -qp 0 -g 250 -pix_fmt yuv420p
# Moov atom first, so that cutting the file short leaves an index pointing past the end.
make faststart_h264_aac.mp4 -f lavfi -i testsrc2=size=320x240:rate=25:duration=3 $(sine 1000 48000 3) \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -ac 2 -b:a 96k -shortest -movflags +faststart
# A download cut short: a 10 s film, index first (faststart), of which only the first 58 % of
# the bytes are there, so its pictures and sound stop near 5.8 s while the index says 10 s.
if [ ! -s "$out/truncated_f.mp4" ]; then
  ff -f lavfi -i testsrc2=size=320x240:rate=25:duration=10 $(sine 1000 48000 10) -c:v libx264 \
    -preset veryfast -pix_fmt yuv420p -c:a aac -ac 2 -b:a 96k -shortest -movflags +faststart \
    "$out/.tmp.truncated_whole.mp4"
  size=$(stat -c %s "$out/.tmp.truncated_whole.mp4")
  head -c $((size * 58 / 100)) "$out/.tmp.truncated_whole.mp4" > "$out/.tmp.truncated_f.mp4"
  rm -f "$out/.tmp.truncated_whole.mp4"
  mv "$out/.tmp.truncated_f.mp4" "$out/truncated_f.mp4"
fi
# Audio whose sample rate and channel count change mid-stream (44.1 kHz stereo, then 22.05 kHz mono).
if [ ! -s "$out/audio_rate_change.mp3" ]; then
  ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" -ac 2 -c:a libmp3lame -b:a 128k \
    -write_xing 0 -f mp3 "$out/.tmp.rate_a.mp3"
  ff -f lavfi -i "sine=frequency=880:sample_rate=22050:duration=2" -ac 1 -c:a libmp3lame -b:a 64k \
    -write_xing 0 -id3v2_version 0 -f mp3 "$out/.tmp.rate_b.mp3"
  cat "$out/.tmp.rate_a.mp3" "$out/.tmp.rate_b.mp3" > "$out/.tmp.audio_rate_change.mp3"
  rm -f "$out/.tmp.rate_a.mp3" "$out/.tmp.rate_b.mp3"
  mv "$out/.tmp.audio_rate_change.mp3" "$out/audio_rate_change.mp3"
fi
# Truly odd picture size (testsrc2 rounds its size down to even, so scale after it; FFV1 keeps
# 641x361): chroma planes of (w+1)/2 columns and rows through the decode pipeline and converter.
make odd_641x361_ffv1.mkv -f lavfi -i testsrc2=size=640x360:rate=25:duration=0.2 \
  -vf scale=641:361 -c:v ffv1 -pix_fmt yuv420p
# The same odd size in 12 bits: the decoder allocating 3-plane 16-bit pictures in our pool.
make odd_641x361_12bit_ffv1.mkv -f lavfi -i testsrc2=size=640x360:rate=25:duration=0.2 \
  -vf scale=641:361 -c:v ffv1 -pix_fmt yuv420p12le
# One-second film with both tracks: playlists and loops through the whole player in little time.
make av_short_1s.mp4 -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 $(sine 1000 48000 1) \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -ac 2 -b:a 64k -shortest
# Sync probe: every second a white frame and a 40 ms 1 kHz beep start at the same timestamp, on
# black and silence otherwise; 22 s so that 20 beeps are measured after start-up.
make sync_flash_beep.mp4 -f lavfi -i "color=c=black:size=320x240:rate=25:duration=22" \
  -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=22" \
  -vf "drawbox=c=white:t=fill:enable='lt(mod(t,1),0.04)'" \
  -af "volume=enable='gte(mod(t,1),0.04)':volume=0" \
  -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -b:a 128k -shortest
# A 16:9 clip whose display matrix turns it a quarter: drawn upright as 9:16, fitted as such.
if [ ! -s "$out/rotated_270.mp4" ]; then
  ff -f lavfi -i testsrc2=size=320x180:rate=25:duration=2 -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p "$out/.tmp.unrotated.mp4"
  ff -i "$out/.tmp.unrotated.mp4" -c copy -metadata:s:v:0 rotate=270 "$out/.tmp.rotated_270.mp4"
  rm -f "$out/.tmp.unrotated.mp4"
  mv "$out/.tmp.rotated_270.mp4" "$out/rotated_270.mp4"
fi
# Frame counter in the picture: frame N is flat grey of luma 16+2N (4 s at 25 fps, one key frame
# every 50 frames, B-frames), so a still shows which frame it is: accurate seeks and stills.
make frame_index_gop50.mp4 -f lavfi -i "color=c=black:size=160x120:rate=25:duration=4,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128" \
  $(sine 500 48000 4) -c:v libx264 -preset veryfast -g 50 -bf 2 -pix_fmt yuv420p -c:a aac -ac 2 -b:a 64k -shortest
# The film as MPEG-TS, a stream format: a file that is still being written while it plays.
make av_h264_aac.ts -f lavfi -i testsrc2=size=320x240:rate=25:duration=3 $(sine 1000 48000 3) \
  -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -b:a 96k -shortest
# Small pictures in the formats Qt's readers take (PNG with alpha and with a palette, JPEG, an
# animated GIF, BMP, TIFF, WebP): the picture path and the seeds of its fuzz target.
make picture_rgba.png -f lavfi -i testsrc2=size=64x48:rate=1 -frames:v 1 -pix_fmt rgba
make picture_pal8.png -f lavfi -i testsrc2=size=64x48:rate=1 -frames:v 1 -pix_fmt pal8
make picture.jpg -f lavfi -i testsrc2=size=64x48:rate=1 -frames:v 1 -pix_fmt yuvj420p
make picture_anim.gif -f lavfi -i testsrc2=size=32x24:rate=5:duration=0.6
make picture.bmp -f lavfi -i testsrc2=size=32x24:rate=1 -frames:v 1 -pix_fmt bgr24
make picture.tiff -f lavfi -i testsrc2=size=32x24:rate=1 -frames:v 1 -pix_fmt rgb24
make picture.webp -f lavfi -i testsrc2=size=32x24:rate=1 -frames:v 1 -c:v libwebp
# Picture window sizes: a 320x240 GIF of one-pixel black and white squares (shown enlarged or
# off the pixel grid it turns grey: a small picture opens at 100 %, sharp), and a portrait photo
# larger than the screen (the window's shape kept on the screen when the user resizes it).
make picture_board_320x240.gif -f lavfi -i "color=c=black:s=320x240:r=1,format=gray,geq=lum='255*mod(X+Y\,2)'" \
  -frames:v 1 -pix_fmt gray
make picture_portrait_1200x1600.jpg -f lavfi -i testsrc2=size=1200x1600:rate=1 -frames:v 1 \
  -pix_fmt yuvj420p
# Animations whose frames are flat red, green, blue, yellow in turn (frame N shows colour N mod 4),
# so a screen read tells which frame is shown: a GIF of 200 ms frames that plays twice (loop 1),
# an APNG of 200 ms frames that plays once, and a WebP of 1 ms frames (the browsers' clamp).
steps() {
  echo "color=c=black:s=64x48:r=$1:d=$2,format=rgb24,geq=r='255*(eq(mod(N,4),0)+eq(mod(N,4),3))':g='255*(eq(mod(N,4),1)+eq(mod(N,4),3))':b='255*eq(mod(N,4),2)'"
}
make picture_anim_steps.gif -f lavfi -i "$(steps 5 0.8)" -loop 1
make picture_anim_steps.apng -f lavfi -i "$(steps 5 0.8)" -plays 1 -f apng
make picture_anim_fast.webp -f lavfi -i "$(steps 1000 0.004)" -c:v libwebp_anim -lossless 1 -loop 0
# Photos to turn in their files. A JPEG with JFIF and no EXIF (a turn adds an APP1); copies by
# exiftool with EXIF: orientation 6 in little-endian order (the tag rewritten in place), 2 (a
# mirror, kept under the turn), and no orientation tag (the tag added to the directory); a 16-bit
# PNG and a lossless WebP, written again turned without loss.
make picture_turn.jpg -f lavfi -i testsrc2=size=96x64:rate=1 -frames:v 1 -pix_fmt yuvj420p
exif() {
  local name=$1 from=$2; shift 2
  [ -s "$out/$name" ] && return 0
  rm -f "$out/.tmp.$name"
  exiftool -q -q "$@" -o "$out/.tmp.$name" "$out/$from" && mv "$out/.tmp.$name" "$out/$name"
}
exif picture_turn_exif6.jpg picture_turn.jpg -ExifByteOrder=Little-endian -Orientation#=6
exif picture_turn_exif2.jpg picture_turn.jpg -Orientation#=2
exif picture_turn_exif_no_tag.jpg picture_turn.jpg -Make=Zorvan -Model=Turntable
make picture_turn_rgb48.png -f lavfi -i testsrc2=size=48x32:rate=1 -frames:v 1 -pix_fmt rgb48be
make picture_turn_lossless.webp -f lavfi -i testsrc2=size=48x32:rate=1 -frames:v 1 -c:v libwebp \
  -lossless 1
# 10,000 frames of 128 x 128 (a small square moving over grey): all of them decoded at once would
# take 640 MB; playing must decode them one at a time.
make picture_anim_10000_frames.gif -f lavfi \
  -i "color=c=gray:s=128x128:r=100:d=100,drawbox=x='mod(t*100,112)':y='mod(t,112)':w=16:h=16:c=red:t=fill" \
  -loop 0
# The formats of phones and the web, through their own encoders (heif-enc, avifenc, cjxl) from
# pictures ffmpeg makes. "quad": 64x48 grey with its top-left quarter red, so a turn shows where
# the red went; "flat": one colour, to read it back after the colour profile.
pictures_made_by() {
  command -v "$1" > /dev/null || { echo "gen-test-media: $1 missing (scripts/install-deps.sh)" >&2; exit 1; }
}
quietly() { "$@" > /dev/null; }
fixtures() { python3 "$(dirname "$0")/picture-fixtures.py" "$@"; }
# make_with NAME COMMAND...: runs COMMAND with @OUT@ in its arguments standing for a temporary
# name, then moves that to NAME.
make_with() {
  local name=$1; shift
  [ -s "$out/$name" ] && return 0
  local tmp="$out/.tmp.$name" args=() arg
  for arg in "$@"; do args+=("${arg//@OUT@/$tmp}"); done
  "${args[@]}" && mv "$tmp" "$out/$name"
}
for tool in heif-enc avifenc cjxl exiftool; do pictures_made_by $tool; done
make .src_quad.png -f lavfi -i "color=c=0x808080:s=64x48,drawbox=x=0:y=0:w=32:h=24:c=red:t=fill" \
  -frames:v 1 -pix_fmt rgb24
make .src_quad.jpg -i "$out/.src_quad.png" -pix_fmt yuvj444p -q:v 2
make .src_flat.png -f lavfi -i "color=c=0x30a050:s=64x48" -frames:v 1 -pix_fmt rgb24
make .src_flat.ppm -i "$out/.src_flat.png"
make_with .src_p3.icc fixtures icc-p3 @OUT@
# The quad JPEG saying "turn me a quarter right" in its EXIF orientation.
make_with .src_quad_exif6.jpg sh -c 'cp "$1" "$2" && exiftool -q -overwrite_original -Orientation#=6 "$2"' \
  _ "$out/.src_quad.jpg" @OUT@
# The flat picture with the Display P3 profile embedded (its numbers mean other colours in sRGB).
make_with .src_flat_p3.png sh -c 'cp "$1" "$2" && exiftool -q -overwrite_original "-ICC_Profile<=$3" "$2"' \
  _ "$out/.src_flat.png" @OUT@ "$out/.src_p3.icc"
# HEIC as heif-enc writes it (in an image grid, as phones do): plain, with the P3 profile, and
# from the JPEG turned by EXIF only (a HEIF's own rotation box counts, EXIF's copy of it does not).
make_with picture.heic heif-enc -q 90 "$out/.src_quad.png" -o @OUT@
make_with picture_p3.heic heif-enc -q 95 "$out/.src_flat_p3.png" -o @OUT@
make_with picture_exif6.heic heif-enc -q 90 "$out/.src_quad_exif6.jpg" -o @OUT@
# AVIF: turned a quarter left by its irot box; P3 by an nclx description (CICP 12/13/6); 10 bits.
make_with picture_irot.avif quietly avifenc -s 8 --min 5 --max 10 --irot 1 "$out/.src_quad.png" @OUT@
make_with picture_p3.avif quietly avifenc -s 8 --min 0 --max 5 --cicp 12/13/6 "$out/.src_flat.png" @OUT@
make_with picture_10bit.avif quietly avifenc -s 8 -d 10 --min 5 --max 10 "$out/.src_quad.png" @OUT@
# JPEG XL: from the EXIF-turned JPEG (the orientation moves into the codestream), and lossless P3
# from a colour description libjxl turns into an ICC profile.
make_with picture_exif6.jxl cjxl --quiet --lossless_jpeg=1 "$out/.src_quad_exif6.jpg" @OUT@
make_with picture_p3.jxl cjxl --quiet -d 0 -x color_space=RGB_D65_DCI_Rel_SRG "$out/.src_flat.ppm" @OUT@
# Broken ones: a grid asking for a row of tiles it lacks, AV1 data that does not decode, a JPEG XL
# of garbage after its signature and one cut in half, and a HEIC saying it is 50,000 x 50,000
# (refused from its header).
make_with picture_broken_grid.heic fixtures heif-grid-rows "$out/picture.heic" @OUT@
make_with picture_broken_av1.avif fixtures avif-break "$out/picture_irot.avif" @OUT@
make_with picture_broken.jxl fixtures flip "$out/picture_p3.jxl" @OUT@ 20
make_with picture_cut.jxl sh -c 'head -c $(($(stat -c %s "$1") / 2)) "$1" > "$2"' _ \
  "$out/picture_exif6.jxl" @OUT@
make_with picture_50000x50000.heic fixtures heif-size "$out/picture.heic" @OUT@ 50000 50000
make_with picture_grid_50000x50000.heic fixtures heif-grid-size "$out/picture.heic" @OUT@ 50000 50000
make_with picture_no_size.heic fixtures heif-no-size "$out/picture.heic" @OUT@
# Camera RAW as a DNG written by our fixture script (no Debian tool writes one): a Bayer mosaic
# with the quad JPEG as its preview and orientation 6, and one without a preview.
make_with picture_preview.dng fixtures dng @OUT@ --preview "$out/.src_quad.jpg" --orientation 6
make_with picture_no_preview.dng fixtures dng @OUT@
# Tiny clips, one per container and codec family the viewer meets: seeds for the media fuzz
# targets (a small input is fast to mutate and to run).
make seed_h264_aac.mp4 -f lavfi -i testsrc2=size=32x24:rate=10:duration=0.3 $(sine 1000 8000 0.3) \
  -c:v libx264 -preset ultrafast -bf 2 -g 2 -pix_fmt yuv420p -c:a aac -ac 1 -b:a 16k -shortest \
  -movflags +faststart
make seed_hevc.mkv -f lavfi -i testsrc2=size=32x24:rate=10:duration=0.3 -c:v libx265 \
  -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p
make seed_mp3.mp3 $(sine 660 8000 0.3) -c:a libmp3lame -b:a 8k
make seed_vp9_opus.webm -f lavfi -i testsrc2=size=32x24:rate=10:duration=0.3 $(sine 440 48000 0.3) \
  -c:v libvpx-vp9 -deadline realtime -c:a libopus -b:a 16k -shortest
make seed_mpeg2.ts -f lavfi -i testsrc2=size=32x24:rate=25:duration=0.3 $(sine 440 8000 0.3) \
  -c:v mpeg2video -c:a mp2 -b:a 32k -shortest
make seed_flac.flac $(sine 440 8000 0.3) -c:a flac
make seed_pcm.wav $(sine 440 8000 0.2) -c:a pcm_s16le
# Stream-copied cut from mid-GOP of a long-GOP clip (GOP 20 s): the MP4's edit list starts 3.3 s
# after the key frame, so the decoder works through a pre-roll before the first picture (start in sync).
if [ ! -s "$out/midgop_cut.mp4" ]; then
  ff -f lavfi -i testsrc2=size=320x240:rate=25:duration=8 $(sine 1000 48000 8) -c:v libx264 \
    -preset veryfast -g 500 -pix_fmt yuv420p -c:a aac -ac 2 -b:a 96k -shortest "$out/.tmp.longgop.mp4"
  ff -ss 3.3 -i "$out/.tmp.longgop.mp4" -c copy "$out/.tmp.midgop_cut.mp4"
  rm -f "$out/.tmp.longgop.mp4"
  mv "$out/.tmp.midgop_cut.mp4" "$out/midgop_cut.mp4"
fi
# A film of one picture, no sound: it ends as soon as it starts, and the movie window starts it
# again (the shortest pass keeps that from becoming a busy loop).
make one_picture.mp4 -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 1 -c:v libx264 \
  -preset veryfast -pix_fmt yuv420p
# Music with a square cover (PNG, attached picture) and ID3v2.3 tags: their non-ASCII texts are
# written in UTF-16 with a byte-order mark. The covers are made first as pictures of their own.
make cover_square.png -f lavfi -i color=c=0xd02090:size=96x96:duration=1 -frames:v 1
make music_cover_id3v23.mp3 $(sine 523 44100 2) -i "$out/cover_square.png" -map 0:a -map 1:v \
  -c:a libmp3lame -b:a 64k -c:v copy -disposition:v attached_pic -id3v2_version 3 \
  -metadata title="Grüße aus Köln" -metadata artist="Anna Müller" -metadata album="Straßenmusik"
# Music whose only tags are an ID3v1 trailer in Latin-1 (ffmpeg would write UTF-8 bytes there, so
# the 128 bytes are put together here): title, artist, album, year, comment, genre.
if [ ! -s "$out/music_id3v1_latin1.mp3" ]; then
  ff $(sine 587 44100 2) -c:a libmp3lame -b:a 64k -id3v2_version 0 -write_xing 0 "$out/.tmp.v1.mp3"
  v1field() { local n; n=$(printf "$1" | wc -c); printf "$1"; head -c $(($2 - n)) /dev/zero; }
  { cat "$out/.tmp.v1.mp3"; printf 'TAG'; v1field 'Stra\337enfest' 30
    v1field 'Bj\366rk Gu\360mundsd\363ttir' 30; v1field 'Caf\351' 30; v1field '2024' 4
    v1field '' 30; printf '\377'; } > "$out/.tmp.music_id3v1_latin1.mp3"
  rm -f "$out/.tmp.v1.mp3"
  mv "$out/.tmp.music_id3v1_latin1.mp3" "$out/music_id3v1_latin1.mp3"
fi
# FLAC with Vorbis comments and a 2:1 cover (a METADATA_BLOCK_PICTURE): the cover keeps its shape.
make cover_wide.png -f lavfi -i color=c=0x2090d0:size=160x80:duration=1 -frames:v 1
make music_vorbis_cover.flac $(sine 659 44100 2) -i "$out/cover_wide.png" -map 0:a -map 1:v \
  -c:a flac -c:v copy -disposition:v attached_pic -metadata title="Ærø Ünïcødé" \
  -metadata artist="Zoë Ødegård"
# Ogg Vorbis: its Vorbis comments belong to the audio stream, not to the file.
make music_tags.ogg $(sine 698 44100 2) -c:a libvorbis -q:a 0 -metadata title="Øresund" \
  -metadata artist="Sigur Rós"
# HDR test patterns: 40-pixel patches, exact 10-bit codes (x265 lossless). PQ patches are
# display light in nits per BT.2020 channel (black, mid grey 26, reference white 203, 1000, 4000,
# the three BT.2020 primaries at 203, and a dim colour inside BT.709); HLG patches are signal
# levels (black, mid grey 0.38, reference white 0.75, peak 1.0, 0.9, the primaries at 0.75, a dim
# colour). The "colours" sets are five patches per transfer whose colours stay well inside
# BT.709 from any of the primaries the films below declare, so a wrong source gamut shows as a
# plain difference. hdr_patch_codes KIND [KR KB] prints "Y Cb Cr" limited-range codes, one line
# per patch, made with the Y'CbCr matrix of KR and KB (BT.2020's unless given).
hdr_patch_codes() {
  awk -v kind="$1" -v kr="${2:-0.2627}" -v kb="${3:-0.0593}" '
    function pq(n,  y) { y = (n / 10000) ^ 0.1593017578125
      return ((0.8359375 + 18.8515625 * y) / (1 + 18.6875 * y)) ^ 78.84375 }
    function emit(r, g, b,  y) { y = kr * r + (1 - kr - kb) * g + kb * b
      printf "%d %d %d\n", int(64 + 876 * y + 0.5), int(512 + 896 * (b - y) / (2 * (1 - kb)) + 0.5),
        int(512 + 896 * (r - y) / (2 * (1 - kr)) + 0.5) }
    BEGIN {
      if (kind == "pq")
        n = split("0 0 0|26 26 26|203 203 203|1000 1000 1000|4000 4000 4000|203 0 0|0 203 0|0 0 203|32.115 21.268 11.372", p, "|")
      else if (kind == "pqcolours")
        n = split("60 20 10|25 45 30|15 20 60|120 80 30|26 26 26", p, "|")
      else if (kind == "hlg")
        n = split("0 0 0|0.38 0.38 0.38|0.75 0.75 0.75|1 1 1|0.9 0.9 0.9|0.75 0 0|0 0.75 0|0 0 0.75|0.45 0.35 0.3", p, "|")
      else
        n = split("0.6 0.4 0.3|0.42 0.55 0.45|0.3 0.35 0.6|0.7 0.6 0.45|0.5 0.5 0.5", p, "|")
      for (i = 1; i <= n; i++) {
        split(p[i], c, " ")
        if (kind ~ /^pq/) emit(pq(c[1]), pq(c[2]), pq(c[3])); else emit(c[1], c[2], c[3])
      }
    }'
}
# hdr_patch_expr COLUMN XSCALE KIND [KR KB]: a geq expression picking the patch's code by 40-pixel
# column.
hdr_patch_expr() {
  local col=$1 scale=$2 expr="0" i; shift 2
  local -a v
  read -r -a v <<< "$(hdr_patch_codes "$@" | awk -v c="$col" '{print $c}' | tr '\n' ' ')"
  for ((i = ${#v[@]} - 1; i >= 0; i--)); do expr="if(lt(X*$scale,$(( (i + 1) * 40 ))),${v[i]},$expr)"; done
  echo "$expr"
}
# hdr_patches KIND [KR KB]: the lavfi source of a pattern.
hdr_patches() {
  local width=$(( $(hdr_patch_codes "$@" | wc -l) * 40 ))
  echo "color=c=black:s=${width}x40:r=25:d=0.2,format=yuv420p10le,geq=lum='$(hdr_patch_expr 1 1 "$@")':cb='$(hdr_patch_expr 2 2 "$@")':cr='$(hdr_patch_expr 3 2 "$@")'"
}
# PQ with a 4000-nit mastering display and MaxCLL 4000 (SEI, read back as frame side data).
make hdr_pq_patches.mkv -f lavfi -i "$(hdr_patches pq)" -c:v libx265 -preset ultrafast \
  -x265-params "log-level=error:lossless=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(40000000,50):max-cll=4000,400" \
  -pix_fmt yuv420p10le -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -color_range tv
# HLG without metadata (its display peak is the nominal 1000 nits).
make hdr_hlg_patches.mkv -f lavfi -i "$(hdr_patches hlg)" -c:v libx265 -preset ultrafast \
  -x265-params "log-level=error:lossless=1" -pix_fmt yuv420p10le -color_primaries bt2020 \
  -color_trc arib-std-b67 -colorspace bt2020nc -color_range tv
# The colour patches of both transfers as films declaring each set of primaries a tone-mapped
# film may come with (BT.2020, Display P3, BT.601's 525- and 625-line sets), each with a matrix
# of its kind; no light-level metadata, so PQ rolls off from the assumed 1000 nits.
# hdr_colours NAME KIND TRC PRIMARIES COLORSPACE KR KB
hdr_colours() {
  make "$1" -f lavfi -i "$(hdr_patches "$2" "$6" "$7")" -c:v libx265 -preset ultrafast \
    -x265-params "log-level=error:lossless=1" -pix_fmt yuv420p10le -color_primaries "$4" \
    -color_trc "$3" -colorspace "$5" -color_range tv
}
hdr_colours hdr_pq_colours_bt2020.mkv pqcolours smpte2084 bt2020 bt2020nc 0.2627 0.0593
hdr_colours hdr_pq_colours_p3.mkv pqcolours smpte2084 smpte432 bt709 0.2126 0.0722
hdr_colours hdr_pq_colours_smpte170m.mkv pqcolours smpte2084 smpte170m smpte170m 0.299 0.114
hdr_colours hdr_pq_colours_bt470bg.mkv pqcolours smpte2084 bt470bg bt470bg 0.299 0.114
hdr_colours hdr_hlg_colours_bt2020.mkv hlgcolours arib-std-b67 bt2020 bt2020nc 0.2627 0.0593
hdr_colours hdr_hlg_colours_p3.mkv hlgcolours arib-std-b67 smpte432 bt709 0.2126 0.0722
hdr_colours hdr_hlg_colours_smpte170m.mkv hlgcolours arib-std-b67 smpte170m smpte170m 0.299 0.114
# HDR mosaics: 8-pixel patches of exact 10-bit codes (x265 lossless), two rows of greys from
# code 64 up in steps of 11 and then every kind of Y'CbCr mixture, bright, dark, saturated and
# beyond any gamut, so the tone-mapped picture can be checked against the curves pixel by pixel.
# hdr_mosaic: the lavfi source (the chroma planes' patches are 4 samples wide).
hdr_mosaic() {
  local luma="st(0,floor(X/8)+40*floor(Y/8));if(lt(ld(0),80),64+11*ld(0),64+mod(ld(0)*389,877))"
  local cb="st(0,floor(X/4)+40*floor(Y/4));if(lt(ld(0),80),512,64+mod(ld(0)*211+100,897))"
  local cr="st(0,floor(X/4)+40*floor(Y/4));if(lt(ld(0),80),512,64+mod(ld(0)*577+300,897))"
  echo "color=c=black:s=320x192:r=25:d=0.2,format=yuv420p10le,geq=lum='$luma':cb='$cb':cr='$cr'"
}
# PQ from a 2000-nit mastering display with MaxCLL 1500 (so the roll-off starts lower than for
# the patches above); HLG without metadata.
make hdr_pq_mosaic.mkv -f lavfi -i "$(hdr_mosaic)" -c:v libx265 -preset ultrafast \
  -x265-params "log-level=error:lossless=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(20000000,50):max-cll=1500,400" \
  -pix_fmt yuv420p10le -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -color_range tv
make hdr_hlg_mosaic.mkv -f lavfi -i "$(hdr_mosaic)" -c:v libx265 -preset ultrafast \
  -x265-params "log-level=error:lossless=1" -pix_fmt yuv420p10le -color_primaries bt2020 \
  -color_trc arib-std-b67 -colorspace bt2020nc -color_range tv
# ffmpeg's own HDR-to-SDR of the first picture of each (zscale to linear light with reference
# white as 1.0, tonemap clip without desaturation, BT.709 and its BT.1886 encoding), RGB24: below
# the roll-off's knee the tone-mapped picture must agree with it.
for kind in pq hlg; do
  make hdr_${kind}_patches.reference.rgb -i "$out/hdr_${kind}_patches.mkv" -frames:v 1 \
    -vf "zscale=t=linear:npl=203,format=gbrpf32le,tonemap=tonemap=clip:desat=0,zscale=p=bt709:t=bt709:m=bt709:r=pc,format=rgb24" \
    -f rawvideo
done
# Equirectangular test picture, 720x360: eight bands of longitude, 45° each, band k centred on
# u = k/8 (so the picture's centre column, the film's forward direction, is in band 4), in
# red, yellow, green, cyan, blue, magenta, orange, grey; a white cap above latitude 75° and a
# black one below -75°. equi_expr CHANNEL(0-2) gives the geq expression of one colour channel.
equi_expr() {
  local -a table=("255 0 0" "255 255 0" "0 255 0" "0 255 255" "0 0 255" "255 0 255" "255 128 0" "128 128 128")
  local expr=0 k v
  for ((k = 7; k >= 0; k--)); do
    read -r -a v <<< "${table[k]}"
    expr="if(eq(mod(floor(X*8/W+0.5),8),$k),${v[$1]},$expr)"
  done
  echo "if(lt(Y,H/12),255,if(gte(Y,H*11/12),0,$expr))"
}
equi_picture() {
  echo "color=c=black:s=720x360:r=25:d=$1,format=gbrp,geq=r='$(equi_expr 0)':g='$(equi_expr 1)':b='$(equi_expr 2)'"
}
# 360° film: the picture above in an MP4 whose sample entry our box writer gives an sv3d box
# (equirectangular projection): it must open on the sphere.
if [ ! -s "$out/equirect_360.mp4" ]; then
  ff -f lavfi -i "$(equi_picture 1)" -c:v libx264 -preset veryfast -crf 8 -pix_fmt yuv420p \
    "$out/.tmp.equirect_plain.mp4"
  python3 "$(dirname "$0")/mp4-spherical.py" "$out/.tmp.equirect_plain.mp4" "$out/.tmp.equirect_360.mp4"
  rm -f "$out/.tmp.equirect_plain.mp4"
  mv "$out/.tmp.equirect_360.mp4" "$out/equirect_360.mp4"
fi
# Top-bottom stereo film (Matroska StereoMode): the left eye's picture (red) over the right
# eye's (blue); it must open in VR, each eye seeing its own half.
make stereo_top_bottom.mkv -f lavfi -i "color=c=red:s=320x120:r=25:d=1" \
  -f lavfi -i "color=c=blue:s=320x120:r=25:d=1" -filter_complex vstack -c:v libx264 \
  -preset veryfast -pix_fmt yuv420p -metadata:s:v stereo_mode=top_bottom
# Timed films (the "tc_" ones): the picture carries its own presentation time.
source "$(dirname "$0")/timecode-graph.sh"
# H.264 with B-frames and a key frame every 10 s (no scene cuts), two audio tracks (English
# 440 Hz, German 880 Hz): seeks that decode from far back, and the audio track switch.
make tc_h264_gop10s.mp4 -filter_complex "$(timecode_graph 640 360 25 30),format=yuv420p[v]" \
  $(sine 440 48000 30) $(sine 880 48000 30) -map '[v]' -map 0 -map 1 -c:v libx264 -preset veryfast \
  -bf 3 -g 250 -x264-params scenecut=0 -c:a aac -ac 2 -b:a 64k \
  -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger
# HEVC 10-bit with open GOPs (pictures after a key frame that refer to the GOP before it).
make tc_hevc10_opengop.mkv -filter_complex "$(timecode_graph 640 360 25 12),format=yuv420p10le[v]" \
  $(sine 440 48000 12) -map '[v]' -map 0 -c:v libx265 -preset ultrafast \
  -x265-params "log-level=error:open-gop=1:keyint=50:min-keyint=50:bframes=4:scenecut=0" \
  -c:a aac -ac 2 -b:a 64k
# VP9 and Opus in WebM.
make tc_vp9.webm -filter_complex "$(timecode_graph 640 360 25 12),format=yuv420p[v]" \
  $(sine 440 48000 12) -map '[v]' -map 0 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 50 \
  -c:a libopus -b:a 64k
# Variable frame rate: 50 fps with every third picture dropped (gaps of 20 and 40 ms).
make tc_vfr.mkv -filter_complex "$(timecode_graph 640 360 50 12),select='not(eq(mod(n\,3)\,1))',format=yuv420p[v]" \
  $(sine 440 48000 12) -map '[v]' -map 0 -fps_mode vfr -c:v libx264 -preset veryfast -bf 2 -g 100 \
  -c:a aac -ac 2 -b:a 64k
# Sound that starts a second after the picture.
make tc_late_audio.mp4 -filter_complex "$(timecode_graph 640 360 25 12),format=yuv420p[v]" \
  -itsoffset 1 $(sine 440 48000 11) -map '[v]' -map 0 -c:v libx264 -preset veryfast -bf 3 -g 100 \
  -c:a aac -ac 2 -b:a 64k
# 10 pictures a second: the picture drawn ahead leads the clock by up to a tenth, so a seek back
# by a few pictures must still show its own pictures, not the one drawn ahead.
make tc_10fps.mp4 -filter_complex "$(timecode_graph 640 360 10 12),format=yuv420p[v]" \
  $(sine 440 48000 12) -map '[v]' -map 0 -c:v libx264 -preset veryfast -bf 3 -g 50 \
  -x264-params scenecut=0 -c:a aac -ac 2 -b:a 64k
# An MP4 whose edit list starts 2.3 s into the media (stream copy from mid-GOP): the pictures
# carry their time on the film's own timeline, after the edit.
if [ ! -s "$out/tc_editlist.mp4" ]; then
  ff -filter_complex "$(timecode_graph 640 360 25 14 -2.3),format=yuv420p[v]" $(sine 440 48000 14) \
    -map '[v]' -map 0 -c:v libx264 -preset veryfast -bf 3 -g 100 -x264-params scenecut=0 \
    -c:a aac -ac 2 -b:a 64k "$out/.tmp.tc_uncut.mp4"
  ff -ss 2.3 -i "$out/.tmp.tc_uncut.mp4" -c copy "$out/.tmp.tc_editlist.mp4"
  rm -f "$out/.tmp.tc_uncut.mp4"
  mv "$out/.tmp.tc_editlist.mp4" "$out/tc_editlist.mp4"
fi
# Anamorphic: 480x360 stored, pixels 3:2 wide, shown 2:1 (a shape no screen has, so a stretched
# picture shows).
make tc_anamorphic.mkv -filter_complex "$(timecode_graph 480 360 25 8),setsar=3/2,format=yuv420p[v]" \
  $(sine 440 48000 8) -map '[v]' -map 0 -c:v libx264 -preset veryfast -bf 2 -g 50 -c:a aac -ac 2 -b:a 64k
# 2:1 in square pixels (720x360): a shape no screen has, so a stretched picture shows.
make tc_wide.mkv -filter_complex "$(timecode_graph 720 360 25 8),format=yuv420p[v]" \
  $(sine 440 48000 8) -map '[v]' -map 0 -c:v libx264 -preset veryfast -bf 2 -g 50 -c:a aac -ac 2 -b:a 64k
# Streams no decoder here can play. A64 multicolour pictures (a Commodore 64 format the ffmpeg
# tool writes but no decoder reads) beside AAC sound: the sound plays, the picture is said to be
# unshowable.
make undecodable_video_aac.mkv -f lavfi -i testsrc2=size=320x200:rate=25:duration=2 $(sine 440 48000 2) \
  -c:v a64multi -pix_fmt gray -c:a aac -ac 1 -b:a 64k -shortest
# The same pictures alone: nothing to play, a failure rather than an end and a restart.
make undecodable_video_only.mkv -f lavfi -i testsrc2=size=320x200:rate=25:duration=2 \
  -c:v a64multi -pix_fmt gray
# A film whose second sound is Sonic, a decoder that will not open unless experimental codecs are
# allowed: choosing that sound while the film plays fails its decoder mid-stream.
make undecodable_second_audio.mkv -f lavfi -i testsrc2=size=160x120:rate=25:duration=3 \
  $(sine 440 44100 3) $(sine 880 44100 3) -map 0 -map 1 -map 2 -c:v libx264 -preset veryfast \
  -pix_fmt yuv420p -c:a:0 aac -b:a:0 64k -c:a:1 sonic -strict -2 -shortest
# Sound alone, AAC first and Sonic second: choosing the second leaves nothing that plays.
make undecodable_second_audio_only.mkv $(sine 440 44100 3) $(sine 880 44100 3) -map 0 -map 1 \
  -c:a:0 aac -b:a:0 64k -c:a:1 sonic -strict -2
# Two subtitle tracks over a timed film, 20 s: English in green (the default) and German in
# magenta, each all along, so that a screen read tells which one is shown (and the track switch
# can be checked picture against clock).
if [ ! -s "$out/tc_subtitled.mkv" ]; then
  tc_ass() {
    cat <<ASS
[Script Info]
ScriptType: v4.00+
PlayResX: 640
PlayResY: 360

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Main,DejaVu Sans,40,$1,$1,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,0,0,2,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.00,0:00:20.00,Main,,0,0,0,,$2
ASS
  }
  tc_ass '&H0000FF00' 'GREEN GREEN' > "$out/.tmp.tc_green.ass"
  tc_ass '&H00FF00FF' 'MAGENTA MAGENTA' > "$out/.tmp.tc_magenta.ass"
  make tc_subtitled.mkv -filter_complex "$(timecode_graph 640 360 25 20),format=yuv420p[v]" \
    $(sine 440 48000 20) -i "$out/.tmp.tc_green.ass" -i "$out/.tmp.tc_magenta.ass" \
    -map '[v]' -map 0 -map 1 -map 2 -c:v libx264 -preset veryfast -bf 3 -g 100 \
    -x264-params scenecut=0 -c:a aac -ac 2 -b:a 64k -c:s ass \
    -metadata:s:s:0 language=eng -metadata:s:s:1 language=ger -disposition:v:0 default \
    -disposition:a:0 default -disposition:s:0 default -disposition:s:1 0
  rm -f "$out/.tmp.tc_green.ass" "$out/.tmp.tc_magenta.ass"
fi
# Over five minutes (films shorter are never resumed), made cheap: 320x180, mono sound at a low
# bit rate, a key frame every 10 s; a film left part way is resumed where it was.
make tc_long.mp4 -filter_complex "$(timecode_graph 320 180 25 310),format=yuv420p[v]" \
  $(sine 440 48000 310) -map '[v]' -map 0 -c:v libx264 -preset veryfast -bf 3 -g 250 \
  -x264-params scenecut=0 -c:a aac -ac 1 -b:a 32k
# A timed film stored on its side (turned a quarter right) whose display matrix turns it back a
# quarter left: upright only when the turn is applied, as the slider's preview must.
if [ ! -s "$out/tc_rotated_90.mp4" ]; then
  ff -filter_complex "$(timecode_graph 640 360 25 4),transpose=clock,format=yuv420p[v]" \
    -map '[v]' -c:v libx264 -preset veryfast -g 50 "$out/.tmp.tc_sideways.mp4"
  ff -i "$out/.tmp.tc_sideways.mp4" -c copy -metadata:s:v:0 rotate=90 "$out/.tmp.tc_rotated_90.mp4"
  rm -f "$out/.tmp.tc_sideways.mp4"
  mv "$out/.tmp.tc_rotated_90.mp4" "$out/tc_rotated_90.mp4"
fi
# A timed film whose key frames are gone (their slices taken out, so the container marks none):
# every other picture refers to one that is not there, and none decodes whole. The slider's
# preview of it shows the time only.
make tc_broken_keys.mp4 -filter_complex "$(timecode_graph 640 360 25 8),format=yuv420p[v]" \
  -map '[v]' -c:v libx264 -preset veryfast -bf 2 -g 50 -x264-params scenecut=0 \
  -bsf:v filter_units=remove_types=5
# Chapters from an ffmetadata file, in Matroska and MP4: three named chapters ("Anfang" 0-4 s,
# "Mitte" 4-8 s, "Ende" 8-12 s) over a timed film, so a chapter step is checked against the clock.
if [ ! -s "$out/tc_chapters.mkv" ] || [ ! -s "$out/tc_chapters.mp4" ]; then
  cat > "$out/.tmp.chapters.txt" <<'META'
;FFMETADATA1
[CHAPTER]
TIMEBASE=1/1000
START=0
END=4000
title=Anfang
[CHAPTER]
TIMEBASE=1/1000
START=4000
END=8000
title=Mitte
[CHAPTER]
TIMEBASE=1/1000
START=8000
END=12000
title=Ende
META
  for ext in mkv mp4; do
    make tc_chapters.$ext -filter_complex "$(timecode_graph 640 360 25 12),format=yuv420p[v]" \
      $(sine 440 48000 12) -i "$out/.tmp.chapters.txt" -map '[v]' -map 0 -map_chapters 1 \
      -c:v libx264 -preset veryfast -bf 3 -g 50 -c:a aac -ac 2 -b:a 64k
  done
  rm -f "$out/.tmp.chapters.txt"
fi
echo "test media in $out"
