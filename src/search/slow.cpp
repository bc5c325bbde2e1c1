#include "search/slow.h"

#include <Bpp/Exceptions.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "common/FileNumbers.h"
#include "common/RunCleanup.h"
#include "model/AlignmentUtilities.h"
#include "model/NewickText.h"
#include "model/PhyloUtilities.h"
#include "model/RunFailure.h"
#include "model/TreeRestriction.h"
#include "outside/RunPhyloProgs.h"
#include "search/candidate_walk.h"
#include "search/check_candidate.h"

namespace {

using SpeciesGroup = std::vector<std::string>;
using QuartetSubtrees = std::map<int, SpeciesGroup>;

// tf's reconstruction of a sub-alignment: 8 gamma categories, LG for protein
// (the DNA model is fixed), no invariable sites.
const int RATE_CATEGORIES = 8;
const std::string RECONSTRUCTION_MODEL = "LG";

// The sub-alignment of one candidate's set: kind ("tmp_t1_" or "tmp_t2_") + n + ".phy".
std::string subAlignmentName(const std::string& kind, int n) {
  return kind + std::to_string(n) + ".phy";
}

// The files of the sets one search judges: for each number it takes,
// "tmp_t1_" + n + "." and "tmp_t2_" + n + "." followed by anything (the
// sub-alignments, tf's trees, reports and scripts, and their temporary
// names). From the moment a number is taken until the search ends they are
// registered for removal (common/RunCleanup.h), so that an interrupted search
// leaves none of them; a search that ends, or fails, leaves them.
class SearchFiles {
 public:
  SearchFiles() = default;
  ~SearchFiles() {
    for (const auto& family : families_)
      tarnvel::unregisterTemporaryFileFamily(family.second);
  }
  SearchFiles(const SearchFiles&) = delete;
  SearchFiles& operator=(const SearchFiles&) = delete;

  // The number that names the files of one candidate group and its
  // complement, drawn, then taken once both sub-alignment files are created
  // (empty) for this run: every other file of the candidate is named after
  // them.
  int reserve() {
    const int n = tarnvel::reserveFileNumber(tarnvel::drawFileNumber(), [](int k) {
      return std::vector<std::string>{subAlignmentName("tmp_t1_", k),
                                      subAlignmentName("tmp_t2_", k)};
    });
    const std::vector<std::string> prefixes = {"tmp_t1_" + std::to_string(n) + ".",
                                               "tmp_t2_" + std::to_string(n) + "."};
    families_[n] = tarnvel::registerTemporaryFileFamily([prefixes](const std::string& name) {
      for (const std::string& prefix : prefixes)
        if (name.compare(0, prefix.size(), prefix) == 0)
          return true;
      return false;
    });
    return n;
  }

  // Gives `n` back before both its sub-alignment files are removed: another
  // run may take it next, and its files are then not this search's.
  void release(int n) {
    const auto found = families_.find(n);
    if (found == families_.end())
      return;
    tarnvel::unregisterTemporaryFileFamily(found->second);
    families_.erase(found);
  }

 private:
  std::map<int, int> families_;  // number -> registration key
};

PhyloTreePtr treeFromText(const std::string& text) {
  return tarnvel::parseNewickTree(text,
                                  tarnvel::NewickSource{"a tree kept for a candidate group", true});
}

PhyloTreePtr readTreeFile(const std::string& path) {
  return tarnvel::readNewickTreeFile(path, "the tree file \"" + path + "\"");
}

// Whether the reference tree joins the four species of `set` as two pairs at
// the group's branch: some subtree next to that branch holds exactly two of
// them. `set` is sorted; so is each subtree.
bool joinsAsTwoPairs(const QuartetSubtrees& subtrees, const SpeciesGroup& set) {
  for (const auto& entry : subtrees) {
    SpeciesGroup shared;
    std::set_intersection(entry.second.begin(), entry.second.end(), set.begin(), set.end(),
                          std::back_inserter(shared));
    if (shared.size() == 2)
      return true;
  }
  return false;
}

// What judges a species set on its sub-alignment, and the caches of the
// sets judged so far.
struct SetJudge {
  const std::string& alnFile;
  const std::string& seqType;
  const std::string& alnFormat;
  ElwByGroup& elwByGroup;
  TreeTextByGroup& geneTreeByGroup;
  TreeTextByGroup& refTreeByGroup;
  double testThr;
  // How many tf runs may go at once: above 1, a set's reconstruction and
  // branch-length fit run side by side.
  int concurrentRuns;

