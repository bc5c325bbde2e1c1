#ifndef TARNVEL_MODEL_PROGRAMNAMECONSTANTS_H
#define TARNVEL_MODEL_PROGRAMNAMECONSTANTS_H

#include <string>

// Names of the outside programs as they appear in status messages.
// Internal linkage: one copy per including module.
static const std::string TF = "tf";
static const std::string RAXML = "RAxML";

#endif
