// The cut of one solid-model entity by a section: a cutting body made from the section (a sheet
// for a plane section, a prism for the boundary and volume states), combined with the entity's
// body by the modeller's booleans, and the pieces handed to the modeller's own section filling.
#include <cmath>
#include <utility>

#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDb3dSolid.h"
#include "KvDbBody.h"
#include "KvDbExtrudedSurface.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbRegion.h"
#include "KvDbSection.h"
#include "KvDbSectionCutters.h"
#include "KvDbSectionGeometryContext.h"
#include "KvDbSubDMesh.h"
#include "KvDbSurface.h"
#include "KvDbSweepOptions.h"
#include "KvError.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvModelerModuleState.h"
#include "KvRxDynamicLinker.h"
#include "KvThreadRegistry.h"

namespace {

constexpr double kLengthTolerance = 1e-10;
constexpr int32_t kIntersect = 1;
constexpr int32_t kSubtract = 2;
constexpr int32_t kCutterKind = 2;

// --- the context ------------------------------------------------------------------------------

void emptyAll(KvArray<KvDbEntityPtr>& a, KvArray<KvDbEntityPtr>& b, KvArray<KvDbEntityPtr>& c,
              KvArray<KvDbEntityPtr>& d) {
  a.clear();
  b.clear();
  c.clear();
  d.clear();
}

// Unit vector and former length; a vector of no length stays as it is.
KvGeVector3d unitOf(const KvGeVector3d& v, double& length) {
  length = v.length();
  return length <= 1e-300 ? v : v * (1.0 / length);
}

// --- body tasks -------------------------------------------------------------------------------

struct BodyTask {
  KvModelerGeometryPtr result;
  KvGeVector3d direction;
  KvArray<KvDbEntityPtr> profiles;
  double length = 0.0;
};

// Runs the task on this thread while one thread is active; otherwise the modeller's tools run it,
// and without tools no body is made.
void runBodyTask(void (*function)(void*), BodyTask& task) {
  if (kvrxActiveThreads().activeCount.load() < 2) {
    function(&task);
    return;
  }
  KvRxClass* toolsClass = kvdbGetModelerTools();
  if (!toolsClass) return;
  const KvRxObjectPtr made = toolsClass->newInstance();
  const KvSmartPtr<KvModelerTools> tools = KvSmartPtr<KvModelerTools>::fromObject(made.get());
  if (tools) tools->runTask(function, &task);
}

void makeSheetBody(void* record) {
  BodyTask& task = *static_cast<BodyTask*>(record);
  task.result = nullptr;
  const KvDbSweepOptions options;
  const KvSmartPtr<KvDbExtrudedSurface> sheet = KvDbExtrudedSurface::createInstance();
  if (task.profiles.isEmpty()) throw KvError(eInvalidIndex);
  if (sheet->createFromProfile(task.profiles[0].get(), task.direction * task.length, options) !=
      eOk)
    return;
  task.result = KvModelerGeometryPtr(sheet->modelerGeometry());
}

void makePrismBody(void* record) {
  BodyTask& task = *static_cast<BodyTask*>(record);
  task.result = nullptr;
  KvArray<KvDbEntity*> curves;
  for (const KvDbEntityPtr& line : task.profiles)
    curves.append(line.get());
  KvArray<KvDbObjectPtr> regions;
  if (KvDbRegion::createFromCurves(curves, regions) != eOk || regions.isEmpty()) return;
  const KvSmartPtr<KvDbRegion> region = KvDbRegion::query(regions[0].get());
  if (!region) return;
  double height = task.length;
  KvGeVector3d normal;
  if (region->normal(normal) == eOk && normal.dotProduct(task.direction) < 0.0) height = -height;
  const KvSmartPtr<KvDb3dSolid> solid = KvDb3dSolid::createInstance();
  if (solid->extrudeRegion(region, height, 0.0) != eOk) return;
  task.result = KvModelerGeometryPtr(solid->modelerGeometry());
}

// --- the modeller gate ------------------------------------------------------------------------

// The booleans of a cut run only with the modeller module loaded; without it the placeholder
// modeller has none to offer. Refusing them while the module is loaded, with its tools, would
// leave no cut ever made. The module is not loaded for the question.
bool modelerBooleansAvailable() {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  return linker && linker->findModule(KvString(kvModelerGeometryModuleName));
}

// The body kind a boolean is told for the cut entity.
int32_t bodyKindOf(const KvDbEntity* entity) {
  if (KvDbSurface::query(entity)) return 4;
  if (KvDb3dSolid::query(entity)) return 2;
  if (KvDbRegion::query(entity)) return 3;
  if (KvDbBody::query(entity)) {
    const KvModelerGeometryPtr m = kvdbModelerGeometryOf(entity);
    return m ? m->getBodyKind() : 0;
  }
  return 0;
}

// A new surface that holds a piece a boolean gave.
KvDbEntityPtr surfaceHolding(const KvModelerGeometryPtr& piece) {
  const KvSmartPtr<KvDbSurface> surface = KvDbSurface::createInstance();
  KvDbModelerGeometryImpl::of(surface.get())->attachModeler(piece);
  return KvDbEntityPtr(surface.get());
}

// Extents of a modeller's body. The interface's extents query carries no box, so the box stays
// unfilled until a modeller answers it with one.
KvResult bodyExtents(KvModelerGeometry* modeler, KvGeExtents3d& box) {
  box = KvGeExtents3d();
  return modeler->unprovidedOperationBM(0);
}

class SectionCut {
 public:
  SectionCut(KvDbSection* section, KvDbSectionGeometryContext& context, bool& produced)
      : section_(section), context_(context), produced_(produced) {}
  ~SectionCut() { giveNodeBack(); }

