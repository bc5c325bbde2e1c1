#ifndef TARNVEL_MODEL_NEWICKTEXT_H
#define TARNVEL_MODEL_NEWICKTEXT_H

#include <cstddef>
#include <functional>
#include <string>

#include "model/TreeTypes.h"

namespace tarnvel {

// Bio++'s Newick reader recurses once per level of parentheses and copies
// the rest of the text at each level: a caterpillar of 5,000 species takes
// about 5 s and 700 MB to read, and deeper trees grow quadratically (40,000
// levels pass 10 GB) and, past about 7,500 levels, overflow an 8 MB stack.
// Texts nested deeper than this are refused before Bio++ sees them.
constexpr size_t MAX_NEWICK_DEPTH = 5000;

// How a Newick text is to be checked: `description` names where it comes
// from in the messages (e.g. `the gene tree file "g.nwk" (genetree.file)`);
// comments in square brackets are allowed only where the reader removes them.
struct NewickSource {
  std::string description;
  bool commentsAllowed = true;
};

// The position of the "]" closing the square-bracket comment opened at
// `open` in `text`. Refuses, naming `description`, a comment never closed
// (`closeBefore` says by when it should have been) or holding another "[".
size_t squareBracketCommentEnd(const std::string& text, size_t open,
                               const std::string& description, const std::string& closeBefore);

// The text of the tree of a Newick file: its lines joined without their line
// ends, as Bio++'s Newick reader joins them, up to and including the ";"
// ending the tree (the whole file when there is none). With
// `commentsAllowed`, a ";" inside a square-bracket comment ("A[x;y]") does
// not end the tree, where Bio++'s reader would stop at it; otherwise the
// first ";" ends it, brackets being plain text. Bio++'s reader ignores what
// follows the tree; here anything but blanks there (a second tree, stray
// text, a comment) is refused, naming its line. A file that cannot be opened
// ends the run; it is opened without waiting and read only when it is a
// regular file (common/InputFile.h).
std::string newickFileText(const std::string& path, const std::string& description,
                           bool commentsAllowed = true);

// As newickFileText, on the whole `content` of a file already read.
std::string newickTextOfFile(const std::string& content, const std::string& description,
                             bool commentsAllowed = true);

// Checks that `text` is one Newick tree that Bio++'s reader reads whole: no
// UTF-8 byte-order mark before it (named in the refusal, being invisible),
// balanced parentheses, a ";" after the tree and nothing but blanks after it,
// a name on every leaf, numbers for supports (inner labels) and branch
// lengths, lengths finite and not negative, comments closed and not nested
// (when allowed), nesting at most MAX_NEWICK_DEPTH. Throws a RunFailure
// naming the source, the offending text and what is allowed. Returns the
// text with its comments removed, ready for bpp's parenthesisToTree.
std::string checkedNewickText(const std::string& text, const NewickSource& source);

// The deepest nesting of parentheses in `text` (square-bracket comments
// skipped): a cheap guard for formats this module does not check in full.
size_t newickNestingDepth(const std::string& text);

// Throws the refusal of a text nested `depth` levels deep when that is more
// than MAX_NEWICK_DEPTH.
void refuseDeeperThanLimit(size_t depth, const std::string& description);

// Runs `work` on a thread whose stack is large enough for Bio++'s recursive
// tree reader on any text that passed the checks, and rethrows what it threw.
void runWithReaderStack(const std::function<void()>& work);

// The tree of a Newick text (a support label read as the "bootstrap"
// property), after the checks of checkedNewickText.
PhyloTreePtr parseNewickTree(const std::string& text, const NewickSource& source);

// The tree of a text that passed checkedNewickText (comments removed), the
// same node for node as bpp::TreeTemplateTools::parenthesisToTree(text, true,
// bpp::TreeTools::BOOTSTRAP, false, false) makes it: names, lengths, supports
// as "bootstrap" numbers, sons in order, ids in post-order. One pass over the
// text, where that reader copies the text below each node at every level:
// O(n) instead of O(n * depth) time and memory (a random tree of 100,000
// species took it 47 s and 2.8 GB). No recursion: any depth reads.
PhyloTreePtr treeOfCheckedNewickText(const std::string& text);

// The first tree of a Newick file, read as bpp::Newick(true, false) reads it
// (comments allowed, inner labels read as supports), after the checks.
PhyloTreePtr readNewickTreeFile(const std::string& path, const std::string& description);
// The same, from the whole `content` of a file already read.
PhyloTreePtr readNewickTreeOfFile(const std::string& content, const std::string& description);

// Refuses a tree with a negative or non-finite branch length (for trees
// read by other readers than the checked Newick one).
void refuseBadBranchLengths(const PhyloTree& tree, const std::string& description);

}  // namespace tarnvel

#endif