  bool isCached(const SpeciesGroup& set) const {
    return elwByGroup.count(set) > 0 && geneTreeByGroup.count(set) > 0;
  }
};

// The verdict on one species set, with the values and trees it was reached on.
struct SetVerdict {
  bool accepted = false;
  ValueMap values;        // the results of its test, when one ran
  PhyloTreePtr refTree;   // the trees compared, when it was judged on its
  PhyloTreePtr geneTree;  // sub-alignment or from the caches
};

// Judges `set` on its sub-alignment, with the files prefix + ".phy" and the
// rest: the reference subtree (`ref` without `others`; with `fitLengths`,
// its branch lengths fitted by tf) against the tree tf reconstructs. The
// p-value is 0.5 without a test when both have the same topology. Stores the
// p-value and both trees in the caches.
SetVerdict judgeOnSubAlignment(const SetJudge& judge, const std::string& prefix,
                               const PhyloTree& ref, const SpeciesGroup& set,
                               const SpeciesGroup& others, bool fitLengths) {
  SetVerdict verdict;
  verdict.refTree = cutLeaves(ref, others, false);
  const std::string subAln = prefix + ".phy";
  const std::string geneTreeFile = prefix + ".tf_tree";
  writeSubAln(judge.alnFile, subAln, set, judge.seqType, judge.alnFormat);
  if (fitLengths && judge.concurrentRuns > 1) {
    verdict.refTree = reconstructAndFitBranchLengths(
        subAln, geneTreeFile, *verdict.refTree, judge.seqType, judge.alnFormat, RATE_CATEGORIES,
        RECONSTRUCTION_MODEL, "", drawBranchLengthRunNumber());
  } else {
    runTreefinderTrees(subAln, geneTreeFile, judge.seqType, judge.alnFormat, "", RATE_CATEGORIES,
                       RECONSTRUCTION_MODEL, "");
    if (fitLengths)
      verdict.refTree =
          brlenEstimateTreefinder(subAln, *verdict.refTree, judge.seqType, judge.alnFormat,
                                  RATE_CATEGORIES, RECONSTRUCTION_MODEL, "");
  }
  verdict.geneTree = readTreeFile(geneTreeFile);
  double p = 0.5;
  if (!haveSameUnrootedTopology(*verdict.refTree, *verdict.geneTree)) {
    verdict.values = doTestML(subAln, *verdict.refTree, *verdict.geneTree, prefix + ".tf_test.log",
                              judge.seqType, 1);
    p = readResTestML(verdict.values, "ELW");
  }
  judge.elwByGroup[set] = p;
  judge.geneTreeByGroup[set] = newickText(*verdict.geneTree);
  judge.refTreeByGroup[set] = newickText(*verdict.refTree);
  verdict.accepted = isMLTestAccepted(p, judge.testThr);
  return verdict;
}

// One candidate group at the moment it is judged: its species, its
// complement, the files' number and the subtrees next to its branch in the
// reference tree (read once, only for a set of four species).
class Candidate {
 public:
  Candidate(const PhyloTree& ref, const MyBipart& refBiparts, unsigned int refIndex,
            SpeciesGroup group, SpeciesGroup complement, SearchFiles& files)
      : ref_(ref),
        refBiparts_(refBiparts),
        refIndex_(refIndex),
        group_(std::move(group)),
        complement_(std::move(complement)),
        files_(files),
        fileNumber_(files.reserve()) {}
  Candidate(const Candidate&) = delete;
  Candidate& operator=(const Candidate&) = delete;
  // The reserved sub-alignment files still empty go: a set judged without its
  // sub-alignment, or whose sub-alignment could not be written, leaves no
  // file (a sub-alignment is renamed into place whole, never left empty).
  // When both go, so does the number.
  ~Candidate() {
    std::vector<std::string> unused;
    for (const char* kind : {"tmp_t1_", "tmp_t2_"}) {
      const std::string path = subAlignmentName(kind, fileNumber_);
      std::error_code error;
      if (std::filesystem::file_size(path, error) == 0 && !error)
        unused.push_back(path);
    }
    if (unused.size() == 2)
      files_.release(fileNumber_);
    for (const std::string& path : unused)
      std::remove(path.c_str());
  }

