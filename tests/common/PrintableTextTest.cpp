// Text shown on a terminal: control bytes are written out, not acted on.
#include <gtest/gtest.h>

#include <string>

#include "common/PrintableText.h"

namespace {

TEST(PrintableText, ControlBytesAndBackslashesAreWrittenOutOtherBytesStay) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"flock", "flock"},
      {"", ""},
      {std::string("#NEXUS\0x", 8), "#NEXUS\\x00x"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"a\tb\r\nc\x7f", "a\\x09b\\x0d\\x0ac\\x7f"},
      {"C:\\x1b", "C:\\\\x1b"},  // a written "\x1b" is told apart from the byte
      {"Esp\xc3\xa8" "ce", "Esp\xc3\xa8" "ce"},  // UTF-8 letters stay
  };
  for (const auto& c : cases)
    EXPECT_EQ(tarnvel::printableText(c.text), c.shown) << c.shown;
}

}  // namespace
