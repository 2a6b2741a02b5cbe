// The subdivision mesh: class registration, the data model's accessors, queries, selection
// markers, transformation and the wireframe drawing.
#include "KvDbSubDMesh.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "KvDbDatabase.h"
#include "KvDbDxfFiler.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbPolyFaceMesh.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvDbSubDMeshImpl.h"
#include "KvDbSubDivision.h"
#include "KvGiFaceData.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeTolerance.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvRaise.h"

namespace {

KvRxClass* gClass = nullptr;

// The attribute bit the mesh adds to the entity's traits for the graphics interface.
constexpr uint32_t kMeshTraitsBit = 0x40;
// Packed colours of per-vertex data are true colours.
constexpr uint32_t kTrueColorMethod = 0xC2;

bool indicesNameVertices(const KvArray<int32_t>& indices, int32_t from, int32_t to,
                         int32_t vertexCount) {
  for (int32_t i = from; i < to; ++i)
    if (indices[i] < 0 || indices[i] >= vertexCount) return false;
  return true;
}

// The face list's counts are positive and end exactly at its end, and its corners name vertices.
bool isValidFaceList(const KvArray<int32_t>& faceList, int32_t vertexCount) {
  const int32_t size = faceList.length();
  for (int32_t at = 0; at < size;) {
    const int32_t count = faceList[at];
    if (count < 1 || count > size - at - 1) return false;
    if (!indicesNameVertices(faceList, at + 1, at + 1 + count, vertexCount)) return false;
    at += count + 1;
  }
  return true;
}

// The corner pairs of a face in order (corner k with k + 1, the last with the first), each with
// the smaller index first.
template <class Fn>
void forEachSide(const KvArray<int32_t>& faceList, int32_t first, int32_t count, Fn&& fn) {
  for (int32_t k = 0; k < count; ++k) {
    const int32_t a = faceList[first + k];
    const int32_t b = faceList[first + (k + 1) % count];
    fn(std::min(a, b), std::max(a, b));
  }
}

uint64_t edgeKey(int32_t a, int32_t b) { return uint64_t(uint32_t(a)) << 32 | uint32_t(b); }

}  // namespace

// --- implementation -----------------------------------------------------------------------------

KvDbSubDMeshImpl::KvDbSubDMeshImpl() { clear(); }

KvDbSubDMeshImpl::~KvDbSubDMeshImpl() = default;

KvDbSubDMeshImpl* KvDbSubDMeshImpl::of(const KvDbSubDMesh* mesh) {
  return static_cast<KvDbSubDMeshImpl*>(KvDbEntityImpl::of(mesh));
}

void KvDbSubDMeshImpl::clear() {
  blendCrease_ = false;
  subdivisionLevel_ = 0;
  closedState_ = kClosedUnknown;
  vertices_ = {};
  faceList_ = {};
  edges_ = {};
  creases_ = {};
  overrides_ = {};
  vertexTexCoords_ = {};
  vertexNormals_ = {};
  vertexColors_ = {};
}

KvResult KvDbSubDMeshImpl::faceCount(int32_t& count) const {
  if (vertices_.isEmpty()) return eInvalidContext;
  count = 0;
  forEachFace([&](int32_t, int32_t) { ++count; });
  return eOk;
}

KvResult KvDbSubDMeshImpl::faceVertexTotal(int32_t& count) const {
  if (vertices_.isEmpty()) return eInvalidContext;
  count = 0;
  forEachFace([&](int32_t, int32_t corners) { count += corners; });
  return eOk;
}

KvResult KvDbSubDMeshImpl::getSubentityColor(int32_t type, int32_t index, KvCmColor& color) const {
  if (vertices_.isEmpty()) return eInvalidContext;
  const int64_t marker = int64_t(type) + 8 * int64_t(index);
  for (const SubentityOverride& o : overrides_) {
    if (o.marker != marker) continue;
    for (const OverrideProperty& p : o.properties) {
      if (const KvCmColor* c = std::get_if<KvCmColor>(&p.value)) {
        color = *c;
        return eOk;
      }
    }
    break;
  }
  return eKeyNotFound;
}

