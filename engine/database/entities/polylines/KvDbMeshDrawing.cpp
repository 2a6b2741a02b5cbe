// How the polygon and polyface meshes draw and explode. Counts, corner numbers and vertex kinds
// come from drawing files: the grid reserves no more than the vertices present pay for, and a
// face naming a vertex the mesh does not have is left out of the drawing.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbDatabase.h"
#include "KvDbFace.h"
#include "KvDbMessageText.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbPolygonMesh.h"
#include "KvDbPolylineBase.h"
#include "KvDbSubentPath.h"
#include "KvError.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"

namespace {

KvDbDatabase* databaseFor(const KvDbEntity& entity, KvGiCommonDraw* draw) {
  if (KvDbDatabase* own = entity.owningDatabase()) return own;
  return draw && draw->drawContext() ? draw->drawContext()->database() : nullptr;
}

void useContinuousLinetype(KvDbDatabase* database, KvGiCommonDraw& draw) {
  if (!database) return;
  const KvDbObjectId continuous = database->continuousLinetypeId();
  if (!continuous.isNull()) draw.traits().assignLineType(continuous.stub());
}

// The vertices of a polyface in order, and its face records' corner numbers.
struct Polyface {
  std::vector<KvGePoint3d> vertices;
  std::vector<KvSmartPtr<KvDbFaceRecord>> faces;
};

Polyface polyfaceOf(const KvDbPolyFaceMesh& mesh) {
  Polyface p;
  for (KvDbObjectIteratorPtr it = mesh.vertexIterator(); !it->done(); it->step()) {
    const KvDbObjectPtr object = it->entity();
    if (const auto v = KvSmartPtr<KvDbPolyFaceMeshVertex>::queryFrom(object.get()))
      p.vertices.push_back(v->fetchPosition());
    else if (const auto f = KvSmartPtr<KvDbFaceRecord>::queryFrom(object.get()))
      p.faces.push_back(f);
  }
  return p;
}

// The corners a face record uses: up to four numbers, ending at the first 0 (a fourth equal to
// the third is no corner). Empty when any names no vertex of the mesh.
std::vector<int32_t> cornersOf(const KvDbFaceRecord& face, size_t vertexCount) {
  std::vector<int32_t> corners;
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t c = face.fetchVertexAt(i);
    if (c == 0) break;
    // Compared by vertex, not by signed number: a fourth corner naming the third's vertex with
    // another edge visibility would still give the shell a side of no length.
    if (i == 3 && std::abs(c) == std::abs(corners.back())) break;
    if (size_t(std::abs(c)) > vertexCount) return {};
    corners.push_back(c);
  }
  return corners;
}

}  // namespace

// --- the polyface mesh ---------------------------------------------------------------------------

bool KvDbPolyFaceMesh::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  if (worldDraw->regenAborted()) return true;
  KvDbDatabase* database = databaseFor(*this, worldDraw);
  const bool frame = database && database->fetchSPLFRAME();
  // A mesh being dragged is not picked: its markers would only cost.
  const bool marked = !worldDraw->whileDragging();
  const Polyface p = polyfaceOf(*this);
  std::vector<int32_t> list;
  std::vector<uint8_t> edgeVisibility, faceVisibility;
  std::vector<intptr_t> edgeMarkers, faceMarkers;
  std::vector<int16_t> colors;
  std::vector<KvGiObjectId> layers;
  list.reserve(p.faces.size() * 5);
  for (const auto& face : p.faces) {
    const std::vector<int32_t> corners = cornersOf(*face, p.vertices.size());
    if (corners.empty()) continue;
    list.push_back(int32_t(corners.size()));
    for (const int32_t c : corners) {
      list.push_back(std::abs(c) - 1);
      edgeVisibility.push_back(frame || c > 0 ? 1 : 0);
      // The k-th edge drawn and the k-th face drawn, counted from 1 over the mesh, carry the
      // markers the subentity lookups answer for them.
      if (marked) edgeMarkers.push_back(4 * intptr_t(edgeMarkers.size() + 1) + 2);
    }
    if (marked) faceMarkers.push_back(4 * intptr_t(faceMarkers.size() + 1) + 1);
    colors.push_back(face->fetchColorIndex());
    layers.push_back(face->layerObjectId().stub());
    faceVisibility.push_back(face->fetchVisibility() == 1 ? 0 : 1);
  }
  if (p.vertices.size() <= 2 || list.empty()) return true;
  useContinuousLinetype(database, *worldDraw);
  KvGiEdgeData edges;
  edges.setVisibility(edgeVisibility.data());
  if (!edgeMarkers.empty()) edges.setSelectionMarkers(edgeMarkers.data());
  KvGiFaceData faces;
  faces.colors = colors.data();
  faces.layers = layers.data();
  faces.visibility = faceVisibility.data();
  if (!faceMarkers.empty()) faces.selectionMarkers = faceMarkers.data();
  worldDraw->worldGeometry().emitShell(int32_t(p.vertices.size()), p.vertices.data(),
                                       int32_t(list.size()), list.data(), &edges, &faces, nullptr);
  return true;
}

