// The records of the clipping engine and the pools they come from. Every record a clip run makes
// (positions, intervals, vertices, vertex attributes, crossings, chains) is drawn from a pool of
// its clip context and goes back to it when its last reference is released, so that repeated
// runs allocate nothing once the pools are warm. A context and its pools belong to one thread.
#ifndef EX_CLIP_CONTEXT_H
#define EX_CLIP_CONTEXT_H

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "KvAnsiString.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGePlane;

namespace ExClip {

template <class T>
class ChainLoader;

// The pool bookkeeping every pooled record carries: its loader, its reference count and the
// links of the loader's free or used list. The count comes last, so that a record whose first
// field is 32 bits wide lays it in the 4 bytes after the count instead of in fresh padding.
template <class T>
struct PoolLinks {
  ChainLoader<T>* loader = nullptr;
  T* poolNext = nullptr;
  T* poolPrev = nullptr;
  int32_t references = 0;
};

template <class T>
inline void addRef(T* record) {
  if (record) ++record->references;
}

// Drops one reference; the record returns to its loader when none is left.
template <class T>
inline void releaseRef(T* record) {
  if (record && --record->references <= 0 && record->loader) record->loader->release(record);
}

// Sets a counted reference: the new record gains one, the old one loses one.
template <class T>
inline void assignRef(T*& slot, T* record) {
  if (slot == record) return;
  addRef(record);
  T* old = slot;
  slot = record;
  releaseRef(old);
}

// A pool of records of one kind. A block size above 0 hands records out of blocks of that many
// (a block allocator); 0 creates each record on its own. Released records are kept on the free
// list and handed out again in the order they were released.
template <class T>
class ChainLoader {
 public:
  // Blocks are numbered in 16 bits; past that many blocks the pool is out of memory.
  static constexpr size_t kMaxBlocks = 0x10000;

  // Block sizes above 65,536 would not fit the cursor's 16-bit index.
  explicit ChainLoader(uint32_t blockSize)
      : blockSize_(blockSize > 0x10000 ? 0x10000 : blockSize) {}
  ChainLoader(const ChainLoader&) = delete;
  ChainLoader& operator=(const ChainLoader&) = delete;
  ~ChainLoader() { clear(); }

  T* acquire() {
    if (!freeFirst_) append(freeFirst_, freeLast_, fresh());
    T* record = freeFirst_;
    unlink(freeFirst_, freeLast_, record);
    append(usedFirst_, usedLast_, record);
    return record;
  }

  // Resets the record's own fields (releasing what it holds) and puts it at the end of the free
  // list. Called through releaseRef when the last reference goes.
  void release(T* record) {
    record->resetRecord();
    record->references = 0;
    unlink(usedFirst_, usedLast_, record);
    append(freeFirst_, freeLast_, record);
  }

  // Forgets both lists and frees every record. References between records of different pools
  // are not released: pools are cleared together, when no working list is in use.
  void clear() {
    freeFirst_ = freeLast_ = usedFirst_ = usedLast_ = nullptr;
    blocks_.clear();
    singles_.clear();
    cursor_ = 0;
    exhausted_ = false;
  }

  size_t blockCount() const { return blocks_.size(); }
  // Records handed out and not yet released: none once every list of a run is cleared.
  bool hasRecordsInUse() const { return usedFirst_ != nullptr; }
  // Index inside the current block in the low 16 bits, block number in the high 16 bits.
  uint32_t cursor() const { return cursor_; }
  uint32_t blockSize() const { return blockSize_; }

