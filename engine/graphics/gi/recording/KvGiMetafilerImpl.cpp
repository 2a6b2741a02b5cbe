#include "KvGiMetafilerImpl.h"

#include <cmath>
#include <new>

#include "KvGiContext.h"
#include "KvGiConveyorContext.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiRasterImage.h"
#include "KvGiRecordInput.h"
#include "KvError.h"
#include "KvRaise.h"

namespace opt = KvGiMetafilerRecordingOptions;

// --- merge buffers -----------------------------------------------------------------------------

namespace {

// Exactly one present, or both present and a component apart by more than 1e-10.
bool optionalsDiffer(bool hasA, const KvGeVector3d& a, const KvGeVector3d* b) {
  if (hasA != (b != nullptr)) return true;
  return hasA && !a.equalsComponentwise(*b, 1e-10);
}

}  // namespace

bool KvGiMetafilerImpl::CPlineBuf::append(int32_t count, const KvGePoint3d* pts,
                                          const KvGeVector3d* n, const KvGeVector3d* e,
                                          intptr_t m) {
  if (!counts.empty()) {
    if (optionalsDiffer(hasNormal, normal, n) || optionalsDiffer(hasExtrusion, extrusion, e) ||
        marker != m)
      return false;
  } else {
    hasNormal = n != nullptr;
    normal = n ? *n : KvGeVector3d();
    hasExtrusion = e != nullptr;
    extrusion = e ? *e : KvGeVector3d();
    marker = m;
  }
  try {
    points.insert(points.end(), pts, pts + count);
    counts.push_back(count);
  } catch (const std::bad_alloc&) {
    clear();
    kvThrowError(eOutOfMemory);
  }
  return true;
}

void KvGiMetafilerImpl::CPlineBuf::clear() {
  points.clear();
  counts.clear();
  marker = -1;
  hasNormal = hasExtrusion = false;
}

bool KvGiMetafilerImpl::CShellBuf::append(int32_t vertexCount, const KvGePoint3d* verts,
                                          int32_t faceListSize, const int32_t* faceList,
                                          const KvGiEdgeData* edges, const KvGiFaceData* faces,
                                          const KvGiVertexData* vertexData,
                                          const uint8_t* types) {
  // A shell array plays its faces with normals alone: a face's hatch placement would be lost.
  if (edges || vertexData ||
      (faces && (faces->hasAttributes() || faces->fillOrigins || faces->fillDirections)))
    return false;
  try {
    if (vertexCount > 0) vertices.insert(vertices.end(), verts, verts + vertexCount);
    if (faceListSize > 0) faceLists.insert(faceLists.end(), faceList, faceList + faceListSize);
    int32_t normalCount = 0;
    if (faces && faces->normals && faceListSize > 0) {
      int64_t edgeCount = 0, faceCount = 0;
      kvgiShellEdgeFaceCounts(faceListSize, faceList, edgeCount, faceCount);
      normals.insert(normals.end(), faces->normals, faces->normals + faceCount);
      normalCount = int32_t(faceCount);
    }
    int32_t byteCount = 0;
    if (types && vertexCount > 0) {
      bytes.insert(bytes.end(), types, types + vertexCount);
      byteCount = vertexCount;
    }
    entries.push_back({vertexCount, faceListSize, normalCount, byteCount});
  } catch (const std::bad_alloc&) {
    clear();
    kvThrowError(eOutOfMemory);
  }
  return true;
}

void KvGiMetafilerImpl::CShellBuf::clear() {
  vertices.clear();
  faceLists.clear();
  entries.clear();
  normals.clear();
  bytes.clear();
}

// --- the node ----------------------------------------------------------------------------------

KvGiMetafilerImpl::KvGiMetafilerImpl()
    : subEntity_(KvRxObjectImpl<KvGiTraitsRecorderForSubEntityTraits>::createObject()),
      byBlock_(KvRxObjectImpl<KvGiTraitsRecorderForByBlockTraits>::createObject()) {}

KvGiMetafilerImpl::~KvGiMetafilerImpl() = default;

void KvGiMetafilerImpl::setDrawContext(KvGiConveyorContext* context) {
  nodeContext_ = context;
  attachDrawContext(context);
}

uint32_t KvGiMetafilerImpl::contextFlags() const {
  return drawContext() ? drawContext()->drawContextFlags() : 0;
}

