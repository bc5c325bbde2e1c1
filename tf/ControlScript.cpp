/*
 * Turns the text of a control script into one of three script records, or throws TfFailure.
 * parseControlScript chooses the form from the opening words. A ScriptCursor then walks the text
 * once from the start, matching each fixed piece exactly and taking the file names, the model word
 * and the category count in between. takeModelText reads the model that all forms share;
 * requireFixedModel and the eight-category check narrow it for branch-length fits and topology
 * tests. The cursor holds a reference to the text, so the text must outlive it.
 */
#include "tf/ControlScript.h"

#include <cctype>
#include <string>
#include <utility>

#include "tf/TfFailure.h"

namespace tf {

namespace {

// Upper bound on the rate-category count that takeCount accepts.
const int MAX_RATE_CATEGORIES = 100;
const int TEST_REPLICATES = 10000;

// A literal as it reads in a message: line ends shown as \n.
std::string shown(const std::string& literal) {
  std::string text;
  for (char c : literal)
    text += c == '\n' ? std::string("\\n") : std::string(1, c);
  return "`" + text + "`";
}

// Reads a script from left to right; every failure names the character
// position (from 1) where the text stops matching.
class ScriptCursor {
 public:
  explicit ScriptCursor(const std::string& text) : text_(text) {}

  bool startsWith(const std::string& literal) const {
    return text_.compare(pos_, literal.size(), literal) == 0;
  }

  void expect(const std::string& literal) {
    if (!startsWith(literal))
      fail("expected " + shown(literal));
    pos_ += literal.size();
  }

  // The file name up to the next double quote, which is left for the next piece.
  std::string takeFileName() {
    const size_t end = text_.find('"', pos_);
    if (end == std::string::npos)
      fail("a file name is not closed by a double quote");
    const std::string name = text_.substr(pos_, end - pos_);
    if (name.empty())
      fail("empty file name");
    // The three-character string also includes the NUL byte, which a plain C-string literal would
    // cut off.
    if (name.find_first_of(std::string("\n\r\0", 3)) != std::string::npos)
      fail("a file name holds a line end");
    // The cursor stops on the closing quote, so the next expect must begin with that quote.
    pos_ = end;
    return name;
  }

  // Letters and digits up to the next non-alphanumeric character.
  std::string takeWord() {
    const size_t start = pos_;
    while (pos_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[pos_])))
      ++pos_;
    if (pos_ == start)
      fail("expected a model name");
    return text_.substr(start, pos_ - start);
  }

