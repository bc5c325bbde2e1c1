#include "driver/TarnvelRun.h"

#include <exception>
#include <iostream>

#include <Bpp/App/ApplicationTools.h>

#include "common/Interruption.h"
#include "driver/Analysis.h"
#include "driver/RunInputs.h"
#include "driver/RunSettings.h"
#include "model/RunFailure.h"

namespace tarnvel {

namespace {

std::string interruptionLine(const std::string& signalName) {
  return "Tarnvel: the run was interrupted (" + signalName + "); its temporary files were removed.";
}

int runStages(int argc, char* argv[]) {
  std::cout << "Executing Tarnvel version 2.1 - RAxML based\n\nGetting parameters..." << std::endl;
  if (argc == 1) {
    std::cout << "\n\t\tNot enough parameters !" << std::endl;
    std::cout << USAGE_TEXT << std::endl;
    return 0;
  }
  ParameterMap params = buildParameterMap(argc, argv);
  const RunSettings settings = readRunSettings(params);
  auto referenceTree = readReferenceTree(params, settings);
  warnAboutSupportScale(settings);
  bpp::ApplicationTools::startTimer();
  printBanner(settings);
  PreparedInputs inputs = prepareInputs(settings, std::move(referenceTree));
  return runAnalysis(settings, inputs);
}

}  // namespace

int runTarnvel(int argc, char* argv[]) {
  handleInterruptions(interruptionLine);
  try {
    return runStages(argc, argv);
  } catch (const RunFailure& failure) {
    std::ostream& out = failure.getStream() == RunFailure::Stream::Err ? std::cerr : std::cout;
    out << failure.what() << std::endl;
    return failure.getStatus();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return -1;
  }
}

}  // namespace tarnvel
