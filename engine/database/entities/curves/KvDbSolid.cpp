#include "KvDbSolid.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

#include "KvDb2dEntityImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCornerSubentPaths.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbEntityImpl.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGeTolerance.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiEdgeData.h"
#include "KvGiGeometry.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvRaise.h"

namespace {

class KvDbTraceImpl : public KvDbEntityImpl, public KvDb2dEntityImpl {
 public:
  double thickness() const override { return thickness_; }
  void putThickness(double t) override { thickness_ = t; }
  KvResult transformPlanarPart(const KvGeMatrix3d& matrix) override {
    KvDb2dEntityImpl::transformPlanarPart(matrix);
    for (KvGePoint3d& corner : corners_)
      corner.applyMatrix(matrix);
    return eOk;
  }

  // Corners read in the object coordinate system become world points.
  void ocsToWcsCorners() {
    for (KvGePoint3d& corner : corners_)
      corner = kvdbOcsToWcs(corner, normal_);
  }
  KvGePoint3d cornerInOcs(int32_t index) const {
    if (index < 0 || index > 3) kvrxThrowInvalidIndex();
    return kvdbWcsToOcs(corners_[index], normal_);
  }

  KvGePoint3d corners_[4];
};

KvDbTraceImpl* traceOf(const KvDbTraceBase* trace) {
  return static_cast<KvDbTraceImpl*>(KvDbEntityImpl::of(trace));
}

void checkIndex(int32_t index) {
  if (index < 0 || index > 3) kvrxThrowInvalidIndex();
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbSolid, KvDbBuiltinType::kSolid, KvDbEntity)
KV_DB_DEFINE_BUILTIN_ENTITY(KvDbTrace, KvDbBuiltinType::kTrace, KvDbEntity)

KvDbTraceBase::KvDbTraceBase() : KvDbEntity(new KvDbTraceImpl()) {}
KvDbSolid::KvDbSolid() = default;
KvDbTrace::KvDbTrace() = default;

KvGePoint3d KvDbTraceBase::pointAt(int32_t index) const {
  requireOpenForRead();
  checkIndex(index);
  return traceOf(this)->corners_[index];
}

void KvDbTraceBase::putPointAt(int32_t index, const KvGePoint3d& point) {
  checkIndex(index);
  requireOpenForWrite();
  traceOf(this)->corners_[index] = point;
}

double KvDbTraceBase::fetchThickness() const {
  requireOpenForRead();
  return traceOf(this)->thickness_;
}

void KvDbTraceBase::putThickness(double thickness) {
  requireOpenForWrite();
  traceOf(this)->thickness_ = thickness;
}

KvGeVector3d KvDbTraceBase::fetchNormal() const {
  requireOpenForRead();
  return traceOf(this)->normal_;
}

void KvDbTraceBase::putNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  traceOf(this)->setNormalChecked(normal);
}

KvResult KvDbTraceBase::transformBy(const KvGeMatrix3d& matrix) {
  return kvdbTransformPlanarEntity(*this, *traceOf(this), matrix);
}

void KvDbTraceBase::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  const KvDbTraceImpl* impl = traceOf(this);
  filer.writeThickness(impl->thickness_);
  filer.writeDouble(impl->cornerInOcs(0).z);
  for (int32_t i = 0; i < 4; ++i) {
    const KvGePoint3d c = impl->cornerInOcs(i);
    filer.writePoint2d(KvGePoint2d(c.x, c.y));
  }
  filer.writeExtrusion(impl->normal_);
}

void KvDbTraceBase::readDwgFields(KvDbDwgFiler& filer) {
  KvDbEntity::readDwgFields(filer);
  KvDbTraceImpl* impl = traceOf(this);
  impl->thickness_ = filer.readThickness();
  const double elevation = filer.readDouble();
  for (KvGePoint3d& corner : impl->corners_)
    corner = KvGePoint3d(filer.readPoint2d(), elevation);
  impl->normal_ = kvdbReadValidatedNormal(filer, impl->id_);
  impl->ocsToWcsCorners();
}

void KvDbTraceBase::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  const KvDbTraceImpl* impl = traceOf(this);
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writeSubclassMarker(KvString(u"AcDbTrace"));
  for (int32_t i = 0; i < 4; ++i)
    filer.writePoint3d(10 + i, impl->cornerInOcs(i));
  if (bag || impl->thickness_ != 0.0) filer.writeDouble(39, impl->thickness_);
  if (bag || !kvdbIsDefaultNormal(impl->normal_)) filer.writeVector3d(210, impl->normal_, 16);
}

