#include "KvGiMetafileRecords.h"


#include "KvGeCurve2d.h"
#include "KvGiConveyorContext.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModuleClasses.h"
#include "KvGiRasterImage.h"
#include "KvGiRecordInput.h"
#include "KvGiViewport.h"
#include "KvRaise.h"
#include "KvRuntimeInterfaces.h"

namespace {

template <class T>
std::vector<T> copyOf(const T* array, int64_t count) {
  if (!array || count <= 0) return {};
  return std::vector<T>(array, array + count);
}

int64_t meshEdges(int32_t rows, int32_t columns) {
  if (rows <= 0 || columns <= 0) return 0;
  return int64_t(rows) * (columns - 1) + int64_t(columns) * (rows - 1);
}

}  // namespace

// --- polylines and polygons --------------------------------------------------------------------

RecPolyline::RecPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                         const KvGeVector3d* extrusion, intptr_t marker)
    : RecExtruded(extrusion), points_(copyOf(points, count)),
      normal_(normal ? *normal : KvGeVector3d()), hasNormal_(normal != nullptr), marker_(marker) {}

void RecPolyline::play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const {
  g.polylineProc(int32_t(points_.size()), points_.data(), hasNormal_ ? &normal_ : nullptr,
                 extrusion(), marker_);
}

RecPolylineArray::RecPolylineArray(std::vector<KvGePoint3d> points, std::vector<int32_t> counts,
                                   const KvGeVector3d* normal, const KvGeVector3d* extrusion,
                                   intptr_t marker)
    : RecExtruded(extrusion), points_(std::move(points)), counts_(std::move(counts)),
      normal_(normal ? *normal : KvGeVector3d()), hasNormal_(normal != nullptr), marker_(marker) {}

void RecPolylineArray::play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const {
  const KvGeVector3d* normal = hasNormal_ ? &normal_ : nullptr;
  if (counts_.empty()) {
    g.polylineProc(int32_t(points_.size()), points_.data(), normal, extrusion(), marker_);
    return;
  }
  size_t offset = 0;
  for (int32_t count : counts_) {
    g.polylineProc(count, points_.data() + offset, normal, extrusion(), marker_);
    offset += size_t(count);
  }
}

uint64_t RecPolylineArray::memoryUsage() const {
  if (counts_.empty()) return 68 + 24 * uint64_t(points_.size());
  uint64_t sum = 0;
  for (int32_t c : counts_) sum += uint64_t(c);
  return 68 + 24 * sum;
}

RecPolygon::RecPolygon(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                       const KvGeVector3d* extrusion)
    : RecExtruded(extrusion), points_(copyOf(points, count)),
      normal_(normal ? *normal : KvGeVector3d()), hasNormal_(normal != nullptr) {}

void RecPolygon::play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const {
  g.polygonProc(int32_t(points_.size()), points_.data(), hasNormal_ ? &normal_ : nullptr,
                extrusion());
}

// --- curves and text ---------------------------------------------------------------------------

RecEllipArc::RecEllipArc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t arcType,
                         const KvGeVector3d* extrusion)
    : RecExtruded(extrusion), arc_(arc), hasEnds_(ends != nullptr), arcType_(arcType) {
  if (ends) {
    ends_[0] = ends[0];
    ends_[1] = ends[1];
  }
}

RecText::RecText(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                 const KvGeVector3d* extrusion)
    : RecExtruded(extrusion), position_(position), u_(u), v_(v),
      style_(style ? *style : KvGiTextStyle()), hasStyle_(style != nullptr), raw_(raw) {
  if (!characters) return;
  if (length < 0) {
    length = 0;
    while (characters[length] != 0) ++length;
  }
  text_ = KvString(characters, length);
}

void RecText::play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const {
  if (text_.isEmpty()) return;
  g.textProc(position_, u_, v_, text_.c_str(), text_.length(), raw_,
             hasStyle_ ? &style_ : nullptr, extrusion());
}

// --- meshes and shells -------------------------------------------------------------------------

