#ifndef TARNVEL_COMMON_PRINTABLETEXT_H
#define TARNVEL_COMMON_PRINTABLETEXT_H

#include <string>

namespace tarnvel {

// `text` as it may be shown on a terminal: each control byte (0x00 to 0x1f,
// and 0x7f) written as "\xNN" in hexadecimal and each backslash doubled, so
// that a NUL, an escape sequence or a line break in a file or a process name
// is seen rather than acted on. Other bytes, UTF-8 letters included, stay.
std::string printableText(const std::string& text);

}  // namespace tarnvel

#endif
