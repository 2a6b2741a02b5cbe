// Section geometry of modeller bodies: the body's share of one cut (the section plane's cut
// faces, the boundary curves and fill hatches made of them, the section properties), and the
// cut of a list of entities by a section line through a temporary section object.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "KvBrBrep.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbHatch.h"
#include "KvDbModelerGeometry.h"
#include "KvDbSection.h"
#include "KvDbSectionGeometryContext.h"
#include "KvDbSectionSettings.h"
#include "KvDbSubDMesh.h"
#include "KvDbSurface.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeExtents3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvMdTopology.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "MdSolidOps.h"
#include "ModelerGeometrySection.h"

namespace {

constexpr double kBelowPlane = -1e-10;

KvGeVector3d unitOf(KvGeVector3d v) {
  v.normalizeGetLength(1e-300);
  return v;
}

bool isBuiltinKind(const KvDbEntity* entity, uint16_t type) {
  const KvRxClass* c = kvdbBuiltinClass(type);
  return c && entity->isKindOf(c);
}

bool isSurface(const KvDbEntity* entity) {
  const KvRxClass* c = KvDbSurface::staticClass();
  return c && entity->isKindOf(c);
}

bool isModellerEntity(const KvDbEntity* entity) {
  return isBuiltinKind(entity, KvDbBuiltinType::k3dSolid) ||
         isBuiltinKind(entity, KvDbBuiltinType::kRegion) ||
         isBuiltinKind(entity, KvDbBuiltinType::kBody) || isSurface(entity);
}

bool isSubDMesh(const KvDbEntity* entity) {
  const KvRxClass* c = KvDbSubDMesh::staticClass();
  return c && entity->isKindOf(c);
}

KvDbEntityPtr newBuiltinEntity(uint16_t type, const char* className) {
  KvRxClass* entityClass = kvdbBuiltinClass(type);
  if (!entityClass)
    throw KvError(
        KvString((std::string("KvDb") + className + "is not loaded").c_str(), kvCodePageUtf8));
  return KvDbEntity::cast(entityClass->newInstance().get());
}

KvSmartPtr<KvDbHatch> newHatch() {
  const KvDbEntityPtr made = newBuiltinEntity(KvDbBuiltinType::kHatch, "KvDbHatch");
  const KvSmartPtr<KvDbHatch> hatch = KvSmartPtr<KvDbHatch>::queryFrom(made.get());
  if (!hatch) kvrxThrowNotThatKindOfClass(made->dynamicClass(), KvDbHatch::staticClass());
  return hatch;
}

// The body's own placement, which the B-rep handle's geometry does not carry.
bool placementOf(const KvBrBrep& brep, KvGeMatrix3d& placement) {
  return brep.getTransformation(placement);
}

// Where the first point off the plane lies, or 0 while every point is on it.
int32_t sideOf(const KvGePlane& plane, const KvGePoint3d& point) {
  const double d = plane.signedDistanceTo(point);
  if (std::fabs(d) <= kvgeDefaultTolerance.equalPoint) return 0;
  return d < kBelowPlane ? -1 : 1;
}

double middleOf(const KvGeParamInterval& range) {
  if (range.boundedBelow && range.boundedAbove) return 0.5 * (range.lowerBound + range.upperBound);
  if (range.boundedBelow) return range.lowerBound;
  if (range.boundedAbove) return range.upperBound;
  return 0.0;
}

KvGePoint2d startOf(const KvGeCurve2d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  return curve.evalPoint(range.boundedBelow ? range.lowerBound : 0.0);
}

KvGePoint2d endOf(const KvGeCurve2d& curve) {
  if (curve.kind() == kNurbCurve2d) {
    const auto& nurbs = static_cast<const KvGeNurbCurve2d&>(curve);
    KvGePoint2d last;
    return nurbs.controlPointAt(nurbs.numControlPoints() - 1, last);
  }
  KvGePoint2d end;
  if (!curve.endPointIfBounded(end)) end = startOf(curve);
  return end;
}

KvGePoint2d firstPointOf(const KvGeCurve2d& curve) {
  if (curve.kind() == kNurbCurve2d) {
    KvGePoint2d first;
    return static_cast<const KvGeNurbCurve2d&>(curve).controlPointAt(0, first);
  }
  return startOf(curve);
}

// Moves the curve's end onto the point: the last control point of a NURBS curve, the end of a
// line segment.
void moveEndOnto(KvGeCurve2d& curve, const KvGePoint2d& point) {
  if (curve.kind() == kNurbCurve2d) {
    auto& nurbs = static_cast<KvGeNurbCurve2d&>(curve);
    nurbs.setControlPointAt(nurbs.numControlPoints() - 1, point);
  } else if (curve.kind() == kLineSeg2d) {
    auto& line = static_cast<KvGeLineSeg2d&>(curve);
    line.set(startOf(line), point);
  }
}

KvDbHatchEdge hatchEdgeOf(const KvGeCurve2d& curve) {
  if (curve.kind() != kNurbCurve2d) return KvDbHatchEdge::line(startOf(curve), endOf(curve));
  const auto& nurbs = static_cast<const KvGeNurbCurve2d&>(curve);
  KvDbHatchEdge edge;
  edge.kind = KvDbHatchEdge::kSpline;
  edge.degree = nurbs.degree();
  edge.rational = nurbs.isRational();
  for (int32_t i = 0; i < nurbs.numKnots(); ++i)
    edge.knots.pushBack(nurbs.knotAt(i));
  for (int32_t i = 0; i < nurbs.numControlPoints(); ++i) {
    KvGePoint2d p;
    edge.controlPoints.pushBack(nurbs.controlPointAt(i, p));
    if (edge.rational) edge.weights.pushBack(nurbs.weightAt(i));
  }
  return edge;
}

bool isIdentity(const KvGeMatrix2d& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (m.entry[r][c] != (r == c ? 1.0 : 0.0)) return false;
  return true;
}

KvDbObjectId recordIdByName(KvDbDatabase* database, const KvDbObjectId& tableId,
                            const KvString& name) {
  if (!database || tableId.isNull()) return KvDbObjectId();
  const KvDbObjectPtr table = tableId.openOrThrow();
  const KvSmartPtr<KvDbSymbolTable> records = KvSmartPtr<KvDbSymbolTable>::queryFrom(table.get());
  return records ? records->fetchRecordId(name) : KvDbObjectId();
}

// One open planar face through the four corners, which lie on the plane.
KvModelerGeometryPtr planarSheet(const KvGePlane& plane, const KvGePoint3d (&corners)[4]) {
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  if (!creator) return nullptr;
  AcisBrepBuilderVZ* made = nullptr;
  if (creator->createBrepBuilder(made, 0) != eOk || !made) return nullptr;
  std::unique_ptr<AcisBrepBuilderVZ> builder(made);
  std::vector<std::unique_ptr<KvGeLineSeg3d>> segments;
  KvBrepBuilderId vertices[4];
  for (int32_t k = 0; k < 4; ++k)
    vertices[k] = builder->addVertex(corners[k]);
  const KvBrepBuilderId complex = builder->addComplex();
  const KvBrepBuilderId shell = builder->addShell(complex);
  const KvBrepBuilderId face = builder->addFace(&plane, false, shell);
  const KvBrepBuilderId loop = builder->addLoop(face);
  for (int32_t k = 0; k < 4; ++k) {
    segments.push_back(std::make_unique<KvGeLineSeg3d>(corners[k], corners[(k + 1) % 4]));
    builder->addCoedge(loop,
                       builder->addEdge(segments.back().get(), vertices[k], vertices[(k + 1) % 4]),
                       false, nullptr);
  }
  builder->endLoop(loop);
  builder->endFace(face);
  builder->endShell(shell);
  builder->endComplex(complex);
  const KvRxObjectPtr built = builder->build();
  return KvModelerGeometryPtr(dynamic_cast<KvModelerGeometry*>(built.get()));
}

}  // namespace