KvResult KvDbPolyFaceMesh::explodeThroughGraphics(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  const std::shared_ptr<const KvGiMapper> mapper = fetchMaterialMapper();
  // A face record may name only the vertices before it, as the audit requires; one that names
  // any other belongs to a mesh not audited yet and ends the explode with nothing appended.
  std::vector<KvGePoint3d> vertices;
  KvArray<KvDbObjectPtr> made;
  for (KvDbObjectIteratorPtr it = vertexIterator(); !it->done(); it->step()) {
    const KvDbObjectPtr object = it->entity();
    if (const auto v = KvSmartPtr<KvDbPolyFaceMeshVertex>::queryFrom(object.get())) {
      vertices.push_back(v->fetchPosition());
      continue;
    }
    const auto record = KvSmartPtr<KvDbFaceRecord>::queryFrom(object.get());
    if (!record || record->fetchVertexAt(0) == 0) continue;
    const KvSmartPtr<KvDbFace> face = KvDbFace::createInstance();
    face->copyPropertiesFrom(record.get());
    if (mapper) face->putMaterialMapper(mapper.get());
    const auto putCorner = [&](int32_t i, int32_t c) {
      face->setVertexAt(i, vertices[size_t(std::abs(c) - 1)]);
      if (c < 0)
        face->makeEdgeInvisibleAt(i);
      else
        face->makeEdgeVisibleAt(i);
    };
    int32_t set = 0, last = 0;
    for (; set < 4; ++set) {
      const int32_t c = record->fetchVertexAt(set);
      if (c == 0) break;
      if (size_t(std::abs(c)) > vertices.size()) throw KvError_InvalidIndex();
      putCorner(set, c);
      last = c;
    }
    // The corners not given repeat the last one, with its edge's visibility.
    for (int32_t i = set; i < 4; ++i) putCorner(i, last);
    made.pushBack(KvDbObjectPtr(face.get()));
  }
  for (const KvDbObjectPtr& face : made) pieces.pushBack(face);
  return eOk;
}

KvResult KvDbPolyFaceMesh::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  KvGeExtents3d box;
  box.addPoints(polyfaceOf(*this).vertices);
  extents = box;
  return eOk;
}

KvResult KvDbPolyFaceMesh::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  const int32_t first = pieces.length();
  const KvResult result = explodeThroughGraphics(pieces);
  const std::shared_ptr<const KvGiMapper> mapper = fetchMaterialMapper();
  for (int32_t i = first; i < pieces.length(); ++i) {
    const KvSmartPtr<KvDbEntity> face = KvDbEntity::cast(pieces[i].get());
    face->copyPropertiesFrom(this);
    if (mapper) face->putMaterialMapper(mapper.get());
  }
  return result;
}

namespace {

constexpr int32_t kFaceKind = 1;
constexpr int32_t kVertexKind = 3;

}  // namespace

KvResult KvDbPolyFaceMesh::checkSubentityIndex(intptr_t index, int32_t type) const {
  requireOpenForRead();
  if (type == kFaceKind) return index <= fetchNumFaces() ? eOk : eInvalidInput;
  intptr_t corners = 0;
  for (KvDbObjectIteratorPtr it = vertexIterator(); !it->done(); it->step()) {
    const auto face = KvSmartPtr<KvDbFaceRecord>::queryFrom(it->entity().get());
    if (!face) continue;
    corners += face->fetchVertexAt(3) != 0 ? 4 : face->fetchVertexAt(2) != 0 ? 3 : 2;
    if (corners >= index) return eOk;
  }
  return eInvalidInput;
}

