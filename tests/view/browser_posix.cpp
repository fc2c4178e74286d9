/*
 * Turns a web page into a picture, a PDF or its serialized document by running Chromium, Firefox
 * and pdftoppm as child processes. Chromium's calls pass through run(), which builds the command
 * line, and then ran(), which starts the program and turns its end into a Result; Firefox and
 * pdftoppm go to ran() directly. Functions that promise a file also check that it exists before
 * they report success. Nothing is kept between calls except what the programs leave in the
 * caller's work directory.
 */
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "browser.h"
#include "child_process.h"

namespace fs = std::filesystem;

namespace browser {

namespace {

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fails in three ways, each with its own text: the program did not start, did not end, or ended
// with a status other than 0. The environment set here replaces whatever the caller had put in
// `child`.
Result ran(ChildOptions& child, const fs::path& work) {
  // Its settings and caches in the test's directory, not the user's home.
  child.environment = {"HOME=" + work.string(), "XDG_CONFIG_HOME=" + (work / "config").string(),
                       "XDG_CACHE_HOME=" + (work / "cache").string()};
  ChildProcess process(child);
  if (!process.started()) return {false, "cannot start " + child.command.front()};
  const ChildEnd end = process.finish();
  if (!end.ended) return {false, child.command.front() + " did not end: " + end.errors};
  if (end.status != 0) return {false, end.errors};
  return {true, {}};
}

// Chromium with `arguments` on `page`, standard output into `output`.
Result run(const std::vector<std::string>& arguments, const fs::path& page, const fs::path& work,
           const fs::path& output) {
  // Creating the profile also creates `work` where it is missing, so the output file below has a
  // directory to go into. Calls with the same `work` share this profile.
  const fs::path profile = work / "profile";
  fs::create_directories(profile);
  ChildOptions child;
  // Without the background services it would reach out to the network,
  // which the machines tests run on may not have.
  child.command = {program().string(),
                   "--headless",
                   "--disable-gpu",
                   "--disable-quic",
                   "--no-first-run",
                   "--disable-background-networking",
                   "--disable-component-update",
                   "--disable-sync",
                   "--user-data-dir=" + profile.string()};
  // Its sandbox will not run as root.
  if (::geteuid() == 0) child.command.push_back("--no-sandbox");
  child.command.insert(child.command.end(), arguments.begin(), arguments.end());
  child.command.push_back("file://" + fs::absolute(page).string());
  child.output = toFile(output);
  return ran(child, work);
}

// A variable set to an empty string counts as unset. A path from the variable is returned without
// a look at the disk, so a wrong one comes to light only when the program is started.
fs::path programNamed(const char* variable, const char* name) {
  if (const char* set = std::getenv(variable); set != nullptr && *set != '\0') return set;
  return programInPath(name);
}

}  // namespace

fs::path program() { return programNamed("ZELVIK_CHROMIUM", "chromium"); }

fs::path firefox() { return programNamed("ZELVIK_FIREFOX", "firefox-esr"); }

fs::path pdfToPicture() { return programInPath("pdftoppm"); }

Result screenshot(const fs::path& page, const fs::path& picture, int width, int height,
                  const fs::path& work) {
  Result result = run({"--hide-scrollbars", "--screenshot=" + fs::absolute(picture).string(),
                       "--window-size=" + std::to_string(width) + "," + std::to_string(height)},
                      page, work, work / "browser.out");
  if (result.ok && !fs::exists(picture)) return {false, "no picture was written"};
  return result;
}

// The browser writes the document to its standard output, which goes to a file and is read back
// from there. On failure `dom` keeps what it held.
Result dumpDom(const fs::path& page, std::string& dom, const fs::path& work) {
  const fs::path output = work / "dom.html";
  Result result = run({"--dump-dom"}, page, work, output);
  if (result.ok) dom = contents(output);
  return result;
}

}  // namespace browser

namespace browser {

Result print(const fs::path& page, const fs::path& pdf, const fs::path& picture, const fs::path& work) {
  Result result = run({"--print-to-pdf=" + fs::absolute(pdf).string()}, page, work, work / "print.out");
  if (!result.ok) return result;
  if (!fs::exists(pdf)) return {false, "no PDF was written"};
  ChildOptions child;
  // pdftoppm adds ".png" to the name it is given, and with -singlefile no page number, so
  // "paper.png" is passed as "paper". `picture` must therefore end in .png, or the check below
  // will not find it.
  fs::path stem = picture;
  stem.replace_extension();
  child.command = {pdfToPicture().string(), "-r",         "96",         "-f", "1", "-l", "1", "-png",
                   "-singlefile",           pdf.string(), stem.string()};
  child.output = toFile(work / "pdftoppm.out");
  result = ran(child, work);
  if (result.ok && !fs::exists(picture)) return {false, "pdftoppm wrote no picture"};
  return result;
}

Result firefoxScreenshot(const fs::path& page, const fs::path& picture, int width, int height,
                         int minimumFontSize, const fs::path& work) {
  const fs::path profile = work / "firefox-profile";
  fs::create_directories(profile);
  // Firefox reads user.js as it starts, so the file must be complete by then; the stream closes it
  // at the end of this block. With 0 nothing is written, and a user.js from an earlier call in the
  // same `work` stays in force, so calls with different sizes need different directories.
  if (minimumFontSize != 0) {
    std::ofstream prefs(profile / "user.js");
    prefs << "user_pref(\"font.minimum-size.x-western\", " << minimumFontSize << ");\n";
  }
  ChildOptions child;
  child.command = {firefox().string(),
                   "--headless",
                   "--no-remote",
                   "--profile",
                   profile.string(),
                   "--screenshot",
                   fs::absolute(picture).string(),
                   "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                   "file://" + fs::absolute(page).string()};
  child.output = toFile(work / "firefox.out");
  Result result = ran(child, work);
  if (result.ok && !fs::exists(picture)) return {false, "no picture was written"};
  return result;
}

}  // namespace browser
