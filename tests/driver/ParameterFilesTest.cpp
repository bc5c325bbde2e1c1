// The expansion of parameter files, compared with Bio++'s own reader on the
// texts it can read, and its refusal of files that include themselves, are
// given twice or cannot be read.
#include "driver/ParameterFiles.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <Bpp/Exceptions.h>
#include <Bpp/Utils/AttributesTools.h>

#include "e2e/ProcessRunner.h"
#include "model/RunFailure.h"

namespace {

using tarnvel::ParameterSetting;
using tarnvel::RunFailure;
using tarnvel_test::TempDir;

using ParameterMap = std::map<std::string, std::string>;
using Files = std::vector<std::pair<std::string, std::string>>;

// Parameter files name each other relative to the working folder, as Bio++
// opens them: the cases run in a folder of their own.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// Standard output diverted for the object's lifetime.
class SilentCout {
 public:
  SilentCout() : previous_(std::cout.rdbuf(printed_.rdbuf())) {}
  ~SilentCout() { std::cout.rdbuf(previous_); }
  std::string printed() const { return printed_.str(); }

 private:
  std::ostringstream printed_;
  std::streambuf* previous_;
};

// Bio++'s reader, its printing kept out of the test's output (and put in
// `printed` when asked for).
ParameterMap bioppMap(const std::vector<std::string>& arguments, std::string* printed = nullptr) {
  std::vector<std::string> words{"tarnvel"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(&word[0]);
  const SilentCout silent;
  ParameterMap map = bpp::AttributesTools::getAttributesMap(
      bpp::AttributesTools::getVector(static_cast<int>(argv.size()), argv.data()), "=");
  if (printed != nullptr)
    *printed = silent.printed();
  return map;
}

// The lines the run prints for its reading of `arguments`, as one text.
std::string printedText(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& line : tarnvel::readParameterSettings(arguments).printedLines)
    text += line + "\n";
  return text;
}

struct ExpansionCase {
  std::string name;
  Files files;
  std::vector<std::string> arguments;
  ParameterMap expected;
};

// A second name of a file: a hard link or a symbolic link.
struct Link {
  std::string name;
  std::string target;
  bool hard;
};

void makeLinks(const TempDir& dir, const std::vector<Link>& links) {
  for (const Link& link : links) {
    if (link.hard)
      std::filesystem::create_hard_link(dir.path() / link.target, dir.path() / link.name);
    else
      std::filesystem::create_symlink(link.target, dir.path() / link.name);
  }
}

// The refusal that expanding `arguments` among `files` and `links` ends
// with: its message, or the empty text (and a failure of the test) when none
// comes.
std::string refusalOf(const Files& files, const std::vector<std::string>& arguments,
                      const std::string& name, const std::vector<Link>& links = {}) {
  TempDir dir;
  for (const auto& file : files)
    dir.write(file.first, file.second);
  makeLinks(dir, links);
  InFolder inFolder(dir.path());
  try {
    tarnvel::expandParameterArguments(arguments);
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err) << name;
    return failure.what();
  }
  ADD_FAILURE() << name << ": no refusal";
  return "";
}

