/*
 * Builds the species phrases of refusal messages: name lists are sorted and compared as sets,
 * capped to a few names with a count of the rest, and joined into a labelled line that is empty
 * when there is nothing to say.
 */
#include "driver/SpeciesLists.h"

#include <algorithm>
#include <iterator>

#include <Bpp/Phyl/TreeTemplateTools.h>

namespace tarnvel {

std::vector<std::string> namesMissingFrom(const std::vector<std::string>& names,
                                          const std::vector<std::string>& others) {
  std::vector<std::string> sortedNames(names);
  std::vector<std::string> sortedOthers(others);
  std::sort(sortedNames.begin(), sortedNames.end());
  // Duplicates in names are dropped because set_difference works on multisets: names {b, b}
  // against others {b} would otherwise still yield {b}.
  sortedNames.erase(std::unique(sortedNames.begin(), sortedNames.end()), sortedNames.end());
  std::sort(sortedOthers.begin(), sortedOthers.end());
  std::vector<std::string> missing;
  std::set_difference(sortedNames.begin(), sortedNames.end(), sortedOthers.begin(),
                      sortedOthers.end(), std::back_inserter(missing));
  return missing;
}

std::string shortNameList(const std::vector<std::string>& names, std::size_t shown) {
  std::string text;
  const std::size_t listed = std::min(shown, names.size());
  for (std::size_t i = 0; i < listed; ++i)
    text += (i == 0 ? "" : ", ") + names[i];
  // With 12 names and shown 10, the text ends "j and 2 more".
  if (names.size() > listed)
    text += " and " + std::to_string(names.size() - listed) + " more";
  return text;
}

std::string firstLeafBelow(const bpp::Node& node) {
  const std::vector<std::string> leaves = bpp::TreeTemplateTools::getLeavesNames(node);
  return leaves.empty() ? std::string() : *std::min_element(leaves.begin(), leaves.end());
}

std::string speciesLine(const std::string& label, const std::vector<std::string>& names) {
  return names.empty() ? std::string() : "\n" + label + ": " + shortNameList(names) + ".";
}

}  // namespace tarnvel
