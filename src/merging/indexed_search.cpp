// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "memory.h"
#include "merging/searches.h"

namespace vardelo::detail {

namespace {

// The indexed search. The active groups' boxes are kept in a tree, each
// node with the union of the boxes below it, their lowest index and the
// farthest any group below it still listens for a nearer box. The distance
// to a node's union is never more than the distance to any box below it, so
// a search that takes the nodes nearest first, by that distance and then by
// the lowest index, can stop at the first node that cannot beat what it
// holds: the exact answer of the all-pairs scan, whatever the arrangement,
// having looked only where that answer needed it.
//
// Each search lists the kListed nearest candidates, not only the first, in
// the order of the all-pairs scan (distance, then index). Between rounds a
// group whose nearest left takes the next one alive in its list; a group
// whose box grew, or that came back into play, searches afresh and is
// offered to every group that may now list it. So where one round takes the
// nearest of many groups, as when they all name one hub, each of them
// searches only once in kListed rounds; and where a list runs out, the next
// few groups in index order from where it left off are tried first, which
// is the answer wherever the boxes tie (equal strokes, nested boxes).
class IndexedSearch {
 public:
  ~IndexedSearch() { releaseMemory(heap_); }
  // State for groups 0 .. n-1 on the heap; false when there is none.
  bool attach(int groupCount);
  static std::size_t bytesFor(int groupCount);

  // Every active group searches, as in the first round.
  void searchAll(WorkingSet& ws);
  // Brings `nearest` up to date after the pass that filled the record.
  void update(WorkingSet& ws);
  PassRecord& passRecord() {
    record_.touchedCount = 0;
    return record_;
  }

 private:
  static constexpr int kListed = 32;
  static constexpr int kFirstRoom = 2;
  static constexpr int kLeafSize = 8;
  static constexpr int kProbed = 8;
  // Beyond every edge, yet far from overflowing when an edge is subtracted:
  // the union of no box, farther than any distance.
  static constexpr std::int32_t kFar = 1 << 28;
  // A candidate is taken only while its distance is below the bound.
  static constexpr std::int64_t kNoCandidate = std::int64_t{kCoordinateBound} << 32;
  // The tree is never deeper than this for any count of groups.
  static constexpr int kMaxDepth = 64;

  struct Edges {
    std::int32_t left;
    std::int32_t right;
    std::int32_t top;
    std::int32_t bottom;
  };

  // Distance, then index, in one number: the order of the all-pairs scan.
  static std::int64_t keyOf(std::int32_t distance, std::int32_t index) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(std::int64_t{distance}) << 32) + index;
  }
  static std::int32_t distanceOf(std::int64_t key) { return static_cast<std::int32_t>(key >> 32); }

  enum State : std::uint8_t {
    kInactive,  // not a candidate
    kKept,      // its list holds its nearest candidates
    kChanged,   // its box changed in the pass; it searches and is offered
    kSearched,  // it searched afresh in this update
  };

  struct Node {
    Edges box;              // union of the active boxes below
    std::int32_t minIndex;  // lowest active index below
    std::int32_t maxReach;  // the farthest any active group below listens
    std::int32_t parent;    // -1 at the root
    std::int32_t second;    // the second child (the first is the next node); -1 at a leaf
    std::int32_t begin;     // a leaf's groups in slots_
    std::int32_t end;
    std::int32_t chain;  // groups a leaf took in after the build, linked by chainNext_
    std::int32_t splitAxis;
    std::int64_t splitKey;  // a group goes to the second child from this edge and index on
  };

  struct Queued {
    std::int64_t key;
    std::int32_t node;
  };

  // A group's list: its candidates from `head` to `end` of its entries,
  // nearest first (some may have left since); every candidate keyed below
  // `limit` is among them. The entries lie apart, so that the walk of every
  // round reads few lines of memory.
  struct Listing {
    std::int64_t limit;
    std::uint8_t head;
    std::uint8_t end;
    // Whether the limit lies just past a candidate listed at the limit's
    // distance, the one whose index is the limit's minus 1.
    std::uint8_t pastEntry;
    // How many entries its searches list: few at first, more each time
    // the list runs out, so that groups whose nearest keeps leaving search
    // seldom and the others are offered few changed boxes.
    std::uint8_t room;
  };
  std::int32_t* entriesOf(int g) const { return entries_ + static_cast<std::size_t>(g) * kListed; }

