#ifndef TARNVEL_DRIVER_PARAMETERBOOLEANS_H
#define TARNVEL_DRIVER_PARAMETERBOOLEANS_H

#include <map>
#include <string>

namespace tarnvel {

// The yes-or-no parameters (multi_root.bool, invariants.cat.bool,
// empirical.freq.bool, save.geneoptimized.reftree, debug), every one read
// here, so that a value means the same for each. A key that is absent or
// empty is read by Bio++'s getter (its default, with its "Default used
// instead" warning when `warn` is 0). A present value is, in any case, one
// of true / false, yes / no, y / n, t / f, on / off, 1 / 0; anything else is
// refused with a RunFailure on standard error naming the key, the value and
// these words.
bool readBooleanParameter(const std::map<std::string, std::string>& params, const std::string& key,
                          bool defaultValue, int warn);

}  // namespace tarnvel

#endif