 private:
  T* fresh() {
    T* record;
    if (blockSize_ == 0) {
      singles_.push_back(std::make_unique<T>());
      record = singles_.back().get();
    } else {
      // The block number is 16 bits wide: past the last block the cursor would wrap onto
      // live records.
      if (exhausted_) throw KvError(eOutOfMemory);
      const size_t block = cursor_ >> 16;
      const uint32_t index = cursor_ & 0xFFFF;
      if (block == blocks_.size()) {
        // The array of blocks failing to grow is the pool running out of memory; a block that
        // cannot be allocated stays the standard allocation failure.
        try {
          blocks_.emplace_back();
        } catch (const std::bad_alloc&) {
          throw KvError(eOutOfMemory);
        }
        blocks_.back().reset(new T[blockSize_]);
      }
      record = &blocks_[block][index];
      if (index + 1 >= blockSize_) {
        exhausted_ = block + 1 >= kMaxBlocks;
        cursor_ = static_cast<uint32_t>((block + 1) << 16);
      } else
        cursor_ = static_cast<uint32_t>((block << 16) | (index + 1));
    }
    record->loader = this;
    return record;
  }
  static void append(T*& first, T*& last, T* record) {
    record->poolNext = nullptr;
    record->poolPrev = last;
    if (last)
      last->poolNext = record;
    else
      first = record;
    last = record;
  }
  static void unlink(T*& first, T*& last, T* record) {
    if (record->poolPrev)
      record->poolPrev->poolNext = record->poolNext;
    else
      first = record->poolNext;
    if (record->poolNext)
      record->poolNext->poolPrev = record->poolPrev;
    else
      last = record->poolPrev;
    record->poolNext = record->poolPrev = nullptr;
  }

  uint32_t blockSize_;
  // Owned block pointers in a standard vector grown by its own rule rather than the array's
  // -200 percent one: records live in the blocks, which never move, so the growth is unseen.
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::vector<std::unique_ptr<T>> singles_;
  uint32_t cursor_ = 0;
  bool exhausted_ = false;
  T* freeFirst_ = nullptr;
  T* freeLast_ = nullptr;
  T* usedFirst_ = nullptr;
  T* usedLast_ = nullptr;
};

struct ClipVertex;

// A position on a source primitive: ordered by segment index, then parameter, exactly.
struct ClipParam : PoolLinks<ClipParam> {
  double parameter = 0.0;
  int32_t segment = 0;
  // Walking forward along the source enters the visible side here.
  bool entering = true;
  ClipParam* next = nullptr;
  ClipParam* prev = nullptr;
  void resetRecord() {
    parameter = 0.0;
    segment = 0;
    entering = true;
    next = prev = nullptr;
  }
};

inline bool clipParamLess(const ClipParam& a, const ClipParam& b) {
  return a.segment < b.segment || (a.segment == b.segment && a.parameter < b.parameter);
}

// Positions sorted along their source: the crossings a shape reports inside one interval, or
// those of a curve with a plane. The list holds one reference to each.
struct ClipParamList {
  ClipParam* first = nullptr;
  ClipParam* last = nullptr;
  bool isEmpty() const { return first == nullptr; }
  void clear() {
    ClipParam* p = first;
    first = last = nullptr;
    while (p) {
      ClipParam* n = p->next;
      p->next = p->prev = nullptr;
      releaseRef(p);
      p = n;
    }
  }
};

struct ClipInterval : PoolLinks<ClipInterval> {
  ClipParam* start = nullptr;  // none: from the beginning of the source
  ClipParam* end = nullptr;    // none: to its end
  ClipInterval* next = nullptr;
  ClipInterval* prev = nullptr;
  void resetRecord() {
    releaseRef(start);
    releaseRef(end);
    start = end = nullptr;
    next = prev = nullptr;
  }
};

// A list head of intervals; it holds one reference to each interval.
struct ClipIntervalList {
  ClipInterval* first = nullptr;
  ClipInterval* last = nullptr;
  bool isEmpty() const { return first == nullptr; }
  void clear() {
    for (ClipInterval* i = first; i;) {
      ClipInterval* n = i->next;
      i->next = i->prev = nullptr;
      releaseRef(i);
      i = n;
    }
    first = last = nullptr;
  }
};

struct ClipVertexData : PoolLinks<ClipVertexData> {
  static constexpr uint32_t kHasNormal = 0x10;
  static constexpr uint32_t kHasColor = 0x20;
  static constexpr uint32_t kHasTexture = 0x40;
  int32_t index[3] = {-1, -1, -1};
  uint32_t flags = 0;
  float color[4] = {0, 0, 0, 0};
  double normal[3] = {0, 0, 0};
  double texture[3] = {0, 0, 0};
  void resetRecord() {
    index[0] = index[1] = index[2] = -1;
    flags = 0;
  }
};

// Bookkeeping of a vertex made where a polygon meets a cutting boundary. The vertex pointers
// name records held elsewhere and carry no reference (a vertex holds its crossing).
struct ClipCrossing : PoolLinks<ClipCrossing> {
  static constexpr uint32_t kMadeAtCrossing = 0x04;
  // A corner of a prism's contour, as loaded into the scanline clipper.
  static constexpr uint32_t kPolygonEdge = 0x08;
  static constexpr uint32_t kKeptSide = 0x10;
  static constexpr uint32_t kOrderKeyValid = 0x40;
  int32_t index = -1;
  uint32_t flags = 0;
  double orderKey = 0.0;
  ClipVertex* vertex = nullptr;
  ClipVertex* partner = nullptr;
  void* further[2] = {nullptr, nullptr};
  ClipCrossing* next = nullptr;
  ClipCrossing* prev = nullptr;
  void resetRecord() {
    index = -1;
    flags = 0;
    orderKey = 0.0;
    vertex = partner = nullptr;
    further[0] = further[1] = nullptr;
    next = prev = nullptr;
  }
};

struct ClipVertex : PoolLinks<ClipVertex> {
  double x = 0.0, y = 0.0, z = 0.0;
  ClipVertexData* data = nullptr;
  ClipCrossing* crossing = nullptr;
  ClipVertex* next = nullptr;
  ClipVertex* prev = nullptr;
  void resetRecord() {
    x = y = z = 0.0;
    releaseRef(data);
    releaseRef(crossing);
    data = nullptr;
    crossing = nullptr;
    next = prev = nullptr;
  }
};

struct ClipSourceChain;

// The body shared by a chain, a source chain and a section chain: the vertices (one reference
// held to each), the header and the cached values that the chain-geometry routines compute on
// demand and mark by their flags.
struct ChainBody {
  static constexpr uint32_t kContinuation = 0x1;
  static constexpr uint32_t kConvexityKnown = 0x2;
  static constexpr uint32_t kConvex = 0x4;
  static constexpr uint32_t kClosednessKnown = 0x8;
  static constexpr uint32_t kClosed = 0x10;
  static constexpr uint32_t kNormalKnown = 0x20;
  static constexpr uint32_t kExtentsKnown = 0x40;
  static constexpr uint32_t kOrientationKnown = 0x80;
  static constexpr uint32_t kAgainstAxis = 0x100;
  static constexpr uint32_t kReversed = 0x200;
  static constexpr uint32_t kLinkedVertices = 0x400;
  static constexpr uint32_t kInteriorKnown = 0x800;
  static constexpr uint32_t kAreaKnown = 0x1000;
  ClipVertex* first = nullptr;
  ClipVertex* last = nullptr;
  uint32_t tag = 0;
  uint32_t flags = 0;
  double normal[3] = {0, 0, 1};
  double extentsMin[3] = {0, 0, 0};
  double extentsMax[3] = {0, 0, 0};
  double interior[3] = {0, 0, 0};
  double area = 0.0;
  ClipSourceChain* sourceChain = nullptr;