  std::int32_t distance(int a, int b) const { return edgeDistance(edges_[a], edges_[b]); }
  static std::int32_t axisEdge(const Edges& e, int axis) {
    return axis == 0 ? e.left : axis == 1 ? e.right : axis == 2 ? e.top : e.bottom;
  }
  std::int64_t axisKey(int g, int axis) const { return (std::int64_t{axisEdge(edges_[g], axis)} << 32) + g; }
  bool isActive(int g) const { return state_[g] != kInactive; }

  void load(const WorkingSet& ws, int g);
  void build();
  // Drops the groups that left from active_.
  void dropLeft();
  int buildNode(int begin, int end, int parent);
  void refreshLeaf(int leaf);
  void refreshUp(int node);
  void refreshDirty();
  void noteDirty(int g);
  void insertIntoTree(int g);

  // The kListed nearest candidates of g into its list.
  void search(WorkingSet& ws, int g);
  // Offers the changed group c to every kept group that may list it.
  void offer(WorkingSet& ws, int c);
  // c, at `key` from g, into g's list where it belongs.
  void takeIntoList(WorkingSet& ws, int g, int c, std::int64_t key);
  // The first candidate alive in g's list into nearest; false when none is
  // left and more may exist.
  bool takeNext(WorkingSet& ws, int g);
  // For a kept group whose list ran out: whether one of the first
  // candidates in index order from where its list left off is its nearest;
  // if so that one is its whole list.
  bool probe(WorkingSet& ws, int g);
  // The first kProbed + 1 kept groups from index `from` on, once per update.
  const std::int32_t* firstFrom(std::int32_t from);
  void markActions(const WorkingSet& ws);

  // Leaves hold at least half their room, so there are at most n / 4 + 1.
  static constexpr int nodeCapacityFor(int groupCount) { return 2 * (groupCount / (kLeafSize / 2) + 1) + 1; }
  static constexpr std::size_t bitWords(int groupCount) {
    return (static_cast<std::size_t>(groupCount) + 63) / 64;
  }

  int groupCount_ = 0;
  void* heap_ = nullptr;
  Node* nodes_ = nullptr;
  Queued* queue_ = nullptr;
  Listing* listings_ = nullptr;
  std::int32_t* entries_ = nullptr;
  Edges* edges_ = nullptr;
  std::uint8_t* state_ = nullptr;
  std::int32_t* leafOf_ = nullptr;  // -1 for a group the tree does not hold
  std::int32_t* chainNext_ = nullptr;
  std::int32_t* slots_ = nullptr;     // the groups of the leaves, leaf by leaf
  std::int32_t* active_ = nullptr;    // every active group, in no order, and some that left
  std::uint8_t* inActive_ = nullptr;  // whether a group is in active_
  std::int32_t* changed_ = nullptr;
  std::int32_t* stale_ = nullptr;
  std::int32_t* dirtyNodes_ = nullptr;  // leaves whose groups changed
  std::uint8_t* dirty_ = nullptr;
  std::int32_t* stack_ = nullptr;
  std::int32_t* firstStamp_ = nullptr;  // per index from 0 to n
  std::int32_t* firsts_ = nullptr;
  // Whether the first of them has a box that covers the box of the group
  // just before `from`.
  std::uint8_t* coversPrevious_ = nullptr;
  std::int32_t stamp_ = 0;
  int nodeCapacity_ = 0;
  int nodeCount_ = 0;
  int activeCount_ = 0;
  int leftCount_ = 0;  // groups in active_ that left
  int dirtyCount_ = 0;
  // Changes since the tree was built: past half the groups it was built
  // on it is built again, so that grown boxes do not loosen its unions for
  // long, at a cost of a few searches' worth per change.
  int changesSinceBuild_ = 0;
  int builtCount_ = 0;
  PassRecord record_;
};

