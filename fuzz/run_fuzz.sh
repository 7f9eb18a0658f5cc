#!/bin/sh
# Builds and runs the libFuzzer target for the embedded-JPEG search and the image decoders.
#   fuzz/run_fuzz.sh [seconds]     (default 60; needs clang and a built build/ folder's libraries)
# The searched and decoding sources are compiled with coverage and AddressSanitizer; the rest of
# the scan and the layers below it are linked from the ordinary build so the target stays small.
set -eu
cd "$(dirname "$0")/.."
SECONDS_TO_RUN="${1:-60}"
BUILD="${BUILD:-build}"
OUT="${OUT:-$BUILD/fuzz}"
CLANG="$(command -v clang++ || command -v clang++-14)"
mkdir -p "$OUT/corpus"
cmake --build "$BUILD" --target quenvo_scan
"$CLANG" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. \
  fuzz/embedded_jpeg_fuzz.cpp scan/embedded_jpeg.cpp platform/codec_input.cpp platform/jpeg_codec.cpp \
  platform/png_decoder.cpp platform/tiff_decoder.cpp platform/webp_decoder.cpp platform/picture_reader.cpp \
  "$BUILD/libquenvo_scan.a" "$BUILD/libquenvo_platform.a" "$BUILD/libquenvo_core.a" \
  $(pkg-config --libs libjpeg libpng libwebp libtiff-4 libheif zlib exiv2 tbb libcrypto) -lpthread \
  -o "$OUT/embedded_jpeg_fuzz"
"$OUT/embedded_jpeg_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len=300000 -rss_limit_mb=2048 "$OUT/corpus"
