/*
 * Program entry point: passes the arguments to runTarnvel and returns its status.
 */
#include "driver/TarnvelRun.h"

int main(int argc, char* argv[]) {
  return tarnvel::runTarnvel(argc, argv);
}