  // Releases the vertices and the source chain and clears the header.
  void resetBody();
  void clearVertices();
  // Links a vertex at the end and takes a reference to it.
  void appendVertex(ClipVertex* v) {
    addRef(v);
    v->next = nullptr;
    v->prev = last;
    if (last)
      last->next = v;
    else
      first = v;
    last = v;
  }
  int32_t vertexCount() const {
    int32_t n = 0;
    for (const ClipVertex* v = first; v; v = v->next)
      ++n;
    return n;
  }
  // Copies the header of another body onto this one: the tag, the flags except the mask, the
  // cached values and the source chain (counted); the vertices are not copied.
  void copyAttributes(const ChainBody& from, uint32_t flagMask);
};

// A polygon contour or polyline chain.
struct ClipChain : ChainBody, PoolLinks<ClipChain> {
  ClipChain* next = nullptr;
  ClipChain* prev = nullptr;
  void resetRecord() {
    resetBody();
    next = prev = nullptr;
  }
};

// A polygon kept as the source that clipped pieces point back to, with the counters the cut
// builder keeps per source.
struct ClipSourceChain : ChainBody, PoolLinks<ClipSourceChain> {
  int32_t ordinal = 0;
  int32_t generation = 0;
  int32_t uses = 0;
  int32_t pieces = 0;
  ClipSourceChain* next = nullptr;
  ClipSourceChain* prev = nullptr;
  void resetRecord() {
    resetBody();
    ordinal = generation = uses = pieces = 0;
    next = prev = nullptr;
  }
};

// A list head of records linked through their next and prev fields; it holds one reference to
// each record.
template <class T>
struct ClipRecordList {
  T* first = nullptr;
  T* last = nullptr;
  bool isEmpty() const { return first == nullptr; }
  int32_t size() const {
    int32_t n = 0;
    for (const T* c = first; c; c = c->next)
      ++n;
    return n;
  }
  void append(T* c) {
    addRef(c);
    c->next = nullptr;
    c->prev = last;
    if (last)
      last->next = c;
    else
      first = c;
    last = c;
  }
  // Unlinks the record and hands its reference to the caller.
  T* detach(T* c) {
    if (c->prev)
      c->prev->next = c->next;
    else
      first = c->next;
    if (c->next)
      c->next->prev = c->prev;
    else
      last = c->prev;
    c->next = c->prev = nullptr;
    return c;
  }
  // Moves a record of this list to the end of another (a record is in one list at a time).
  void transfer(T* c, ClipRecordList& to) {
    detach(c);
    to.append(c);
    releaseRef(c);
  }
  void transferAll(ClipRecordList& to) {
    while (first)
      transfer(first, to);
  }
  void clear() {
    T* c = first;
    first = last = nullptr;
    while (c) {
      T* n = c->next;
      c->next = c->prev = nullptr;
      releaseRef(c);
      c = n;
    }
  }
};

struct ClipChainList : ClipRecordList<ClipChain> {};

// Where an edge of a polygon chain crosses a side of a prism's contour, in the prism's own
// plane. The vertex and chain pointers name records held elsewhere and carry no reference.
struct ClipRunCrossing : PoolLinks<ClipRunCrossing> {
  ClipChain* chain = nullptr;
  // The chain vertex that starts the crossed edge; the parameter runs along that edge.
  ClipVertex* edgeStart = nullptr;
  double parameter = 0.0;
  int32_t contour = -1;
  // The side's start vertex in the contour's work chain; the position is in units of the
  // side's length.
  ClipVertex* side = nullptr;
  double position = 0.0;
  int32_t edgeIndex = 0;
  bool entering = false;
  ClipRunCrossing* next = nullptr;
  ClipRunCrossing* prev = nullptr;
  void resetRecord() {
    chain = nullptr;
    edgeStart = side = nullptr;
    parameter = position = 0.0;
    contour = -1;
    edgeIndex = 0;
    entering = false;
    next = prev = nullptr;
  }
};

// Crossings in order of (edge index, parameter); the list holds one reference to each.
struct ClipRunCrossingList : ClipRecordList<ClipRunCrossing> {
  // Links the record after every record it does not come before, so equal ones keep the order
  // they were made in. Crossings are made nearly in order, so the scan from the back is short.
  void insertSorted(ClipRunCrossing* c) {
    ClipRunCrossing* after = last;
    while (after && (c->edgeIndex < after->edgeIndex ||
                     (c->edgeIndex == after->edgeIndex && c->parameter < after->parameter)))
      after = after->prev;
    addRef(c);
    c->prev = after;
    c->next = after ? after->next : first;
    if (c->next)
      c->next->prev = c;
    else
      last = c;
    if (after)
      after->next = c;
    else
      first = c;
  }
};

// An open chain left by a section, with the parts of it that survived clipping.
struct ClipSectionChain : ChainBody, PoolLinks<ClipSectionChain> {
  ClipIntervalList intervals;
  ClipSectionChain* next = nullptr;
  ClipSectionChain* prev = nullptr;
  void resetRecord();
};

// The curve being clipped; the clipping call that takes it gives it back. It carries the pool
// links of every kind for the one loader template, but no holder counts it.
struct ClipCurveRef : PoolLinks<ClipCurveRef> {
  const KvGeCurve3d* curve = nullptr;
  int32_t kind = -1;
  // The curve's parameter range; an unbounded side has no position.
  bool boundedBelow = false, boundedAbove = false;
  double lower = 0.0, upper = 0.0;
  // For circular and elliptical arcs: p(t) = centre + cos t · major + sin t · minor.
  KvGePoint3d centre;
  KvGeVector3d major, minor;
  // The plane of the last crossing asked for, made on the first and kept with the record: a
  // scratch of curveCrossings, which the clipping calls reach through a const record.
  mutable std::unique_ptr<KvGePlane> plane;
  std::vector<KvGeVector3d> derivatives;
  ClipCurveRef();
  ~ClipCurveRef();
  void resetRecord() {
    curve = nullptr;
    kind = -1;
    derivatives.clear();
  }
};

struct ScanlineStorage;
class ClipLogger;
class PolyClip;

// The pools of one clipping workspace.
class ClipContext {
 public:
  ClipContext();
  ClipContext(const ClipContext&) = delete;
  ClipContext& operator=(const ClipContext&) = delete;
  virtual ~ClipContext();
  // The context's scanline clipper: none for a bare context.
  virtual PolyClip* polyClip() { return nullptr; }