KvResult KvDbSubDMeshImpl::getExtents(KvGeExtents3d& extents) const {
  if (vertices_.isEmpty()) return eInvalidContext;
  extents = KvGeExtents3d();
  for (const KvGePoint3d& p : vertices_)
    extents.include(p);
  return eOk;
}

KvResult KvDbSubDMeshImpl::isClosed(bool& closed) {
  if (vertices_.isEmpty()) return eInvalidContext;
  if (closedState_ == 0 || closedState_ == 1) {
    closed = closedState_ == 1;
    return eOk;
  }
  std::unordered_map<uint64_t, int32_t> uses;
  uses.reserve(size_t(faceList_.length()));
  forEachFace([&](int32_t first, int32_t count) {
    forEachSide(faceList_, first, count, [&](int32_t a, int32_t b) { ++uses[edgeKey(a, b)]; });
  });
  closed = !uses.empty();
  for (const auto& [edge, count] : uses)
    if (count < 2) closed = false;
  closedState_ = closed ? 1 : 0;
  return eOk;
}

KvResult KvDbSubDMeshImpl::transformBy(const KvGeMatrix3d& matrix) {
  if (vertices_.isEmpty()) return eInvalidContext;
  for (KvGePoint3d* p = vertices_.beginWritable(); p != vertices_.endWritable(); ++p)
    p->applyMatrix(matrix);
  // A normal transformed like a direction leans off its surface under a scale that differs by
  // axis; the inverse transpose keeps it perpendicular. A matrix without an inverse (a
  // projection) has no such answer and moves the normals as directions.
  KvGeMatrix3d inverse;
  const bool invertible = matrix.invertAffine(inverse, 1e-300);
  for (KvGeVector3d* n = vertexNormals_.beginWritable(); n != vertexNormals_.endWritable(); ++n) {
    if (invertible) {
      const KvGeVector3d v = *n;
      const auto& e = inverse.entry;
      *n = KvGeVector3d(e[0][0] * v.x + e[1][0] * v.y + e[2][0] * v.z,
                        e[0][1] * v.x + e[1][1] * v.y + e[2][1] * v.z,
                        e[0][2] * v.x + e[1][2] * v.y + e[2][2] * v.z);
    } else {
      n->applyMatrix(matrix);
    }
    KvGe::ErrorCondition status = KvGe::kOk;
    n->normalizeChecked(kvgeDefaultTolerance, status);
  }
  return eOk;
}

int32_t KvDbSubDMeshImpl::dropInvalidFaces() {
  const int32_t vertexCount = vertices_.length();
  const int32_t size = faceList_.length();
  KvArray<int32_t> faces;
  int32_t dropped = 0;
  int32_t at = 0;
  while (at < size) {
    const int32_t count = faceList_[at];
    // A count the list cannot hold leaves the rest of the list without faces to walk.
    if (count < 1 || count > size - at - 1) {
      ++dropped;
      break;
    }
    if (indicesNameVertices(faceList_, at + 1, at + 1 + count, vertexCount)) {
      for (int32_t i = at; i <= at + count; ++i) faces.pushBack(faceList_[i]);
    } else {
      ++dropped;
    }
    at += count + 1;
  }
  if (dropped != 0) faceList_ = faces;
  // Edges that name no vertex go, with their creases.
  KvArray<int32_t> edges;
  KvArray<double> creases;
  int32_t droppedEdges = 0;
  for (int32_t i = 0; i + 1 < edges_.length(); i += 2) {
    if (indicesNameVertices(edges_, i, i + 2, vertexCount)) {
      edges.pushBack(edges_[i]);
      edges.pushBack(edges_[i + 1]);
      if (i / 2 < creases_.length()) creases.pushBack(creases_[i / 2]);
    } else {
      ++droppedEdges;
    }
  }
  if (droppedEdges != 0) {
    edges_ = edges;
    creases_ = creases;
  }
  if (dropped + droppedEdges != 0) closedState_ = kClosedUnknown;
  return dropped + droppedEdges;
}

