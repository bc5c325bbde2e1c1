#!/usr/bin/env python3
"""Makes the bundled example in example/: a species tree, a gene alignment
simulated along a history that carries planted lateral transfers, and the
list of those transfers.

    python3 scripts/make_example.py [--check [--raxml PATH] | --gene-tree FILE]
                                    [--out DIR]

Files written (in example/ unless --out names another folder):
  reference.nwk          the species tree, rooted, with branch lengths
  alignment.phy          DNA simulated along the gene tree (sequential PHYLIP)
  planted_transfers.txt  the moved species, where they left and where they went,
                         and the gene tree the sequences evolved along

The output depends only on the constants below: the same seed gives the same
files byte for byte. Python 3 standard library only; run by hand.

--check runs RAxML (rapid bootstraps, two threads) on the alignment in a
temporary folder and checks that the gene tree it finds supports every
planted transfer with at least CONFLICT_SUPPORT, and that no other supported
conflict with the reference tree remains once the moved species are set
aside. It prints the run time and the supports, and exits with status 1 when
a check fails. --gene-tree makes the same checks on a tree already computed,
such as the RAxML_bipartitions file that a run of Tarnvel leaves in example/.
"""

import argparse
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

SEED = 20240611
SPECIES = 26
SITES = 800
# Expected substitutions per site from the root to a leaf.
TREE_DEPTH = 0.3
# The shortest branch: keeps every sequence distinct from the others.
MIN_LENGTH = 0.01
# Spread (log scale) of the rate of each branch around the clock.
RATE_SPREAD = 0.25
# Lineages that cross this height (0 at the root, 1 at the leaves) each give
# one genus; the species below one of them share its name.
GENUS_HEIGHT = 0.55
# GTR exchange rates (AC, AG, AT, CG, CT, GT), base frequencies (A, C, G, T)
# and the shape of the gamma law of the site rates.
GTR_RATES = (1.2, 4.0, 0.8, 1.1, 4.5, 1.0)
BASE_FREQS = (0.28, 0.22, 0.24, 0.26)
GAMMA_SHAPE = 1.0
# The number of species each planted transfer moves, in the order drawn. The
# way from a moved clade's place to its recipient passes at least
# MIN_PATH_NODES nodes of the unrooted species tree.
MOVED_SIZES = (2, 1, 3)
# The recipient, and the sister the moved clade leaves, hold at most this many.
MAX_RECIPIENT = 5
MIN_PATH_NODES = 3
# The shortest gene-tree branch (substitutions per site) joining a moved clade
# to its recipient: the branch whose split shows the transfer.
MIN_CONFLICT_LENGTH = 0.05
CONFLICT_SUPPORT = 90

GENERA = (
    "Aquilor", "Bendria", "Calvexa", "Dorsella", "Ferulon", "Galbia", "Halmira",
    "Istrella", "Korvina", "Lumaris", "Mendaxa", "Norvia", "Ostrena", "Pelsia",
    "Quarvia", "Rastela", "Sorbina", "Tavella", "Ulmora", "Varnica", "Welsia",
    "Xerina", "Ystrum", "Zolbera", "Arvenix", "Brumola", "Cestria", "Durvina",
)
BASES = "ACGT"


class Node:
    def __init__(self, parent=None, height=0.0):
        self.parent = parent
        self.children = []
        self.height = height  # 0 at the root, 1 at the leaves
        self.length = 0.0  # substitutions per site on the branch above
        self.name = ""
        if parent is not None:
            parent.children.append(self)

    def is_leaf(self):
        return not self.children

    def nodes(self):
        """The nodes of the subtree, parents before children."""
        stack, out = [self], []
        while stack:
            node = stack.pop()
            out.append(node)
            stack.extend(reversed(node.children))
        return out

    def leaf_names(self):
        return frozenset(n.name for n in self.nodes() if n.is_leaf())

    def rate(self):
        """Substitutions per unit of height on the branch above."""
        return self.length / (self.height - self.parent.height)


def newick(root):
    """Rooted Newick text with branch lengths."""
    def text(node):
        out = node.name
        if node.children:
            out = "(" + ",".join(text(c) for c in node.children) + ")"
        if node.parent is not None:
            out += ":%.5f" % node.length
        return out

    return text(root) + ";"


def copy_tree(node, parent=None):
    twin = Node(parent, node.height)
    twin.length, twin.name = node.length, node.name
    for child in node.children:
        copy_tree(child, twin)
    return twin


# ---------------------------------------------------------------- species tree