KvResult KvDbTraceBase::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbTrace"))) return eOk;
  KvDbTraceImpl* impl = traceOf(this);
  for (int32_t i = 0; i < 4; ++i)
    impl->corners_[i] = impl->cornerInOcs(i);
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10:
        filer.readPoint3d(impl->corners_[0]);
        break;
      case 11:
      case 12:
      case 13: {
        // The corners lie in one plane: the first corner's elevation holds for all.
        KvGePoint3d p;
        filer.readPoint3d(p);
        p.z = impl->corners_[0].z;
        impl->corners_[code - 10] = p;
        break;
      }
      case 39:
        impl->thickness_ = filer.readDouble();
        break;
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        impl->normal_ = kvdbValidateNormalOf(normal, filer, impl->id_);
        break;
      }
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  impl->ocsToWcsCorners();
  return eOk;
}

void KvDbTraceBase::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbTraceImpl* impl = traceOf(this);
  if (impl->thickness_ != 0.0) filer.writeDouble(39, impl->thickness_);
  if (filer.dwgVersion() > KvDb::kDwgAC1004) {
    for (int32_t i = 0; i < 4; ++i)
      filer.writePoint3d(10 + i, impl->cornerInOcs(i));
    if (!kvdbIsDefaultNormal(impl->normal_)) filer.writeVector3d(210, impl->normal_, 16);
  } else {
    if (impl->corners_[0].z != 0.0) filer.writeDouble(38, impl->corners_[0].z);
    for (int32_t i = 0; i < 4; ++i)
      filer.writePoint2d(10 + i, KvGePoint2d(impl->corners_[i].x, impl->corners_[i].y));
  }
}

KvResult KvDbTraceBase::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbTraceImpl* impl = traceOf(this);
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  KvDbR12PointGroups groups;
  for (int32_t i = 0; i < 4; ++i)
    groups.points[i] = impl->cornerInOcs(i);
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int32_t code = filer.nextGroupCode();
    if (!groups.take(filer, code)) impl->readDxfCommonGroup(filer, *this, code);
  }
  impl->normal_ = groups.normalOr(impl->normal_, filer, impl->id_);
  for (int32_t i = 0; i < 4; ++i) {
    impl->corners_[i] = groups.points[i];
    if (groups.elevationApplies()) impl->corners_[i].z = groups.elevation;
  }
  impl->ocsToWcsCorners();
  return eOk;
}

namespace {

// Where segment a0-a1 crosses segment b0-b1 inside both (projected on the plane of the normal):
// the parameter along a, or a negative value when they do not cross.
double crossingParameter(const KvGePoint3d& a0, const KvGePoint3d& a1, const KvGePoint3d& b0,
                         const KvGePoint3d& b1, const KvGeVector3d& normal) {
  const KvGeVector3d da = a1 - a0;
  const KvGeVector3d db = b1 - b0;
  const double denominator = da.cross(db).dotProduct(normal);
  if (std::fabs(denominator) <= 1e-12) return -1.0;
  const KvGeVector3d w = b0 - a0;
  const double u = w.cross(db).dotProduct(normal) / denominator;
  const double v = w.cross(da).dotProduct(normal) / denominator;
  if (u <= 0.0 || u >= 1.0 || v <= 0.0 || v >= 1.0) return -1.0;
  return u;
}

// The polygon's normal by Newell's sums; (0, 0, 1) for a degenerate outline.
KvGeVector3d polygonNormal(const std::vector<KvGePoint3d>& points) {
  const KvGeVector3d n = kvgeNewellSum(points.data(), int32_t(points.size()));
  const double length = n.length();
  return length > 1e-300 ? n * (1.0 / length) : KvGeVector3d(0.0, 0.0, 1.0);
}

// Edge attributes of one face of a solid's shell: bit i of the mask shows edge i (edges run in
// face-list order from the face's first vertex), markers name the solid's edges (-1 none).
struct ShellFaceEdges {
  uint8_t visibleMask;
  std::array<int8_t, 4> markers;
};
constexpr std::array<int8_t, 4> kNoMarkers = {-1, -1, -1, -1};

// The edge data of a shell from its face list and the attributes of its faces; faces beyond
// the table have neither visible edges nor markers.
struct ShellEdges {
  std::vector<intptr_t> markers;
  std::vector<uint8_t> visibility;
  KvGiEdgeData data;

