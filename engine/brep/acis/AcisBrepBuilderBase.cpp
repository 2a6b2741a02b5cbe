#include "AcisBrepBuilderBase.h"

#include <map>
#include <set>
#include <vector>

#include "AcisBuildContext.h"
#include "AcisColors.h"
#include "AcisCurve.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisTolerantData.h"
#include "AcisTopologyBuilder.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalSurface.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"

namespace {

using ACIS::TableRecord;
namespace field = ACIS::field;

constexpr KvGeTolerance kAcisDocumentTolerance{0.001, 0.001};
constexpr KvGeTolerance kAcisBaseTolerance{1e-6, 1e-6};

// The faults of one build: recorded in the validator's list, and the first one thrown when the
// build must stop.
class AcisBuildFaults {
 public:
  AcisBuildFaults(AcisBBValidator& validator, bool validating)
      : validator_(validator), validating_(validating) {}

  void note(KvResult code, const KvString& message, int32_t complex, int32_t shell, int32_t face,
            int32_t loop, int32_t edge, int32_t coedge) {
    BrepBuilderError error;
    error.code = code;
    error.complex = complex;
    error.shell = shell;
    error.face = face;
    error.loop = loop;
    error.edge = edge;
    error.coedge = coedge;
    error.message = message;
    validator_.appendError(error);
  }
  void raiseIfValidating(KvResult code) const {
    if (validating_) throw KvError(code);
  }
  bool validating() const { return validating_; }

 private:
  AcisBBValidator& validator_;
  bool validating_;
};

KvString formatted(const KvChar* format, auto... args) {
  KvString s;
  s.setFormatted(format, args...);
  return s;
}

const KvGeNurbCurve2d* asNurbs(const KvGeCurve2d* curve) {
  if (curve == nullptr || curve->kind() != kNurbCurve2d) return nullptr;
  return static_cast<const KvGeNurbCurve2d*>(curve);
}

// Tori and spheres may be whole faces without any loop.
bool closesWithoutLoops(const TableRecord& surface) {
  const int32_t kind = ACIS::Surface::geKind(surface);
  return kind == kTorus || kind == kSphere;
}

// Splices the record into its owner's chain right after the first, through the chain's link.
void insertAfterFirst(TableRecord& first, TableRecord& record, size_t next) {
  record.field(next).ref.set(first.field(next).ref.get());
  first.field(next).ref.set(&record);
}

}  // namespace

AcisBrepBuilderBase::AcisBrepBuilderBase(int32_t constructionFlag)
    : KvBrepBuilderBase(constructionFlag),
      validator_(std::make_unique<AcisBBValidator>(kAcisDocumentTolerance, kAcisBaseTolerance, this)) {}

AcisBrepBuilderBase::~AcisBrepBuilderBase() = default;

KvBrepBuilderId AcisBrepBuilderBase::addCoedge(const KvBrepBuilderId& loop,
                                               const KvBrepBuilderId& edge, bool reversed,
                                               const KvGeCurve2d* parameterCurve) {
  if (parameterCurve != nullptr && isValidationEnabled() && parameterCurve->kind() != kNurbCurve2d)
    throw KvError(eInvalidInput);
  return KvBrepBuilderBase::addCoedge(loop, edge, reversed, parameterCurve);
}

ACIS::File* AcisBrepBuilderBase::newDocument() const { return new ACIS::File(); }