  KvResult planeSection(KvModelerGeometry* m, const KvDbEntity* e);
  KvResult boundarySection(KvModelerGeometry* m, const KvDbEntity* e);
  KvResult volumeSection(KvModelerGeometry* m, const KvDbEntity* e);

 private:
  KvModelerGeometryPtr getCutter(KvModelerGeometry* m, const KvDbEntity* e);
  KvModelerGeometryPtr buildCutter(KvModelerGeometry* m, const KvDbEntity* e);
  KvModelerGeometryPtr buildCutterSheet(const KvArray<KvGePoint3d>& p, const KvGeVector3d& v,
                                        double bottom, double top, KvModelerGeometry* m,
                                        const KvDbEntity* e);
  KvModelerGeometryPtr buildCutterPrism(const KvArray<KvGePoint3d>& p, const KvGeVector3d& v,
                                        double bottom, double top);
  KvModelerGeometryPtr buildPrismForRange(double lo, double hi);
  // The section's points and its unit vertical direction with its former length l; false when a
  // cutter cannot be made of them (fewer than 3 points, a vertical direction of no length).
  bool cutterFrame(KvArray<KvGePoint3d>& p, KvGeVector3d& v, double& l) const;
  bool entityHeightRange(const KvGePlane& plane, const KvDbEntity* e, double& minimum,
                         double& maximum);
  void widenToEntityRange(const KvDbEntity* e, const KvGePlane& plane, double& top,
                          double& bottom);
  KvResult adjustCutterRange(const KvDbEntity* e, bool& changed, double& lo, double& hi);
  KvResult combineWithCutter(KvModelerGeometry* b, KvModelerGeometry* m, const KvDbEntity* e,
                             bool plane);
  KvResult planeCombination(KvModelerGeometry* b, KvModelerGeometry* m, const KvDbEntity* e,
                            KvDbDatabase* db, int32_t kind, bool gate, bool sameDb);
  KvResult prismCombination(KvModelerGeometry* b, KvModelerGeometry* m, const KvDbEntity* e,
                            KvDbDatabase* db, int32_t kind, bool gate, bool sameDb);
  KvResult tail(KvModelerGeometry* b, KvModelerGeometry* m, const KvDbEntity* e,
                KvDbDatabase* db, int32_t kind, bool gate);
  void giveNodeBack();

