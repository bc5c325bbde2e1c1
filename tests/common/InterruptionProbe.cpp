// A program for the tests of interruptions: it watches for SIGINT, SIGTERM and
// SIGHUP as tarnvel and tf do, registers a temporary file and folder, then either
// computes without end ("compute <fifo> <folder>": it writes "ready" to the
// named pipe first) or runs two programs at once from two threads and waits
// for them ("children <folder> <program> <argument>...", each started with
// its number, 1 or 2, as last argument).
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Interruption.h"
#include "common/ProgramRunner.h"
#include "common/RunCleanup.h"

namespace {

std::string probeLine(const std::string& signalName) {
  return "probe: interrupted by " + signalName;
}

// Registers, then makes, a file and a folder holding a file.
void makeTemporaryFiles(const std::string& folder) {
  const std::string file = folder + "/probe.tmp";
  tarnvel::registerTemporaryFile(file);
  std::ofstream(file) << "temporary\n";
  const std::string made = tarnvel::makeTemporaryFolder(folder + "/probe-XXXXXX");
  std::ofstream(made + "/inside") << "temporary\n";
}

}  // namespace

int main(int argc, char* argv[]) {
  tarnvel::handleInterruptions(probeLine);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "compute") {
    makeTemporaryFiles(args[2]);
    std::ofstream(args[1]) << "ready\n";
    volatile unsigned long counter = 0;
    for (;;)
      counter = counter + 1;
  }
  if (args.size() >= 3 && args[0] == "children") {
    makeTemporaryFiles(args[1]);
    std::vector<std::thread> runs;
    for (const char* number : {"1", "2"}) {
      std::vector<std::string> words(args.begin() + 2, args.end());
      words.push_back(number);
      runs.emplace_back([words] { tarnvel::runProgram(words, ""); });
    }
    for (std::thread& run : runs)
      run.join();
    return 0;
  }
  return 2;
}
