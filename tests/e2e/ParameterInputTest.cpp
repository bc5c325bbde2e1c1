// Runs the built program on the parameter inputs a user gets wrong: numbers
// out of range, parameter files that include themselves, misspelt keys, file
// names with blanks, --help and --version. Compares whole outputs and checks
// that no input file changes.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>

#include "e2e/TarnvelRunFixture.h"

namespace {

using tarnvel_test::ALL_DEFAULTS;
using tarnvel_test::banner;
using tarnvel_test::ProcessResult;
using tarnvel_test::readFile;
using tarnvel_test::PARSING_DEFAULTS;
using tarnvel_test::SAME_TREES_END;
using tarnvel_test::START;
using tarnvel_test::TREE_READ;


using Files = std::vector<std::pair<std::string, std::string>>;

class ParameterInputRun : public tarnvel_test::TarnvelRun {
 protected:
  void SetUp() override {
    dir_.write("ref.nwk", "((A:1,B:1):1,(C:1,D:1):1);\n");
    dir_.write("aln.phy", "4 5\nA  ACGTA\nB  ACGTA\nC  ACGTA\nD  ACGTA\n");
    dir_.write("gene.nwk", "((A:1,B:1)90:1,(D:1,C:1)95:1);\n");
    writeStubRaxml();
    putStandInTfOnSearchPath();
    dir_.write("defaults.params", ALL_DEFAULTS);
  }