// --- the cut of one body -------------------------------------------------------------------------

namespace {

// The extents of a solid as the modeller body sees them, whatever its placement.
KvResult solidExtents(const KvModelerGeometryNRImpl& modeller, KvGeExtents3d& extents) {
  if (modeller.getBodyKind() != 2) return eNotImplementedYet;
  KvBrBrep brep;
  modeller.attachBrep(brep);
  if (brep.isEmptyHandle()) return eInvalidInput;
  MdSolidOps::AcisToMdParams toModeller;
  toModeller.brep = &brep;
  KvMdBody* converted = nullptr;
  const KvResult read = MdSolidOps::convertAcisToMdBody(toModeller, converted);
  const std::unique_ptr<KvMdBody> body(converted);
  if (read != eOk) return read;
  if (!body) return eGeneralModelingFailure;
  extents = body->getExtents();
  return extents.isValidExtents() ? eOk : eNoIntersections;
}

double reachOf(const KvGeExtents3d& extents) {
  return std::max(1.0, (extents.maxPoint - extents.minPoint).length());
}

KvGePoint3d centreOf(const KvGeExtents3d& extents) {
  return extents.minPoint + (extents.maxPoint - extents.minPoint) * 0.5;
}

bool holdsBody(const KvModelerGeometryPtr& modeller) { return modeller && modeller->firstBody(); }

}  // namespace

