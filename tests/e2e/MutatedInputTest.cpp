// Runs the built program on a few hundred mutated copies of small inputs (an
// alignment in each format, the reference tree, the gene tree), drawn from a
// fixed seed: bytes changed, inserted (bytes above 0x7f, NUL, parentheses,
// digits, '>', blanks, line ends) or deleted, files cut short, numbers
// rewritten. Whatever the mutant, the run must end with status 0 or 255,
// without a signal or a sanitizer report, leave its inputs as they were and,
// when it refuses them, write nothing. The gene tree is given and has the
// reference's topology, so most runs end before RAxML; a mutant whose trees
// differ reaches the empty stub RAxML, and what that leaves is not this
// test's matter. The mutants are split into shards, run as separate tests.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "e2e/TarnvelRunFixture.h"

namespace {

using tarnvel_test::ProcessResult;

const std::string REFERENCE = "((A:0.1,B:0.2):0.3,(C:0.4,(D:0.5,E:0.6):0.7):0.8);\n";
const std::string GENE_TREE = "((A:0.1,B:0.2)90:0.3,((E:0.6,D:0.5)85:0.7,C:0.4)95:0.8);\n";
const std::string INTERLEAVED =
    "5 12\nA  ACGTAC\nB  ACGTTC\nC  AC--AC\nD  ACGAAC\nE  ACGAAT\n\n"
    "GTACGT\nGTACGA\nGTA-GT\nGTACGT\nGTAC-T\n";
const std::string SEQUENTIAL =
    "5 12\nA  ACGTACGT\nACGT\nB  ACGTTCGTACGA\nC  AC--AC\nGTA-GT\nD  ACGAACGTACGT\n"
    "E  ACGAATGTAC-T\n";
const std::string FASTA =
    ">A\nACGTAC\nGTACGT\n>B\nACGTTCGTACGA\n>C\nAC--ACGTA-GT\n>D\nACGAAC\nGTACGT\n"
    ">E\nACGAATGTAC-T\n";

const int SHARDS = 10;
const int MUTANTS = 300;
const unsigned SEED = 20240611;

enum class Target { Interleaved, Sequential, Fasta, Reference, GeneTree };

struct Mutant {
  Target target;
  std::string text;
  bool protein = false;
};

const char* targetName(Target target) {
  switch (target) {
    case Target::Interleaved:
      return "interleaved PHYLIP";
    case Target::Sequential:
      return "sequential PHYLIP";
    case Target::Fasta:
      return "FASTA";
    case Target::Reference:
      return "reference tree";
    case Target::GeneTree:
      return "gene tree";
  }
  return "";
}

// The mutants of the whole test, the same on every machine: only the raw
// numbers of the standard Mersenne twister are used.
class Mutator {
 public:
  explicit Mutator(unsigned seed) : random_(seed) {}

  Mutant next() {
    static const Target targets[] = {Target::Interleaved, Target::Sequential, Target::Fasta,
                                     Target::Reference, Target::GeneTree};
    Mutant mutant;
    mutant.target = targets[draw(5)];
    mutant.text = original(mutant.target);
    mutant.protein = draw(2) == 0;
    for (unsigned edits = 1 + draw(3); edits > 0; --edits)
      edit(mutant.text);
    return mutant;
  }

  static const std::string& original(Target target) {
    switch (target) {
      case Target::Interleaved:
        return INTERLEAVED;
      case Target::Sequential:
        return SEQUENTIAL;
      case Target::Fasta:
        return FASTA;
      case Target::Reference:
        return REFERENCE;
      case Target::GeneTree:
        break;
    }
    return GENE_TREE;
  }

 private:
  unsigned draw(unsigned n) { return static_cast<unsigned>(random_() % n); }

  std::size_t place(const std::string& text) {
    return draw(static_cast<unsigned>(text.size()) + 1);
  }

  void edit(std::string& text) {
    static const std::string pieces[] = {
        "\xc3\xa9", "\xc2\xa0", std::string(1, '\0'), "(", ")", ">", " ", "\t", "\n", ",", ":",
        ";",        "  ",       "\xef\xbb\xbf"};
    switch (draw(6)) {
      case 0:  // a byte changed to any byte
        if (!text.empty())
          text[draw(static_cast<unsigned>(text.size()))] = static_cast<char>(draw(256));
        break;
      case 1:  // a byte above 0x7f inserted
        text.insert(place(text), 1, static_cast<char>(0x80 + draw(128)));
        break;
      case 2:  // a piece of text, a digit inserted
        if (draw(4) == 0)
          text.insert(place(text), 1, static_cast<char>('0' + draw(10)));
        else
          text.insert(place(text), pieces[draw(sizeof pieces / sizeof *pieces)]);
        break;
      case 3:  // bytes deleted
        if (!text.empty())
          text.erase(draw(static_cast<unsigned>(text.size())), 1 + draw(4));
        break;
      case 4:  // the text cut short
        text.resize(place(text));
        break;
      default:  // a number rewritten
        rewriteNumber(text);
        break;
    }
  }

