#include "KvDbViewportExplodeObjectImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "KvAbstractViewPE.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDb3dSolid.h"
#include "KvDbArc.h"
#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbBody.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDimension.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbExplodeClip.h"
#include "KvDbFace.h"
#include "KvDbFcf.h"
#include "KvDbHatch.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLeader.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbMline.h"
#include "KvDbPoint.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbPolygonMesh.h"
#include "KvDbPolyline.h"
#include "KvDbPolylineBase.h"
#include "KvDbRegion.h"
#include "KvDbSolid.h"
#include "KvDbSpline.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbXline.h"
#include "KvDbViewExtents.h"
#include "KvDbViewport.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeParamInterval.h"

namespace {

constexpr double kChordAngle = std::numbers::pi / 36;
// Bounds the chords of one curve whatever its sweep says.
constexpr int32_t kMostChords = 4096;

int32_t chordsFor(double sweep) {
  const double n = std::ceil(std::fabs(sweep) / kChordAngle);
  return n >= kMostChords ? kMostChords : std::max(2, int32_t(n));
}

// The object as a T, or null for an object of another class.
template <class T>
KvSmartPtr<T> as(const KvRxObject* object) {
  return KvSmartPtr<T>::queryFrom(object);
}

template <class T>
bool transformAs(KvDbEntity* entity, const KvGeMatrix3d& matrix, KvResult& result) {
  const KvSmartPtr<T> typed = as<T>(entity);
  if (!typed) return false;
  result = typed->transformBy(matrix);
  return true;
}

// The entity classes have no common transform operation; each has its own.
KvResult transformEntity(KvDbEntity* e, const KvGeMatrix3d& m) {
  KvResult r = eNotApplicable;
  transformAs<KvDbLine>(e, m, r) || transformAs<KvDbArc>(e, m, r) ||
      transformAs<KvDbCircle>(e, m, r) || transformAs<KvDbEllipse>(e, m, r) ||
      transformAs<KvDbPolyline>(e, m, r) || transformAs<KvDb2dPolyline>(e, m, r) ||
      transformAs<KvDb3dPolyline>(e, m, r) || transformAs<KvDbPolyFaceMesh>(e, m, r) ||
      transformAs<KvDbPolygonMesh>(e, m, r) || transformAs<KvDbBlockReference>(e, m, r) ||
      transformAs<KvDbText>(e, m, r) || transformAs<KvDbMText>(e, m, r) ||
      transformAs<KvDbDimension>(e, m, r) || transformAs<KvDbLeader>(e, m, r) ||
      transformAs<KvDbHatch>(e, m, r) || transformAs<KvDbSpline>(e, m, r) ||
      transformAs<KvDbPoint>(e, m, r) || transformAs<KvDbSolid>(e, m, r) ||
      transformAs<KvDbFace>(e, m, r) || transformAs<KvDbFcf>(e, m, r) ||
      transformAs<KvDbMline>(e, m, r) || transformAs<KvDb3dSolid>(e, m, r) ||
      transformAs<KvDbRegion>(e, m, r) || transformAs<KvDbBody>(e, m, r) ||
      transformAs<KvDbXline>(e, m, r) || transformAs<KvDbRay>(e, m, r);
  return r;
}

// Pieces of pieces are exploded no deeper than this.
constexpr int32_t kMaxPieceDepth = 8;

KvDbEntityPtr newCopy(const KvDbEntity* source);

// A copy through the copy filer owns no sub-entities: the source's are copied and appended.
void copySubEntities(const KvDbEntity* source, KvDbEntity* copy) {
  if (const KvSmartPtr<KvDbBlockReference> reference = as<KvDbBlockReference>(source)) {
    const KvSmartPtr<KvDbBlockReference> target = as<KvDbBlockReference>(copy);
    for (KvDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step()) {
      const KvDbObjectPtr attribute = it->entity();
      if (!as<KvDbAttribute>(attribute.get())) continue;
      const KvDbEntityPtr made = newCopy(as<KvDbEntity>(attribute.get()).get());
      target->appendAttribute(as<KvDbAttribute>(made.get()).get());
    }
    return;
  }
  const KvSmartPtr<KvDb2dPolyline> p2 = as<KvDb2dPolyline>(copy);
  const KvSmartPtr<KvDb3dPolyline> p3 = as<KvDb3dPolyline>(copy);
  const KvSmartPtr<KvDbPolyFaceMesh> faces = as<KvDbPolyFaceMesh>(copy);
  const KvSmartPtr<KvDbPolygonMesh> mesh = as<KvDbPolygonMesh>(copy);
  if (!p2 && !p3 && !faces && !mesh) return;
  for (KvDbObjectIteratorPtr it = kvdbPolylineVertexIterator(*source); !it->done(); it->step()) {
    const KvDbEntityPtr vertex = as<KvDbEntity>(it->entity().get());
    if (!vertex) continue;
    const KvDbEntityPtr made = newCopy(vertex.get());
    if (p2) {
      if (const auto v = as<KvDb2dVertex>(made.get())) p2->appendVertex(v.get());
    } else if (p3) {
      if (const auto v = as<KvDb3dPolylineVertex>(made.get())) p3->appendVertex(v.get());
    } else if (faces) {
      if (const auto v = as<KvDbPolyFaceMeshVertex>(made.get()))
        faces->appendVertex(v.get());
      else if (const auto f = as<KvDbFaceRecord>(made.get()))
        faces->appendFaceRecord(f.get());
    } else if (const auto v = as<KvDbPolygonMeshVertex>(made.get())) {
      mesh->appendVertex(v.get());
    }
  }
}

KvDbEntityPtr newCopy(const KvDbEntity* source) {
  const KvRxClass* c = source->dynamicClass();
  const KvRxObjectPtr made = c ? c->newInstance() : KvRxObjectPtr();
  KvDbEntityPtr copy = as<KvDbEntity>(made.get());
  if (!copy) throw KvError(eNotApplicable);
  copy->assignFrom(source);
  copySubEntities(source, copy.get());
  return copy;
}

void appendSamples(const KvGeCurve3d& curve, double from, double to, int32_t chords,
                   const KvGeMatrix3d& m, std::vector<KvGePoint3d>& chain) {
  for (int32_t i = 0; i <= chords; ++i)
    chain.push_back(m * curve.evalPoint(from + (to - from) * i / chords));
}

// The chain of a lightweight polyline: its vertices, with the chords of each bulge between them
// taken from the polyline's own curve.
void polylineChain(const KvDbPolyline& polyline, const KvGeMatrix3d& m,
                   std::vector<KvGePoint3d>& chain, bool& closed) {
  const uint32_t count = polyline.vertexCount();
  closed = false;
  polyline.curveIsClosed(closed);
  closed = closed && count > 2;
  if (count == 0) return;
  const auto at = [&](double param) {
    KvGePoint3d point;
    polyline.pointFromParam(param, point);
    return m * point;
  };
  chain.push_back(at(0.0));
  const uint32_t segments = closed ? count : count - 1;
  for (uint32_t i = 0; i < segments; ++i) {
    const int32_t chords = polyline.segmentKindAt(i) == KvDbPolyline::arcSegment
                               ? chordsFor(4.0 * std::atan(polyline.fetchBulgeAt(i)))
                               : 1;
    for (int32_t k = 1; k <= chords; ++k) chain.push_back(at(i + double(k) / chords));
  }
  if (closed) chain.pop_back();
}

// The entity's box. Measuring can need services a conversion does not have (the fonts of a
// text): an entity that cannot be measured has no box here and goes by its geometry.
bool measured(const KvDbEntity* entity, KvGeExtents3d& box) {
  try {
    return entity->geometricExtents(box) == eOk && box.isValidExtents();
  } catch (const KvError&) {
    box = KvGeExtents3d();
    return false;
  }
}

// Pieces of geometry become lines, or lightweight polylines when they keep to one height.
void addPieceEntities(const std::vector<KvGePoint3d>& piece, const KvDbEntity* source,
                      std::vector<KvDbEntityPtr>& made) {
  if (piece.size() < 2) return;
  const auto line = [&](const KvGePoint3d& a, const KvGePoint3d& b) {
    const KvSmartPtr<KvDbLine> l = KvDbLine::createInstance();
    l->putStartPoint(a);
    l->putEndPoint(b);
    made.push_back(KvDbEntityPtr(l.get()));
  };
  const double z = piece.front().z;
  const bool level = std::all_of(piece.begin(), piece.end(), [&](const KvGePoint3d& p) {
    return std::fabs(p.z - z) <= 1e-10 * std::max(1.0, std::fabs(z));
  });
  const size_t first = made.size();
  if (piece.size() == 2) {
    line(piece[0], piece[1]);
  } else if (level) {
    const KvSmartPtr<KvDbPolyline> p = KvDbPolyline::createInstance();
    for (uint32_t i = 0; i < piece.size(); ++i)
      p->insertVertex(i, KvGePoint2d(piece[i].x, piece[i].y));
    p->putElevation(z);
    made.push_back(KvDbEntityPtr(p.get()));
  } else {
    for (size_t i = 0; i + 1 < piece.size(); ++i)
      line(piece[i], piece[i + 1]);
  }
  for (size_t i = first; i < made.size(); ++i)
    made[i]->copyPropertiesFrom(source, true);
}

// What the block reference gives the entities of its block that ask for it.
struct ReferenceProperties {
  KvDbObjectId layer;
  KvDbObjectId linetype;
  KvDbObjectId material;
  int32_t lineWeight = -3;
  KvCmColor color;
  int32_t visibility = 0;
  KvDbObjectId layerZero;
  KvDbObjectId byBlockLinetype;
  KvDbObjectId byLayerLinetype;
  KvDbObjectId byBlockMaterial;
  KvDbObjectId byLayerMaterial;
};

class ViewportExplodeObject : public KvDbViewportExplodeObject {
 public:
  void setViewportId(KvDbObjectId viewportId) override;
  void pushTransformMatrix(const KvGeMatrix3d& matrix) override {
    transforms_.push_back(current() * matrix);
  }
  void popTransform() override {
    if (!transforms_.empty()) transforms_.pop_back();
  }
  void pushClipContours(const KvArray<int32_t>& counts,
                        const KvArray<KvGePoint2d>& points) override;
  void popClipRegion() override {
    if (!clips_.empty()) clips_.pop_back();
  }
  KvSmartPtr<KvDbEntity> newBlockReference(KvDbObjectId blockRecordId) override {
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(blockRecordId);
    return KvSmartPtr<KvDbEntity>(reference.get());
  }
  KvResult explodeBlockReference(const KvDbEntity* reference,
                                 KvArray<KvSmartPtr<KvDbEntity>>& entities) override;

