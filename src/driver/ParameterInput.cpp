/*
 * Turns the command line into the parameter map. readParameterSettings expands the parameter files
 * and returns the lines to print, which reach standard output first. toParameterMap then keeps the
 * last value of each key, and unknown keys draw warnings. File values written with blanks are
 * checked last, so a refusal there comes after the printed lines and warnings are already out.
 */
#include "driver/ParameterInput.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "driver/ParameterKeys.h"
#include "model/RunFailure.h"

namespace tarnvel {

namespace {

// A value that lost no inner blank passes untouched. Otherwise the blank-free name decides: for
// example, "my tree.nwk" becomes "mytree.nwk", and the run stops if that file is absent or
// unreachable, or goes on with a warning if it exists.
void checkBlankValue(const ParameterSetting& setting, std::ostream& warnings) {
  if (!setting.hadInnerBlank())
    return;
  const std::string written =
      "the value of " + setting.key + " (\"" + setting.givenValue + "\") holds a blank";
  // exists clears `error` for a path that names nothing (ENOENT, ENOTDIR)
  // and keeps it for one it cannot reach (a folder on the path that cannot
  // be entered, a loop of symbolic links).
  std::error_code error;
  if (!std::filesystem::exists(setting.value, error))
    throw RunFailure("Error: " + written +
                         ". Blanks are removed from every parameter value, which gives the "
                         "file name \"" +
                         setting.value + "\", and " +
                         (error ? "that file cannot be reached (" +
                                      std::string(std::strerror(error.value())) + ")"
                                : std::string("there is no such file")) +
                         ": file names with blanks cannot be given. Rename the file, or link to "
                         "it under a name without blanks.",
                     RunFailure::Stream::Err);
  warnings << "Warning: " << written
           << ". Blanks are removed from every parameter value: the file \"" << setting.value
           << "\" is read." << std::endl;
}

}  // namespace

void checkBlanksInFileValues(const std::vector<ParameterSetting>& settings,
                             std::ostream& warnings) {
  // Each param/params setting is checked, not only the last, because each one was expanded in
  // place.
  for (const ParameterSetting& setting : settings)
    if (setting.isParameterFile())
      checkBlankValue(setting, warnings);
  // For a file key only the winning setting counts, matching toParameterMap's last-value rule, so
  // the search runs from the end.
  for (const std::string& key : fileParameterKeys()) {
    const auto last = std::find_if(settings.rbegin(), settings.rend(),
                                   [&](const ParameterSetting& s) { return s.key == key; });
    if (last != settings.rend())
      checkBlankValue(*last, warnings);
  }
}

std::map<std::string, std::string> readParameterArguments(int argc, char* argv[],
                                                          std::ostream& warnings) {
  // Skips the program name; std::min keeps the start at argv when argc is 0, so the range is empty
  // rather than reversed.
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  const ParameterReading reading = readParameterSettings(arguments);
  for (const std::string& line : reading.printedLines)
    std::cout << line << std::endl;
  const std::map<std::string, std::string> params = toParameterMap(reading.settings);
  for (const std::string& warning : unknownKeyWarnings(params))
    warnings << warning << std::endl;
  // Runs after the unknown-key warnings; its RunFailure can follow output already written.
  checkBlanksInFileValues(reading.settings, warnings);
  return params;
}

}  // namespace tarnvel