void KvDbSubDMeshImpl::buildMissingEdges() {
  if (!edges_.isEmpty() || vertices_.isEmpty()) return;
  std::unordered_set<uint64_t> seen;
  seen.reserve(size_t(faceList_.length()));
  forEachFace([&](int32_t first, int32_t count) {
    forEachSide(faceList_, first, count, [&](int32_t a, int32_t b) {
      if (!seen.insert(edgeKey(a, b)).second) return;
      edges_.pushBack(a);
      edges_.pushBack(b);
    });
  });
  creases_.clear();
  creases_.resize(edges_.length() / 2, 0.0);
}

// --- class --------------------------------------------------------------------------------------

KvRxClass* KvDbSubDMesh::staticClass() { return gClass; }

void KvDbSubDMesh::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbSubDMesh");
  d.parent = KvDbEntity::staticClass();
  d.constructor = &KvDbSubDMesh::pseudoConstructor;
  d.dwgVersion = KvDb::kDwgAC1024;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0;
  d.dxfClassName = KvString(u"MESH");
  d.applicationName = KvString(u"AcDbSubDMesh|Description: AutoCAD subD mesh");
  d.customFlags = 387;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbSubDMesh::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbSubDMesh::dynamicClass() const { return gClass; }

KvRxObject* KvDbSubDMesh::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbSubDMesh::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbSubDMesh(), kvAdopt);
}

