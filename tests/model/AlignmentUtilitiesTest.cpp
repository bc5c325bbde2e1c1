#include "model/AlignmentUtilities.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <Bpp/Exceptions.h>
#include <Bpp/Seq/Alphabet/AlphabetExceptions.h>
#include <Bpp/Seq/Alphabet/DefaultAlphabet.h>
#include <Bpp/Seq/Container/VectorSequenceContainer.h>
#include <Bpp/Seq/SequenceExceptions.h>

#include "e2e/ProcessRunner.h"
#include "model/RunFailure.h"

namespace {

using tarnvel::RunFailure;
using tarnvel_test::readFile;
using tarnvel_test::TempDir;

const std::vector<std::string> kNames = {"Zeta", "alpha", "Mid_name"};

// The same three sequences of 12 sites in each format; names not in sorted
// order so that file order shows.
const std::string kFasta =
    ">Zeta\nACGTACGTAC\nGT\n"
    ">alpha\nACGTTCGTACGA\n"
    ">Mid_name\nAC--ACGTA-GT\n";
const std::string kPhylipSequential =
    "3 12\n"
    "Zeta  ACGTACGTAC\nGT\n"
    "alpha  ACGTTCGTACGA\n"
    "Mid_name  AC--ACGTA-GT\n";
const std::string kPhylipInterleaved =
    "3 12\n"
    "Zeta  ACGTAC\n"
    "alpha  ACGTTC\n"
    "Mid_name  AC--AC\n"
    "\n"
    "GTACGT\n"
    "GTACGA\n"
    "GTA-GT\n";

// Any text without its final line end.
std::string withoutFinalLineEnd(const std::string& text) { return text.substr(0, text.size() - 1); }

// Calls `action` and returns the RunFailure it throws; fails the test when it
// throws none.
template <typename Action>
RunFailure failureOf(Action action) {
  try {
    action();
  } catch (const RunFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no RunFailure thrown";
  return RunFailure("");
}

TEST(GetTaxonListFromAlnFile, ListsTheNamesInFileOrderForEveryFormatAndType) {
  TempDir dir;
  struct Case {
    std::string format;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"FASTA", kFasta},
      {"PHYLIP_SEQ", kPhylipSequential},
      {"PHYLIP_INTER", kPhylipInterleaved},
      // Bio++ alone loses the last sequence of a PHYLIP file without a final
      // line end; the whole file must still be read.
      {"FASTA", withoutFinalLineEnd(kFasta)},
      {"PHYLIP_SEQ", withoutFinalLineEnd(kPhylipSequential)},
      {"PHYLIP_INTER", withoutFinalLineEnd(kPhylipInterleaved)},
      {"PHYLIP_INTER", "3 6\r\nZeta  ACGTAC\r\nalpha  ACGTTC\r\nMid_name  AC--AC\r\n"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("aln", c.text);
    for (const std::string type : {"protein", "dna"})
      EXPECT_EQ(getTaxonListFromAlnFile(path, c.format, type), kNames)
          << c.format << " " << type << "\n"
          << c.text;
  }
  // A single sequence without a final line end.
  EXPECT_EQ(getTaxonListFromAlnFile(dir.write("one", "1 4\nOnly  ACGT"), "PHYLIP_SEQ", "dna"),
            std::vector<std::string>{"Only"});
}

TEST(GetTaxonListFromAlnFile, RefusesBadTypeAndFormatBeforeReading) {
  TempDir dir;
  const std::string missing = (dir.path() / "missing").string();
  for (const std::string type : {"Protein", "DNA", ""}) {
    try {
      getTaxonListFromAlnFile(missing, "FASTA", type);
      ADD_FAILURE() << "type " << type << " accepted";
    } catch (const bpp::AlphabetException& e) {
      EXPECT_NE(std::string(e.what()).find("The specified alphabet does not exist in bio++."),
                std::string::npos)
          << e.what();
    }
  }
  for (const std::string format : {"fasta", "PHYLIP", "Phylip_inter", ""}) {
    const RunFailure failure = failureOf([&] { getTaxonListFromAlnFile(missing, format, "dna"); });
    EXPECT_STREQ(failure.what(), "Unsupported format. Exiting program.") << format;
    EXPECT_EQ(failure.getStream(), RunFailure::Stream::Out);
    EXPECT_EQ(failure.getStatus(), -1);
  }
  // A known format and type reach the file, which is missing.
  EXPECT_THROW(getTaxonListFromAlnFile(missing, "FASTA", "dna"), bpp::IOException);
}

// Every reading of an alignment by its path opens it without waiting and
// checks the kind of the opened file: a named pipe put in its place during a
// run (no process writes to it here), a device or a folder is refused at
// once, never read, and nothing is written.
TEST(GetTaxonListFromAlnFile, EveryReaderRefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir dir;
  const std::string pipe = (dir.path() / "pipe").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string out = (dir.path() / "out").string();
  const std::pair<std::string, std::string> files[] = {
      {pipe, " is a named pipe, not a regular file."},
      {"/dev/null", " is a character device, not a regular file."},
      {dir.path().string(), " is a folder, not a file."},
  };
  for (const auto& file : files) {
    const std::string& path = file.first;
    for (const auto& action : std::vector<std::function<void()>>{
             [&] { getTaxonListFromAlnFile(path, "PHYLIP_INTER", "dna"); },
             [&] { readAlignmentOverview(path, "FASTA", "protein"); },
             [&] { fastaToPhylip(path, out, "dna"); },
             [&] { writeSubAln(path, out, {"A"}, "dna", "PHYLIP"); }}) {
      const RunFailure failure = failureOf(action);
      EXPECT_EQ(failure.what(), "Error: the alignment file " + path + file.second);
      EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A file the caller has read is not opened again: its content is read, and
// its path only names it in the messages.
TEST(GetTaxonListFromAlnFile, AContentReadByTheCallerIsReadAsTheFileWouldBe) {
  TempDir dir;
  const std::string gone = (dir.path() / "gone.fa").string();
  EXPECT_EQ(readAlignmentOverview(AlignmentFileContent{gone, kFasta}, "FASTA", "dna").names,
            kNames);
  const std::string phylipPath = (dir.path() / "copy.phy").string();
  fastaToPhylip(AlignmentFileContent{gone, kFasta}, phylipPath, "dna");
  EXPECT_EQ(getTaxonListFromAlnFile(phylipPath, "PHYLIP_INTER", "dna"), kNames);
  const RunFailure failure = failureOf(
      [&] { readAlignmentOverview(AlignmentFileContent{gone, ""}, "PHYLIP_INTER", "dna"); });
  EXPECT_EQ(failure.what(), "Error: the alignment file " + gone + " holds no sequence.");
}

TEST(GetTaxonListFromAlnFile, RefusesEmptyAlignmentsAndShortHeaders) {
  TempDir dir;
  struct Case {
    std::string format;
    std::string text;
    std::string message;  // after the file path
  };
  const std::vector<Case> cases = {
      {"FASTA", "", " holds no sequence."},
      {"PHYLIP_SEQ", "", " holds no sequence."},
      {"PHYLIP_INTER", "\n  \n", " holds no sequence."},
      {"PHYLIP_SEQ", "0 0\n", " holds no sequence."},
      {"PHYLIP_INTER", "0 0\n", " holds no sequence."},
      {"PHYLIP_SEQ", "4 12\n" + kPhylipSequential.substr(5),
       " announces 4 sequences in its header (\"4 12\") but holds 3."},
      {"PHYLIP_INTER", "5 12\n" + kPhylipInterleaved.substr(5),
       " announces 5 sequences in its header (\"5 12\") but holds 3."},
      // Bio++ reads all the sites of the rows, whatever the header says; the tree
      // programs would read only the announced ones.
      {"PHYLIP_INTER", "3 10\n" + kPhylipInterleaved.substr(5),
       " announces 10 sites in its header (\"3 10\") but its rows hold 12."},
      {"PHYLIP_SEQ", "  3   14  \n" + kPhylipSequential.substr(5),
       " announces 14 sites in its header (\"3   14\") but its rows hold 12."},
      // Bio++ drops the rows of an interleaved block beyond the announced number.
      {"PHYLIP_INTER", "2 12\n" + kPhylipInterleaved.substr(5),
       " announces 2 sequences in its header (\"2 12\") but holds 3."},
      {"PHYLIP_INTER", kPhylipInterleaved + "GTA-GT\n",
       " announces 3 sequences in its header (\"3 12\") but its block of rows starting on "
       "line 6 holds 4."},
      {"PHYLIP_SEQ", "2 12\n" + kPhylipSequential.substr(5),
       " announces 2 sequences in its header (\"2 12\") but holds 3."},
      // Counts that are not written in digits, or too large for any reader,
      // are refused like any other count that does not match.
      {"PHYLIP_INTER", "-3 12\n" + kPhylipInterleaved.substr(5),
       " announces -3 sequences in its header (\"-3 12\"): a number of sequences is written "
       "with the digits 0 to 9 only."},
      {"PHYLIP_SEQ", "3 -12\n" + kPhylipSequential.substr(5),
       " announces -12 sites in its header (\"3 -12\"): a number of sites is written with the "
       "digits 0 to 9 only."},
      {"PHYLIP_SEQ", "3.0 12\n" + kPhylipSequential.substr(5),
       " announces 3.0 sequences in its header (\"3.0 12\"): a number of sequences is written "
       "with the digits 0 to 9 only."},
      {"PHYLIP_INTER", "3 12.5\n" + kPhylipInterleaved.substr(5),
       " announces 12.5 sites in its header (\"3 12.5\"): a number of sites is written with "
       "the digits 0 to 9 only."},
      {"PHYLIP_INTER", "+3 12\n" + kPhylipInterleaved.substr(5),
       " announces +3 sequences in its header (\"+3 12\"): a number of sequences is written "
       "with the digits 0 to 9 only."},
      {"PHYLIP_INTER", "3 99999999999999999999\n" + kPhylipInterleaved.substr(5),
       " announces 99999999999999999999 sites in its header (\"3 99999999999999999999\") but "
       "its rows hold 12."},
      {"PHYLIP_INTER", "99999999999999999999 12\n" + kPhylipInterleaved.substr(5),
       " announces 99999999999999999999 sequences in its header (\"99999999999999999999 12\") "
       "but holds 3."},
      {"PHYLIP_SEQ", "4294967299 12\n" + kPhylipSequential.substr(5),
       " announces 4294967299 sequences in its header (\"4294967299 12\") but holds 3."},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("aln", c.text);
    const RunFailure failure = failureOf([&] { getTaxonListFromAlnFile(path, c.format, "dna"); });
    EXPECT_EQ(failure.what(), "Error: the alignment file " + path + c.message) << c.text;
    EXPECT_EQ(failure.getStream(), RunFailure::Stream::Out);
    EXPECT_EQ(failure.getStatus(), -1);
  }
}

// Some editors start a UTF-8 file with a byte-order mark. In a FASTA file it
// is skipped, and the file reads as without it: the tree programs get the
// run's PHYLIP copy. They read a PHYLIP file as it is, and cannot with it.
TEST(GetTaxonListFromAlnFile, SkipsAByteOrderMarkInFastaAndRefusesItInPhylip) {
  TempDir dir;
  const std::string mark = "\xEF\xBB\xBF";
  const std::string path = dir.write("aln", mark + kFasta);
  EXPECT_EQ(getTaxonListFromAlnFile(path, "FASTA", "dna"), kNames);
  const tarnvel::CharacterCounts counts = readAlignmentOverview(path, "FASTA", "dna").characters;
  EXPECT_EQ(counts.residues, 33u);
  EXPECT_EQ(counts.nucleotides, 33u);
  const std::pair<std::string, std::string> phylipFiles[] = {{"PHYLIP_SEQ", kPhylipSequential},
                                                             {"PHYLIP_INTER", kPhylipInterleaved}};
  for (const auto& file : phylipFiles) {
    const std::string marked = dir.write("aln", mark + file.second);
    const RunFailure failure =
        failureOf([&] { getTaxonListFromAlnFile(marked, file.first, "dna"); });
    EXPECT_EQ(failure.what(), "Error: the alignment file " + marked +
                                  " starts with a UTF-8 byte-order mark, which RAxML and IQ-TREE "
                                  "cannot read in a PHYLIP file: save the file without it (as "
                                  "plain text).")
        << file.first;
    EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err);
  }
  // Only at the very start: elsewhere the bytes belong to a name.
  const std::string named = dir.write("aln", ">A" + mark + "\nACGT\n");
  EXPECT_EQ(getTaxonListFromAlnFile(named, "FASTA", "dna"), (std::vector<std::string>{"A" + mark}));
}

TEST(GetTaxonListFromAlnFile, RefusesNamesThatTreeFilesCannotCarry) {
  TempDir dir;
  const std::string tail =
      "\" of the alignment file X is empty or holds a blank, a tab or one of the characters "
      "( ) [ ] , : ; ' which tree files cannot carry. Please rename it.";
  // A FASTA header line holding a blank after the name holds a description:
  // the message says how to cut it. One that starts with a blank has none.
  const std::string description =
      "\" of the alignment file X holds a blank, which tree files cannot carry: the whole "
      "header line of a FASTA sequence is its name, a description after the name included. "
      "Please cut the descriptions, for instance with: sed '/^>/s/ .*//' 'X' > cut.fa (then give "
      "aln.file=cut.fa).";
  for (const std::string bad : {"Homo sapiens", "A\tB", " A", "A(1)", "A)", "A,B", "A:1", "A;",
                                "A[1]", "A]", "it's", "A:1 x", "A\tB C"}) {
    // The bad name comes second; a later bad name is not the one named.
    const std::string fasta = ">Good\nACGT\n>" + bad + "\nACGT\n>Also bad\nACGT\n";
    const std::string path = dir.write("aln", fasta);
    const RunFailure failure = failureOf([&] { getTaxonListFromAlnFile(path, "FASTA", "dna"); });
    const bool describes = bad[0] != ' ' && bad.find(' ') != std::string::npos;
    std::string expected = "Error: the sequence name \"" + bad + (describes ? description : tail);
    expected.replace(expected.find(" X "), 3, " " + path + " ");
    if (describes)
      expected.replace(expected.find("'X'"), 3, "'" + path + "'");
    EXPECT_EQ(failure.what(), expected);
  }
  // Extended PHYLIP keeps a single blank inside a name: refused as well.
  const std::string path = dir.write("aln", "2 4\nHomo sapiens  ACGT\nPan  ACGT\n");
  const RunFailure failure =
      failureOf([&] { getTaxonListFromAlnFile(path, "PHYLIP_SEQ", "protein"); });
  // A PHYLIP name has no description: the message is that of other names.
  std::string expected = "Error: the sequence name \"Homo sapiens" + tail;
  expected.replace(expected.find(" X "), 3, " " + path + " ");
  EXPECT_EQ(failure.what(), expected);
  // Names with other punctuation are fine.
  EXPECT_EQ(getTaxonListFromAlnFile(dir.write("ok", ">E.coli_K-12|x/y\nACGT\n"), "FASTA", "dna"),
            std::vector<std::string>{"E.coli_K-12|x/y"});
}

// Bio++'s alphabets index a table with a signed char: a byte above 0x7f read
// as a state reads outside the table. Such a byte in a sequence is refused
// first, wherever it lies in the file; in a name it is read as it stands.
TEST(GetTaxonListFromAlnFile, RefusesBytesAboveAsciiInTheSequencesBeforeReadingThem) {
  TempDir dir;
  struct Case {
    std::string format;
    std::string text;
    std::string sequence;
    std::string site;
    std::string byte;
  };
  const std::vector<Case> cases = {
      {"PHYLIP_INTER", "2 1\nA  \xff\nB  A\n", "A", "1", "0xFF"},
      {"PHYLIP_SEQ", "2 1\nA  \xff\nB  A\n", "A", "1", "0xFF"},
      {"FASTA", ">A\n\xff\n>B\nA\n", "A", "1", "0xFF"},
      // An accented letter, a non-breaking space (UTF-8): the first byte is named.
      {"FASTA", kFasta.substr(0, kFasta.size() - 3) + "\xc3\xa9T\n", "Mid_name", "11", "0xC3"},
      {"PHYLIP_INTER", kPhylipInterleaved.substr(0, kPhylipInterleaved.size() - 3) + "\xc2\xa0T\n",
       "Mid_name", "11", "0xC2"},
      {"PHYLIP_SEQ", "3 12\nZeta  ACGTACGTAC\nG\x80\nalpha  ACGTTCGTACGA\nMid  AC--ACGTA-GT\n",
       "Zeta", "12", "0x80"},
      // Blanks inside a row are not sites.
      {"PHYLIP_INTER", "2 4\nA  AC GT\nB  AC G\xe9\n", "B", "4", "0xE9"},
      // The first bad byte of the first sequence that holds one.
      {"PHYLIP_INTER", "2 4\nA  AC\nB  A\xff\n\n\xfeT\nGT\n", "A", "3", "0xFE"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("aln", c.text);
    const std::string message = "Error: the sequence \"" + c.sequence +
                                "\" of the alignment file " + path + " holds the byte " + c.byte +
                                " at site " + c.site +
                                ", which is no ASCII character: sequences hold only ASCII "
                                "letters and signs such as - and ?. Please replace it.";
    for (const std::string type : {"protein", "dna"}) {
      const RunFailure failure = failureOf([&] { getTaxonListFromAlnFile(path, c.format, type); });
      EXPECT_EQ(failure.what(), message) << c.format << " " << type;
      EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err);
    }
    // The other readers of alignment files refuse it the same way, and write
    // nothing.
    const std::string out = (dir.path() / "out").string();
    const std::string subFormat = c.format == "PHYLIP_INTER" ? "PHYLIP" : c.format;
    EXPECT_EQ(failureOf([&] { writeSubAln(path, out, {"A"}, "dna", subFormat); }).what(), message)
        << c.format;
    if (c.format == "FASTA") {
      EXPECT_EQ(failureOf([&] { fastaToPhylip(path, out, "dna"); }).what(), message);
    }
    EXPECT_FALSE(std::filesystem::exists(out)) << c.format;
  }
}

TEST(GetTaxonListFromAlnFile, ReadsNamesThatHoldBytesAboveAscii) {
  TempDir dir;
  const std::string name =
      "Esp\xc3\xa8"
      "ce_\xff";
  const std::pair<std::string, std::string> files[] = {
      {"FASTA", ">" + name + "\nACGT\n>B\nACGT\n"},
      {"PHYLIP_SEQ", "2 4\n" + name + "  AC\nGT\nB  ACGT\n"},
      {"PHYLIP_INTER", "2 4\n" + name + "  AC\nB  AC\n\nGT\nGT\n"},
  };
  for (const auto& file : files)
    EXPECT_EQ(getTaxonListFromAlnFile(dir.write("aln", file.second), file.first, "dna"),
              (std::vector<std::string>{name, "B"}))
        << file.first;
}

// A name given twice is read twice, for the run's own check of repeated names.
TEST(GetTaxonListFromAlnFile, ReadsANameGivenTwiceTwice) {
  TempDir dir;
  const std::pair<std::string, std::string> files[] = {
      {"FASTA", ">A\nACGT\n>B\nACGT\n>A\nACGA\n"},
      {"PHYLIP_SEQ", "3 4\nA  ACGT\nB  ACGT\nA  ACGA\n"},
      {"PHYLIP_INTER", "3 4\nA  AC\nB  AC\nA  AC\n\nGT\nGT\nGA\n"},
  };
  for (const auto& file : files) {
    const AlignmentOverview overview =
        readAlignmentOverview(dir.write("aln", file.second), file.first, "protein");
    EXPECT_EQ(overview.names, (std::vector<std::string>{"A", "B", "A"})) << file.first;
    EXPECT_EQ(overview.characters.residues, 12u) << file.first;
    EXPECT_EQ(overview.characters.nucleotides, 12u) << file.first;
  }
}

// A text of the other format than aln.type says is refused in words that name
// aln.type, rather than read as holding no sequence.
TEST(GetTaxonListFromAlnFile, RefusesATextOfTheOtherFormatNamingAlnType) {
  TempDir dir;
  struct Case {
    std::string format;
    std::string text;
    std::string message;  // after the file path
  };
  const std::string asFasta = " looks like FASTA (it starts with '>'), but aln.type is ";
  const std::string asPhylip =
      " looks like PHYLIP (its header \"3 12\" gives the numbers of sequences and sites), but "
      "aln.type is FASTA: give aln.type=PHYLIP_INTER (interleaved) or aln.type=PHYLIP_SEQ "
      "(sequential).";
  const std::vector<Case> cases = {
      {"PHYLIP_INTER", kFasta, asFasta + "PHYLIP_INTER: give aln.type=FASTA."},
      {"PHYLIP_SEQ", "\n  \n" + kFasta, asFasta + "PHYLIP_SEQ: give aln.type=FASTA."},
      {"FASTA", kPhylipInterleaved, asPhylip},
      {"FASTA", "\n" + kPhylipSequential, asPhylip},
      // Without a header of two counts, a FASTA file without a sequence is only that.
      {"FASTA", "3\nZeta  ACGT\n", " holds no sequence."},
      {"FASTA", "Zeta  ACGT\n", " holds no sequence."},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("aln", c.text);
    const RunFailure failure = failureOf([&] { getTaxonListFromAlnFile(path, c.format, "dna"); });
    EXPECT_EQ(failure.what(), "Error: the alignment file " + path + c.message) << c.text;
  }
}

TEST(FastaToPhylip, WritesTheWholeAlignmentAsInterleavedPhylipReplacingTheFile) {
  TempDir dir;
  const std::string row1(100, 'A');
  const std::string row2(100, 'C');
  const std::string fasta = ">Zeta\n" + row1 + "GGTT\n>alpha\n" + row2 + "\nGG-T\n>Mid_name\n" +
                            std::string(50, '-') + std::string(50, 'T') + "----";
  const std::string fastaPath = dir.write("aln.fa", fasta);
  const std::string phylipPath = dir.write("aln.fa.phy", "an older file that must go\n");
  fastaToPhylip(fastaPath, phylipPath, "protein");
  const std::string expected =
      "3 104\n"
      "Zeta      " +
      row1 +
      "\n"
      "alpha     " +
      row2 +
      "\n"
      "Mid_name  " +
      std::string(50, '-') + std::string(50, 'T') +
      "\n"
      "\n"
      "GGTT\n"
      "GG-T\n"
      "----\n"
      "\n";
  EXPECT_EQ(readFile(phylipPath), expected);
  // The written file reads back with the same names.
  EXPECT_EQ(getTaxonListFromAlnFile(phylipPath, "PHYLIP_INTER", "dna"),
            (std::vector<std::string>{"Zeta", "alpha", "Mid_name"}));
}

TEST(FastaToPhylip, RefusesBadTypeAndUnequalLengths) {
  TempDir dir;
  const std::string fastaPath = dir.write("aln.fa", ">A\nACGT\n>B\nACGT\n>C\nACG\n");
  const std::string phylipPath = (dir.path() / "aln.phy").string();
  EXPECT_THROW(fastaToPhylip(fastaPath, phylipPath, "DNA"), bpp::AlphabetException);
  // The names of the file are read before any length is compared; the
  // conversion refuses as well.
  for (const auto& action : std::vector<std::function<void()>>{
           [&] { getTaxonListFromAlnFile(fastaPath, "FASTA", "dna"); },
           [&] { fastaToPhylip(fastaPath, phylipPath, "dna"); }}) {
    const RunFailure failure = failureOf(action);
    EXPECT_EQ(failure.what(), "Error: the sequence \"C\" of the alignment file " + fastaPath +
                                  " has 3 sites, but the first sequence, \"A\", has 4: all the "
                                  "sequences of an alignment have the same length.");
    EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err);
  }
  // A PHYLIP file whose sequences differ in length is refused by Bio++'s
  // reader, in a message that names the file.
  const std::string unequal = dir.write("unequal.phy", "2 4\nA  ACGT\nB  ACG\n");
  const RunFailure failure =
      failureOf([&] { getTaxonListFromAlnFile(unequal, "PHYLIP_SEQ", "dna"); });
  EXPECT_EQ(failure.what(), "Error: the alignment file " + unequal +
                                " cannot be read: SequenceException: "
                                "VectorSiteContainer::addSequence. Sequence has not the "
                                "appropriate length: 3, should be 4.(B)");
  EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err);
  EXPECT_FALSE(std::filesystem::exists(phylipPath));
}

// Four sequences: column 3 is a gap everywhere; columns 2 and 6 are gaps in B
// and C but hold residues in A or D.
const std::string kGappyFasta =
    ">A\nAC-GT-\n"
    ">B\nA--GT-\n"
    ">C\nA--GC-\n"
    ">D\nAC-GTT\n";

TEST(WriteSubAln, KeepsTheNamedSequencesInFileOrderAndDropsTheirGapOnlyColumns) {
  TempDir dir;
  const std::string fastaPath = dir.write("aln.fa", kGappyFasta);
  const std::string out = (dir.path() / "sub").string();

  // Kept names in any order, repeated, or absent from the file.
  writeSubAln(fastaPath, out, {"C", "Nowhere", "B", "C"}, "dna", "FASTA");
  EXPECT_EQ(readFile(out), ">B\nAGT\n>C\nAGC\n");

  // Every name kept: only the column that is a gap everywhere goes.
  writeSubAln(fastaPath, out, {"D", "C", "B", "A"}, "protein", "FASTA");
  EXPECT_EQ(readFile(out), ">A\nACGT-\n>B\nA-GT-\n>C\nA-GC-\n>D\nACGTT\n");

  // Interleaved PHYLIP in and out.
  const std::string phylipPath =
      dir.write("aln.phy", "4 6\nA  AC-GT-\nB  A--GT-\nC  A--GC-\nD  AC-GTT");
  writeSubAln(phylipPath, out, {"A", "C"}, "dna", "PHYLIP");
  EXPECT_EQ(readFile(out), "2 4\nA  ACGT\nC  A-GC\n\n");
}

TEST(WriteSubAln, ReadsSequentialPhylipAsSuchAndWritesItInterleaved) {
  TempDir dir;
  // Sequences wrapped over two lines, which an interleaved reader misreads.
  const std::string sequentialPath =
      dir.write("aln.phy", "4 6\nA  AC-\nGT-\nB  A--\nGT-\nC  A--\nGC-\nD  AC-\nGTT\n");
  const std::string out = dir.write("sub", "an older file\n");
  writeSubAln(sequentialPath, out, {"C", "A"}, "protein", "PHYLIP_SEQ");
  EXPECT_EQ(readFile(out), "2 4\nA  ACGT\nC  A-GC\n\n");
  EXPECT_EQ(getTaxonListFromAlnFile(out, "PHYLIP_INTER", "dna"),
            (std::vector<std::string>{"A", "C"}));
  writeSubAlnRM(sequentialPath, out, {"A", "D"}, "dna", "PHYLIP_SEQ");
  EXPECT_EQ(readFile(out), "2 3\nB  AGT\nC  AGC\n\n");

  // Longer sequences come out as interleaved blocks of 100 sites.
  const std::string longA(150, 'A'), longC(150, 'C');
  const std::string longPath = dir.write("long.phy", "2 150\nA  " + longA.substr(0, 70) + "\n" +
                                                         longA.substr(70) + "\nC  " + longC + "\n");
  writeSubAln(longPath, out, {"A", "C"}, "dna", "PHYLIP_SEQ");
  EXPECT_EQ(readFile(out), "2 150\nA  " + longA.substr(0, 100) + "\nC  " + longC.substr(0, 100) +
                               "\n\n" + longA.substr(100) + "\n" + longC.substr(100) + "\n\n");
}

TEST(WriteSubAln, RefusesOtherFormatNamesOnStandardErrorWithoutTouchingTheOutput) {
  TempDir dir;
  const std::string phylipPath = dir.write("aln.phy", "2 4\nA  ACGT\nB  AC-T\n");
  const std::string out = (dir.path() / "sub").string();
  for (const std::string format : {"PHYLIP_INTER", "phylip", "phylip_seq", "fasta", ""}) {
    const RunFailure failure =
        failureOf([&] { writeSubAln(phylipPath, out, {"A"}, "dna", format); });
    EXPECT_EQ(failure.what(), "PhyloUtilities::writeSubAln : the file format " + format +
                                  " is not recognized. Please use FASTA or PHYLIP (interleaved)");
    EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err);
    EXPECT_EQ(failure.getStatus(), -1);
    const RunFailure removing =
        failureOf([&] { writeSubAlnRM(phylipPath, out, {"A"}, "dna", format); });
    EXPECT_STREQ(removing.what(), failure.what());
    EXPECT_EQ(removing.getStream(), RunFailure::Stream::Err);
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  // The sequence type is checked first, even with a bad format.
  EXPECT_THROW(writeSubAln(phylipPath, out, {"A"}, "Dna", "phylip"), bpp::AlphabetException);
  EXPECT_THROW(writeSubAlnRM(phylipPath, out, {"A"}, "Dna", "phylip"), bpp::AlphabetException);
  // A refused alignment leaves an existing output as it was.
  const std::string kept = dir.write("kept", "unchanged\n");
  const std::string badPath = dir.write("bad.phy", "3 4\nA  ACGT\nB  AC-T\nC D  ACGT\n");
  EXPECT_THROW(writeSubAln(badPath, kept, {"A"}, "dna", "PHYLIP"), RunFailure);
  EXPECT_EQ(readFile(kept), "unchanged\n");
}

TEST(WriteSubAlnRM, RemovesTheNamedSequences) {
  TempDir dir;
  const std::string fastaPath = dir.write("aln.fa", kGappyFasta);
  const std::string out = dir.write("sub", "an older file\n");
  writeSubAlnRM(fastaPath, out, {"D", "A"}, "dna", "FASTA");
  EXPECT_EQ(readFile(out), ">B\nAGT\n>C\nAGC\n");
  // Every name to remove must be in the file.
  EXPECT_THROW(writeSubAlnRM(fastaPath, out, {"Nowhere"}, "dna", "FASTA"), bpp::Exception);
}

TEST(PopAln, RemovesFromTheGivenContainerAndReturnsTheRestWithoutGapOnlyColumns) {
  const bpp::DefaultAlphabet alphabet;
  bpp::VectorSequenceContainer container(&alphabet);
  container.addSequence(bpp::BasicSequence("A", "AC-GT-", &alphabet));
  container.addSequence(bpp::BasicSequence("B", "A--GT-", &alphabet));
  container.addSequence(bpp::BasicSequence("C", "A-CG--", &alphabet));
  const std::unique_ptr<bpp::SiteContainer> rest = popAln(container, {"A"});
  EXPECT_EQ(container.getSequencesNames(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(rest->getSequencesNames(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(rest->toString("B"), "A-GT");
  EXPECT_EQ(rest->toString("C"), "ACG-");

  bpp::VectorSequenceContainer unequal(&alphabet);
  unequal.addSequence(bpp::BasicSequence("A", "ACGT", &alphabet));
  unequal.addSequence(bpp::BasicSequence("B", "ACG", &alphabet));
  EXPECT_THROW(popAln(unequal, {}), bpp::Exception);
}

}  // namespace