// The run reads the parameter files itself, once, and prints what Bio++'s
// reader would print reading them again: the same map, the same lines.
TEST(ExpandParameterArguments, GivesBioppsMapOnTextsWithoutCycles) {
  // Bio++'s reader remembers, for the whole process, the names of the files it
  // read: each case names its own files.
  const ExpansionCase cases[] = {
      {"the last value wins", {}, {"a=1", "b=2", "a=3"}, {{"a", "3"}, {"b", "2"}}},
      {"blanks are removed", {}, {"a = 1", "b=x y", " c\t=\tz "},
       {{"a", "1"}, {"b", "xy"}, {"c", "z"}}},
      {"comments are cut",
       {},
       {"k=a#b", "k2=a//b", "k3=a/*b*/c", "k4=x/*", "k5=1/**/2", "k6=a/*/b", "k7=a/ /b"},
       {{"k", "a"},
        {"k2", "a"},
        {"k3", "a*/c"},
        {"k4", "x"},
        {"k5", "1*/2"},
        {"k6", "a*/b"},
        {"k7", "a//b"}}},
      {"arguments without a key are skipped or kept as Bio++ keeps them",
       {},
       {"noequals", "=8", "e==7", ""},
       {{"", "8"}, {"e", "=7"}}},
      {"a file's settings take its place",
       {{"f1", "a=1\nparam=f2\nb=2\n"}, {"f2", "a=5\nc=3\n"}},
       {"a=0", "param=f1", "c=9"},
       {{"a", "5"}, {"b", "2"}, {"c", "9"}}},
      {"the file comes after the earlier arguments",
       {{"g2", "a=5\nc=3\n"}},
       {"c=9", "param=g2"},
       {{"a", "5"}, {"c", "3"}}},
      {"comments, blank lines, continued lines and CRLF line ends in a file",
       {{"h", "x = 1 # note\r\n\r\n# y=0\r\ny=2\\\r\n3\r\n// all\r\nz=a\\\n\nw=b\n/* q=1 */r=2\n"}},
       {"param=h"},
       {{"x", "1"}, {"y", "23"}, {"z", "a"}, {"w", "b"}, {"*/r", "2"}}},
      {"a comment line does not continue", {{"i", "k=a\\\n#x\nk5=b\n"}}, {"param=i"},
       {{"k", "a"}, {"k5", "b"}}},
      {"params names a file too", {{"j", "a=5\n"}}, {"params=j"}, {{"a", "5"}}},
      {"a file path written with a blank", {{"lm", "a=7\n"}}, {"param=l m"}, {{"a", "7"}}},
      {"a file without a final line end", {{"n", "a=1\nb=2"}}, {"param=n"},
       {{"a", "1"}, {"b", "2"}}},
      {"line breaks ending an argument are blanks",
       {},
       {"a=1\n", "b=2\r\n", "c=3 # note\n \t\n"},
       {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {"nested three deep",
       {{"o1", "param=o2\na=1\n"}, {"o2", "param=o3\nb=1\n"}, {"o3", "a=4\nb=4\nc=4\n"}},
       {"param=o1"},
       {{"a", "1"}, {"b", "1"}, {"c", "4"}}},
      {"arguments and lines without \"=\" are ignored, saying so",
       {{"t1", "x = 1\nlonely word\n// note\nq=2\\\n3\nparam=t2\nno eq /* c */\n"},
        {"t2", "inner\nz=9\n"}},
       {"a=1", "noequals", "", "#c", "param=t1", " x y ", "k=v#c", "last\\", "word"},
       {{"a", "1"}, {"k", "v"}, {"q", "23"}, {"x", "1"}, {"z", "9"}}},
  };
  for (const ExpansionCase& c : cases) {
    TempDir dir;
    for (const auto& file : c.files)
      dir.write(file.first, file.second);
    InFolder inFolder(dir.path());
    const ParameterMap ours = tarnvel::toParameterMap(tarnvel::expandParameterArguments(c.arguments));
    EXPECT_EQ(ours, c.expected) << c.name;
    std::string printed;
    EXPECT_EQ(bioppMap(c.arguments, &printed), c.expected) << c.name;
    EXPECT_EQ(printedText(c.arguments), printed) << c.name;
  }
}

// A file given again once it was read in full is refused, even without a
// cycle, with a message naming the file: under the same name, as Bio++'s
// reader refuses it, and under another name of the same file (found by its
// identity), which Bio++'s reader would read twice; the message then names
// both.
TEST(ExpandParameterArguments, RefusesAFileGivenTwice) {
  const std::string once = ". Each parameter file can be given only once.";
  const std::string before = " is given more than once: it is the file \"";
  const struct {
    std::string name;
    Files files;
    std::vector<std::string> arguments;
    std::vector<Link> links;
    std::string message;
    bool bioppRefuses;
  } cases[] = {
      {"the same name", {{"r2", "a=5\n"}}, {"param=r2", "params=r2"}, {},
       "Error: the parameter file \"r2\" is given more than once (param=r2)" + once, true},
      {"the same name in two files",
       {{"s2", "a=5\n"}, {"s4", "param=s2\n"}, {"s5", "param=s2\n"}},
       {"param=s4", "param=s5"},
       {},
       "Error: the parameter file \"s2\" is given more than once (param=s2)" + once,
       true},
      {"the name written with \"./\"", {{"d1.txt", "a=5\n"}},
       {"param=d1.txt", "b=1", "param=./d1.txt"}, {},
       "Error: the parameter file \"./d1.txt\" (param=./d1.txt)" + before + "d1.txt\" read before" +
           once,
       false},
      {"a hard link", {{"h1.txt", "a=5\n"}}, {"param=h1.txt", "params=h2.txt"},
       {{"h2.txt", "h1.txt", true}},
       "Error: the parameter file \"h2.txt\" (params=h2.txt)" + before + "h1.txt\" read before" +
           once,
       false},
      {"a symbolic link in another file",
       {{"l1.txt", "a=5\n"}, {"l3.txt", "x=1\nparam=l2.txt\n"}},
       {"param=l1.txt", "param=l3.txt"},
       {{"l2.txt", "l1.txt", false}},
       "Error: the parameter file \"l2.txt\" (param=l2.txt, in l3.txt)" + before +
           "l1.txt\" read before" + once,
       false},
      {"a file read in another file, then given again",
       {{"n1.txt", "a=5\n"}, {"n2.txt", "params=./n1.txt\n"}},
       {"param=n2.txt", "param=n1.txt"},
       {},
       "Error: the parameter file \"n1.txt\" (param=n1.txt)" + before + "./n1.txt\" read before" +
           once,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusalOf(c.files, c.arguments, c.name, c.links), c.message) << c.name;
    // Bio++'s reader, in a folder of its own with the same files.
    TempDir dir;
    for (const auto& file : c.files)
      dir.write(file.first, file.second);
    makeLinks(dir, c.links);
    InFolder inFolder(dir.path());
    if (c.bioppRefuses)
      EXPECT_THROW(bioppMap(c.arguments), bpp::Exception) << c.name;
    else
      EXPECT_NO_THROW(bioppMap(c.arguments)) << c.name;
  }
}

// The user id that tests run as root act as, to meet a folder that cannot
// be entered or a file that cannot be read: root enters and reads them all.
const uid_t OTHER_USER = 65534;

// What `work` returns when run in a child process as OTHER_USER (the
// caller is root), or why the child failed.
std::string asOtherUser(const std::function<std::string()>& work) {
  return tarnvel_test::asUser(OTHER_USER, work);
}

// The message of the refusal that expanding `arguments` ends with, marked
// when it goes to standard output; "no refusal" when none comes.
std::string refusalText(const std::vector<std::string>& arguments) {
  try {
    tarnvel::expandParameterArguments(arguments);
  } catch (const RunFailure& failure) {
    return (failure.getStream() == RunFailure::Stream::Err ? "" : "on standard output: ") +
           std::string(failure.what());
  }
  return "no refusal";
}

// Bio++'s reader takes a parameter file it cannot read as an empty one; the
// expansion refuses it, naming the setting and the file that holds it. A
// missing file, or a path through a regular file, "does not exist"; a file
// that cannot be reached for another cause (a folder on the path that
// cannot be entered, a loop of symbolic links) is named so, with the cause.
TEST(ExpandParameterArguments, RefusesParameterFilesThatCannotBeRead) {
  const std::string inA = ", in a.txt) ";
  const std::string longName(300, 'x');
  struct RefusalCase {
    std::string name;
    Files files;
    std::vector<std::string> arguments;
    std::string message;
    std::vector<Link> links = {};
    // A file or folder closed to its user (mode 0) for the case, which a
    // test run as root runs as another user.
    std::string closed = "";
  };
  const RefusalCase cases[] = {
      {"a missing file", {}, {"a=1", "param=missing.txt", "b=2"},
       "Error: the parameter file \"missing.txt\" (param=missing.txt) does not exist."},
      {"a missing file named twice", {}, {"param=missing2", "a=1", "param=missing2"},
       "Error: the parameter file \"missing2\" (param=missing2) does not exist."},
      {"an empty name", {}, {"param="},
       "Error: \"param=\" names no parameter file: write the path of a file after \"param=\"."},
      {"an empty name under the other key", {}, {"a=1", "params= # none"},
       "Error: \"params=\" names no parameter file: write the path of a file after "
       "\"params=\"."},
      {"a folder", {}, {"param=.."},
       "Error: the parameter file \"..\" (param=..) is a folder, not a file."},
      {"a missing file inside a file", {{"a.txt", "x=1\nparam=gone.txt\n"}}, {"param=a.txt"},
       "Error: the parameter file \"gone.txt\" (param=gone.txt" + inA + "does not exist."},
      {"a folder inside a file", {{"a.txt", "params=.\n"}}, {"param=a.txt"},
       "Error: the parameter file \".\" (params=." + inA + "is a folder, not a file."},
      {"an empty name two files down",
       {{"top.txt", "param=a.txt\n"}, {"a.txt", "param=\n"}},
       {"param=top.txt"},
       "Error: \"param=\" (in a.txt) names no parameter file: write the path of a file after "
       "\"param=\"."},
      {"a path through a file", {{"a.txt", "x=1\n"}}, {"param=a.txt/b.txt"},
       "Error: the parameter file \"a.txt/b.txt\" (param=a.txt/b.txt) does not exist."},
      {"a loop of symbolic links", {}, {"param=loop.txt"},
       "Error: the parameter file \"loop.txt\" (param=loop.txt) cannot be reached (Too many "
       "levels of symbolic links).",
       {{"loop.txt", "loop.txt", false}}},
      {"a loop of symbolic links inside a file", {{"a.txt", "params=loop.txt\n"}},
       {"param=a.txt"},
       "Error: the parameter file \"loop.txt\" (params=loop.txt" + inA +
           "cannot be reached (Too many levels of symbolic links).",
       {{"loop.txt", "loop.txt", false}}},
      {"a name too long", {}, {"param=" + longName},
       "Error: the parameter file \"" + longName + "\" (param=" + longName +
           ") cannot be reached (File name too long)."},
      {"a file without read permission", {{"locked.txt", "a=1\n"}}, {"param=locked.txt"},
       "Error: the parameter file \"locked.txt\" (param=locked.txt) cannot be read "
       "(Permission denied).",
       {},
       "locked.txt"},
      {"a file in a folder that cannot be entered", {{"closed/a.txt", "a=1\n"}},
       {"param=closed/a.txt"},
       "Error: the parameter file \"closed/a.txt\" (param=closed/a.txt) cannot be reached "
       "(Permission denied).",
       {},
       "closed"},
      {"a file in a folder that cannot be entered, inside a file",
       {{"closed/b.txt", "a=1\n"}, {"a.txt", "x=1\nparam=closed/b.txt\n"}},
       {"param=a.txt"},
       "Error: the parameter file \"closed/b.txt\" (param=closed/b.txt" + inA +
           "cannot be reached (Permission denied).",
       {},
       "closed"},
  };
  for (const RefusalCase& c : cases) {
    TempDir dir;
    for (const auto& file : c.files) {
      std::filesystem::create_directories((dir.path() / file.first).parent_path());
      dir.write(file.first, file.second);
    }
    makeLinks(dir, c.links);
    InFolder inFolder(dir.path());
    if (c.closed.empty()) {
      EXPECT_EQ(refusalText(c.arguments), c.message) << c.name;
      continue;
    }
    const bool isRoot = geteuid() == 0;
    if (isRoot) {
      // The other user enters the case's folder and reads its files, all but
      // the closed one.
      std::filesystem::permissions(dir.path(), std::filesystem::perms::all ^
                                                   std::filesystem::perms::group_write ^
                                                   std::filesystem::perms::others_write);
      for (const auto& file : c.files)
        std::filesystem::permissions(dir.path() / file.first, std::filesystem::perms::others_read,
                                     std::filesystem::perm_options::add);
    }
    const std::filesystem::path closed = dir.path() / c.closed;
    const std::filesystem::perms open = std::filesystem::status(closed).permissions();
    std::filesystem::permissions(closed, std::filesystem::perms::none);
    const std::vector<std::string> arguments = c.arguments;
    EXPECT_EQ(isRoot ? asOtherUser([&arguments] { return refusalText(arguments); })
                     : refusalText(arguments),
              c.message)
        << c.name;
    std::filesystem::permissions(closed, open);
  }
  // A name written with blanks is left to the blank check, which says why no
  // file has the name without its blanks.
  EXPECT_NO_THROW(tarnvel::expandParameterArguments({"param=my settings.txt"}));
}

// Only regular files are read, at any depth: /dev/zero would be read
// without end and a named pipe would block the run. The kind is checked on
// the file opened without waiting, and nothing else is read: a named pipe
// without any writer is refused at once.
TEST(ExpandParameterArguments, RefusesParameterFilesThatAreNoRegularFiles) {
  TempDir dir;
  const tarnvel_test::NamedPipeWithWriter pipe(dir.path() / "pipe");
  ASSERT_EQ(mkfifo((dir.path() / "lone.pipe").c_str(), 0600), 0);
  const tarnvel_test::BoundSocket socket(dir.path() / "socket");
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.params");
  dir.write("outer.params", "a=1\nparam=pipe\n");
  dir.write("top.params", "param=outer.params\n");
  dir.write("linking.params", "params=zero.params\n");
  InFolder inFolder(dir.path());
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"param=/dev/zero"},
       "Error: the parameter file \"/dev/zero\" (param=/dev/zero) is a character device, not a "
       "regular file."},
      {{"a=1", "param=zero.params"},
       "Error: the parameter file \"zero.params\" (param=zero.params) is a symbolic link to a "
       "character device, not a regular file."},
      {{"param=linking.params"},
       "Error: the parameter file \"zero.params\" (params=zero.params, in linking.params) is a "
       "symbolic link to a character device, not a regular file."},
      {{"param=top.params"},
       "Error: the parameter file \"pipe\" (param=pipe, in outer.params) is a named pipe, not a "
       "regular file."},
      {{"param=socket"},
       "Error: the parameter file \"socket\" (param=socket) is a socket, not a regular file."},
      {{"a=1", "param=lone.pipe"},
       "Error: the parameter file \"lone.pipe\" (param=lone.pipe) is a named pipe, not a regular "
       "file."},
  };
  for (const auto& c : cases) {
    try {
      tarnvel::expandParameterArguments(c.arguments);
      ADD_FAILURE() << c.message << ": no refusal";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), c.message);
      EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err);
    }
  }
}

