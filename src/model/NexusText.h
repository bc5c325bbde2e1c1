#ifndef TARNVEL_MODEL_NEXUSTEXT_H
#define TARNVEL_MODEL_NEXUSTEXT_H

#include <string>

namespace tarnvel {

// The text to give Bio++'s Nexus reader for a Nexus tree file, written anew
// from the file's first trees block once that block has passed the checks:
// the reader reads that text only, never the file, so every tree it reads
// was checked, and it reads each tree as the file writes it.
//
// Bio++'s reader looks line by line for a line "BEGIN TREES;", reads the
// commands of the block as lines ending with ";", takes a "translate" command
// only first, and keeps square-bracket comments as text. This program reads
// the file as Nexus text instead, and writes the block out in the lines that
// reader reads:
// - a UTF-8 byte-order mark at the start is skipped; the first line (blank
//   lines and comments aside) must hold "#NEXUS" alone, in any case;
// - square-bracket comments are removed everywhere, ";" and line ends inside
//   them included; unclosed, nested and stray ones are refused;
// - a name in single quotes ('x[y]', with '' for a quote) is text: a "[" or
//   ";" in it is no comment and ends no command. A quote opens such a name
//   only where a word starts (after a blank or one of "(),;=:"), so that
//   an apostrophe within a word (o'brien) is a letter;
// - commands end with ";" outside quotes; blanks and line breaks separate
//   their words ("begin" and "trees;" may stand on two lines);
// - the first block "begin trees;" must end with "end;", hold at least one
//   "tree" and only "tree", "end" and, first, one "translate" command;
// - each entry of the translate command is a key and a name separated by
//   blanks (entries may span lines), and every leaf of every tree must be a
//   key of it: Bio++'s reader would refuse the first leaf that is not, and
//   leak the trees already read;
// - the description of each tree, after the first "=", its lines joined
//   without their surrounding blanks as Bio++'s reader joins them, must pass
//   checkedNewickText; rooting marks such as "[&R]" are comments, which that
//   reader ignores.
// Throws a RunFailure naming `description` and, where the fault is the
// file's layout, the line. O(size of the text).
std::string checkNexusTreesText(const std::string& text, const std::string& description);

}  // namespace tarnvel

#endif