KvSmartPtr<KvDbSubDMesh> KvDbSubDMesh::createInstance() {
  if (!gClass) kvThrowError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

KvDbSubDMesh::KvDbSubDMesh() : KvDbEntity(new KvDbSubDMeshImpl()) {}

KvDbSubDMesh::~KvDbSubDMesh() = default;

KvDbSubDMeshImpl* KvDbSubDMesh::meshImpl() const { return KvDbSubDMeshImpl::of(this); }

// --- control mesh -------------------------------------------------------------------------------

KvArray<KvGePoint3d> KvDbSubDMesh::fetchVertices() const {
  requireOpenForRead();
  return meshImpl()->vertices_;
}

KvArray<int32_t> KvDbSubDMesh::fetchFaceList() const {
  requireOpenForRead();
  return meshImpl()->faceList_;
}

KvArray<int32_t> KvDbSubDMesh::fetchEdges() const {
  requireOpenForRead();
  return meshImpl()->edges_;
}

KvArray<double> KvDbSubDMesh::fetchCreases() const {
  requireOpenForRead();
  return meshImpl()->creases_;
}

KvResult KvDbSubDMesh::putControlMesh(const KvArray<KvGePoint3d>& vertices,
                                      const KvArray<int32_t>& faceList) {
  if (!isValidFaceList(faceList, vertices.length())) return eInvalidInput;
  requireOpenForWrite();
  KvDbSubDMeshImpl* impl = meshImpl();
  const bool blend = impl->blendCrease_;
  const uint8_t level = impl->subdivisionLevel_;
  impl->clear();
  impl->blendCrease_ = blend;
  impl->subdivisionLevel_ = level;
  impl->vertices_ = vertices;
  impl->faceList_ = faceList;
  impl->buildMissingEdges();
  impl->setGraphicsChanged(true);
  return eOk;
}

KvResult KvDbSubDMesh::putEdges(const KvArray<int32_t>& edges, const KvArray<double>& creases) {
  KvDbSubDMeshImpl* impl = meshImpl();
  requireOpenForRead();
  if (edges.length() % 2 != 0 || creases.length() != edges.length() / 2 ||
      !indicesNameVertices(edges, 0, edges.length(), impl->vertices_.length()))
    return eInvalidInput;
  requireOpenForWrite();
  impl->edges_ = edges;
  impl->creases_ = creases;
  impl->setGraphicsChanged(true);
  return eOk;
}

KvResult KvDbSubDMesh::putCrease(int32_t edge, double crease) {
  KvDbSubDMeshImpl* impl = meshImpl();
  requireOpenForRead();
  if (edge < 0 || edge >= impl->creases_.length() || edge >= impl->edges_.length() / 2)
    return eInvalidIndex;
  requireOpenForWrite();
  impl->creases_.writableAt(edge) = crease;
  impl->setGraphicsChanged(true);
  return eOk;
}

int32_t KvDbSubDMesh::fetchSubdivisionLevel() const {
  requireOpenForRead();
  return meshImpl()->subdivisionLevel_;
}

KvResult KvDbSubDMesh::putSubdivisionLevel(int32_t level) {
  if (level < 0 || level > 255) return eInvalidInput;
  requireOpenForWrite();
  meshImpl()->subdivisionLevel_ = uint8_t(level);
  meshImpl()->setGraphicsChanged(true);
  return eOk;
}

bool KvDbSubDMesh::fetchBlendCrease() const {
  requireOpenForRead();
  return meshImpl()->blendCrease_;
}

void KvDbSubDMesh::putBlendCrease(bool blend) {
  requireOpenForWrite();
  meshImpl()->blendCrease_ = blend;
}

// --- per-vertex data ----------------------------------------------------------------------------

KvArray<KvGePoint3d> KvDbSubDMesh::fetchVertexTexCoords() const {
  requireOpenForRead();
  return meshImpl()->vertexTexCoords_;
}

KvResult KvDbSubDMesh::putVertexTexCoords(const KvArray<KvGePoint3d>& texCoords) {
  requireOpenForRead();
  if (!texCoords.isEmpty() && texCoords.length() != meshImpl()->vertices_.length())
    return eInvalidInput;
  requireOpenForWrite();
  meshImpl()->vertexTexCoords_ = texCoords;
  meshImpl()->setGraphicsChanged(true);
  return eOk;
}

KvArray<KvGeVector3d> KvDbSubDMesh::fetchVertexNormals() const {
  requireOpenForRead();
  return meshImpl()->vertexNormals_;
}

KvResult KvDbSubDMesh::putVertexNormals(const KvArray<KvGeVector3d>& normals) {
  requireOpenForRead();
  if (!normals.isEmpty() && normals.length() != meshImpl()->vertices_.length())
    return eInvalidInput;
  requireOpenForWrite();
  meshImpl()->vertexNormals_ = normals;
  meshImpl()->setGraphicsChanged(true);
  return eOk;
}

KvArray<uint32_t> KvDbSubDMesh::fetchVertexColors() const {
  requireOpenForRead();
  return meshImpl()->vertexColors_;
}

KvResult KvDbSubDMesh::putVertexColors(const KvArray<uint32_t>& colors) {
  requireOpenForRead();
  if (!colors.isEmpty() && colors.length() != meshImpl()->vertices_.length()) return eInvalidInput;
  for (const uint32_t c : colors)
    if (c >> 24 != kTrueColorMethod) return eInvalidInput;
  requireOpenForWrite();
  meshImpl()->vertexColors_ = colors;
  meshImpl()->setGraphicsChanged(true);
  return eOk;
}

// --- overrides ----------------------------------------------------------------------------------

KvArray<KvDbSubDMeshSubentityOverride> KvDbSubDMesh::fetchOverrides() const {
  requireOpenForRead();
  return meshImpl()->overrides_;
}

void KvDbSubDMesh::putOverrides(const KvArray<KvDbSubDMeshSubentityOverride>& overrides) {
  requireOpenForWrite();
  meshImpl()->overrides_ = overrides;
  meshImpl()->setGraphicsChanged(true);
}

KvResult KvDbSubDMesh::putSubentityProperty(int32_t type, int32_t index,
                                            const KvDbSubDMeshOverrideProperty& property) {
  KvDbSubDMeshImpl* impl = meshImpl();
  requireOpenForRead();
  int32_t count = 0;
  switch (type) {
    case KvDbSubDMeshSubentity::kFace:
      impl->forEachFace([&](int32_t, int32_t) { ++count; });
      break;
    case KvDbSubDMeshSubentity::kEdge:
      count = impl->edges_.length() / 2;
      break;
    case KvDbSubDMeshSubentity::kVertex:
      count = impl->vertices_.length();
      break;
    default:
      return eWrongSubentityType;
  }
  if (index < 0 || index >= count) return eInvalidIndex;
  constexpr size_t kAlternativeOfKind[] = {1, 2, 3};
  if (property.kind < 0 || (property.kind <= KvDbSubDMeshOverrideProperty::kTransparency
                                ? property.value.index() != kAlternativeOfKind[property.kind]
                                : property.value.index() != 0))
    return eInvalidInput;
  // Overrides keep their marker in 32 bits, as files do.
  if (selectionMarkerOf(type, index) > INT32_MAX) return eInvalidInput;
  requireOpenForWrite();
  const int32_t marker = int32_t(selectionMarkerOf(type, index));
  KvDbSubDMeshSubentityOverride* target = nullptr;
  for (KvDbSubDMeshSubentityOverride* o = impl->overrides_.beginWritable();
       o != impl->overrides_.endWritable(); ++o)
    if (o->marker == marker) {
      target = o;
      break;
    }
  if (!target) {
    impl->overrides_.pushBack(KvDbSubDMeshSubentityOverride{marker, {}});
    target = &impl->overrides_.lastWritable();
  }
  bool replaced = false;
  for (KvDbSubDMeshOverrideProperty* p = target->properties.beginWritable();
       p != target->properties.endWritable(); ++p)
    if (p->kind == property.kind) {
      *p = property;
      replaced = true;
      break;
    }
  if (!replaced) target->properties.pushBack(property);
  impl->setGraphicsChanged(true);
  return eOk;
}

// --- queries ------------------------------------------------------------------------------------

KvResult KvDbSubDMesh::faceCount(int32_t& count) const {
  requireOpenForRead();
  return meshImpl()->faceCount(count);
}

KvResult KvDbSubDMesh::faceVertexTotal(int32_t& count) const {
  requireOpenForRead();
  return meshImpl()->faceVertexTotal(count);
}

KvResult KvDbSubDMesh::faceCornerCount(int32_t& count) const {
  requireOpenForRead();
  return meshImpl()->faceCornerCount(count);
}

KvResult KvDbSubDMesh::getSubentityColor(int32_t type, int32_t index, KvCmColor& color) const {
  requireOpenForRead();
  return meshImpl()->getSubentityColor(type, index, color);
}

KvResult KvDbSubDMesh::isClosed(bool& closed) const {
  requireOpenForRead();
  return meshImpl()->isClosed(closed);
}

KvResult KvDbSubDMesh::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  return meshImpl()->getExtents(extents);
}