def yule_tree(rng, count):
    """A pure-birth tree of count leaves, heights scaled so the leaves are at 1."""
    root = Node()
    tips = [Node(root), Node(root)]
    height = 0.0
    while len(tips) < count:
        height += rng.expovariate(len(tips))
        tip = tips.pop(rng.randrange(len(tips)))
        tip.height = height
        tips += [Node(tip), Node(tip)]
    height += rng.expovariate(len(tips))
    for tip in tips:
        tip.height = height
    for node in root.nodes():
        node.height /= height
    return root


def set_lengths(rng, root):
    """Branch lengths: height times a per-branch rate around the clock."""
    for node in root.nodes()[1:]:
        rate = math.exp(rng.gauss(0.0, RATE_SPREAD))
        node.length = max(MIN_LENGTH, TREE_DEPTH * rate * (node.height - node.parent.height))


def name_species(rng, root):
    """Genus names for the lineages crossing GENUS_HEIGHT, numbered species."""
    founders = [n for n in root.nodes()[1:]
                if n.parent.height < GENUS_HEIGHT <= n.height]
    genera = rng.sample(GENERA, len(founders))
    for founder, genus in zip(founders, genera):
        leaves = [n for n in founder.nodes() if n.is_leaf()]
        for number, leaf in enumerate(leaves, start=1):
            leaf.name = "%s%02d" % (genus, number)


# ------------------------------------------------------------- planted history

def unrooted_neighbours(root):
    """Adjacency of the tree with its root of two sons suppressed."""
    links = {n: [] for n in root.nodes()}
    for node in root.nodes()[1:]:
        if node.parent is root and len(root.children) == 2:
            continue
        links[node].append(node.parent)
        links[node.parent].append(node)
    if len(root.children) == 2:
        left, right = root.children
        links[left].append(right)
        links[right].append(left)
        del links[root]
    return links


def path_between(links, start, end):
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for other in links[node]:
            if other not in previous:
                previous[other] = node
                queue.append(other)
    path = [end]
    while path[-1] is not start:
        path.append(previous[path[-1]])
    return list(reversed(path))


def species_between(links, path):
    """Species hanging off the inner nodes of a path: moving them all instead
    of the clade at one end would give the same history."""
    on_path = set(path)
    found = set()
    for inner in path[1:-1]:
        for side in links[inner]:
            if side in on_path:
                continue
            stack, seen = [side], {inner}
            while stack:
                node = stack.pop()
                seen.add(node)
                if node.is_leaf():
                    found.add(node.name)
                stack.extend(o for o in links[node] if o not in seen)
    return found


def find_clade(root, species):
    for node in root.nodes():
        if node.leaf_names() == species:
            return node
    return None


def candidate_transfers(reference, gene, planted, size):
    """Every (moved clade of size species, recipient) pair of reference clades
    allowed next, with their nodes in the gene tree as it stands."""
    links = unrooted_neighbours(reference)
    taken = set().union(*(t["region"] for t in planted))
    moved_before = set().union(*(t["moved"] for t in planted))
    nodes = reference.nodes()[1:]
    out = []
    for clade in nodes:
        moved = clade.leaf_names()
        if len(moved) != size or moved & taken or clade.parent is reference:
            continue
        old_sister = clade.parent.leaf_names() - moved
        if len(old_sister) > MAX_RECIPIENT or old_sister & taken:
            continue
        gene_clade = find_clade(gene, moved)
        if gene_clade is None or gene_clade.parent.parent is None:
            continue
        for target in nodes:
            recipient = target.leaf_names()
            if len(recipient) > MAX_RECIPIENT or recipient & (taken | moved | old_sister):
                continue
            gene_target = find_clade(gene, recipient)
            if gene_target is None or gene_target.parent is gene_clade.parent:
                continue
            path = path_between(links, clade, target)
            if len(path) - 2 < MIN_PATH_NODES:
                continue
            between = species_between(links, path) - moved_before
            if len(between) < len(moved) + 3:
                continue
            out.append((clade, target, gene_clade, gene_target))
    return out


def near_recipient(target):
    """The recipient with its sister when that pair is small: a later
    transfer keeps away from it, so that each one reads clearly."""
    pair = target.parent.leaf_names()
    return pair if len(pair) <= 2 * MAX_RECIPIENT else target.leaf_names()


