#ifndef TARNVEL_MODEL_SEQUENCETYPECONSTANTS_H
#define TARNVEL_MODEL_SEQUENCETYPECONSTANTS_H

#include <string>

// The two accepted values of the parameter sequence.type. Internal linkage on
// purpose: every module that includes this header holds its own copy.
static const std::string PROT = "protein";
static const std::string DNA = "dna";

#endif
