// The working set of one segmentation call and the stages that fill it.
// Each stage reads what the earlier stages left and writes its own items, so
// a test or a benchmark can prepare a working set and run one stage alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "geometry/box.h"
#include "vardelo.h"

namespace vardelo::detail {

// Table sizes of the data model. Ink within them needs no heap memory for
// the tables; longer ink gets tables sized to its stroke count.
inline constexpr int kGroupTableSize = 150;
inline constexpr int kStrokeTableSize = 100;
// Each group becomes a block at most once, so blocks are bounded by strokes;
// the inline table holds that many rather than 20 so that in-model stroke
// counts never need the heap.
inline constexpr int kInlineBlockTableSize = kStrokeTableSize;
// Room of SplitChar's result array, unless the ink has more strokes.
inline constexpr int kSplitCharEntries = 1024;
// Room the caller of SplitChar2 provides.
inline constexpr int kSplitChar2Entries = 20;

struct TuningFactors {
  double splitSizeFactor;
  double splitAspectLimit;
  double splitGapDivisor;
};

inline constexpr TuningFactors kDefaultFactors{1.8, 1.7, 2.5};

// The factors for a sensitivity; clamps to 0 .. 100.
TuningFactors tuningFactorsFor(int threshold);
// The process-wide factors last set by SetSplitThreshold.
TuningFactors processFactors();

// What a first look at the ink tells: how many strokes it has and where the
// last one ends. Points after the last '@' take part in nothing.
struct InkExtent {
  const zPOINT* points = nullptr;
  int count = 0;  // records the scan reads: up to and including the last '@'
  int strokeCount = 0;
};
InkExtent measureInk(const zPOINT* points, int count);

// Bytes of the tables for ink of `strokes` strokes held on the heap, or 0
// when that does not fit in size_t (possible on 32-bit targets, where ink of
// 5-byte points can ask for tables of some 100 bytes per stroke).
std::size_t heapTableBytes(std::size_t strokes);

class WorkingSet {
 public:
  WorkingSet() = default;
  ~WorkingSet();
  WorkingSet(const WorkingSet&) = delete;
  WorkingSet& operator=(const WorkingSet&) = delete;

  // Sets up the tables for ink of `strokes` strokes with every counter at
  // its start value. Returns false when the tables for ink beyond the data
  // model cannot be allocated.
  [[nodiscard]] bool prepare(int strokes);

  // Appends a block, growing the table if needed; false when out of memory.
  [[nodiscard]] bool appendBlock(const zBOX& source) {
    if (blockCount == blockCapacity && !growBlocks()) return false;
    zBOX* block = new (&blocks[blockCount]) zBOX;
    block->copyFrom(source);
    ++blockCount;
    return true;
  }

  zBOX* groups = nullptr;
  zBOX* scanBoxes = nullptr;
  zBOX* blocks = nullptr;
  double* strokeLength = nullptr;
  std::int32_t* nearest = nullptr;
  // The first member list of each of the first 100 groups, 30 entries for
  // group i at i * 30; taken at the first absorption and released with the
  // lists.
  std::uint32_t* memberSlab = nullptr;
  int groupCapacity = 0;
  int blockCapacity = 0;

  zBOX charBox;

  int strokeCount = 0;
  // 64 bits so that no ink, however long its strokes, overflows them.
  std::int64_t maxStrokeLength = 0;
  std::int64_t sumDx = 0;
  std::int64_t sumDy = 0;
  std::int64_t avgDx = 0;
  std::int64_t avgDy = 0;
  int lastGroup = -1;
  int longStrokeCount = 0;
  std::int64_t strokeScale = 0;
  int retiredCount = 0;
  int blockCount = 0;
  int rounds = 0;
  // Box distances the nearest-neighbour searches computed; read by benchmarks.
  std::int64_t distanceEvaluations = 0;

  int maxBlockWidth = 0;
  int maxBlockHeight = 0;
  int avgBlockWidth = 0;
  int avgBlockHeight = 0;
  int outCount = 0;

 private:
  void releaseHeapTables();
  // Doubles the block table; false when out of memory.
  bool growBlocks();

