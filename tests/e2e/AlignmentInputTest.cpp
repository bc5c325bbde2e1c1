// Runs the built program on alignments a user may hand it by mistake: a
// byte-order mark, a PHYLIP header that does not match the rows, bytes that
// are no ASCII characters, sequences of unequal length, a file of the other
// format, nucleotides declared as protein, species that differ from the
// trees'. Compares what the run prints after its banner, and checks that no
// input file changes and that a refused run writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "e2e/TarnvelRunFixture.h"

namespace {

using tarnvel_test::afterBanner;
using tarnvel_test::ALL_DEFAULTS;
using tarnvel_test::ProcessResult;
using tarnvel_test::readFile;
using tarnvel_test::Shown;

const std::string REFERENCE = "((A:1,B:1):1,(C:1,D:1):1);\n";
const std::string GENE_TREE = "((A:1,B:1)90:1,(D:1,C:1)95:1);\n";
const std::string PHYLIP = "4 5\nA  ACGTA\nB  ACGTA\nC  ACGTA\nD  ACGTA\n";
const std::string ALIGNMENT_CHECK = "\nChecking the unicity of taxa labels in the alignment...\n";
const std::string NO_DUPLICATE = "\tNo duplicate found.\n";
const std::string GENE_CHECKS =
    "A gene tree file was provided.\n"
    "\nChecking the unicity of taxa labels in the gene tree...\n\tNo duplicate found.\n";
const std::string REFERENCE_CHECK =
    "\nChecking the unicity of taxa labels in the reference tree...\n\tNo duplicate found.\n";
const std::string SAME_TREES =
    "The two trees are the same. No need to invoke LGTs.\nEND\nTime of execution : <time>\n";

class AlignmentInputRun : public tarnvel_test::TarnvelRun {
 protected:
  void SetUp() override {
    writeStubRaxml();
    dir_.write("defaults.params", ALL_DEFAULTS);
  }

  // Writes the three inputs, runs, and fails the test when an input changed;
  // the names of the files the run added are left in added_.
  ProcessResult run(const std::string& reference, const std::string& alignment,
                    const std::string& geneTree, const std::vector<std::string>& extra = {}) {
    const std::map<std::string, std::string> inputs = {
        {"ref.nwk", reference}, {"aln.phy", alignment}, {"gene.nwk", geneTree}};
    for (const auto& input : inputs)
      dir_.write(input.first, input.second);
    std::vector<std::string> args{"param=defaults.params", "input.tree.file=ref.nwk",
                                  "aln.file=aln.phy",      "sequence.type=dna",
                                  "raxml.path=raxml",      "genetree.file=gene.nwk"};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::map<std::string, std::string> before = tarnvel_test::folderSnapshot(dir_.path());
    ProcessResult result = runRaw(args);
    for (const auto& input : inputs)
      EXPECT_EQ(readFile(dir_.path() / input.first), input.second) << input.first << " changed";
    added_.clear();
    for (const auto& entry : tarnvel_test::folderSnapshot(dir_.path()))
      if (before.count(entry.first) == 0)
        added_.push_back(entry.first);
    result.out = afterBanner(result.out);
    return result;
  }

  std::vector<std::string> added_;
};

// A UTF-8 byte-order mark before the first character of a FASTA file changes
// nothing: the outside programs get the run's PHYLIP copy of the file. In a
// PHYLIP file, which they get as it is, it is refused (see below).
TEST_F(AlignmentInputRun, AByteOrderMarkIsSkippedInFasta) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string fasta = ">A\nACGTA\n>B\nACGTA\n>C\nACGTA\n>D\nACGTA\n";
  const std::vector<std::string> format{"aln.type=FASTA"};
  const ProcessResult plain = run(REFERENCE, fasta, GENE_TREE, format);
  const std::string plainCopy = readFile(dir_.path() / "aln.phy.phy");
  const ProcessResult marked = run(REFERENCE, mark + fasta, GENE_TREE, format);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_NE(plain.out.find(SAME_TREES), std::string::npos);
  EXPECT_EQ(marked.out, plain.out);
  EXPECT_EQ(marked.err, plain.err);
  EXPECT_EQ(marked.status, plain.status);
  EXPECT_EQ(readFile(dir_.path() / "aln.phy.phy"), plainCopy);
  EXPECT_EQ(plainCopy.substr(0, 4), "4 5\n");
}