TEST(ExpandParameterArguments, KeepsTheSettingsInOrderWithTheirWrittenValues) {
  TempDir dir;
  dir.write("p", "aln.file = my aln.phy  # the alignment\nparam=q\n");
  dir.write("q", "");
  InFolder inFolder(dir.path());
  const std::vector<ParameterSetting> settings = tarnvel::expandParameterArguments(
      {"input.tree.file=my ref.nwk", "param=p", "raxml.path = raxml", "x=a b\\", "c"});
  ASSERT_EQ(settings.size(), 6u);
  const std::vector<std::vector<std::string>> expected = {
      {"input.tree.file", "myref.nwk", "my ref.nwk"},
      {"param", "p", "p"},
      {"aln.file", "myaln.phy", "my aln.phy"},
      {"param", "q", "q"},
      {"raxml.path", "raxml", "raxml"},
      {"x", "abc", "a bc"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(settings[i].key, expected[i][0]) << i;
    EXPECT_EQ(settings[i].value, expected[i][1]) << i;
    EXPECT_EQ(settings[i].givenValue, expected[i][2]) << i;
    EXPECT_EQ(settings[i].hadInnerBlank(), expected[i][1] != expected[i][2]) << i;
  }
}

TEST(ExpandParameterArguments, ContinuedLinesKeepTheirWrittenBlanks) {
  const std::vector<ParameterSetting> settings =
      tarnvel::expandParameterArguments({"x=a b \\", "  c", "y=d\\", "e"});
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0].value, "abc");
  EXPECT_EQ(settings[0].givenValue, "a bc");
  EXPECT_TRUE(settings[0].hadInnerBlank());
  EXPECT_EQ(settings[1].value, "de");
  EXPECT_FALSE(settings[1].hadInnerBlank());
  // A last argument ending with "\" has nothing to continue with.
  EXPECT_EQ(tarnvel::toParameterMap(tarnvel::expandParameterArguments({"z=1\\"})),
            (ParameterMap{{"z", "1"}}));
}

