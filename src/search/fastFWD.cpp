#include "search/fastFWD.h"

#include <Bpp/Exceptions.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>

#include "model/PhyloUtilities.h"
#include "model/SequenceTypeConstants.h"
#include "search/Trace.h"

namespace {

using Group = std::vector<std::string>;
using Roots = std::vector<unsigned int>;

const char* const NO_SUPPORTED_CONFLICT = "No statistically supported conflicting bipartition.";
const char* const DEAD_END =
    "Dead-end. Tarnvel was not able to infer a transfer scenario for this root.";
const char* const COMPLETION = "Maximal depth reached for completion : ";

// The threshold and support pair of every support read by one walk.
struct SupportReading {
  double threshold;
  bool noBP;
  double dflt;
};

// The outermost levels keep their comparison while deeper levels run: they
// walk again most often (they search the most rootings). A level keeps it as
// long as the comparisons kept by the levels around it, its own included,
// stay within the search's budget (256 MiB unless told, as estimated
// below); a deeper one frees it and
// makes it again when needed. This bounds the memory of a long chain of
// transfers by the budget plus the trees of each level.
constexpr size_t DEFAULT_KEPT_COMPARISONS_BYTES = size_t(256) << 20;

// About what a comparison of two trees of `species` species with
// `bipartitions` bipartitions each takes: per bipartition and tree, side 0 as
// bits twice (the tables and the Bio++ list) and a few hundred bytes of
// lengths, supports, pairing and allocation overhead; per species, its names.
size_t estimatedComparisonBytes(size_t species, size_t bipartitions) {
  return 2 * bipartitions * (2 * (species / 8 + 16) + 200) + 2 * species * 200;
}

// What every level of one search shares: where it records, the rootings, the
// cache of the agreement test, the values it hands on, and whether verdicts
// are remembered (not while tracing, where every check shows as it is made).
struct Search {
  Search(AllRootsEvents* events, const RootSides& rootSides, CommonBipartCache& cbByGroup,
         const GroupTextCache& geneTreeByGroup, const GroupTextCache& refTreeByGroup,
         const std::string& alnFile, const std::string& orderName, double orderThreshold,
         double scoreTolerance, double supportDivisor)
      : events(events),
        rootSides(rootSides),
        cbByGroup(cbByGroup),
        geneTreeByGroup(geneTreeByGroup),
        refTreeByGroup(refTreeByGroup),
        alnFile(alnFile),
        orderName(orderName),
        orderThreshold(orderThreshold),
        scoreTolerance(scoreTolerance),
        supportDivisor(supportDivisor),
        remember(!debug::on) {
    for (unsigned int root = 0; root < rootSides.getNumberOfBipartitions(); ++root)
      allRoots.push_back(root);
  }

