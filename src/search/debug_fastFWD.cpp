/*
 * Defines the tracing switch and indentation level shared across the search.
 */
#include "search/debug_fastFWD.h"

namespace debug {
// Off by default; while on, each search remembers no verdicts.
bool on = false;
std::uint32_t indent = 0;
}  // namespace debug
