/*
 * Tests how alignment characters are counted and which of them RAxML and IQ-TREE read as DNA. It
 * also covers the protein warning, the first unreadable character and the refusal text that names
 * it. Each program's DNA alphabet is written out as a string and compared against every byte. A
 * fixture then runs the installed programs on small PHYLIP files to check those strings against
 * the programs themselves, and these runs are skipped when a binary is absent.
 */
#include "model/AlignmentComposition.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>

#include "e2e/ProcessRunner.h"

namespace {

using tarnvel::CharacterCounts;
using tarnvel::CharacterPlace;
using tarnvel::countCharacters;
using tarnvel::DnaReader;
using tarnvel::looksLikeNucleotides;
using tarnvel::readsAsDna;

TEST(CountCharacters, GapsAndUnknownMarksAreNoResidues) {
  const CharacterCounts counts = countCharacters({"ACGT-", "acgtun", "..??", "MKLV", "NnXx"});
  EXPECT_EQ(counts.residues, 4u + 6u + 0u + 4u + 4u);
  EXPECT_EQ(counts.nucleotides, 4u + 6u + 0u + 0u + 2u);
  EXPECT_EQ(countCharacters({}).residues, 0u);
}

// The bound is inclusive: 90 of 100 residues being nucleotides gives true, 89 gives false. An
// alignment with no residue, only gaps or nothing, gives false rather than dividing by zero.
TEST(LooksLikeNucleotides, FromNinetyPercentOfTheResidues) {
  const struct {
    std::string sequence;
    bool nucleotides;
  } cases[] = {
      {"ACGTACGTAC", true},   // all
      {"ACGTACGTAM", true},   // 9 of 10
      {"ACGTACGTMM", false},  // 8 of 10
      {std::string(89, 'A') + std::string(11, 'L'), false},
      {std::string(90, 'A') + std::string(10, 'L'), true},
      {"MKVLAAGWTR", false},  // a protein
      {"----", false},        // no residue at all
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(looksLikeNucleotides(countCharacters({c.sequence})), c.nucleotides) << c.sequence;
}

TEST(NucleotideWarning, NamesTheShareTheFileAndTheParameter) {
  // 19 A and one L give 19 of 20 nucleotide residues, the 95% that the text prints.
  EXPECT_EQ(tarnvel::nucleotideWarning("aln.phy", countCharacters({std::string(19, 'A') + "L"})),
            "Warning: 95% of the characters of the alignment aln.phy are A, C, G, T, U or N, but "
            "sequence.type is protein: it is analysed as protein. If it holds nucleotides, set "
            "sequence.type=dna.");
}

// What each program reads in a DNA alignment, written out in full (see
// readsAsDna): every byte is compared, so that a character added to or
// dropped from either alphabet shows here.
const char* const RAXML_DNA = "ACGTURYMKSWBDHVNXO?-acgturymkswbdhvnxo";
// The two alphabets differ only in marks: RAxML reads O and o, while IQ-TREE reads '.' and '~'
// instead.
const char* const IQTREE_DNA = "ACGTURYMKSWBDHVNX?-.~acgturymkswbdhvnx";

TEST(ReadsAsDna, EveryByteAsEachProgramReadsIt) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    // The NUL test is needed because strchr finds the terminating NUL, which would otherwise count
    // byte 0 as accepted.
    EXPECT_EQ(readsAsDna(DnaReader::Raxml, c), c != '\0' && std::strchr(RAXML_DNA, c) != nullptr)
        << "RAxML, byte " << byte;
    EXPECT_EQ(readsAsDna(DnaReader::Iqtree, c),
              c != '\0' && std::strchr(IQTREE_DNA, c) != nullptr)
        << "IQ-TREE, byte " << byte;
  }
}