KvResult KvDbSubDMesh::selectionMarkersAtPath(const SubentityPath& path,
                                              KvArray<intptr_t>& markers) const {
  requireOpenForRead();
  if (path.type < KvDbSubDMeshSubentity::kFace || path.type > KvDbSubDMeshSubentity::kVertex)
    return eWrongSubentityType;
  markers.pushBack(intptr_t(path.type) + 8 * intptr_t(path.index));
  return eOk;
}

KvResult KvDbSubDMesh::pathsAtSelectionMarker(int32_t type, intptr_t marker,
                                              KvArray<SubentityPath>& paths) const {
  requireOpenForRead();
  if (type < KvDbSubDMeshSubentity::kFace || type > KvDbSubDMeshSubentity::kVertex)
    return eWrongSubentityType;
  const intptr_t rest = marker - type;
  if (rest < 0 || rest % 8 != 0 || rest / 8 > INT32_MAX) return eWrongSubentityType;
  paths.pushBack(SubentityPath{id(), type, int32_t(rest / 8)});
  return eOk;
}

// --- transformation and drawing -----------------------------------------------------------------

KvResult KvDbSubDMesh::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  const KvResult result = meshImpl()->transformBy(matrix);
  if (result != eOk) return result;
  meshImpl()->setGraphicsChanged(true);
  transformXData(matrix);
  return eOk;
}

uint32_t KvDbSubDMesh::onApplyTraits(KvGiDrawableTraits* traits) const {
  return KvDbEntity::onApplyTraits(traits) | kMeshTraitsBit;
}