std::size_t IndexedSearch::bytesFor(int groupCount) {
  const auto n = static_cast<std::size_t>(groupCount);
  const auto nodes = static_cast<std::size_t>(nodeCapacityFor(groupCount));
  const std::size_t words = bitWords(groupCount);
  return nodes * (sizeof(Node) + sizeof(Queued) + sizeof(std::int32_t) + 1) +
         n * (sizeof(Listing) + sizeof(Edges) + (kListed + 8) * sizeof(std::int32_t) + 3) +
         2 * words * sizeof(std::uint64_t) + (n + 1) * (kProbed + 2) * sizeof(std::int32_t) +
         2 * kMaxDepth * sizeof(std::int32_t) + (n + 1);
}

bool IndexedSearch::attach(int groupCount) {
  groupCount_ = groupCount;
  const auto n = static_cast<std::size_t>(groupCount);
  nodeCapacity_ = nodeCapacityFor(groupCount);
  const auto nodes = static_cast<std::size_t>(nodeCapacity_);
  const std::size_t words = bitWords(groupCount);
  heap_ = allocateMemory(bytesFor(groupCount));
  if (heap_ == nullptr) return false;
  auto* p = static_cast<unsigned char*>(heap_);
  const auto take = [&p](std::size_t size) {
    unsigned char* at = p;
    p += size;
    return at;
  };
  // Widest alignment first.
  nodes_ = reinterpret_cast<Node*>(take(nodes * sizeof(Node)));
  queue_ = reinterpret_cast<Queued*>(take(nodes * sizeof(Queued)));
  listings_ = reinterpret_cast<Listing*>(take(n * sizeof(Listing)));
  entries_ = reinterpret_cast<std::int32_t*>(take(n * kListed * sizeof(std::int32_t)));
  record_.activeBits = reinterpret_cast<std::uint64_t*>(take(words * sizeof(std::uint64_t)));
  record_.actionBits = reinterpret_cast<std::uint64_t*>(take(words * sizeof(std::uint64_t)));
  edges_ = reinterpret_cast<Edges*>(take(n * sizeof(Edges)));
  std::int32_t** arrays[] = {&leafOf_,  &chainNext_, &slots_,          &active_,
                             &changed_, &stale_,     &record_.touched, &record_.absorbedBy};
  for (std::int32_t** a : arrays) *a = reinterpret_cast<std::int32_t*>(take(n * sizeof(std::int32_t)));
  dirtyNodes_ = reinterpret_cast<std::int32_t*>(take(nodes * sizeof(std::int32_t)));
  firstStamp_ = reinterpret_cast<std::int32_t*>(take((n + 1) * sizeof(std::int32_t)));
  firsts_ = reinterpret_cast<std::int32_t*>(take((n + 1) * (kProbed + 1) * sizeof(std::int32_t)));
  stack_ = reinterpret_cast<std::int32_t*>(take(2 * kMaxDepth * sizeof(std::int32_t)));
  state_ = take(n);
  inActive_ = take(n);
  record_.touchedFlag = take(n);
  dirty_ = take(nodes);
  coversPrevious_ = take(n + 1);
  for (std::size_t k = 0; k <= n; ++k) firstStamp_[k] = -1;
  return true;
}

void IndexedSearch::load(const WorkingSet& ws, int g) {
  const zBOX& box = ws.groups[g];
  edges_[g] = Edges{box.left, box.right, box.top, box.bottom};
}