KvResult KvModelerGeometryNRImpl::sectionByPlane(const KvGePlane& plane,
                                                 KvModelerGeometryPtr& section) const {
  section = nullptr;
  KvGeExtents3d extents;
  const KvResult measured = solidExtents(*this, extents);
  if (measured != eOk) return measured;
  // The sheet has to reach beyond the body.
  const KvGePoint3d centre = centreOf(extents);
  const double reach = reachOf(extents);
  const KvGeVector3d normal = plane.unitNormal();
  if (std::fabs(plane.signedDistanceTo(centre)) > reach) return eNoIntersections;
  const KvGePoint3d foot = centre - normal * plane.signedDistanceTo(centre);
  const KvGeVector3d u = unitOf(normal.anyPerpendicular());
  const KvGeVector3d v = normal.cross(u);
  const KvGePoint3d corners[4] = {foot - u * reach - v * reach, foot + u * reach - v * reach,
                                  foot + u * reach + v * reach, foot - u * reach + v * reach};
  const KvGePlane sheetPlane(foot, u, v);
  const KvModelerGeometryPtr sheet = planarSheet(sheetPlane, corners);
  if (!sheet) return eGeneralModelingFailure;
  // The sheet cut by the solid keeps the part of it inside: the cut faces.
  KvModelerGeometryPtr inside;
  const KvResult cut =
      MdSolidOps::boolean(nullptr, 1, sheet.get(), this, MdSolidOps::kBooleanSurface,
                          MdSolidOps::kBooleanSolid, inside);
  if (cut != eOk) return cut;
  if (!holdsBody(inside)) return eNoIntersections;
  section = inside;
  return eOk;
}

KvResult KvModelerGeometryNRImpl::splitByPlane(const KvGePlane& plane, KvModelerGeometryPtr& behind,
                                               KvModelerGeometryPtr& ahead) const {
  behind = nullptr;
  ahead = nullptr;
  KvGeExtents3d extents;
  const KvResult measured = solidExtents(*this, extents);
  if (measured != eOk) return measured;
  // A cube standing on the plane on the normal's side, wide and deep enough to hold all of the
  // body that lies there: the intersection keeps that part, the subtraction the other.
  const KvGePoint3d centre = centreOf(extents);
  const double reach = reachOf(extents);
  const double side = 4.0 * reach;
  const KvGeVector3d normal = plane.unitNormal();
  const double distance = plane.signedDistanceTo(centre);
  if (distance > reach) {
    behind = KvModelerGeometryPtr(const_cast<KvModelerGeometryNRImpl*>(this));
    return eOk;
  }
  if (distance < -reach) {
    ahead = KvModelerGeometryPtr(const_cast<KvModelerGeometryNRImpl*>(this));
    return eOk;
  }
  const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator();
  if (!creator) return eGeneralModelingFailure;
  const KvModelerGeometryPtr halfSpace = creator->createGeometry();
  if (!halfSpace) return eGeneralModelingFailure;
  halfSpace->makeBox(side, side, side);
  const KvGePoint3d foot = centre - normal * distance;
  const KvGeVector3d u = unitOf(normal.anyPerpendicular());
  const KvGeVector3d v = normal.cross(u);
  if (!halfSpace->transform(KvGeMatrix3d::alignmentMatrix(
          KvGePoint3d::kOrigin, KvGeVector3d::kXAxis, KvGeVector3d::kYAxis, KvGeVector3d::kZAxis,
          foot + normal * (0.5 * side), u, v, normal)))
    return eGeneralModelingFailure;
  KvModelerGeometryPtr inside, outside;
  const KvResult kept =
      MdSolidOps::boolean(nullptr, 1, this, halfSpace.get(), MdSolidOps::kBooleanSolid,
                          MdSolidOps::kBooleanSolid, inside);
  if (kept != eOk && kept != eNoIntersections) return kept;
  const KvResult rest =
      MdSolidOps::boolean(nullptr, 2, this, halfSpace.get(), MdSolidOps::kBooleanSolid,
                          MdSolidOps::kBooleanSolid, outside);
  if (rest != eOk && rest != eNoIntersections) return rest;
  if (holdsBody(inside)) behind = inside;
  if (holdsBody(outside)) ahead = outside;
  return eOk;
}