namespace {

KvCmEntityColor packedTrueColor(const KvCmColor& color) {
  return KvCmEntityColor(kTrueColorMethod << 24 | uint32_t(color.redValue()) << 16 |
                         uint32_t(color.greenValue()) << 8 | uint32_t(color.blueValue()));
}

// Restores the traits' draw flags when the shell is drawn, also when drawing throws.
class DrawFlagsScope {
 public:
  DrawFlagsScope(KvGiSubEntityTraits& traits, uint32_t added)
      : traits_(traits), previous_(traits.getDrawFlags()) {
    traits_.assignDrawFlags(previous_ | added);
  }
  ~DrawFlagsScope() { traits_.assignDrawFlags(previous_); }
  DrawFlagsScope(const DrawFlagsScope&) = delete;
  DrawFlagsScope& operator=(const DrawFlagsScope&) = delete;

 private:
  KvGiSubEntityTraits& traits_;
  uint32_t previous_;
};

}  // namespace

void KvDbSubDMeshImpl::collectFaceTraits(const KvGiSubEntityTraits& traits,
                                         FaceTraits& faceTraits) const {
  faceTraits = FaceTraits();
  faceTraits.defaultColor = traits.getTrueColor();
  faceTraits.defaultMaterial = traits.getMaterial();
  faceTraits.defaultTransparency = traits.getTransparency();
  int32_t faces = 0;
  faceCount(faces);
  faceTraits.markers.resize(size_t(faces));
  for (int32_t i = 0; i < faces; ++i)
    faceTraits.markers[size_t(i)] = KvDbSubDMesh::selectionMarkerOf(KvDbSubDMeshSubentity::kFace, i);
  for (const SubentityOverride& o : overrides_) {
    const int64_t rest = int64_t(o.marker) - KvDbSubDMeshSubentity::kFace;
    // Overrides of edges and vertices, and of faces the mesh does not have, colour no face.
    if (rest < 0 || rest % 8 != 0 || rest / 8 >= faces) continue;
    const size_t face = size_t(rest / 8);
    for (const OverrideProperty& p : o.properties) {
      if (const KvCmColor* color = std::get_if<KvCmColor>(&p.value)) {
        if (faceTraits.colors.empty()) faceTraits.colors.assign(size_t(faces), faceTraits.defaultColor);
        faceTraits.colors[face] = packedTrueColor(*color);
      } else if (const KvDbObjectId* material = std::get_if<KvDbObjectId>(&p.value)) {
        if (faceTraits.materials.empty())
          faceTraits.materials.assign(size_t(faces), faceTraits.defaultMaterial);
        faceTraits.materials[face] = material->stub();
      } else if (const uint32_t* transparency = std::get_if<uint32_t>(&p.value)) {
        if (faceTraits.transparencies.empty())
          faceTraits.transparencies.assign(size_t(faces), faceTraits.defaultTransparency);
        faceTraits.transparencies[face] = KvCmTransparency(*transparency);
      }
    }
  }
}

bool KvDbSubDMeshImpl::drawsControlMesh() const {
  return subdivisionLevel_ == 0 || !vertexColors_.isEmpty();
}

KvDbSubdividedMesh KvDbSubDMeshImpl::prepareShell() const {
  const std::vector<KvGePoint3d> vertices(vertices_.begin(), vertices_.end());
  const std::vector<int32_t> faces(faceList_.begin(), faceList_.end());
  const std::vector<int32_t> edges(edges_.begin(), edges_.end());
  const std::vector<double> creases(creases_.begin(), creases_.end());
  std::vector<int32_t> origins(edges.size() / 2);
  for (size_t k = 0; k < origins.size(); ++k) origins[k] = int32_t(k) + 1;
  KvDbSubdividedMesh out;
  // At level 0 the smoothing hands back the control mesh's valid faces, with their origins.
  if (!kvdbSubdivideMesh(vertices, faces, edges, creases, origins,
                         drawsControlMesh() ? 0 : subdivisionLevel_, out))
    // Deeper than the smoothing goes: the entity's default drawing takes over.
    throw KvError(eNotImplementedYet);
  return out;
}