void KvGiKeptShell::keep(const KvGiShellDataCounts& counts, const KvGePoint3d* vertices,
                         const int32_t* faceList, const KvGiEdgeData* edges,
                         const KvGiFaceData* faces, const KvGiVertexData* vertexData) {
  kvgiCopyShellData(holder_, counts, vertices, faceList, edges, faces, vertexData);
  if (!holder_.faceData) return;
  kvgiCopyRecordArray(fillOrigins_, faces->fillOrigins, counts.faceCount);
  kvgiCopyRecordArray(fillDirections_, faces->fillDirections, counts.faceCount);
  holder_.faces.data.fillOrigins = fillOrigins_.isEmpty() ? nullptr : fillOrigins_.data();
  holder_.faces.data.fillDirections = fillDirections_.isEmpty() ? nullptr : fillDirections_.data();
}

RecMesh::RecMesh(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                 const KvGiEdgeData* edges, const KvGiFaceData* faces,
                 const KvGiVertexData* vertexData)
    : rows_(rows), columns_(columns) {
  KvGiShellDataCounts counts;
  if (rows > 0 && columns > 0) {
    // No array holds more elements than INT32_MAX.
    const int64_t v = int64_t(rows) * columns;
    if (v > INT32_MAX) kvThrowError(eOutOfMemory);
    counts.vertexCount = int32_t(v);
    counts.edgeCount = meshEdges(rows, columns);
    counts.faceCount = int64_t(rows - 1) * (columns - 1);
  }
  shell_.keep(counts, vertices, nullptr, edges, faces, vertexData);
}

void RecMesh::play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const {
  const KvGiShellDataHolder& h = shell_.held();
  g.meshProc(rows_, columns_, h.vertexList, h.edgeData, h.faceData, h.vertexData);
}

uint64_t RecMesh::memoryUsage() const {
  if (rows_ <= 0 || columns_ <= 0) return 92;
  const uint64_t v = uint64_t(rows_) * uint64_t(columns_);
  const uint64_t f = uint64_t(rows_ - 1) * uint64_t(columns_ - 1);
  const uint64_t e = uint64_t(meshEdges(rows_, columns_));
  return 92 + 24 * e + 44 * f + 40 * v;
}

RecShell::RecShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                   const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
                   const KvGiVertexData* vertexData) {
  KvGiShellDataCounts counts;
  counts.vertexCount = vertexCount;
  counts.faceListSize = faceList ? faceListSize : 0;
  // The attribute counts come from the face list: one that runs past its end or its vertices
  // would size the copies of the caller's arrays wrongly, so it keeps none.
  if (faceList && faceListSize > 0 &&
      kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList))
    kvgiShellEdgeFaceCounts(faceListSize, faceList, edges_, faces_);
  counts.edgeCount = edges_;
  counts.faceCount = faces_;
  shell_.keep(counts, vertices, faceList, edges, faces, vertexData);
  vertexCount_ = shell_.held().vertices.length();
  faceListSize_ = shell_.held().faceList.length();
}

void RecShell::play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const {
  const KvGiShellDataHolder& h = shell_.held();
  g.shellProc(vertexCount_, h.vertexList, faceListSize_, h.faceListData, h.edgeData, h.faceData,
              h.vertexData);
}

uint64_t RecShell::memoryUsage() const {
  return 100 + 40 * uint64_t(vertexCount_) + 4 * uint64_t(faceListSize_) + 44 * uint64_t(faces_) +
         24 * uint64_t(edges_);
}

namespace {

const KvGeExtents3d kInvalidBox(KvGePoint3d(1e20, 1e20, 1e20), KvGePoint3d(-1e20, -1e20, -1e20));

// The box of the eight transformed corners.
void transformBox(KvGeExtents3d& box, const KvGeMatrix3d& m) {
  KvGeExtents3d out = kInvalidBox;
  for (int i = 0; i < 8; ++i) {
    KvGePoint3d p((i & 1) ? box.maxPoint.x : box.minPoint.x,
                  (i & 2) ? box.maxPoint.y : box.minPoint.y,
                  (i & 4) ? box.maxPoint.z : box.minPoint.z);
    out.include(p.applyMatrix(m));
  }
  box = out;
}

}  // namespace

