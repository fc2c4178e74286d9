#include "input/run_config.h"

#include "failure/file_errors.h"
#include "input/text_line_reader.h"

RunConfig loadRunConfig() {
  host::OpenResult opened = host::openFile(kConfigName, host::Access::read);
  if (opened.error != host::FileError::none) {
    raiseFileError(FileRole::config, FileStep::open, opened.error, Location::openConfig);
  }
  RunConfig config;
  config.file = opened.file.id();
  TextInputFile input{std::move(opened.file)};
  readTextLine(input);
  config.userFilePrefix = readTextLine(input);
  config.bulletinBase = readTextLine(input);
  const host::FileError closed = host::closeFile(input.file());
  if (closed != host::FileError::none) {
    raiseFileError(FileRole::config, FileStep::transfer, closed, Location::closeConfig);
  }
  return config;
}
