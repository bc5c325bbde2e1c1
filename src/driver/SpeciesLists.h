#ifndef TARNVEL_DRIVER_SPECIESLISTS_H
#define TARNVEL_DRIVER_SPECIESLISTS_H

#include <cstddef>
#include <string>
#include <vector>

#include <Bpp/Phyl/Node.h>

namespace tarnvel {

// The names of `names` that `others` lacks, sorted, each once.
// O((n + m) log(n + m)).
std::vector<std::string> namesMissingFrom(const std::vector<std::string>& names,
                                          const std::vector<std::string>& others);

// "a, b, c": the first `shown` names, then " and N more" for the rest.
std::string shortNameList(const std::vector<std::string>& names, std::size_t shown = 10);

// The alphabetically first species below `node` ("" for none), in O(k)
// for its k leaves.
std::string firstLeafBelow(const bpp::Node& node);

// "\n<label>: <short list>." for the names, or "" when there is none.
std::string speciesLine(const std::string& label, const std::vector<std::string>& names);

}  // namespace tarnvel

#endif
