// zelvik_image_compare: are two PNG pictures the same?
//
//   zelvik_image_compare A.png B.png
//       the same size and every pixel the same colour
//   zelvik_image_compare --cells WxH A.png B.png
//       cut into cells of W by H pixels, every cell the same; a cell that only
//       one picture has must be black, as a cell that shows nothing is (text
//       renders of different widths or heights can be compared so)
//
// Exit status 0 when they are the same, 1 when they differ (the first
// differences are named on standard error), 2 when a picture cannot be read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "png_picture.h"

namespace {

using Picture = RgbPicture;

bool load(const char* path, Picture& picture) {
  std::string error;
  if (loadPng(path, picture, error)) return true;
  std::fprintf(stderr, "image_compare: %s\n", error.c_str());
  return false;
}

int comparePixels(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) {
    std::fprintf(stderr, "image_compare: sizes differ: %ux%u and %ux%u\n", a.width, a.height, b.width,
                 b.height);
    return 1;
  }
  std::size_t differing = 0;
  for (std::uint32_t y = 0; y < a.height; ++y) {
    for (std::uint32_t x = 0; x < a.width; ++x) {
      if (a.at(x, y) == b.at(x, y)) continue;
      if (++differing <= 5) {
        std::fprintf(stderr, "image_compare: pixel (%u, %u): #%06x and #%06x\n", x, y, a.at(x, y),
                     b.at(x, y));
      }
    }
  }
  if (differing == 0) return 0;
  std::fprintf(stderr, "image_compare: %zu pixels differ\n", differing);
  return 1;
}

bool cellsEqual(const Picture& a, const Picture& b, std::uint32_t column, std::uint32_t row,
                std::uint32_t width, std::uint32_t height) {
  for (std::uint32_t y = row * height; y < (row + 1) * height; ++y) {
    for (std::uint32_t x = column * width; x < (column + 1) * width; ++x) {
      if (a.at(x, y) != b.at(x, y)) return false;
    }
  }
  return true;
}

int compareCells(const Picture& a, const Picture& b, std::uint32_t width, std::uint32_t height) {
  for (const Picture* picture : {&a, &b}) {
    if (picture->width % width != 0 || picture->height % height != 0) {
      std::fprintf(stderr, "image_compare: a picture of %ux%u is no grid of %ux%u cells\n", picture->width,
                   picture->height, width, height);
      return 2;
    }
  }
  const std::uint32_t columns = std::max(a.width, b.width) / width;
  const std::uint32_t rows = std::max(a.height, b.height) / height;
  std::size_t differing = 0;
  for (std::uint32_t row = 0; row < rows; ++row) {
    for (std::uint32_t column = 0; column < columns; ++column) {
      if (cellsEqual(a, b, column, row, width, height)) continue;
      if (++differing <= 5)
        std::fprintf(stderr, "image_compare: cell at row %u, column %u differs\n", row, column);
    }
  }
  if (differing == 0) return 0;
  std::fprintf(stderr, "image_compare: %zu cells differ\n", differing);
  return 1;
}

int usage() {
  std::fputs("usage: zelvik_image_compare [--cells WxH] A.png B.png\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t cellWidth = 0;
  std::uint32_t cellHeight = 0;
  int first = 1;
  if (argc == 5 && std::string(argv[1]) == "--cells") {
    unsigned width = 0;
    unsigned height = 0;
    if (std::sscanf(argv[2], "%ux%u", &width, &height) != 2 || width == 0 || height == 0) return usage();
    cellWidth = width;
    cellHeight = height;
    first = 3;
  } else if (argc != 3) {
    return usage();
  }
  Picture a;
  Picture b;
  if (!load(argv[first], a) || !load(argv[first + 1], b)) return 2;
  return cellWidth == 0 ? comparePixels(a, b) : compareCells(a, b, cellWidth, cellHeight);
}