  ChainLoader<ClipVertex>& vertexPool() { return vertexPool_; }
  ChainLoader<ClipVertexData>& vertexDataPool() { return vertexDataPool_; }
  ChainLoader<ClipCrossing>& crossingPool() { return crossingPool_; }
  ChainLoader<ClipParam>& paramPool() { return paramPool_; }
  ChainLoader<ClipInterval>& intervalPool() { return intervalPool_; }
  ChainLoader<ClipCurveRef>& curveRefPool() { return curveRefPool_; }
  ChainLoader<ClipChain>& chainPool() { return chainPool_; }
  ChainLoader<ClipSourceChain>& sourceChainPool() { return sourceChainPool_; }
  ChainLoader<ClipSectionChain>& sectionChainPool() { return sectionChainPool_; }
  // The crossings of polygon chains with a prism's contours, for one run of its walk.
  ChainLoader<ClipRunCrossing>& runCrossingPool() { return runCrossingPool_; }
  ScanlineStorage& scanlineStorage() { return *scanline_; }

  ClipLogger* activeLogger() const { return logger_; }
  void setActiveLogger(ClipLogger* logger) { logger_ = logger; }

  // Clears every pool (the scanline storage first); no record of the context may be held.
  void resetPools();
  // Counts the resets of the pools: whoever keeps records of them from call to call tells by
  // it whether they still exist.
  uint64_t poolGeneration() const { return poolGeneration_; }

