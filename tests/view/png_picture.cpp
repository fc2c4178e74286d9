/*
 * Decodes a PNG through libpng's simplified API: the header gives the size, then the pixels arrive
 * converted to RGB bytes.
 */
#include "png_picture.h"

#include <png.h>

bool loadPng(const std::string& path, RgbPicture& picture, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": " + image.message;
    return false;
  }
  // Must be set before PNG_IMAGE_SIZE, which takes three bytes a pixel from it: 2x2 needs 12.
  image.format = PNG_FORMAT_RGB;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}