KvResult KvModelerGeometryNRImpl::fillSectionGeometry(KvDbSectionGeometryContext& context,
                                                      KvDbEntity* entity, bool* produced) {
  KvResult result = eOk;
  KvDbSection* section = context.section;
  if ((section && section->fetchState() == KvDbSection::kPlane && section->numVertices() == 2) ||
      context.redoSectionPass) {
    const KvResult cut =
        ModelerGeometryUtilsVZ::cutBySectionPlane(*this, entity, produced, context);
    if (cut != eOk) return cut;
  }
  if (entity) {
    const KvModelerGeometryPtr own = kvdbModelerGeometryOf(entity);
    if (own) {
      // Set again so that the entity drops what it drew from the body before the cut.
      entity->upgradeToWrite();
      result = kvdbSetModelerGeometryOf(entity, own);
      entity->downgradeToRead();
    }
  }
  if (!context.workEntities.isEmpty()) ModelerGeometryUtilsVZ::processSectionPieces(context);
  ModelerGeometryUtilsVZ::applySectionProperties(context, 8, context.foregroundEntities);
  if (!produced)
    ModelerGeometryUtilsVZ::applySectionProperties(context, 4, context.backgroundEntities);
  return result;
}

namespace ModelerGeometryUtilsVZ {

namespace {

// A new entity of the kind the body is (a 3D solid, a region or a body) holding a copy of its
// data; null when the body cannot be written.
KvResult entityHolding(const KvModelerGeometry& piece, KvDbEntityPtr& entity) {
  std::vector<uint8_t> bytes;
  const KvResult written = piece.writeAcis(bytes, 0, 1);
  if (written != eOk) return written;
  const int32_t kind = piece.getBodyKind();
  entity = kind == 2   ? newBuiltinEntity(KvDbBuiltinType::k3dSolid, "KvDb3dSolid")
           : kind == 3 ? newBuiltinEntity(KvDbBuiltinType::kRegion, "KvDbRegion")
                       : newBuiltinEntity(KvDbBuiltinType::kBody, "KvDbBody");
  kvdbSetModelerData(*entity, bytes);
  return eOk;
}

}  // namespace

// Made by the booleans, not "not implemented": else a plane section of a solid yields nothing.
KvResult cutBySectionPlane(const KvModelerGeometry& modeller, KvDbEntity*, bool* produced,
                           KvDbSectionGeometryContext& context) {
  if (!context.section) return eInvalidInput;
  KvGePoint3d origin;
  const KvResult vertex = context.section->fetchVertex(0, origin);
  if (vertex != eOk) return vertex;
  const KvGeVector3d back = context.section->fetchBackDirection();
  if (back.length() <= kvgeDefaultTolerance.equalVector) return eInvalidInput;
  const KvGePlane plane(origin, unitOf(back));

  const auto* acis = dynamic_cast<const KvModelerGeometryNRImpl*>(&modeller);
  if (acis) {
    KvModelerGeometryPtr section;
    const KvResult cut = acis->sectionByPlane(plane, section);
    if (cut != eOk && cut != eNoIntersections && cut != eNotImplementedYet) return cut;
    if (section) {
      KvDbEntityPtr piece;
      const KvResult held = entityHolding(*section, piece);
      if (held != eOk) return held;
      context.workEntities.pushBack(piece);
    }
  }
  if (produced) *produced = false;
  if (context.backgroundVisible || context.foregroundVisible) {
    // The part behind the plane (on its normal's side) is the background, the rest the
    // foreground; only a solid is parted.
    if (!acis) return eNotImplementedYet;
    KvModelerGeometryPtr behind, ahead;
    const KvResult split = acis->splitByPlane(plane, behind, ahead);
    if (split != eOk) return split;
    const struct {
      bool visible;
      const KvModelerGeometryPtr& part;
      KvArray<KvDbEntityPtr>& list;
    } sides[] = {{context.backgroundVisible, behind, context.backgroundEntities},
                 {context.foregroundVisible, ahead, context.foregroundEntities}};
    for (const auto& side : sides) {
      if (!side.visible || !side.part) continue;
      KvDbEntityPtr part;
      const KvResult held = entityHolding(*side.part, part);
      if (held != eOk) return held;
      side.list.pushBack(part);
    }
    return eOk;
  }
  if (produced) *produced = isBodyBelowPlane(modeller, plane);
  return eOk;
}

bool isBodyBelowPlane(const KvModelerGeometry& modeller, const KvGePlane& plane) {
  KvBrBrep brep;
  if (!modeller.attachBrep(brep) || brep.isEmptyHandle()) return false;
  KvGePlane local = plane;
  KvGeMatrix3d placement;
  if (placementOf(brep, placement)) local.transformBy(placement.inverted());

  KvBrBrepVertexTraverser vertices;
  if (vertices.startOnBrep(brep) == kBrOk)
    for (; !vertices.isDone(); vertices.advance())
      if (const int32_t side = sideOf(local, vertices.currentVertex().position())) return side < 0;

  KvBrBrepEdgeTraverser edges;
  if (edges.startOnBrep(brep) == kBrOk)
    for (; !edges.isDone(); edges.advance()) {
      std::unique_ptr<KvGeCurve3d> curve(edges.currentEdge().createCurve());
      if (!curve) continue;
      KvGeParamInterval range;
      curve->getInterval(range);
      if (!range.isBounded()) continue;
      for (int32_t k = 0; k <= 4; ++k) {
        const double t = range.lowerBound + k * (range.upperBound - range.lowerBound) / 4;
        if (const int32_t side = sideOf(local, curve->evalPoint(t))) return side < 0;
      }
    }

  KvBrBrepFaceTraverser faces;
  if (faces.startOnBrep(brep) == kBrOk)
    for (; !faces.isDone(); faces.advance()) {
      std::unique_ptr<KvGeSurface> surface(faces.currentFace().createSurface());
      if (!surface) continue;
      KvGeParamInterval uRange, vRange;
      surface->getEnvelope(uRange, vRange);
      const KvGePoint2d uv(middleOf(uRange), middleOf(vRange));
      if (const int32_t side = sideOf(local, surface->evalPoint(uv))) return side < 0;
    }
  return false;
}

void processSectionPieces(KvDbSectionGeometryContext& context) {
  if (context.boundaryVisible) {
    for (const KvDbEntityPtr& entity : context.workEntities)
      if (entity) explodeToCurves(entity.get(), context.boundaryEntities);
    applySectionProperties(context, 1, context.boundaryEntities);
  }
  if (context.fillVisible) {
    KvDbDatabase* database = context.settings ? context.settings->owningDatabase() : nullptr;
    for (const KvDbEntityPtr& entity : context.workEntities) {
      if (!entity) continue;
      if (!isBuiltinKind(entity.get(), KvDbBuiltinType::kRegion) && !isSurface(entity.get()))
        continue;
      const KvModelerGeometryPtr modeller = kvdbModelerGeometryOf(entity.get());
      if (!modeller) continue;
      KvBrBrep brep;
      modeller->attachBrep(brep);
      const int32_t first = context.fillEntities.length();
      hatchesFromBrep(brep, database, context.fillEntities);
      if (!context.settings) continue;
      for (int32_t i = first; i < context.fillEntities.length(); ++i)
        if (const KvSmartPtr<KvDbHatch> hatch =
                KvSmartPtr<KvDbHatch>::queryFrom(context.fillEntities[i].get()))
          applySectionHatchPattern(*hatch, 2, *context.settings, context.sectionType);
    }
    applySectionProperties(context, 2, context.fillEntities);
  }
}

void explodeToCurves(const KvDbEntity* entity, KvArray<KvDbEntityPtr>& output) {
  if (!entity) return;
  if (!isModellerEntity(entity)) {
    output.pushBack(KvDbEntityPtr(const_cast<KvDbEntity*>(entity)));
    return;
  }
  KvArray<KvDbObjectPtr> pieces;
  if (entity->explodeEntity(pieces) != eOk) return;
  for (const KvDbObjectPtr& piece : pieces)
    if (const KvDbEntityPtr part = KvDbEntityPtr::queryFrom(piece.get()))
      explodeToCurves(part.get(), output);
}

void hatchesFromBrep(const KvBrBrep& brep, KvDbDatabase* database, KvArray<KvDbEntityPtr>& output) {
  KvBrBrepFaceTraverser faces;
  if (faces.startOnBrep(brep) != kBrOk) return;
  for (; !faces.isDone(); faces.advance()) {
    const KvBrFace face = faces.currentFace();
    KvGeMatrix2d transform;
    KvSmartPtr<KvDbHatch> hatch;
    KvBrFaceLoopTraverser loops;
    if (loops.startOnFace(face) != kBrOk) continue;
    for (; !loops.isDone(); loops.advance()) {
      const KvBrLoop loop = loops.currentLoop();
      std::vector<std::unique_ptr<KvGeCurve2d>> curves;
      KvBrLoopEdgeTraverser edges;
      if (edges.startOnLoop(loop) == kBrOk)
        for (; !edges.isDone(); edges.advance()) {
          KvGeNurbCurve2d nurbs;
          if (edges.currentParamCurveAsNurb(nurbs) != kBrOk) continue;
          // The parameter curve runs with its edge; the loop walks its coedges.
          if (!edges.currentCoedgeSense()) nurbs.reverseParam();
          if (!curves.empty() && nurbs.numControlPoints() > 0)
            nurbs.setControlPointAt(0, endOf(*curves.back()));
          KvGePoint2d a, b;
          if (isStraightNurbs2d(nurbs))
            curves.push_back(std::make_unique<KvGeLineSeg2d>(nurbs.controlPointAt(0, a),
                                                             nurbs.controlPointAt(1, b)));
          else
            curves.push_back(std::make_unique<KvGeNurbCurve2d>(nurbs));
        }
      if (curves.empty()) continue;
      if (curves.size() == 1) {
        if (curves.front()->kind() == kNurbCurve2d) {
          auto& only = static_cast<KvGeNurbCurve2d&>(*curves.front());
          KvGePoint2d first;
          only.setControlPointAt(only.numControlPoints() - 1, only.controlPointAt(0, first));
        }
      } else {
        moveEndOnto(*curves.back(), firstPointOf(*curves.front()));
      }
      if (!hatch) {
        hatchForFace(brep, face, transform, hatch, *curves.front(), database);
        if (!hatch) break;
        output.pushBack(KvDbEntityPtr(hatch.get()));
      }
      if (!face.isSameSenseAsSurface()) {
        for (auto& curve : curves)
          curve->reverseParam();
        std::reverse(curves.begin(), curves.end());
      }
      const bool transformed = !isIdentity(transform);
      std::vector<KvDbHatchEdge> hatchEdges;
      for (auto& curve : curves) {
        if (transformed) curve->transformBy(transform);
        hatchEdges.push_back(hatchEdgeOf(*curve));
      }
      // The solid-model access classifies no loop (kind 0 always), so loops go in as type 0 and
      // the fill's normal hatch style tells outer from inner loops by their nesting alone.
      hatch->appendEdgeLoop(loop.loopKind() == 1 ? KvDbHatchLoop::kExternal : 0, hatchEdges);
    }
  }
}

void hatchForFace(const KvBrBrep& brep, const KvBrFace& face, KvGeMatrix2d& transform,
                  KvSmartPtr<KvDbHatch>& hatch, const KvGeCurve2d& firstCurve,
                  KvDbDatabase* database) {
  std::unique_ptr<KvGeSurface> surface(face.createSurface());
  if (!surface) return;
  KvGeMatrix3d placement;
  const bool placed = placementOf(brep, placement);
  auto at = [&](const KvGePoint2d& uv) {
    const KvGePoint3d p = surface->evalPoint(uv);
    return placed ? placement * p : p;
  };
  KvGeParamInterval range;
  firstCurve.getInterval(range);
  const KvGePoint2d start =
      range.boundedBelow ? firstCurve.evalPoint(range.lowerBound) : KvGePoint2d(0, 0);
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  KvGePoint3d point = surface->evalPoint(start, 1, derivatives, normal);
  if (placed) {
    point = placement * point;
    normal = placement * (KvGePoint3d::kOrigin + normal) - placement * KvGePoint3d::kOrigin;
  }
  if (!face.isSameSenseAsSurface()) normal = -normal;
  normal = unitOf(normal);

  hatch = newHatch();
  if (database) hatch->applyDatabaseDefaults(database);
  hatch->putNormal(normal);
  const KvGeMatrix3d toOcs = KvGeMatrix3d::wcsToOcsMatrix(normal);
  const double elevation = (toOcs * point).z;
  if (elevation < -1e-10 || elevation > 1e-10) hatch->putElevation(elevation);
  hatch->putAssociative(false);

  auto inPlane = [&](const KvGePoint2d& uv) {
    const KvGePoint3d p = toOcs * at(uv);
    return KvGePoint2d(p.x, p.y);
  };
  const KvGePoint2d o = inPlane(KvGePoint2d(0, 0));
  const KvGeVector2d u = inPlane(KvGePoint2d(1, 0)) - o;
  const KvGeVector2d v = inPlane(KvGePoint2d(0, 1)) - o;
  transform.makeFromOriginAndAxes(o, u, v);
}

void applySectionProperties(KvDbSectionGeometryContext& context, int32_t kind,
                            KvArray<KvDbEntityPtr>& entities) {
  if (!context.settings) return;
  const KvDbSectionSettings& settings = *context.settings;
  KvDbDatabase* database = settings.owningDatabase();
  const int32_t type = context.sectionType;
  for (const KvDbEntityPtr& entity : entities) {
    if (!entity) continue;
    if (database) entity->applyDatabaseDefaults(database, true);
    if (context.entity) entity->copyPropertiesFrom(context.entity.get(), true);
    entity->setColorValue(settings.fetchColor(type, kind), true);
    if (type != 1) {
      const KvDbObjectId linetype = linetypeIdByName(database, settings.fetchLinetype(type, kind));
      if (!linetype.isNull()) entity->putLinetypeId(linetype, true);
      const KvString plotStyle = settings.fetchPlotStyleName(type, kind);
      if (!plotStyle.isEmpty() && database) entity->putPlotStyleNameByName(plotStyle, true);
    }
    const KvDbObjectId layer = layerIdByName(database, settings.fetchLayer(type, kind));
    if (!layer.isNull()) entity->putLayerId(layer, true);
    entity->putLinetypeScale(settings.fetchLinetypeScale(type, kind), true);
    entity->putLineWeight(settings.fetchLineWeight(type, kind), true);
  }
}

void applySectionHatchPattern(KvDbHatch& hatch, int32_t kind, const KvDbSectionSettings& settings,
                              int32_t sectionType) {
  int32_t patternType = KvDbHatch::kPreDefined;
  KvString patternName;
  settings.fetchHatchPattern(sectionType, kind, patternType, patternName);
  hatch.setPattern(KvDbHatch::HatchPatternType(patternType), patternName);
  if (hatch.isSolidFill()) return;
  hatch.putPatternAngle(settings.fetchHatchAngle(sectionType, kind));
  if (patternType == KvDbHatch::kUserPattern)
    hatch.putPatternSpace(settings.fetchHatchSpacing(sectionType, kind));
  else
    hatch.putPatternScale(settings.fetchHatchScale(sectionType, kind));
}

bool isStraightNurbs2d(const KvGeNurbCurve2d& curve) {
  if (curve.degree() != 1 || curve.numControlPoints() != 2) return false;
  if (!curve.isRational()) return true;
  return std::fabs(curve.weightAt(0) - 1.0) <= 1e-10 && std::fabs(curve.weightAt(1) - 1.0) <= 1e-10;
}

KvDbObjectId linetypeIdByName(KvDbDatabase* database, const KvString& name) {
  return database ? recordIdByName(database, database->linetypeTableId(), name) : KvDbObjectId();
}

KvDbObjectId layerIdByName(KvDbDatabase* database, const KvString& name) {
  return database ? recordIdByName(database, database->layerTableId(), name) : KvDbObjectId();
}

}  // namespace ModelerGeometryUtilsVZ