struct CycleCase {
  std::string name;
  Files files;
  std::vector<std::string> arguments;
  std::string chain;
  std::vector<Link> links = {};
};

TEST(ExpandParameterArguments, RefusesFilesThatIncludeThemselves) {
  const CycleCase cases[] = {
      {"a file naming itself", {{"p.txt", "a=1\nparam=p.txt\n"}}, {"param=p.txt"},
       "p.txt -> p.txt"},
      {"two files naming each other",
       {{"a.txt", "param=b.txt\n"}, {"b.txt", "x=1\nparam=a.txt\n"}},
       {"x=0", "param=a.txt"},
       "a.txt -> b.txt -> a.txt"},
      {"a cycle below a first file",
       {{"top.txt", "param=a.txt\n"}, {"a.txt", "param=b.txt\n"}, {"b.txt", "params=a.txt\n"}},
       {"param=top.txt"},
       "a.txt -> b.txt -> a.txt"},
      {"the same file under another name",
       {{"a.txt", "param=./a.txt\n"}},
       {"param=a.txt"},
       "a.txt -> ./a.txt"},
      {"a name written with blanks", {{"a.txt", "param = a .txt\n"}}, {"param=a.txt"},
       "a.txt -> a.txt"},
      {"a hard link to the file", {{"a.txt", "param=b.txt\n"}}, {"param=a.txt"},
       "a.txt -> b.txt", {{"b.txt", "a.txt", true}}},
      {"a symbolic link to the file", {{"a.txt", "x=1\nparam=b.txt\n"}}, {"param=a.txt"},
       "a.txt -> b.txt", {{"b.txt", "a.txt", false}}},
      {"a file reached first through a link",
       {{"a.txt", "param=c.txt\n"}, {"c.txt", "param=a.txt\n"}},
       {"param=b.txt"},
       "b.txt -> c.txt -> a.txt",
       {{"b.txt", "a.txt", true}}},
  };
  for (const CycleCase& c : cases)
    EXPECT_EQ(refusalOf(c.files, c.arguments, c.name, c.links),
              "Error: the parameter files form a cycle: " + c.chain +
                  ". A parameter file cannot include itself, directly or through other files.")
        << c.name;
}

