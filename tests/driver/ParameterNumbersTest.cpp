/*
 * Checks the readers of numeric parameters: each takes a key-to-text map and a key, returns the
 * number, and falls back to the given default when the key is absent or its value empty. Any other
 * unreadable value makes it throw a RunFailure on the error stream. The accepted range comes from
 * the key, not from the call: the same call refuses fwd.depth=-1 but reads other=-2147483648.
 * Refusals split into malformed text and well-formed numbers outside the range, and each ends with
 * the key's range sentence.
 */
#include "driver/ParameterNumbers.h"

#include <gtest/gtest.h>

#include "model/RunFailure.h"

namespace {

using tarnvel::RunFailure;
using Params = std::map<std::string, std::string>;

// The text of the refusal of `key=value`, or "" when the value is read.
template <typename Read>
std::string refusalOf(Read read, const std::string& key, const std::string& value) {
  // Only RunFailure is caught, so any other exception escapes and fails the test; a read that
  // returns yields the empty string.
  try {
    read(Params{{key, value}}, key);
  } catch (const RunFailure& failure) {
    // A refusal sent to the standard output instead would fail here.
    EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err);
    return failure.what();
  }
  return "";
}

std::string wholeRefusal(const std::string& key, const std::string& value) {
  return refusalOf([](const Params& p, const std::string& k) {
    tarnvel::readWholeNumberParameter(p, k, 0, 1);
  }, key, value);
}

std::string decimalRefusal(const std::string& key, const std::string& value) {
  return refusalOf([](const Params& p, const std::string& k) {
    tarnvel::readDecimalParameter(p, k, 0, 1);
  }, key, value);
}

TEST(ReadWholeNumberParameter, ReadsValuesInsideTheRange) {
  const struct {
    std::string key;
    std::string value;
    int number;
  } cases[] = {
      {"fwd.depth", "0", 0},           {"fwd.depth", "-0", 0},
      {"fwd.depth", "007", 7},         {"fwd.depth", "2147483647", 2147483647},
      {"raxml.nb_bp", "2", 2},         {"raxml.nb_proc", "1", 1},
      {"other", "-2147483648", -2147483647 - 1},
  };
  // Leading zeros and "-0" are read. The case value -2147483647 - 1 spells INT_MIN because the
  // literal 2147483648 does not fit an int before it is negated.
  for (const auto& c : cases)
    EXPECT_EQ(tarnvel::readWholeNumberParameter({{c.key, c.value}}, c.key, 5, 1), c.number)
        << c.key << "=" << c.value;
  // Absent or empty: the default.
  EXPECT_EQ(tarnvel::readWholeNumberParameter({}, "fwd.depth", 5, 1), 5);
  // An empty value counts as absent and gives the default too.
  EXPECT_EQ(tarnvel::readWholeNumberParameter({{"fwd.depth", ""}}, "fwd.depth", 5, 1), 5);
}

TEST(ReadWholeNumberParameter, RefusesNamingKeyValueAndRange) {
  const std::string depth = "; fwd.depth must be a whole number from 0 to 2147483647.";
  const std::string bp = "; raxml.nb_bp must be a whole number from 2 to 2147483647.";
  const std::string proc = "; raxml.nb_proc must be a whole number from 1 to 2147483647.";
  // Only digits with an optional leading minus make a whole number, so "+1", "1e3" and "2.5" are
  // malformed. By contrast "-1", "2147483648" and a 23-digit value too large for any integer type
  // are well formed but out of range.
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"fwd.depth", "four"}, "Error: fwd.depth=four is not a whole number" + depth},
      {{"fwd.depth", "1e3"}, "Error: fwd.depth=1e3 is not a whole number" + depth},
      {{"fwd.depth", "2.5"}, "Error: fwd.depth=2.5 is not a whole number" + depth},
      {{"fwd.depth", "+1"}, "Error: fwd.depth=+1 is not a whole number" + depth},
      {{"fwd.depth", "-"}, "Error: fwd.depth=- is not a whole number" + depth},
      {{"fwd.depth", "-1"}, "Error: fwd.depth=-1 is out of range" + depth},
      {{"fwd.depth", "2147483648"}, "Error: fwd.depth=2147483648 is out of range" + depth},
      {{"fwd.depth", "99999999999999999999999"},
       "Error: fwd.depth=99999999999999999999999 is out of range" + depth},
      {{"raxml.nb_bp", "1"}, "Error: raxml.nb_bp=1 is out of range" + bp},
      {{"raxml.nb_bp", "99999999999"}, "Error: raxml.nb_bp=99999999999 is out of range" + bp},
      {{"raxml.nb_proc", "0"}, "Error: raxml.nb_proc=0 is out of range" + proc},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wholeRefusal(c.first.first, c.first.second), c.second) << c.first.second;
}

TEST(ReadDecimalParameter, ReadsFiniteValuesInsideTheRange) {
  const struct {
    std::string key;
    std::string value;
    double number;
  } cases[] = {
      {"boot.thresh.conflict", "0", 0.0},     {"boot.thresh.conflict", "95.5", 95.5},
      {"boot.thresh.conflict", "1e2", 100.0}, {"max.bp", "-5", -5.0},
      {"max.bp", "1.7e308", 1.7e308},         {"test.thresh", "1", 1.0},
      {"test.thresh", ".05", 0.05},           {"test.thresh", "1e-999", 0.0},
  };
  // Exponents, a leading dot and values near the largest double are read; "1e-999" underflows to 0
  // and is accepted as 0.
  for (const auto& c : cases)
    EXPECT_EQ(tarnvel::readDecimalParameter({{c.key, c.value}}, c.key, 5, 1), c.number)
        << c.key << "=" << c.value;
  EXPECT_EQ(tarnvel::readDecimalParameter({}, "max.bp", 5, 1), 5.0);
}

TEST(ReadDecimalParameter, RefusesNamingKeyValueAndRange) {
  const std::string boot = "; boot.thresh.conflict must be a finite number of at least 0.";
  const std::string test = "; test.thresh must be a number from 0 to 1.";
  // "1e999" overflows and is out of range. "inf", "nan" and "0x10", which strtod would parse, are
  // refused as not a number, as are the decimal comma and a bare exponent.
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"boot.thresh.conflict", "1e999"},
       "Error: boot.thresh.conflict=1e999 is out of range" + boot},
      {{"boot.thresh.conflict", "-1"}, "Error: boot.thresh.conflict=-1 is out of range" + boot},
      {{"boot.thresh.conflict", "inf"}, "Error: boot.thresh.conflict=inf is not a number" + boot},
      {{"boot.thresh.conflict", "nan"}, "Error: boot.thresh.conflict=nan is not a number" + boot},
      {{"boot.thresh.conflict", "0x10"},
       "Error: boot.thresh.conflict=0x10 is not a number" + boot},
      {{"boot.thresh.conflict", "9,5"}, "Error: boot.thresh.conflict=9,5 is not a number" + boot},
      {{"boot.thresh.conflict", "1e"}, "Error: boot.thresh.conflict=1e is not a number" + boot},
      {{"max.bp", "-1e999"},
       "Error: max.bp=-1e999 is out of range; max.bp must be a finite number greater than 0."},
      {{"test.thresh", "1.5"}, "Error: test.thresh=1.5 is out of range" + test},
      {{"test.thresh", "-0.1"}, "Error: test.thresh=-0.1 is out of range" + test},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decimalRefusal(c.first.first, c.first.second), c.second) << c.first.second;
}

}  // namespace
