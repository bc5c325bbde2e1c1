#ifndef TARNVEL_DRIVER_ALIGNMENTLIMITS_H
#define TARNVEL_DRIVER_ALIGNMENTLIMITS_H

#include <cstddef>
#include <string>
#include <vector>

namespace tarnvel {

// RAxML 8.2.12 reads sequence names of at most this many bytes; a longer one
// ends its run ("Taxon Name too long").
constexpr std::size_t RAXML_MAX_NAME_LENGTH = 255;
// RAxML refuses an alignment of fewer sequences ("TOO FEW SPECIES").
constexpr std::size_t RAXML_MIN_SEQUENCES = 4;
// A tree of one species has no branch: pruning the reference tree down to it
// fails, and there is nothing to compare.
constexpr std::size_t MIN_SEQUENCES = 2;

// Refuses (RunFailure on standard error, naming the file, the count and the
// minimum) an alignment of fewer sequences than the run needs:
// RAXML_MIN_SEQUENCES when RAxML computes the gene tree, else MIN_SEQUENCES.
void refuseTooFewSequences(std::size_t count, const std::string& path, bool raxmlComputesGeneTree);

// Whether some name is longer than RAXML_MAX_NAME_LENGTH bytes.
bool anyNameTooLongForRaxml(const std::vector<std::string>& names);

// Refuses (RunFailure on standard error) the first name, in file order,
// longer than RAXML_MAX_NAME_LENGTH bytes, naming its rank, its start, its
// length and the limit; `raxmlTask` says what the run calls RAxML for ("to
// compute the gene tree"). O(number of names).
void refuseNamesTooLongForRaxml(const std::vector<std::string>& names, const std::string& path,
                                const std::string& raxmlTask);

}  // namespace tarnvel

#endif