// The groups in slots_[begin, end) split at the median of the edge that
// spreads most, ties by index, so that even equal boxes part by index and
// the lowest indices lie together.
int IndexedSearch::buildNode(int begin, int end, int parent) {
  const int at = nodeCount_++;
  Node& node = nodes_[at];
  node.parent = parent;
  node.begin = begin;
  node.end = end;
  node.chain = -1;
  node.second = -1;
  node.box = Edges{kFar, -kFar, kFar, -kFar};
  node.minIndex = std::numeric_limits<std::int32_t>::max();
  node.maxReach = std::numeric_limits<std::int32_t>::min();
  dirty_[at] = 0;
  if (end - begin <= kLeafSize) {
    for (int k = begin; k < end; ++k) leafOf_[slots_[k]] = at;
    refreshLeaf(at);
    return at;
  }
  // Of the four edges, the one whose median split leaves the two halves'
  // unions smallest (by half their perimeters): a search's bounds are
  // distances to unions, and only small unions keep far groups out.
  const int middle = begin + (end - begin) / 2;
  const auto splitAt = [&](int axis) {
    std::nth_element(slots_ + begin, slots_ + middle, slots_ + end,
                     [&](std::int32_t a, std::int32_t b) { return axisKey(a, axis) < axisKey(b, axis); });
  };
  const auto spread = [&](int from, int to) {
    Edges u{kFar, -kFar, kFar, -kFar};
    for (int k = from; k < to; ++k) {
      const Edges& e = edges_[slots_[k]];
      u = Edges{std::min(u.left, e.left), std::max(u.right, e.right), std::min(u.top, e.top),
                std::max(u.bottom, e.bottom)};
    }
    return std::int64_t{u.right} - u.left + u.bottom - u.top;
  };
  int axis = 0;
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  for (int a = 0; a < 4; ++a) {
    splitAt(a);
    const std::int64_t cost = spread(begin, middle) + spread(middle, end);
    if (cost < best) {
      best = cost;
      axis = a;
    }
  }
  if (axis != 3) splitAt(axis);
  node.splitAxis = axis;
  node.splitKey = axisKey(slots_[middle], axis);
  buildNode(begin, middle, at);
  const int second = buildNode(middle, end, at);
  nodes_[at].second = second;
  refreshUp(second);
  return at;
}

void IndexedSearch::dropLeft() {
  int kept = 0;
  for (int k = 0; k < activeCount_; ++k) {
    const std::int32_t g = active_[k];
    if (isActive(g)) {
      active_[kept++] = g;
    } else {
      inActive_[g] = 0;
    }
  }
  activeCount_ = kept;
  leftCount_ = 0;
}

void IndexedSearch::build() {
  if (leftCount_ != 0) dropLeft();
  for (int g = 0; g < groupCount_; ++g) leafOf_[g] = -1;
  std::copy_n(active_, activeCount_, slots_);
  nodeCount_ = 0;
  buildNode(0, activeCount_, -1);
  builtCount_ = activeCount_;
  changesSinceBuild_ = 0;
  dirtyCount_ = 0;
}

void IndexedSearch::refreshLeaf(int leaf) {
  Node& node = nodes_[leaf];
  Edges box{kFar, -kFar, kFar, -kFar};
  std::int32_t minIndex = std::numeric_limits<std::int32_t>::max();
  std::int32_t maxReach = std::numeric_limits<std::int32_t>::min();
  const auto take = [&](std::int32_t g) {
    if (!isActive(g)) return;
    const Edges& e = edges_[g];
    box.left = std::min(box.left, e.left);
    box.right = std::max(box.right, e.right);
    box.top = std::min(box.top, e.top);
    box.bottom = std::max(box.bottom, e.bottom);
    minIndex = std::min(minIndex, g);
    maxReach = std::max(maxReach, distanceOf(listings_[g].limit));
  };
  for (int k = node.begin; k < node.end; ++k) take(slots_[k]);
  for (std::int32_t g = node.chain; g >= 0; g = chainNext_[g]) take(g);
  node.box = box;
  node.minIndex = minIndex;
  node.maxReach = maxReach;
}

// The parents of a node from their children, up to the first that does
// not change.
void IndexedSearch::refreshUp(int at) {
  for (int p = nodes_[at].parent; p >= 0; p = nodes_[p].parent) {
    Node& node = nodes_[p];
    if (node.second < 0) return;  // its second child is still being built
    const Node& a = nodes_[p + 1];
    const Node& b = nodes_[node.second];
    const Edges box{std::min(a.box.left, b.box.left), std::max(a.box.right, b.box.right),
                    std::min(a.box.top, b.box.top), std::max(a.box.bottom, b.box.bottom)};
    const std::int32_t minIndex = std::min(a.minIndex, b.minIndex);
    const std::int32_t maxReach = std::max(a.maxReach, b.maxReach);
    if (std::memcmp(&box, &node.box, sizeof box) == 0 && minIndex == node.minIndex &&
        maxReach == node.maxReach) {
      return;
    }
    node.box = box;
    node.minIndex = minIndex;
    node.maxReach = maxReach;
  }
}

