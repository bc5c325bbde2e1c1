#include "driver/ParameterPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/ProcessRunner.h"
#include "model/RunFailure.h"

namespace {

using tarnvel::RunFailure;
using tarnvel_test::TempDir;
using Params = std::map<std::string, std::string>;

// The refusal of reading `key` from `params`, or "" when it is read.
std::string refusalOf(const Params& params, const std::string& key, bool isRequired) {
  try {
    tarnvel::readFileParameter(params, key, isRequired);
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err) << key;
    EXPECT_EQ(failure.getStatus(), -1) << key;
    return failure.what();
  }
  return "";
}

TEST(ReadFileParameter, ReadsFilesAndNone) {
  TempDir dir;
  const std::string file = dir.write("aln.phy", "2 1\nA  A\nB  A\n");
  const std::string folder = dir.path().string();
  const struct {
    Params params;
    std::string key;
    bool isRequired;
    std::string path;
  } cases[] = {
      {{{"aln.file", file}}, "aln.file", true, file},
      {{}, "genetree.file", false, "none"},
      {{{"genetree.file", ""}}, "genetree.file", false, "none"},
      {{{"outgroup.file", "none"}}, "outgroup.file", false, "none"},
      // raxml.path is run, not read: a folder is refused when RAxML is to run.
      {{{"raxml.path", folder}}, "raxml.path", true, folder},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tarnvel::readFileParameter(c.params, c.key, c.isRequired), c.path) << c.key;
}

// The refusal of opening `path` for `key` to read it, or "" when it opens.
std::string openingRefusalOf(const std::string& key, const std::string& path) {
  try {
    tarnvel::openFileParameter(key, path);
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err) << key;
    return failure.what();
  }
  return "";
}

// Only regular files are read: a device would be read without end and a
// named pipe would block the run. Whatever a path names, it is never read,
// and the check never waits: a named pipe without any writer is refused at
// once. The files the run reads are refused alike when they are opened to
// be read, a path checked earlier having perhaps been replaced since. A
// symbolic link to a regular file is that file; the outgroup file, never
// opened, may be anything but a folder.
TEST(ReadFileParameter, RefusesAnythingButRegularFilesWithoutReadingThem) {
  namespace fs = std::filesystem;
  TempDir dir;
  const std::string file = dir.write("aln.phy", "2 1\nA  A\nB  A\n");
  const tarnvel_test::NamedPipeWithWriter pipe(dir.path() / "pipe");
  const std::string lonePipe = (dir.path() / "lone.pipe").string();
  ASSERT_EQ(mkfifo(lonePipe.c_str(), 0600), 0);
  const tarnvel_test::BoundSocket socket(dir.path() / "socket");
  const auto link = [&](const std::string& name, const fs::path& target) {
    fs::create_symlink(target, dir.path() / name);
    return (dir.path() / name).string();
  };
  const std::string linkToFile = link("link.phy", file);
  const std::string linkToZero = link("zero.phy", "/dev/zero");
  const std::string linkToPipe = link("pipe.nwk", pipe.path());
  const std::string pipePath = pipe.path().string();
  const std::string socketPath = (dir.path() / "socket").string();
  const struct {
    std::string key;
    std::string value;
    std::string message;
  } cases[] = {
      {"aln.file", "/dev/zero",
       "Error: aln.file=/dev/zero: a character device, not a regular file."},
      {"aln.file", linkToZero,
       "Error: aln.file=" + linkToZero + ": a symbolic link to a character device, not a regular "
       "file."},
      {"aln.file", pipePath, "Error: aln.file=" + pipePath + ": a named pipe, not a regular file."},
      {"input.tree.file", linkToPipe,
       "Error: input.tree.file=" + linkToPipe + ": a symbolic link to a named pipe, not a regular "
       "file."},
      {"genetree.file", "/dev/null",
       "Error: genetree.file=/dev/null: a character device, not a regular file."},
      {"geneoptimized.reftree.file", socketPath,
       "Error: geneoptimized.reftree.file=" + socketPath + ": a socket, not a regular file."},
      {"genetree.file", lonePipe,
       "Error: genetree.file=" + lonePipe + ": a named pipe, not a regular file."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusalOf({{c.key, c.value}}, c.key, c.key != "genetree.file"), c.message) << c.value;
    EXPECT_EQ(openingRefusalOf(c.key, c.value), c.message) << c.value;
  }
  for (const std::string& accepted : {linkToFile, linkToZero, pipePath, socketPath})
    EXPECT_EQ(tarnvel::readFileParameter({{"outgroup.file", accepted}}, "outgroup.file", false),
              accepted);
  EXPECT_EQ(tarnvel::readFileParameter({{"aln.file", linkToFile}}, "aln.file", true), linkToFile);
  // A regular file is read whole from the descriptor that was checked.
  EXPECT_EQ(tarnvel::readFileParameterText("aln.file", linkToFile), "2 1\nA  A\nB  A\n");
  EXPECT_EQ(tarnvel::readFileParameterText("aln.file", file), "2 1\nA  A\nB  A\n");
}

