#include "input/run_config.h"

#include "failure/failure_detail.h"
#include "failure/file_errors.h"
#include "input/text_line_reader.h"

namespace {

std::string readConfigLine(TextInputFile& input, int line) {
  noteConfigLine(line);
  return readTextLine(input);
}

}  // namespace

RunConfig loadRunConfig() {
  noteFileName(FileRole::config, kConfigName);
  host::OpenResult opened = host::openFile(kConfigName, host::Access::read);
  if (opened.error != host::FileError::none) {
    raiseFileError(FileRole::config, FileStep::open, opened.error, Location::openConfig);
  }
  RunConfig config;
  config.file = opened.file.id();
  TextInputFile input{std::move(opened.file)};
  readConfigLine(input, 1);
  config.userFilePrefix = readConfigLine(input, 2);
  config.bulletinBase = readConfigLine(input, 3);
  const host::FileError closed = host::closeFile(input.file());
  if (closed != host::FileError::none) {
    raiseFileError(FileRole::config, FileStep::transfer, closed, Location::closeConfig);
  }
  return config;
}
