// The cut output of one cutting shape: what the shape removed from each input polygon (an outer
// contour and the holes after it). Before the shape clips, every input polygon is kept as source
// records numbered by its place in the input (an ordinal); the pieces the shape keeps refer back
// to them. After the shape has clipped, each polygon minus its surviving pieces is its cut part,
// united per ordinal with the cut output of earlier cutting shapes and written back into the cut
// list. Differences and unions are computed in the polygons' plane by the space's scanline
// clipper.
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

  ClipCutBuilder(ClipSpace& space, double tolerance);
  ~ClipCutBuilder();
  ClipCutBuilder(const ClipCutBuilder&) = delete;
  ClipCutBuilder& operator=(const ClipCutBuilder&) = delete;

  // Records every polygon of the input and makes its chains refer to the records.
  void snapshotInput(ClipChainList& input);
  // Puts into the cut list what the clipped list no longer covers of the recorded input, united
  // per input polygon with what the cut list held (flag kMerge).
  void cutFromClip(const ClipChainList& clipped, ClipChainList& cutOutput, uint32_t flags);

 private:
  struct Group {
    int32_t ordinal = 0;
    std::vector<ClipSourceChain*> records;  // the outer first, then its holes
  };
  using Rings = std::vector<ClipChain*>;  // each chain holds one reference

  void releaseGroups();
  bool piecesMatchGroup(const Group& group, const Rings& pieces) const;
  // Subject minus (or united with) the other rings, in the plane of the subject's first ring;
  // outers each followed by their holes (continuation flag).
  Rings booleanInPlane(const Rings& subject, const Rings& other, bool unite);
  ClipChain* chainOf(const ChainBody& body);

  ClipSpace& space_;
  double tolerance_;
  std::vector<Group> groups_;
};

}  // namespace ExClip

#endif  // EX_CLIP_CUT_BUILDER_H