// --- the cut of a list of entities ---------------------------------------------------------------

KvResult KvModelerGeometryNRImpl::generateSectionGeometry(
    const KvArray<KvDbEntityPtr>& entities, const KvArray<KvGePoint3d>& sectionLine,
    const KvGeVector3d& verticalDirection, KvArray<KvDbEntityPtr>& background,
    KvArray<KvDbEntityPtr>& fill, KvArray<KvDbEntityPtr>& boundary, KvArray<KvDbEntityPtr>& emptied,
    int32_t kind, int32_t passOn) const {
  if ((kind == 4 || kind == 5) && sectionLine.length() > 2) {
    KvResult result = eOk;
    for (int32_t i = 0; i + 1 < sectionLine.length(); ++i) {
      const KvArray<KvGePoint3d> segment{sectionLine[i], sectionLine[i + 1]};
      result = generateSectionGeometry(entities, segment, verticalDirection, background, fill,
                                       boundary, emptied, kind, passOn);
    }
    return result;
  }
  if (entities.isEmpty() || sectionLine.length() < 2 ||
      verticalDirection.length() <= kvgeDefaultTolerance.equalVector)
    return eInvalidInput;

  const KvSmartPtr<KvDbSection> section =
      KvDbSection::createWithVertices(sectionLine, verticalDirection);
  KvDbDatabase* database = entities[0] ? entities[0]->owningDatabase() : nullptr;
  if (database) section->applyDatabaseDefaults(database);
  const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
  // The settings point back to the section, which holds them: let go of them on every path.
  struct Release {
    KvDbSection& section;
    ~Release() { section.setSettingsObject(nullptr); }
  } release{*section};
  section->setSettingsObject(settings.get());
  settings->putGeometryVisible(1, 8, true);
  settings->putHatchVisible(1, 2, false);
  settings->putHatchPattern(2, 2, 1, KvString(u"ANSI31"));
  settings->putFaceTransparency(1, 8, 0);
  settings->putEdgeTransparency(1, 8, 0);

  const int32_t state = (kind == 1 || kind == 2)   ? KvDbSection::kPlane
                        : (kind == 7 || kind == 8) ? KvDbSection::kVolume
                                                   : KvDbSection::kBoundary;
  KvResult result = eNotImplementedYet;
  for (const KvDbEntityPtr& entity : entities) {
    if (!entity || !entity->owningDatabase()) return eNotInDatabase;
    if (!kvdbModelerGeometryOf(entity.get()) && isSubDMesh(entity.get())) continue;
    section->putState(state);
    KvArray<KvDbEntityPtr> cutBoundary, cutFill, cutBackground, cutForeground, cutTangency;
    result = section->generateSectionGeometry(entity.get(), cutBoundary, cutFill, cutBackground,
                                              cutForeground, cutTangency, false);
    if (result != eOk) continue;
    for (const KvDbEntityPtr& e : cutBoundary)
      boundary.pushBack(e);
    for (const KvDbEntityPtr& e : cutFill)
      fill.pushBack(e);
    for (const KvDbEntityPtr& e : cutBackground)
      background.pushBack(e);
  }
  emptied.clear();
  return result;
}
