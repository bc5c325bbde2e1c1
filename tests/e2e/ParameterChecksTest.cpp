// Runs the built program in a temporary folder and compares its whole standard
// output, standard error and exit status for the parameter stage of a run.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/TarnvelRunFixture.h"

namespace {

using tarnvel_test::ProcessResult;
using tarnvel_test::ALL_DEFAULTS;
using tarnvel_test::banner;
using tarnvel_test::PARSING_DEFAULTS;
using tarnvel_test::refusedOutput;
using tarnvel_test::SAME_TREES_END;
using tarnvel_test::Shown;
using tarnvel_test::START;
using tarnvel_test::TREE_READ;


// Each test gets a temporary folder with trees, alignment, stub RAxML, tf on the search path and
// the defaults file.
class ParameterRun : public tarnvel_test::TarnvelRun {
 protected:
  // single.nwk wraps (C,D) in an extra pair of parentheses, giving a node with one son;
  // unrooted.nwk has three children at its root. Both serve the refusal cases.
  void SetUp() override {
    dir_.write("ref.nwk", "((A:1,B:1):1,(C:1,D:1):1);\n");
    dir_.write("unrooted.nwk", "(A:1,B:1,(C:1,D:1):1);\n");
    dir_.write("single.nwk", "((A:1,B:1):1,((C:1,D:1):1):1);\n");
    dir_.write("aln.phy", "4 5\nA  ACGTA\nB  ACGTA\nC  ACGTA\nD  ACGTA\n");
    dir_.write("gene.nwk", "((A:1,B:1)90:1,(D:1,C:1)95:1);\n");
    writeStubRaxml();
    putStandInTfOnSearchPath();
    dir_.write("defaults.params", ALL_DEFAULTS);
  }

  // The required parameters, the defaults file, then `extra`.
  ProcessResult run(const std::vector<std::string>& extra) const {
    // defaults.params comes first, so every later argument, and `extra` last of all, can replace
    // its values.
    std::vector<std::string> args{"param=defaults.params", "input.tree.file=ref.nwk",
                                  "aln.file=aln.phy", "sequence.type=dna", "raxml.path=raxml",
                                  "genetree.file=gene.nwk"};
    args.insert(args.end(), extra.begin(), extra.end());
    // Unlike the other fixture's run, standard output keeps its start, so expected outputs begin
    // with START.
    return runRaw(args);
  }