  // Accepted without a test: at most three species, or four that the
  // reference tree joins as two pairs at the group's branch.
  bool needsNoTest(const SpeciesGroup& set) {
    if (set.size() <= 3)
      return true;
    if (set.size() != 4)
      return false;
    if (!subtrees_)
      subtrees_ = getQuartetDefBipart(ref_, refBiparts_, refIndex_, nullptr);
    return joinsAsTwoPairs(*subtrees_, set);
  }

  // The group: needs no test, else judged from the caches, else on its
  // sub-alignment ("tmp_t1_" files), the reference tree restricted to it
  // against tf's tree.
  bool judgeGroup(const SetJudge& judge) {
    if (needsNoTest(group_))
      return true;
    if (judge.isCached(group_))
      return isMLTestAccepted(judge.elwByGroup.at(group_), judge.testThr);
    return judgeOnSubAlignment(judge, filePrefix("tmp_t1_"), ref_, group_, complement_, false)
        .accepted;
  }

  // The complement, once the group is accepted: needs no test (its size as
  // the only value), else judged from the caches (no values; the trees
  // rebuilt when it is rejected), else on its sub-alignment ("tmp_t2_"
  // files), the reference subtree's lengths fitted first.
  SetVerdict judgeComplement(const SetJudge& judge) {
    SetVerdict verdict;
    if (needsNoTest(complement_)) {
      verdict.accepted = true;
      verdict.values["NB_SP="] = static_cast<double>(complement_.size());
      return verdict;
    }
    if (!judge.isCached(complement_))
      return judgeOnSubAlignment(judge, filePrefix("tmp_t2_"), ref_, complement_, group_, true);
    verdict.accepted = isMLTestAccepted(judge.elwByGroup.at(complement_), judge.testThr);
    if (!verdict.accepted) {
      verdict.refTree = treeFromText(judge.refTreeByGroup.at(complement_));
      verdict.geneTree = treeFromText(judge.geneTreeByGroup.at(complement_));
    }
    return verdict;
  }

  const SpeciesGroup& group() const { return group_; }
  const SpeciesGroup& complement() const { return complement_; }

 private:
  std::string filePrefix(const std::string& kind) const {
    return kind + std::to_string(fileNumber_);
  }

  const PhyloTree& ref_;
  const MyBipart& refBiparts_;
  unsigned int refIndex_;
  SpeciesGroup group_;
  SpeciesGroup complement_;
  SearchFiles& files_;
  int fileNumber_;
  std::optional<QuartetSubtrees> subtrees_;
};

// One search: what stays the same from level to level (the alignment, the
// rootings, the events and caches it fills, the order and thresholds of the
// candidates) and the files of every number it takes.
class SlowSearch {
 public:
  SlowSearch(const SetJudge& judge, AllRootsEvents& events, const RootSides& rootSides,
             int methodCode, const std::string& methodOrder, double conflictThr, double z1,
             double z2, double maxBP)
      : judge_(judge),
        events_(events),
        rootSides_(rootSides),
        methodCode_(methodCode),
        methodOrder_(methodOrder),
        conflictThr_(conflictThr),
        z1_(z1),
        z2_(z2),
        maxBP_(maxBP) {}

