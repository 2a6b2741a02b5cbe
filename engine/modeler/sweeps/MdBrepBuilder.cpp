#include "MdBrepBuilder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "KvBrepBuilderHandle.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalSurfaceImpl.h"
#include "KvGeLoopOrientation.h"
#include "KvGeParamInterval.h"
#include "KvGeReplayHooks.h"
#include "KvGeSurface.h"
#include "KvGiMapper.h"
#include "KvMdAttribs.h"
#include "KvMdBrepBuilderAttribSetter.h"
#include "KvMdBrepBuilderHelpers.h"
#include "KvMdCheckingServices.h"
#include "KvMdReplayBB.h"
#include "KvMdSeamlessFaces.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"
#include "KvMdTopologyFactory.h"

namespace {

constexpr KvGeTolerance kMdBuilderTolerance{1e-6, 1e-6};

// An error whose code is the fault's own and whose text is the message recorded for it.
class MdBuildErrorContext : public KvErrorContext {
 public:
  MdBuildErrorContext(KvResult code, const KvString& message) : code_(code), message_(message) {}
  KvString messageText() const override { return message_; }
  KvResult resultCode() const override { return code_; }

 private:
  KvResult code_;
  KvString message_;
};

[[noreturn]] void raiseBuildError(KvResult code, const KvString& message) {
  throw KvError(KvSmartPtr<KvErrorContext>(
      KvRxObjectImpl<MdBuildErrorContext>::createObject(code, message).get()));
}

// Spheres and tori close around without any boundary; every other surface needs a loop.
bool closesWithoutLoops(const KvGeSurface& surface) {
  const int32_t kind = surface.kind();
  if (kind == kSphere || kind == kTorus) return true;
  if (const auto* bounded =
          surface.implOfKind<KvGeExternalBoundedSurfaceImpl>(kExternalBoundedSurface))
    return bounded->isSphere() || bounded->isTorus();
  return false;
}

KvMdMaterialMapping mappingOf(const BrepBuilderMapping& mapping) {
  KvMdMaterialMapping out;
  out.projection = mapping.projection;
  out.uTiling = mapping.uTiling;
  out.vTiling = mapping.vTiling;
  out.autoTransform = mapping.autoTransform;
  out.transform = mapping.transform;
  return out;
}

uint32_t tagAt(const KvArray<uint32_t>& tags, uint32_t index) {
  return index < uint32_t(tags.length()) ? tags[int32_t(index)] : 0u;
}

}  // namespace

// The vertices made so far, bucketed by cells as wide as the tolerance, so that finding the
// first one within the tolerance of a point looks at the 27 cells around it instead of every
// vertex. Among the candidates the lowest position wins, which is the answer a walk through
// the vertices in order gives.
class MdVertexGrid {
 public:
  explicit MdVertexGrid(double tol)
      : tol_(tol), cell_(tol > 0.0 && std::isfinite(tol) ? tol : 1.0) {}

  void add(const KvGePoint3d& point, int32_t position) {
    cells_[keyOf(cellOf(point.x), cellOf(point.y), cellOf(point.z))].push_back(position);
  }

  // -1 when no vertex lies within the tolerance.
  int32_t find(const KvGePoint3d& point, const KvArray<KvMdVertex*>& vertices) const {
    const int64_t cx = cellOf(point.x), cy = cellOf(point.y), cz = cellOf(point.z);
    int32_t best = -1;
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const auto found = cells_.find(keyOf(cx + dx, cy + dy, cz + dz));
          if (found == cells_.end()) continue;
          for (int32_t position : found->second) {
            if (best != -1 && position >= best) continue;
            const KvMdVertex* vertex = vertices[position];
            if (vertex && vertex->point.distanceTo(point) <= tol_) best = position;
          }
        }
    return best;
  }

 private:
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key& other) const { return x == other.x && y == other.y && z == other.z; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
      h ^= uint64_t(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
      h ^= uint64_t(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
      return size_t(h);
    }
  };
  static Key keyOf(int64_t x, int64_t y, int64_t z) { return Key{x, y, z}; }
  // Coordinates too far out for a cell number share the outermost cells: slower there, never
  // wrong, since every candidate is measured.
  int64_t cellOf(double v) const {
    double q = std::floor(v / cell_);
    if (!(q > -4e18)) q = -4e18;
    if (!(q < 4e18)) q = 4e18;
    return int64_t(q);
  }

  double tol_;
  double cell_;
  std::unordered_map<Key, std::vector<int32_t>, KeyHash> cells_;
};