def transfer_height(rng, gene_clade, gene_target):
    """A height that lies on the stem of the moved clade (the lineage exists
    then) and on the recipient's gene branch, leaving branches of useful
    length on both sides of the new joint; None if there is none."""
    top, bottom = gene_target.parent.height, gene_target.height
    rate = gene_target.rate()
    margin = 0.1 * (bottom - top)
    low = max(top + margin, top + MIN_CONFLICT_LENGTH / rate, gene_clade.parent.height)
    high = min(bottom - margin, gene_clade.height)
    if low >= high:
        return None
    return rng.uniform(low, high)


def move_clade(gene_clade, gene_target, height):
    """Prunes the clade from its place and regrafts it as sister of the
    target, the new joint at the given height."""
    stem_rate = gene_clade.rate()
    old_parent = gene_clade.parent
    old_parent.children.remove(gene_clade)
    sibling = old_parent.children[0]
    grand = old_parent.parent
    grand.children[grand.children.index(old_parent)] = sibling
    sibling.parent = grand
    sibling.length += old_parent.length

    target_rate = gene_target.rate()
    upper = gene_target.parent
    joint = Node(None, height)
    joint.parent = upper
    upper.children[upper.children.index(gene_target)] = joint
    joint.length = target_rate * (height - upper.height)
    joint.children = [gene_target, gene_clade]
    gene_target.parent = joint
    gene_target.length = target_rate * (gene_target.height - height)
    gene_clade.parent = joint
    gene_clade.length = stem_rate * (gene_clade.height - height)


def plant_transfers(rng, reference):
    """The gene tree: a copy of the species tree where clades of
    MOVED_SIZES species, drawn one after the other, are moved. Returns it
    with the transfers."""
    gene = copy_tree(reference)
    planted = []
    for size in MOVED_SIZES:
        options = candidate_transfers(reference, gene, planted, size)
        rng.shuffle(options)
        for clade, target, gene_clade, gene_target in options:
            height = transfer_height(rng, gene_clade, gene_target)
            if height is None:
                continue
            moved = clade.leaf_names()
            old_sister = clade.parent.leaf_names() - moved
            planted.append({
                "moved": moved,
                "old_sister": old_sister,
                "recipient": target.leaf_names(),
                "region": moved | old_sister | near_recipient(target),
            })
            move_clade(gene_clade, gene_target, height)
            break
        else:
            raise SystemExit("no room for transfer %d: change SEED" % (len(planted) + 1))
    return gene, planted


# ----------------------------------------------------------- sequence evolution

def gtr_decomposition():
    """Eigen-decomposition of the GTR rate matrix, scaled to one substitution
    per unit of time: P(t)[i][j] = sum_k left[i][k] exp(values[k] t) right[k][j]."""
    ac, ag, at, cg, ct, gt = GTR_RATES
    exchange = [[0, ac, ag, at], [ac, 0, cg, ct], [ag, cg, 0, gt], [at, ct, gt, 0]]
    freqs = BASE_FREQS
    q = [[exchange[i][j] * freqs[j] for j in range(4)] for i in range(4)]
    for i in range(4):
        q[i][i] = -sum(q[i])
    scale = -sum(freqs[i] * q[i][i] for i in range(4))
    q = [[v / scale for v in row] for row in q]
    root = [math.sqrt(f) for f in freqs]
    sym = [[root[i] * q[i][j] / root[j] for j in range(4)] for i in range(4)]
    values, vectors = jacobi_eigen(sym)
    left = [[vectors[i][k] / root[i] for k in range(4)] for i in range(4)]
    right = [[vectors[j][k] * root[j] for j in range(4)] for k in range(4)]
    return values, left, right


def jacobi_eigen(matrix):
    """Eigenvalues and eigenvectors (columns) of a small symmetric matrix."""
    size = len(matrix)
    a = [row[:] for row in matrix]
    v = [[1.0 if i == j else 0.0 for j in range(size)] for i in range(size)]
    for _ in range(100):
        off = sum(a[i][j] ** 2 for i in range(size) for j in range(size) if i != j)
        if off < 1e-30:
            break
        for p in range(size):
            for r in range(p + 1, size):
                if abs(a[p][r]) < 1e-300:
                    continue
                theta = (a[r][r] - a[p][p]) / (2 * a[p][r])
                t = math.copysign(1.0, theta) / (abs(theta) + math.sqrt(theta * theta + 1))
                c = 1 / math.sqrt(t * t + 1)
                s = t * c
                for k in range(size):
                    akp, akr = a[k][p], a[k][r]
                    a[k][p], a[k][r] = c * akp - s * akr, s * akp + c * akr
                for k in range(size):
                    apk, ark = a[p][k], a[r][k]
                    a[p][k], a[r][k] = c * apk - s * ark, s * apk + c * ark
                for k in range(size):
                    vkp, vkr = v[k][p], v[k][r]
                    v[k][p], v[k][r] = c * vkp - s * vkr, s * vkp + c * vkr
    return [a[i][i] for i in range(size)], v


