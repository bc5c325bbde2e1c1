#ifndef TARNVEL_DRIVER_OUTPUTPLACES_H
#define TARNVEL_DRIVER_OUTPUTPLACES_H

#include <functional>
#include <string>
#include <vector>

#include "driver/RunSettings.h"

// The files a run writes beside its inputs and the folders it writes in,
// checked before anything is written or any outside program runs: no result
// may land on an input file (compared as files, whatever their names), be
// written through a symbolic link, or go to a folder that cannot be written.

namespace tarnvel {

// A file the run reads, with the key that names it.
struct RunInput {
  std::string path;
  std::string key;
};

struct RunPlaces {
  std::vector<std::string> outputs;  // result files, under the names the run gives them
  std::vector<RunInput> inputs;
  std::vector<std::string> folders;  // where files are written, "." the working folder
};

// The folder a file of the run lies in: "." for a bare name.
std::string folderOf(const std::string& path);

// The file of the numbered rootings (with multi_root.bool), beside the
// alignment or its PHYLIP copy.
std::string rootingsFilePath(const RunSettings& settings);

// The places of a run with `settings`; `pruned` when the reference tree lacks
// none of the alignment's species but holds others, so that its pruned copy
// is written beside it.
RunPlaces runPlaces(const RunSettings& settings, bool pruned);

// Whether files can be created in `folder`.
using FolderCheck = std::function<bool(const std::string& folder)>;

// The default check: the folder can be searched and written (access(2)), and
// a file can be created there (a probe, removed at once): root passes the
// permission bits, not a read-only mount nor a folder such as /proc.
bool canWriteFolder(const std::string& folder);

// Throws RunFailure (standard error) naming the first output that is a
// symbolic link or a folder, else every output that is the same file as an input (with
// the input and its key), else every folder that cannot be written (with a
// file the run would write there).
void requireSafeOutputs(const RunPlaces& places, const FolderCheck& canWrite = canWriteFolder);

}  // namespace tarnvel

#endif