 private:
  KvGeMatrix3d current() const { return transforms_.empty() ? KvGeMatrix3d() : transforms_.back(); }
  void takeReference(const KvDbBlockReference& reference);
  void applyReferenceProperties(KvDbEntity& entity) const;
  void explodeEntity(const KvDbEntity* entity, const KvGeMatrix3d& m,
                     std::vector<KvDbEntityPtr>& made) const;

  std::vector<KvGeMatrix3d> transforms_;
  std::vector<KvDbExplodeClip> clips_;
  KvArray<KvDbObjectId> frozenLayers_;
  ReferenceProperties reference_;
};

void ViewportExplodeObject::setViewportId(KvDbObjectId viewportId) {
  const KvDbObjectPtr object = viewportId.openOrThrow();
  const KvDbViewportPtr viewport = as<KvDbViewport>(object.get());
  if (!viewport)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbViewport::staticClass());
  frozenLayers_.clear();
  viewport->fetchFrozenLayers(frozenLayers_);
}

void ViewportExplodeObject::pushClipContours(const KvArray<int32_t>& counts,
                                             const KvArray<KvGePoint2d>& points) {
  KvDbExplodeClip clip;
  int32_t at = 0;
  for (const int32_t n : counts) {
    if (n < 0 || n > points.length() - at) throw KvError(eInvalidInput);
    clip.addContour(std::vector<KvGePoint2d>(points.begin() + at, points.begin() + at + n));
    at += n;
  }
  clips_.push_back(std::move(clip));
}

