#ifndef TARNVEL_SEARCH_DEBUG_FASTFWD_H
#define TARNVEL_SEARCH_DEBUG_FASTFWD_H

#include <cstdint>

// The tracing switch and the current indentation level of the search trace.
namespace debug {
extern bool on;
extern std::uint32_t indent;
}  // namespace debug

#endif
