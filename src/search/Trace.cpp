/*
 * Writes trace lines indented two blanks per level, with TraceLevel guards raising and lowering
 * the shared debug::indent.
 */
#include "search/Trace.h"

#include <iostream>

namespace debug {

void writeTraceLine(const std::string& text) {
  if (!on)
    return;
  std::cout << std::string(2 * static_cast<size_t>(indent), ' ') << text << std::endl;
}

TraceLevel::TraceLevel() { ++indent; }

TraceLevel::~TraceLevel() {
  if (indent > 0)
    --indent;
}

}  // namespace debug