void ViewportExplodeObject::takeReference(const KvDbBlockReference& reference) {
  ReferenceProperties& r = reference_;
  r.layer = reference.layerObjectId();
  r.linetype = reference.fetchLinetypeId();
  r.material = reference.fetchMaterialId();
  r.lineWeight = reference.fetchLineWeight();
  r.color = reference.colorValue();
  r.visibility = reference.fetchVisibility();
  KvDbDatabase* database = reference.owningDatabase();
  if (!database) database = reference.blockRecordId().owningDatabase();
  if (!database) return;
  const KvSmartPtr<KvDbSymbolTable> layers =
      as<KvDbSymbolTable>(database->layerTableId().openOrThrow().get());
  if (layers) r.layerZero = layers->fetchRecordId(KvString(u"0"));
  r.byBlockLinetype = database->byBlockLinetypeId();
  r.byLayerLinetype = database->byLayerLinetypeId();
  r.byBlockMaterial = database->byBlockMaterialId();
  r.byLayerMaterial = database->byLayerMaterialId();
}

void ViewportExplodeObject::applyReferenceProperties(KvDbEntity& e) const {
  const ReferenceProperties& r = reference_;
  if (!r.layerZero.isNull() && e.layerObjectId() == r.layerZero && !r.layer.isNull())
    e.putLayerId(r.layer, true, false);
  // The reference's own layer resolves what the reference takes by layer.
  KvSmartPtr<KvDbLayerTableRecord> layer;
  if (e.layerObjectId() != r.layer && !r.layer.isNull()) {
    KvDbObjectPtr object;
    if (r.layer.openCore(object, KvDb::openForReading, false) == eOk)
      layer = as<KvDbLayerTableRecord>(object.get());
  }
  if (!r.byBlockLinetype.isNull() && e.fetchLinetypeId() == r.byBlockLinetype) {
    KvDbObjectId linetype = r.linetype;
    if (linetype == r.byLayerLinetype && layer) linetype = layer->fetchLinetypeId();
    e.putLinetypeId(linetype, true);
  }
  if (e.fetchLineWeight() == -2) {
    int32_t weight = r.lineWeight;
    if (weight == -1 && layer) weight = layer->fetchLineweight();
    e.putLineWeight(weight, true);
  }
  if (!r.byBlockMaterial.isNull() && e.fetchMaterialId() == r.byBlockMaterial) {
    KvDbObjectId material = r.material;
    if (material == r.byLayerMaterial && layer) material = layer->fetchMaterialId();
    e.putMaterialId(material, true);
  }
  if (e.colorValue().followsBlock()) {
    KvCmColor color = r.color;
    if (color.followsLayer() && layer) color = layer->fetchColor();
    e.setColorValue(color, true);
  }
  if (r.visibility == 1 && e.fetchVisibility() == 0) e.putVisibility(1, true);
}