namespace {

// The marker arithmetic both meshes share: kind t with index k is 4k + t.
template <class Mesh>
KvResult meshPathsAtMarker(const Mesh& mesh, int32_t type, intptr_t marker,
                           KvArray<KvDbFullSubentPath>& paths) {
  if (marker <= 4 || marker % 4 == 0) return eInvalidInput;
  if (type < kFaceKind || type > kVertexKind || (marker - type) % 4 != 0)
    return eWrongSubentityType;
  const intptr_t index = (marker - type) / 4;
  const KvResult checked = mesh.checkSubentityIndex(index, type);
  if (checked != eOk) return checked == eNotApplicable ? checked : eInvalidInput;
  KvDbFullSubentPath path;
  path.objectIds.pushBack(mesh.id());
  path.subentId.type = type;
  path.subentId.index = index;
  paths.pushBack(path);
  return eOk;
}

template <class Mesh>
KvResult meshMarkersAtPath(const Mesh& mesh, const KvDbFullSubentPath& path,
                           KvArray<intptr_t>& markers) {
  const KvDbSubentId& part = path.subentId;
  if (part.type < kFaceKind || part.type > kVertexKind) return eWrongSubentityType;
  const KvResult checked = mesh.checkSubentityIndex(part.index, part.type);
  if (checked != eOk) return checked == eNotApplicable ? checked : eInvalidInput;
  markers.pushBack(4 * part.index + part.type);
  return eOk;
}

}  // namespace

KvResult KvDbPolyFaceMesh::subentPathsAtMarkerDefault(int32_t type, intptr_t marker,
                                                      const KvGePoint3d&, const KvGeMatrix3d&,
                                                      KvArray<KvDbFullSubentPath>& paths,
                                                      const KvArray<KvDbObjectId>*) const {
  requireOpenForRead();
  return meshPathsAtMarker(*this, type, marker, paths);
}

KvResult KvDbPolyFaceMesh::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                                      KvArray<intptr_t>& markers) const {
  requireOpenForRead();
  return meshMarkersAtPath(*this, path, markers);
}

void KvDbPolyFaceMeshImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  namespace msg = KvDbPolylineMessage;
  // Not the polyline's checks of vertex properties and smooth type: a polyface's vertices and
  // face records carry properties of their own (a face record's layer and colour are its
  // face's), and it has no smoothing.
  KvDbEntityImpl::audit(self, info);
  KvDbAuditInfo* audit = dynamic_cast<KvDbAuditInfo*>(&info);
  KvEntitySeqEndContainer::auditEntityList(audit);
  const bool fixing = !audit || audit->isFixing();
  const auto found = [&](const KvString& value, const KvString& validation, const KvString& fix) {
    if (audit) audit->addErrorsFound(1);
    kvdbPolylineReport(audit, self, value, validation, fix);
  };
  const auto fixed = [&] {
    if (audit) audit->addErrorsFixed(1);
  };
  int32_t vertices = 0, faces = 0;
  for (KvDbObjectIteratorPtr it = newIterator(true, true); !it->done(); it->step()) {
    const KvDbObjectPtr object = it->entity(fixing ? KvDb::openForWriting : KvDb::openForReading);
    if (KvSmartPtr<KvDbPolyFaceMeshVertex>::queryFrom(object.get())) {
      ++vertices;
      continue;
    }
    const auto face = KvSmartPtr<KvDbFaceRecord>::queryFrom(object.get());
    if (!face) continue;
    bool valid = true;
    for (int32_t corner = 0; corner < 4; ++corner)
      valid = valid && std::abs(int32_t(face->fetchVertexAt(corner))) <= vertices;
    if (valid) {
      ++faces;
      continue;
    }
    found(kvdbMessageText(self, msg::kEntryObject, kvdbObjectDescription(face.get()).c_str()),
          kvdbMessageText(self, msg::kInvalidVertexIndex), kvdbMessageText(self, msg::kRemoved));
    if (fixing) {
      face->setErased(true);
      fixed();
    }
  }
  if (faces == 0) {
    found(kvdbMessageText(self, msg::kNoValidFaces), kvdbMessageText(self, msg::kInvalid),
          kvdbMessageText(self, msg::kRemoved));
    if (fixing) {
      if (!self->isOpenForWrite()) self->upgradeToWrite();
      self->setErased(true);
      fixed();
    }
    return;
  }
  if (vertices != vertexCount_) {
    found(kvdbMessageText(self, msg::kVertexNumber), kvdbMessageText(self, msg::kInvalid),
          kvdbMessageText(self, msg::kUpdated));
    if (fixing) {
      if (!self->isOpenForWrite()) self->upgradeToWrite();
      vertexCount_ = int16_t(std::min(vertices, 32767));
      fixed();
    }
  }
  if (faces != faceCount_) {
    found(kvdbMessageText(self, msg::kFaceNumber), kvdbMessageText(self, msg::kInvalid),
          kvdbMessageText(self, msg::kUpdated));
    if (fixing) {
      if (!self->isOpenForWrite()) self->upgradeToWrite();
      faceCount_ = int16_t(std::min(faces, 32767));
      fixed();
    }
  }
}