bool AcisBrepBuilderBase::isPoleEdge(uint32_t face, uint32_t edge) const {
  const KvGeSurface* surface = faces().checkedAt(int32_t(face))->surface;
  const KvGeCurve3d* curve = edges().checkedAt(int32_t(edge))->curve;
  if (surface == nullptr || curve == nullptr) return false;
  const int32_t kind = surface->kind();
  bool hasPoles = kind == kSphere || kind == kTorus || kind == kCone || kind == kEllipCone;
  if (kind == kExternalBoundedSurface) {
    const auto& trimmed = static_cast<const KvGeExternalBoundedSurface&>(*surface);
    hasPoles = trimmed.isCone() || trimmed.isEllipCone() || trimmed.isTorus() || trimmed.isSphere();
  }
  if (!hasPoles) return false;
  if (curve->kind() != kLineSeg3d) return false;
  KvGePoint3d start;
  KvGePoint3d end;
  if (!curve->hasStartPoint(start)) start = KvGePoint3d();
  if (!curve->hasEndPoint(end)) end = KvGePoint3d();
  const double tau = validator_->tolerance().equalPoint;
  return start.isEqualTo(end, KvGeTolerance{tau, tau});
}

const KvGeCurve2d* AcisBrepBuilderBase::partnerParamCurve(uint32_t edge, uint32_t face,
                                                          int32_t loopPosition) {
  if (constructionFlag() != 1) return nullptr;
  buildEdgeUses();
  const int32_t loop = faces().checkedAt(int32_t(face))->loopIndexAt(loopPosition);
  int32_t otherLoop = -1;
  int32_t position = -1;
  if (loop < 0 || !findPartnerCoedge(edge, loop, otherLoop, position)) return nullptr;
  return loopAt(otherLoop).parameterCurveAt(position);
}

void AcisBrepBuilderBase::applyColor(ACIS::ENTITY& record, const KvCmEntityColor& color) {
  constexpr int kIndexOnly = ACIS::kColorIndex;
  constexpr int kIndexAndTrue = ACIS::kColorIndex | ACIS::kColorTrue;
  const uint32_t packed = color.color();
  switch (color.colorMethod()) {
    case KvCmEntityColor::kByColor:
      ACIS::setColor(record, packed, uint16_t(color.indexValue()), true, true, kIndexAndTrue, 0);
      return;
    case KvCmEntityColor::kByLayer:
      ACIS::setColor(record, packed, 256, true, true, kIndexOnly, 0);
      return;
    case KvCmEntityColor::kByBlock:
      ACIS::setColor(record, packed, 0, true, true, kIndexOnly, 0);
      return;
    case KvCmEntityColor::kByACI:
    case KvCmEntityColor::kLayerFrozen:
      ACIS::setColor(record, packed, uint16_t(packed & 0xFFFF), true, true, kIndexOnly, 0);
      return;
    default:
      return;
  }
}

void AcisBrepBuilderBase::applyFaceAttributes(ACIS::ENTITY& documentFace,
                                              const BrepBuilderFace& face) {
  auto& record = static_cast<TableRecord&>(documentFace);
  if (face.mappingSet) {
    double matrix[16];
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t q = 0; q < 4; ++q)
        matrix[r * 4 + q] = face.mapping.transform.entry[r][q];
    // The document's mapper holds one tiling: the u tiling stands for both directions.
    ACIS::setFaceMaterialMapping(record, face.mapping.projection, face.mapping.uTiling,
                                 face.mapping.autoTransform, matrix);
  }
  if (face.material != 0) ACIS::setFaceMaterial(record, uint64_t(face.material));
  if (face.colorSet) applyColor(documentFace, KvCmEntityColor(face.color));
}

