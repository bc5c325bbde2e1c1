#include "driver/ParameterBooleans.h"

#include <gtest/gtest.h>

#include <Bpp/App/ApplicationTools.h>

#include "model/RunFailure.h"
#include "support/OutputCapture.h"

namespace {

using tarnvel::RunFailure;
using Params = std::map<std::string, std::string>;

const std::string ALLOWED =
    " must be true or false, yes or no, y or n, t or f, on or off, 1 or 0 (in any case).";

TEST(ReadBooleanParameter, ReadsEveryAcceptedWordInAnyCase) {
  const std::pair<std::string, bool> cases[] = {
      {"true", true},   {"TRUE", true},   {"True", true}, {"yes", true},  {"YES", true},
      {"Yes", true},    {"y", true},      {"Y", true},    {"t", true},    {"T", true},
      {"on", true},     {"ON", true},     {"On", true},   {"1", true},    {"false", false},
      {"FALSE", false}, {"False", false}, {"no", false},  {"NO", false},  {"n", false},
      {"N", false},     {"f", false},     {"F", false},   {"off", false}, {"OFF", false},
      {"Off", false},   {"0", false},
  };
  for (const auto& c : cases)
    for (const bool defaultValue : {false, true})
      EXPECT_EQ(tarnvel::readBooleanParameter({{"debug", c.first}}, "debug", defaultValue, 0),
                c.second)
          << c.first;
}

// Every value Bio++'s getter accepted keeps its meaning.
TEST(ReadBooleanParameter, AgreesWithBioppOnTheValuesBioppAccepts) {
  for (const char* value : {"true", "TRUE", "t", "T", "yes", "YES", "y", "Y", "1", "false", "FALSE",
                            "f", "F", "no", "NO", "n", "N", "0"}) {
    const Params params{{"multi_root.bool", value}};
    EXPECT_EQ(
        tarnvel::readBooleanParameter(params, "multi_root.bool", false, 0),
        bpp::ApplicationTools::getBooleanParameter("multi_root.bool", params, false, "", true, 0))
        << value;
  }
}

TEST(ReadBooleanParameter, AbsentOrEmptyGivesTheDefaultWithBioppsWarning) {
  const struct {
    Params params;
    bool defaultValue;
    int warn;
    std::string printed;
  } cases[] = {
      {{},
       true,
       0,
       "WARNING!!! Parameter multi_root.bool not specified. Default used instead: 1\n"},
      {{{"multi_root.bool", ""}},
       false,
       0,
       "WARNING!!! Parameter multi_root.bool not specified. Default used instead: 0\n"},
      {{}, true, 1, ""},
      {{{"other", "no"}}, false, 1, ""},
  };
  for (const auto& c : cases) {
    tarnvel_test::CoutCapture out;
    EXPECT_EQ(tarnvel::readBooleanParameter(c.params, "multi_root.bool", c.defaultValue, c.warn),
              c.defaultValue);
    EXPECT_EQ(out.text(), c.printed);
  }
}

TEST(ReadBooleanParameter, RefusesOtherValuesNamingKeyValueAndTheWords) {
  for (const std::string value : {"maybe", "2", "-1", "yess", "oui", "truefalse", "0n", "\xff"}) {
    try {
      tarnvel::readBooleanParameter({{"empirical.freq.bool", value}}, "empirical.freq.bool", true,
                                    0);
      ADD_FAILURE() << value << " accepted";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), "Error: empirical.freq.bool=" + value +
                                                 " is not a yes-or-no value; empirical.freq.bool" +
                                                 ALLOWED);
      EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err);
      EXPECT_EQ(failure.getStatus(), -1);
    }
  }
}

}  // namespace