// --- the polygon mesh ------------------------------------------------------------------------------

KvResult KvDbPolygonMesh::collectGrid(bool surface, std::vector<KvGePoint3d>& grid, int32_t& rows,
                                      int32_t& columns, int32_t& pad) const {
  requireOpenForRead();
  KvDbDatabase* database = owningDatabase();
  KvDb::Vertex3dType kind = KvDb::k3dSimpleVertex;
  rows = fetchMVertexCount();
  columns = fetchNVertexCount();
  if (surface) {
    if (database && database->fetchSPLFRAME()) {
      kind = KvDb::k3dControlVertex;
    } else {
      kind = KvDb::k3dFitVertex;
      rows = fetchMSurfaceDensity();
      columns = fetchNSurfaceDensity();
    }
  }
  pad = 0;
  grid.clear();
  if (rows < 2 || columns < 2) {
    rows = columns = 0;
    return eDegenerateGeometry;
  }
  // The points of the kind asked for, as many as there are.
  std::vector<KvGePoint3d> present;
  for (KvDbObjectIteratorPtr it = vertexIterator(); !it->done(); it->step()) {
    const auto v = KvSmartPtr<KvDbPolygonMeshVertex>::queryFrom(it->entity().get());
    if (!v) throw KvError_NotThatKindOfClass(nullptr, KvDbPolygonMeshVertex::staticClass());
    if (v->fetchVertexType() == kind) present.push_back(v->fetchPosition());
  }
  const bool closedN = isNClosed();
  const int32_t width = columns + (closedN ? 1 : 0);
  // The file's counts ask for rows x columns; only what is present plus a row is reserved.
  grid.reserve(std::min<size_t>(size_t(rows + 1) * size_t(width + 1),
                                 present.size() + size_t(width) * 2 + 2));
  int64_t missing = int64_t(rows) * width;
  size_t rowStart = 0;
  for (size_t i = 0; i < present.size() && missing > 0; ++i) {
    if (closedN && int32_t(grid.size() % size_t(width)) == 0) rowStart = grid.size();
    grid.push_back(present[i]);
    --missing;
    if (closedN && int32_t(grid.size() % size_t(width)) == width - 1 && missing > 0) {
      grid.push_back(grid[rowStart]);
      --missing;
    }
  }
  rows -= int32_t(missing / width);
  if (rows <= 1) {
    columns = 0;
    grid.clear();
    return eDegenerateGeometry;
  }
  pad = int32_t(missing % width);
  grid.resize(grid.size() + size_t(pad), KvGePoint3d());
  columns = width;
  if (isMClosed()) {
    for (int32_t c = 0; c < columns; ++c) grid.push_back(grid[size_t(c)]);
    ++rows;
  }
  return eOk;
}