  // Replaces a run of digits and points (a count, a length, a support).
  void rewriteNumber(std::string& text) {
    static const std::string numbers[] = {
        "-8", "8.0", "99999999999999999999", "0", "1e999", "nan", "-0.5", "", "150", "2"};
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (std::isdigit(static_cast<unsigned char>(text[i])) &&
          (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1]))))
        starts.push_back(i);
    if (starts.empty())
      return;
    const std::size_t start = starts[draw(static_cast<unsigned>(starts.size()))];
    std::size_t end = start;
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
      ++end;
    text.replace(start, end - start, numbers[draw(sizeof numbers / sizeof *numbers)]);
  }

  std::mt19937 random_;
};

std::string printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\n' || (byte >= 0x20 && byte < 0x7f && c != '\\')) {
      shown += c;
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      shown += code;
    }
  }
  return shown;
}

class MutatedInputRun : public tarnvel_test::TarnvelRun, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    dir_.write("defaults.params", tarnvel_test::ALL_DEFAULTS);
    writeStubRaxml();
  }

  // Runs one mutant in the fixture's folder and removes what it added.
  void runMutant(int index, const Mutant& mutant) {
    const bool isAlignment = mutant.target == Target::Interleaved ||
                             mutant.target == Target::Sequential || mutant.target == Target::Fasta;
    dir_.write("ref.nwk", mutant.target == Target::Reference ? mutant.text : REFERENCE);
    dir_.write("gene.nwk", mutant.target == Target::GeneTree ? mutant.text : GENE_TREE);
    dir_.write("aln.phy", isAlignment ? mutant.text : INTERLEAVED);
    const char* format = mutant.target == Target::Sequential ? "PHYLIP_SEQ"
                         : mutant.target == Target::Fasta    ? "FASTA"
                                                             : "PHYLIP_INTER";
    const std::map<std::string, std::string> before = tarnvel_test::folderSnapshot(dir_.path());
    const ProcessResult r = runRaw({"param=defaults.params", "input.tree.file=ref.nwk",
                                    "aln.file=aln.phy", std::string("aln.type=") + format,
                                    mutant.protein ? "sequence.type=protein" : "sequence.type=dna",
                                    "raxml.path=raxml", "genetree.file=gene.nwk"});
    const std::map<std::string, std::string> after = tarnvel_test::folderSnapshot(dir_.path());

    const std::string context =
        "mutant " + std::to_string(index) + " of the " + targetName(mutant.target) +
        (mutant.protein ? " (protein)" : " (dna)") + ":\n" + printable(mutant.text) + "\nstatus " +
        std::to_string(r.status) + "\nstandard error:\n" + printable(r.err.substr(0, 2000));
    EXPECT_TRUE(r.status == 0 || r.status == 255) << context;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << context;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << context;
    std::vector<std::string> added;
    for (const auto& entry : after)
      if (before.count(entry.first) == 0)
        added.push_back(entry.first);
    for (const auto& entry : before) {
      const auto found = after.find(entry.first);
      EXPECT_TRUE(found != after.end() && found->second == entry.second)
          << entry.first << " changed; " << context;
    }
    const bool reachedRaxml = r.out.find("System call to RAxML") != std::string::npos;
    if (r.status == 255 && !reachedRaxml) {
      EXPECT_EQ(added, std::vector<std::string>()) << context;
      ++refused_;
    } else if (r.status == 0) {
      ++accepted_;
    }
    for (const std::string& name : added)
      std::filesystem::remove_all(dir_.path() / name);
  }

  int refused_ = 0;
  int accepted_ = 0;
};

TEST_P(MutatedInputRun, EndsWithStatus0Or255AndWritesNothingWhenItRefuses) {
  // The inputs as they are run whole: the mutants start from sound inputs.
  runMutant(-1, Mutant{Target::Interleaved, INTERLEAVED, false});
  ASSERT_EQ(accepted_, 1) << "the unmutated inputs were refused";
  Mutator mutator(SEED);
  int run = 0;
  for (int index = 0; index < MUTANTS; ++index) {
    const Mutant mutant = mutator.next();
    if (index % SHARDS != GetParam())
      continue;
    runMutant(index, mutant);
    ++run;
  }
  EXPECT_EQ(run, MUTANTS / SHARDS);
  EXPECT_GT(refused_, 0);
}

INSTANTIATE_TEST_SUITE_P(Shard, MutatedInputRun, testing::Range(0, SHARDS));

}  // namespace