void KvGiMetafilerImpl::setMetafile(KvGiGeometryMetafile* metafile) {
  if (metafile_) flush(false);
  tail_ = nullptr;
  metafile_ = metafile;
  pendingTraits_ = pendingByBlock_ = nullptr;
  if (metafile) {
    for (KvGiTraitsRecorder* r : {subEntity_.get(), byBlock_.get()}) {
      r->hasSnapshot = false;
      r->fillPlaneValid = false;
    }
    byBlock_->enabled = false;
  }
}

void KvGiMetafilerImpl::continueMetafile(KvGiGeometryMetafile* metafile) {
  if (metafile_) flush(false);
  metafile_ = metafile;
  tail_ = metafile ? metafile->lastRecord() : nullptr;
}

void KvGiMetafilerImpl::addRecord(KvGiGeometryMetafile::Record* record) {
  if (!metafile_) {
    // Recording needs a metafile; a record with nowhere to go is not kept.
    delete record;
    kvThrowError(eNullObjectPointer);
  }
  record->next = nullptr;
  if (tail_)
    tail_->next = record;
  else
    metafile_->setFirstRecord(record);
  tail_ = record;
}

void KvGiMetafilerImpl::onTraitsChanged() {
  if (byBlock_->enabled) byBlock_->enabled = false;
  if (drawContext()) setTraits(drawContext()->effectiveTraits(), nullptr);
}

void KvGiMetafilerImpl::onTraitsChangedByBlock(const KvGiSubEntityTraitsData& byBlock) {
  if (drawContext()) setTraits(drawContext()->effectiveTraits(), &byBlock);
}

bool KvGiMetafilerImpl::setTraits(const KvGiSubEntityTraitsData& traits,
                                  const KvGiSubEntityTraitsData* byBlock) {
  if ((traits.drawFlags & 0x2) && pendingTraits_) {
    const bool changed =
        !subEntity_->hasSnapshot ||
        [&] {
          // Detection only: storing the fill plane here would keep its change out of the
          // record the next primitive writes, so the recorder's state is put back.
          const uint32_t pending = subEntity_->pendingMask;
          const bool valid = subEntity_->fillPlaneValid;
          const KvGeVector3d plane = subEntity_->fillPlane;
          const uint32_t mask = subEntity_->changedTraits(
              traits, drawContext() ? &drawContext()->traits() : nullptr,
              (contextFlags() & 0x800) != 0);
          subEntity_->pendingMask = pending;
          subEntity_->fillPlaneValid = valid;
          subEntity_->fillPlane = plane;
          return mask != 0;
        }();
    flushBuffers(changed ? (kFlushPolylines | kFlushShells) : kFlushShells);
  } else {
    flushBuffers(kFlushPolylines | kFlushShells);
  }
  if (!metafile_) return false;
  pendingTraits_ = &traits;
  pendingByBlock_ = byBlock;
  return true;
}

void KvGiMetafilerImpl::flush(bool all) {
  if (!all && polylines_.counts.empty() && shells_.empty()) return;
  flushBuffers(kFlushAll);
}

void KvGiMetafilerImpl::recordTraits(const KvGiSubEntityTraitsData& traits,
                                     const KvGiSubEntityTraitsData* byBlock) {
  if (!metafile_) return;
  const uint32_t flags = contextFlags();
  subEntity_->record(*this, traits, drawContext() ? &drawContext()->traits() : nullptr, flags);
  if (byBlock_->enabled) {
    const KvGiSubEntityTraitsData none;
    byBlock_->record(*this, byBlock ? *byBlock : none, nullptr, flags);
  }
}

void KvGiMetafilerImpl::flushBuffers(uint32_t bits) {
  if ((bits & kFlushTraits) && pendingTraits_) {
    const KvGiSubEntityTraitsData* traits = pendingTraits_;
    const KvGiSubEntityTraitsData* byBlock = pendingByBlock_;
    pendingTraits_ = pendingByBlock_ = nullptr;
    recordTraits(*traits, byBlock);
  }
  if ((bits & kFlushPolylines) && !polylines_.counts.empty()) {
    CPlineBuf& b = polylines_;
    const KvGeVector3d* n = b.hasNormal ? &b.normal : nullptr;
    const KvGeVector3d* e = b.hasExtrusion ? &b.extrusion : nullptr;
    try {
      if (b.counts.size() == 1)
        add(new RecPolyline(b.counts[0], b.points.data(), n, e, b.marker));
      else
        add(new RecPolylineArray(std::move(b.points), std::move(b.counts), n, e, b.marker));
    } catch (...) {
      b.clear();
      throw;
    }
    b.clear();
  }
  if ((bits & kFlushShells) && !shells_.empty()) {
    CShellBuf& s = shells_;
    try {
      add(new RecShellArray(std::move(s.entries), std::move(s.vertices), std::move(s.normals),
                            std::move(s.faceLists), std::move(s.bytes), extentsSpace_,
                            drawContext()));
    } catch (...) {
      s.clear();
      throw;
    }
    s.clear();
  }
}

