// Headless Chromium, Debian's `chromium`, drawing a page the way a caller's
// browser would: for the tests of zelvik-view's web pages.  It is found by
// ZELVIK_CHROMIUM, the program's path, else as `chromium` on the PATH.
// Headless Firefox ESR, Debian's `firefox-esr`, the same way, by
// ZELVIK_FIREFOX or on the PATH; and a printed page read back through
// poppler's `pdftoppm`.
#pragma once

#include <filesystem>
#include <string>

namespace browser {

// The program, or an empty path where the machine has none.
std::filesystem::path program();

struct Result {
  bool ok = false;
  std::string said;  // what it wrote to standard error, when it failed
};

// The page at `page` drawn in a window `width` CSS pixels wide and `height`
// high, into the PNG picture `picture`.  `work` is an empty directory of the
// test's for the browser's profile and its output.
Result screenshot(const std::filesystem::path& page, const std::filesystem::path& picture, int width,
                  int height, const std::filesystem::path& work);

// The page's document as the browser parsed it, serialized again, into `dom`.
Result dumpDom(const std::filesystem::path& page, std::string& dom, const std::filesystem::path& work);

// The page printed with the browser's default settings into the PDF file
// `pdf`, and that file's first page drawn at 96 dots an inch (a CSS pixel a
// dot) into the PNG picture `picture`.
Result print(const std::filesystem::path& page, const std::filesystem::path& pdf,
             const std::filesystem::path& picture, const std::filesystem::path& work);
std::filesystem::path pdfToPicture();

// Firefox, or an empty path, and its picture of the page as screenshot()
// takes it; with a visitor's minimum font size when `minimumFontSize` is
// not 0.
std::filesystem::path firefox();
Result firefoxScreenshot(const std::filesystem::path& page, const std::filesystem::path& picture, int width,
                         int height, int minimumFontSize, const std::filesystem::path& work);

}  // namespace browser