  KvDbSection* section_;
  KvDbSectionGeometryContext& context_;
  bool& produced_;
  KvDbSectionCutterNode* node_ = nullptr;
};

void SectionCut::giveNodeBack() {
  if (!node_) return;
  section_->returnCutterNode(node_);
  kvdbReleaseCutterNode(std::exchange(node_, nullptr));
}

// A boolean with the cut entity's body whose touching curves and points are taken as entities;
// the boolean hands each out with one reference, which the list takes over.
KvResult booleanWith(KvModelerGeometry* m, KvDbDatabase* db, int32_t operation,
                     KvModelerGeometry* other, int32_t kind, KvModelerGeometryPtr& piece,
                     KvArray<KvDbEntityPtr>& list) {
  KvArray<KvDbEntity*> pieces;
  const KvResult r = m->booleanOper(db, operation, other, kind, kCutterKind, piece, &pieces);
  for (KvDbEntity* p : pieces)
    if (p) list.append(KvDbEntityPtr(p, kvAdopt));
  return r;
}

void copyCommonProperties(KvArray<KvDbEntityPtr>& entities, const KvDbEntity* from) {
  for (const KvDbEntityPtr& entity : entities)
    entity->copyPropertiesFrom(from, true);
}

KvDbEntityPtr duplicateEntity(const KvDbEntity* e) {
  const KvRxObjectPtr copy = e->duplicate();
  return KvDbEntityPtr::fromObject(copy.get());
}

KvResult SectionCut::planeSection(KvModelerGeometry* m, const KvDbEntity* e) {
  if (section_->numVertices() >= 3) {
    const KvModelerGeometryPtr b = getCutter(m, e);
    const KvResult r = b ? combineWithCutter(b.get(), m, e, true) : eInvalidInput;
    giveNodeBack();
    return r;
  }
  const KvDbEntityPtr d = duplicateEntity(e);
  const KvModelerGeometryPtr dm = kvdbModelerGeometryOf(d.get());
  if (!dm) return eInvalidInput;
  return dm->fillSectionGeometry(context_, d.get(), &produced_);
}

KvResult SectionCut::boundarySection(KvModelerGeometry* m, const KvDbEntity* e) {
  const KvModelerGeometryPtr b = getCutter(m, e);
  const KvResult r = b ? combineWithCutter(b.get(), m, e, false) : eInvalidInput;
  giveNodeBack();
  return r;
}

KvResult SectionCut::volumeSection(KvModelerGeometry* m, const KvDbEntity* e) {
  // Without the entity the prism keeps the section's own heights.
  const KvModelerGeometryPtr b = getCutter(nullptr, nullptr);
  const KvResult r = b ? combineWithCutter(b.get(), m, e, false) : eInvalidInput;
  giveNodeBack();
  return r;
}

KvModelerGeometryPtr SectionCut::getCutter(KvModelerGeometry* m, const KvDbEntity* e) {
  if (section_->isLiveSectionEnabled()) {
    node_ = section_->takeCutterNode();
    if (node_->body && section_->fetchState() == KvDbSection::kBoundary) {
      double lo = node_->lowerHeight, hi = node_->upperHeight;
      bool changed = false;
      if (adjustCutterRange(e, changed, lo, hi) != eOk) return nullptr;
      if (changed) {
        if (const KvModelerGeometryPtr body = buildPrismForRange(lo, hi)) {
          node_->body = body;
          node_->lowerHeight = lo;
          node_->upperHeight = hi;
        }
      }
    }
    if (node_->body) return node_->body;
  }
  return buildCutter(m, e);
}

KvModelerGeometryPtr SectionCut::buildCutter(KvModelerGeometry* m, const KvDbEntity* e) {
  KvArray<KvGePoint3d> p;
  KvGeVector3d v;
  double l = 0.0;
  if (!cutterFrame(p, v, l)) return nullptr;
  double top = section_->fetchTopHeight() * l;
  double bottom = -(section_->fetchBottomHeight() * l);
  if (m) widenToEntityRange(e, KvGePlane(p[0], v), top, bottom);
  KvModelerGeometryPtr b;
  if (section_->fetchState() == KvDbSection::kPlane) {
    if (section_->fetchBackDirection().dotProduct(section_->fetchPlaneNormal()) < 0.0) {
      KvArray<KvGePoint3d> reversed;
      for (int32_t i = p.length() - 1; i >= 0; --i)
        reversed.append(p[i]);
      p = reversed;
    }
    b = buildCutterSheet(p, v, bottom, top, m, e);
  } else {
    b = buildCutterPrism(p, v, bottom, top);
  }
  if (b && node_) {
    node_->body = b;
    node_->lowerHeight = m ? bottom : 0.0;
    node_->upperHeight = m ? top : 0.0;
  }
  return b;
}

KvModelerGeometryPtr SectionCut::buildCutterSheet(const KvArray<KvGePoint3d>& p,
                                                  const KvGeVector3d& v, double bottom,
                                                  double top, KvModelerGeometry* m,
                                                  const KvDbEntity* e) {
  KvGeExtents3d box;
  // The sheet's ends are carried the diagonal of the body's box beyond the section line. Where
  // the modeller gives no box, the entity's drawn extents are the body's; a box left empty
  // would carry them some 1e20 away, where no modeller can make a face.
  if (m && bodyExtents(m, box) != eOk && e) {
    KvGeExtents3d drawn;
    if (e->geometricExtents(drawn) == eOk && drawn.isValidExtents()) box = drawn;
  }
  const KvArray<KvGePoint3d> q = kvdbCutterSheetPoints(p, v, bottom, box);
  const KvSmartPtr<KvDb3dPolyline> polyline = KvDb3dPolyline::createInstance();
  for (const KvGePoint3d& point : q) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
    vertex->putPosition(point);
    polyline->appendVertex(vertex.get());
  }
  BodyTask task;
  task.direction = v;
  task.profiles.append(KvDbEntityPtr(polyline.get()));
  task.length = top - bottom;
  runBodyTask(makeSheetBody, task);
  return task.result;
}

