// A file to be read is opened without waiting and its kind checked on the
// opened file: whatever stands at the path, the open returns at once, and
// only a regular file is kept open, ready to be read as any file is.
#include "common/InputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "e2e/ProcessRunner.h"

namespace {

namespace fs = std::filesystem;
using tarnvel::InputFault;
using tarnvel::InputFile;

std::string faultName(InputFault fault) {
  switch (fault) {
    case InputFault::None:
      return "none";
    case InputFault::Unreachable:
      return "unreachable";
    case InputFault::Folder:
      return "folder";
    case InputFault::NotRegular:
      return "not regular";
    case InputFault::Unreadable:
      return "unreadable";
  }
  return "?";
}

// A named pipe that no process ever opens for writing: a blocking open for
// reading would wait for ever.
std::string pipeWithoutWriter(const fs::path& path) {
  if (mkfifo(path.c_str(), 0600) != 0)
    throw std::runtime_error("cannot make the named pipe " + path.string());
  return path.string();
}

TEST(InputFile, OnlyARegularFileIsOpenedAndItsKindIsNamedOtherwise) {
  tarnvel_test::TempDir dir;
  const std::string text = "(A:1,B:2);\n";
  const std::string file = dir.write("tree.nwk", text);
  const std::string pipe = pipeWithoutWriter(dir.path() / "pipe");
  const tarnvel_test::BoundSocket socket(dir.path() / "socket");
  fs::create_symlink(file, dir.path() / "link.nwk");
  fs::create_symlink(pipe, dir.path() / "link.pipe");
  fs::create_symlink("/dev/null", dir.path() / "link.null");
  fs::create_symlink("missing", dir.path() / "dangling");
  const struct {
    std::string path;
    InputFault fault;
    std::string kind;
    int error;
  } cases[] = {
      {file, InputFault::None, "", 0},
      {(dir.path() / "link.nwk").string(), InputFault::None, "", 0},
      {pipe, InputFault::NotRegular, "a named pipe", 0},
      {(dir.path() / "link.pipe").string(), InputFault::NotRegular,
       "a symbolic link to a named pipe", 0},
      {"/dev/null", InputFault::NotRegular, "a character device", 0},
      {(dir.path() / "link.null").string(), InputFault::NotRegular,
       "a symbolic link to a character device", 0},
      {(dir.path() / "socket").string(), InputFault::NotRegular, "a socket", 0},
      {dir.path().string(), InputFault::Folder, "", 0},
      {(dir.path() / "missing").string(), InputFault::Unreachable, "", ENOENT},
      {(dir.path() / "dangling").string(), InputFault::Unreachable, "", ENOENT},
      {file + "/below", InputFault::Unreachable, "", ENOTDIR},
  };
  for (const auto& c : cases) {
    InputFile input(c.path);
    EXPECT_EQ(faultName(input.getFault()), faultName(c.fault)) << c.path;
    EXPECT_EQ(input.getKind(), c.kind) << c.path;
    EXPECT_EQ(input.getError(), c.error) << c.path;
    EXPECT_EQ(input.getDescriptor() >= 0, c.fault == InputFault::None) << c.path;
    if (c.fault == InputFault::None) {
      // Read as a file opened the usual way is read: blocking, whole.
      EXPECT_EQ(fcntl(input.getDescriptor(), F_GETFL) & O_NONBLOCK, 0) << c.path;
      EXPECT_EQ(input.readAll(), text) << c.path;
    } else {
      EXPECT_THROW(input.readAll(), std::system_error) << c.path;
    }
  }
}

// Read permission means nothing to the superuser.
TEST(InputFile, AFileWithoutReadPermissionIsUnreadable) {
  if (geteuid() == 0)
    GTEST_SKIP() << "the superuser reads every file";
  tarnvel_test::TempDir dir;
  const std::string locked = dir.write("locked", "a=1\n");
  fs::permissions(locked, fs::perms::none);
  const std::string pipe = pipeWithoutWriter(dir.path() / "pipe");
  fs::permissions(pipe, fs::perms::none);
  const InputFile file(locked);
  EXPECT_EQ(faultName(file.getFault()), "unreadable");
  EXPECT_EQ(file.getError(), EACCES);
  // A special file is named as such, readable or not.
  const InputFile special(pipe);
  EXPECT_EQ(special.getKind(), "a named pipe");
}

TEST(InputFile, MovedAndClosedFilesKeepOneOwner) {
  tarnvel_test::TempDir dir;
  InputFile first(dir.write("a", "first"));
  const int fd = first.getDescriptor();
  ASSERT_GE(fd, 0);
  InputFile second(std::move(first));
  EXPECT_EQ(second.getDescriptor(), fd);
  EXPECT_EQ(first.getDescriptor(), -1);  // NOLINT: the moved-from object is checked on purpose
  InputFile third(dir.write("b", "third"));
  third = std::move(second);
  EXPECT_EQ(third.getDescriptor(), fd);
  EXPECT_EQ(third.readAll(), "first");
  third.close();
  EXPECT_EQ(third.getDescriptor(), -1);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the descriptor was closed
}

}  // namespace