TEST(ReadFileParameter, RefusesNamingTheKeyAndTheValue) {
  TempDir dir;
  const std::string missing = (dir.path() / "foo.phy").string();
  const std::string folder = dir.path().string();
  const std::string locked = dir.write("locked.nwk", "(A,B);\n");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const std::string throughFile = dir.write("plain", "") + "/x.nwk";
  struct Case {
    Params params;
    std::string key;
    bool isRequired;
    std::string message;
  };
  std::vector<Case> cases = {
      {{},
       "input.tree.file",
       true,
       "Error: input.tree.file is required: give the reference tree file as "
       "input.tree.file=<path>."},
      {{{"aln.file", ""}},
       "aln.file",
       true,
       "Error: aln.file is required: give the alignment file as aln.file=<path>."},
      {{{"raxml.path", "none"}},
       "raxml.path",
       true,
       "Error: raxml.path is required: give the RAxML program as raxml.path=<path>."},
      {{{"aln.file", missing}}, "aln.file", true, "Error: aln.file=" + missing + ": no such file."},
      {{{"genetree.file", throughFile}},
       "genetree.file",
       false,
       "Error: genetree.file=" + throughFile + ": no such file."},
      {{{"outgroup.file", missing}},
       "outgroup.file",
       false,
       "Error: outgroup.file=" + missing + ": no such file."},
      {{{"raxml.path", missing}},
       "raxml.path",
       true,
       "Error: raxml.path=" + missing + ": no such file."},
      {{{"raxml.path", "raxmlHPC-nowhere"}},
       "raxml.path",
       true,
       "Error: raxml.path=raxmlHPC-nowhere: no such file. raxml.path takes the path of the "
       "program (such as /usr/bin/raxmlHPC); it is not looked up on the search path."},
      {{{"input.tree.file", folder}},
       "input.tree.file",
       true,
       "Error: input.tree.file=" + folder + ": a folder, not a file."},
      {{{"geneoptimized.reftree.file", folder}},
       "geneoptimized.reftree.file",
       false,
       "Error: geneoptimized.reftree.file=" + folder + ": a folder, not a file."},
  };
  // Read permission means nothing to the superuser.
  if (geteuid() != 0)
    cases.push_back(
        {{{"aln.file", locked}},
         "aln.file",
         true,
         "Error: aln.file=" + locked + ": the file cannot be read (Permission denied)."});
  for (const Case& c : cases) {
    EXPECT_EQ(refusalOf(c.params, c.key, c.isRequired), c.message) << c.key;
    // The files the run reads are refused alike when opened to be read.
    const auto path = c.params.find(c.key);
    if (path != c.params.end() && !path->second.empty() && c.key != "raxml.path" &&
        c.key != "outgroup.file") {
      EXPECT_EQ(openingRefusalOf(c.key, path->second), c.message) << c.key;
    }
  }
}

}  // namespace