KvModelerGeometryPtr SectionCut::buildCutterPrism(const KvArray<KvGePoint3d>& p,
                                                  const KvGeVector3d& v, double bottom,
                                                  double top) {
  BodyTask task;
  task.direction = v;
  for (const KvDbCutterSegment& segment : kvdbCutterPrismSegments(p, v, bottom)) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(segment.start);
    line->putEndPoint(segment.end);
    task.profiles.append(KvDbEntityPtr(line.get()));
  }
  task.length = top - bottom;
  runBodyTask(makePrismBody, task);
  return task.result;
}

bool SectionCut::cutterFrame(KvArray<KvGePoint3d>& p, KvGeVector3d& v, double& l) const {
  section_->fetchVertices(p);
  if (p.length() < 3) return false;
  v = unitOf(section_->fetchVerticalDirection(), l);
  return l > kLengthTolerance;
}

KvModelerGeometryPtr SectionCut::buildPrismForRange(double lo, double hi) {
  KvArray<KvGePoint3d> p;
  KvGeVector3d v;
  double l = 0.0;
  if (!cutterFrame(p, v, l)) return nullptr;
  return buildCutterPrism(p, v, lo, hi);
}

bool SectionCut::entityHeightRange(const KvGePlane& plane, const KvDbEntity* e, double& minimum,
                                   double& maximum) {
  const KvModelerGeometryPtr m = kvdbModelerGeometryOf(e);
  if (!m) return false;
  KvGeExtents3d box;
  if (bodyExtents(m.get(), box) != eOk) return false;
  return kvdbBoxHeightRange(plane, box, minimum, maximum);
}

void SectionCut::widenToEntityRange(const KvDbEntity* e, const KvGePlane& plane, double& top,
                                    double& bottom) {
  double minimum = 0.0, maximum = 0.0;
  if (!entityHeightRange(plane, e, minimum, maximum)) return;
  bottom = minimum;
  top = maximum;
  kvdbWidenRange(bottom, top);
}

KvResult SectionCut::adjustCutterRange(const KvDbEntity* e, bool& changed, double& lo,
                                       double& hi) {
  if (section_->numVertices() <= 0) return eInvalidInput;
  KvGePoint3d origin;
  if (section_->fetchVertex(0, origin) != eOk) return eInvalidInput;
  double l = 0.0;
  const KvGeVector3d v = unitOf(section_->fetchVerticalDirection(), l);
  if (l <= kLengthTolerance) return eInvalidInput;
  double minimum = 0.0, maximum = 0.0;
  if (!entityHeightRange(KvGePlane(origin, v), e, minimum, maximum)) return eInvalidInput;
  kvdbCoverHeightRange(minimum, maximum, lo, hi, changed);
  return eOk;
}

KvResult SectionCut::combineWithCutter(KvModelerGeometry* b, KvModelerGeometry* m,
                                       const KvDbEntity* e, bool plane) {
  const bool gate = !modelerBooleansAvailable();
  KvDbDatabase* db = e->owningDatabase();
  const bool sameDb = !db || db == context_.settings->owningDatabase();
  const int32_t kind = bodyKindOf(e);
  const KvResult r = plane ? planeCombination(b, m, e, db, kind, gate, sameDb)
                           : prismCombination(b, m, e, db, kind, gate, sameDb);
  if (r != eOk) return r;
  return tail(b, m, e, db, kind, gate);
}