void ViewportExplodeObject::explodeEntity(const KvDbEntity* e, const KvGeMatrix3d& m,
                                          std::vector<KvDbEntityPtr>& made) const {
  const auto whole = [&] {
    KvDbEntityPtr copy;
    const KvResult result = kvdbTransformedCopy(e, m, copy);
    if (result == eOk && copy) {
      made.push_back(copy);
      return;
    }
    // What cannot take a stretch (a dimension, its text) goes as its pieces, each placed the
    // same way.
    if (result != eCannotScaleNonUniformly && result != eExplodeBeforeTransform) return;
    static thread_local int32_t depth = 0;
    if (depth >= kMaxPieceDepth) return;
    struct Level {
      Level() { ++depth; }
      ~Level() { --depth; }
    } level;
    KvArray<KvDbObjectPtr> pieces;
    if (e->explodeEntity(pieces) == eOk)
      for (const KvDbObjectPtr& piece : pieces)
        if (const KvDbEntityPtr part = as<KvDbEntity>(piece.get()))
          explodeEntity(part.get(), m, made);
  };
  if (clips_.empty() || clips_.back().isEmpty()) {
    whole();
    return;
  }
  const KvDbExplodeClip& clip = clips_.back();
  KvGeExtents3d box;
  if (measured(e, box)) {
    const KvDbExplodeClip::Side side = clip.classify(kvdbTransformedBox(box, m));
    if (side == KvDbExplodeClip::Side::kOutside) return;
    if (side == KvDbExplodeClip::Side::kInside) {
      whole();
      return;
    }
  }
  std::vector<std::vector<KvGePoint3d>> chains;
  std::vector<bool> closed;
  if (!kvdbEntityPointChains(e, m, chains, closed)) {
    // Only chains can be cut here: an entity of another kind that crosses stays whole.
    whole();
    return;
  }
  std::vector<std::vector<KvGePoint3d>> pieces;
  bool allInside = true;
  for (size_t i = 0; i < chains.size(); ++i) {
    if (clip.clipChain(chains[i], closed[i], pieces) != KvDbExplodeClip::Side::kInside)
      allInside = false;
  }
  if (allInside && !chains.empty()) {
    whole();
    return;
  }
  for (const std::vector<KvGePoint3d>& piece : pieces)
    addPieceEntities(piece, e, made);
}