  // A decimal number from 1 to `max`, without sign or leading zero.
  int takeCount(int max) {
    const size_t start = pos_;
    // Reads at most four digits, so a long run such as 12345 is caught by the trailing-digit test
    // below and std::stoi cannot overflow. For example, "8" gives 8, "100" is accepted, and "101"
    // or "08" are refused.
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) &&
           pos_ - start < 4)
      ++pos_;
    const std::string digits = text_.substr(start, pos_ - start);
    if (digits.empty() || digits[0] == '0' || std::stoi(digits) > max ||
        (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))) {
      // Resetting to the start makes the message name the character where the number began.
      pos_ = start;
      fail("expected a number from 1 to " + std::to_string(max));
    }
    return std::stoi(digits);
  }

  void expectEnd() {
    if (pos_ != text_.size())
      fail("unexpected text after the end of the script");
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw TfFailure(what + " at character " + std::to_string(pos_ + 1));
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

ModelText takeModelText(ScriptCursor& cursor) {
  ModelText model;
  model.matrix = cursor.takeWord();
  // Only GTR followed by "[Optimum,Empirical]" is DNA. Any other word, GTR included, is treated as
  // a protein matrix, so GTR followed by "[,Empirical]" is refused when iqtreeProteinMatrix has no
  // entry for it. This failure carries no character position.
  if (model.matrix == "GTR" && cursor.startsWith("[Optimum,Empirical]")) {
    model.type = SequenceType::Dna;
    cursor.expect("[Optimum,Empirical]");
  } else {
    model.type = SequenceType::Protein;
    if (iqtreeProteinMatrix(model.matrix).empty())
      throw TfFailure("unknown protein model " + model.matrix);
    cursor.expect("[,Empirical]");
  }
  cursor.expect(":G");
  model.invariantSites = cursor.startsWith("I");
  if (model.invariantSites)
    cursor.expect("I");
  cursor.expect("[Optimum]:");
  model.rateCategories = cursor.takeCount(MAX_RATE_CATEGORIES);
  return model;
}

// The branch-length fits and the tests name WAG or GTR with invariable sites.
void requireFixedModel(const ModelText& model, const std::string& scriptKind) {
  // For example, LG with GI is refused for its matrix, and WAG with G alone is refused for lacking
  // invariable sites.
  const bool matrixOk = model.type == SequenceType::Dna || model.matrix == "WAG";
  if (!matrixOk || !model.invariantSites)
    throw TfFailure("a " + scriptKind +
                    " script names WAG[,Empirical]:GI[Optimum] or "
                    "GTR[Optimum,Empirical]:GI[Optimum], not " +
                    scriptModelText(model));
}

const std::string SAVE_TREE = "\"];SaveTree[t1,\"";
const std::string NEWICK_AND_QUIT = "\",Format->\"NEWICK\"];Quit\n";
const std::string SAVE_REPORT = "];\nSaveReport[t1, \"";
const std::string WITH_TREE = ", WithEdgeSupport->False, Tree->\"";

// `opening`, a file name, `"];SaveTree[t1,"`, a second file name, the end of
// the script: the common end of a reconstruction and of a branch-length fit.
std::pair<std::string, std::string> takeNamesAndTreeSaving(ScriptCursor& cursor,
                                                           const std::string& opening) {
  cursor.expect(opening);
  std::pair<std::string, std::string> names;
  names.first = cursor.takeFileName();
  cursor.expect(SAVE_TREE);
  names.second = cursor.takeFileName();
  cursor.expect(NEWICK_AND_QUIT);
  cursor.expectEnd();
  return names;
}

ControlScript readReconstructionOrBranchLengths(ScriptCursor& cursor) {
  cursor.expect("t1=ReconstructPhylogeny[\"");
  const std::string alignment = cursor.takeFileName();
  cursor.expect("\",SubstitutionModel->");
  const ModelText model = takeModelText(cursor);
  // What follows the model tells the forms apart: the report-saving piece means a reconstruction,
  // and the Tree piece means a branch-length fit.
  if (cursor.startsWith(SAVE_REPORT)) {
    const auto names = takeNamesAndTreeSaving(cursor, SAVE_REPORT);
    return ReconstructionScript{alignment, model, names.first, names.second};
  }
  if (!cursor.startsWith(WITH_TREE))
    cursor.fail("expected " + shown(SAVE_REPORT) + " or " + shown(WITH_TREE));
  // Checked before any file names are read, so a wrong model is reported first.
  requireFixedModel(model, "branch-length");
  const auto names = takeNamesAndTreeSaving(cursor, WITH_TREE);
  return BranchLengthScript{alignment, model, names.first, names.second};
}

ControlScript readTopologyTest(ScriptCursor& cursor) {
  TopologyTestScript script;
  cursor.expect("t1=TestTopologies[\"");
  script.alignment = cursor.takeFileName();
  cursor.expect("\",\"");
  script.trees = cursor.takeFileName();
  cursor.expect("\",SubstitutionModel->");
  script.model = takeModelText(cursor);
  requireFixedModel(script.model, "topology-test");
  // Checked only after requireFixedModel, so the matrix and invariable sites are checked first.
  if (script.model.rateCategories != 8)
    throw TfFailure("a topology-test script names 8 rate categories, not " +
                    std::to_string(script.model.rateCategories));
  // The replicate count is part of the fixed text, so any value other than 10000 fails here with a
  // position.
  cursor.expect(",NReplicates->" + std::to_string(TEST_REPLICATES) + ",EdgeOptimizationOff->False" +
                SAVE_REPORT);
  script.replicates = TEST_REPLICATES;
  script.report = cursor.takeFileName();
  cursor.expect("\"];Quit\n");
  cursor.expectEnd();
  return script;
}

}  // namespace

ControlScript parseControlScript(const std::string& text) {
  ScriptCursor cursor(text);
  // The opening words choose the form. The cursor is still at 0, so each reader matches these
  // words again from the start.
  if (cursor.startsWith("t1=ReconstructPhylogeny[\""))
    return readReconstructionOrBranchLengths(cursor);
  if (cursor.startsWith("t1=TestTopologies[\""))
    return readTopologyTest(cursor);
  throw TfFailure(
      "not a reconstruction, branch-length or topology-test script: it does not begin with "
      "`t1=ReconstructPhylogeny[\"` or `t1=TestTopologies[\"`");
}

}  // namespace tf