struct HeaderCase {
  std::string format;
  std::string alignment;
  std::string message;
};

TEST_F(AlignmentInputRun, APhylipHeaderThatDoesNotMatchTheRowsIsRefused) {
  const std::string rows = "A  ACGTA\nB  ACGTA\nC  ACGTA\nD  ACGTA\n";
  const HeaderCase cases[] = {
      {"PHYLIP_INTER", "4 3\n" + rows,
       "announces 3 sites in its header (\"4 3\") but its rows hold 5."},
      {"PHYLIP_SEQ", "4 8\n" + rows,
       "announces 8 sites in its header (\"4 8\") but its rows hold 5."},
      {"PHYLIP_INTER", "3 5\n" + rows,
       "announces 3 sequences in its header (\"3 5\") but holds 4."},
      {"PHYLIP_SEQ", "3 5\n" + rows,
       "announces 3 sequences in its header (\"3 5\") but holds 4."},
      {"PHYLIP_INTER", "5 5\n" + rows,
       "announces 5 sequences in its header (\"5 5\") but holds 4."},
      {"PHYLIP_INTER", "4 7\n" + rows + "\nGT\nGT\nGT\nGT\nGT\n",
       "announces 4 sequences in its header (\"4 7\") but its block of rows starting on line 7 "
       "holds 5."},
      // Counts that are negative, not whole, or beyond any reader.
      {"PHYLIP_INTER", "-4 5\n" + rows,
       "announces -4 sequences in its header (\"-4 5\"): a number of sequences is written with "
       "the digits 0 to 9 only."},
      {"PHYLIP_SEQ", "4 -5\n" + rows,
       "announces -5 sites in its header (\"4 -5\"): a number of sites is written with the "
       "digits 0 to 9 only."},
      {"PHYLIP_INTER", "4.0 5\n" + rows,
       "announces 4.0 sequences in its header (\"4.0 5\"): a number of sequences is written "
       "with the digits 0 to 9 only."},
      {"PHYLIP_INTER", "4 99999999999999999999\n" + rows,
       "announces 99999999999999999999 sites in its header (\"4 99999999999999999999\") but "
       "its rows hold 5."},
      {"PHYLIP_SEQ", "99999999999999999999 5\n" + rows,
       "announces 99999999999999999999 sequences in its header (\"99999999999999999999 5\") "
       "but holds 4."},
  };
  for (const HeaderCase& c : cases) {
    const ProcessResult r = run(REFERENCE, c.alignment, GENE_TREE, {"aln.type=" + c.format});
    const std::string refusal = "Error: the alignment file aln.phy " + c.message + "\n";
    EXPECT_EQ(r.out, ALIGNMENT_CHECK + refusal) << c.alignment;
    EXPECT_EQ(r.err, refusal) << c.alignment;
    EXPECT_EQ(r.status, 255) << c.alignment;
    EXPECT_EQ(added_, std::vector<std::string>()) << c.alignment;
  }
}

struct RefusalCase {
  std::string name;
  std::string reference;
  std::string alignment;
  std::vector<std::string> extra;
  std::string err;
  Shown shown = Shown::OnErrorOnly;
  std::string progress = ALIGNMENT_CHECK;  // the output before the refusal
};