  // The required parameters, the defaults file, then `extra`.
  static std::vector<std::string> arguments(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"param=defaults.params", "input.tree.file=ref.nwk",
                                  "aln.file=aln.phy", "sequence.type=dna", "raxml.path=raxml",
                                  "genetree.file=gene.nwk"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Writes the files of a case, runs the required parameters, the defaults
  // file and `extra`, and fails the test when a file present before the run
  // changed.
  ProcessResult run(const std::vector<std::string>& extra, const Files& files = {}) {
    return runChecked(arguments(extra), files);
  }

  ProcessResult runChecked(const std::vector<std::string>& args, const Files& files = {}) {
    writeFiles(files);
    return runKeepingInputs(args);
  }

  // As run, for a run that must be refused: the test fails when the run's
  // folder changes in any way.
  ProcessResult refused(const std::vector<std::string>& extra, const Files& files = {}) {
    writeFiles(files);
    return runWritingNothing(arguments(extra));
  }

  void writeFiles(const Files& files) const {
    for (const auto& file : files)
      dir_.write(file.first, file.second);
  }
};

struct RefusalCase {
  std::vector<std::string> extra;
  std::string err;
};

TEST_F(ParameterInputRun, NumbersOutsideTheirRangesAreRefused) {
  const std::string depth = "; fwd.depth must be a whole number from 0 to 2147483647.\n";
  const std::string bp = "; raxml.nb_bp must be a whole number from 2 to 2147483647.\n";
  const std::string proc = "; raxml.nb_proc must be a whole number from 1 to 2147483647.\n";
  const std::string boot = "; boot.thresh.conflict must be a finite number of at least 0.\n";
  const std::string test = "; test.thresh must be a number from 0 to 1.\n";
  const RefusalCase cases[] = {
      {{"fwd.depth=-1"}, "Error: fwd.depth=-1 is out of range" + depth},
      {{"method.name=Slow", "fwd.depth=-1"}, "Error: fwd.depth=-1 is out of range" + depth},
      {{"fwd.depth=99999999999"}, "Error: fwd.depth=99999999999 is out of range" + depth},
      {{"fwd.depth=four"}, "Error: fwd.depth=four is not a whole number" + depth},
      {{"fwd.depth=1e3"}, "Error: fwd.depth=1e3 is not a whole number" + depth},
      {{"raxml.nb_bp=99999999999"}, "Error: raxml.nb_bp=99999999999 is out of range" + bp},
      {{"raxml.nb_bp=1"}, "Error: raxml.nb_bp=1 is out of range" + bp},
      {{"raxml.nb_bp=-100"}, "Error: raxml.nb_bp=-100 is out of range" + bp},
      {{"raxml.nb_proc=0"}, "Error: raxml.nb_proc=0 is out of range" + proc},
      {{"raxml.nb_proc=99999999999"}, "Error: raxml.nb_proc=99999999999 is out of range" + proc},
      {{"boot.thresh.conflict=1e999"},
       "Error: boot.thresh.conflict=1e999 is out of range" + boot},
      {{"boot.thresh.conflict=-1"}, "Error: boot.thresh.conflict=-1 is out of range" + boot},
      {{"boot.thresh.conflict=inf"}, "Error: boot.thresh.conflict=inf is not a number" + boot},
      {{"boot.thresh.conflict=ninety"},
       "Error: boot.thresh.conflict=ninety is not a number" + boot},
      {{"max.bp=1e999"},
       "Error: max.bp=1e999 is out of range; max.bp must be a finite number greater than 0.\n"},
      {{"method.name=Slow", "test.thresh=1.5"}, "Error: test.thresh=1.5 is out of range" + test},
      {{"test.thresh=nan"}, "Error: test.thresh=nan is not a number" + test},
  };
  for (const RefusalCase& c : cases) {
    const ProcessResult r = run(c.extra);
    EXPECT_EQ(r.out, START + PARSING_DEFAULTS) << testing::PrintToString(c.extra);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.extra);
    EXPECT_EQ(r.status, 255) << testing::PrintToString(c.extra);
  }
}

struct AcceptedCase {
  std::vector<std::string> extra;
  std::string banner;
};

TEST_F(ParameterInputRun, NumbersAtTheEdgesOfTheirRangesAreRead) {
  const AcceptedCase cases[] = {
      {{"fwd.depth=2147483647"}, banner("Fast", "90", "", "2147483647")},
      {{"fwd.depth=-0", "boot.thresh.conflict=0"}, banner("Fast", "0", "", "0")},
      {{"raxml.nb_bp=2", "raxml.nb_proc=1"}, banner("Fast", "90", "", "0")},
      {{"method.name=Slow", "test.thresh=1"}, banner("Slow", "90", "1", "0")},
      {{"method.name=Slow", "test.thresh=0", "boot.thresh.conflict=9.5e1", "max.bp=1e308"},
       banner("Slow", "95", "0", "0")},
  };
  for (const AcceptedCase& c : cases) {
    const ProcessResult r = run(c.extra);
    EXPECT_EQ(r.out, START + PARSING_DEFAULTS + TREE_READ + c.banner + SAME_TREES_END)
        << testing::PrintToString(c.extra);
    EXPECT_EQ(r.err, "") << testing::PrintToString(c.extra);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(c.extra);
  }
}

struct CycleCase {
  Files files;
  std::string first;  // the parameter file named on the command line
  std::string err;
};

// Each parameter file is read in full before its name may come again: a file
// that includes itself, directly or not, is refused before anything is read;
// so is a parameter file that cannot be read, wherever it is named.
TEST_F(ParameterInputRun, ParameterFilesThatCannotBeReadOrIncludeThemselvesAreRefused) {
  // Given a writer, so that a run that opened the pipe could not hang.
  const tarnvel_test::NamedPipeWithWriter pipe(dir_.path() / "pipe.params");
  // A path that cannot be reached, whoever runs: a loop of symbolic links.
  std::filesystem::create_symlink("loop.params", dir_.path() / "loop.params");
  std::filesystem::create_symlink("defaults.params", dir_.path() / "link.params");
  const std::string rest =
      ". A parameter file cannot include itself, directly or through other files.\n";
  const CycleCase cases[] = {
      {{{"p.txt", "param=p.txt\n"}}, "p.txt",
       "Error: the parameter files form a cycle: p.txt -> p.txt" + rest},
      {{{"a.txt", "fwd.depth=1\nparam=b.txt\n"}, {"b.txt", "param=a.txt\n"}}, "a.txt",
       "Error: the parameter files form a cycle: a.txt -> b.txt -> a.txt" + rest},
      {{{"top.txt", "param=c.txt\n"}, {"c.txt", "param=d.txt\n"}, {"d.txt", "params=./c.txt\n"}},
       "top.txt",
       "Error: the parameter files form a cycle: c.txt -> d.txt -> ./c.txt" + rest},
      {{}, "defaults.params",
       "Error: the parameter file \"defaults.params\" is given more than once "
       "(param=defaults.params). Each parameter file can be given only once.\n"},
      {{}, "./defaults.params",
       "Error: the parameter file \"./defaults.params\" (param=./defaults.params) is given more "
       "than once: it is the file \"defaults.params\" read before. Each parameter file can be "
       "given only once.\n"},
      {{{"family.params", "fwd.depth=1\nparam=link.params\n"}}, "family.params",
       "Error: the parameter file \"link.params\" (param=link.params, in family.params) is given "
       "more than once: it is the file \"defaults.params\" read before. Each parameter file can "
       "be given only once.\n"},
      {{}, "missing.params",
       "Error: the parameter file \"missing.params\" (param=missing.params) does not exist.\n"},
      {{}, "loop.params",
       "Error: the parameter file \"loop.params\" (param=loop.params) cannot be reached (Too "
       "many levels of symbolic links).\n"},
      {{}, "",
       "Error: \"param=\" names no parameter file: write the path of a file after "
       "\"param=\".\n"},
      {{}, ".", "Error: the parameter file \".\" (param=.) is a folder, not a file.\n"},
      {{{"outer.params", "fwd.depth=1\nparam=inner.params\n"}}, "outer.params",
       "Error: the parameter file \"inner.params\" (param=inner.params, in outer.params) does "
       "not exist.\n"},
      {{}, "/dev/zero",
       "Error: the parameter file \"/dev/zero\" (param=/dev/zero) is a character device, not a "
       "regular file.\n"},
      {{{"piped.params", "param=pipe.params\n"}}, "piped.params",
       "Error: the parameter file \"pipe.params\" (param=pipe.params, in piped.params) is a "
       "named pipe, not a regular file.\n"},
  };
  for (const CycleCase& c : cases) {
    const ProcessResult r = refused({"param=" + c.first}, c.files);
    EXPECT_EQ(r.out, START) << c.first;
    EXPECT_EQ(r.err, c.err) << c.first;
    EXPECT_EQ(r.status, 255) << c.first;
  }
}

// Files nested without a repeat are read in order, the inner one within the
// outer one, comments cut.
TEST_F(ParameterInputRun, ParameterFilesNestedWithoutRepeatAreRead) {
  const ProcessResult r = run({"param=outer.params"},
                              {{"outer.params", "fwd.depth=3\nparam=inner.params\n"},
                               {"inner.params", "boot.thresh.conflict=80 # lower\n"}});
  EXPECT_EQ(r.out, START + PARSING_DEFAULTS + "Parsing file outer.params for options.\n" +
                       "Parsing file inner.params for options.\n" + TREE_READ +
                       banner("Fast", "80", "", "3") + SAME_TREES_END);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// A parameter file deleted while still open, given by its descriptor (as
// bash gives `exec 3<file; rm file` as /dev/fd/3, or a large here-document as
// /dev/stdin), is read, on the command line or named in another file.
TEST_F(ParameterInputRun, ParameterFilesDeletedWhileOpenAreRead) {
  const tarnvel_test::DeletedOpenFile deleted(dir_.path() / "gone.params",
                                              "boot.thresh.conflict=80\nfwd.depth=1\n");
  const std::string number = std::to_string(deleted.descriptor());
  const std::string devName = "/dev/fd/" + number;
  const std::string procName = "/proc/self/fd/" + number;
  const struct {
    std::vector<std::string> extra;
    Files files;
    std::string parsing;
  } cases[] = {
      {{"param=" + devName}, {}, "Parsing file " + devName + " for options.\n"},
      {{"param=outer.params"},
       {{"outer.params", "fwd.depth=3\nparam=" + procName + "\n"}},
       "Parsing file outer.params for options.\nParsing file " + procName + " for options.\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run(c.extra, c.files);
    EXPECT_EQ(r.out, START + PARSING_DEFAULTS + c.parsing + TREE_READ +
                         banner("Fast", "80", "", "1") + SAME_TREES_END)
        << c.parsing;
    EXPECT_EQ(r.err, "") << c.parsing;
    EXPECT_EQ(r.status, 0) << c.parsing;
  }
}

// Bio++'s reader takes an argument as one line: an argument holding a line
// break followed by more text is refused before anything is read; a final
// line break is a blank like any other.
TEST_F(ParameterInputRun, ArgumentsHoldingALineBreakAreRefused) {
  const std::string rest =
      "\" holds a line break: give each key=value as an argument of its own, or write them in a "
      "parameter file (param=<file>).\n";
  const RefusalCase cases[] = {
      {{"fwd.depth=1 # one\nboot.thresh.conflict=80"},
       "Error: the argument \"fwd.depth=1 # one\\nboot.thresh.conflict=80" + rest},
      {{"fwd.depth=1", "method.name=Fast\r\nfwd.depth=2"},
       "Error: the argument \"method.name=Fast\\r\\nfwd.depth=2" + rest},
  };
  for (const RefusalCase& c : cases) {
    const ProcessResult r = refused(c.extra);
    EXPECT_EQ(r.out, START) << testing::PrintToString(c.extra);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.extra);
    EXPECT_EQ(r.status, 255) << testing::PrintToString(c.extra);
  }
  const ProcessResult ended = run({"fwd.depth=1\n", "boot.thresh.conflict=80 # lower\n"});
  EXPECT_EQ(ended.out, START + PARSING_DEFAULTS + TREE_READ + banner("Fast", "80", "", "1") +
                           SAME_TREES_END);
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(ended.status, 0);
}

struct UnknownKeyCase {
  std::vector<std::string> extra;
  Files files;
  std::string parsing;  // the parsing lines after the defaults file's
  std::string err;
};

TEST_F(ParameterInputRun, UnknownKeysWarnAndTheRunGoesOn) {
  const UnknownKeyCase cases[] = {
      {{"boot.tresh.conflict=95"},
       {},
       "",
       "Warning: unknown parameter \"boot.tresh.conflict\" is ignored (the closest known "
       "parameter is \"boot.thresh.conflict\").\n"},
      {{"param=typo.params"},
       {{"typo.params", "fwd.dpeth=2\nmethod_name=Slow\n"}},
       "Parsing file typo.params for options.\n",
       "Warning: unknown parameter \"fwd.dpeth\" is ignored (the closest known parameter is "
       "\"fwd.depth\").\n"
       "Warning: unknown parameter \"method_name\" is ignored (the closest known parameter is "
       "\"method.name\").\n"},
      // A key one megabyte long is no typo of a known key: it is shown cut.
      {{"param=long.params"},
       {{"long.params", std::string(1u << 20, 'k') + "=1\n"}},
       "Parsing file long.params for options.\n",
       "Warning: unknown parameter \"" + std::string(48, 'k') +
           "...\" (1048576 characters) is ignored.\n"},
      // Keys read by the tree reader and the parameter-file keys are known.
      {{"input.tree.format=Newick", "params=empty.params"},
       {{"empty.params", ""}},
       "Parsing file empty.params for options.\n",
       ""},
  };
  for (const UnknownKeyCase& c : cases) {
    const ProcessResult r = run(c.extra, c.files);
    EXPECT_EQ(r.out, START + PARSING_DEFAULTS + c.parsing + TREE_READ +
                         banner("Fast", "90", "", "0") + SAME_TREES_END)
        << testing::PrintToString(c.extra);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.extra);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(c.extra);
  }
}

TEST_F(ParameterInputRun, HelpAndVersionAnswerAlone) {
  // The usage text is the one a run without arguments prints.
  const std::string noArguments = runRaw({}).out;
  const std::string opening = START + "\n\t\tNot enough parameters !\n";
  ASSERT_EQ(noArguments.compare(0, opening.size(), opening), 0);
  const std::string usage = noArguments.substr(opening.size());
  const std::string help = "Executing Tarnvel version 2.1 - RAxML based\n\n" + usage;
  const std::string version = "Executing Tarnvel version 2.1 - RAxML based\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--help"}, help},
      {{"-h"}, help},
      {{"--version"}, version},
      {{"input.tree.file=ref.nwk", "--help"}, help},
      {{"--version", "-h"}, help},
      {{"param=defaults.params", "--version"}, version},
  };
  for (const auto& c : cases) {
    const ProcessResult r = runChecked(c.first);
    EXPECT_EQ(r.out, c.second) << testing::PrintToString(c.first);
    EXPECT_EQ(r.err, "") << testing::PrintToString(c.first);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(c.first);
  }

  // Texts that cannot be written (a full disk) fail the call, saying so on
  // standard error; a pipe closed by its reader ends it by SIGPIPE.
  const std::pair<std::vector<std::string>, std::string> unwritten[] = {
      {{}, "the usage text"},
      {{"--help"}, "the usage text"},
      {{"--version"}, "the version line"},
  };
  for (const auto& c : unwritten) {
    const ProcessResult full = runWritingTo("/dev/full", c.first);
    EXPECT_EQ(full.err, "Error: " + c.second +
                            " could not be written to standard output: No space left on device.\n")
        << testing::PrintToString(c.first);
    EXPECT_EQ(full.status, 255) << testing::PrintToString(c.first);
    const ProcessResult closed = runWritingTo("", c.first);
    EXPECT_EQ(closed.err, "") << testing::PrintToString(c.first);
    EXPECT_EQ(closed.status, 128 + SIGPIPE) << testing::PrintToString(c.first);
  }
}

