/*
 * Derives from the settings the files a run will write and the folders it writes in, then checks
 * them before anything is written. runPlaces lists the inputs with their keys. It also lists the
 * outputs, named after the alignment, or after its ".phy" copy for FASTA, and the set of folders.
 * requireSafeOutputs refuses in three stages, each throwing before the next: outputs that are
 * links or folders, then outputs that are inputs, then folders the check rejects.
 */
#include "driver/OutputPlaces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "model/RunFailure.h"

namespace tarnvel {

namespace {

// An empty path and "none" both mean the optional file was not given.
bool isGiven(const std::string& path) { return !path.empty() && path != "none"; }

RunFailure outputFailure(const std::string& text) {
  return RunFailure("Error: " + text + "\nEnd of execution.", RunFailure::Stream::Err);
}

// Device and inode identify one file under any of its names: links, "./" forms, other paths.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// "a/b/c.phy" gives "a/b", "/x" gives "/" and "x" gives ".".
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string rootingsFilePath(const RunSettings& settings) {
  // A FASTA run works on its PHYLIP copy, so "aln.fa" yields "aln.fa.phy.ref_tree_all_roots".
  return (settings.alnType == "FASTA" ? settings.alnFile + ".phy" : settings.alnFile) +
         ".ref_tree_all_roots";
}

RunPlaces runPlaces(const RunSettings& settings, bool pruned) {
  RunPlaces places;
  places.inputs = {{settings.inputTreeFile, "input.tree.file"},
                   {settings.alnFile, "aln.file"},
                   {settings.raxmlPath, "raxml.path"}};
  if (isGiven(settings.geneTreeFile))
    places.inputs.push_back({settings.geneTreeFile, "genetree.file"});
  if (isGiven(settings.geneOptimizedRefTreeFile))
    places.inputs.push_back({settings.geneOptimizedRefTreeFile, "geneoptimized.reftree.file"});
  if (isGiven(settings.outgroupFile))
    places.inputs.push_back({settings.outgroupFile, "outgroup.file"});

  std::string alignment = settings.alnFile;
  if (pruned)
    places.outputs.push_back(settings.inputTreeFile + "_pruned_ref.tree");
  // From here on the Slow and RAxML outputs are named after the PHYLIP copy, not the FASTA file.
  if (settings.alnType == "FASTA") {
    alignment = settings.alnFile + ".phy";
    places.outputs.push_back(alignment);
  }
  if (settings.multiRoot)
    places.outputs.push_back(rootingsFilePath(settings));
  if (settings.isSlow()) {
    for (const char* suffix : {"_test.trees", "_test.log", "_test.log.read", ".tl"})
      places.outputs.push_back(alignment + suffix);
  } else if (settings.saveGeneOptimizedRefTree) {
    places.outputs.push_back(alignment + "_raxml_ref.tree");
  }

  // A set, so folders shared by several outputs are checked once, in sorted order.
  std::set<std::string> folders;
  for (const std::string& output : places.outputs)
    folders.insert(folderOf(output));
  // RAxML and tf write their files in the working folder.
  const bool raxmlRuns = !isGiven(settings.geneTreeFile) ||
                         (!settings.isSlow() && !isGiven(settings.geneOptimizedRefTreeFile));
  // RAxML runs when no gene tree is given, or in Fast mode without a gene-optimized reference
  // tree; tf runs in Slow mode.
  if (raxmlRuns || settings.isSlow())
    folders.insert(".");
  places.folders.assign(folders.begin(), folders.end());
  return places;
}

bool canWriteFolder(const std::string& folder) {
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return false;
  // Permission bits do not stop root, but a read-only mount or a folder such
  // as /proc does: a file is created there and removed at once.
  const std::string probe = folder + "/.tarnvel-probe-" + std::to_string(getpid());
  // O_EXCL keeps an existing file safe: EEXIST proves files exist there and counts as writable,
  // and the pid in the name keeps concurrent runs apart.
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return errno == EEXIST;
  close(fd);
  unlink(probe.c_str());
  return true;
}

void requireSafeOutputs(const RunPlaces& places, const FolderCheck& canWrite) {
  for (const std::string& output : places.outputs) {
    struct stat entry;
    // lstat judges a link as itself; an output that does not exist yet is fine, as the run creates
    // it.
    if (lstat(output.c_str(), &entry) != 0)
      continue;
    if (S_ISLNK(entry.st_mode))
      throw outputFailure("The result file " + output +
                          " is a symbolic link. Tarnvel does not write through links: remove "
                          "the link, or run in another folder.");
    if (S_ISDIR(entry.st_mode))
      throw outputFailure("The result file " + output +
                          " is a folder: the run cannot write its result there.");
  }

  std::string clashes;
  for (const std::string& output : places.outputs) {
    struct stat written;
    // stat follows the name to the file; an output or input that cannot be reached cannot clash
    // and is skipped.
    if (stat(output.c_str(), &written) != 0)
      continue;
    for (const RunInput& input : places.inputs) {
      struct stat read;
      if (stat(input.path.c_str(), &read) == 0 && sameFile(written, read))
        clashes += "\nThe result file " + output + " is the input file " + input.path + " (" +
                   input.key + "): the run would write over it.";
    }
  }
  if (!clashes.empty())
    throw outputFailure("An input file would be overwritten." + clashes +
                        "\nRename or move the input file.");

  std::string closed;
  for (const std::string& folder : places.folders) {
    if (canWrite(folder))
      continue;
    // Kept only for a folder that no output lies in, which is "." added for RAxML or tf.
    std::string reason = "RAxML and tf write their files there";
    for (const std::string& output : places.outputs)
      if (folderOf(output) == folder) {
        reason = "the run writes " + output + " there";
        break;
      }
    closed += "\n" +
              (folder == "." ? std::string("The working folder (.)") : "The folder " + folder) +
              " cannot be written (" + reason + ").";
  }
  if (!closed.empty())
    throw outputFailure("The run cannot write its files." + closed);
}

}  // namespace tarnvel
