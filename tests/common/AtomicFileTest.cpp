// The atomic writer of result files: the real name holds the old file or the
// whole new one, never part of it, and no temporary file is left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "common/AtomicFile.h"
#include "common/RunCleanup.h"
#include "e2e/ProcessRunner.h"

namespace {

namespace fs = std::filesystem;
using tarnvel::AtomicFile;
using tarnvel::AtomicFileError;
using tarnvel_test::readFile;

// Each test works in a TempDir of its own, so names() sees only what the writer under test made or
// left.
class AtomicFileTest : public testing::Test {
 protected:
  std::string at(const std::string& name) const { return (dir_.path() / name).string(); }

  // The names in the folder.
  std::set<std::string> names() const {
    // The listing is not recursive: only entries directly in the test's folder count, which is why
    // a test that makes a subfolder checks that subfolder on its own.
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      found.insert(entry.path().filename().string());
    return found;
  }

  tarnvel_test::TempDir dir_;
};

TEST_F(AtomicFileTest, TheRealNameHoldsTheOldFileUntilTheNewOneIsWhole) {
  dir_.write("result", "old\n");
  {
    AtomicFile file(at("result"));
    file.stream() << "new, ";
    // Flushing puts "new, " into the temporary file before the checks, so the old content at the
    // real name is seen beside text already written.
    file.stream().flush();
    // The temporary file lies beside the result, under the process id.
    EXPECT_EQ(fs::path(file.temporaryPath()).parent_path(), dir_.path());
    // rfind with position 0 only matches at the start: the path must begin with, for example,
    // ".../result.tmp4321." for process 4321, whatever follows.
    EXPECT_EQ(file.temporaryPath().rfind(at("result") + ".tmp" + std::to_string(getpid()) + ".", 0),
              0u);
    EXPECT_EQ(readFile(at("result")), "old\n");
    file.stream() << "whole\n";
    file.commit();
  }
  // Once the committed writer is gone, the folder holds the result alone: no temporary file is
  // left beside it.
  EXPECT_EQ(readFile(at("result")), "new, whole\n");
  EXPECT_EQ(names(), (std::set<std::string>{"result"}));

  // A new file gets the permissions any new file gets.
  const mode_t mask = umask(022);
  tarnvel::writeFileAtomically(at("fresh"), "x");
  umask(mask);
  struct stat status;
  ASSERT_EQ(stat(at("fresh").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// The writer is destroyed without commit(), which must drop the half-written text.
TEST_F(AtomicFileTest, AFileNeverCommittedLeavesTheOldOneAndNoTemporaryFile) {
  dir_.write("result", "old\n");
  {
    AtomicFile file(at("result"));
    file.stream() << "half";
  }
  EXPECT_EQ(readFile(at("result")), "old\n");
  EXPECT_EQ(names(), (std::set<std::string>{"result"}));
}

TEST_F(AtomicFileTest, TheTemporaryFileIsRemovedWithTheRunsTemporaryFiles) {
  // The writer is still alive and uncommitted when the run's temporary files are removed, and the
  // result never existed, so the folder must end empty.
  AtomicFile file(at("result"));
  file.stream() << "half";
  file.stream().flush();
  EXPECT_TRUE(fs::exists(file.temporaryPath()));
  tarnvel::removeTemporaryFiles();
  EXPECT_TRUE(names().empty());
}

TEST_F(AtomicFileTest, ALinkAtTheNameIsReplacedAndItsTargetKept) {
  dir_.write("input.nwk", "(A,B);\n");
  fs::create_symlink("input.nwk", dir_.path() / "result");
  tarnvel::writeFileAtomically(at("result"), "result\n");
  EXPECT_FALSE(fs::is_symlink(dir_.path() / "result"));
  EXPECT_EQ(readFile(at("result")), "result\n");
  EXPECT_EQ(readFile(at("input.nwk")), "(A,B);\n");
}

// /dev/null must still be a character device afterwards, not a regular file put in its place.
TEST_F(AtomicFileTest, ADeviceAtTheNameIsWrittenNotReplaced) {
  tarnvel::writeFileAtomically("/dev/null", "discarded\n");
  struct stat status;
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(AtomicFileTest, FilesThatCannotBeWrittenThrowWithTheReason) {
  struct Case {
    std::string path;
    std::string text;
    int error;
    std::string what;
  };
  fs::create_directory(dir_.path() / "folder");
  // The cases are a missing parent folder, a name that is a folder, and /dev/full, whose writes
  // fail with ENOSPC.
  const Case cases[] = {
      {at("gone/result"), "text\n", ENOENT,
       "could not write the file " + at("gone/result") + ": No such file or directory"},
      {at("folder"), "text\n", EISDIR,
       "could not write the file " + at("folder") + ": Is a directory"},
      {"/dev/full", "text\n", ENOSPC,
       "could not write the file /dev/full: No space left on device"},
      // Written out while the text is still being given: the first failure counts.
      {"/dev/full", std::string(1 << 20, 'x'), ENOSPC,
       "could not write the file /dev/full: No space left on device"},
  };
  for (const Case& c : cases) {
    try {
      tarnvel::writeFileAtomically(c.path, c.text);
      ADD_FAILURE() << c.path << " was written";
    } catch (const AtomicFileError& failure) {
      EXPECT_EQ(failure.error(), c.error) << c.path;
      EXPECT_EQ(std::string(failure.what()), c.what);
    }
  }
  // Nothing is left beside the failed writes; the inside of "folder" is checked next.
  EXPECT_EQ(names(), (std::set<std::string>{"folder"}));
  EXPECT_TRUE(fs::is_empty(dir_.path() / "folder"));
  struct stat status;
  ASSERT_EQ(stat("/dev/full", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

}  // namespace
