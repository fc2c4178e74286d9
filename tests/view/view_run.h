// Runs the built zelvik-view as a sysop does, in a directory of its own, with
// its standard output and error caught in files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path);
void writeBytes(const fs::path& path, const std::string& bytes);

struct ViewRun {
  int status = -1;  // the exit status, or -1 when the program did not exit
  std::string out;
  std::string err;
};

// zelvik-view in `directory` with these arguments, standard input from the
// null device, standard output and error into files there.
ViewRun runView(const fs::path& directory, const std::vector<std::string>& arguments);

// A fresh directory for one test, removed afterwards.
class ViewDirectory {
 public:
  ViewDirectory();
  ~ViewDirectory();
  ViewDirectory(const ViewDirectory&) = delete;
  ViewDirectory& operator=(const ViewDirectory&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};
