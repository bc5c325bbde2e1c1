#ifndef TARNVEL_MODEL_ROOTMARKCONSTANTS_H
#define TARNVEL_MODEL_ROOTMARKCONSTANTS_H

#include <string>

#include <Bpp/BppString.h>

// Marks of the root mapping between a full and a pruned tree, stored as the
// branch property RM. Internal linkage: one copy per including module.
static const std::string RM = "RM";
static const std::string no_na = "1";
static const std::string na = "x";
static const std::string anc_na = "0";
// No species removed below the node.
static const bpp::BppString no_na_value("1");
// Every species below the node removed.
static const bpp::BppString na_value("x");
// Some, but not all, sons wholly removed.
static const bpp::BppString anc_na_value("0");

#endif
