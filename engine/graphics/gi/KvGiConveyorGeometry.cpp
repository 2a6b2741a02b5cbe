#include "KvGiConveyorGeometry.h"

#include <algorithm>
#include <new>
#include <vector>

#include "KvError.h"
#include "KvGiPointCloud.h"

#include "KvGiConveyorContext.h"
#include "KvGiSubEntityTraits.h"

void KvGiConveyorGeometry::circleProc2(const KvGePoint3d& center, double radius,
                                       const KvGeVector3d& normal, const KvGeVector3d&,
                                       const KvGeVector3d* extrusion) {
  circleProc(center, radius, normal, extrusion);
}

void KvGiConveyorGeometry::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                                     const KvGeVector3d& v, const KvChar* characters,
                                     int32_t length, bool raw, const KvGiTextStyle* style,
                                     const KvGeVector3d* extrusion, const KvGePoint3d*) {
  textProc(position, u, v, characters, length, raw, style, extrusion);
}

void KvGiConveyorGeometry::xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  xlineProc(base, base + direction);
}

void KvGiConveyorGeometry::rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  rayProc(base, base + direction);
}

void KvGiConveyorGeometry::extentsProc(const KvGePoint3d*, bool) {}

void* KvGiConveyorGeometry::queryProc() { return nullptr; }

bool KvGiConveyorGeometry::blockTestProc(int32_t, int32_t, const KvGePoint3d&,
                                         const KvGeBoundBlock3d*) {
  return false;
}

void KvGiConveyorGeometry::ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                           int32_t faceListSize, const int32_t* faceList,
                                           const uint8_t*, const KvGiFaceData* faceData) {
  shellProc(vertexCount, vertices, faceListSize, faceList, nullptr, faceData, nullptr);
}

void KvGiConveyorGeometry::boundaryBlockProc(KvGeBoundBlock3d&, uint32_t&) {}

namespace {

// Sets back, on every way out, the traits a point or polygon feed changed, and flushes them
// once when any was changed.
class FeedTraitsRestore {
 public:
  FeedTraitsRestore(KvGiConveyorContext* context, bool active)
      : context_(active ? context : nullptr),
        traits_(context_ ? &context_->traits() : nullptr) {}
  ~FeedTraitsRestore() {
    if (!traits_) return;
    try {
      if (color_) traits_->assignTrueColor(savedColor_);
      if (secondary_) traits_->assignSecondaryTrueColor(savedSecondary_);
      if (transparency_) traits_->assignTransparency(savedTransparency_);
      if (fillType_) traits_->assignFillType(savedFillType_);
      if (drawFlags_) traits_->assignDrawFlags(savedDrawFlags_);
      if (color_ || secondary_ || transparency_ || fillType_ || drawFlags_)
        context_->flushTraits();
    } catch (...) {
      // Never throw out of a destructor that may run while an error unwinds.
    }
  }
  FeedTraitsRestore(const FeedTraitsRestore&) = delete;
  FeedTraitsRestore& operator=(const FeedTraitsRestore&) = delete;

  KvGiSubEntityTraits* traits() const { return traits_; }
  void saveColor() {
    if (traits_ && !color_) savedColor_ = traits_->getTrueColor(), color_ = true;
  }
  void saveSecondary() {
    if (traits_ && !secondary_) savedSecondary_ = traits_->getSecondaryTrueColor(), secondary_ = true;
  }
  void saveTransparency() {
    if (traits_ && !transparency_) savedTransparency_ = traits_->getTransparency(), transparency_ = true;
  }
  void saveFillType() {
    if (traits_ && !fillType_) savedFillType_ = traits_->getFillType(), fillType_ = true;
  }
  void saveDrawFlags() {
    if (traits_ && !drawFlags_) savedDrawFlags_ = traits_->getDrawFlags(), drawFlags_ = true;
  }

 private:
  KvGiConveyorContext* context_;
  KvGiSubEntityTraits* traits_;
  KvCmEntityColor savedColor_, savedSecondary_;
  KvCmTransparency savedTransparency_;
  int32_t savedFillType_ = 0;
  uint32_t savedDrawFlags_ = 0;
  bool color_ = false, secondary_ = false, transparency_ = false, fillType_ = false,
       drawFlags_ = false;
};

// Hands each batch of a cloud to a geometry's point-set slot; lives for one traversal.
class ConveyorPointReceiver : public KvStaticRxObject<KvGiPointCloudReceiver> {
 public:
  ConveyorPointReceiver(const KvGiPointCloudFilter* filter, KvGiConveyorGeometry& geometry,
                        int32_t pointSize)
      : geometry_(geometry), pointSize_(pointSize) {
    setFilter(const_cast<KvGiPointCloudFilter*>(filter));
  }
  bool addPoints(const KvGiPointCloudComponents& batch, int32_t count, int32_t) override {
    if (count > 0 && batch.points)
      geometry_.polypointProc(count, batch.points, batch.colors, batch.transparencies,
                              batch.normals, nullptr, nullptr, pointSize_);
    return true;
  }

 private:
  KvGiConveyorGeometry& geometry_;
  int32_t pointSize_;
};

}  // namespace

