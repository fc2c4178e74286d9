#include "input/run_config.h"

#include <utility>

#include "failure/file_errors.h"
#include "input/text_line_reader.h"

RunConfig loadRunConfig() {
  const NamedFile configFile{FileRole::config, kConfigName};
  const FileSite opening{configFile, FileStep::open, Location::openConfig};
  // Opened where it was found: a name swapped after the look is not looked at again.
  const host::HeldName found = orRaise(host::holdName(kConfigName, false), opening);
  host::File opened = orRaise(host::openHeld(found, host::Access::read), opening);
  RunConfig config;
  config.file = opened.id();
  config.path = found.text;
  TextInputFile input{std::move(opened), kConfigName};
  static_cast<void>(input.readTextLine());  // line 1 is not used
  config.userFilePrefix = input.readTextLine();
  config.bulletinBase = input.readTextLine();
  // Without the hold the check is only as good as it was before.
  if (host::Expected<host::File> held = host::holdOpen(input.file())) config.held = std::move(*held);
  orRaise(host::closeFile(input.file()), {configFile, FileStep::transfer, Location::closeConfig});
  return config;
}