KvResult SectionCut::planeCombination(KvModelerGeometry* b, KvModelerGeometry* m,
                                      const KvDbEntity* e, KvDbDatabase* db, int32_t kind,
                                      bool gate, bool sameDb) {
  if (gate) return eGeneralModelingFailure;
  KvModelerGeometryPtr piece;
  KvArray<KvDbEntityPtr> touching;
  const KvResult r = booleanWith(m, db, kIntersect, b, kind, piece, touching);
  if (r != eOk && r != eNoIntersections) return eGeneralModelingFailure;
  if (r == eOk && !piece && touching.isEmpty()) {
    const KvDbEntityPtr d = duplicateEntity(e);
    const KvModelerGeometryPtr dm = kvdbModelerGeometryOf(d.get());
    if (!dm) return eInvalidInput;
    context_.redoSectionPass = true;
    const KvResult filled = dm->fillSectionGeometry(context_, d.get(), &produced_);
    context_.redoSectionPass = false;
    return filled;
  }
  if (r == eOk) {
    const KvSmartPtr<KvDbExtrudedSurface> sheet = KvDbExtrudedSurface::createInstance();
    sheet->setModelerGeometry(KvModelerGeometryPtr(b));
    KvDbEntity* negative = nullptr;
    KvDbEntity* positive = nullptr;
    int32_t bothParts = 1;
    const KvResult split = m->unprovidedOperationAH(KvRxObjectPtr(sheet.get()), &negative,
                                                    &positive, &bothParts);
    // The split hands out its parts with one reference each.
    const KvDbEntityPtr negativePart(negative, kvAdopt);
    const KvDbEntityPtr positivePart(positive, kvAdopt);
    if (split != eOk) return split;
    if (context_.backgroundVisible && positivePart) {
      context_.backgroundEntities.append(positivePart);
      if (sameDb) copyCommonProperties(context_.backgroundEntities, e);
      produced_ = context_.backgroundEntities.isEmpty();
    }
    if ((context_.foregroundVisible || !produced_) && negativePart) {
      context_.foregroundEntities.append(negativePart);
      if (!produced_) produced_ = !context_.foregroundEntities.isEmpty();
      if (!context_.foregroundVisible) context_.foregroundEntities.clear();
    }
    return eOk;
  }
  // The sheet misses the body: a ray from the body's centre away from the back side tells on
  // which side the body lies.
  KvGeExtents3d box;
  if (bodyExtents(m, box) != eOk || !box.isValidExtents()) return eInvalidInput;
  KvGePoint3d centre = box.minPoint + (box.maxPoint - box.minPoint) * 0.5;
  KvGeVector3d away = -section_->fetchBackDirection();
  KvArray<KvGePoint3d> hits;
  KvArray<KvGePoint3d> second;
  const KvResult ray = b->unprovidedOperationBJ(&centre, &away, 0.1, &hits, &second);
  if (ray != eOk) return ray;
  if (!hits.isEmpty()) {
    context_.backgroundEntities.append(duplicateEntity(e));
    produced_ = context_.backgroundEntities.isEmpty();
  } else if (context_.foregroundVisible || !produced_) {
    produced_ = true;
    if (context_.foregroundVisible) context_.foregroundEntities.append(duplicateEntity(e));
  }
  return eOk;
}

KvResult SectionCut::prismCombination(KvModelerGeometry* b, KvModelerGeometry* m,
                                      const KvDbEntity* e, KvDbDatabase* db, int32_t kind,
                                      bool gate, bool sameDb) {
  KvResult result = eInvalidInput;
  if (context_.backgroundVisible) {
    context_.backgroundEntities.clear();
    if (gate) return eGeneralModelingFailure;
    KvModelerGeometryPtr piece;
    const KvResult r = booleanWith(m, db, kIntersect, b, kind, piece, context_.backgroundEntities);
    if (r != eOk && r != eNoIntersections) return eGeneralModelingFailure;
    if (r == eOk && piece) context_.backgroundEntities.append(surfaceHolding(piece));
    if (sameDb) copyCommonProperties(context_.backgroundEntities, e);
    produced_ = !context_.backgroundEntities.isEmpty();
    result = r == eNoIntersections ? eOk : r;
  }
  if (context_.foregroundVisible || !produced_) {
    // Without the background pass the result is still eInvalidInput: a boundary or volume cut
    // whose background is switched off produces nothing.
    if (result != eOk) return result;
    context_.foregroundEntities.clear();
    if (gate) return eGeneralModelingFailure;
    KvModelerGeometryPtr piece;
    const KvResult r = booleanWith(m, db, kSubtract, b, kind, piece, context_.foregroundEntities);
    if (r != eOk && r != eNoIntersections) return eGeneralModelingFailure;
    if (r == eOk && piece && context_.foregroundVisible)
      context_.foregroundEntities.append(surfaceHolding(piece));
    if (!produced_) produced_ = !context_.foregroundEntities.isEmpty() || piece;
    if (!context_.foregroundVisible) context_.foregroundEntities.clear();
    result = r == eNoIntersections ? eOk : r;
  }
  return result;
}