MdBrepBuilder::MdBrepBuilder(int32_t constructionFlag, KvMdBrepBuilderAttribSetter* attribSetter)
    : KvBrepBuilderBase(constructionFlag),
      m_attribSetter(attribSetter),
      m_validator(kMdBuilderTolerance, this) {}

MdBrepBuilder::~MdBrepBuilder() = default;

KvResult MdBrepBuilder::setFaceMaterialMapping(const KvBrepBuilderId& face,
                                               const KvGiMapper& mapping) {
  return applyFaceMaterialMapping(face, mapping);
}

KvResult MdBrepBuilder::setEdgeColor(const KvBrepBuilderId& edge, const KvCmEntityColor& color) {
  switch (color.colorMethod()) {
    case KvCmEntityColor::kByLayer:
    case KvCmEntityColor::kByBlock:
    case KvCmEntityColor::kByColor:
    case KvCmEntityColor::kByACI:
    case KvCmEntityColor::kForeground:
    case KvCmEntityColor::kNone:
      return applyEdgeColor(edge, color);
    default:
      return eInvalidInput;
  }
}

KvResult MdBrepBuilder::setFaceColor(const KvBrepBuilderId& face, const KvCmEntityColor& color) {
  return applyFaceColor(face, color);
}

KvMdVertex* MdBrepBuilder::findOrCreateVertexAt(KvMdTopologyFactory& factory,
                                                const KvGeCurve3d& curve, int32_t end) {
  KvGePoint3d point;
  const bool bounded = end == 1 ? curve.endPointIfBounded(point) : curve.startPointIfBounded(point);
  // An edge running off to infinity has no end to put a vertex at; the origin would join it to
  // whatever lies there.
  if (!bounded) raiseBuildError(eInfinite, KvString(u"\n\nEdge curve has no end point"));
  const int32_t found = vertexGrid_->find(point, m_vertices);
  if (found != -1) return m_vertices[found];
  KvMdVertex* made = factory.createVertex(point);
  m_vertices.pushBack(made);
  vertexGrid_->add(point, m_vertices.length() - 1);
  return made;
}

KvMdVertex* MdBrepBuilder::recordedVertex(KvMdTopologyFactory& factory, uint32_t id) {
  // Any id beyond the vertex table, the special ones other than "none" among them, names no
  // vertex.
  if (id >= uint32_t(vertices().length())) kvrxThrowInvalidIndex();
  KvMdVertex*& slot = m_vertices.writableAt(int32_t(id));
  if (!slot) {
    const KvGePoint3d& point = vertices()[int32_t(id)]->point;
    slot = factory.createVertex(point);
    vertexGrid_->add(point, int32_t(id));
  }
  return slot;
}

namespace {

// What one build keeps while it runs; the vertex list of the builder is emptied when it ends,
// however it ends, since its vertices go with the body or with the factory.
struct MdBuildRun {
  KvArray<KvMdVertex*>& vertices;
  std::unique_ptr<MdVertexGrid>& grid;
  MdBuildRun(KvArray<KvMdVertex*>& list, std::unique_ptr<MdVertexGrid>& cells)
      : vertices(list), grid(cells) {}
  ~MdBuildRun() {
    vertices.clear();
    grid.reset();
  }
};

void recordFault(MdBBValidator& validator, KvResult code, int32_t complex, int32_t shell,
                 int32_t face, int32_t loop, int32_t edge, const KvString& message) {
  BrepBuilderError error;
  error.code = code;
  error.complex = complex;
  error.shell = shell;
  error.face = face;
  error.loop = loop;
  error.edge = edge;
  error.coedge = -1;
  error.message = message;
  validator.appendError(error);
}

}  // namespace

