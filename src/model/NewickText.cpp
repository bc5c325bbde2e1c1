#include "model/NewickText.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <istream>
#include <memory>
#include <sstream>
#include <system_error>
#include <vector>

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <Bpp/Text/TextTools.h>

#include "common/InputFile.h"
#include "model/RunFailure.h"

namespace tarnvel {

namespace {

// Bio++'s reader uses about 1.1 KB of stack per level; 64 MB leaves a wide
// margin at MAX_NEWICK_DEPTH, in sanitized builds too. Only the pages used
// are ever committed.
constexpr size_t READER_STACK_BYTES = 64u << 20;
constexpr size_t EXCERPT_LENGTH = 20;

const char* const NEWICK_EXAMPLE =
    " A Newick tree reads like \"((A:0.1,B:0.2)95:0.3,C:0.4);\".";

RunFailure unreadable(const std::string& description, const std::string& detail) {
  return RunFailure("Error: Cannot read " + description + ": " + detail + ".",
                    RunFailure::Stream::Err);
}

// The Newick number form Bio++ converts without failing: an optional minus,
// digits with at most one point, and an optional lower-case exponent.
bool isNewickNumber(const std::string& text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-')
    ++i;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    ++i;
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      ++digits;
    }
  }
  if (digits == 0)
    return false;
  if (i < text.size() && text[i] == 'e') {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
      ++i;
    size_t exponentDigits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      ++exponentDigits;
    }
    if (exponentDigits == 0)
      return false;
  }
  return i == text.size() && bpp::TextTools::isDecimalNumber(text);
}

bool isDelimiter(char c) {
  return c == '(' || c == ')' || c == ',' || c == ':' || c == ';';
}

// Removes the square-bracket comments as bpp::TextTools::removeSubstrings
// does, refusing those it would mis-read: unclosed, nested or stray.
// O(size of the text).
std::string withoutComments(const std::string& text, const std::string& description) {
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ']')
      throw unreadable(description, "a \"]\" closes no comment");
    if (text[i] != '[') {
      result += text[i++];
      continue;
    }
    i = squareBracketCommentEnd(text, i, description, "before the \";\" ending the tree") + 1;
  }
  return result;
}

// One pass over the text, without recursion: a tree is a leaf name or a
// parenthesised list of trees, the list followed by an optional support,
// each followed by an optional ":" and length.
class NewickScanner {
 public:
  NewickScanner(const std::string& text, const std::string& description)
      : text_(text), description_(description) {}

  void scan() {
    if (bpp::TextTools::isEmpty(text_.substr(0, text_.find(';'))))
      fail(text_.find(';') == std::string::npos ? "there is no tree"
                                                 : "there is no tree before its first \";\"",
           true);
    bool expectTree = true;
    while (true) {
      skipBlanks();
      if (pos_ == text_.size()) {
        if (depth_ > 0)
          fail("the tree has more \"(\" than \")\": " + std::to_string(depth_) +
                   " \"(\" never closed",
               true);
        fail("the tree does not end with \";\"", true);
      }
      const char c = text_[pos_];
      if (expectTree) {
        if (c == '(') {
          ++pos_;
          ++depth_;
          if (depth_ > maxDepth_)
            maxDepth_ = depth_;
          continue;
        }
        const std::string name = readLabel();
        if (name.empty())
          fail("a leaf has no name, after \"" + excerpt() + "\"", true);
        readLength();
        expectTree = false;
        continue;
      }
      if (c == ',') {
        if (depth_ == 0)
          fail("the \",\" after \"" + excerpt() +
                   "\" stands outside every parenthesis: a tree is one group",
               true);
        ++pos_;
        expectTree = true;
      } else if (c == ')') {
        if (depth_ == 0)
          fail("the \")\" after \"" + excerpt() + "\" closes no \"(\"", true);
        ++pos_;
        --depth_;
        readSupport();
        readLength();
      } else if (c == ';') {
        if (depth_ > 0)
          fail("the tree has more \"(\" than \")\": " + std::to_string(depth_) +
                   " \"(\" never closed",
               true);
        ++pos_;
        if (!bpp::TextTools::isEmpty(text_.substr(pos_)))
          fail("text follows the \";\" ending the tree", true);
        return;
      } else if (c == '(') {
        fail("a \"(\" follows \"" + excerpt() + "\" where a \",\" or \")\" is expected", true);
      } else {
        fail("a second \":\" after \"" + excerpt() + "\"", true);
      }
    }
  }