KvResult SectionCut::tail(KvModelerGeometry* b, KvModelerGeometry* m, const KvDbEntity* e,
                          KvDbDatabase* db, int32_t kind, bool gate) {
  const bool skipPieces =
      (context_.backgroundVisible && context_.backgroundEntities.isEmpty()) ||
      (context_.foregroundVisible && context_.foregroundEntities.isEmpty()) ||
      (!context_.boundaryVisible && !context_.fillVisible);
  if (!skipPieces) {
    KvArray<KvDbEntityPtr> faces;
    if (!b->explodeToEntities(faces)) return eOk;
    context_.workEntities.clear();
    for (const KvDbEntityPtr& face : faces) {
      const KvModelerGeometryPtr fm = kvdbModelerGeometryOf(face.get());
      if (!fm) continue;
      if (gate) return eGeneralModelingFailure;
      KvModelerGeometryPtr part;
      const KvResult r = booleanWith(m, db, kIntersect, fm.get(), kind, part,
                                     context_.workEntities);
      if (r != eOk && r != eNoIntersections) return eGeneralModelingFailure;
      if (r == eOk && part) context_.workEntities.append(surfaceHolding(part));
    }
  }
  return b->fillSectionGeometry(context_, const_cast<KvDbEntity*>(e), &produced_);
}

}  // namespace

KvDbSectionGeometryContext::KvDbSectionGeometryContext(KvDbSection* owner, bool useLiveSettings,
                                                       KvArray<KvDbEntityPtr>& background,
                                                       KvArray<KvDbEntityPtr>& foreground,
                                                       KvArray<KvDbEntityPtr>& boundary,
                                                       KvArray<KvDbEntityPtr>& fill)
    : backgroundEntities(background),
      foregroundEntities(foreground),
      boundaryEntities(boundary),
      fillEntities(fill),
      section(owner) {
  emptyAll(background, foreground, boundary, fill);
  settings = owner->fetchSettings();
  if (!settings) return;
  sectionType = useLiveSettings ? 1 : settings->fetchCurrentSectionType();
  boundaryVisible = sectionType == 4 ? settings->isGeometryVisible(4, 1) : true;
  backgroundVisible = sectionType == 2 ? settings->isGeometryVisible(2, 4) : true;
  foregroundVisible = settings->isGeometryVisible(sectionType, 8);
  fillVisible = settings->isHatchVisible(sectionType, 2);
}

KvResult KvDbSection::generateSectionGeometry(const KvDbEntity* entity,
                                              KvArray<KvDbEntityPtr>& boundary,
                                              KvArray<KvDbEntityPtr>& fill,
                                              KvArray<KvDbEntityPtr>& background,
                                              KvArray<KvDbEntityPtr>& foreground,
                                              KvArray<KvDbEntityPtr>& tangency,
                                              bool useLiveSettings) {
  requireOpenForRead();
  if (numVertices() <= 1 || !entity) return eInvalidInput;
  const KvModelerGeometryPtr m = kvdbModelerGeometryOf(entity);
  if (!m) return KvDbSubDMesh::query(entity) ? eOk : eInvalidInput;
  KvDbSectionGeometryContext context(this, useLiveSettings, background, foreground, boundary,
                                     fill);
  context.entity = KvDbEntityPtr(const_cast<KvDbEntity*>(entity));
  // The settings say what the cut is to produce; a section that has none cannot be cut.
  if (!context.settings) {
    tangency.clear();
    return eInvalidInput;
  }
  bool produced = useLiveSettings;
  KvResult r = eOk;
  {
    SectionCut cut(this, context, produced);
    switch (fetchState()) {
      case kPlane: r = cut.planeSection(m.get(), entity); break;
      case kBoundary: r = cut.boundarySection(m.get(), entity); break;
      case kVolume: r = cut.volumeSection(m.get(), entity); break;
      default: break;
    }
  }
  if (r != eOk) {
    emptyAll(boundary, fill, background, foreground);
    tangency.clear();
  }
  return r;
}