// A file deleted while still open has no path that resolves: bash gives
// such a file as /dev/stdin for a here-document of more than 64 KiB, and
// `exec 3<file; rm file` as /dev/fd/3. Its text is read like any other
// file's, at the top and nested.
TEST(ExpandParameterArguments, ReadsFilesDeletedWhileOpen) {
  TempDir dir;
  const tarnvel_test::DeletedOpenFile settings(dir.path() / "gone.params",
                                               "boot.thresh.conflict=80\nfwd.depth=1\n");
  const std::string number = std::to_string(settings.descriptor());
  const std::string procName = "/proc/self/fd/" + number;
  const std::string devName = "/dev/fd/" + number;
  dir.write("outer.params", "fwd.depth=0\nparam=" + procName + "\nx=2\n");
  dir.write("outer2.params", "params=" + devName + "\n");
  InFolder inFolder(dir.path());
  const ParameterMap values{{"boot.thresh.conflict", "80"}, {"fwd.depth", "1"}};
  const struct {
    std::vector<std::string> arguments;
    ParameterMap expected;
    std::string printed;
  } cases[] = {
      {{"param=" + procName}, values, "Parsing file " + procName + " for options.\n"},
      {{"fwd.depth=5", "param=" + devName}, values, "Parsing file " + devName + " for options.\n"},
      {{"param=outer.params"},
       {{"boot.thresh.conflict", "80"}, {"fwd.depth", "1"}, {"x", "2"}},
       "Parsing file outer.params for options.\nParsing file " + procName + " for options.\n"},
      {{"param=outer2.params"}, values,
       "Parsing file outer2.params for options.\nParsing file " + devName + " for options.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tarnvel::toParameterMap(tarnvel::expandParameterArguments(c.arguments)),
              c.expected)
        << c.arguments.back();
    EXPECT_EQ(printedText(c.arguments), c.printed) << c.arguments.back();
  }
}