void KvGiConveyorGeometry::polypointAsPolylines(KvGiConveyorContext* context, int32_t count,
                                                const KvGePoint3d* points,
                                                const KvCmEntityColor* colors,
                                                const KvCmTransparency* transparencies,
                                                const KvGeVector3d* normals,
                                                const KvGeVector3d* extrusions,
                                                const intptr_t* markers) {
  if (count <= 0 || !points) return;
  // The last point's colour, transparency and marker are set back afterwards, not left in force:
  // otherwise whatever the drawable draws next would take the colour of its last point.
  const bool perPoint = context && (colors || transparencies || markers);
  FeedTraitsRestore restore(context, perPoint);
  KvGiSubEntityTraits* traits = restore.traits();
  if (colors) restore.saveColor();
  if (transparencies) restore.saveTransparency();
  // Per-point markers go back to the marker in force before, when the context can say it.
  intptr_t markerBefore = -1;
  const bool restoreMarker = traits && markers && context->currentSelectionMarker(markerBefore);
  for (int32_t i = 0; i < count; ++i) {
    intptr_t marker = -1;
    if (traits) {
      if (colors) traits->assignTrueColor(colors[i]);
      if (transparencies) traits->assignTransparency(transparencies[i]);
      if (markers) traits->assignSelectionMarker(markers[i]);
      context->flushTraits();
    } else if (markers) {
      // Without traits to carry it, the marker travels with the polyline.
      marker = markers[i];
    }
    const KvGePoint3d pair[2] = {points[i], points[i]};
    polylineProc(2, pair, normals ? &normals[i] : nullptr, extrusions ? &extrusions[i] : nullptr,
                 marker);
  }
  if (restoreMarker) {
    traits->assignSelectionMarker(markerBefore);
    context->flushTraits();
  }
}

void KvGiConveyorGeometry::pointCloudProc2(KvGiConveyorContext* context,
                                           const KvGiPointCloud& cloud,
                                           const KvGiPointCloudFilter* filter) {
  const int32_t pointSize = cloud.pointSize();
  ConveyorPointReceiver receiver(filter, *this, pointSize);
  const int32_t level =
      cloud.displayLevel(context ? &context->viewportInfo() : nullptr, pointSize);
  cloud.traverse(receiver, level);
}

void KvGiConveyorGeometry::polygonSetProc(KvGiConveyorContext* context, int32_t groupCount,
                                          const int32_t* positionCounts,
                                          const KvGePoint3d* positions,
                                          const int32_t* vertexCounts,
                                          const KvGePoint3d* vertices,
                                          const KvCmEntityColor* colors, const void*,
                                          const KvCmEntityColor* fillColors,
                                          const KvCmTransparency* transparencies) {
  if (groupCount <= 0 || !positionCounts || !positions || !vertexCounts || !vertices) return;
  const bool perGroup = colors || fillColors || transparencies;
  FeedTraitsRestore restore(context, perGroup);
  KvGiSubEntityTraits* traits = restore.traits();
  if (traits) {
    // A transparency shows only on a filled polygon; colours are taken as given (0x8000).
    if (transparencies && traits->getFillType() != 1) {
      restore.saveFillType();
      traits->assignFillType(1);
    }
    if ((colors || fillColors) && !(traits->getDrawFlags() & 0x8000)) {
      restore.saveDrawFlags();
      traits->assignDrawFlags(traits->getDrawFlags() | 0x8000);
    }
    if (colors) restore.saveColor();
    if (fillColors) restore.saveSecondary();
    // The transparency is set back too, so the last set's does not leak into the next primitive.
    if (transparencies) restore.saveTransparency();
  }
  std::vector<KvGePoint3d> polygon;
  for (int32_t k = 0; k < groupCount; ++k) {
    const int32_t n = vertexCounts[k] > 0 ? vertexCounts[k] : 0;
    const int32_t m = positionCounts[k] > 0 ? positionCounts[k] : 0;
    try {
      if (size_t(n) > polygon.size()) polygon.resize(size_t(n));
    } catch (const std::bad_alloc&) {
      throw KvError(eOutOfMemory);
    }
    if (traits) {
      if (colors) traits->assignTrueColor(colors[k]);
      if (fillColors) traits->assignSecondaryTrueColor(fillColors[k]);
      if (transparencies) traits->assignTransparency(transparencies[k]);
      context->flushTraits();
    }
    for (int32_t i = 0; i < m; ++i) {
      const KvGeVector3d by = positions[i].asVector();
      for (int32_t j = 0; j < n; ++j) polygon[size_t(j)] = vertices[j] + by;
      polygonProc(n, polygon.data(), nullptr, nullptr);
    }
    vertices += n;
    positions += m;
  }
}

void KvGiConveyorGeometry::rowOfDotsAsPolylines(int32_t count, const KvGePoint3d& start,
                                                const KvGeVector3d& step) {
  for (int32_t i = 0; i < count; ++i) {
    const KvGePoint3d p = start + step * double(i);
    const KvGePoint3d pair[2] = {p, p};
    polylineProc(2, pair, nullptr, nullptr, -1);
  }
}

KvGiConveyorGeometry& kvgiEmptyGeometry() {
  static KvGiEmptyGeometry empty;
  return empty;
}

void KvGiConveyorConnector::attachSource(KvGiConveyorOutput& source) {
  sources_.push_back(&source);
  source.attachDestination(*destination_);
}

void KvGiConveyorConnector::detachSource(KvGiConveyorOutput& source) {
  auto it = std::find(sources_.begin(), sources_.end(), &source);
  if (it != sources_.end()) sources_.erase(it);
}

void KvGiConveyorConnector::attachDestination(KvGiConveyorGeometry& destination) {
  destination_ = &destination;
  kvgiAttachSourcesTo(sources_, destination);
}