TEST(FirstCharacterNotReadAsDna, FirstInFileOrderForEachProgram) {
  // Sites are zero-based. RAxML stops at the '.' of sequence 1, site 2, which IQ-TREE reads, so
  // IQ-TREE goes on to the 'O' at site 5. The 'E' of sequence 2 is never reached because the
  // search keeps file order.
  const std::vector<std::string> sequences = {"ACGT-?N", "AC.TAOG", "ACGTAEG", "MKLVW"};
  const auto raxml = tarnvel::firstCharacterNotReadAsDna(sequences, DnaReader::Raxml);
  ASSERT_TRUE(raxml.has_value());
  EXPECT_EQ(raxml->sequence, 1u);
  EXPECT_EQ(raxml->site, 2u);
  EXPECT_EQ(raxml->character, '.');
  const auto iqtree = tarnvel::firstCharacterNotReadAsDna(sequences, DnaReader::Iqtree);
  ASSERT_TRUE(iqtree.has_value());
  EXPECT_EQ(iqtree->sequence, 1u);
  EXPECT_EQ(iqtree->site, 5u);
  EXPECT_EQ(iqtree->character, 'O');
  for (const DnaReader reader : {DnaReader::Raxml, DnaReader::Iqtree}) {
    EXPECT_FALSE(tarnvel::firstCharacterNotReadAsDna({"ACGTURYMKSWBDHVNX?-", "acgtn", ""}, reader)
                     .has_value());
    EXPECT_FALSE(tarnvel::firstCharacterNotReadAsDna({}, reader).has_value());
    // For both programs "MKLVW" fails at L, site 2, since M and K are ambiguity codes.
    const auto protein = tarnvel::firstCharacterNotReadAsDna({"ACGT", "MKLVW"}, reader);
    ASSERT_TRUE(protein.has_value());
    EXPECT_EQ(protein->sequence, 1u);
    EXPECT_EQ(protein->site, 2u);  // M and K are ambiguity codes
    EXPECT_EQ(protein->character, 'L');
  }
}