KvCmEntityColor KvDbSubDMeshImpl::edgeColor(int32_t edge, const KvCmEntityColor& fallback) const {
  KvCmColor color;
  return getSubentityColor(KvDbSubDMeshSubentity::kEdge, edge, color) == eOk ? packedTrueColor(color)
                                                                          : fallback;
}

void KvDbSubDMeshImpl::drawShaded(KvGiWorldDraw* worldDraw) {
  KvGiSubEntityTraits& traits = worldDraw->traits();
  FaceTraits faceTraits;
  collectFaceTraits(traits, faceTraits);
  const KvDbSubdividedMesh mesh = prepareShell();
  // The smoothed faces carry the traits of the control faces they come from.
  const size_t drawnFaces = mesh.faceOrigins.size();
  std::vector<intptr_t> markers(drawnFaces);
  std::vector<KvCmEntityColor> colors(faceTraits.colors.empty() ? 0 : drawnFaces);
  std::vector<KvGiObjectId> materials(faceTraits.materials.empty() ? 0 : drawnFaces);
  std::vector<KvCmTransparency> transparencies(faceTraits.transparencies.empty() ? 0 : drawnFaces);
  for (size_t f = 0; f < drawnFaces; ++f) {
    const size_t origin = size_t(mesh.faceOrigins[f]);
    markers[f] = faceTraits.markers.at(origin);
    if (!colors.empty()) colors[f] = faceTraits.colors.at(origin);
    if (!materials.empty()) materials[f] = faceTraits.materials.at(origin);
    if (!transparencies.empty()) transparencies[f] = faceTraits.transparencies.at(origin);
  }
  KvGiFaceData faceData;
  faceData.selectionMarkers = markers.data();
  faceData.trueColors = colors.empty() ? nullptr : colors.data();
  faceData.materials = materials.empty() ? nullptr : materials.data();
  faceData.transparencies = transparencies.empty() ? nullptr : transparencies.data();

  // Per-vertex data goes along only where it covers every vertex drawn (the control mesh's).
  const int32_t vertexCount = int32_t(mesh.vertices.size());
  std::vector<KvCmEntityColor> vertexColors;
  KvGiVertexData vertexData;
  bool anyVertexData = false;
  if (vertexColors_.length() >= vertexCount) {
    for (int32_t i = 0; i < vertexCount; ++i) vertexColors.push_back(KvCmEntityColor(vertexColors_[i]));
    vertexData.trueColors = vertexColors.data();
    anyVertexData = true;
  }
  if (vertexNormals_.length() >= vertexCount) {
    vertexData.normals = vertexNormals_.begin();
    anyVertexData = true;
  }
  if (vertexTexCoords_.length() >= vertexCount) {
    vertexData.mappingCoords = vertexTexCoords_.begin();
    anyVertexData = true;
  }
  bool closed = false;
  isClosed(closed);
  const DrawFlagsScope flags(traits, closed ? 4u : 1u);
  worldDraw->worldGeometry().emitShell(vertexCount, mesh.vertices.data(),
                                       int32_t(mesh.faceList.size()), mesh.faceList.data(), nullptr,
                                       &faceData, anyVertexData ? &vertexData : nullptr);
}

