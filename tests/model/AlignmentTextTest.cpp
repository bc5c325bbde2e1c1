#include <Bpp/Seq/Alphabet/AlphabetExceptions.h>
#include <Bpp/Seq/Alphabet/DefaultAlphabet.h>
#include <Bpp/Seq/Container/VectorSequenceContainer.h>
#include <Bpp/Seq/Container/VectorSiteContainer.h>
#include <Bpp/Seq/Io/Fasta.h>
#include <Bpp/Seq/Io/Phylip.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "model/AlignmentText.h"
#include "model/RunFailure.h"

namespace {

using tarnvel::AlignmentFormat;
using tarnvel::SequenceText;

std::string described(const std::vector<SequenceText>& sequences) {
  std::string text;
  for (const SequenceText& sequence : sequences)
    text += "[" + sequence.name + "|" + sequence.characters + "]";
  return text;
}

TEST(SplitSequences, SplitsEachFormatAsItsBioppReaderDoes) {
  struct Case {
    AlignmentFormat format;
    std::string text;
    std::string sequences;
  };
  const Case cases[] = {
      // FASTA: lines before the first name and lines that start with white
      // space are not read; blanks inside a line are not sites.
      {AlignmentFormat::Fasta, "junk\n>A\nAC GT\n>B x\n\nAC\tG\n T\n>C\n", "[A|ACGT][B x|ACG][C|]"},
      {AlignmentFormat::Fasta, "4 4\nA  ACGT\n", ""},
      // Sequential PHYLIP: the first line is the header, whatever it holds; a
      // line with two blanks names a sequence, others continue it.
      {AlignmentFormat::PhylipSequential, "2 4\n  A  AC G\n\nT\nB  ACGT\n", "[A|ACGT][B|ACGT]"},
      // The reader refuses characters before any name, reading none.
      {AlignmentFormat::PhylipSequential, "\n2 4\nA  ACGT\n", ""},
      {AlignmentFormat::PhylipSequential, "2 4\nA AC\nGT\nB  ACGT\n", ""},
      // Interleaved PHYLIP: the announced number of first-block rows give the
      // names.
      {AlignmentFormat::PhylipInterleaved, "2 4\n\nA  AC\nB  A C\n\n G T\nGT \n",
       "[A|ACGT][B|ACGT]"},
      {AlignmentFormat::PhylipInterleaved, "2 4\n  A  AC\nB  AC\n", "[|AAC][B|AC]"},
      {AlignmentFormat::PhylipInterleaved, "2 4\nA  AC\nB  AC\nC  AC\n\nGT\nGT\nGT\n",
       "[A|ACGT][B|ACGT][|CAC][|GT]"},
      // The reader refuses a blank first line, a header announcing no row and
      // a named row without two blanks, reading no character.
      {AlignmentFormat::PhylipInterleaved, "\n2 4\nA  AC\nB  AC\n", ""},
      {AlignmentFormat::PhylipInterleaved, "x 4\nA  AC\nB  AC\n", ""},
      {AlignmentFormat::PhylipInterleaved, "0 4\nA  AC\nB  AC\n", ""},
      {AlignmentFormat::PhylipInterleaved, "2 4\nA\tAC\nB  AC\n", ""},
      // A count written otherwise may be read as any number: every row is
      // taken as characters.
      {AlignmentFormat::PhylipInterleaved, "-2 4\nA  AC\n", "[|AAC]"},
      {AlignmentFormat::PhylipInterleaved, "2.0 4\nA  AC\nB  AC\n", "[|AAC][|BAC]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(described(tarnvel::splitSequences(c.text, c.format)), c.sequences) << c.text;
}

// Random alignment texts of each format, drawn from a fixed seed: a valid
// file, then a few edits that insert line ends, blanks, names, digits and
// '>' or delete characters.
class AlignmentTexts {
 public:
  explicit AlignmentTexts(unsigned seed) : random_(seed) {}

  std::string next(AlignmentFormat format) {
    std::string text = format == AlignmentFormat::Fasta ? fasta() : phylip(format);
    static const char* const pieces[] = {"A", "C",  "-", "  ",  "\n",    "\n\n", " ",    "\t",
                                         ">", "N1", "S", "2 4", "3 5\n", "\v",   "x y\n"};
    for (unsigned edits = draw(5); edits > 0; --edits) {
      const std::size_t at = draw(static_cast<unsigned>(text.size()) + 1);
      if (draw(2) == 0)
        text.insert(at, pieces[draw(sizeof pieces / sizeof *pieces)]);
      else if (at < text.size())
        text.erase(at, 1 + draw(3));
    }
    if (text.empty() || text.back() != '\n')
      text += '\n';
    return text;
  }

 private:
  unsigned draw(unsigned n) { return static_cast<unsigned>(random_() % n); }

  std::string fasta() {
    std::string text;
    for (unsigned i = 0, n = 1 + draw(4); i < n; ++i) {
      text += ">S" + std::to_string(i) + "\n";
      for (unsigned j = 0, rows = 1 + draw(2); j < rows; ++j)
        text += "ACGT-\n";
    }
    return text;
  }

  std::string phylip(AlignmentFormat format) {
    const unsigned n = 1 + draw(4);
    std::string text = std::to_string(n) + " 10\n";
    for (unsigned block = 0; block < 2; ++block) {
      for (unsigned i = 0; i < n; ++i) {
        if (block == 0 || format == AlignmentFormat::PhylipSequential)
          text += "S" + std::to_string(i) + "  ";
        text += "ACGTA\n";
      }
      if (format == AlignmentFormat::PhylipInterleaved)
        text += "\n";
    }
    return text;
  }

  std::mt19937 random_;
};

// Whether Bio++'s reader of `format`, set as the run sets it, reads the
// character `marker` of `text` as a state.
bool bioppReadsAsState(const std::string& text, AlignmentFormat format, const std::string& marker) {
  const bpp::DefaultAlphabet alphabet;
  std::istringstream in(text);
  try {
    if (format == AlignmentFormat::Fasta) {
      bpp::VectorSequenceContainer sequences(&alphabet);
      bpp::Fasta(100, false, false).appendSequencesFromStream(in, sequences);
    } else {
      bpp::VectorSiteContainer sites(&alphabet);
      bpp::Phylip(true, format == AlignmentFormat::PhylipSequential, 100, false, "  ")
          .appendAlignmentFromStream(in, sites);
    }
  } catch (const bpp::BadCharException& e) {
    return e.getBadChar() == marker;
  } catch (const bpp::Exception&) {
  }
  return false;
}

// A byte above 0x7f is refused only where splitSequences puts it among the
// characters of a sequence, so no other byte may reach Bio++'s alphabet. '#'
// is read by every reader as such a byte is (neither white space, nor '>',
// nor a digit) but is refused by the alphabet with an exception rather than
// a crash: inserted at every place of random texts, it must reach the
// alphabet only where splitSequences saw it.
TEST(SplitSequences, HoldsEveryByteThatBioppReadsAsAState) {
  AlignmentTexts texts(20240611);
  const AlignmentFormat formats[] = {AlignmentFormat::Fasta, AlignmentFormat::PhylipSequential,
                                     AlignmentFormat::PhylipInterleaved};
  std::size_t unseen = 0;
  for (int round = 0; round < 300; ++round) {
    for (const AlignmentFormat format : formats) {
      const std::string text = texts.next(format);
      for (std::size_t at = 0; at <= text.size(); ++at) {
        std::string marked = text;
        marked.insert(at, "#");
        bool seen = false;
        for (const SequenceText& sequence : tarnvel::splitSequences(marked, format))
          seen = seen || sequence.characters.find('#') != std::string::npos;
        if (seen)
          continue;
        ++unseen;
        EXPECT_FALSE(bioppReadsAsState(marked, format, "#")) << marked;
      }
    }
  }
  // The texts hold many places that Bio++ does not read as states.
  EXPECT_GT(unseen, 1000u);
}

TEST(RefuseNonAsciiCharacters, NamesTheSequenceTheSiteAndTheByte) {
  const std::vector<SequenceText> sequences = {
      {"A\xc3\xa9", "ACGT"}, {"B", "AC\x80T"}, {"C", "\xff"}};
  try {
    tarnvel::refuseNonAsciiCharacters("aln.phy", sequences);
    ADD_FAILURE() << "no refusal";
  } catch (const tarnvel::RunFailure& failure) {
    EXPECT_STREQ(failure.what(),
                 "Error: the sequence \"B\" of the alignment file aln.phy holds the byte 0x80 at "
                 "site 3, which is no ASCII character: sequences hold only ASCII letters and "
                 "signs such as - and ?. Please replace it.");
    EXPECT_EQ(failure.getStream(), tarnvel::RunFailure::Stream::Err);
  }
  EXPECT_NO_THROW(tarnvel::refuseNonAsciiCharacters("aln.phy", {{"\xff", "AC\x7f-"}}));
}

}  // namespace