TEST_F(ParameterInputRun, FileNamesWithBlanksAreRefusedWhenTheyNameNoFile) {
  const std::string cannot =
      "\", and there is no such file: file names with blanks cannot be given. Rename the file, "
      "or link to it under a name without blanks.\n";
  const std::string unreachable =
      "\", and that file cannot be reached (Too many levels of symbolic links): file names with "
      "blanks cannot be given. Rename the file, or link to it under a name without blanks.\n";
  std::filesystem::create_symlink("myloop.params", dir_.path() / "myloop.params");
  std::filesystem::create_symlink("myloop.nwk", dir_.path() / "myloop.nwk");
  const struct {
    std::vector<std::string> extra;
    Files files;
    std::string parsing;
    std::string err;
  } cases[] = {
      {{"input.tree.file=my ref.nwk"},
       {{"my ref.nwk", "((A:1,B:1):1,(C:1,D:1):1);\n"}},
       "",
       "Error: the value of input.tree.file (\"my ref.nwk\") holds a blank. Blanks are removed "
       "from every parameter value, which gives the file name \"myref.nwk" + cannot},
      {{"param=aln.params"},
       {{"aln.params", "aln.file = my\taln.phy   # tab inside\n"}},
       "Parsing file aln.params for options.\n",
       "Error: the value of aln.file (\"my\taln.phy\") holds a blank. Blanks are removed from "
       "every parameter value, which gives the file name \"myaln.phy" + cannot},
      {{"param=my settings.params"},
       {},
       "Parsing file mysettings.params for options.\n",
       "Error: the value of param (\"my settings.params\") holds a blank. Blanks are removed "
       "from every parameter value, which gives the file name \"mysettings.params" + cannot},
      // A name without blanks that cannot be reached is not said to name no file.
      {{"param=my loop.params"},
       {},
       "Parsing file myloop.params for options.\n",
       "Error: the value of param (\"my loop.params\") holds a blank. Blanks are removed from "
       "every parameter value, which gives the file name \"myloop.params" + unreachable},
      {{"genetree.file=my loop.nwk"},
       {},
       "",
       "Error: the value of genetree.file (\"my loop.nwk\") holds a blank. Blanks are removed "
       "from every parameter value, which gives the file name \"myloop.nwk" + unreachable},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run(c.extra, c.files);
    EXPECT_EQ(r.out, START + PARSING_DEFAULTS + c.parsing) << testing::PrintToString(c.extra);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.extra);
    EXPECT_EQ(r.status, 255) << testing::PrintToString(c.extra);
  }
}

