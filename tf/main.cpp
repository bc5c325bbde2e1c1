/*
 * Hands the command line to tf::runTf and exits with its result.
 */
#include "tf/TfRun.h"

int main(int argc, char* argv[]) { return tf::runTf(argc, argv); }