  size_t maxDepth() const { return maxDepth_; }

 private:
  void skipBlanks() {
    while (pos_ < text_.size() && bpp::TextTools::isWhiteSpaceCharacter(text_[pos_]))
      ++pos_;
  }

  // The text up to the next delimiter, without its surrounding blanks; a
  // "(" right after a label is refused here.
  std::string readLabel() {
    const size_t start = pos_;
    while (pos_ < text_.size() && !isDelimiter(text_[pos_]))
      ++pos_;
    const std::string label =
        bpp::TextTools::removeSurroundingWhiteSpaces(text_.substr(start, pos_ - start));
    if (pos_ < text_.size() && text_[pos_] == '(')
      fail("a \"(\" follows \"" + excerpt() + "\" where a \",\" or \")\" is expected", true);
    return label;
  }

  void readSupport() {
    const std::string label = readLabel();
    if (label.empty())
      return;
    if (!isNewickNumber(label))
      fail("the label \"" + label +
               "\" of an inner node is not a number: an inner node may carry only a support "
               "value, a decimal number such as 95 or 0.95",
           false);
    if (!std::isfinite(std::strtod(label.c_str(), nullptr)))
      fail("the support \"" + label + "\" is not a finite number", false);
  }

  void readLength() {
    skipBlanks();
    if (pos_ == text_.size() || text_[pos_] != ':')
      return;
    ++pos_;
    const std::string length = readLabel();
    const std::string allowed = ": a branch length is a finite decimal number of at least 0, "
                                "such as 0.05 or 1e-05";
    if (length.empty())
      fail("a \":\" without a branch length after \"" + excerpt() + "\"", false);
    if (!isNewickNumber(length))
      fail("the branch length \"" + length + "\" is not a number" + allowed, false);
    const double value = std::strtod(length.c_str(), nullptr);
    if (!std::isfinite(value))
      fail("the branch length \"" + length + "\" is not finite" + allowed, false);
    if (value < 0)
      fail("the branch length \"" + length + "\" is negative" + allowed, false);
  }

  // Up to EXCERPT_LENGTH characters before the current position.
  std::string excerpt() const {
    const size_t start = pos_ > EXCERPT_LENGTH ? pos_ - EXCERPT_LENGTH : 0;
    return (start > 0 ? "..." : "") + text_.substr(start, pos_ - start);
  }

  [[noreturn]] void fail(const std::string& detail, bool withExample) const {
    RunFailure failure = unreadable(description_, detail);
    if (!withExample)
      throw failure;
    throw RunFailure(failure.what() + std::string(NEWICK_EXAMPLE), failure.getStream());
  }

  const std::string& text_;
  const std::string& description_;
  size_t pos_ = 0;
  size_t depth_ = 0;
  size_t maxDepth_ = 0;
};

// Bio++'s reader stops at the first ";" and ignores the rest of the file: a
// second tree (a file of bootstrap replicates given as a tree) or stray text
// would pass unseen. Refuses anything but blanks in `rest` (what follows the
// ";" on line `lineNumber`) and in the lines left in `in`.
void refuseTextAfterTree(std::istream& in, std::string rest, size_t lineNumber,
                         const std::string& description) {
  while (true) {
    const auto visible = std::find_if(
        rest.begin(), rest.end(), [](char c) { return !bpp::TextTools::isWhiteSpaceCharacter(c); });
    if (visible != rest.end()) {
      const std::string where = ", on line " + std::to_string(lineNumber);
      if (*visible == '(')
        throw unreadable(description, "a second tree follows the \";\" ending the first" + where +
                                          ": the file must hold one tree only");
      const std::string text =
          bpp::TextTools::removeLastWhiteSpaces(std::string(visible, rest.end()));
      const std::string excerpt =
          text.size() > EXCERPT_LENGTH ? text.substr(0, EXCERPT_LENGTH) + "..." : text;
      throw unreadable(description, "text follows the \";\" ending the tree" + where + ": \"" +
                                        excerpt + "\"; only blanks may follow the tree");
    }
    if (!std::getline(in, rest))
      return;
    ++lineNumber;
  }
}