KvRxObjectPtr AcisBrepBuilderBase::build() {
  const double tau = validator_->tolerance().equalPoint;
  const bool solid = constructionFlag() == 1;
  const bool validating = isValidationEnabled();
  // Emptied at each build where the records would pile up across builds: the validation throws
  // the code of the list's first record, which would otherwise be an earlier build's.
  validator_->clearErrors();
  AcisBuildFaults faults(*validator_, validating);

  clearEdgeUses();
  ACIS::AcisBuildContext context;
  ACIS::File& document = *context.takeDocument(false);
  TableRecord* body = ACIS::makeRecord(document, "body");

  AcisTolerantData tolerant(this, &context);
  tolerant.compute();
  if (validating) {
    validator_->setTolerantData(&tolerant);
    validator_->validate();
  }

  const int32_t edgeCount = edges().length();
  std::vector<TableRecord*> documentEdges(size_t(edgeCount), nullptr);
  std::vector<int32_t> useCounts(size_t(edgeCount), 0);
  std::vector<bool> tolerantEdge(size_t(edgeCount), false);
  // Ordered by the builder's edge index, never by address, so the sort pass runs the same way
  // every time.
  std::set<int32_t> nonManifold;
  const std::vector<int32_t> noSkip;

  std::vector<TableRecord*> documentLumps;
  for (int32_t c = 0; c < complexes().length(); ++c) {
    std::vector<TableRecord*> documentShells;
    for (uint32_t s : complexes()[c]->shells) {
      const BrepBuilderShell& shell = *shells().checkedAt(int32_t(s));
      std::vector<TableRecord*> surfaces;
      std::map<uint32_t, uint32_t> facePositions;
      for (int32_t i = 0; i < shell.faces.length(); ++i) {
        const uint32_t f = shell.faces[i];
        const BrepBuilderFace& face = *faces().checkedAt(int32_t(f));
        KvResult status = eOk;
        TableRecord* surface = context.makeSurface(*face.surface, tau, status);
        if (status != eOk || surface == nullptr) {
          faults.note(eInvalidInput,
                      formatted(u"\n\nFace %i is not created because surface is NULL. SurfType - %i ",
                                int(f), int(face.surface->kind())),
                      -1, -1, int32_t(f), -1, -1, -1);
          if (solid) faults.raiseIfValidating(status != eOk ? status : eInvalidInput);
          surface = nullptr;
        }
        surfaces.push_back(surface);
        facePositions[f] = uint32_t(i);
      }

      std::vector<TableRecord*> documentFaces;
      for (int32_t i = 0; i < shell.faces.length(); ++i) {
        const uint32_t f = shell.faces[i];
        const BrepBuilderFace& face = *faces()[int32_t(f)];
        TableRecord* surface = surfaces[size_t(i)];
        bool skipped = false;
        // The zero-area check lists face indices, never positions, so no other shell loses a face.
        for (int32_t k : validator_->skipFaces())
          skipped = skipped || k == int32_t(f);
        if (skipped) continue;
        if (surface == nullptr) {
          faults.note(eInvalidInput, formatted(u"\n\nCan't create acis face. Surface %i is NULL", int(f)),
                      -1, -1, int32_t(f), -1, -1, -1);
          faults.raiseIfValidating(eInvalidInput);
          continue;
        }
        std::vector<TableRecord*> documentLoops;
        for (int32_t j = 0; j < face.loops.length(); ++j) {
          const uint32_t l = face.loops[j];
          const BrepBuilderLoop& loop = loopAt(int32_t(l));
          std::vector<TableRecord*> coedges;
          coedges.reserve(size_t(loop.coedgeCount()));
          for (int32_t k = 0; k < loop.coedgeCount(); ++k) {
            const BrepBuilderCoedge& use = loop.coedges[k];
            const int32_t e = int32_t(use.edge);
            const BrepBuilderEdge& edge = *edges().checkedAt(e);
            const KvGeNurbCurve2d* pcurve = asNurbs(use.parameterCurve);
            if (documentEdges[size_t(e)] != nullptr) {
              if (++useCounts[size_t(e)] > 2) nonManifold.insert(e);
            } else {
              const bool pole = isPoleEdge(f, uint32_t(e));
              if (validating && edge.curve->kind() == kLineSeg3d && !pole) {
                const double length = edge.curve->length(KvGeTolerance{1e-10, 1e-10});
                if (length >= -tau && length <= tau) {
                  faults.note(eInvalidInput,
                              formatted(u"\n\nWarning! Edge %i has zero-length geometry. Complex %i - shell %i - face %i - coedge %i",
                                        e, c, int(s), int(f), k),
                              c, int32_t(s), int32_t(f), -1, e, k);
                  continue;
                }
              }
              uint32_t adjacent = uint32_t(i);
              if (solid) {
                if (!findAdjacentFaceValue(uint32_t(e), adjacent, int32_t(l), facePositions) &&
                    !pole) {
                  faults.note(eInvalidInput,
                              formatted(u"\n\nCreating entity is a solid but face %i hasn't any adjacent face.", int(f)),
                              -1, -1, int32_t(f), -1, -1, -1);
                  faults.raiseIfValidating(eInvalidInput);
                  adjacent = uint32_t(i);
                }
              }
              const AcisTolerantEdge* record = tolerant.edges[e];
              const double edgeTolerance = record != nullptr ? record->tolerance : 0.0;
              TableRecord* curveRecord = nullptr;
              KvResult status = eOk;
              if (!pole) {
                const KvGeNurbCurve2d* partner =
                    solid ? asNurbs(partnerParamCurve(uint32_t(e), f, j)) : nullptr;
                const TableRecord* adjacentSurface = solid ? surfaces[adjacent] : nullptr;
                curveRecord = context.makeEdgeCurve(*edge.curve, pcurve, surface, partner,
                                                    adjacentSurface, edgeTolerance, status);
                if (curveRecord == nullptr) {
                  const KvResult code = status != eOk ? status : eInvalidInput;
                  faults.note(code,
                              formatted(u"\n\nCan't create acis edge geometry. Face %i, loop %i, edge %i",
                                        int(f), int(l), e),
                              -1, -1, int32_t(f), int32_t(l), e, -1);
                  faults.raiseIfValidating(code);
                  continue;
                }
              }
              TableRecord* start = record && record->start ? record->start->documentVertex : nullptr;
              TableRecord* end = record && record->end ? record->end->documentVertex : nullptr;
              TableRecord* made = nullptr;
              status = eOk;
              if (start != nullptr && end != nullptr) {
                bool tolerantMade = false;
                made = context.makeEdge(*edge.curve, curveRecord, start, end, pole, edgeTolerance,
                                        status, tolerantMade);
                tolerantEdge[size_t(e)] = tolerantMade;
              }
              if (made == nullptr) {
                const KvChar* text;
                KvResult code;
                if (start == nullptr) {
                  text = u"\n\nCan't create acis edge - start vertex is NULL (check input geometry for consistency). Face %i, loop %i, edge %i";
                  code = eNullObjectPointer;
                } else if (end == nullptr) {
                  text = u"\n\nCan't create acis edge - end vertex is NULL (check input geometry for consistency). Face %i, loop %i, edge %i";
                  code = eNullObjectPointer;
                } else if (start == end) {
                  text = u"\n\nWarning! The Asis edge was not created because the start vertex is equal to the end vertex. Degenerate edges are not allowed. Face %i, loop %i, edge %i";
                  code = status;
                } else {
                  text = u"\n\nCan't create acis edge. Face %i, loop %i, edge %i";
                  code = eInvalidInput;
                }
                faults.note(code, formatted(text, int(f), int(l), e), -1, -1, int32_t(f),
                            int32_t(l), e, -1);
                if (!(start != nullptr && end != nullptr && start == end))
                  faults.raiseIfValidating(code);
                continue;
              }
              documentEdges[size_t(e)] = made;
              useCounts[size_t(e)] = 1;
              if (edge.colorSet) applyColor(*made, KvCmEntityColor(edge.color));
            }
            TableRecord* coedge = context.makeCoedge(*documentEdges[size_t(e)], pcurve, surface,
                                                     !use.reversed, tolerantEdge[size_t(e)]);
            if (coedge == nullptr) {
              faults.note(eInvalidInput,
                          formatted(u"\n\nCan't create acis coedge. Face %i, loop %i, coedge %i",
                                    int(f), int(l), e),
                          -1, -1, int32_t(f), int32_t(l), -1, e);
              continue;
            }
            coedges.push_back(coedge);
          }
          if (coedges.empty()) continue;
          // A loop that cannot be allocated throws std::bad_alloc, which passes through: there is
          // no null loop to record as eOutOfMemory.
          documentLoops.push_back(ACIS::makeLoop(document, coedges));
        }
        if (documentLoops.empty() && !closesWithoutLoops(*surface)) {
          faults.note(eNoTrimmigLoop, formatted(u"\n\nCan't create acis face %i - it hasn't loops", int(f)),
                      -1, -1, int32_t(f), -1, -1, -1);
          continue;
        }
        TableRecord* documentFace =
            ACIS::makeFace(document, documentLoops.empty() ? nullptr : documentLoops[0], surface);
        ACIS::setFaceSense(*documentFace, face.reversed);
        ACIS::setFaceDoubleSided(*documentFace, !solid);
        applyFaceAttributes(*documentFace, face);
        for (size_t n = 1; n < documentLoops.size(); ++n) {
          ACIS::appendLoop(*documentLoops[0], *documentLoops[n]);
          ACIS::setLoopFace(*documentLoops[n], documentFace);
        }
        documentFaces.push_back(documentFace);
      }

      if (documentFaces.empty()) {
        faults.note(eInvalidInput, formatted(u"\n\nEmpty shell. Shell %i, lump %i", int(s), c), c,
                    int32_t(s), -1, -1, -1, -1);
        faults.raiseIfValidating(eInvalidInput);
        continue;
      }
      TableRecord* documentShell = ACIS::makeRecord(document, "shell");
      documentShell->field(field::kShellFace).ref.set(documentFaces[0]);
      ACIS::setFaceShell(*documentFaces[0], documentShell);
      for (size_t n = 1; n < documentFaces.size(); ++n)
        ACIS::linkNextFace(*documentFaces[0], *documentFaces[n]);
      documentShells.push_back(documentShell);
    }

    if (documentShells.empty()) {
      faults.note(eInvalidInput, formatted(u"\n\nEmpty lump %i", c), c, -1, -1, -1, -1, -1);
      continue;
    }
    TableRecord* lump = ACIS::makeRecord(document, "lump");
    lump->field(field::kLumpShell).ref.set(documentShells[0]);
    for (size_t n = 0; n < documentShells.size(); ++n) {
      documentShells[n]->field(field::kShellLump).ref.set(lump);
      if (n > 0) insertAfterFirst(*documentShells[0], *documentShells[n], field::kShellNext);
    }
    documentLumps.push_back(lump);
  }

  if (documentLumps.empty()) {
    faults.note(eEmptyAcisFile, KvString(u"\n\nEmpty sat not allowed"), -1, -1, -1, -1, -1, -1);
    faults.raiseIfValidating(eEmptyAcisFile);
  } else {
    body->field(field::kBodyLump).ref.set(documentLumps[0]);
    for (size_t n = 0; n < documentLumps.size(); ++n) {
      documentLumps[n]->field(field::kLumpBody).ref.set(body);
      if (n > 0) insertAfterFirst(*documentLumps[0], *documentLumps[n], field::kLumpNext);
    }
  }

  context.markNonManifoldVertices();
  for (int32_t e : nonManifold) {
    if (context.sortEdgeCoedges(*documentEdges[size_t(e)]) || !validating) continue;
    faults.note(eInvalidInput, KvString(u"\n\nCan't sort coedges at non-manifold edge"), -1, -1, -1,
                -1, -1, -1);
    throw KvError(eInvalidInput);
  }

  // The result takes the document only when it is made; a failed one leaves it to be freed here.
  std::unique_ptr<ACIS::File> finished(context.takeDocument(true));
  KvRxObjectPtr result;
  const KvResult code = makeResult(finished.get(), result);
  if (code != eOk) throw KvError(code);
  finished.release();
  return result;
}