  // Conveniences for the callers that build chains.
  ClipVertex* newVertex(double x, double y, double z = 0.0);
  ClipChain* newChain();
  // Makes a chain of the points (x, y, z triples when stride is 3, x, y pairs when 2) and
  // appends it to the list.
  ClipChain* appendChain(ClipChainList& list, const double* coordinates, int32_t count,
                         int32_t stride, uint32_t flags = 0);
  // A copy of the chain's attributes (all but the flags of the mask) and of its vertices.
  ClipChain* copyChain(const ClipChain& source, uint32_t flagMask = 0);

  // Sets x, y (position) and z (height) of the target at t between a and b; with data and when
  // a carries vertex data, the target gets interpolated attributes of its own.
  void interpolateVertex(ClipVertex& target, const ClipVertex& a, const ClipVertex& b, double t,
                         bool position, bool height, bool data);

 private:
  ChainLoader<ClipVertex> vertexPool_{256};
  ChainLoader<ClipVertexData> vertexDataPool_{0};
  ChainLoader<ClipCrossing> crossingPool_{64};
  ChainLoader<ClipParam> paramPool_{128};
  ChainLoader<ClipInterval> intervalPool_{64};
  ChainLoader<ClipCurveRef> curveRefPool_{0};
  ChainLoader<ClipSourceChain> sourceChainPool_{0};
  ChainLoader<ClipChain> chainPool_{0};
  ChainLoader<ClipSectionChain> sectionChainPool_{0};
  ChainLoader<ClipRunCrossing> runCrossingPool_{16};
  std::unique_ptr<ScanlineStorage> scanline_;
  ClipLogger* logger_ = nullptr;
  uint64_t poolGeneration_ = 0;
};

// The spacing of doubles at the magnitude of x: 2^(k-52) for x = f * 2^k, 0.5 <= |f| < 1; the
// smallest normal double for 0.
double epsilonOf(double x);

// The engine's error: a KvError whose context carries the message and the result code 313.
class ClipException {
 public:
  class ClipExceptionCtx : public KvErrorContext {
   public:
    explicit ClipExceptionCtx(const char* message) : message_(message) {}
    KvString messageText() const override;
    KvResult resultCode() const override { return eExtendedError; }

   private:
    KvAnsiString message_;
  };
  [[noreturn]] static void raise(const char* message);
};

}  // namespace ExClip

#endif  // EX_CLIP_CONTEXT_H