void KvGiMetafilerImpl::recordDataOverrides(const KvGiEdgeData* edges, const KvGiFaceData* faces,
                                            const KvGiVertexData* vertexData) {
  const uint32_t mask = subEntity_->markDataOverrides(edges, faces, vertexData);
  if (mask == 0) return;
  subEntity_->pendingMask = 0;
  byBlock_->enabled = true;
  // The driving vectorizer answers with onTraitsChanged or onTraitsChangedByBlock.
  if (drawContext()) drawContext()->flushTraits();
  const bool stillEnabled = byBlock_->enabled;
  flushBuffers(kFlushTraits);
  byBlock_->enabled = false;
  if (stillEnabled) subEntity_->pendingMask = mask;
}

// --- primitives --------------------------------------------------------------------------------

void KvGiMetafilerImpl::plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                                  uint32_t first, uint32_t end) {
  if (drawContext() && ((contextFlags() & 0x800) || (options_ & opt::kRecordPlines))) {
    flushBuffers(kFlushAll);
    add(new RecPline(polyline, transform, first, end));
    return;
  }
  KvGiGeometrySimplifier::plineProc(polyline, transform, first, end);
}

void KvGiMetafilerImpl::polylineProc(int32_t count, const KvGePoint3d* points,
                                     const KvGeVector3d* normal, const KvGeVector3d* extrusion,
                                     intptr_t baseMarker) {
  if (count <= 0 || !points) return;
  flushBuffers(kFlushTraits | kFlushShells);
  if (!polylines_.append(count, points, normal, extrusion, baseMarker)) {
    flushBuffers(kFlushPolylines);
    polylines_.append(count, points, normal, extrusion, baseMarker);
  }
}

void KvGiMetafilerImpl::polylineOut(int32_t count, const KvGePoint3d* points) {
  polylineProc(count, points, nullptr, nullptr, -1);
}

void KvGiMetafilerImpl::facePolygonOut(int32_t count, const KvGePoint3d* points,
                                       const KvGeVector3d* normal) {
  polygonProc(count, points, normal, nullptr);
}

void KvGiMetafilerImpl::polygonProc(int32_t count, const KvGePoint3d* points,
                                    const KvGeVector3d* normal, const KvGeVector3d* extrusion) {
  if (count <= 0 || !points) return;
  flushBuffers(kFlushAll);
  add(new RecPolygon(count, points, normal, extrusion));
}

void KvGiMetafilerImpl::meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                                 const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                 const KvGiVertexData* vertexData) {
  recordDataOverrides(edgeData, faceData, vertexData);
  flushBuffers(kFlushAll);
  add(new RecMesh(rows, columns, vertices, edgeData, faceData, vertexData));
}

void KvGiMetafilerImpl::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                  int32_t faceListSize, const int32_t* faceList,
                                  const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                  const KvGiVertexData* vertexData) {
  recordDataOverrides(edgeData, faceData, vertexData);
  flushBuffers(kFlushTraits | kFlushPolylines);
  if (!shells_.append(vertexCount, vertices, faceListSize, faceList, edgeData, faceData,
                      vertexData, nullptr)) {
    flushBuffers(kFlushShells);
    add(new RecShell(vertexCount, vertices, faceListSize, faceList, edgeData, faceData,
                     vertexData));
  }
}

void KvGiMetafilerImpl::ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                        int32_t faceListSize, const int32_t* faceList,
                                        const uint8_t* pointTypes, const KvGiFaceData* faceData) {
  recordDataOverrides(nullptr, faceData, nullptr);
  flushBuffers(kFlushTraits | kFlushPolylines);
  if (!shells_.append(vertexCount, vertices, faceListSize, faceList, nullptr, faceData, nullptr,
                      pointTypes)) {
    flushBuffers(kFlushShells);
    add(new RecShell(vertexCount, vertices, faceListSize, faceList, nullptr, faceData, nullptr));
  }
}

void KvGiMetafilerImpl::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                      const KvGePoint3d& p3, const KvGeVector3d* extrusion) {
  flushBuffers(kFlushAll);
  add(new RecCircle3pt(p1, p2, p3, extrusion));
}

void KvGiMetafilerImpl::circleProc(const KvGePoint3d& center, double radius,
                                   const KvGeVector3d& normal, const KvGeVector3d* extrusion) {
  flushBuffers(kFlushAll);
  add(new RecCircle(center, radius, normal, extrusion));
}