// Alignments that Bio++ would crash on, or that would be refused only after
// files are written or with a text that names nothing: each is refused while
// the alignment is read, before anything is written.
TEST_F(AlignmentInputRun, AnUnusableAlignmentIsRefusedBeforeAnythingIsWritten) {
  putStandInTfOnSearchPath();
  const std::string two = "(A:1,B:1);\n";
  const std::string protein = "sequence.type=protein";
  const std::string fasta = "aln.type=FASTA";
  const std::string sequential = "aln.type=PHYLIP_SEQ";
  const std::string byteFF =
      "Error: the sequence \"A\" of the alignment file aln.phy holds the byte 0xFF at site 1, "
      "which is no ASCII character: sequences hold only ASCII letters and signs such as - and ?. "
      "Please replace it.\n";
  const std::string markRefused =
      "Error: the alignment file aln.phy starts with a UTF-8 byte-order mark, which RAxML and "
      "IQ-TREE cannot read in a PHYLIP file: save the file without it (as plain text).\n";
  const std::string asPhylip =
      "Error: the alignment file aln.phy looks like PHYLIP (its header \"4 5\" gives the numbers "
      "of sequences and sites), but aln.type is FASTA: give aln.type=PHYLIP_INTER (interleaved) "
      "or aln.type=PHYLIP_SEQ (sequential).\n";
  const std::string fourFasta = ">A\nACGTA\n>B\nACGTA\n>C\nACGTA\n>D\nACGTA\n";
  const auto unsafeName = [](const std::string& name) {
    return "Error: the sequence name \"" + name +
           "\" of the alignment file aln.phy is empty or holds a blank, a tab or one of the "
           "characters ( ) [ ] , : ; ' which tree files cannot carry. Please rename it.\n";
  };
  const std::string cutDescriptions =
      "Error: the sequence name \"A some description\" of the alignment file aln.phy holds a "
      "blank, which tree files cannot carry: the whole header line of a FASTA sequence is its "
      "name, a description after the name included. Please cut the descriptions, for instance "
      "with: sed '/^>/s/ .*//' 'aln.phy' > cut.fa (then give aln.file=cut.fa).\n";
  // A protein alignment given sequence.type=dna: RAxML or IQ-TREE would fail
  // on it once files are written. The programs that read it as DNA in the
  // run are named, with the characters they all read.
  const std::string aminoAcids = "4 6\nA  MAEKLV\nB  MAEKLV\nC  MSEKIV\nD  MSDKIV\n";
  const std::string otherTopology = "((A:1,C:1):1,(B:1,D:1):1);\n";
  const std::string computed = "genetree.file=none";
  const std::string slow = "method.name=Slow";
  const auto notDna = [](const std::string& place, const std::string& programs,
                         const std::string& characters) {
    return "Error: the sequence " + place + ", which " + programs +
           " cannot read as DNA (sequence.type=dna): a DNA alignment holds only nucleotides, "
           "IUPAC ambiguity codes, gaps and unknowns (here A C G T U R Y M K S W B D H V N " +
           characters +
           ", in either case). If the alignment holds proteins, set sequence.type=protein.\n";
  };
  const std::string proteinE =
      "\"A\" of the alignment file aln.phy holds the character 'E' at site 3";
  const std::string raxml = "RAxML";
  const std::string iqtree = "IQ-TREE (run by tf)";
  const std::string referenceRead = ALIGNMENT_CHECK + NO_DUPLICATE + REFERENCE_CHECK;
  const std::string treesRead = ALIGNMENT_CHECK + NO_DUPLICATE + GENE_CHECKS + REFERENCE_CHECK;
  const std::string oneSequence =
      "Error: the alignment file aln.phy holds 1 sequence, but a run needs 2 sequences at least: "
      "a tree of one species has no branch to compare.\n";
  const RefusalCase cases[] = {
      {"0xFF, interleaved", two, "2 1\nA  \xff\nB  A\n", {}, byteFF},
      {"0xFF, interleaved protein", two, "2 1\nA  \xff\nB  A\n", {protein}, byteFF},
      {"0xFF, sequential", two, "2 1\nA  \xff\nB  A\n", {sequential}, byteFF},
      {"0xFF, sequential protein", two, "2 1\nA  \xff\nB  A\n", {sequential, protein}, byteFF},
      {"0xFF, FASTA", two, ">A\n\xff\n>B\nA\n", {fasta}, byteFF},
      {"0xFF, FASTA protein", two, ">A\n\xff\n>B\nA\n", {fasta, protein}, byteFF},
      {"non-breaking space in a later block", REFERENCE,
       "4 7\nA  ACGTA\nB  ACGTA\nC  ACGTA\nD  ACGTA\n\nGT\nGT\nG\xc2\xa0\nGT\n", {},
       "Error: the sequence \"C\" of the alignment file aln.phy holds the byte 0xC2 at site 7, "
       "which is no ASCII character: sequences hold only ASCII letters and signs such as - and "
       "?. Please replace it.\n"},
      // The reference holds a species more: the run would prune it first.
      {"FASTA sequences of unequal length", "((A:1,B:1):1,(C:1,(D:1,E:1):1):1);\n",
       ">A\nACGTA\n>B\nACGTA\n>C\nACG\n>D\nACGTA\n", {fasta},
       "Error: the sequence \"C\" of the alignment file aln.phy has 3 sites, but the first "
       "sequence, \"A\", has 5: all the sequences of an alignment have the same length.\n"},
      {"FASTA read as PHYLIP", REFERENCE, fourFasta, {},
       "Error: the alignment file aln.phy looks like FASTA (it starts with '>'), but aln.type is "
       "PHYLIP_INTER: give aln.type=FASTA.\n"},
      {"FASTA read as sequential PHYLIP", REFERENCE, fourFasta, {sequential},
       "Error: the alignment file aln.phy looks like FASTA (it starts with '>'), but aln.type is "
       "PHYLIP_SEQ: give aln.type=FASTA.\n"},
      {"PHYLIP read as FASTA", REFERENCE, PHYLIP, {fasta}, asPhylip},
      // Names the tree programs cannot carry end the report too, and were
      // said there only.
      {"a FASTA description", REFERENCE,
       ">A some description\nACGTA\n>B\nACGTA\n>C\nACGTA\n>D\nACGTA\n", {fasta},
       cutDescriptions, Shown::AlsoOnOutput},
      // Only a FASTA header can hold a description.
      {"a blank in a PHYLIP name", REFERENCE, "4 5\nA x  ACGTA\nB  ACGTA\nC  ACGTA\nD  ACGTA\n",
       {}, unsafeName("A x"), Shown::AlsoOnOutput},
      {"a colon in a name", REFERENCE, "4 5\nA:1  ACGTA\nB  ACGTA\nC  ACGTA\nD  ACGTA\n", {},
       unsafeName("A:1"), Shown::AlsoOnOutput},
      {"a tab in a FASTA name", REFERENCE,
       ">A\tB\nACGTA\n>B\nACGTA\n>C\nACGTA\n>D\nACGTA\n", {fasta}, unsafeName("A\tB"),
       Shown::AlsoOnOutput},
      {"byte-order mark, interleaved", REFERENCE, "\xEF\xBB\xBF" + PHYLIP, {}, markRefused},
      {"byte-order mark, sequential", REFERENCE, "\xEF\xBB\xBF" + PHYLIP, {sequential},
       markRefused},
      // Pruning the reference down to one species failed with an internal text.
      {"one sequence", REFERENCE, "1 5\nA  ACGTA\n", {}, oneSequence},
      {"one sequence, FASTA", REFERENCE, ">A\nACGTA\n", {fasta}, oneSequence},
      // RAxML refused it once the pruned tree was written.
      {"two sequences, the gene tree computed", REFERENCE, "2 5\nA  ACGTA\nB  ACGTT\n",
       {"genetree.file=none"},
       "Error: the alignment file aln.phy holds 2 sequences, but RAxML computes the gene tree (no "
       "genetree.file is given) from 4 sequences at least.\n"},
      {"three sequences, the gene tree computed", REFERENCE,
       "3 5\nA  ACGTA\nB  ACGTT\nC  ACGTT\n", {"genetree.file=none"},
       "Error: the alignment file aln.phy holds 3 sequences, but RAxML computes the gene tree (no "
       "genetree.file is given) from 4 sequences at least.\n"},
      {"a protein as DNA, the gene tree computed", REFERENCE, aminoAcids, {computed},
       notDna(proteinE, raxml, "O X ? -"), Shown::OnErrorOnly, referenceRead},
      {"a protein as DNA, the branch lengths fitted", otherTopology, aminoAcids, {},
       notDna(proteinE, raxml, "O X ? -"), Shown::OnErrorOnly, treesRead},
      {"a protein as DNA, the topologies tested", otherTopology, aminoAcids, {slow},
       notDna(proteinE, iqtree, "X ? - ."), Shown::OnErrorOnly, treesRead},
      {"a protein as DNA, Slow, the gene tree computed", REFERENCE, aminoAcids, {slow, computed},
       notDna(proteinE, raxml + " and " + iqtree, "X ? -"), Shown::OnErrorOnly, referenceRead},
      // Bio++ reads every letter in upper case, as both programs do.
      {"a lower-case protein as DNA, FASTA", REFERENCE,
       ">A\nmaeklv\n>B\nmaeklv\n>C\nmsekiv\n>D\nmsdkiv\n", {fasta, computed},
       notDna(proteinE, raxml, "O X ? -"), Shown::OnErrorOnly, referenceRead},
      // Marks that one of the two programs reads: refused when the other reads
      // the alignment too.
      {"'.' read by RAxML", REFERENCE, "4 5\nA  ACGTA\nB  ACGTA\nC  AC.TA\nD  ACGTA\n",
       {slow, computed},
       notDna("\"C\" of the alignment file aln.phy holds the character '.' at site 3", raxml,
              "X ? -"),
       Shown::OnErrorOnly, referenceRead},
      {"'O' read by IQ-TREE", otherTopology, "4 5\nA  ACGTA\nB  ACGTO\nC  ACGTA\nD  ACGTA\n",
       {slow},
       notDna("\"B\" of the alignment file aln.phy holds the character 'O' at site 5", iqtree,
              "X ? - ."),
       Shown::OnErrorOnly, treesRead},
  };
  for (const RefusalCase& c : cases) {
    const ProcessResult r = run(c.reference, c.alignment, GENE_TREE, c.extra);
    EXPECT_EQ(r.out, tarnvel_test::refusedOutput(c.progress, c.err, c.shown)) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
    EXPECT_EQ(added_, std::vector<std::string>()) << c.name;
  }
}

