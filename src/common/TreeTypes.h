#ifndef TARNVEL_COMMON_TREETYPES_H
#define TARNVEL_COMMON_TREETYPES_H

#include <Bpp/Phyl/Node.h>
#include <Bpp/Phyl/TreeTemplate.h>

#include <memory>

// Every tree of the program: leaves carry species names, support values are
// the branch property "bootstrap" (bpp::TreeTools::BOOTSTRAP).
using PhyloTree = bpp::TreeTemplate<bpp::Node>;
// A tree made by a helper and owned by its caller.
using PhyloTreePtr = std::unique_ptr<PhyloTree>;

#endif
