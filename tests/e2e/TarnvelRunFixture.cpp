/*
 * Builds the pieces of expected output that the end-to-end tests compare whole runs against, and
 * the folder checks wrapped around a run. banner, afterBanner and refusedOutput assemble or cut
 * the printed report, and the constants hold lines that runs print in a fixed order.
 * folderSnapshot maps each entry of the run's folder to a content checksum or a kind.
 * runKeepingInputs and runWritingNothing take one snapshot before runRaw and one after, and they
 * fail the test with EXPECT, so the result is still returned to the caller.
 * putStandInTfOnSearchPath writes a tf script into a second temporary folder and puts that folder
 * first on PATH.
 */
#include "e2e/TarnvelRunFixture.h"

#include <cstdint>
#include <filesystem>

namespace tarnvel_test {

const std::string START = "Executing Tarnvel version 2.1 - RAxML based\n\nGetting parameters...\n";

const std::string ALL_DEFAULTS =
    "method.name=Fast\nmulti_root.bool=true\naln.type=PHYLIP_INTER\n"
    "invariants.cat.bool=false\nempirical.freq.bool=true\nraxml.nb_proc=1\nraxml.nb_bp=100\n"
    "raxml.bp_type=rapid\nfwd.depth=0\nboot.thresh.conflict=90\nmax.bp=100\n"
    "input.tree.format=Newick\n";

// The ELW line appears only when testThreshold is non-empty. For example,
// banner("Fast","90","","0") gives a blank line, the stars, the method line, the support line, the
// depth line and the stars again, while "Slow" with "0.05" adds the ELW line between the support
// and depth lines.
std::string banner(const std::string& method, const std::string& threshold,
                   const std::string& testThreshold, const std::string& depth) {
  const std::string stars = "*************************************************************\n";
  std::string text = "\n" + stars + " Tarnvel's Statistical tree reconciliation, " + method +
                     " version. \n   Support value threshold for conflict: " + threshold + "\n";
  if (!testThreshold.empty())
    text += "   P-value threshold for conflict (ELW-test): " + testThreshold + "\n";
  return text + "   Maximum search depth : " + depth + "\n" + stars;
}

// The banner opens and closes with the same stars line, so rfind finds the closing one and only
// the text after it is returned. Output with no stars line comes back whole, which lets refusals
// printed before any banner go through the same helper.
std::string afterBanner(const std::string& out) {
  const std::string bannerEnd = "*************************************************************\n";
  const size_t at = out.rfind(bannerEnd);
  return at == std::string::npos ? out : out.substr(at + bannerEnd.size());
}

std::string refusedOutput(const std::string& progress, const std::string& message, Shown shown) {
  return progress + (shown == Shown::AlsoOnOutput ? message : "");
}

void TarnvelRun::writeStubRaxml() const {
  std::filesystem::permissions(dir_.write("raxml", ""), std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
}

// Once searchPath_ is set, a second call does nothing and the first PATH change stays. The script
// exits 0 only when its arguments are exactly --check; otherwise it prints a line on standard
// error and exits 1. searchPath_ keeps the ScopedEnv alive for the fixture's lifetime.
void TarnvelRun::putStandInTfOnSearchPath() {
  if (searchPath_ != nullptr)
    return;
  const std::string tf = tools_.write(
      "tf", "#!/bin/sh\n[ \"$*\" = --check ] && exit 0\necho 'stand-in tf' >&2\nexit 1\n");
  std::filesystem::permissions(tf, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  searchPath_ = std::make_unique<ScopedEnv>("PATH", searchPathWithFirst(tools_.path().string()));
}

const std::string PARSING_DEFAULTS = "Parsing file defaults.params for options.\n";
const std::string TREE_READ =
    "Input tree file .......................: ref.nwk\n"
    "Input tree format .....................: Newick\n";
const std::string ALIGNMENT_CHECK =
    "\nChecking the unicity of taxa labels in the alignment...\n\tNo duplicate found.\n";
const std::string GENE_CHECKS =
    "A gene tree file was provided.\n"
    "\nChecking the unicity of taxa labels in the gene tree...\n\tNo duplicate found.\n";
const std::string REFERENCE_CHECK =
    "\nChecking the unicity of taxa labels in the reference tree...\n\tNo duplicate found.\n";
const std::string SAME_TOPOLOGY_END =
    "The two trees are the same. No need to invoke LGTs.\nEND\nTime of execution : <time>\n";
// It is built by concatenating the constants above, so it must stay defined after them, because
// constants in one file are initialized in the order they are written.
const std::string SAME_TREES_END =
    ALIGNMENT_CHECK + GENE_CHECKS + REFERENCE_CHECK +
    "Numbering of possible rootings of the reference trees can be found in: "
    "aln.phy.ref_tree_all_roots\n" +
    SAME_TOPOLOGY_END;

namespace {

// 64-bit FNV-1a of a text.
std::uint64_t checksum(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // symlink_status is checked first, so a link is recorded by its target path and is never
    // followed, even when it points at a folder. A regular file is compared by content only, so a
    // rewrite with the same bytes counts as unchanged.
    if (fs::is_symlink(entry.symlink_status()))
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    else if (fs::is_directory(entry.status()))
      entries[name] = "folder";
    else if (!fs::is_regular_file(entry.status()))
      entries[name] = "special file";  // a named pipe could not be read without a writer
    else
      entries[name] = std::to_string(checksum(readFile(entry.path())));
  }
  return entries;
}

ProcessResult TarnvelRun::runKeepingInputs(const std::vector<std::string>& args) const {
  const std::map<std::string, std::string> before = folderSnapshot(dir_.path());
  ProcessResult result = runRaw(args);
  const std::map<std::string, std::string> after = folderSnapshot(dir_.path());
  // Only entries that existed before the run are checked, so files the run adds pass. EXPECT lets
  // every changed or removed entry be reported.
  for (const auto& entry : before) {
    const auto found = after.find(entry.first);
    EXPECT_TRUE(found != after.end() && found->second == entry.second)
        << entry.first << " was changed by the run with " << testing::PrintToString(args);
  }
  return result;
}

ProcessResult TarnvelRun::runWritingNothing(const std::vector<std::string>& args) const {
  const std::map<std::string, std::string> before = folderSnapshot(dir_.path());
  ProcessResult result = runRaw(args);
  // The two maps must be equal, so, unlike runKeepingInputs, an added entry fails the test too.
  EXPECT_EQ(folderSnapshot(dir_.path()), before)
      << "the run with " << testing::PrintToString(args) << " changed its folder";
  return result;
}

}  // namespace tarnvel_test