  // One level: the candidate groups of `ref` against `gene` in the method's
  // order, walked from the first.
  void processLevel(const PhyloTree& ref, const PhyloTree& gene,
                    const std::vector<unsigned int>& roots,
                    const std::vector<std::string>& species) {
    CommonBipart cb(ref, gene, "ref", "gene");
    const bool bpOrder = methodCode_ == 2 || (methodCode_ == 1 && methodOrder_ == "BP");
    if (bpOrder) {
      cb.computeCommonBipartOrderBP("gene", z1_, conflictThr_, z2_, maxBP_, false, false, 100);
    } else if (methodCode_ == 1 && methodOrder_ == "LG") {
      cb.computeCommonBipartOrderLG("gene", z1_, z2_, maxBP_, false, 100);
    } else if (methodCode_ == 1 && methodOrder_ == "none") {
      throw tarnvel::RunFailure("No appropriate method order parameter... ",
                                tarnvel::RunFailure::Stream::Err);
    } else if (methodCode_ != 1) {
      throw tarnvel::RunFailure(
          "Error: the search method code " + std::to_string(methodCode_) + " is not known.",
          tarnvel::RunFailure::Stream::Err);
    }
    // Any other order name under code 1 leaves the candidate list empty.
    const std::vector<std::vector<std::string>> groups = cb.getRmGpOrderBP();
    walkLevel(ref, gene, 0, groups, cb, roots, species);
  }

  // The walk of one level over `groups` from position `start`.
  void walkLevel(const PhyloTree& ref, const PhyloTree& gene, int start,
                 const std::vector<std::vector<std::string>>& groups, const CommonBipart& cb,
                 const std::vector<unsigned int>& roots, const std::vector<std::string>& species) {
    const MyBipart& refBiparts = *cb.getBipart("ref");
    walkCandidates(ref, gene, start, groups, cb, rootSides_, roots, species, false, 0.0,
                   conflictThr_, "FindBipartBP", [&](const WalkedCandidate& walked) {
                     Candidate candidate(ref, refBiparts, walked.refIndex, walked.group,
                                         walked.complement, files_);
                     if (walked.compatibleRoots.empty() || !candidate.judgeGroup(judge_))
                       return false;
                     const SetVerdict rest = candidate.judgeComplement(judge_);
                     events_.addMultiRootsEvent(walked.compatibleRoots, candidate.group(),
                                                rest.values);
                     if (!rest.accepted)
                       processLevel(*rest.refTree, *rest.geneTree, walked.compatibleRoots,
                                    candidate.complement());
                     return true;
                   });
  }

 private:
  const SetJudge& judge_;
  AllRootsEvents& events_;
  const RootSides& rootSides_;
  int methodCode_;
  const std::string& methodOrder_;
  double conflictThr_;
  double z1_;
  double z2_;
  double maxBP_;
  SearchFiles files_;
};

}  // namespace

void ProcessTree(const PhyloTree& ref, const PhyloTree& gene, const std::string& alnFile,
                 const std::string& seqType, const std::string& alnFormat, AllRootsEvents& events,
                 const RootSides& rootSides, const std::vector<unsigned int>& roots,
                 const std::vector<std::string>& species, ElwByGroup& elwByGroup,
                 TreeTextByGroup& geneTreeByGroup, TreeTextByGroup& refTreeByGroup, int methodCode,
                 const std::string& methodOrder, double conflictThr, double z1, double z2,
                 double testThr, double maxBP, int concurrentRuns) {
  const SetJudge judge{alnFile,         seqType,        alnFormat, elwByGroup,
                       geneTreeByGroup, refTreeByGroup, testThr,   concurrentRuns};
  SlowSearch(judge, events, rootSides, methodCode, methodOrder, conflictThr, z1, z2, maxBP)
      .processLevel(ref, gene, roots, species);
}

void FindBipartBP(const PhyloTree& ref, const PhyloTree& gene, const std::string& alnFile,
                  const std::string& seqType, const std::string& alnFormat, AllRootsEvents& events,
                  int start, const std::vector<std::vector<std::string>>& groups,
                  const CommonBipart& cb, const RootSides& rootSides,
                  const std::vector<unsigned int>& roots, const std::vector<std::string>& species,
                  ElwByGroup& elwByGroup, TreeTextByGroup& geneTreeByGroup,
                  TreeTextByGroup& refTreeByGroup, int methodCode, const std::string& methodOrder,
                  double conflictThr, double z1, double z2, double testThr, double maxBP,
                  int concurrentRuns) {
  const SetJudge judge{alnFile,         seqType,        alnFormat, elwByGroup,
                       geneTreeByGroup, refTreeByGroup, testThr,   concurrentRuns};
  SlowSearch(judge, events, rootSides, methodCode, methodOrder, conflictThr, z1, z2, maxBP)
      .walkLevel(ref, gene, start, groups, cb, roots, species);
}