void KvDbSubDMeshImpl::drawWireframe(KvGiWorldDraw* worldDraw) {
  KvGiSubEntityTraits& traits = worldDraw->traits();
  KvGiWorldGeometry& geometry = worldDraw->worldGeometry();
  const KvCmEntityColor entityColor = traits.getTrueColor();
  const int32_t kind = worldDraw->regenKind();
  if (drawsControlMesh()) {
    const int32_t vertexCount = vertices_.length();
    for (int32_t i = 0; i + 1 < edges_.length(); i += 2) {
      const int32_t a = edges_[i], b = edges_[i + 1];
      if (a < 0 || b < 0 || a >= vertexCount || b >= vertexCount) continue;
      traits.assignSelectionMarker(
          KvDbSubDMesh::selectionMarkerOf(KvDbSubDMeshSubentity::kEdge, i / 2));
      traits.assignTrueColor(edgeColor(i / 2, entityColor));
      const KvGePoint3d points[2] = {vertices_[a], vertices_[b]};
      geometry.emitPolyline(2, points, nullptr, 0);
    }
    if (kind == 5 || kind == 6 || kind == 7) return;
    // The vertices are there for picking only.
    const bool selecting = traits.getSelectionGeom();
    traits.assignSelectionGeom(true);
    for (int32_t j = 0; j < vertexCount; ++j) {
      const KvGePoint3d points[2] = {vertices_[j], vertices_[j]};
      geometry.emitPolyline(2, points, nullptr,
                            KvDbSubDMesh::selectionMarkerOf(KvDbSubDMeshSubentity::kVertex, j));
    }
    traits.assignSelectionGeom(selecting);
    return;
  }
  const KvDbSubdividedMesh mesh = prepareShell();
  const int32_t vertexCount = int32_t(mesh.vertices.size());
  for (size_t i = 0; i + 1 < mesh.edges.size(); i += 2) {
    const int32_t origin = mesh.edgeOrigins[i / 2];
    // Edges inside control faces are the smoothing's own: not drawn.
    if (origin == 0) continue;
    const int32_t a = mesh.edges[i], b = mesh.edges[i + 1];
    if (a < 0 || b < 0 || a >= vertexCount || b >= vertexCount) continue;
    traits.assignSelectionMarker(intptr_t(origin));
    traits.assignTrueColor(edgeColor(origin - 1, entityColor));
    const KvGePoint3d points[2] = {mesh.vertices[a], mesh.vertices[b]};
    geometry.emitPolyline(2, points, nullptr, 0);
  }
}

void KvDbSubDMeshImpl::drawWorld(KvGiWorldDraw* worldDraw) {
  if (vertices_.isEmpty()) return;
  const int32_t kind = worldDraw->regenKind();
  if (kind == 3 || kind == 4 || kind == 5)
    drawShaded(worldDraw);
  else if (kind == 2 || kind == 6 || kind == 7)
    drawWireframe(worldDraw);
}

bool KvDbSubDMesh::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  // No failure of the subdivision or of the receiver (a shell too large to allocate included)
  // may end the drawing of the rest of the drawing: the plain drawing takes over.
  try {
    meshImpl()->drawWorld(worldDraw);
  } catch (...) {
    return drawWorldDefault(worldDraw);
  }
  // Done, although the mesh drawing itself answers "not done": the mesh draws nothing per
  // viewport, so that answer would only have every view call an empty viewport drawing.
  return true;
}

KvResult KvDbSubDMesh::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  // Drawn as an explode, the mesh is its shell, which becomes polyface meshes.
  KvArray<KvDbObjectPtr> drawn;
  const KvResult result = kvdbExplodeToEntities(this, drawn);
  if (result != eOk) return result;
  for (const KvDbObjectPtr& piece : drawn) {
    const KvSmartPtr<KvDbPolyFaceMesh> polyface = KvSmartPtr<KvDbPolyFaceMesh>::queryFrom(piece.get());
    if (!polyface) return eCannotExplodeEntity;
    // The polyface's own explode: drawn again it would only be a polyface once more.
    const KvResult faces = polyface->explodeEntity(pieces);
    if (faces != eOk) return faces;
  }
  return eOk;
}

// --- Release 12 ---------------------------------------------------------------------------------

void KvDbSubDMesh::writeDxf(KvDbDxfFiler& filer) const {
  if (filer.dwgVersion() > KvDb::kDwgAC1009) {
    KvDbEntity::writeDxf(filer);
    return;
  }
  // A save counts them for its report; a filer outside a save names each one.
  KvDbFilerController* controller = filer.controller();
  if (controller &&
      controller->countLeftOut(dynamicClass()->dxfClassName(),
                               KvString(u"not exploded into older entities")))
    return;
  KvDbDatabase* database = owningDatabase() ? owningDatabase() : filer.database();
  if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
    host->reportLeftOut(dynamicClass()->dxfClassName(), 1,
                        dynamicClass()->dxfClassName() + KvString(u" ") + id().handleText() +
                            KvString(u" is left out of the Release 12 file: it was not "
                                     u"exploded into older entities"));
}