def draw(rng, weights):
    u = rng.random() * sum(weights)
    for state, weight in enumerate(weights):
        u -= weight
        if u < 0:
            return state
    return len(weights) - 1


def simulate(rng, gene):
    """One sequence per leaf, GTR with gamma-distributed site rates."""
    values, left, right = gtr_decomposition()
    order = gene.nodes()
    columns = {n: [] for n in order}
    for _ in range(SITES):
        rate = rng.gammavariate(GAMMA_SHAPE, 1.0 / GAMMA_SHAPE)
        state = {gene: draw(rng, BASE_FREQS)}
        for node in order[1:]:
            i = state[node.parent]
            decay = [math.exp(value * rate * node.length) for value in values]
            row = [max(0.0, sum(left[i][k] * decay[k] * right[k][j] for k in range(4)))
                   for j in range(4)]
            state[node] = draw(rng, row)
        for node in order:
            if node.is_leaf():
                columns[node].append(BASES[state[node]])
    return {n.name: "".join(columns[n]) for n in order if n.is_leaf()}


# ------------------------------------------------------------------- the files

def write_text(path, text):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write(text)


def names(species):
    return " ".join(sorted(species))


def transfers_text(planted, gene):
    lines = [
        "Lateral transfers planted in the history of the gene of alignment.phy.",
        "The species tree is reference.nwk; each transfer prunes a clade from its",
        "place there and regrafts it as sister of a distant branch.",
        "",
    ]
    for number, transfer in enumerate(planted, start=1):
        lines += [
            "Transfer %d" % number,
            "  moved:     " + names(transfer["moved"]),
            "  from:      sister of " + names(transfer["old_sister"]),
            "  to:        sister of " + names(transfer["recipient"]),
            "",
        ]
    lines += [
        "Gene tree the sequences evolved along (%d sites, GTR with gamma site rates):" % SITES,
        newick(gene),
        "",
    ]
    return "\n".join(lines)


def phylip_text(sequences, order):
    lines = ["%d %d" % (len(order), SITES)]
    lines += ["%s  %s" % (name, sequences[name]) for name in order]
    return "\n".join(lines) + "\n"


def make(out_dir):
    rng = random.Random(SEED)
    reference = yule_tree(rng, SPECIES)
    set_lengths(rng, reference)
    name_species(rng, reference)
    gene, planted = plant_transfers(rng, reference)
    sequences = simulate(rng, gene)
    if len(set(sequences.values())) < SPECIES:
        # RAxML would set the copies aside and write a reduced alignment.
        raise SystemExit("two sequences are identical: change SEED or MIN_LENGTH")
    order = [n.name for n in reference.nodes() if n.is_leaf()]
    write_text(os.path.join(out_dir, "reference.nwk"), newick(reference) + "\n")
    write_text(os.path.join(out_dir, "alignment.phy"), phylip_text(sequences, order))
    write_text(os.path.join(out_dir, "planted_transfers.txt"), transfers_text(planted, gene))
    return reference, gene, planted


# ----------------------------------------------------------------- RAxML check

def parse_newick(text):
    """A tree from Newick text; internal labels kept as node names."""
    text = text.strip()
    pos = 0

    def label():
        nonlocal pos
        start = pos
        while pos < len(text) and text[pos] not in ",():;":
            pos += 1
        return text[start:pos]

    def subtree(parent):
        nonlocal pos
        node = Node(parent)
        if text[pos] == "(":
            pos += 1
            subtree(node)
            while text[pos] == ",":
                pos += 1
                subtree(node)
            pos += 1  # ")"
        node.name = label()
        if pos < len(text) and text[pos] == ":":
            pos += 1
            node.length = float(label())
        return node

    return subtree(None)


def splits(root):
    """Non-trivial splits of the unrooted tree, each as the side without the
    first species, mapped to the node label (its support, if any)."""
    everyone = root.leaf_names()
    first = min(everyone)
    out = {}
    for node in root.nodes()[1:]:
        side = node.leaf_names()
        if first in side:
            side = everyone - side
        if 1 < len(side) < len(everyone) - 1:
            out[side] = node.name if not node.is_leaf() else ""
    return out