void KvGiMetafilerImpl::circleProc2(const KvGePoint3d& center, double radius,
                                    const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                    const KvGeVector3d* extrusion) {
  flushBuffers(kFlushAll);
  add(new RecCircle2(center, radius, normal, startVector, extrusion));
}

void KvGiMetafilerImpl::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                       const KvGePoint3d& p3, int32_t arcType,
                                       const KvGeVector3d* extrusion) {
  flushBuffers(kFlushAll);
  add(new RecCircularArc3pt(p1, p2, p3, arcType, extrusion));
}

void KvGiMetafilerImpl::circArcProc(const KvGePoint3d& center, double radius,
                                    const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                    double sweepAngle, int32_t arcType,
                                    const KvGeVector3d* extrusion) {
  flushBuffers(kFlushAll);
  add(new RecCircularArc(center, radius, normal, startVector, sweepAngle, arcType, extrusion));
}

void KvGiMetafilerImpl::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                     int32_t arcType, const KvGeVector3d* extrusion) {
  flushBuffers(kFlushAll);
  add(new RecEllipArc(arc, endPoints, arcType, extrusion));
}

void KvGiMetafilerImpl::nurbsProc(const KvGeNurbCurve3d& curve) {
  if ((options_ & opt::kRecordNurbs) || (drawContext() && (contextFlags() & 0x800))) {
    flushBuffers(kFlushAll);
    add(new RecNurbs(curve));
    return;
  }
  KvGiGeometrySimplifier::nurbsProc(curve);
}

void KvGiMetafilerImpl::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                 const KvGeVector3d& v, const KvChar* characters, int32_t length,
                                 bool raw, const KvGiTextStyle* style,
                                 const KvGeVector3d* extrusion) {
  if (options_ & opt::kRecordText) {
    flush(true);
    add(new RecText(position, u, v, characters, length, raw, style, extrusion));
    return;
  }
  KvGiGeometrySimplifier::textProc(position, u, v, characters, length, raw, style, extrusion);
}

void KvGiMetafilerImpl::rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                        const KvGeVector3d& v, const KvGiRasterImage* image,
                                        int32_t boundaryCount, const KvGePoint2d* boundary,
                                        bool transparency, double brightness, double contrast,
                                        double fade) {
  flushBuffers(kFlushAll);
  const bool keepAdjustments = (options_ & opt::kRecordImageAdjustments) != 0;
  KvSmartPtr<KvGiRasterImage> held;
  if (image && !keepAdjustments) {
    const uint32_t background = drawContext() ? drawContext()->drawContext().rasterConversionValue()
                                              : 0u;
    held = kvgiAdjustedImageCopy(*image, brightness, contrast, fade, background);
  }
  // Without an adjusted copy (no raster conversion module, or none wanted) the record holds a
  // duplicate of the source (the source itself when it cannot be duplicated), never nothing.
  if (image && !held) {
    KvRxObjectPtr duplicate;
    if (image->dynamicClass()) {
      try {
        duplicate = image->duplicate();
      } catch (const KvError& e) {
        // An image class that cannot be copied is held as it is.
        if (e.resultCode() != eNotApplicable) throw;
      }
    }
    if (duplicate) {
      auto* asImage = dynamic_cast<KvGiRasterImage*>(duplicate.get());
      if (!asImage)
        kvrxThrowNotThatKindOfClass(duplicate->dynamicClass(), KvGiRasterImage::staticClass());
      held = asImage;
    } else {
      held = const_cast<KvGiRasterImage*>(image);
    }
  }
  if (keepAdjustments)
    add(new RecRasterImageProc(origin, u, v, held, boundaryCount, boundary, transparency,
                               brightness, contrast, fade));
  else
    add(new RecRasterImage(origin, u, v, held, boundaryCount, boundary, transparency));
}

bool kvgiWantsAdjustedImageCopy(const KvGiRasterImage& image, double brightness, double contrast,
                                double fade) {
  const KvGiPixelLayout l = image.pixelLayout();
  const bool rgb = l.redOffset == 0 && l.redBits == 8 && l.greenOffset == 8 && l.greenBits == 8 &&
                   l.blueOffset == 16 && l.blueBits == 8;
  if (rgb && l.bitsPerPixel == 24) return true;
  if (rgb && l.bitsPerPixel == 32 && l.alphaOffset == 24 && l.alphaBits == 8) return true;
  const bool adjusted = std::fabs(brightness - 50.0) > 1e-10 ||
                        std::fabs(contrast - 50.0) > 1e-10 || std::fabs(fade) > 1e-10;
  return adjusted && image.bitDepth() != 1;
}