TEST(NonDnaCharacterRefusal, NamesThePlaceTheProgramsAndTheCharactersTheRunReads) {
  const std::string end =
      ", in either case). If the alignment holds proteins, set sequence.type=protein.";
  const std::string both = "A C G T U R Y M K S W B D H V N X ? -";
  // Sites print one-based, so site 2 becomes site 3. The listed alphabet holds O only when RAxML
  // alone reads, and appends '.' when IQ-TREE alone reads. With both readers, a '.' names only
  // RAxML, because IQ-TREE reads it. A non-printable byte is given in hex.
  const struct {
    CharacterPlace place;
    std::vector<DnaReader> readers;
    std::string text;  // after "... holds "
  } cases[] = {
      {{0, 2, 'E'}, {DnaReader::Raxml},
       "the character 'E' at site 3, which RAxML cannot read as DNA (sequence.type=dna): a DNA "
       "alignment holds only nucleotides, IUPAC ambiguity codes, gaps and unknowns (here A C G T "
       "U R Y M K S W B D H V N O X ? -"},
      {{0, 0, 'O'}, {DnaReader::Iqtree},
       "the character 'O' at site 1, which IQ-TREE (run by tf) cannot read as DNA "
       "(sequence.type=dna): a DNA alignment holds only nucleotides, IUPAC ambiguity codes, gaps "
       "and unknowns (here " +
           both + " ."},
      {{0, 9, 'E'}, {DnaReader::Raxml, DnaReader::Iqtree},
       "the character 'E' at site 10, which RAxML and IQ-TREE (run by tf) cannot read as DNA "
       "(sequence.type=dna): a DNA alignment holds only nucleotides, IUPAC ambiguity codes, gaps "
       "and unknowns (here " +
           both},
      {{0, 0, '.'}, {DnaReader::Raxml, DnaReader::Iqtree},
       "the character '.' at site 1, which RAxML cannot read as DNA (sequence.type=dna): a DNA "
       "alignment holds only nucleotides, IUPAC ambiguity codes, gaps and unknowns (here " +
           both},
      {{0, 0, '\x0b'}, {DnaReader::Raxml},
       "the byte 0x0B at site 1, which RAxML cannot read as DNA (sequence.type=dna): a DNA "
       "alignment holds only nucleotides, IUPAC ambiguity codes, gaps and unknowns (here A C G T "
       "U R Y M K S W B D H V N O X ? -"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tarnvel::nonDnaCharacterRefusal("aln.phy", "A", c.place, c.readers),
              "Error: the sequence \"A\" of the alignment file aln.phy holds " + c.text + end)
        << c.text;
}

// The alphabets above, checked against the programs themselves on characters
// on both sides of each line: a small DNA alignment holding the character is
// given to RAxML (parsimony starting tree only) and to IQ-TREE (-st DNA, the
// likelihood of a fixed tree).
class RealDnaReaders : public ::testing::Test {
 protected:
  // Writes the alignment, its third site of the first sequence `c`.
  static void writeAlignment(const tarnvel_test::TempDir& dir, char c) {
    // The first sequence is "AC" + c + "TACGTAC", ten sites with c at site 3, which is why RAxML's
    // message is expected at site 3 of sequence 1.
    dir.write("x.phy", std::string("4 10\nA  AC") + c +
                           "TACGTAC\nB  ACGTTCGAAC\nC  ACTTACGAAG\nD  ACGAACTTAC\n");
  }
};

// The characters tried: nucleotides, ambiguity codes, unknowns and gaps of
// both cases, the marks on which the two programs differ, and amino-acid
// letters, a digit and signs that neither reads.
const std::string TRIED = "AaTtUuRrNnXx?-Oo.~EeJjLlZz0*";

TEST_F(RealDnaReaders, RAxMLReadsWhatTheCheckAccepts) {
  if (!std::filesystem::exists("/usr/bin/raxmlHPC"))
    GTEST_SKIP() << "/usr/bin/raxmlHPC is not installed";
  for (const char c : TRIED) {
    // A fresh directory per character keeps one run's outputs from meeting the next.
    const tarnvel_test::TempDir dir;
    writeAlignment(dir, c);
    // -y stops after the parsimony starting tree, so the run only has to parse the alignment.
    const tarnvel_test::ProcessResult r =
        tarnvel_test::runProcess("/usr/bin/raxmlHPC",
                                 {"-T", "2", "-m", "GTRGAMMA", "-p", "1", "-s", "x.phy", "-n",
                                  "t", "-w", dir.path().string(), "-y"},
                                 dir.path());
    if (readsAsDna(DnaReader::Raxml, c)) {
      EXPECT_EQ(r.status, 0) << c << "\n" << r.out << r.err;
    } else {
      EXPECT_NE(r.status, 0) << c;
      // RAxML names a refused base in upper case, so the expected text upper-cases c. A lower-case
      // 'e' is reported as E.
      EXPECT_NE(r.out.find(std::string("Bad base (") +
                           static_cast<char>(std::toupper(static_cast<unsigned char>(c))) +
                           ") at site 3 of sequence 1"),
                std::string::npos)
          << c << "\n" << r.out << r.err;
    }
  }
}

TEST_F(RealDnaReaders, IQTREEReadsWhatTheCheckAccepts) {
  if (!std::filesystem::exists("/usr/bin/iqtree2"))
    GTEST_SKIP() << "/usr/bin/iqtree2 is not installed";
  for (const char c : TRIED) {
    const tarnvel_test::TempDir dir;
    writeAlignment(dir, c);
    // The fixed tree names the four sequences, so with -te IQ-TREE only evaluates its likelihood
    // on the alignment.
    dir.write("t.nwk", "((A,B),(C,D));\n");
    const tarnvel_test::ProcessResult r = tarnvel_test::runProcess(
        "/usr/bin/iqtree2",
        {"-s", "x.phy", "-st", "DNA", "-m", "JC", "-te", "t.nwk", "-nt", "1", "-seed", "1",
         "-redo", "-quiet", "-pre", "x"},
        dir.path());
    if (readsAsDna(DnaReader::Iqtree, c)) {
      EXPECT_EQ(r.status, 0) << c << "\n" << r.out << r.err;
    } else {
      EXPECT_NE(r.status, 0) << c;
      // IQ-TREE's refusal is looked for on stderr, while RAxML's is looked for on stdout.
      EXPECT_NE(r.err.find("invalid character"), std::string::npos) << c << "\n" << r.out << r.err;
    }
  }
}

}  // namespace