  alignas(zBOX) unsigned char inlineGroups_[kGroupTableSize * sizeof(zBOX)];
  alignas(zBOX) unsigned char inlineScanBoxes_[kGroupTableSize * sizeof(zBOX)];
  alignas(zBOX) unsigned char inlineBlocks_[kInlineBlockTableSize * sizeof(zBOX)];
  double inlineStrokeLength_[kStrokeTableSize];
  std::int32_t inlineNearest_[kGroupTableSize];
  void* heapTables_ = nullptr;
  void* heapBlocks_ = nullptr;
};

// Stages, in the order a call runs them.
void scanPoints(WorkingSet& ws, const zPOINT* points, int count);
void computeStrokeScale(WorkingSet& ws);

std::int32_t boxDistance(const zBOX& a, const zBOX& b);
void findNearestNeighbours(WorkingSet& ws);
// One pass of pair resolution; false when a member list cannot be had.
[[nodiscard]] bool resolvePairs(WorkingSet& ws);

// The same pass for a search that keeps its answers between rounds. It
// visits the groups through a bit set of the active ones instead of testing
// every entry of the table, and notes each group whose box or activity it
// changes, so that the search need not look for them.
struct PassRecord {
  // Bit g is set while group g is active; kept in step by the pass.
  std::uint64_t* activeBits = nullptr;
  // Bit g is set at least for every active group with no nearest or whose
  // nearest names it back: the only groups a pass can act on. Set by the
  // search before the pass, and by the pass for the groups it puts back.
  std::uint64_t* actionBits = nullptr;
  // Groups the pass absorbed into, absorbed, retired or put back, each once.
  std::int32_t* touched = nullptr;
  // Nonzero for the groups in `touched`; the reader clears it.
  std::uint8_t* touchedFlag = nullptr;
  // For a group the pass made inactive: the group that absorbed it, or -1
  // when it was retired.
  std::int32_t* absorbedBy = nullptr;
  int touchedCount = 0;
};
[[nodiscard]] bool resolvePairs(WorkingSet& ws, PassRecord& record);
// Snapshot and rounds until every group is retired; false when out of memory.
// Searches the adaptive way.
[[nodiscard]] bool runMergeRounds(WorkingSet& ws);

// How the rounds find each group's nearest neighbour. All give the same
// `nearest` entries in every round; allPairs is the plain search of every
// ordered pair that the faster ones are checked against. `packed` searches
// all pairs sixteen at a time where the processor has AVX2, else eight
// (`packedNarrow` always eight); where the boxes do not suit it, or without
// SSE2, it goes on as `incremental`. `adaptive`, what the entry points use,
// starts packed and goes on incrementally once the rounds settle few groups
// each.
enum class MergeSearch { adaptive, incremental, packed, packedNarrow, allPairs };
// Called after each round's search and before its pass.
using RoundObserver = void (*)(const WorkingSet& ws, void* context);
[[nodiscard]] bool runMergeRounds(WorkingSet& ws, MergeSearch search, RoundObserver observer = nullptr,
                                  void* context = nullptr);
void releaseMemberLists(WorkingSet& ws);
// Groups the packed search takes at once on this processor: 16, 8, or 0
// where it is not built.
int packedSearchLanes();
// Bytes of a member list with room for `capacity` entries, or 0 when the
// room does not fit the 32-bit capacity field or the bytes do not fit size_t.
std::size_t memberListBytes(std::uint64_t capacity);

void orderBlocks(WorkingSet& ws);
void measureBlocks(WorkingSet& ws);
// Writes at most `capacity` entries (at least 1) and returns how many.
int splitCharacters(WorkingSet& ws, const TuningFactors& factors, int* starts, int capacity);

struct Outcome {
  int count;
  bool singleGroup;          // the scan opened exactly one group: no stage after the scale ran
  bool outOfMemory = false;  // tables or member lists could not be had: the answer is one character
};

// The whole pipeline. Writes at most `capacity` (>= 1) entries into
// `starts`; with `capacity` at least the stroke count nothing is cut short.
// Takes the factors as an argument so that callers can segment with their
// own sensitivity on many threads at once.
Outcome segment(WorkingSet& ws, const InkExtent& ink, const TuningFactors& factors, int* starts,
                int capacity);

}  // namespace vardelo::detail