KvResult ViewportExplodeObject::explodeBlockReference(const KvDbEntity* reference,
                                                      KvArray<KvSmartPtr<KvDbEntity>>& entities) {
  const KvSmartPtr<KvDbBlockReference> ref = as<KvDbBlockReference>(reference);
  if (!ref) {
    throw KvError_NotThatKindOfClass(reference ? reference->dynamicClass() : nullptr,
                                     KvDbBlockReference::staticClass());
  }
  takeReference(*ref);
  const KvGeMatrix3d m = current() * ref->insertTransform();
  const KvDbObjectPtr object = ref->blockRecordId().openOrThrow();
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(object.get());
  if (!block) {
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbBlockTableRecord::staticClass());
  }
  std::vector<KvDbEntityPtr> made;
  for (KvDbObjectIteratorPtr it = block->blockImpl()->newIterator(true, true); !it->done();
       it->step()) {
    const KvDbEntityPtr entity = as<KvDbEntity>(it->entity().get());
    if (!entity || as<KvDbAttributeDefinition>(entity.get())) continue;
    if (frozenLayers_.contains(entity->layerObjectId())) continue;
    explodeEntity(entity.get(), m, made);
  }
  for (const KvDbEntityPtr& entity : made) {
    applyReferenceProperties(*entity);
    entities.append(entity);
  }
  return eOk;
}

}  // namespace

KvSmartPtr<KvDbViewportExplodeObject> kvdbNewViewportExplodeObject() {
  return KvRxObjectImpl<ViewportExplodeObject>::createObject();
}

KvGeMatrix3d kvdbViewportModelToPaperTransform(const KvDbViewport* viewport) {
  // A viewport without the view protocol raises KvError_NotThatKindOfClass.
  const KvSmartPtr<KvAbstractViewPE> view = KvAbstractViewPE::cast(viewport);
  const double viewHeight = viewport->fetchViewHeight();
  const double scale = viewHeight > 1e-10 ? viewport->fetchHeight() / viewHeight : 1.0;
  return KvGeMatrix3d::translationMatrix(viewport->fetchCenterPoint().asVector()) *
         KvGeMatrix3d::uniformScaleMatrix(scale) * view->fetchWorldToEye(viewport);
}

