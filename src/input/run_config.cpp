#include "input/run_config.h"

#include "failure/failure_detail.h"
#include "failure/file_errors.h"
#include "input/text_line_reader.h"

namespace {

std::string readConfigLine(TextInputFile& input, int line) {
  noteConfigLine(line);
  return input.readTextLine();
}

}  // namespace

RunConfig loadRunConfig() {
  noteFileName(FileRole::config, kConfigName);
  const host::Path final = host::finalName(kConfigName, false);
  host::OpenResult opened;
  if (final.error == host::FileError::none) opened = host::openFile(final.path, host::Access::read);
  if (final.error != host::FileError::none) {
    raiseFileError(FileRole::config, FileStep::open, final.error, final.reason, Location::openConfig);
  }
  if (opened.error != host::FileError::none) {
    raiseFileError(FileRole::config, FileStep::open, opened.error, opened.reason, Location::openConfig);
  }
  RunConfig config;
  config.file = opened.file.id();
  config.path = final.path;
  TextInputFile input{std::move(opened.file)};
  readConfigLine(input, 1);
  config.userFilePrefix = readConfigLine(input, 2);
  config.bulletinBase = readConfigLine(input, 3);
  const host::Outcome closed = host::closeFile(input.file());
  if (closed != host::FileError::none) {
    raiseFileError(FileRole::config, FileStep::transfer, closed.error, closed.reason, Location::closeConfig);
  }
  return config;
}