// Two sequences and their gene tree are the fewest a run takes: the
// reference tree is pruned to them, and the run ends on trees of the same
// topology (fewer than four species can hold no conflict).
TEST_F(AlignmentInputRun, TwoSequencesWithTheirGeneTreeAreRead) {
  putStandInTfOnSearchPath();
  for (const std::string method : {"Fast", "Slow"}) {
    for (const std::string& file : added_)
      std::filesystem::remove(dir_.path() / file);
    const ProcessResult r = run(REFERENCE, "2 5\nA  ACGTA\nB  ACGTT\n", "(A:1,B:1);\n",
                                {"method.name=" + method});
    EXPECT_EQ(r.err, "") << method;
    EXPECT_EQ(r.status, 0) << method;
    ASSERT_GE(r.out.size(), SAME_TREES.size()) << method;
    EXPECT_EQ(r.out.substr(r.out.size() - SAME_TREES.size()), SAME_TREES) << method;
  }
}

// RAxML reads names of at most 255 characters: a run that calls it refuses a
// longer name before anything is written, naming the sequence (its start)
// and the limit. A run that does not call RAxML reads any name.
TEST_F(AlignmentInputRun, NamesLongerThanRAxMLReadsAreRefusedWhenRAxMLRuns) {
  const std::string name(256, 'L');
  const std::string other(300, 'M');
  const std::string alignment = "4 5\nA  ACGTA\n" + name + "  ACGTA\nC  ACGTA\nD  ACGTA\n";
  const std::string reference = "((A:1," + name + ":1):1,(C:1,D:1):1);\n";
  const std::string sameTopology = "((A:1," + name + ":1)90:1,(D:1,C:1)95:1);\n";
  const std::string conflicting = "((A:1,C:1)90:1,(D:1," + name + ":1)95:1);\n";
  dir_.write("opt.nwk", reference);
  const std::string refused = "Error: the name of sequence 2 of the alignment file aln.phy, \"" +
                              std::string(48, 'L') +
                              "...\", is 256 characters long, more than the 255 that RAxML "
                              "reads, and this run calls RAxML ";
  const std::string shorten = " Please shorten the names, in the alignment and the trees alike.\n";
  const struct {
    std::string name;
    std::string reference;
    std::string alignment;
    std::string geneTree;
    std::vector<std::string> extra;
    std::string err;  // empty: the run ends normally
  } cases[] = {
      {"the gene tree computed", reference, alignment, sameTopology, {"genetree.file=none"},
       refused + "to compute the gene tree." + shorten},
      {"the branch lengths fitted", reference, alignment, conflicting, {},
       refused + "to fit the branch lengths of the reference tree." + shorten},
      {"two names too long", "((A:1," + name + ":1):1,(C:1," + other + ":1):1);\n",
       "4 5\nA  ACGTA\n" + name + "  ACGTA\nC  ACGTA\n" + other + "  ACGTA\n", sameTopology,
       {"genetree.file=none"},
       refused + "to compute the gene tree. 1 other name is too long as well." + shorten},
      {"the branch lengths given", reference, alignment, conflicting,
       {"geneoptimized.reftree.file=opt.nwk"}, ""},
      {"no branch lengths needed: the trees agree", reference, alignment, sameTopology, {}, ""},
  };
  for (const auto& c : cases) {
    for (const std::string& file : added_)
      std::filesystem::remove(dir_.path() / file);
    const ProcessResult r = run(c.reference, c.alignment, c.geneTree, c.extra);
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 255) << c.name;
    if (!c.err.empty()) {
      EXPECT_EQ(added_, std::vector<std::string>()) << c.name;
    }
  }
}

