#ifndef TARNVEL_DRIVER_PARAMETERNUMBERS_H
#define TARNVEL_DRIVER_PARAMETERNUMBERS_H

#include <map>
#include <string>

namespace tarnvel {

// The numeric parameters, read strictly. A key that is absent or empty is read
// by Bio++'s getter (its default, with its "Default used instead" warning when
// `warn` is 0). A present value must be a whole number (an optional "-" and
// digits) or a finite decimal number, inside the range allowed for its key;
// anything else is refused with a RunFailure on standard error naming the key,
// the value and what is allowed. Keys and ranges:
//   fwd.depth             whole, 0 .. 2147483647
//   raxml.nb_proc         whole, 1 .. 2147483647
//   raxml.nb_bp           whole, 2 .. 2147483647 (RAxML refuses fewer replicates)
//   boot.thresh.conflict  finite, at least 0
//   max.bp                finite (its "greater than 0" check comes later)
//   test.thresh           finite, 0 .. 1
// Any other key: the whole range of its type.
int readWholeNumberParameter(const std::map<std::string, std::string>& params,
                             const std::string& key, int defaultValue, int warn);
double readDecimalParameter(const std::map<std::string, std::string>& params,
                            const std::string& key, double defaultValue, int warn);

}  // namespace tarnvel

#endif