def compatible(a, b, everyone):
    a2, b2 = everyone - a, everyone - b
    return not (a & b) or not (a & b2) or not (a2 & b) or not (a2 & b2)


def supported_conflicts(gene_splits, reference_splits, everyone, dropped):
    """Gene splits with support >= CONFLICT_SUPPORT that clash with the
    reference once the dropped species are set aside from both trees."""
    kept = everyone - dropped
    reference_kept = {s - dropped for s in reference_splits}
    out = []
    for side, label in gene_splits.items():
        if not label or float(label) < CONFLICT_SUPPORT:
            continue
        side = side - dropped
        if not all(compatible(side, r, kept) for r in reference_kept):
            out.append((side, float(label)))
    return out


def run_raxml(raxml, out_dir):
    """RAxML's best tree with rapid-bootstrap supports, computed in a
    temporary folder; None when RAxML fails."""
    work = tempfile.mkdtemp(prefix="tarnvel-example-")
    try:
        shutil.copy(os.path.join(out_dir, "alignment.phy"), work)
        command = [raxml, "-f", "a", "-x", "12345", "-p", "12345", "-N", "100",
                   "-m", "GTRGAMMA", "-s", "alignment.phy", "-n", "check", "-T", "2"]
        print("RAxML: %s" % " ".join(command))
        start = time.monotonic()
        run = subprocess.run(command, cwd=work, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        seconds = time.monotonic() - start
        if run.returncode != 0:
            print(run.stdout)
            print("RAxML failed with status %d" % run.returncode)
            return None
        print("RAxML run time: %.1f s on two threads" % seconds)
        return read_tree(os.path.join(work, "RAxML_bipartitions.check"))
    finally:
        shutil.rmtree(work)


def read_tree(path):
    with open(path) as tree_file:
        return parse_newick(tree_file.read())


def check_gene_tree(found, reference, planted):
    """Prints the support of each planted transfer in the gene tree found and
    the supported conflicts left; True when every check holds."""
    everyone = reference.leaf_names()
    if found.leaf_names() != everyone:
        print("The gene tree does not hold the species of the reference tree")
        return False
    first = min(everyone)
    gene_splits = splits(found)
    reference_splits = set(splits(reference))
    ok = True
    all_moved = frozenset().union(*(t["moved"] for t in planted))
    for number, transfer in enumerate(planted, start=1):
        joined = transfer["moved"] | transfer["recipient"]
        if first in joined:
            joined = everyone - joined
        label = gene_splits.get(joined, "")
        support = float(label) if label else None
        others = all_moved - transfer["moved"]
        left = supported_conflicts(gene_splits, reference_splits, everyone, others)
        print("Transfer %d (%s): split of moved clade and recipient %s; "
              "supported conflicts left when the other moved clades are set aside: %d (%s)"
              % (number, names(transfer["moved"]),
                 "missing" if support is None else "support %g" % support, len(left),
                 " ".join("%g" % s for _, s in sorted(left, key=lambda c: sorted(c[0])))))
        if support is None or support < CONFLICT_SUPPORT or not left:
            ok = False
    unexplained = supported_conflicts(gene_splits, reference_splits, everyone, all_moved)
    print("Supported conflicts left when every moved clade is set aside: %d" % len(unexplained))
    for side, support in unexplained:
        print("  %s (support %g)" % (names(side), support))
    if unexplained:
        ok = False
    print("Check " + ("passed" if ok else "FAILED"))
    return ok


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(
        description="Makes the bundled example of Tarnvel in example/ and checks it.")
    parser.add_argument("--out", default=os.path.join(here, "..", "example"),
                        help="folder of the files written (default: example/)")
    parser.add_argument("--check", action="store_true",
                        help="check the alignment with a real RAxML run")
    parser.add_argument("--raxml", default="/usr/bin/raxmlHPC",
                        help="RAxML executable of --check")
    parser.add_argument("--gene-tree",
                        help="check this gene tree with supports (e.g. the "
                             "RAxML_bipartitions file of a run) instead of running RAxML")
    args = parser.parse_args()
    reference, gene, planted = make(args.out)
    print(transfers_text(planted, gene), end="")
    if args.gene_tree:
        found = read_tree(args.gene_tree)
    elif args.check:
        found = run_raxml(args.raxml, args.out)
        if found is None:
            sys.exit(1)
    else:
        return
    if not check_gene_tree(found, reference, planted):
        sys.exit(1)


if __name__ == "__main__":
    main()