// An argument is one line to Bio++'s reader: text after a line break in it
// would be joined to the value, or cut with a comment. Such an argument is
// refused, shown with its line breaks written out, before any file is read.
TEST(ExpandParameterArguments, RefusesArgumentsHoldingALineBreak) {
  const std::string rest =
      "\" holds a line break: give each key=value as an argument of its own, or write them in a "
      "parameter file (param=<file>).";
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    std::string shown;
  } cases[] = {
      {"a comment before the break",
       {"fwd.depth=1 # one\nboot.thresh.conflict=80"},
       "fwd.depth=1 # one\\nboot.thresh.conflict=80"},
      {"two settings", {"x=0", "a=1\nb=2"}, "a=1\\nb=2"},
      {"a Windows line end and a blank line", {"a=1\r\n\n  b=2\n"}, "a=1\\r\\n\\n  b=2\\n"},
      {"a lone carriage return", {"a=1\rb=2"}, "a=1\\rb=2"},
      {"text without \"=\" after the break", {"a=1\n#\nword"}, "a=1\\n#\\nword"},
      {"after a file that cannot be read", {"param=missing.txt", "a=1\nb=2"}, "a=1\\nb=2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusalOf({}, c.arguments, c.name), "Error: the argument \"" + c.shown + rest)
        << c.name;
}

}  // namespace