RecShellArray::RecShellArray(std::vector<Entry> entries, std::vector<KvGePoint3d> vertices,
                             std::vector<KvGeVector3d> normals, std::vector<int32_t> faceLists,
                             std::vector<uint8_t> bytes, int32_t extentsSpace,
                             KvGiConveyorContext* context)
    : entries_(std::move(entries)), vertices_(std::move(vertices)), normals_(std::move(normals)),
      faceLists_(std::move(faceLists)), bytes_(std::move(bytes)), box_(kInvalidBox),
      extentsSpace_(extentsSpace) {
  if (extentsSpace_ == 0) return;
  for (const KvGePoint3d& p : vertices_) box_.include(p);
  if (!box_.isValidExtents() || !context) return;
  const KvGiViewport& viewport = context->viewportInfo();
  switch (extentsSpace_) {
    case 1:
      // Model to eye first, then eye to world: the box must be in world space for the device
      // test of playback; the reverse order is right only where the two transforms commute.
      transformBox(box_, viewport.eyeToWorldTransform() * viewport.modelToEyeTransform());
      break;
    case 3:
      transformBox(box_, viewport.eyeToWorldTransform());
      break;
    case 4:
      // Device coordinates back into the world through the view that drew them.
      if (const KvGsView* view = context->gsView())
        transformBox(box_, view->worldToDeviceMatrix().inverted());
      break;
    default:  // space 2 is world space already
      break;
  }
}

bool RecShellArray::playDegraded(KvGiConveyorGeometry& g, KvGiConveyorContext* context) const {
  const KvGsView* view = context ? context->gsView() : nullptr;
  if (!view || !box_.isValidExtents()) return false;
  KvGeExtents3d device = box_;
  transformBox(device, view->worldToDeviceMatrix());
  // A merged run that covers less than 4 device units either way shows as its box alone.
  const bool small = device.maxPoint.x - device.minPoint.x < 4.0 ||
                     device.maxPoint.y - device.minPoint.y < 4.0;
  if (!small) return false;
  // The box back in the space of the vertices, undoing what building the record did.
  KvGeExtents3d box = device;
  const KvGiViewport& viewport = context->viewportInfo();
  switch (extentsSpace_) {
    case 1:
      box = box_;
      transformBox(box, viewport.eyeToModelTransform() * viewport.worldToEyeTransform());
      break;
    case 2:
      box = box_;
      break;
    case 3:
      box = box_;
      transformBox(box, viewport.worldToEyeTransform());
      break;
    default:
      break;
  }
  const KvGePoint3d &m = box.minPoint, &M = box.maxPoint;
  const KvGePoint3d quad[4] = {{m.x, m.y, m.z}, {m.x, M.y, m.z}, {M.x, M.y, M.z}, {M.x, m.y, M.z}};
  const int32_t faces[5] = {4, 0, 1, 2, 3};
  g.shellProc(4, quad, 5, faces, nullptr, nullptr, nullptr);
  return true;
}

void RecShellArray::play(KvGiConveyorGeometry& g, KvGiConveyorContext* context) const {
  if (playDegraded(g, context)) return;
  const KvGePoint3d* v = vertices_.data();
  const KvGeVector3d* n = normals_.data();
  const int32_t* f = faceLists_.data();
  const uint8_t* b = bytes_.data();
  for (const Entry& e : entries_) {
    KvGiFaceData faces;
    if (e.normalCount > 0) {
      faces.normals = n;
      n += e.normalCount;
    }
    if (e.byteCount > 0) {
      g.ttfPolyDrawProc(e.vertexCount, v, e.faceListSize, f, b, &faces);
      b += e.byteCount;
    } else {
      g.shellProc(e.vertexCount, v, e.faceListSize, f, nullptr, &faces, nullptr);
    }
    v += e.vertexCount;
    f += e.faceListSize;
  }
}

uint64_t RecShellArray::memoryUsage() const {
  uint64_t sum = 56;
  for (const Entry& e : entries_)
    sum += 16 + 24 * uint64_t(e.vertexCount) + 24 * uint64_t(e.normalCount) +
           4 * uint64_t(e.faceListSize) + uint64_t(e.byteCount);
  return sum;
}

// --- lightweight polylines, images and the rest --------------------------------------------

RecPline::RecPline(const KvGiPolyline& polyline, const KvGeMatrix3d* transform, uint32_t first,
                   uint32_t end)
    : hasTransform_(transform != nullptr), transform_(transform ? *transform : KvGeMatrix3d()),
      first_(first), end_(end) {
  pline_.assignFrom(polyline);
}

void RecPline::play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const {
  g.plineProc(pline_, hasTransform_ ? &transform_ : nullptr, first_, end_);
}

