/*
 * Checks an alignment against the run's own sequence minimum and against RAxML's sequence minimum
 * and name-length limit, and turns each breach into a RunFailure on standard error that names the
 * file and the numbers. refuseTooFewSequences tests the RAxML bound before the general one.
 * anyNameTooLongForRaxml and refuseNamesTooLongForRaxml share one predicate, so the test and the
 * refusal always agree on which names are too long.
 */
#include "driver/AlignmentLimits.h"

#include <algorithm>

#include "model/RunFailure.h"

namespace tarnvel {

namespace {

// How much of a name too long for RAxML the message shows.
constexpr std::size_t SHOWN_NAME_START = 48;

// Strictly greater: a name of exactly RAXML_MAX_NAME_LENGTH (255) bytes passes; size() counts
// bytes, so a multibyte character counts more than once.
bool tooLongForRaxml(const std::string& name) { return name.size() > RAXML_MAX_NAME_LENGTH; }

// 1 gives "1 sequence"; 0 and 3 give "0 sequences" and "3 sequences".
std::string sequences(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " sequence" : " sequences");
}

}  // namespace

void refuseTooFewSequences(std::size_t count, const std::string& path, bool raxmlComputesGeneTree) {
  // Tested first so the higher bound is named: 3 sequences with RAxML computing the tree reports
  // the minimum of 4, not 2.
  if (raxmlComputesGeneTree && count < RAXML_MIN_SEQUENCES)
    throw RunFailure("Error: the alignment file " + path + " holds " + sequences(count) +
                         ", but RAxML computes the gene tree (no genetree.file is given) from " +
                         std::to_string(RAXML_MIN_SEQUENCES) + " sequences at least.",
                     RunFailure::Stream::Err);
  if (count < MIN_SEQUENCES)
    throw RunFailure("Error: the alignment file " + path + " holds " + sequences(count) +
                         ", but a run needs " + std::to_string(MIN_SEQUENCES) +
                         " sequences at least: a tree of one species has no branch to compare.",
                     RunFailure::Stream::Err);
}

bool anyNameTooLongForRaxml(const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(), tooLongForRaxml);
}

void refuseNamesTooLongForRaxml(const std::vector<std::string>& names, const std::string& path,
                                const std::string& raxmlTask) {
  // The first too-long name in file order; when there is none the function returns without a word.
  const auto first = std::find_if(names.begin(), names.end(), tooLongForRaxml);
  if (first == names.end())
    return;
  // Counted only after the first, so three long names add "2 other names are too long as well."
  const std::size_t others =
      static_cast<std::size_t>(std::count_if(first + 1, names.end(), tooLongForRaxml));
  // The rank is 1-based; any refused name exceeds 255 bytes, so its first 48 bytes are always
  // followed by "...".
  throw RunFailure(
      "Error: the name of sequence " + std::to_string(first - names.begin() + 1) +
          " of the alignment file " + path + ", \"" + first->substr(0, SHOWN_NAME_START) +
          "...\", is " + std::to_string(first->size()) + " characters long, more than the " +
          std::to_string(RAXML_MAX_NAME_LENGTH) + " that RAxML reads, and this run calls RAxML " +
          raxmlTask + "." +
          (others == 0
               ? std::string()
               : " " + std::to_string(others) +
                     (others == 1 ? " other name is" : " other names are") + " too long as well.") +
          " Please shorten the names, in the alignment and the trees alike.",
      RunFailure::Stream::Err);
}

}  // namespace tarnvel