TEST_F(AlignmentInputRun, ReaderFailuresNameTheFile) {
  const ProcessResult r =
      run(REFERENCE, ">A\nAC[GT\n>B\nACGTA\n", GENE_TREE, {"aln.type=FASTA"});
  EXPECT_EQ(r.out, ALIGNMENT_CHECK);
  EXPECT_EQ(r.err,
            "Error: the alignment file aln.phy cannot be read: AlphabetException: "
            "BadCharException: [. LetterAlphabet::charToInt: Unknown state(Default)\n");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(added_, std::vector<std::string>());
}

struct CompositionCase {
  std::string alignment;
  std::vector<std::string> extra;
  std::string err;
};

// A, C, G and T are amino acids too: a nucleotide alignment declared as
// protein is read and modelled as protein; the run warns and goes on.
TEST_F(AlignmentInputRun, NucleotidesDeclaredAsProteinDrawAWarning) {
  const std::string protein = "sequence.type=protein";
  const CompositionCase cases[] = {
      {PHYLIP, {protein},
       "Warning: 100% of the characters of the alignment aln.phy are A, C, G, T, U or N, but "
       "sequence.type is protein: it is analysed as protein. If it holds nucleotides, set "
       "sequence.type=dna.\n"},
      {"4 10\nA  ACGTACGTA-\nB  ACGTNCGTAM\nC  ACGTAC-TAC\nD  ACGTACGTAC\n", {protein},
       "Warning: 97% of the characters of the alignment aln.phy are A, C, G, T, U or N, but "
       "sequence.type is protein: it is analysed as protein. If it holds nucleotides, set "
       "sequence.type=dna.\n"},
      {"4 5\nA  MKLVW\nB  MKLVW\nC  ACGTA\nD  MKAVW\n", {protein}, ""},
      {PHYLIP, {}, ""},
  };
  for (const CompositionCase& c : cases) {
    const ProcessResult r = run(REFERENCE, c.alignment, GENE_TREE, c.extra);
    EXPECT_EQ(r.out, ALIGNMENT_CHECK + NO_DUPLICATE + GENE_CHECKS + REFERENCE_CHECK +
                         "Numbering of possible rootings of the reference trees can be found "
                         "in: aln.phy.ref_tree_all_roots\n" +
                         SAME_TREES)
        << c.alignment;
    EXPECT_EQ(r.err, c.err) << c.alignment;
    EXPECT_EQ(r.status, 0) << c.alignment;
  }
}