RecRasterImage::RecRasterImage(const KvGePoint3d& origin, const KvGeVector3d& u,
                               const KvGeVector3d& v, KvSmartPtr<KvGiRasterImage> image,
                               int32_t boundaryCount, const KvGePoint2d* boundary,
                               bool transparency)
    : origin_(origin), u_(u), v_(v), image_(std::move(image)), transparency_(transparency) {
  if (boundaryCount == 0 || !boundary) {
    const double w = image_ ? double(uint32_t(image_->widthPixels())) : 0.0;
    const double h = image_ ? double(uint32_t(image_->heightPixels())) : 0.0;
    boundary_ = {{-0.5, -0.5}, {-0.5, h - 0.5}, {w - 0.5, h - 0.5}, {w - 0.5, -0.5}};
  } else if (boundaryCount == 2) {
    const KvGePoint2d p = boundary[0], q = boundary[1];
    boundary_ = {p, {p.x, q.y}, q, {q.x, p.y}};
  } else if (boundaryCount > 0) {
    // A single point is kept as it came, not padded to four with points at the origin, which
    // would clip the image by a shape nobody drew; a negative count keeps no boundary.
    boundary_.assign(boundary, boundary + boundaryCount);
  }
}

void RecRasterImage::play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const {
  g.rasterImageProc(origin_, u_, v_, image_.get(), int32_t(boundary_.size()), boundary_.data(),
                    transparency_, 50.0, 50.0, 0.0);
}

void RecRasterImageProc::play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const {
  g.rasterImageProc(origin_, u_, v_, image_.get(), int32_t(boundary_.size()), boundary_.data(),
                    transparency_, brightness_, contrast_, fade_);
}

RecMetafile::RecMetafile(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                         const KvGiMetafile* metafile, bool first, bool second)
    : origin_(origin), u_(u), v_(v),
      metafile_(const_cast<KvGiMetafile*>(metafile)),
      first_(first), second_(second) {}

void RecMetafile::play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const {
  g.metafileProc(origin_, u_, v_, static_cast<const KvGiMetafile*>(metafile_.get()), first_,
                 second_);
}

RecPolypoint::RecPolypoint(int32_t count, const KvGePoint3d* points,
                           const KvCmEntityColor* colors, const KvCmTransparency* transparencies,
                           const KvGeVector3d* normals, const KvGeVector3d* extrusions,
                           const intptr_t* markers, int32_t pointSize)
    : points_(copyOf(points, count)), colors_(copyOf(colors, count)),
      transparencies_(copyOf(transparencies, count)), normals_(copyOf(normals, count)),
      extrusions_(copyOf(extrusions, count)), markers_(copyOf(markers, count)),
      pointSize_(pointSize) {}

namespace {

template <class T>
const T* orNull(const std::vector<T>& v) {
  return v.empty() ? nullptr : v.data();
}

}  // namespace

void RecPolypoint::play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const {
  g.polypointProc(int32_t(points_.size()), orNull(points_), orNull(colors_),
                  orNull(transparencies_), orNull(normals_), orNull(extrusions_),
                  orNull(markers_), pointSize_);
}

uint64_t RecPolypoint::memoryUsage() const {
  return 12 + 24 * uint64_t(points_.size() + normals_.size() + extrusions_.size()) +
         4 * uint64_t(colors_.size() + transparencies_.size() + markers_.size());
}

RecPointCloud::RecPointCloud(const KvGiPointCloud& cloud, const KvGiPointCloudFilter* filter)
    : cloud_(const_cast<KvGiPointCloud*>(&cloud)),
      filter_(const_cast<KvGiPointCloudFilter*>(filter)) {}

void RecPointCloud::play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const {
  g.pointCloudProc(static_cast<const KvGiPointCloud&>(*cloud_),
                   static_cast<const KvGiPointCloudFilter*>(filter_.get()));
}

RecEdge::RecEdge(const KvArray<KvGeCurve2d*>& curves, const KvGeMatrix3d* transform)
    : transform_(transform ? *transform : KvGeMatrix3d()), hasTransform_(transform != nullptr) {
  for (int32_t i = 0; i < curves.length(); ++i) {
    KvGeCurve2d* copy = nullptr;
    if (curves[i]) {
      std::unique_ptr<KvGeEntity2d> entity = curves[i]->copy();
      copy = static_cast<KvGeCurve2d*>(entity.release());
    }
    owned_.emplace_back(copy);
    curves_.append(copy);
  }
}

RecEdge::~RecEdge() = default;

void RecEdge::play(KvGiConveyorGeometry& g, KvGiConveyorContext*) const {
  g.edgeProc(curves_, hasTransform_ ? &transform_ : nullptr);
}