  AllRootsEvents* events;  // null for a look-ahead step on its own, which records nothing
  const RootSides& rootSides;
  CommonBipartCache& cbByGroup;
  const GroupTextCache& geneTreeByGroup;
  const GroupTextCache& refTreeByGroup;
  const std::string alnFile;
  const std::string orderName;
  const double orderThreshold;
  const double scoreTolerance;
  const double supportDivisor;
  const bool remember;
  Roots allRoots;  // every root number of the root sides
  size_t keptComparisonsBudget = DEFAULT_KEPT_COMPARISONS_BYTES;
  size_t keptComparisonBytes = 0;  // estimated, of the levels keeping theirs
};


// ---- Small helpers ------------------------------------------------------------------------

// The value map of a transfer: "BP" + j for the j-th support, from 1.
ValueMap supportValues(const std::vector<double>& supports) {
  ValueMap values;
  for (size_t j = 0; j < supports.size(); ++j)
    values["BP" + std::to_string(j + 1)] = supports[j];
  return values;
}

bool hasSupportAtLeast(const std::vector<double>& supports, double threshold) {
  return std::any_of(supports.begin(), supports.end(),
                     [threshold](double support) { return support >= threshold; });
}

Group sortedUnique(Group names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// `species` (sorted, each once) without the names of `group`.
Group speciesWithout(const Group& species, const Group& group) {
  const Group removed = sortedUnique(group);
  Group rest;
  std::set_difference(species.begin(), species.end(), removed.begin(), removed.end(),
                      std::back_inserter(rest));
  return rest;
}

// `roots` without `taken`, ascending, each once.
Roots rootsWithout(const Roots& roots, const Roots& taken) {
  Roots sortedTaken(taken);
  std::sort(sortedTaken.begin(), sortedTaken.end());
  Roots rest;
  for (unsigned int root : roots)
    if (!std::binary_search(sortedTaken.begin(), sortedTaken.end(), root))
      rest.push_back(root);
  std::sort(rest.begin(), rest.end());
  rest.erase(std::unique(rest.begin(), rest.end()), rest.end());
  return rest;
}

// A set of root numbers below a bound, to keep the roots of a list that are in it.
class RootSet {
 public:
  RootSet(size_t bound, const Roots& roots) : in_(bound, 0) {
    for (unsigned int root : roots)
      if (root < in_.size())
        in_[root] = 1;
  }

  bool has(unsigned int root) const { return root < in_.size() && in_[root] != 0; }

  // The roots of `roots` in the set, in list order.
  Roots keep(const Roots& roots) const {
    Roots kept;
    for (unsigned int root : roots)
      if (has(root))
        kept.push_back(root);
    return kept;
  }

 private:
  std::vector<char> in_;
};

// Orders the candidates of `common` as every level does; what the order
// prints on standard output is returned instead, to be shown each time the
// order would be made.
std::string orderCandidates(CommonBipart& common, const Search& search, double threshold) {
  std::ostringstream printed;
  std::streambuf* const saved = std::cout.rdbuf(printed.rdbuf());
  try {
    common.computeCommonBipartOrderBP("gene", search.orderThreshold, threshold,
                                      search.scoreTolerance, search.supportDivisor, true, false,
                                      100);
  } catch (...) {
    std::cout.rdbuf(saved);
    throw;
  }
  std::cout.rdbuf(saved);
  return printed.str();
}

void showPrinted(const std::string& text) {
  if (!text.empty())
    std::cout << text << std::flush;
}

// ---- Candidates and their verdicts -------------------------------------------------------------

// The ordered candidate groups of one pair of trees, with the acceptance test
// and the conflict zone of each. When the search remembers verdicts, what does
// not depend on the root list is worked out once per candidate: the length
// and quartet checks, the compatible rootings among all rootings (a root list
// keeps its own), the agreement of the two trees on the group (made when the
// test first gets that far, as the acceptance test makes it, so that the
// agreement cache fills the same way) and the conflict zone among all
// rootings. Holds references to the trees, the CommonBipart and the list.
class CandidateTable {
 public:
  CandidateTable(const PhyloTree& refTree, const PhyloTree& geneTree, const CommonBipart& common,
                 const std::vector<Group>& candidates, Group species)
      : refTree_(refTree),
        geneTree_(geneTree),
        shared_(common.getCommonBiparts()),
        size_(candidates.size()),
        species_(sortedUnique(std::move(species))),
        verdicts_(candidates.size()) {
    bind(common, candidates);
  }

  // Points the table at `common` and its `candidates`, made again the same
  // from the same trees after the former ones were freed.
  void bind(const CommonBipart& common, const std::vector<Group>& candidates) {
    commonPtr_ = &common;
    refPtr_ = common.getBipart("ref");
    genePtr_ = common.getBipart("gene");
    candidatesPtr_ = &candidates;
  }

  size_t size() const { return size_; }
  const Group& group(size_t i) const { return list()[i]; }
  const Group& species() const { return species_; }
  const std::vector<double>& supports(size_t i) const {
    return boundCommon().getMapGpBpConflictBipsRm().at(list()[i]);
  }

  // The acceptance test (isGroupOKToRM) of candidate i for `roots`;
  // `compatible` receives the compatible rootings once the test gets to them.
  bool accept(Search& search, size_t i, const Roots& roots, Roots& compatible,
              const SupportReading& reading) {
    Verdicts& verdicts = verdictsOf(i);
    if (!search.remember)
      return isGroupOKToRM(refTree_, geneTree_, refBiparts(), geneBiparts(), verdicts.refIndex,
                           verdicts.geneIndex, list()[i], complementOf(i), search.cbByGroup,
                           search.rootSides, roots, compatible, reading.threshold, reading.noBP,
                           reading.dflt);
    if (verdicts.shape == Unknown)
      verdicts.shape = passesShapeChecks(i, verdicts, reading) ? Yes : No;
    if (verdicts.shape == No)
      return false;
    if (verdicts.compatible == nullptr)
      verdicts.compatible = std::make_unique<RootSet>(
          search.allRoots.size(),
          getCompatibleRoots(search.rootSides, search.allRoots, list()[i], complementOf(i))
              .at(true));
    compatible = verdicts.compatible->keep(roots);
    if (compatible.empty())
      return false;
    if (verdicts.agreeing == Unknown)
      verdicts.agreeing =
          areStatAgreeingSubtrees(refTree_, geneTree_, list()[i], complementOf(i),
                                  search.cbByGroup, reading.threshold, reading.noBP, reading.dflt)
              ? Yes
              : No;
    return verdicts.agreeing == Yes;
  }

  // The conflict zone (checkRmNSTHConflictZone) of candidate i for `roots`.
  RootVerdict conflictZone(Search& search, size_t i, const Roots& roots,
                           const SupportReading& reading) {
    if (!search.remember)
      return checkRmNSTHConflictZone(geneTree_, list()[i], boundCommon(), geneBiparts(),
                                     search.rootSides, roots, reading.threshold, reading.noBP,
                                     reading.dflt);
    Verdicts& verdicts = verdictsOf(i);
    if (!verdicts.zoneKnown) {
      verdicts.zone = checkRmNSTHConflictZone(geneTree_, list()[i], boundCommon(), geneBiparts(),
                                              search.rootSides, search.allRoots, reading.threshold,
                                              reading.noBP, reading.dflt)
                          .at(true);
      verdicts.zoneKnown = true;
    }
    // The zone of a root does not depend on the other roots of the list, and
    // the roots come in the order found: by conflict, then ascending.
    const RootSet listed(search.allRoots.size(), roots);
    RootVerdict verdict{{true, listed.keep(verdicts.zone)}, {false, {}}};
    verdict[false] = verdict[true].empty() ? roots : rootsWithout(roots, verdict[true]);
    return verdict;
  }

 private:
  enum Answer { Unknown, Yes, No };

  struct Verdicts {
    bool indexed = false;
    unsigned int refIndex = 0;
    unsigned int geneIndex = 0;
    Answer shape = Unknown;  // the length and quartet checks
    std::unique_ptr<RootSet> compatible;
    Answer agreeing = Unknown;
    bool zoneKnown = false;
    Roots zone;  // among all rootings, in the order found
  };

  Verdicts& verdictsOf(size_t i) {
    Verdicts& verdicts = verdicts_[i];
    if (!verdicts.indexed) {
      const int refIndex = refBiparts().whichBipart(list()[i]);
      if (refIndex < 0)
        throw bpp::Exception("FindBipartFastFWD: a candidate group is no side of a bipartition.");
      verdicts.refIndex = static_cast<unsigned int>(refIndex);
      verdicts.geneIndex = shared_.at(verdicts.refIndex);
      verdicts.indexed = true;
    }
    return verdicts;
  }

  Group complementOf(size_t i) const { return speciesWithout(species_, list()[i]); }

  // The first two steps of the acceptance test, as it makes them.
  bool passesShapeChecks(size_t i, const Verdicts& verdicts, const SupportReading& reading) const {
    const Group& group = list()[i];
    if ((refBiparts().getBipartBrLen(verdicts.refIndex) == 0.0 ||
         geneBiparts().getBipartBrLen(verdicts.geneIndex) == 0.0) &&
        group.size() >= 2)
      return false;
    return isQuartetBuenBPCheck(refTree_, geneTree_, refBiparts(), verdicts.refIndex, group,
                                reading.noBP, reading.dflt, reading.threshold);
  }

  const PhyloTree& refTree_;
  const PhyloTree& geneTree_;
  const std::map<unsigned int, unsigned int> shared_;
  const size_t size_;
  const CommonBipart* commonPtr_ = nullptr;
  const MyBipart* refPtr_ = nullptr;
  const MyBipart* genePtr_ = nullptr;
  const std::vector<Group>* candidatesPtr_ = nullptr;
  // The bound comparison and its pieces.
  const CommonBipart& boundCommon() const { return *commonPtr_; }
  const MyBipart& refBiparts() const { return *refPtr_; }
  const MyBipart& geneBiparts() const { return *genePtr_; }
  const std::vector<Group>& list() const { return *candidatesPtr_; }
  const Group species_;
  std::vector<Verdicts> verdicts_;
};

// ---- Look-ahead steps ------------------------------------------------------------------------

// A pair of trees a look-ahead step works on (the trees of a level cut of the
// first groups of a chain), and, once a step has looked at them, their
// CommonBipart and ordered candidates.
class LookAheadTrees {
 public:
  // Trees owned by this object.
  LookAheadTrees(PhyloTreePtr refTree, PhyloTreePtr geneTree)
      : ownedRef_(std::move(refTree)),
        ownedGene_(std::move(geneTree)),
        refTree_(*ownedRef_),
        geneTree_(*ownedGene_) {}
  // Trees owned by the caller, who keeps them while this object lives.
  LookAheadTrees(const PhyloTree& refTree, const PhyloTree& geneTree)
      : refTree_(refTree), geneTree_(geneTree) {}

  const PhyloTree& ref() const { return refTree_; }
  const PhyloTree& gene() const { return geneTree_; }

  // Builds the CommonBipart and, when it has a supported conflict, the
  // candidate order, the first time; shows what the order prints each time,
  // as making the order again would.
  void prepare(const Search& search, const SupportReading& reading) {
    if (!prepared_) {
      common_ = std::make_unique<CommonBipart>(refTree_, geneTree_, "ref", "gene");
      hasSupportedConflict_ = common_->hasDiffBipart("gene", reading.threshold, reading.noBP, -1.0);
      if (hasSupportedConflict_) {
        orderPrinted_ = orderCandidates(*common_, search, reading.threshold);
        table_ = std::make_unique<CandidateTable>(refTree_, geneTree_, *common_,
                                                  common_->rmGpOrder(),
                                                  leafNamesBelow(*refTree_.getRootNode()));
      }
      prepared_ = true;
    }
    showPrinted(orderPrinted_);
  }

  bool hasSupportedConflict() const { return hasSupportedConflict_; }
  CandidateTable& table() { return *table_; }

 private:
  PhyloTreePtr ownedRef_;
  PhyloTreePtr ownedGene_;
  const PhyloTree& refTree_;
  const PhyloTree& geneTree_;
  bool prepared_ = false;
  std::unique_ptr<CommonBipart> common_;
  bool hasSupportedConflict_ = false;
  std::string orderPrinted_;
  std::unique_ptr<CandidateTable> table_;
};

// One look-ahead step (FindBipartFastLookolookFWD) on `trees`.
int lookAhead(Search& search, LookAheadTrees& trees, const Roots& rootsIn, Roots& rootsOut,
              GroupChain& chain, ChainSupports& chainSupports, const SupportReading& reading) {
  debug::traceLine("FindBipartFastLookoLookFWD");
  debug::traceLine("reftree: ", trees.ref().getNumberOfLeaves());
  debug::traceLine("genetree: ", trees.gene().getNumberOfLeaves());
  const debug::TraceLevel level;

  trees.prepare(search, reading);
  if (!trees.hasSupportedConflict())
    return 0;
  CandidateTable& table = trees.table();
  for (size_t i = 0; i < table.size(); ++i) {
    const Group& group = table.group(i);
    debug::traceLine("Candidat look #", i + 1, " (", group.size(), " leaves)");
    Roots compatible;
    if (!table.accept(search, i, rootsIn, compatible, reading))
      continue;
    if (hasSupportAtLeast(table.supports(i), reading.threshold)) {
      rootsOut = compatible;
      chain.push_back(group);
      chainSupports[group] = table.supports(i);
      return 1;
    }
    const RootVerdict zone = table.conflictZone(search, i, compatible, reading);
    if (!zone.at(true).empty()) {
      rootsOut = zone.at(true);
      chain.push_back(group);
      chainSupports[group] = table.supports(i);
      return 0;
    }
  }
  return 2;
}

// ---- Levels and walks ------------------------------------------------------------------------

// One search level: its trees, CommonBipart and candidates, and the trees cut
// of look-ahead chains (with what the steps found on them), kept for the
// further walks of the level when the search remembers verdicts.
class Level {
 public:
  // A level on a comparison owned by the caller, kept while the level lives.
  Level(const PhyloTree& refTree, const PhyloTree& geneTree, const CommonBipart& common,
        const std::vector<Group>& candidates, const Group& species)
      : refTree(refTree), geneTree(geneTree), table(refTree, geneTree, common, candidates, species) {}
  // A level on its own comparison (ordered at `threshold`), which it frees
  // while a deeper level runs unless the budget of kept comparisons allows,
  // and makes again when a further walk needs it.
  Level(const PhyloTree& refTree, const PhyloTree& geneTree, std::unique_ptr<CommonBipart> common,
        const Group& species, double threshold)
      : refTree(refTree),
        geneTree(geneTree),
        table(refTree, geneTree, *common, common->rmGpOrder(), species),
        owned_(std::move(common)),
        owns_(true),
        threshold_(threshold),
        estimatedBytes_(estimatedComparisonBytes(
            species.size(), owned_->getBipart("ref")->getNumberOfBipartitions())) {}
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;
  ~Level() {
    if (budgetHolder_ != nullptr)
      budgetHolder_->keptComparisonBytes -= estimatedBytes_;
  }

  // The candidates, bound to the level's comparison, made again if freed:
  // the same trees give the same comparison and order (what the order
  // prints was shown when the level began and is not shown again).
  CandidateTable& candidates(const Search& search) {
    if (owns_ && owned_ == nullptr) {
      owned_ = std::make_unique<CommonBipart>(refTree, geneTree, "ref", "gene");
      orderCandidates(*owned_, search, threshold_);
      table.bind(*owned_, owned_->rmGpOrder());
    }
    return table;
  }

  // Before a deeper level runs: keeps the level's own comparison (most of its
  // memory) when it fits in what the levels around it left of the budget,
  // else frees it; nested levels would otherwise each keep one. A comparison
  // kept once stays for the level's life.
  void release(Search& search) {
    if (!owns_ || owned_ == nullptr || budgetHolder_ != nullptr)
      return;
    if (estimatedBytes_ <= search.keptComparisonsBudget - search.keptComparisonBytes) {
      search.keptComparisonBytes += estimatedBytes_;
      budgetHolder_ = &search;
    } else {
      owned_.reset();
    }
  }

  // The level's trees cut of chain[0..length), from `previous`, the trees cut
  // of chain[0..length - 1) (null for length 1). Trees made for a look-ahead
  // step are kept for the level's further walks (`keep`); those made only to
  // search what remains after an accepted chain are not: the next level
  // takes them over, and a later walk cuts them again if it needs them.
  std::shared_ptr<LookAheadTrees> treesCutOf(const Search& search, const GroupChain& chain,
                                             size_t length, const LookAheadTrees* previous,
                                             bool keep = true) {
    const GroupChain key(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(length));
    if (search.remember) {
      const auto known = cut_.find(key);
      if (known != cut_.end())
        return known->second;
    }
    const PhyloTree& fromRef = previous != nullptr ? previous->ref() : refTree;
    const PhyloTree& fromGene = previous != nullptr ? previous->gene() : geneTree;
    const Group& group = chain[length - 1];
    auto trees = std::make_shared<LookAheadTrees>(cutLeaves(fromRef, group, false),
                                                  cutLeaves(fromGene, group, false));
    if (search.remember && keep)
      cut_.emplace(key, trees);
    return trees;
  }

  const PhyloTree& refTree;
  const PhyloTree& geneTree;

 private:
  CandidateTable table;
  std::unique_ptr<CommonBipart> owned_;
  bool owns_ = false;
  double threshold_ = 0.0;
  size_t estimatedBytes_ = 0;
  Search* budgetHolder_ = nullptr;  // the search whose budget counts the comparison kept
  std::map<GroupChain, std::shared_ptr<LookAheadTrees>> cut_;
};

// Where a walk starts and the depths it carries (each walk its own copy).
struct WalkState {
  int start;
  int firstLookAhead;
  int deepest;
  int current;
  int maxDepth;
};

void processLevel(Search& search, const PhyloTree& refTree, const PhyloTree& geneTree,
                  const Roots& roots, const Group& species, double threshold, int deepest,
                  int maxDepth);

// What a look-ahead from a candidate concluded: whether the candidate is
// accepted, and the level's trees cut of the first `cutGroups` chain groups
// (null when no step ran).
struct LookAheadOutcome {
  bool accepted = false;
  size_t cutGroups = 0;
  std::shared_ptr<LookAheadTrees> lastCut;
};

// The look-ahead of the walk from candidate chain[0], one step per depth up
// to the walk's current depth. `compatible` narrows to the rootings of the
// chain; the deepest depth reached follows the steps.
LookAheadOutcome lookAheadFrom(Search& search, Level& level, WalkState& state, GroupChain& chain,
                               ChainSupports& chainSupports, Roots& compatible,
                               const SupportReading& reading) {
  LookAheadOutcome outcome;
  for (int k = 1; k <= state.current; ++k) {
    if (k > state.deepest)
      state.deepest = k;
    debug::traceLine("Depth ", k);
    outcome.cutGroups = static_cast<size_t>(k);
    outcome.lastCut = level.treesCutOf(search, chain, outcome.cutGroups, outcome.lastCut.get());
    const int r =
        lookAhead(search, *outcome.lastCut, compatible, compatible, chain, chainSupports, reading);
    debug::traceLine("Lookolook returned ", r);
    // A step that finds no supported conflict left adds no group: the chain
    // removed so far resolves every supported conflict, and is accepted.
    if (r == 1 || (r == 0 && chain.size() == outcome.cutGroups)) {
      outcome.accepted = true;
      return outcome;
    }
    if (r == 2)
      return outcome;
  }
  return outcome;
}

void walk(Search& search, Level& level, const Roots& roots, WalkState state,
          const SupportReading& reading) {
  debug::traceLine("FindBipartFastFWD");
  const debug::TraceLevel traceLevel;
  debug::traceLine("Backbone currently has ", level.refTree.getNumberOfLeaves(), " leaves.");

  if (state.maxDepth != 0 && state.current != 1 && state.current > state.deepest)
    state.deepest = state.current;

  CandidateTable& candidates = level.candidates(search);
  bool found = false;
  bool resolved = false;
  Roots resolvedRoots;
  int i = state.start;
  while (!found && !resolved && static_cast<std::uint32_t>(i) < candidates.size()) {
    const size_t position = static_cast<size_t>(i);
    const Group& candidate = candidates.group(position);
    debug::traceLine("Candidat fbip #", i + 1, " (", candidate.size(), " leaves)");
    Roots compatible;
    if (!candidates.accept(search, position, roots, compatible, reading)) {
      ++i;
      continue;
    }
    const std::vector<double>& supports = candidates.supports(position);
    const bool supported = hasSupportAtLeast(supports, reading.threshold);
    GroupChain chain{candidate};
    LookAheadOutcome lookAhead;
    Roots zoneRest;
    if (supported) {
      search.events->addMultiRootsEvent(compatible, candidate, supportValues(supports));
    } else {
      if (state.firstLookAhead == -1)
        state.firstLookAhead = i;
      const RootVerdict zone = candidates.conflictZone(search, position, compatible, reading);
      zoneRest = zone.at(false);
      compatible = zone.at(true);
      if (compatible.empty()) {
        ++i;
        continue;
      }
      ChainSupports chainSupports{{candidate, supports}};
      if (state.maxDepth != 0) {
        lookAhead = lookAheadFrom(search, level, state, chain, chainSupports, compatible, reading);
        if (!lookAhead.accepted) {
          ++i;
          continue;
        }
      }
      for (const Group& group : chain)
        search.events->addMultiRootsEvent(compatible, group, supportValues(chainSupports[group]));
    }
    found = true;

    Group transferred;
    for (const Group& group : chain)
      transferred.insert(transferred.end(), group.begin(), group.end());
    const Group complement = speciesWithout(candidates.species(), transferred);
    std::string names;
    for (const std::string& name : transferred)
      names += " " + name;
    debug::traceLine("Transfer found :", names);

    if (areStatAgreeingSubtrees(level.refTree, level.geneTree, complement, transferred,
                                search.cbByGroup, reading.threshold, reading.noBP, reading.dflt)) {
      resolved = true;
      resolvedRoots = compatible;
      debug::traceLine("Conflict resolved.");
    } else {
      // Both trees cut of every chain group: the look-ahead's last cut, and
      // the group its last step added when there is one.
      const std::shared_ptr<LookAheadTrees> cut =
          lookAhead.cutGroups == chain.size()
              ? lookAhead.lastCut
              : level.treesCutOf(search, chain, chain.size(), lookAhead.lastCut.get(), false);
      level.release(search);
      processLevel(search, cut->ref(), cut->gene(), compatible, complement, reading.threshold,
                   state.deepest, state.maxDepth);
    }

    if (compatible.size() < roots.size()) {
      debug::traceLine("Bifurcation (", roots.size() - compatible.size(),
                       " racines incompatibles)");
      WalkState further = state;
      further.current = state.maxDepth != 0 ? 1 : 0;
      further.start = supported || zoneRest.empty() ? i + 1 : i;
      walk(search, level, rootsWithout(roots, compatible), further, reading);
    }
  }

  if (resolved) {
    if (state.maxDepth > 0)
      search.events->addMultiRootsInfo(resolvedRoots, COMPLETION + std::to_string(state.deepest));
    return;
  }
  // A walk given no start (no look-ahead candidate known) has nothing left to
  // examine: it has run out of candidates as well.
  const bool exhausted = i == static_cast<int>(candidates.size()) || i == -1;
  if (found || !exhausted)
    return;
  if (state.maxDepth == 0) {
    search.events->addMultiRootsInfo(roots, std::string(DEAD_END) + " ");
    debug::traceLine(DEAD_END);
    return;
  }
  WalkState again = state;
  again.start = state.firstLookAhead;
  if (state.current < state.maxDepth) {
    again.current = state.current + 1;
    debug::traceLine("Increasing max depth to ", again.current);
  } else {
    search.events->addMultiRootsInfo(
        roots, "Maximal depth (" + std::to_string(state.current) +
                   ") reached without any solution. Program switches to a depth of zero.");
    debug::traceLine("Profondeur max atteinte sans solutions (", roots.size(), " racines)");
    again.current = 0;
    again.maxDepth = 0;
  }
  walk(search, level, roots, again, reading);
}

void processLevel(Search& search, const PhyloTree& refTree, const PhyloTree& geneTree,
                  const Roots& roots, const Group& species, double threshold, int deepest,
                  int maxDepth) {
  debug::traceLine("ProcessTreeFastFWD");
  const debug::TraceLevel traceLevel;
  auto owned = std::make_unique<CommonBipart>(refTree, geneTree, "ref", "gene");
  CommonBipart& common = *owned;
  if (!common.hasDiffBipart("gene", threshold, false, -1.0)) {
    std::cout << NO_SUPPORTED_CONFLICT << "\n" << std::flush;
    std::cout << "END." << std::endl;
    return;
  }
  if (search.orderName != "BP")
    throw bpp::Exception("FastFWD only works with method 'BP'");
  common.computeCommonBipartOrderBP("gene", search.orderThreshold, threshold, search.scoreTolerance,
                                    search.supportDivisor, true, false, 100);
  Level level(refTree, geneTree, std::move(owned), species, threshold);
  const WalkState start{0, -1, deepest, maxDepth != 0 ? 1 : 0, maxDepth};
  walk(search, level, roots, start, {threshold, false, 100});
}

}  // namespace

void ProcessTreeFastFWD(const PhyloTree& refTree, const PhyloTree& geneTree,
                        const std::string& alnFile, AllRootsEvents& events,
                        const RootSides& rootSides, const std::vector<unsigned int>& roots,
                        const std::vector<std::string>& species, CommonBipartCache& cbByGroup,
                        const GroupTextCache& geneTreeByGroup, const GroupTextCache& refTreeByGroup,
                        const std::string& orderName, double conflictThreshold,
                        double orderThreshold, double scoreTolerance, double supportDivisor,
                        int deepestDepth, int maxDepth, double lastValue) {
  ProcessTreeFastFWD(refTree, geneTree, alnFile, events, rootSides, roots, species, cbByGroup,
                     geneTreeByGroup, refTreeByGroup, orderName, conflictThreshold, orderThreshold,
                     scoreTolerance, supportDivisor, deepestDepth, maxDepth, lastValue,
                     DEFAULT_KEPT_COMPARISONS_BYTES);
}

void ProcessTreeFastFWD(const PhyloTree& refTree, const PhyloTree& geneTree,
                        const std::string& alnFile, AllRootsEvents& events,
                        const RootSides& rootSides, const std::vector<unsigned int>& roots,
                        const std::vector<std::string>& species, CommonBipartCache& cbByGroup,
                        const GroupTextCache& geneTreeByGroup, const GroupTextCache& refTreeByGroup,
                        const std::string& orderName, double conflictThreshold,
                        double orderThreshold, double scoreTolerance, double supportDivisor,
                        int deepestDepth, int maxDepth, double, size_t keptComparisonsBytes) {
  Search search(&events, rootSides, cbByGroup, geneTreeByGroup, refTreeByGroup, alnFile, orderName,
                orderThreshold, scoreTolerance, supportDivisor);
  search.keptComparisonsBudget = keptComparisonsBytes;
  processLevel(search, refTree, geneTree, roots, species, conflictThreshold, deepestDepth,
               maxDepth);
}

void FindBipartFastFWD(const PhyloTree& refTree, const PhyloTree& geneTree,
                       const std::string& alnFile, AllRootsEvents& events, int start,
                       int firstLookAhead, const std::vector<std::vector<std::string>>& candidates,
                       const CommonBipart& common, const RootSides& rootSides,
                       const std::vector<unsigned int>& roots,
                       const std::vector<std::string>& species, CommonBipartCache& cbByGroup,
                       const GroupTextCache& geneTreeByGroup, const GroupTextCache& refTreeByGroup,
                       const std::string& orderName, double conflictThreshold,
                       double orderThreshold, double scoreTolerance, double supportDivisor,
                       bool noBP, int deepestDepth, int currentDepth, int maxDepth, double dflt,
                       bool) {
  Search search(&events, rootSides, cbByGroup, geneTreeByGroup, refTreeByGroup, alnFile, orderName,
                orderThreshold, scoreTolerance, supportDivisor);
  Level level(refTree, geneTree, common, candidates, species);
  const WalkState state{start, firstLookAhead, deepestDepth, currentDepth, maxDepth};
  walk(search, level, roots, state, {conflictThreshold, noBP, dflt});
}

int FindBipartFastLookolookFWD(const PhyloTree& refTree, const PhyloTree& geneTree,
                               const std::vector<unsigned int>& rootsIn,
                               std::vector<unsigned int>& rootsOut, CommonBipartCache& cbByGroup,
                               const RootSides& rootSides, const GroupTextCache& geneTreeByGroup,
                               const GroupTextCache& refTreeByGroup, const std::string& orderName,
                               double conflictThreshold, double orderThreshold,
                               double scoreTolerance, double supportDivisor, bool noBP,
                               GroupChain& chain, ChainSupports& chainSupports, double dflt, bool) {
  Search search(nullptr, rootSides, cbByGroup, geneTreeByGroup, refTreeByGroup, "", orderName,
                orderThreshold, scoreTolerance, supportDivisor);
  LookAheadTrees trees(refTree, geneTree);
  return lookAhead(search, trees, rootsIn, rootsOut, chain, chainSupports,
                   {conflictThreshold, noBP, dflt});
}
