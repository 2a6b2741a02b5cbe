// The cut output of one cutting shape: what the shape removed from each input polygon (an outer
// contour and the holes after it). Before the shape clips, every input polygon is kept as source
// records numbered by its place in the input (an ordinal); the pieces the shape keeps refer back
// to them. After the shape has clipped, each polygon minus its surviving pieces is its cut part,
// united per ordinal with the cut output of earlier cutting shapes and written back into the cut
// list. Rings that share vertices (the kept pieces keep the polygon's own vertices and lie on its
// boundary) are combined by walking their boundaries and joining them where they meet; when they
// cannot be linked, differences and unions are computed in the polygons' plane by the space's
// scanline clipper.
#ifndef EX_CLIP_CUT_BUILDER_H
#define EX_CLIP_CUT_BUILDER_H

#include <cstdint>
#include <map>
#include <vector>

#include "ExClipContext.h"

namespace ExClip {

class ClipSpace;

class ClipCutBuilder {
 public:
  static constexpr uint32_t kSplit = 0x1;
  static constexpr uint32_t kInside = 0x2;
  static constexpr uint32_t kOutside = 0x4;
  static constexpr uint32_t kMerge = 0x8;
  // Writes copies of the cut parts and keeps them, so that a later call unites with them.
  static constexpr uint32_t kCopy = 0x10;
  // A vertex of the second ring set and the vertex of the first set at the same place share one
  // crossing record with this flag; kInsertedJunction when the first set got a new vertex for it.
  static constexpr uint32_t kJunction = 0x08;
  static constexpr uint32_t kInsertedJunction = 0x04;

  using Rings = std::vector<ClipChain*>;  // each chain holds one reference

  ClipCutBuilder(ClipSpace& space, double tolerance);
  ~ClipCutBuilder();
  ClipCutBuilder(const ClipCutBuilder&) = delete;
  ClipCutBuilder& operator=(const ClipCutBuilder&) = delete;

  // Records every polygon of the input and makes its chains refer to the records.
  void snapshotInput(ClipChainList& input);
  // Puts into the cut list what the clipped list no longer covers of the recorded input, united
  // per input polygon with what the cut list held (flag kMerge).
  void cutFromClip(const ClipChainList& clipped, ClipChainList& cutOutput, uint32_t flags);

  // Gives each vertex of the second set that lies on the boundary of the first set a junction
  // with the first set's vertex there, inserting one into the first set where the vertex lies
  // inside a segment. False when a vertex meets a first-set vertex that is linked already.
  bool linkSharedVertices(const Rings& first, const Rings& second);
  // Walk the linked boundaries: the first set minus (or united with) the second, outers each
  // followed by their holes; *ok false when the walk could not close its loops.
  Rings stitchDifference(const Rings& first, const Rings& second, bool* ok = nullptr);
  Rings stitchUnion(const Rings& first, const Rings& second, bool* ok = nullptr);
  // Drops the junctions and link flags of the rings.
  static void unlinkRings(const Rings& rings);
  // The cut parts kept by copy mode, by ordinal.
  const std::map<int32_t, Rings>& heldCuts() const { return cuts_; }

 private:
  struct Group {
    int32_t ordinal = 0;
    std::vector<ClipSourceChain*> records;  // the outer first, then its holes
  };
  void releaseGroups();
  void releaseCuts();
  Rings stitch(const Rings& first, const Rings& second, bool unite, bool* ok);
  // Linked and stitched when the rings share their vertices, else through the scanline clipper;
  // the rings given are not changed.
  Rings combine(const Rings& first, const Rings& second, bool unite);
  bool piecesMatchGroup(const Group& group, const Rings& pieces) const;
  // Subject minus (or united with) the other rings, in the plane of the subject's first ring;
  // outers each followed by their holes (continuation flag).
  Rings booleanInPlane(const Rings& subject, const Rings& other, bool unite);
  ClipChain* chainOf(const ChainBody& body);

  ClipSpace& space_;
  double tolerance_;
  std::vector<Group> groups_;
  std::map<int32_t, Rings> cuts_;
};

}  // namespace ExClip

#endif  // EX_CLIP_CUT_BUILDER_H
