#include "input/run_config.h"

#include "failure/file_errors.h"
#include "input/text_line_reader.h"

RunConfig loadRunConfig() {
  const NamedFile configFile{FileRole::config, kConfigName};
  const host::Path final = host::finalName(kConfigName, false);
  host::OpenResult opened;
  if (final.error == host::FileError::none) opened = host::openFile(final.path, host::Access::read);
  if (final.error != host::FileError::none) {
    raiseFileError(configFile, FileStep::open, final.error, final.reason, Location::openConfig);
  }
  if (opened.error != host::FileError::none) {
    raiseFileError(configFile, FileStep::open, opened.error, opened.reason, Location::openConfig);
  }
  RunConfig config;
  config.file = opened.file.id();
  config.path = final.path;
  TextInputFile input{std::move(opened.file), kConfigName};
  static_cast<void>(input.readTextLine());  // line 1 is not used
  config.userFilePrefix = input.readTextLine();
  config.bulletinBase = input.readTextLine();
  // Without the hold the check is only as good as it was before.
  config.held = host::holdOpen(input.file()).file;
  const host::Outcome closed = host::closeFile(input.file());
  if (closed != host::FileError::none) {
    raiseFileError(configFile, FileStep::transfer, closed.error, closed.reason, Location::closeConfig);
  }
  return config;
}