// The characters of a DNA alignment are checked only when a program will
// read it as DNA: a run in which none does (the trees agree, or a Fast run
// is given the reference tree's branch lengths) goes on with a protein
// alignment declared as DNA, as before.
TEST_F(AlignmentInputRun, CharactersAreCheckedOnlyWhenAProgramReadsThemAsDna) {
  putStandInTfOnSearchPath();
  const std::string protein = "4 6\nA  MAEKLV\nB  MAEKLV\nC  MSEKIV\nD  MSDKIV\n";
  const std::string otherTopology = "((A:1,C:1):1,(B:1,D:1):1);\n";
  dir_.write("opt.nwk", otherTopology);
  const struct {
    std::string name;
    std::string reference;
    std::vector<std::string> extra;
    std::string end;  // the last lines of the report
  } cases[] = {
      {"Fast, the trees agree", REFERENCE, {}, SAME_TREES},
      {"Slow, the trees agree", REFERENCE, {"method.name=Slow"}, SAME_TREES},
      {"Fast, the branch lengths given", otherTopology,
       {"geneoptimized.reftree.file=opt.nwk", "multi_root.bool=false"},
       "END\nTime of execution : <time>\n"},
  };
  for (const auto& c : cases) {
    for (const std::string& file : added_)
      std::filesystem::remove(dir_.path() / file);
    const ProcessResult r = run(c.reference, protein, GENE_TREE, c.extra);
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
    ASSERT_GE(r.out.size(), c.end.size()) << c.name;
    EXPECT_EQ(r.out.substr(r.out.size() - c.end.size()), c.end) << c.name << r.out;
  }
}