  // As run, for a run that must be refused: the test fails when the run's
  // folder changes in any way.
  ProcessResult refused(const std::vector<std::string>& extra) const {
    std::vector<std::string> args{"param=defaults.params", "input.tree.file=ref.nwk",
                                  "aln.file=aln.phy", "sequence.type=dna", "raxml.path=raxml",
                                  "genetree.file=gene.nwk"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runWritingNothing(args);
  }
};


TEST_F(ParameterRun, NoArgumentPrintsTheUsageAndSucceeds) {
  // Not even the defaults file: usage goes to standard output, standard error stays empty and the
  // status is 0.
  const ProcessResult r = runRaw({});
  EXPECT_EQ(r.out,
            START +
                "\n\t\tNot enough parameters !\n"
                "Usage: \n"
                "Tarnvel input.tree.file=reftree aln.file=alnfile sequence.type=moltype "
                "raxml.path=\"RAxML\" [genetree.file=none aln.type=PHYLIP_INTER method.name=Fast "
                "fwd.depth=0 multi_root.bool=true boot.thresh.conflict=90 test.thresh=0.05 "
                "max.bp=100 model.type={LG/GTR} invariants.cat.bool=false "
                "empirical.freq.bool=true  raxml.nb_proc=1 raxml.nb_bp=100 "
                "raxml.bp_type=rapid]\n"
                "\n"
                "Parameters in brackets are optional, default values are detailed.\n"
                "Parameter sequence.type must be set either to \"dna\" or \"protein\".\n"
                "The alignment file format specified with \"aln.type\" should be either FASTA, "
                "PHYLIP_INTER (default, interleaved) or PHYLIP_SEQ (sequential).\n"
                "The path to RAxML has to be specified with the parameter \"raxml.path\".\n"
                "\n"
                "Branch lengths of the reference tree would be estimated given the provided "
                "alignment file with default (LG+G4+F for protein sequences or GTR+G4+F for "
                "dna sequences) or user-defined model of substitution. \n"
                "If no gene tree is provided, it will be computed with the same parameters. \n"
                "The \"raxml.bp_type\" specify wether \"real\" (for real bootstraps), or "
                "\"rapid\" BP support values would be computed for the gene tree. Number of "
                "replicates can be specified with the \"raxml.nb_bp\" parameter. These BP "
                "support values are the one used by Tarnvel to consider a LGT as significant "
                "or not.\n"
                "If the RAxML-Pthreads version is installed, the nb of CPUs to be used by "
                "RAxML can be set with the \"raxml.nb_proc\" parameter (and in this case "
                "should be superior to 1 to work). \n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(ParameterRun, AbsentParametersWarnInReadingOrderThenTheBanner) {
  // No param= argument, so every optional parameter is absent and draws its warning.
  const ProcessResult r = runRaw({"input.tree.file=ref.nwk", "aln.file=aln.phy",
                                  "sequence.type=dna", "raxml.path=raxml",
                                  "genetree.file=gene.nwk"});
  const std::string warning = "WARNING!!! Parameter ";
  const std::string dflt = " not specified. Default used instead: ";
  // The warnings follow the order parameters are read in, not the order of the usage line;
  // test.thresh draws none and the Fast banner shows it empty.
  EXPECT_EQ(r.out, START + warning + "method.name" + dflt + "Fast\n" + warning +
                       "multi_root.bool" + dflt + "1\n" + warning + "aln.type" + dflt +
                       "PHYLIP_INTER\n" + warning + "invariants.cat.bool" + dflt + "0\n" +
                       warning + "empirical.freq.bool" + dflt + "1\n" + warning +
                       "raxml.nb_proc" + dflt + "1\n" + warning + "raxml.nb_bp" + dflt +
                       "100\n" + warning + "raxml.bp_type" + dflt + "rapid\n" + warning +
                       "fwd.depth" + dflt + "0\n" + warning + "boot.thresh.conflict" + dflt +
                       "90\n" + warning + "max.bp" + dflt + "100\n" + warning +
                       "input.tree.format" + dflt + "Newick\n" + TREE_READ +
                       banner("Fast", "90", "", "0") + SAME_TREES_END);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// expectedErr defaults to empty, so only cases that warn on standard error need to give it.
struct BannerCase {
  std::vector<std::string> extra;
  std::string expectedOut;
  std::string expectedErr = "";
};

// banner takes the method, conflict threshold, test threshold and depth: fwd.depth=2 with
// boot.thresh.conflict=95.5 gives banner("Fast", "95.5", "", "2"); a Fast run shows no test
// threshold.
TEST_F(ParameterRun, BannersOfBothMethods) {
  // A symbolic link to a regular file is that file; the outgroup file, never
  // opened, may be any kind of file.
  std::filesystem::create_symlink("gene.nwk", dir_.path() / "gene-link.nwk");
  // A pipe that has a writer, so even a faulty run that opened it could not hang the test.
  const tarnvel_test::NamedPipeWithWriter pipe(dir_.path() / "pipe");
  // Every case ends with SAME_TREES_END, appended in the loop, since the gene tree matches the
  // reference.
  const BannerCase cases[] = {
      {{}, START + PARSING_DEFAULTS + TREE_READ + banner("Fast", "90", "", "0")},
      {{"raxml.bp_type=real"},
       START + PARSING_DEFAULTS + TREE_READ + banner("Fast", "90", "", "0")},
      {{"fwd.depth=2", "boot.thresh.conflict=95.5"},
       START + PARSING_DEFAULTS + TREE_READ + banner("Fast", "95.5", "", "2")},
      {{"method.name=Slow", "test.thresh=0.01"},
       START + PARSING_DEFAULTS + TREE_READ + banner("Slow", "90", "0.01", "0")},
      // max.bp stays at or above the gene tree's supports (90 and 95), which it bounds.
      {{"method.name=Slow", "max.bp=95", "boot.thresh.conflict=99"},
       START + PARSING_DEFAULTS + TREE_READ +
           "Warning ! The parameter \"max.bp\" is below the supportthreshold for conflict. \n" +
           banner("Slow", "99", "0.05", "0")},
      // Equality with the threshold draws the warning too.
      {{"max.bp=95", "boot.thresh.conflict=95"},
       START + PARSING_DEFAULTS + TREE_READ +
           "Warning ! The parameter \"max.bp\" is below the supportthreshold "
           "for conflict. \n" +
           banner("Fast", "95", "", "0")},
      // protein with another model than GTR passes; so does an existing outgroup file. The
      // alignment, of nucleotides, draws a warning.
      // Yes-or-no words in any case, including those Bio++ refused (True, on, off).
      {{"multi_root.bool=True", "invariants.cat.bool=OFF", "empirical.freq.bool=on",
        "save.geneoptimized.reftree=No", "debug=off"},
       START + PARSING_DEFAULTS + TREE_READ + banner("Fast", "90", "", "0")},
      {{"genetree.file=gene-link.nwk", "outgroup.file=/dev/null"},
       START + PARSING_DEFAULTS + TREE_READ + banner("Fast", "90", "", "0")},
      {{"outgroup.file=pipe"},
       START + PARSING_DEFAULTS + TREE_READ + banner("Fast", "90", "", "0")},
      {{"sequence.type=protein", "model.type=WAG", "outgroup.file=aln.phy", "debug=yes"},
       START + PARSING_DEFAULTS + TREE_READ + banner("Fast", "90", "", "0"),
       "Warning: 100% of the characters of the alignment aln.phy are A, C, G, T, U or N, but "
       "sequence.type is protein: it is analysed as protein. If it holds nucleotides, set "
       "sequence.type=dna.\n"},
  };
  // Each case runs in the same folder; the rootings file an earlier case wrote is simply replaced,
  // as results are.
  for (const BannerCase& c : cases) {
    const ProcessResult r = run(c.extra);
    EXPECT_EQ(r.out, c.expectedOut + SAME_TREES_END) << testing::PrintToString(c.extra);
    EXPECT_EQ(r.err, c.expectedErr);
    // A run that only warns still succeeds with status 0.
    EXPECT_EQ(r.status, 0);
  }
}

// The end of the refusal of a value that is not a yes-or-no word.
std::string notYesOrNo(const std::string& key) {
  // The refusal reads "Error: " then key=value then this tail, so the key is named twice; for
  // debug=-1 it begins "Error: debug=-1 is not a yes-or-no value; debug must be".
  return " is not a yes-or-no value; " + key +
         " must be true or false, yes or no, y or n, t or f, on or off, 1 or 0 (in any case).\n";
}

// progress is what the run printed before refusing; shown tells refusedOutput whether the message
// is expected on standard output too, and by default it is expected only on standard error.
struct RefusalCase {
  std::vector<std::string> extra;
  std::string progress;  // standard output after the parsing lines, before any message
  std::string message;
  Shown shown = Shown::OnErrorOnly;
};

// Each case adds to the required parameters and must stop with its own message, status 255 and an
// unchanged folder.
TEST_F(ParameterRun, EachCheckPrintsItsMessageAndFails) {
  // Files that would be read without end (a device) or block the run (a
  // named pipe, given a writer here so that a faulty run cannot hang).
  std::filesystem::create_symlink("/dev/zero", dir_.path() / "zero.phy");
  const tarnvel_test::NamedPipeWithWriter pipe(dir_.path() / "pipe.phy");
  // A path that cannot be reached, whoever runs: a loop of symbolic links.
  std::filesystem::create_symlink("loop", dir_.path() / "loop");
  const std::string loop = ": the file cannot be reached (Too many levels of symbolic links).\n";
  // Cases whose message is also printed on standard output stop before the tree is read; the two
  // with progress lines fail after reading the tree's name and format.
  const RefusalCase cases[] = {
      {{"method.name=Slow", "fwd.depth=1"}, "",
       "\nThe given depth search (fwd.depth parameter) and the provided method (Slow) are "
       "incompatible. To runthe \"Slow\" method, the depth search must be 0.\nPleaserun "
       "Tarnvel either with the \"Fast\" method with thecurrent fwd.depth parameter, or run "
       "Tarnvel with fwd.depthset to 0.\n",
       Shown::AlsoOnOutput},
      {{"aln.type=fasta"}, "",
       "Error: The provided format for the alignment file (aln.type parameter) should be "
       "either \"PHYLIP_INTER\" (interleaved, default), \"PHYLIP_SEQ\" (sequential) or "
       "\"FASTA\"\n",
       Shown::AlsoOnOutput},
      {{"sequence.type="}, "",
       "Error: The provided sequence type (sequence.type parameter) must be set, either to "
       "\"protein\" (default) or \"dna\"\n",
       Shown::AlsoOnOutput},
      {{"sequence.type=protein", "model.type=GTR"}, "",
       "\nError: As the sequence type is set to \"protein\", the provided model of "
       "substitution (model.type parameter) must be set accordingly. Please see the manual of "
       "your RaxML version in order to make sure which models are supplied. \n",
       Shown::AlsoOnOutput},
      {{"model.type=HKY"}, "",
       "\nError: As the sequence type is set to \"dna\", the provided model of substitution "
       "(model.type parameter) must be set to \"GTR\".\n",
       Shown::AlsoOnOutput},
      {{"method.name=fast"}, "",
       "\nError: The provided method (method.name parameter) shouldbe either \"Fast\" "
       "(default) or \"Slow\"\n",
       Shown::AlsoOnOutput},
      {{"multi_root.bool=false", "input.tree.file=unrooted.nwk"},
       "Input tree file .......................: unrooted.nwk\n"
       "Input tree format .....................: Newick\n",
       "Error: The provided tree is unrooted, and \"multi_root.bool\" is set to \"false\". "
       "Either provide a rooted tree or set\"multi_root.bool\" to \"true\"\n",
       Shown::AlsoOnOutput},
      // A node with a single son: its bipartitions could not be listed.
      {{"multi_root.bool=false", "input.tree.file=single.nwk"},
       "Input tree file .......................: single.nwk\n"
       "Input tree format .....................: Newick\n",
       "Error: the reference tree has a node with a single son, above the species C, D. Such "
       "a tree is refused: remove the extra pair of parentheses around that subtree.\n",
       Shown::AlsoOnOutput},
      // The bootstrap mode is checked even when the gene tree is given.
      {{"raxml.bp_type=fast"}, "",
       "Error: raxml.bp_type=fast is not a bootstrap mode; raxml.bp_type must be rapid or "
       "real.\n"},
      {{"method.name=Slow", "raxml.bp_type=Rapid"}, "",
       "Error: raxml.bp_type=Rapid is not a bootstrap mode; raxml.bp_type must be rapid or "
       "real.\n"},
      {{"max.bp=0"}, "",
       "Error: The parameter \"max.bp\" (the maximum support value) must be greater than 0.\n",
       Shown::AlsoOnOutput},
      {{"max.bp=-5", "boot.thresh.conflict=0"}, "",
       "Error: The parameter \"max.bp\" (the maximum support value) must be greater than 0.\n",
       Shown::AlsoOnOutput},
      // Every file parameter names its key and its value when it names no file to read.
      {{"raxml.path=missing-raxml"}, "",
       "Error: raxml.path=missing-raxml: no such file. raxml.path takes the path of the program "
       "(such as /usr/bin/raxmlHPC); it is not looked up on the search path.\n"},
      {{"raxml.path=./missing-raxml"}, "", "Error: raxml.path=./missing-raxml: no such file.\n"},
      {{"outgroup.file=missing.txt"}, "", "Error: outgroup.file=missing.txt: no such file.\n"},
      {{"aln.file=foo.phy"}, "", "Error: aln.file=foo.phy: no such file.\n"},
      {{"aln.file=."}, "", "Error: aln.file=.: a folder, not a file.\n"},
      {{"genetree.file=gone.nwk"}, "", "Error: genetree.file=gone.nwk: no such file.\n"},
      {{"geneoptimized.reftree.file=gone.nwk"}, "",
       "Error: geneoptimized.reftree.file=gone.nwk: no such file.\n"},
      {{"aln.file=aln.phy/x"}, "", "Error: aln.file=aln.phy/x: no such file.\n"},
      {{"aln.file=loop"}, "", "Error: aln.file=loop" + loop},
      {{"raxml.path=loop"}, "", "Error: raxml.path=loop" + loop},
      {{"outgroup.file=loop"}, "", "Error: outgroup.file=loop" + loop},
      {{"input.tree.file=.."}, "", "Error: input.tree.file=..: a folder, not a file.\n"},
      {{"aln.file=/dev/zero"}, "",
       "Error: aln.file=/dev/zero: a character device, not a regular file.\n"},
      {{"aln.file=zero.phy"}, "",
       "Error: aln.file=zero.phy: a symbolic link to a character device, not a regular file.\n"},
      {{"aln.file=pipe.phy"}, "", "Error: aln.file=pipe.phy: a named pipe, not a regular file.\n"},
      {{"input.tree.file=zero.phy"}, "",
       "Error: input.tree.file=zero.phy: a symbolic link to a character device, not a regular "
       "file.\n"},
      {{"genetree.file=/dev/zero"}, "",
       "Error: genetree.file=/dev/zero: a character device, not a regular file.\n"},
      {{"geneoptimized.reftree.file=pipe.phy"}, "",
       "Error: geneoptimized.reftree.file=pipe.phy: a named pipe, not a regular file.\n"},
      // Failures raised by Bio++ reach the top of the run: text on standard error.
      {{"input.tree.format=Phylip"}, "", "Tree format 'Phylip' unknown.\n"},
      {{"input.tree.file=aln.phy"},
       "Input tree file .......................: aln.phy\n"
       "Input tree format .....................: Newick\n",
       "Error: Cannot read the reference tree file \"aln.phy\" (input.tree.file): the tree "
       "does not end with \";\". A Newick tree reads like \"((A:0.1,B:0.2)95:0.3,C:0.4);\".\n"},
      // Every yes-or-no parameter is read by one reader, which names the key.
      {{"multi_root.bool=maybe"}, "",
       "Error: multi_root.bool=maybe" + notYesOrNo("multi_root.bool")},
      {{"invariants.cat.bool=oui"}, "",
       "Error: invariants.cat.bool=oui" + notYesOrNo("invariants.cat.bool")},
      {{"empirical.freq.bool=2"}, "",
       "Error: empirical.freq.bool=2" + notYesOrNo("empirical.freq.bool")},
      {{"save.geneoptimized.reftree=yess"}, "",
       "Error: save.geneoptimized.reftree=yess" + notYesOrNo("save.geneoptimized.reftree")},
      {{"debug=-1"}, "", "Error: debug=-1" + notYesOrNo("debug")},
  };
  // refused also fails the case if any file in the folder changes.
  for (const RefusalCase& c : cases) {
    const ProcessResult r = refused(c.extra);
    EXPECT_EQ(r.out, START + PARSING_DEFAULTS + refusedOutput(c.progress, c.message, c.shown))
        << testing::PrintToString(c.extra);
    // Standard error holds exactly the message whether or not it is also shown on standard output.
    EXPECT_EQ(r.err, c.message) << testing::PrintToString(c.extra);
    EXPECT_EQ(r.status, 255) << testing::PrintToString(c.extra);
  }
}

// A Slow run finds tf, and tf finds IQ-TREE, before anything is written or
// run; a Fast run needs neither.
TEST_F(ParameterRun, SlowRunsFindTfAndIqtreeBeforeAnything) {
  namespace fs = std::filesystem;
  // An empty folder: a search path made of it alone holds no tf.
  const tarnvel_test::TempDir empty;
  const tarnvel_test::TempDir notExecutable;
  // Written without changing permissions, for the case of a tf that is present but not executable;
  // the expected message is the same as with no tf.
  notExecutable.write("tf", "#!/bin/sh\nexit 0\n");
  // A stand-in iqtree2 that leaves a mark if it is ever run.
  const tarnvel_test::TempDir iqtree;
  // Made executable so tf can find it; it creates "ran" in its own folder when run, which the end
  // of the test looks for.
  fs::permissions(iqtree.write("iqtree2", "#!/bin/sh\n: > \"" + (iqtree.path() / "ran").string() +
                                              "\"\n"),
                  fs::perms::owner_all);
  // Canonical, so the expected message holds the same absolute path as the one the run prints.
  const std::string tfFolder = fs::canonical(TF_FOLDER).string();
  const std::string noTf =
      "Error: method.name=Slow runs the program tf, which is not on the search path (PATH). It "
      "is built beside tarnvel: put the folder holding it on PATH: export PATH=\"" +
      tfFolder + ":$PATH\".\n";
  const struct {
    std::string name;
    std::string searchPath;
    std::string err;
  } refusals[] = {
      {"no tf", empty.path().string(), noTf},
      {"a tf that is not executable", notExecutable.path().string(), noTf},
      {"no iqtree2 for tf", tfFolder + ":" + empty.path().string(),
       "tf: iqtree2 is not on the search path (PATH): install IQ-TREE 2 (the Debian package "
       "iqtree gives /usr/bin/iqtree2), or put the folder holding iqtree2 on PATH\n"
       "Error: method.name=Slow runs " + tfFolder +
           "/tf, which cannot answer its scripts here: see its message above.\n"},
  };
  for (const auto& c : refusals) {
    // PATH holds this case's search path only for this iteration of the loop.
    const tarnvel_test::ScopedEnv path("PATH", c.searchPath);
    const ProcessResult r = refused({"method.name=Slow"});
    // The output stops at PARSING_DEFAULTS: the tools are looked for before the reference tree is
    // read.
    EXPECT_EQ(r.out, START + PARSING_DEFAULTS) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
  }
  const struct {
    std::string name;
    std::string searchPath;
    std::string method;
  } accepted[] = {
      {"tf finds iqtree2", tfFolder + ":" + iqtree.path().string(), "Slow"},
      {"Fast without either", empty.path().string(), "Fast"},
  };
  for (const auto& c : accepted) {
    const tarnvel_test::ScopedEnv path("PATH", c.searchPath);
    const ProcessResult r = run({"method.name=" + c.method});
    // The test threshold shows its default 0.05 for Slow and stays empty for Fast.
    EXPECT_EQ(r.out, START + PARSING_DEFAULTS + TREE_READ +
                         banner(c.method, "90", c.method == "Slow" ? "0.05" : "", "0") +
                         SAME_TREES_END)
        << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
    // The accepted run wrote the rootings file; removing it returns the folder to the state SetUp
    // left.
    fs::remove(dir_.path() / "aln.phy.ref_tree_all_roots");
  }
  // Finding iqtree2 never runs it, and the accepted Slow run ends early because its trees are the
  // same.
  EXPECT_FALSE(fs::exists(iqtree.path() / "ran"));
}

TEST_F(ParameterRun, MissingRequiredFileParameters) {
  // The lone word has no '=', so it is ignored; only two defaults are warned before the error, so
  // input.tree.file is required right after multi_root.bool is read.
  const ProcessResult bare = runWritingNothing({"ref.nwk"});
  EXPECT_EQ(bare.out, START +
                          "WARNING!!! Parameter 'ref.nwk' has been ignored.\n"
                          "WARNING!!! Parameter method.name not specified. Default used "
                          "instead: Fast\n"
                          "WARNING!!! Parameter multi_root.bool not specified. Default used "
                          "instead: 1\n");
  EXPECT_EQ(bare.err,
            "Error: input.tree.file is required: give the reference tree file as "
            "input.tree.file=<path>.\n");
  EXPECT_EQ(bare.status, 255);

  // The helpers always add aln.file, so the arguments here are built by hand to leave it out.
  const ProcessResult noAlignment =
      runWritingNothing({"param=defaults.params", "input.tree.file=ref.nwk", "raxml.path=raxml"});
  EXPECT_EQ(noAlignment.out, START + PARSING_DEFAULTS);
  EXPECT_EQ(noAlignment.err,
            "Error: aln.file is required: give the alignment file as aln.file=<path>.\n");
  EXPECT_EQ(noAlignment.status, 255);

  // The later input.tree.file replaces ref.nwk, and the missing file is refused before any tree
  // line is printed.
  const ProcessResult missingTree = refused({"input.tree.file=none.nwk"});
  EXPECT_EQ(missingTree.out, START + PARSING_DEFAULTS);
  EXPECT_EQ(missingTree.err, "Error: input.tree.file=none.nwk: no such file.\n");
  EXPECT_EQ(missingTree.status, 255);
}

TEST_F(ParameterRun, ParameterFileOverridesAndIsOverriddenByPosition) {
  // "fasta" is lower case, which the format check refuses, as the aln.type=fasta refusal case
  // shows.
  dir_.write("fasta.params", "aln.type=fasta\nmethod.name=Slow\n");
  const std::string parsing = "Parsing file fasta.params for options.\n";
  // The file's invalid aln.type is replaced by the later argument; its method stays.
  const ProcessResult overridden = run({"param=fasta.params", "aln.type=PHYLIP_SEQ"});
  EXPECT_EQ(overridden.out, START + PARSING_DEFAULTS + parsing + TREE_READ +
                                banner("Slow", "90", "0.05", "0") + SAME_TREES_END);
  EXPECT_EQ(overridden.status, 0);
  EXPECT_EQ(overridden.err, "");

  // The other way round the file wins, and check 2 refuses "fasta".
  const ProcessResult overriding = run({"aln.type=PHYLIP_SEQ", "param=fasta.params"});
  const std::string refusal =
      "Error: The provided format for the alignment file (aln.type parameter) should be either "
      "\"PHYLIP_INTER\" (interleaved, default), \"PHYLIP_SEQ\" (sequential) or \"FASTA\"\n";
  // The refusal is also on standard output and no tree was read: the format check runs before the
  // tree.
  EXPECT_EQ(overriding.out, START + PARSING_DEFAULTS + parsing + refusal);
  EXPECT_EQ(overriding.err, refusal);
  EXPECT_EQ(overriding.status, 255);

  // A parameter file that does not exist is refused before any parameter is read.
  const ProcessResult missing = refused({"param=missing.params"});
  // Output stops at START, without PARSING_DEFAULTS, though defaults.params comes earlier among
  // the arguments.
  EXPECT_EQ(missing.out, START);
  EXPECT_EQ(missing.err,
            "Error: the parameter file \"missing.params\" (param=missing.params) does not "
            "exist.\n");
  EXPECT_EQ(missing.status, 255);
}

}  // namespace