bool KvDbPolygonMesh::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  std::vector<KvGePoint3d> grid;
  int32_t rows = 0, columns = 0, pad = 0;
  if ((fetchPolyMeshType() == KvDb::kSimpleMesh ||
       collectGrid(true, grid, rows, columns, pad) != eOk) &&
      collectGrid(false, grid, rows, columns, pad) != eOk)
    return true;
  useContinuousLinetype(databaseFor(*this, worldDraw), *worldDraw);
  const int32_t cells = (rows - 1) * (columns - 1);
  std::vector<uint8_t> visibility;
  if (pad > 0 && cells > 0) {
    // Cells touching the filler points of the padded row are hidden.
    const int32_t paddedRow = isMClosed() ? rows - 2 : rows - 1;
    for (int32_t r = 0; r + 1 < rows; ++r)
      for (int32_t c = 0; c + 1 < columns; ++c) {
        const bool touches = (r + 1 == paddedRow || r == paddedRow) && c + 1 >= columns - pad;
        visibility.push_back(touches ? 0 : 1);
      }
  }
  // Cell k and edge k carry 4k + 1 and 4k + 2, the markers the subentity lookups answer.
  std::vector<intptr_t> faceMarkers(size_t(std::max(cells, 0)));
  for (size_t k = 0; k < faceMarkers.size(); ++k)
    faceMarkers[k] = 4 * intptr_t(k + 1) + 1;
  const int32_t edgeCount = rows * (columns - 1) + columns * (rows - 1);
  std::vector<intptr_t> edgeMarkers(size_t(std::max(edgeCount, 0)));
  for (size_t k = 0; k < edgeMarkers.size(); ++k)
    edgeMarkers[k] = 4 * intptr_t(k + 1) + 2;
  KvGiFaceData faces;
  if (!visibility.empty()) faces.visibility = visibility.data();
  if (!faceMarkers.empty()) faces.selectionMarkers = faceMarkers.data();
  KvGiEdgeData edges;
  if (!edgeMarkers.empty()) edges.setSelectionMarkers(edgeMarkers.data());
  worldDraw->worldGeometry().emitMesh(rows, columns, grid.data(),
                                      edgeMarkers.empty() ? nullptr : &edges,
                                      faces.hasAttributes() ? &faces : nullptr, nullptr);
  return true;
}

KvResult KvDbPolygonMesh::checkSubentityIndex(intptr_t index, int32_t type) const {
  requireOpenForRead();
  int64_t rows = fetchMVertexCount(), columns = fetchNVertexCount();
  if (fetchPolyMeshType() != KvDb::kSimpleMesh) {
    const KvDbDatabase* database = owningDatabase();
    if (!database) return eNotApplicable;
    if (!database->fetchSPLFRAME()) {
      rows = fetchMSurfaceDensity();
      columns = fetchNSurfaceDensity();
    }
  }
  if (isMClosed()) ++rows;
  if (isNClosed()) ++columns;
  int64_t count = 0;
  if (type == kFaceKind)
    count = (rows - 1) * (columns - 1);
  else if (type == 2)
    count = columns * (rows - 1) + rows * (columns - 1);
  else if (type == kVertexKind)
    count = rows * columns;
  return index <= count ? eOk : eInvalidInput;
}

KvResult KvDbPolygonMesh::subentPathsAtMarkerDefault(int32_t type, intptr_t marker,
                                                     const KvGePoint3d&, const KvGeMatrix3d&,
                                                     KvArray<KvDbFullSubentPath>& paths,
                                                     const KvArray<KvDbObjectId>*) const {
  requireOpenForRead();
  return meshPathsAtMarker(*this, type, marker, paths);
}

KvResult KvDbPolygonMesh::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                                     KvArray<intptr_t>& markers) const {
  requireOpenForRead();
  return meshMarkersAtPath(*this, path, markers);
}

KvResult KvDbPolygonMesh::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  std::vector<KvGePoint3d> grid;
  int32_t rows = 0, columns = 0, pad = 0;
  KvResult result = eOk;
  if (fetchPolyMeshType() == KvDb::kSimpleMesh ||
      (result = collectGrid(true, grid, rows, columns, pad)) != eOk)
    result = collectGrid(false, grid, rows, columns, pad);
  if (result != eOk) return result;
  const int32_t paddedRow = isMClosed() ? rows - 2 : rows - 1;
  for (int32_t r = 0; r + 1 < rows; ++r)
    for (int32_t c = 0; c + 1 < columns; ++c) {
      if (pad > 0 && (r + 1 == paddedRow || r == paddedRow) && c + 1 >= columns - pad) continue;
      const KvSmartPtr<KvDbFace> face = KvDbFace::createInstance();
      face->copyPropertiesFrom(this);
      const size_t a = size_t(r) * size_t(columns) + size_t(c);
      face->setVertexAt(0, grid[a]);
      face->setVertexAt(1, grid[a + 1]);
      face->setVertexAt(2, grid[a + size_t(columns) + 1]);
      face->setVertexAt(3, grid[a + size_t(columns)]);
      pieces.pushBack(KvDbObjectPtr(face.get()));
    }
  return eOk;
}