void IndexedSearch::noteDirty(int g) {
  const int leaf = leafOf_[g];
  if (leaf < 0 || dirty_[leaf] != 0) return;
  dirty_[leaf] = 1;
  dirtyNodes_[dirtyCount_++] = leaf;
}

void IndexedSearch::refreshDirty() {
  for (int d = 0; d < dirtyCount_; ++d) {
    const int leaf = dirtyNodes_[d];
    dirty_[leaf] = 0;
    refreshLeaf(leaf);
    refreshUp(leaf);
  }
  dirtyCount_ = 0;
}

// A group back in play that the tree does not hold: down the splits to a
// leaf, whose chain takes it until the next build.
void IndexedSearch::insertIntoTree(int g) {
  int at = 0;
  while (nodes_[at].second >= 0) {
    const Node& node = nodes_[at];
    at = axisKey(g, node.splitAxis) < node.splitKey ? at + 1 : node.second;
  }
  chainNext_[g] = nodes_[at].chain;
  nodes_[at].chain = g;
  leafOf_[g] = at;
}

void IndexedSearch::search(WorkingSet& ws, int g) {
  const Edges box = edges_[g];
  Listing& listing = listings_[g];
  const int room = listing.room;
  std::int64_t keys[kListed];
  std::int32_t found[kListed];
  int count = 0;
  std::int64_t worst = kNoCandidate;
  std::int64_t evaluations = 0;
  const auto consider = [&](std::int32_t c) {
    if (c == g || !isActive(c)) return;
    ++evaluations;
    const std::int64_t key = keyOf(edgeDistance(box, edges_[c]), c);
    if (key >= worst) return;
    int k = count < room ? count++ : room - 1;
    for (; k > 0 && keys[k - 1] > key; --k) {
      keys[k] = keys[k - 1];
      found[k] = found[k - 1];
    }
    keys[k] = key;
    found[k] = c;
    if (count == room) worst = keys[room - 1];
  };
  // Nearest node first, by the key of its union and lowest index; the
  // search ends when the nearest left cannot beat the worst listed. From a
  // node taken it goes straight down the nearer child and leaves the other
  // for later, which halves the work on the queue.
  const auto later = [](const Queued& a, const Queued& b) { return a.key > b.key; };
  const auto keyOfNode = [&](int at) {
    const Node& node = nodes_[at];
    return keyOf(edgeDistance(box, node.box), node.minIndex);
  };
  int queued = 0;
  if (keyOfNode(0) < worst) queue_[queued++] = Queued{keyOfNode(0), 0};
  while (queued > 0 && queue_[0].key < worst) {
    int at = queue_[0].node;
    std::pop_heap(queue_, queue_ + queued--, later);
    for (;;) {
      const Node& node = nodes_[at];
      if (node.second < 0) {
        for (int k = node.begin; k < node.end; ++k) consider(slots_[k]);
        for (std::int32_t c = node.chain; c >= 0; c = chainNext_[c]) consider(c);
        break;
      }
      const std::int64_t first = keyOfNode(at + 1);
      const std::int64_t second = keyOfNode(node.second);
      const bool firstNearer = first <= second;
      const std::int64_t farKey = firstNearer ? second : first;
      if (farKey < worst) {
        queue_[queued++] = Queued{farKey, firstNearer ? node.second : at + 1};
        std::push_heap(queue_, queue_ + queued, later);
      }
      if ((firstNearer ? first : second) >= worst) break;
      at = firstNearer ? at + 1 : node.second;
    }
  }
  ws.distanceEvaluations += evaluations;

  std::copy_n(found, count, entriesOf(g));
  listing.head = 0;
  listing.end = static_cast<std::uint8_t>(count);
  // A full list knows nothing beyond its last; a short one knows every
  // candidate there is.
  const std::int64_t limit = count == room ? keys[room - 1] + 1 : kNoCandidate;
  // The tree may hear from farther than a group listens, never less far.
  if (distanceOf(limit) > distanceOf(listing.limit)) noteDirty(g);
  listing.limit = limit;
  listing.pastEntry = count == room ? 1 : 0;
  ws.nearest[g] = count > 0 ? found[0] : -1;
}