TEST_F(ParameterInputRun, FileNamesWithBlanksWarnWhenTheNameWithoutBlanksExists) {
  dir_.write("myref.nwk", "((A:1,B:1):1,(C:1,D:1):1);\n");
  const ProcessResult r = run({"input.tree.file=my ref.nwk"});
  EXPECT_EQ(r.out, START + PARSING_DEFAULTS +
                       "Input tree file .......................: myref.nwk\n"
                       "Input tree format .....................: Newick\n" +
                       banner("Fast", "90", "", "0") + SAME_TREES_END);
  EXPECT_EQ(r.err,
            "Warning: the value of input.tree.file (\"my ref.nwk\") holds a blank. Blanks are "
            "removed from every parameter value: the file \"myref.nwk\" is read.\n");
  EXPECT_EQ(r.status, 0);

  // Blanks around "=" and the comments of a parameter file are no part of the value.
  const ProcessResult spaced =
      run({"param=spaced.params"}, {{"spaced.params", "  input.tree.file =  ref.nwk  # tree\n"}});
  EXPECT_EQ(spaced.out, START + PARSING_DEFAULTS + "Parsing file spaced.params for options.\n" +
                            TREE_READ + banner("Fast", "90", "", "0") + SAME_TREES_END);
  EXPECT_EQ(spaced.err, "");
  EXPECT_EQ(spaced.status, 0);
}

}  // namespace