// Where the tree ends on `line`: the position of its first ";" outside
// square-bracket comments (any ";" when comments are not allowed), or npos.
// `inComment` says whether the line starts inside a comment opened on an
// earlier line, and is left saying whether it ends inside one. Unclosed and
// nested comments are refused later, with the rest of the checks.
size_t treeEndOnLine(const std::string& line, bool commentsAllowed, bool& inComment) {
  if (!commentsAllowed)
    return line.find(';');
  for (size_t i = 0; i < line.size(); ++i) {
    if (inComment)
      inComment = line[i] != ']';
    else if (line[i] == '[')
      inComment = true;
    else if (line[i] == ';')
      return i;
  }
  return std::string::npos;
}

void* runWork(void* argument) {
  auto* task = static_cast<std::pair<const std::function<void()>*, std::exception_ptr>*>(argument);
  try {
    (*task->first)();
  } catch (...) {
    task->second = std::current_exception();
  }
  return nullptr;
}

}  // namespace

size_t squareBracketCommentEnd(const std::string& text, size_t open,
                               const std::string& description, const std::string& closeBefore) {
  const size_t end = text.find_first_of("[]", open + 1);
  if (end == std::string::npos)
    throw unreadable(description,
                     "a comment opened by \"[\" is never closed by \"]\" " + closeBefore);
  if (text[end] == '[')
    throw unreadable(description, "a comment opened by \"[\" holds another \"[\"");
  return end;
}

std::string newickTextOfFile(const std::string& content, const std::string& description,
                             bool commentsAllowed) {
  std::istringstream in(content);
  std::string text;
  std::string line;
  size_t lineNumber = 0;
  bool inComment = false;
  while (std::getline(in, line)) {
    ++lineNumber;
    const size_t end = treeEndOnLine(line, commentsAllowed, inComment);
    if (end != std::string::npos) {
      text += line.substr(0, end + 1);
      refuseTextAfterTree(in, line.substr(end + 1), lineNumber, description);
      break;
    }
    text += line;
  }
  return text;
}

std::string newickFileText(const std::string& path, const std::string& description,
                           bool commentsAllowed) {
  InputFile file(path);
  if (file.getFault() == InputFault::NotRegular)
    throw unreadable(description, "it is " + file.getKind() + ", not a regular file");
  std::string content;
  try {
    content = file.readAll();
  } catch (const std::system_error&) {
    throw RunFailure("Error: Cannot open " + description + ".", RunFailure::Stream::Err);
  }
  return newickTextOfFile(content, description, commentsAllowed);
}

std::string checkedNewickText(const std::string& text, const NewickSource& source) {
  // Some editors start a UTF-8 file with a byte-order mark, which Bio++'s
  // reader would take as part of the first name; it is invisible in a message.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    throw unreadable(source.description,
                     "it starts with a UTF-8 byte-order mark (bytes EF BB BF), which a Newick tree "
                     "cannot hold: save the file without it (as plain UTF-8 or ASCII)");
  std::string plain =
      source.commentsAllowed ? withoutComments(text, source.description) : text;
  NewickScanner scanner(plain, source.description);
  scanner.scan();
  refuseDeeperThanLimit(scanner.maxDepth(), source.description);
  return plain;
}