bool IndexedSearch::takeNext(WorkingSet& ws, int g) {
  Listing& listing = listings_[g];
  // The entry at the head is the nearest that left, if there is one.
  const int end = listing.end;
  int head = listing.head + (listing.head < end ? 1 : 0);
  if (head < end) {
    const std::int32_t* const entries = entriesOf(g);
    while (head < end && !isActive(entries[head])) ++head;
    ws.nearest[g] = head < end ? entries[head] : -1;
  } else {
    ws.nearest[g] = -1;
  }
  listing.head = static_cast<std::uint8_t>(head);
  return head < end || listing.limit == kNoCandidate;
}

const std::int32_t* IndexedSearch::firstFrom(std::int32_t from) {
  std::int32_t* const firsts = firsts_ + static_cast<std::size_t>(from) * (kProbed + 1);
  if (firstStamp_[from] == stamp_) return firsts;
  firstStamp_[from] = stamp_;
  const std::uint64_t* const active = record_.activeBits;
  const auto words = static_cast<int>(bitWords(groupCount_));
  int count = 0;
  int w = from >> 6;
  std::uint64_t bits = w < words ? active[w] & (~std::uint64_t{0} << (from & 63)) : 0;
  while (count <= kProbed) {
    while (bits == 0 && ++w < words) bits = active[w];
    if (bits == 0) break;
    const std::int32_t c = w * 64 + std::countr_zero(bits);
    bits &= bits - 1;
    // A changed box is offered instead.
    if (state_[c] == kKept) firsts[count++] = c;
  }
  for (int k = count; k <= kProbed; ++k) firsts[k] = -1;
  bool covers = false;
  if (count > 0 && from > 0) {
    const Edges& box = edges_[firsts[0]];
    const Edges& previous = edges_[from - 1];
    covers = box.left <= previous.left && box.right >= previous.right && box.top <= previous.top &&
             box.bottom >= previous.bottom;
  }
  coversPrevious_[from] = covers ? 1 : 0;
  return firsts;
}

bool IndexedSearch::probe(WorkingSet& ws, int g) {
  // Every candidate keyed below the limit has left, and every one whose box
  // changed in the pass is offered later. The rest lie at the limit's
  // distance or beyond, and at that distance from its index on: the first
  // of them in index order that lies at that distance is the nearest.
  Listing& listing = listings_[g];
  const std::int32_t atLimit = distanceOf(listing.limit);
  const auto from = static_cast<std::int32_t>(listing.limit - keyOf(atLimit, 0));
  const std::int32_t* const firsts = firstFrom(from);
  // A box that covers the last listed lies no farther than it: then the
  // first is the nearest, with no distance taken. Where equal or nested
  // boxes tie, as when a pen writes one stroke over and over, that is
  // every group that named the one that left.
  if (listing.pastEntry != 0 && coversPrevious_[from] != 0 && firsts[0] != g) {
    entriesOf(g)[0] = firsts[0];
    listing.head = 0;
    listing.end = 1;
    listing.limit = keyOf(atLimit, firsts[0]) + 1;
    ws.nearest[g] = firsts[0];
    return true;
  }
  // Else the first few in index order are all looked at, and those at the
  // limit's distance are the next of the list, as far as they go.
  std::int32_t* const entries = entriesOf(g);
  int count = 0;
  int tried = 0;
  for (int j = 0; j <= kProbed && tried < kProbed && firsts[j] >= 0 && count < listing.room; ++j) {
    const std::int32_t c = firsts[j];
    if (c == g) continue;
    ++tried;
    ++ws.distanceEvaluations;
    if (distance(g, c) == atLimit) entries[count++] = c;
  }
  if (count == 0) return false;
  listing.head = 0;
  listing.end = static_cast<std::uint8_t>(count);
  listing.limit = keyOf(atLimit, entries[count - 1]) + 1;
  listing.pastEntry = 1;
  ws.nearest[g] = entries[0];
  return true;
}

