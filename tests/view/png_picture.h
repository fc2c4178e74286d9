// A PNG picture read into memory, for comparing what two renderers drew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel, row after row

  // The colour at (x, y) as 0xRRGGBB; black outside the picture.
  std::uint32_t at(std::uint32_t x, std::uint32_t y) const {
    if (x >= width || y >= height) return 0;
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return static_cast<std::uint32_t>(rgb[i]) << 16 | static_cast<std::uint32_t>(rgb[i + 1]) << 8 |
           rgb[i + 2];
  }
};

// Reads the PNG file at `path`; false, with why in `error`, when it cannot.
bool loadPng(const std::string& path, RgbPicture& picture, std::string& error);