size_t newickNestingDepth(const std::string& text) {
  size_t depth = 0;
  size_t deepest = 0;
  bool inComment = false;
  for (const char c : text) {
    if (inComment) {
      inComment = c != ']';
    } else if (c == '[') {
      inComment = true;
    } else if (c == '(') {
      if (++depth > deepest)
        deepest = depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

void refuseDeeperThanLimit(size_t depth, const std::string& description) {
  if (depth > MAX_NEWICK_DEPTH)
    throw unreadable(description, "the tree is nested " + std::to_string(depth) +
                                      " levels deep: Tarnvel reads trees nested at most " +
                                      std::to_string(MAX_NEWICK_DEPTH) + " levels deep");
}

void runWithReaderStack(const std::function<void()>& work) {
  std::pair<const std::function<void()>*, std::exception_ptr> task{&work, nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, READER_STACK_BYTES);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, runWork, &task);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    work();  // no thread to be had: the caller's stack still reads ordinary trees
    return;
  }
  pthread_join(thread, nullptr);
  if (task.second)
    std::rethrow_exception(task.second);
}

PhyloTreePtr parseNewickTree(const std::string& text, const NewickSource& source) {
  const std::string checked = checkedNewickText(text, source);
  PhyloTreePtr tree;
  runWithReaderStack([&]() {
    try {
      tree.reset(bpp::TreeTemplateTools::parenthesisToTree(
          checked, true, bpp::TreeTools::BOOTSTRAP, false, false));
    } catch (const std::exception& e) {
      // Not expected after the checks; should it happen, the message still
      // names the source.
      throw unreadable(source.description, e.what());
    }
  });
  return tree;
}

namespace {

// Reads the nodes of a checked Newick text from left to right.
class CheckedNewickReader {
 public:
  explicit CheckedNewickReader(const std::string& text)
      : text_(text), end_(text.rfind(';') == std::string::npos ? text.size() : text.rfind(';')) {}

  PhyloTreePtr read() {
    std::vector<bpp::Node*> open;  // the inner nodes whose ")" is still ahead
    bpp::Node* root = nullptr;
    try {
      bool expectNode = true;
      while (true) {
        skipBlanks();
        if (expectNode) {
          if (pos_ < end_ && text_[pos_] == '(') {
            ++pos_;
            open.push_back(new bpp::Node());
            continue;
          }
          std::unique_ptr<bpp::Node> leaf(new bpp::Node(label()));
          readLength(*leaf);
          place(leaf.release(), open, root);
          expectNode = false;
          continue;
        }
        if (pos_ == end_)
          break;
        if (text_[pos_++] == ',') {
          expectNode = true;
          continue;
        }
        // ")": the innermost open node is complete, with its support and length.
        bpp::Node* node = open.back();
        const std::string support = label();
        if (!support.empty())
          node->setBranchProperty(bpp::TreeTools::BOOTSTRAP,
                                  bpp::Number<double>(bpp::TextTools::toDouble(support)));
        readLength(*node);
        open.pop_back();
        place(node, open, root);
      }
    } catch (...) {
      for (bpp::Node* node : open)
        deleteSubtree(node);
      if (root != nullptr)
        deleteSubtree(root);
      throw;
    }
    PhyloTreePtr tree(new PhyloTree(root));
    tree->resetNodesId();
    return tree;
  }

 private:
  void skipBlanks() {
    while (pos_ < end_ && bpp::TextTools::isWhiteSpaceCharacter(text_[pos_]))
      ++pos_;
  }

  // The text up to the next ":", ",", ")" or the end, without its
  // surrounding blanks.
  std::string label() {
    const size_t start = pos_;
    while (pos_ < end_ && text_[pos_] != ':' && text_[pos_] != ',' && text_[pos_] != ')')
      ++pos_;
    return bpp::TextTools::removeSurroundingWhiteSpaces(text_.substr(start, pos_ - start));
  }

  void readLength(bpp::Node& node) {
    if (pos_ == end_ || text_[pos_] != ':')
      return;
    ++pos_;
    node.setDistanceToFather(bpp::TextTools::toDouble(label()));
  }

  // `node` goes last among the sons of the innermost open node, or is the root.
  static void place(bpp::Node* node, std::vector<bpp::Node*>& open, bpp::Node*& root) {
    if (open.empty())
      root = node;
    else
      open.back()->addSon(node);
  }

  static void deleteSubtree(bpp::Node* node) {
    std::vector<bpp::Node*> pending{node};
    while (!pending.empty()) {
      bpp::Node* next = pending.back();
      pending.pop_back();
      for (size_t i = 0; i < next->getNumberOfSons(); ++i)
        pending.push_back(next->getSon(i));
      delete next;
    }
  }

  const std::string& text_;
  const size_t end_;  // the last ";", or the end of the text
  size_t pos_ = 0;
};

}  // namespace

PhyloTreePtr treeOfCheckedNewickText(const std::string& text) {
  return CheckedNewickReader(text).read();
}

PhyloTreePtr readNewickTreeFile(const std::string& path, const std::string& description) {
  return parseNewickTree(newickFileText(path, description), NewickSource{description, true});
}

PhyloTreePtr readNewickTreeOfFile(const std::string& content, const std::string& description) {
  return parseNewickTree(newickTextOfFile(content, description, true),
                         NewickSource{description, true});
}

void refuseBadBranchLengths(const PhyloTree& tree, const std::string& description) {
  for (const bpp::Node* node : tree.getNodes()) {
    if (!node->hasFather() || !node->hasDistanceToFather())
      continue;
    const double length = node->getDistanceToFather();
    if (std::isfinite(length) && length >= 0)
      continue;
    throw unreadable(description, "the branch length " + bpp::TextTools::toString(length) +
                                      (length < 0 ? " is negative" : " is not finite") +
                                      ": a branch length is a finite decimal number of at "
                                      "least 0, such as 0.05 or 1e-05");
  }
}

}  // namespace tarnvel
