/*
 * Reads numeric parameters strictly. A present value is first checked as text, then converted with
 * strtoll or strtod. The result is compared with the range wholeRangeOf or decimalRangeOf gives
 * for its key, and each failure throws a RunFailure built by refusal. Absent or empty values go
 * instead to Bio++'s getters, wrapped in a CoutFormatGuard.
 */
#include "driver/ParameterNumbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <Bpp/App/ApplicationTools.h>

#include "driver/CoutFormatGuard.h"
#include "model/RunFailure.h"

namespace tarnvel {

namespace {

struct WholeRange {
  long long low;
  long long high;
};

struct DecimalRange {
  double low;
  double high;
  // Describes the range in the refusal message; decimal ranges carry their own text, since bounds
  // such as DOUBLE_HIGH read poorly.
  const char* allowed;
};

// Kept as long long so strtoll's result is compared before any narrowing to int.
constexpr long long INT_HIGH = std::numeric_limits<int>::max();
constexpr double DOUBLE_HIGH = std::numeric_limits<double>::max();

WholeRange wholeRangeOf(const std::string& key) {
  if (key == "fwd.depth")
    return {0, INT_HIGH};
  if (key == "raxml.nb_proc")
    return {1, INT_HIGH};
  if (key == "raxml.nb_bp")
    return {2, INT_HIGH};
  return {std::numeric_limits<int>::min(), INT_HIGH};
}

DecimalRange decimalRangeOf(const std::string& key) {
  if (key == "boot.thresh.conflict")
    return {0, DOUBLE_HIGH, "a finite number of at least 0"};
  if (key == "max.bp")
    return {-DOUBLE_HIGH, DOUBLE_HIGH, "a finite number greater than 0"};
  if (key == "test.thresh")
    return {0, 1, "a number from 0 to 1"};
  return {-DOUBLE_HIGH, DOUBLE_HIGH, "a finite number"};
}

// For example, fwd.depth=-3 gives "Error: fwd.depth=-3 is out of range; fwd.depth must be a whole
// number from 0 to 2147483647."
RunFailure refusal(const std::string& key, const std::string& value, const std::string& fault,
                   const std::string& allowed) {
  return RunFailure("Error: " + key + "=" + value + " " + fault + "; " + key + " must be " +
                        allowed + ".",
                    RunFailure::Stream::Err);
}

// An empty value counts as absent, so "key=" gets the Bio++ default.
bool isAbsent(const std::map<std::string, std::string>& params, const std::string& key) {
  const auto found = params.find(key);
  return found == params.end() || found->second.empty();
}

bool isWholeNumberText(const std::string& text) {
  // Reading text[0] needs a non-empty value, which isAbsent has already excluded. A lone "-" fails
  // the size test, and "+5" is refused.
  const std::size_t digits = text[0] == '-' ? 1 : 0;
  return text.size() > digits &&
         text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Decimal notation only: digits, sign, point and exponent (no "inf", "nan" or
// hexadecimal, which strtod would take).
bool isDecimalText(const std::string& text) {
  // Passes malformed text such as "1.2.3"; strtod then stops at the second point, and the end
  // check refuses it.
  return text.find_first_of("0123456789") != std::string::npos &&
         text.find_first_not_of("0123456789+-.eE") == std::string::npos;
}

}  // namespace

int readWholeNumberParameter(const std::map<std::string, std::string>& params,
                             const std::string& key, int defaultValue, int warn) {
  if (isAbsent(params, key)) {
    CoutFormatGuard guard;
    return bpp::ApplicationTools::getIntParameter(key, params, defaultValue, "", true, warn);
  }
  const std::string& value = params.at(key);
  const WholeRange range = wholeRangeOf(key);
  const std::string allowed = "a whole number from " + std::to_string(range.low) + " to " +
                              std::to_string(range.high);
  if (!isWholeNumberText(value))
    throw refusal(key, value, "is not a whole number", allowed);
  // Cleared first so a stale ERANGE from earlier calls is not read. strtoll sets ERANGE on
  // overflow, for example for "99999999999999999999".
  errno = 0;
  const long long number = std::strtoll(value.c_str(), nullptr, 10);
  if (errno == ERANGE || number < range.low || number > range.high)
    throw refusal(key, value, "is out of range", allowed);
  // The range check keeps number within int, so the cast keeps its value.
  return static_cast<int>(number);
}

double readDecimalParameter(const std::map<std::string, std::string>& params,
                            const std::string& key, double defaultValue, int warn) {
  if (isAbsent(params, key)) {
    CoutFormatGuard guard;
    return bpp::ApplicationTools::getDoubleParameter(key, params, defaultValue, "", true, warn);
  }
  const std::string& value = params.at(key);
  const DecimalRange range = decimalRangeOf(key);
  char* end = nullptr;
  // For text that is not decimal, end stays null, which the next test turns into "is not a number"
  // (for example "inf").
  const double number = isDecimalText(value) ? std::strtod(value.c_str(), &end) : 0.0;
  if (end == nullptr || *end != '\0')
    throw refusal(key, value, "is not a number", range.allowed);
  // strtod gives an infinite result for "1e999", which is refused here as out of range.
  if (!std::isfinite(number) || number < range.low || number > range.high)
    throw refusal(key, value, "is out of range", range.allowed);
  return number;
}

}  // namespace tarnvel
