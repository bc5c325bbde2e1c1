#ifndef TARNVEL_COMMON_FILENUMBERS_H
#define TARNVEL_COMMON_FILENUMBERS_H

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// The numbers that name a run's files in a folder other runs may share. A
// number is drawn from one generator per process (seeded once with the time
// and the process id) and is taken only once files named after it have been
// created exclusively, so two runs, or two threads of one run, never take the
// same files.

namespace tarnvel {

// A number from 1 to 100000. Safe to call from several threads.
int drawFileNumber();

// Creates `path`, empty, failing if it exists (O_CREAT | O_EXCL); true when
// created, false when a file of that name exists. Any other failure (a folder
// that cannot be written, ...) throws FileReservationError naming the file.
bool createFileExclusively(const std::string& path);

class FileReservationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first number from `first` up whose files `filesOf(n)` could all be
// created exclusively and for which `taken(n)`, when given, is false. The
// files stay, empty, for the caller to fill; when one of them exists, those
// created for that number are removed and the next number is tried.
int reserveFileNumber(int first, const std::function<std::vector<std::string>(int)>& filesOf,
                      const std::function<bool(int)>& taken = nullptr);

}  // namespace tarnvel

#endif