  ShellEdges(const std::vector<int32_t>& faces, std::initializer_list<ShellFaceEdges> table,
             bool withVisibility) {
    const ShellFaceEdges* row = table.begin();
    for (size_t at = 0; at < faces.size(); at += size_t(std::abs(faces[at])) + 1) {
      const int32_t count = std::abs(faces[at]);
      const ShellFaceEdges attributes = row != table.end() ? *row++ : ShellFaceEdges{0, kNoMarkers};
      for (int32_t i = 0; i < count; ++i) {
        markers.push_back(i < 4 ? attributes.markers[size_t(i)] : -1);
        visibility.push_back((attributes.visibleMask >> i) & 1 ? kvgiEdgeVisible
                                                               : kvgiEdgeInvisible);
      }
    }
    data.setSelectionMarkers(markers.data());
    if (withVisibility) data.setVisibility(visibility.data());
  }
};

// Anonymous dimension blocks ("*D...") hold arrowheads and the like, which stay filled from
// every view direction.
bool ownedByDimensionBlock(const KvDbEntity& entity) {
  KvSmartPtr<KvDbObject> object;
  if (entity.ownerObjectId().openCore(object, KvDb::openForReading) != eOk) return false;
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(object.get());
  if (!block) return false;
  const KvString name = block->fetchName();
  return name.length() >= 2 && name.substring(0, 2).compareIgnoringCase(u"*D") == 0;
}

// How a drawing of the solid fills it: the traits of the filled or outlined drawing, and the
// draw flags it found, which come back when the drawing ends.
class SolidFillScope {
 public:
  SolidFillScope(const KvDbEntity& entity, KvDbDatabase* database, KvGiViewportDraw* draw,
                 const KvGeVector3d& normal)
      : traits_(draw->traits()), oldDrawFlags_(traits_.getDrawFlags()) {
    if (database) traits_.assignLineType(database->continuousLinetypeId().stub());
    if (!database || database->fetchFILLMODE()) {
      const bool dimensionBlock = ownedByDimensionBlock(entity);
      KvGe::ErrorCondition status = KvGe::kOk;
      filled_ = dimensionBlock ||
                draw->viewportInfo().viewDirection().parallelWithin(
                    normal, KvGeTolerance{1e-8, 1e-8}, status);
      if (filled_) {
        uint32_t added = KvGiGeometrySimplifier::kDrawFacesInWireframe;
        if (dimensionBlock) added |= KvGiGeometrySimplifier::kDrawFillByType;
        traits_.assignFillType(1);
        traits_.assignDrawFlags(oldDrawFlags_ | added);
        return;
      }
    }
    traits_.assignFillType(2);
  }
  ~SolidFillScope() {
    if (filled_) traits_.assignDrawFlags(oldDrawFlags_);
  }
  SolidFillScope(const SolidFillScope&) = delete;
  SolidFillScope& operator=(const SolidFillScope&) = delete;

  bool filled() const { return filled_; }
  // The rest of the drawing goes unfilled, with the caller's draw flags: the simplifier fills
  // any shell by draw flag 0x10 alone in 3D wireframe and takes a shell with it for no hiding
  // surface in hidden-line views, so an extruded solid kept under the flag would be filled all
  // round, or hide nothing.
  void stopFilling() {
    traits_.assignFillType(2);
    traits_.assignDrawFlags(oldDrawFlags_);
    filled_ = false;
  }

 private:
  KvGiSubEntityTraits& traits_;
  uint32_t oldDrawFlags_;
  bool filled_ = false;
};
}  // namespace

bool KvDbTraceBase::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  if (worldDraw->regenKind() != 7) return false;
  const KvDbTraceImpl* impl = traceOf(this);
  KvGeExtents3d box;
  for (const KvGePoint3d& corner : impl->corners_)
    box.include(corner);
  if (std::fabs(impl->thickness_) > 1e-10)
    for (const KvGePoint3d& corner : impl->corners_)
      box.include(corner + impl->normal_ * impl->thickness_);
  const KvGePoint3d corners[2] = {box.minPoint, box.maxPoint};
  worldDraw->worldGeometry().declareExtents(corners);
  return true;
}

