#ifndef TARNVEL_SEARCH_TRACE_H
#define TARNVEL_SEARCH_TRACE_H

#include <sstream>
#include <string>

#include "search/debug_fastFWD.h"

// The search trace: while debug::on is set, each traced routine writes its
// steps on standard output, two blanks per level of debug::indent before the
// text. A routine writes its entry line, then holds a TraceLevel for the rest
// of its work, so that the lines of its steps and of the routines it calls
// stand one level deeper.
namespace debug {

// Writes `text` as one trace line (indentation, text, line end and flush on
// std::cout) when debug::on is set; nothing otherwise.
void writeTraceLine(const std::string& text);

// One trace line made of the parts written one after the other (numbers in
// decimal). Nothing is formatted when debug::on is off.
template <typename... Parts>
void traceLine(const Parts&... parts) {
  if (!on)
    return;
  std::ostringstream text;
  (text << ... << parts);
  writeTraceLine(text.str());
}

// Raises debug::indent by one for its lifetime: the level comes back when the
// guard goes, on a normal return as after an exception. The level never goes
// below 0.
class TraceLevel {
 public:
  TraceLevel();
  ~TraceLevel();
  TraceLevel(const TraceLevel&) = delete;
  TraceLevel& operator=(const TraceLevel&) = delete;
};

}  // namespace debug

#endif