KvRxObjectPtr MdBrepBuilder::build() {
  KvGeReplayScope<KvMdReplayBB> scope("MdBrepBuilder", nullptr, [&] {
    return KvMdReplayBB::create(*this, m_validator.tolerance());
  });
  // Records of an earlier build would be taken for faults of this one.
  m_validator.clearErrors();
  if (isValidationEnabled()) m_validator.validate();

  KvMdTopologyFactory factory;
  MdBuildRun run(m_vertices, vertexGrid_);
  m_vertices.clear();
  m_vertices.resize(vertices().length(), nullptr);
  std::vector<KvMdEdge*> madeEdges(size_t(edges().length()), nullptr);
  vertexGrid_ = std::make_unique<MdVertexGrid>(m_validator.tolerance().equalPoint);

  auto edgeAt = [&](uint32_t e) -> KvMdEdge* {
    if (e >= madeEdges.size()) kvrxThrowInvalidIndex();
    KvMdEdge*& made = madeEdges[e];
    if (made) return made;
    const BrepBuilderEdge& record = *edges()[int32_t(e)];
    if (!record.curve) raiseBuildError(eInvalidInput, KvString(u"\n\nEdge curve is NULL"));
    const KvGeCurve3d& curve = *record.curve;
    KvGeParamInterval interval;
    curve.getInterval(interval);
    KvMdVertex* start = record.start == KvBrepBuilderId::kNoVertex
                            ? findOrCreateVertexAt(factory, curve, 0)
                            : recordedVertex(factory, record.start);
    KvMdVertex* end = record.end == KvBrepBuilderId::kNoVertex
                          ? findOrCreateVertexAt(factory, curve, 1)
                          : recordedVertex(factory, record.end);
    made = factory.createEdge(curve.copyCurve().release(), false, interval, start, end);
    if (m_attribSetter) {
      KvCmEntityColor color(0xC2000000u);
      const bool hasColor = record.readColor(color);
      m_attribSetter->setEdgeAttributes(hasColor ? &color : nullptr, tagAt(edgeTags(), e),
                                        made->attribs);
    }
    return made;
  };

  const int32_t recordedBefore = m_validator.errors().length();
  KvArray<KvMdComplex*> madeComplexes;
  for (int32_t c = 0; c < complexes().length(); ++c) {
    const BrepBuilderComplex& complex = *complexes()[c];
    KvArray<KvMdShell*> madeShells;
    for (int32_t s = 0; s < complex.shells.length(); ++s) {
      const BrepBuilderShell& shell = *shells().checkedAt(int32_t(complex.shells[s]));
      KvArray<KvMdFace*> madeFaces;
      for (uint32_t f : shell.faces) {
        const BrepBuilderFace& face = *faces().checkedAt(int32_t(f));
        const KvGeSurface* surface = face.surface;
        KvArray<KvMdLoop*> madeLoops;
        for (uint32_t l : face.loops) {
          const BrepBuilderLoop& loop = loopAt(int32_t(l));
          KvArray<KvMdCoedge*> madeCoedges;
          for (const BrepBuilderCoedge& coedge : loop.coedges) {
            KvMdEdge* edge = edgeAt(coedge.edge);
            const KvGeCurve2d* parameterCurve = coedge.parameterCurve;
            KvGeParamInterval parameterInterval;
            bool same = false;
            if (parameterCurve) {
              parameterCurve->getInterval(parameterInterval);
              const KvResult answer =
                  kvgeEdgeMatchesParamCurve(surface, edges()[int32_t(coedge.edge)]->curve,
                                            parameterCurve, same, m_validator.directionTolerance());
              if (answer != eOk) {
                KvString message;
                message.setFormatted(
                    u"\n\nCan't determine parametric curve direction. Face %i, coedge %i", int(f),
                    int(coedge.edge));
                recordFault(m_validator, eInvalidInput, c, s, int32_t(f), int32_t(l),
                            int32_t(coedge.edge), message);
                raiseBuildError(eInvalidInput, message);
              }
            }
            std::unique_ptr<KvGeCurve2d> copy;
            if (parameterCurve) copy = parameterCurve->copyCurve();
            KvMdCoedge* made =
                factory.createCoedge(edge, coedge.reversed ? 1 : 0, copy.release(),
                                     (!same) != coedge.reversed, parameterInterval, -1);
            if (!made) {
              KvString message;
              message.setFormatted(u"\n\nCan't create coedge. Face %i, loop %i, coedge %i", int(f),
                                   int(l), int(coedge.edge));
              recordFault(m_validator, eInvalidInput, c, s, int32_t(f), int32_t(l),
                          int32_t(coedge.edge), message);
              continue;
            }
            madeCoedges.pushBack(made);
          }
          if (madeCoedges.isEmpty()) continue;
          KvMdLoop* made = factory.createLoop(madeCoedges);
          if (!made) {
            KvString message;
            message.setFormatted(u"\n\nCan't create loop. Face %i, loop %i. Loop is NULL", int(f),
                                 int(l));
            recordFault(m_validator, eOutOfMemory, c, s, int32_t(f), int32_t(l), -1, message);
            raiseBuildError(eOutOfMemory, message);
          }
          madeLoops.pushBack(made);
        }
        if (!surface) {
          KvString message;
          message.setFormatted(u"\n\nCan't create face. Surface %i is NULL", int(f));
          recordFault(m_validator, eInvalidInput, c, s, int32_t(f), -1, -1, message);
          raiseBuildError(eInvalidInput, message);
        }
        if (madeLoops.isEmpty() && !closesWithoutLoops(*surface)) {
          KvString message;
          message.setFormatted(u"\n\nCan't create face %i - it hasn't loops", int(f));
          recordFault(m_validator, eInvalidInput, c, s, int32_t(f), -1, -1, message);
          continue;
        }
        std::unique_ptr<KvGeSurface> copy(kvgeCopySurface(*surface));
        // A sphere or torus face without loops wraps every closed direction of its surface: it
        // is seamless, which the face checks and the face's parameter box expect of it.
        KvMdFace* made =
            factory.createFace(copy.release(), face.reversed, madeLoops, madeLoops.isEmpty());
        if (m_attribSetter) {
          KvCmEntityColor color(0xC2000000u);
          const bool hasColor = face.readColor(color);
          const uint64_t materialId = uint64_t(face.material);
          const KvMdMaterialMapping mapping = mappingOf(face.mapping);
          m_attribSetter->setFaceAttributes(
              hasColor ? &color : nullptr, face.material != 0 ? &materialId : nullptr,
              face.mappingSet ? &mapping : nullptr, tagAt(faceTags(), f), made->attribs);
        }
        madeFaces.pushBack(made);
      }
      madeShells.pushBack(factory.createShell(madeFaces));
    }
    madeComplexes.pushBack(factory.createComplex(madeShells));
  }
  // A fault the build stepped over leaves a coedge out of its loop or a face out of its shell:
  // the body would not be the one described.
  if (m_validator.errors().length() > recordedBefore)
    raiseBuildError(eInvalidInput, m_validator.errors()[recordedBefore].message);

  // The factory's repair pass restores the parameter curves the input left out.
  kvmdInstallCheckingServices();
  std::unique_ptr<KvMdBody> body(factory.createBody(madeComplexes, true, kvgeDefaultTolerance));
  // A face that wraps a closed direction of its surface without a seam edge (a cylinder between
  // two circles, a cone up to its apex) has loops that do not close in the parameter plane: only
  // its seamless flag tells the face checks and its parameter box so. Its extent is known once
  // every coedge has its parameter curve.
  kvmdUpdateSeamless(*body, false);
  kvmdUpdateSeamless(*body, true);

  if (KvMdReplayBB* op = scope.op()) op->setOutput(kvmdCopyBody(body.get(), true), 0);
  scope.end();

  KvSmartPtr<KvMdBrepBuilderHelpers::KvMdBodyResult> result = kvmdNewBodyResult();
  result->setBody(body.release());
  return result;
}

void kvmdCreateMdBrepBuilder(KvBrepBuilderHandle& holder, int32_t constructionFlag,
                             KvMdBrepBuilderAttribSetter* attribSetter) {
  holder.set(std::make_unique<MdBrepBuilder>(constructionFlag, attribSetter));
}
