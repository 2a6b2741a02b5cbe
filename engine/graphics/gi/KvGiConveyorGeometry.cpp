#include "KvGiConveyorGeometry.h"

#include <algorithm>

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

void KvGiConveyorGeometry::polypointAsPolylines(KvGiConveyorContext* context, int32_t count,
                                                const KvGePoint3d* points,
                                                const KvCmEntityColor* colors,
                                                const KvCmTransparency* transparencies,
                                                const KvGeVector3d* normals,
                                                const KvGeVector3d* extrusions,
                                                const intptr_t* markers) {
  if (count <= 0 || !points) return;
  KvGiSubEntityTraits* traits = context ? &context->traits() : nullptr;
  const bool perPoint = traits && (colors || transparencies || markers);
  const KvCmEntityColor savedColor = perPoint ? traits->getTrueColor() : KvCmEntityColor();
  const KvCmTransparency savedTransparency =
      perPoint ? traits->getTransparency() : KvCmTransparency();
  bool colorChanged = false, transparencyChanged = false;
  struct Restore {
    KvGiSubEntityTraits* traits;
    KvGiConveyorContext* context;
    const KvCmEntityColor& color;
    const KvCmTransparency& transparency;
    bool& colorChanged;
    bool& transparencyChanged;
    ~Restore() {
      if (!traits) return;
      if (colorChanged) traits->assignTrueColor(color);
      if (transparencyChanged) traits->assignTransparency(transparency);
      if (colorChanged || transparencyChanged) context->flushTraits();
    }
  } restore{perPoint ? traits : nullptr, context, savedColor, savedTransparency, colorChanged,
            transparencyChanged};
  for (int32_t i = 0; i < count; ++i) {
    if (perPoint) {
      if (colors) {
        traits->assignTrueColor(colors[i]);
        colorChanged = true;
      }
      if (transparencies) {
        traits->assignTransparency(transparencies[i]);
        transparencyChanged = true;
      }
      if (markers) traits->assignSelectionMarker(markers[i]);
      context->flushTraits();
    }
    const KvGePoint3d pair[2] = {points[i], points[i]};
    polylineProc(2, pair, normals ? &normals[i] : nullptr, extrusions ? &extrusions[i] : nullptr,
                 -1);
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
  const std::vector<KvGiConveyorOutput*> sources = sources_;
  for (KvGiConveyorOutput* s : sources) s->attachDestination(destination);
}
