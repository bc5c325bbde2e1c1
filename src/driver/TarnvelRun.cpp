#include "driver/TarnvelRun.h"

#include <sys/stat.h>

#include <cstring>
#include <exception>
#include <initializer_list>
#include <iostream>

#include <Bpp/App/ApplicationTools.h>

#include "common/CpuSlots.h"
#include "common/Interruption.h"
#include "driver/AlignmentLock.h"
#include "driver/Analysis.h"
#include "driver/RunInputs.h"
#include "driver/RunSettings.h"
#include "driver/StandardOutput.h"
#include "model/RunFailure.h"

namespace tarnvel {

namespace {

const char* const FIRST_LINE = "Executing Tarnvel version 2.1 - RAxML based";

bool hasArgument(int argc, char* argv[], std::initializer_list<const char*> names) {
  for (int i = 1; i < argc; ++i)
    for (const char* name : names)
      if (std::strcmp(argv[i], name) == 0)
        return true;
  return false;
}

std::string interruptionLine(const std::string& signalName) {
  return "Tarnvel: the run was interrupted (" + signalName + "); its temporary files were removed.";
}

// What a call with these arguments prints on standard output, as the message
// of a failed write names it.
std::string standardOutputContent(int argc, char* argv[]) {
  if (argc == 1 || hasArgument(argc, argv, {"--help", "-h"}))
    return "the usage text";
  if (hasArgument(argc, argv, {"--version"}))
    return "the version line";
  return "the report";
}

int runStages(int argc, char* argv[]) {
  // --help (or -h) and --version answer alone, whatever else is given.
  if (hasArgument(argc, argv, {"--help", "-h"})) {
    std::cout << FIRST_LINE << "\n\n" << USAGE_TEXT << std::endl;
    return 0;
  }
  if (hasArgument(argc, argv, {"--version"})) {
    std::cout << FIRST_LINE << std::endl;
    return 0;
  }
  std::cout << FIRST_LINE << "\n\nGetting parameters..." << std::endl;
  if (argc == 1) {
    std::cout << "\n\t\tNot enough parameters !" << std::endl;
    std::cout << USAGE_TEXT << std::endl;
    return 0;
  }
  const std::string lockFolderRefusal = relativeCpuLockFolderRefusal();
  if (!lockFolderRefusal.empty())
    throw RunFailure(lockFolderRefusal, RunFailure::Stream::Err);
  ParameterMap params = buildParameterMap(argc, argv);
  const RunSettings settings = readRunSettings(params);
  auto referenceTree = readReferenceTree(params, settings);
  // Held until the run ends: a run on the same alignment waits for this one.
  const AlignmentLock alignmentLock(settings.alnFile, std::cerr);
  warnAboutSupportScale(settings);
  bpp::ApplicationTools::startTimer();
  printBanner(settings);
  PreparedInputs inputs = prepareInputs(settings, std::move(referenceTree));
  return runAnalysis(settings, inputs);
}

// The run writes files and folders, and so do the programs it starts (RAxML
// cannot work without writing its own): a umask that takes the owner's own
// rights (0277, 0377) is cleared of them, keeping what it takes from the
// group and others.
void keepOwnerRights() {
  const mode_t mask = umask(0);
  umask(mask & ~static_cast<mode_t>(S_IRWXU));
}

}  // namespace

int runTarnvel(int argc, char* argv[]) {
  keepOwnerRights();
  handleInterruptions(interruptionLine);
  StandardOutput standardOutput;
  int status = 0;
  try {
    status = runStages(argc, argv);
  } catch (const RunFailure& failure) {
    // A failure meant for standard output ends the report there, after the
    // progress that led to it; it is said on standard error too, so that a
    // run whose report goes to a file still says why it failed where its
    // errors go, and so even when standard output cannot be written.
    if (failure.getStream() == RunFailure::Stream::Out)
      std::cout << failure.what() << std::endl;
    std::cerr << failure.what() << std::endl;
    status = failure.getStatus();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    status = -1;
  }
  const int outputError = standardOutput.finish();
  if (outputError == 0)
    return status;
  std::cerr << "Error: " << standardOutputContent(argc, argv)
            << " could not be written to standard output: " << std::strerror(outputError) << "."
            << std::endl;
  return -1;
}

}  // namespace tarnvel