KvSmartPtr<KvGiRasterImage> kvgiAdjustedImageCopy(const KvGiRasterImage& image, double brightness,
                                                  double contrast, double fade,
                                                  uint32_t conversionValue) {
  if (!kvgiWantsAdjustedImageCopy(image, brightness, contrast, fade)) return {};
  KvSmartPtr<KvGiRasterImageDesc> target = KvGiRasterImageDesc::createObject();
  target->setPixelWidth(image.widthPixels());
  target->setPixelHeight(image.heightPixels());
  const int32_t depth = image.bitDepth();
  target->setBitDepth(depth);
  target->setRowAlignment(image.rowAlignment());
  if (depth == 24 || depth == 32) {
    // Blue first in memory: the order the copy's consumers read without a conversion.
    KvGiPixelLayout l;
    l.redOffset = 16, l.redBits = 8;
    l.greenOffset = 8, l.greenBits = 8;
    l.blueOffset = 0, l.blueBits = 8;
    if (depth == 32) l.alphaOffset = 24, l.alphaBits = 8;
    l.bitsPerPixel = uint8_t(depth);
    target->setPixelLayout(l);
  } else {
    target->setPixelLayout(image.pixelLayout());
  }
  try {
    return image.convertImage(true, brightness, contrast, fade, conversionValue, false, false,
                              false, false, target.get());
  } catch (const KvError& e) {
    // The raster conversion module is optional: without it the source is recorded unadjusted.
    if (e.resultCode() != eNotThatKindOfClass) throw;
    return {};
  }
}

void KvGiMetafilerImpl::metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                     const KvGeVector3d& v, const KvGiMetafile* metafile,
                                     bool dependsOnViewport, bool dependsOnLayers) {
  flushBuffers(kFlushAll);
  add(new RecMetafile(origin, u, v, metafile, dependsOnViewport, dependsOnLayers));
}

void KvGiMetafilerImpl::polypointProc(int32_t count, const KvGePoint3d* points,
                                      const KvCmEntityColor* colors,
                                      const KvCmTransparency* transparencies,
                                      const KvGeVector3d* normals,
                                      const KvGeVector3d* extrusions, const intptr_t* markers,
                                      int32_t pointSize) {
  if (count <= 0) return;
  flushBuffers(kFlushAll);
  add(new RecPolypoint(count, points, colors, transparencies, normals, extrusions, markers,
                       pointSize));
}

void KvGiMetafilerImpl::rowOfDotsProc(int32_t count, const KvGePoint3d& start,
                                      const KvGeVector3d& step) {
  flushBuffers(kFlushAll);
  add(new RecRowOfDots(count, start, step));
}

// What the metafiler keeps no record of goes to the simplifier, whose polylines come back here.
void KvGiMetafilerImpl::xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  KvGiGeometrySimplifier::xlineProc(p1, p2);
}

void KvGiMetafilerImpl::rayProc(const KvGePoint3d& base, const KvGePoint3d& through) {
  KvGiGeometrySimplifier::rayProc(base, through);
}

void KvGiMetafilerImpl::xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  KvGiGeometrySimplifier::xlineProc2(base, direction);
}

void KvGiMetafilerImpl::rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  KvGiGeometrySimplifier::rayProc2(base, direction);
}

void KvGiMetafilerImpl::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                                  const KvGeVector3d& v, const KvChar* characters, int32_t length,
                                  bool raw, const KvGiTextStyle* style,
                                  const KvGeVector3d* extrusion, const KvGePoint3d* extents) {
  KvGiGeometrySimplifier::textProc2(position, u, v, characters, length, raw, style, extrusion,
                                    extents);
}

void KvGiMetafilerImpl::shapeProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                  const KvGeVector3d& v, int32_t shapeNumber,
                                  const KvGiTextStyle* style, const KvGeVector3d* extrusion) {
  KvGiGeometrySimplifier::shapeProc(position, u, v, shapeNumber, style, extrusion);
}

void KvGiMetafilerImpl::pointCloudProc(const KvGiPointCloud& cloud,
                                       const KvGiPointCloudFilter* filter) {
  flushBuffers(kFlushAll);
  add(new RecPointCloud(cloud, filter));
}

void KvGiMetafilerImpl::edgeProc(const KvArray<KvGeCurve2d*>& curves,
                                 const KvGeMatrix3d* transform) {
  flushBuffers(kFlushAll);
  add(new RecEdge(curves, transform));
}