KvResult kvdbTransformedCopy(const KvDbEntity* entity, const KvGeMatrix3d& matrix,
                             KvSmartPtr<KvDbEntity>& copy) {
  copy = nullptr;
  KvDbEntityPtr made;
  try {
    made = newCopy(entity);
  } catch (const KvError& error) {
    return error.resultCode();
  }
  const KvResult result = transformEntity(made.get(), matrix);
  if (result == eOk) copy = made;
  return result;
}

bool kvdbEntityPointChains(const KvDbEntity* entity, const KvGeMatrix3d& matrix,
                           std::vector<std::vector<KvGePoint3d>>& chains,
                           std::vector<bool>& closed) {
  if (const KvSmartPtr<KvDbPolyline> polyline = as<KvDbPolyline>(entity)) {
    std::vector<KvGePoint3d> chain;
    bool loop = false;
    polylineChain(*polyline, matrix, chain, loop);
    if (chain.size() >= 2) {
      chains.push_back(std::move(chain));
      closed.push_back(loop);
    }
    return true;
  }
  const bool line = bool(as<KvDbLine>(entity));
  if (!line && !as<KvDbArc>(entity) && !as<KvDbCircle>(entity) && !as<KvDbEllipse>(entity))
    return false;
  std::unique_ptr<KvGeCurve3d> curve;
  const KvSmartPtr<KvDbCurve> asCurve = as<KvDbCurve>(entity);
  if (!asCurve || asCurve->toGeCurve(curve) != eOk || !curve) return false;
  KvGeParamInterval interval;
  curve->getInterval(interval);
  const double from = interval.lowerBound;
  const double to = interval.upperBound;
  std::vector<KvGePoint3d> chain;
  appendSamples(*curve, from, to, line ? 1 : chordsFor(to - from), matrix, chain);
  const bool loop = !line && chain.size() > 3 &&
                    chain.front().distanceTo(chain.back()) <=
                        1e-9 * std::max(1.0, chain.front().asVector().length());
  if (loop) chain.pop_back();
  chains.push_back(std::move(chain));
  closed.push_back(loop);
  return true;
}

bool kvdbEntityClipLoops(const KvDbEntity* entity, KvArray<int32_t>& counts,
                         KvArray<KvGePoint3d>& points) {
  std::vector<std::vector<KvGePoint3d>> chains;
  std::vector<bool> closed;
  if (!kvdbEntityPointChains(entity, KvGeMatrix3d(), chains, closed)) return false;
  bool any = false;
  for (size_t i = 0; i < chains.size(); ++i) {
    if (!closed[i] || chains[i].size() < 3) continue;
    counts.append(int32_t(chains[i].size()));
    for (const KvGePoint3d& p : chains[i])
      points.append(p);
    any = true;
  }
  return any;
}

KvSmartPtr<KvDbViewportExplodeObject> KvDbEntitiesModuleImpl::newViewportExplodeObject() {
  return kvdbNewViewportExplodeObject();
}

KvGeMatrix3d KvDbEntitiesModuleImpl::viewportModelToPaperTransform(const KvDbEntity* viewport) {
  const KvDbViewportPtr typed = as<KvDbViewport>(viewport);
  if (!typed) {
    throw KvError_NotThatKindOfClass(viewport ? viewport->dynamicClass() : nullptr,
                                     KvDbViewport::staticClass());
  }
  return kvdbViewportModelToPaperTransform(typed.get());
}

bool KvDbEntitiesModuleImpl::entityClipLoops(const KvDbEntity* entity, KvArray<int32_t>& counts,
                                             KvArray<KvGePoint3d>& points) {
  return kvdbEntityClipLoops(entity, counts, points);
}