void IndexedSearch::takeIntoList(WorkingSet& ws, int g, int c, std::int64_t key) {
  Listing& listing = listings_[g];
  std::int32_t* const entries = entriesOf(g);
  // The live entries other than c to the front, in order; c goes before
  // the first that lies beyond it. Entries whose boxes changed in this pass
  // go too: they are offered in turn, at their new distance.
  int count = 0;
  int place = -1;
  for (int k = listing.head; k < listing.end; ++k) {
    const std::int32_t e = entries[k];
    if (e == c || !isActive(e) || state_[e] == kChanged) continue;
    if (place < 0) {
      ++ws.distanceEvaluations;
      if (keyOf(distance(g, e), e) > key) place = count;
    }
    entries[count++] = e;
  }
  if (place < 0) place = count;
  listing.head = 0;
  if (count == listing.room) {
    // Full: c beyond the last is not listed, and nothing beyond c is known;
    // else the last goes, and nothing beyond it is known.
    listing.pastEntry = 0;
    if (place == count) {
      listing.limit = key;
      listing.end = static_cast<std::uint8_t>(count);
      ws.nearest[g] = entries[0];
      return;
    }
    --count;
    ++ws.distanceEvaluations;
    listing.limit = keyOf(distance(g, entries[count]), entries[count]);
  }
  for (int k = count; k > place; --k) entries[k] = entries[k - 1];
  entries[place] = c;
  listing.end = static_cast<std::uint8_t>(count + 1);
  ws.nearest[g] = entries[0];
}

void IndexedSearch::offer(WorkingSet& ws, int c) {
  const Edges box = edges_[c];
  std::int64_t evaluations = 0;
  const auto offerTo = [&](std::int32_t g) {
    if (g == c || state_[g] != kKept) return;
    ++evaluations;
    const std::int64_t key = keyOf(edgeDistance(box, edges_[g]), c);
    if (key < listings_[g].limit) takeIntoList(ws, g, c, key);
  };
  int depth = 0;
  stack_[depth++] = 0;
  while (depth > 0) {
    const int at = stack_[--depth];
    const Node& node = nodes_[at];
    if (edgeDistance(box, node.box) > node.maxReach) continue;
    if (node.second >= 0) {
      stack_[depth++] = node.second;
      stack_[depth++] = at + 1;
      continue;
    }
    for (int k = node.begin; k < node.end; ++k) offerTo(slots_[k]);
    for (std::int32_t g = node.chain; g >= 0; g = chainNext_[g]) offerTo(g);
  }
  ws.distanceEvaluations += evaluations;
}

void IndexedSearch::markActions(const WorkingSet& ws) {
  // A word at a time and without a branch per group, as in the
  // incremental search.
  const std::int32_t* const nearest = ws.nearest;
  for (std::size_t w = 0; w < bitWords(groupCount_); ++w) {
    std::uint64_t word = 0;
    for (std::uint64_t active = record_.activeBits[w]; active != 0; active &= active - 1) {
      const auto g = static_cast<std::int32_t>(w * 64) + std::countr_zero(active);
      const std::int32_t n = nearest[g];
      const bool acts = (n < 0) | (nearest[n < 0 ? g : n] == g);
      word |= std::uint64_t{acts} << (g & 63);
    }
    record_.actionBits[w] = word;
  }
}

void IndexedSearch::searchAll(WorkingSet& ws) {
  activeCount_ = 0;
  leftCount_ = 0;
  for (std::size_t w = 0; w < bitWords(groupCount_); ++w) record_.activeBits[w] = 0;
  for (int g = 0; g < groupCount_; ++g) {
    load(ws, g);
    state_[g] = kInactive;
    inActive_[g] = 0;
    record_.touchedFlag[g] = 0;
    listings_[g].limit = kNoCandidate;
    listings_[g].head = 0;
    listings_[g].end = 0;
    listings_[g].pastEntry = 0;
    listings_[g].room = kFirstRoom;
    if (ws.groups[g].active != 1) continue;
    state_[g] = kKept;
    record_.activeBits[g >> 6] |= std::uint64_t{1} << (g & 63);
    inActive_[g] = 1;
    active_[activeCount_++] = g;
  }
  build();
  for (int k = 0; k < activeCount_; ++k) search(ws, active_[k]);
  for (int k = 0; k < activeCount_; ++k) state_[active_[k]] = kKept;
  refreshDirty();
  markActions(ws);
}