// The species of a mismatch are listed, sorted, ten at most.
TEST_F(AlignmentInputRun, SpeciesMismatchesListTheSpecies) {
  std::string alignment = "16 4\n";
  std::string wide = "(A:1,B:1,C:1,D:1";
  const std::string extra = "EFGHIJKLMNOP";
  for (const char name : std::string("ABCD") + extra) {
    alignment += std::string(1, name) + "  ACGT\n";
    if (extra.find(name) != std::string::npos)
      wide += "," + std::string(1, name) + ":1";
  }
  wide += ");\n";
  // The gene tree holds the 16 species of the alignment, the reference 4 of them.
  const ProcessResult fewer = run(REFERENCE, alignment, wide);
  EXPECT_EQ(fewer.err,
            "Error: The alignment contains taxa that are not found in the reference tree. \n"
            "Species of the alignment missing from the reference tree: E, F, G, H, I, J, K, L, "
            "M, N and 2 more.\nEnd of execution.\n");
  EXPECT_EQ(fewer.status, 255);

  const ProcessResult crossed = run(REFERENCE, PHYLIP, "((A:1,X:1)90:1,(Y:1,Z:1)95:1);\n");
  EXPECT_EQ(crossed.out, ALIGNMENT_CHECK + NO_DUPLICATE + GENE_CHECKS);
  EXPECT_EQ(crossed.err,
            "\nError: The gene tree provided does not contain the exact same species than the "
            "provided alignment. \nSpecies of the alignment missing from the gene tree: B, C, "
            "D.\nSpecies of the gene tree missing from the alignment: X, Y, Z.\nEnd of "
            "execution.\n");
  EXPECT_EQ(crossed.status, 255);
}

}  // namespace
