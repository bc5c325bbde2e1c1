/*
 * Escapes text one byte at a time for display; every other byte, UTF-8 bytes 0x80 and above
 * included, passes unchanged.
 */
#include "common/PrintableText.h"

namespace tarnvel {

std::string printableText(const std::string& text) {
  static const char HEX[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      shown += "\\x";
      // Byte 0x1b gives "\x1b": high nibble 1, then low nibble b.
      shown += HEX[byte >> 4];
      shown += HEX[byte & 0xf];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace tarnvel