void IndexedSearch::update(WorkingSet& ws) {
  ++stamp_;
  // Only the groups the pass changed can have left, come back or grown.
  int changedCount = 0;
  for (int t = 0; t < record_.touchedCount; ++t) {
    const std::int32_t g = record_.touched[t];
    record_.touchedFlag[g] = 0;
    const bool active = ws.groups[g].active == 1;
    if (state_[g] == kInactive) {
      if (!active) continue;
      // Back in play, with the box it has now.
      if (inActive_[g] == 0) {
        inActive_[g] = 1;
        active_[activeCount_++] = g;
      } else {
        --leftCount_;
      }
      load(ws, g);
      if (leafOf_[g] < 0) insertIntoTree(g);
    } else if (!active) {
      state_[g] = kInactive;
      ++leftCount_;
      noteDirty(g);
      ++changesSinceBuild_;
      continue;
    } else {
      const zBOX& box = ws.groups[g];
      const Edges& e = edges_[g];
      if (e.left == box.left && e.right == box.right && e.top == box.top && e.bottom == box.bottom) continue;
      load(ws, g);
    }
    // A candidate with its new box from now on; it searches below.
    state_[g] = kChanged;
    changed_[changedCount++] = g;
    noteDirty(g);
    ++changesSinceBuild_;
  }
  if (changesSinceBuild_ * 2 > builtCount_) {
    for (int d = 0; d < dirtyCount_; ++d) dirty_[dirtyNodes_[d]] = 0;
    build();
  } else {
    refreshDirty();
    // The walk below passes over groups that left; they go once they are
    // a good part of it.
    if (leftCount_ * 4 > activeCount_) dropLeft();
  }

  // Kept groups whose nearest left take the next in their lists.
  int staleCount = 0;
  for (int k = 0; k < activeCount_; ++k) {
    const std::int32_t g = active_[k];
    if (state_[g] != kKept) continue;
    const std::int32_t n = ws.nearest[g];
    if (n >= 0 && isActive(n)) continue;
    if (!takeNext(ws, g) && !probe(ws, g)) stale_[staleCount++] = g;
  }
  for (int k = 0; k < changedCount; ++k) search(ws, changed_[k]);
  for (int k = 0; k < staleCount; ++k) {
    Listing& listing = listings_[stale_[k]];
    listing.room = static_cast<std::uint8_t>(std::min(2 * listing.room, kListed));
    search(ws, stale_[k]);
    state_[stale_[k]] = kSearched;
  }
  refreshDirty();
  // Once offered, a changed group is settled in every list that takes it.
  for (int k = 0; k < changedCount; ++k) {
    offer(ws, changed_[k]);
    state_[changed_[k]] = kKept;
  }
  for (int k = 0; k < staleCount; ++k) state_[stale_[k]] = kKept;
  markActions(ws);
}

}  // namespace

std::size_t indexedSearchBytes(int groupCount) { return IndexedSearch::bytesFor(groupCount); }

SearchEnd runIndexedRounds(WorkingSet& ws, const RoundHooks& hooks) {
  IndexedSearch indexed;
  // Without memory for its state the incremental search goes on.
  if (!indexed.attach(ws.lastGroup + 1)) return runIncrementalRounds(ws, hooks);
  indexed.searchAll(ws);
  for (;;) {
    ++ws.rounds;
    if (!hooks.observe(ws)) return SearchEnd::stopped;
    if (!resolvePairs(ws, indexed.passRecord())) return SearchEnd::outOfMemory;
    if (ws.retiredCount > ws.lastGroup) return SearchEnd::done;
    indexed.update(ws);
  }
}

}  // namespace vardelo::detail