void KvDbTraceBase::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  const KvDbTraceImpl* impl = traceOf(this);
  const KvGePoint3d* c = impl->corners_;
  std::vector<KvGePoint3d> outline = {c[0], c[1], c[3], c[2]};
  const bool triangle = c[3].isEqualTo(c[0]);
  if (triangle) outline = {c[0], c[1], c[2]};
  // 0: no crossing; 1: list 1-4 crosses list 2-3; 2: list 1-2 crosses list 4-3.
  int32_t crossing = 0;
  if (!triangle) {
    const auto& l = outline;
    const bool neighboursMeet = l[0].isEqualTo(l[3]) || l[1].isEqualTo(l[2]) ||
                                l[0].isEqualTo(l[1]) || l[2].isEqualTo(l[3]);
    const KvGeVector3d n = polygonNormal(l);
    if (!neighboursMeet && crossingParameter(l[0], l[2], l[1], l[3], n) < 0.0) {
      double u = crossingParameter(l[0], l[3], l[1], l[2], n);
      if (u > 0.0) {
        crossing = 1;
        outline.push_back(l[0] + (l[3] - l[0]) * u);
      } else if ((u = crossingParameter(l[0], l[1], l[3], l[2], n)) > 0.0) {
        crossing = 2;
        outline.push_back(l[0] + (l[1] - l[0]) * u);
      }
    }
  }
  KvDbDatabase* database = impl->database_;
  if (!database) {
    KvGiContext* context = viewportDraw->drawContext();
    database = context ? context->database() : nullptr;
  }
  SolidFillScope fill(*this, database, viewportDraw, impl->normal_);
  std::vector<int32_t> faces;
  KvGiGeometry& geometry = viewportDraw->anyGeometry();
  if (std::fabs(impl->thickness_) <= 1e-10) {
    std::unique_ptr<ShellEdges> edges;
    if (triangle) {
      faces = {3, 1, 0, 2};
      edges = std::make_unique<ShellEdges>(
          faces, std::initializer_list<ShellFaceEdges>{{0x3, {1, 2, 3, -1}}}, true);
    } else if (crossing == 1) {
      faces = {3, 0, 1, 4, 3, 4, 2, 3};
      edges = std::make_unique<ShellEdges>(
          faces, std::initializer_list<ShellFaceEdges>{{0x7, {1, 2, 3, -1}}, {0x7, {2, 4, 3, -1}}},
          false);
    } else if (crossing == 2) {
      faces = {3, 0, 4, 3, 3, 4, 1, 2};
      edges = std::make_unique<ShellEdges>(
          faces, std::initializer_list<ShellFaceEdges>{{0x7, {1, 2, 3, -1}}, {0x7, {1, 4, 2, -1}}},
          false);
    } else {
      faces = {4, 0, 1, 2, 3};
      edges = std::make_unique<ShellEdges>(
          faces, std::initializer_list<ShellFaceEdges>{{0xF, {1, 2, 3, 4}}}, false);
    }
    geometry.emitShell(int32_t(outline.size()), outline.data(), int32_t(faces.size()), faces.data(),
                       &edges->data, nullptr, nullptr);
    return;
  }
  // The outline (and a crossing point) lifted by the thickness: vertices 4 to 7 (and 9) above
  // 0 to 3 (and 8).
  const KvGeVector3d lift = impl->normal_ * impl->thickness_;
  std::vector<KvGePoint3d> vertices(outline.begin(), outline.begin() + (triangle ? 3 : 4));
  if (triangle) vertices.push_back(outline[2]);  // keeps the top at 4 to 6
  for (int32_t i = 0; i < 4; ++i)
    vertices.push_back(vertices[size_t(i)] + lift);
  if (crossing) {
    vertices.push_back(outline[4]);
    vertices.push_back(outline[4] + lift);
  }
  // Every edge of the extruded shell is shown once, except the upright edge through a crossing
  // point and, for a triangle, the edges along its hidden side.
  std::unique_ptr<ShellEdges> edges;
  if (triangle) {
    faces = {3, 0, 1, 2, 4, 0, 1, 5, 4, 4, 0, 2, 6, 4, 3, 4, 5, 6};
    edges = std::make_unique<ShellEdges>(
        faces,
        std::initializer_list<ShellFaceEdges>{
            {0x5, {1, 2, 3, -1}}, {0xE, {4, -1, -1, -1}}, {0x6, kNoMarkers}, {0x0, kNoMarkers}},
        true);
  } else if (crossing == 1) {
    faces = {3, 0, 1, 8, 3, 8, 2, 3, 4, 0, 8, 9, 4, 4, 0, 1, 5, 4, 4, 1, 8, 9, 5,
             4, 8, 2, 6, 9, 4, 2, 3, 7, 6, 4, 3, 8, 9, 7, 3, 4, 5, 9, 3, 6, 7, 9};
    edges =
        std::make_unique<ShellEdges>(faces,
                                     std::initializer_list<ShellFaceEdges>{{0x7, {1, 2, 3, -1}},
                                                                           {0x0, kNoMarkers},
                                                                           {0x8, kNoMarkers},
                                                                           {0x2, kNoMarkers},
                                                                           {0x0, kNoMarkers},
                                                                           {0x7, {2, -1, -1, -1}},
                                                                           {0x7, {4, -1, -1, -1}},
                                                                           {0x5, {3, -1, -1, -1}},
                                                                           {0x7, kNoMarkers},
                                                                           {0x0, kNoMarkers}},
                                     true);
  } else if (crossing == 2) {
    faces = {3, 0, 8, 3, 3, 8, 1, 2, 4, 0, 8, 9, 4, 4, 8, 3, 7, 9, 4, 3, 0, 4, 7,
             3, 4, 9, 7, 3, 9, 5, 6, 4, 8, 1, 5, 9, 4, 1, 2, 6, 5, 4, 2, 8, 9, 6};
    edges =
        std::make_unique<ShellEdges>(faces,
                                     std::initializer_list<ShellFaceEdges>{{0x7, {2, 3, 1, -1}},
                                                                           {0x7, {2, 4, 3, -1}},
                                                                           {0x8, kNoMarkers},
                                                                           {0x2, kNoMarkers},
                                                                           {0x0, kNoMarkers},
                                                                           {0x7, kNoMarkers},
                                                                           {0x7, kNoMarkers},
                                                                           {0x2, {-1, -1, 3, -1}},
                                                                           {0x0, kNoMarkers},
                                                                           {0x8, kNoMarkers}},
                                     true);
  } else {
    faces = {4, 0, 1, 2, 3, 4, 0, 1, 5, 4, 4, 4, 5, 6, 7,
             4, 2, 3, 7, 6, 4, 0, 3, 7, 4, 4, 1, 2, 6, 5};
    edges = std::make_unique<ShellEdges>(faces,
                                         std::initializer_list<ShellFaceEdges>{{0xF, {1, 2, 3, 4}},
                                                                               {0xE, kNoMarkers},
                                                                               {0xE, kNoMarkers},
                                                                               {0xA, kNoMarkers},
                                                                               {0x0, kNoMarkers},
                                                                               {0x0, kNoMarkers}},
                                         true);
  }
  if (fill.filled()) {
    // The bottom alone is filled: its face-list entries (two triangles where the outline
    // crosses itself) lead the list and their edges lead the edge data. It takes only the
    // vertices it uses, the crossing point moved down to follow the outline's.
    std::vector<KvGePoint3d> bottom(vertices.begin(), vertices.begin() + (triangle ? 3 : 4));
    const size_t bottomEntries = crossing ? 8 : (triangle ? 4 : 5);
    std::vector<int32_t> bottomFaces(faces.begin(), faces.begin() + long(bottomEntries));
    if (crossing) {
      bottom.push_back(vertices[8]);
      for (size_t at = 0; at < bottomFaces.size(); at += 4)
        for (size_t k = 1; k <= 3; ++k)
          if (bottomFaces[at + k] == 8) bottomFaces[at + k] = 4;
    }
    geometry.emitShell(int32_t(bottom.size()), bottom.data(), int32_t(bottomFaces.size()),
                       bottomFaces.data(), &edges->data, nullptr, nullptr);
    fill.stopFilling();
  }
  geometry.emitShell(int32_t(vertices.size()), vertices.data(), int32_t(faces.size()), faces.data(),
                     &edges->data, nullptr, nullptr);
}

KvResult KvDbTraceBase::planeOf(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  plane.set(traceOf(this)->corners_[0], traceOf(this)->normal_);
  planarity = 1;
  return eOk;
}

KvResult KvDbTraceBase::subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d&,
                                      const KvGeMatrix3d&, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>*) const {
  return kvdbCornerSubentPaths(*this, false, type, marker, paths);
}

KvResult KvDbTraceBase::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const {
  requireOpenForRead();
  return kvdbCornerSubentMarkers(false, path, markers);
}
