#include "AcisBrepViews.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "AcisColors.h"
#include "AcisCurve.h"
#include "AcisEdgeCurve.h"
#include "AcisEngineError.h"
#include "AcisFaceSpline.h"
#include "AcisFaceSurface.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisVertexEdges.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"

namespace ACIS {

namespace {

// The record a link field names: null for none; code 13 for a record of another kind.
ENTITY* linkAs(ENTITY* record, size_t fieldIndex, RecordClass kind) {
  ENTITY* target = linkOf(record, fieldIndex);
  if (target && !target->isA(kind)) throw ABException(13, "link to a record of another kind");
  return target;
}

TableRecord& tableOf(ENTITY* record) {
  auto* t = dynamic_cast<TableRecord*>(record);
  if (!t) throw ABException(13, "record without fields");
  return *t;
}

template <class View>
View* viewAs(ENTITY* record) {
  if (!record || !record->document()) return nullptr;
  return dynamic_cast<View*>(record->document()->viewOf(record));
}

// What every record's view shares: the record, its document and its subentity id. The views are
// where the access layer and the modeller enter the document, and they know no exception but the
// engine's: every operation that reads links or geometry hands a document error on as KvError.
template <class Interface>
class RecordView : public Interface {
 public:
  explicit RecordView(ENTITY* record) : record_(record) {}
  KvIBrFile* ownerFile() const override try {
    return record_->document() ? record_->document()->brepFile() : nullptr;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool auxiliaryFlag() const override { return false; }
  KvResult getSubentId(int32_t& kind, int32_t& id) const override try {
    const int32_t own = record_->isA(RecordClass::Face)   ? 1
                        : record_->isA(RecordClass::Edge)   ? 2
                        : record_->isA(RecordClass::Vertex) ? 3
                                                            : 0;
    if (own == 0) return eNotImplementedYet;
    const int32_t given = record_->document() ? record_->document()->subentityIdOf(record_) : 0;
    if (given == 0) return eUnrecoverableErrors;
    kind = own;
    id = given;
    return eOk;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  ENTITY* record() const { return record_; }

 protected:
  // A step over a chain of records linked by the next field, from the first: the first again
  // after the last, so that the walk comes back to where it started.
  template <class View>
  View* chainStep(ENTITY* first, size_t next, RecordClass kind, View* start, View*& cursor) const {
    if (!start) return cursor = viewAs<View>(first);
    View* current = cursor ? cursor : start;
    ENTITY* after = linkAs(recordOfView(current), next, kind);
    return cursor = viewAs<View>(after ? after : first);
  }

  ENTITY* record_;
};

class BrepView final : public RecordView<KvIBrBrep> {
 public:
  using RecordView::RecordView;
  bool getTransformation(KvGeMatrix3d& matrix) const override try {
    ENTITY* placed = linkAs(record_, field::kBodyTransform, RecordClass::Transform);
    const auto* t = dynamic_cast<const TableRecord*>(placed);
    if (!t || !t->field(0).extra) return false;
    matrix = scaledMatrix(t->field(0).extra->transform);
    return true;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
};

class ComplexView final : public RecordView<KvIBrComplex> {
 public:
  using RecordView::RecordView;
  KvIBrShell* stepShell(KvIBrShell* start, KvIBrShell*& cursor) const override try {
    return chainStep(linkAs(record_, field::kLumpShell, RecordClass::Shell), field::kShellNext,
                     RecordClass::Shell, start, cursor);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
};

class ShellView final : public RecordView<KvIBrShell> {
 public:
  using RecordView::RecordView;
  KvIBrComplex* owningComplex() const override try {
    return viewAs<KvIBrComplex>(linkAs(record_, field::kShellLump, RecordClass::Lump));
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrFace* stepFace(KvIBrFace* start, KvIBrFace*& cursor) const override try {
    return chainStep(linkAs(record_, field::kShellFace, RecordClass::Face), field::kFaceNext,
                     RecordClass::Face, start, cursor);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
};

class FaceView final : public RecordView<KvIBrFace> {
 public:
  using RecordView::RecordView;
  KvIBrShell* owningShell() const override try {
    return viewAs<KvIBrShell>(linkAs(record_, field::kFaceShell, RecordClass::Shell));
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrLoop* stepLoop(KvIBrLoop* start, KvIBrLoop*& cursor) const override try {
    return chainStep(linkAs(record_, field::kFaceLoop, RecordClass::Loop), field::kLoopNext,
                     RecordClass::Loop, start, cursor);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool fillNurbSurface(KvGeNurbSurface& surface) const override try {
    return linkOf(record_, field::kFaceSurface) && fillFaceGeSurface(tableOf(record_), surface);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvGeSurface* createSurface() const override try {
    if (!linkOf(record_, field::kFaceSurface)) return nullptr;
    return makeFaceGeSurface(tableOf(record_)).release();
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool getSurfaceKind(KvGeEntityKind& kind) const override try {
    kind = kExternalBoundedSurface;
    ENTITY* surface = linkOf(record_, field::kFaceSurface);
    if (!surface) return false;
    kind = KvGeEntityKind(Surface::geKind(tableOf(surface)));
    return kind != kExternalBoundedSurface;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  // A spline whose definition runs reversed turns the answer over.
  bool isSameSenseAsSurface() const override try {
    constexpr size_t kFaceSense = 5;
    const bool forward = !tableOf(record_).field(kFaceSense).logical;
    return faceSplineIsReversed(tableOf(record_)) ? !forward : forward;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool getTrueColor(uint32_t& color) const override try {
    return trueColorOf(*record_, color);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool getColorIndex(uint16_t& index) const override try {
    return colorIndexOf(*record_, index);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  // The first material attribute's id (low word first), after the document's id map.
  bool getMaterialHandle(uint64_t& handle) const override try {
    const TableRecord* a = firstAttribute("material-adesk-attrib");
    if (!a) return false;
    const uint64_t id =
        uint64_t(uint32_t(a->field(3).integer)) | uint64_t(uint32_t(a->field(4).integer)) << 32;
    handle = record_->document() ? record_->document()->substituteMaterialId(id) : id;
    return true;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  // The first mapper attribute's matrix (row by row in the record) and its three integers.
  bool getMaterialMapping(KvGeMatrix3d& matrix, uint8_t& projection, uint8_t& tiling,
                          uint8_t& autoTransform) const override try {
    const TableRecord* a = firstAttribute("materialmapper-adesk-attrib");
    if (!a) return false;
    projection = uint8_t(a->field(3).integer);
    tiling = uint8_t(a->field(4).integer);
    autoTransform = uint8_t(a->field(5).integer);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        matrix.entry[r][c] = a->field(6 + size_t(r * 4 + c)).numbers[0];
    return true;
  } catch (const ABException& e) {
                            throwAsEngineError(e);
                          }

 private:
  const TableRecord* firstAttribute(const char* typeName) const {
    for (TableRecord* a : attributeChain(*record_))
      if (std::strcmp(a->schema().typeName, typeName) == 0) return a;
    return nullptr;
  }
};

// The coedge after this one in its loop: the ring start after the last of an open chain.
ENTITY* nextInLoop(ENTITY* loop, ENTITY* coedge) {
  ENTITY* next = linkAs(coedge, field::kCoedgeNext, RecordClass::Coedge);
  return next ? next : loopRingStart(loop);
}

class LoopView final : public RecordView<KvIBrLoop> {
 public:
  using RecordView::RecordView;
  KvIBrFace* owningFace() const override try {
    return viewAs<KvIBrFace>(linkAs(record_, field::kLoopFace, RecordClass::Face));
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrCoedge* stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& cursor) const override try {
    if (!start) return cursor = viewAs<KvIBrCoedge>(loopRingStart(record_));
    return cursor = viewAs<KvIBrCoedge>(nextInLoop(record_, recordOfView(cursor ? cursor : start)));
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  // The start vertices of the coedges, each once, in the order the ring first meets them. A
  // loop along a seam passes one vertex twice (a cylinder's side: the seam's vertex starts both
  // the circle and the seam), and a walk ends where a step gives back its start element; so the
  // step goes from a vertex's first coedge to the next coedge starting at a vertex not met yet.
  // Stepping to the coedge after the first one that starts at the cursor would give the seam's
  // vertex again and end the walk before the far side of the loop.
  KvIBrVertex* stepVertex(KvIBrVertex* start, KvIBrVertex*& cursor) const override try {
    std::vector<ENTITY*> order;
    std::unordered_set<ENTITY*> met;
    walk([&](ENTITY* c) {
      ENTITY* v = coedgeVertex(c, false);
      if (v && met.insert(v).second) order.push_back(v);
      return false;
    });
    if (!start) return cursor = order.empty() ? nullptr : viewAs<KvIBrVertex>(order.front());
    ENTITY* at = recordOfView(cursor ? cursor : start);
    auto it = std::find(order.begin(), order.end(), at);
    if (it == order.end()) return cursor = start;
    if (++it == order.end()) it = order.begin();
    if (*it == recordOfView(start)) return cursor = start;
    return cursor = viewAs<KvIBrVertex>(*it);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrCoedge* coedgeOfEdge(const KvIBrEdge* edge) const override try {
    ENTITY* target = recordOfView(edge);
    if (!target) return nullptr;
    ENTITY* found = nullptr;
    walk([&](ENTITY* c) {
      if (linkOf(c, field::kCoedgeEdge) != target) return false;
      found = c;
      return true;
    });
    return viewAs<KvIBrCoedge>(found);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool isCoedgeSameSense(const KvIBrCoedge* coedge) const override try {
    const auto* c = dynamic_cast<const TableRecord*>(recordOfView(coedge));
    return c && !c->field(field::kCoedgeSense).logical;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvGeCurve2d* createParamCurve(const KvIBrCoedge* coedge) const override try {
    ENTITY* pcurve = pcurveRecord(coedge);
    return pcurve ? pcurveOf(tableOf(pcurve)).release() : nullptr;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool fillParamNurbCurve(const KvIBrCoedge* coedge, KvGeNurbCurve2d& curve) const override try {
    ENTITY* pcurve = pcurveRecord(coedge);
    if (!pcurve) return false;
    std::unique_ptr<KvGeNurbCurve2d> made = pcurveOf(tableOf(pcurve));
    if (!made) return false;
    curve = *made;
    return true;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvGeCurve3d* createEdgeCurve(const KvIBrCoedge* coedge) const override try {
    ENTITY* c = recordOfView(coedge);
    return c ? makeCoedgeGeCurve(tableOf(c)).release() : nullptr;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool fillEdgeNurbCurve(const KvIBrCoedge* coedge, KvGeNurbCurve3d& curve) const override try {
    ENTITY* c = recordOfView(coedge);
    ENTITY* edge = c ? linkAs(c, field::kCoedgeEdge, RecordClass::Edge) : nullptr;
    if (!edge || !fillEdgeGeCurve(tableOf(edge), curve, 0)) return false;
    if (!isCoedgeSameSense(coedge)) reverseNurbCurve(curve);
    return true;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }

  // The pcurve record of a coedge; null for none (a plain coedge's pcurve field may be empty).
  static ENTITY* pcurveRecord(const KvIBrCoedge* coedge) {
    ENTITY* c = recordOfView(coedge);
    if (!c) return nullptr;
    const auto* t = dynamic_cast<const TableRecord*>(c);
    if (!t || t->schema().fields.size() <= field::kCoedgePCurve) return nullptr;
    return linkAs(c, field::kCoedgePCurve, RecordClass::PCurve);
  }

  // Visits the loop's coedges from the ring start until the chain ends or comes back; stops
  // early when the visitor says so.
  template <class Visit>
  void walk(Visit visit) const {
    ENTITY* first = loopRingStart(record_);
    std::unordered_set<ENTITY*> met;
    for (ENTITY* c = first; c && met.insert(c).second;
         c = linkAs(c, field::kCoedgeNext, RecordClass::Coedge))
      if (visit(c)) return;
  }
};

class CoedgeView final : public RecordView<KvIBrCoedge> {
 public:
  using RecordView::RecordView;
  KvIBrEdge* edge() const override try {
    return viewAs<KvIBrEdge>(linkAs(record_, field::kCoedgeEdge, RecordClass::Edge));
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrLoop* loop() const override try {
    ENTITY* owner = linkOf(record_, field::kCoedgeOwner);
    return owner && owner->isA(RecordClass::Loop) ? viewAs<KvIBrLoop>(owner) : nullptr;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  void stepPartner(KvIBrCoedge* start, KvIBrCoedge*& cursor) const override try {
    if (!start) {
      cursor = viewAs<KvIBrCoedge>(record_);
      return;
    }
    ENTITY* partner =
        linkAs(recordOfView(cursor ? cursor : start), field::kCoedgePartner, RecordClass::Coedge);
    cursor = partner ? viewAs<KvIBrCoedge>(partner) : start;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
};

class EdgeView final : public RecordView<KvIBrEdge> {
 public:
  using RecordView::RecordView;
  KvIBrVertex* startVertex() const override try {
    return viewAs<KvIBrVertex>(linkAs(record_, field::kEdgeStart, RecordClass::Vertex));
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrVertex* endVertex() const override try {
    return viewAs<KvIBrVertex>(linkAs(record_, field::kEdgeEnd, RecordClass::Vertex));
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool isSameSenseAsCurve() const override try {
    const auto* e = dynamic_cast<const TableRecord*>(record_);
    return e && e->schema().fields.size() > field::kEdgeSense &&
           !e->field(field::kEdgeSense).logical;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvGeEntityKind curveKind() const override try {
    return KvGeEntityKind(edgeCurveKind(tableOf(record_)));
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvResult getCurve(KvGeCurve3d*& curve) const override try {
    curve = nullptr;
    if (!linkAs(record_, field::kEdgeCurve, RecordClass::Curve)) return eDegenerateGeometry;
    curve = createCurve();
    return eOk;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvGeCurve3d* createCurve() const override try {
    return makeEdgeGeCurve(tableOf(record_), 0).release();
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool fillNurbCurve(KvGeNurbCurve3d& curve) const override try {
    return fillEdgeGeCurve(tableOf(record_), curve, 0);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool hasColorAttribute(uint8_t kinds) const override try {
    return hasColor(*record_, kinds);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool getTrueColor(uint32_t& color) const override try {
    return trueColorOf(*record_, color);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool getColorIndex(uint16_t& index) const override try {
    return colorIndexOf(*record_, index);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrCoedge* stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& cursor) const override try {
    ENTITY* first = linkAs(record_, field::kEdgeCoedge, RecordClass::Coedge);
    if (!start) return cursor = viewAs<KvIBrCoedge>(first);
    ENTITY* partner =
        linkAs(recordOfView(cursor ? cursor : start), field::kCoedgePartner, RecordClass::Coedge);
    return cursor = viewAs<KvIBrCoedge>(partner ? partner : first);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
};

class VertexView final : public RecordView<KvIBrVertex> {
 public:
  using RecordView::RecordView;
  void getPoint(KvGePoint3d& point) const override try {
    const auto* p = dynamic_cast<const TableRecord*>(
        linkAs(record_, field::kVertexPoint, RecordClass::Point));
    if (!p) throw ABException(2, "vertex without point");
    const FieldValue& at = p->field(0);
    point = KvGePoint3d(at.numbers[0], at.numbers[1], at.numbers[2]);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrEdge* stepEdge(KvIBrEdge* start, KvIBrEdge*& cursor) const override try {
    return scan(start, cursor, [&](ENTITY* r) {
      return r->isA(RecordClass::Edge) && (linkOf(r, field::kEdgeStart) == record_ ||
                                           linkOf(r, field::kEdgeEnd) == record_);
    });
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrLoop* stepLoop(KvIBrLoop* start, KvIBrLoop*& cursor) const override try {
    return scan(start, cursor, [&](ENTITY* r) {
      return r->isA(RecordClass::Loop) && loopContainsVertex(r, record_);
    });
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  bool getParamInLoop(KvGePoint2d& uv, const KvIBrLoop* loop) const override try {
    ENTITY* loopRecord = recordOfView(loop);
    if (!loopRecord || !loopRecord->isA(RecordClass::Loop)) return false;
    ENTITY* face = linkAs(loopRecord, field::kLoopFace, RecordClass::Face);
    if (!face || !linkOf(face, field::kFaceSurface)) return false;
    std::unique_ptr<KvGeSurface> surface = makeFaceGeSurface(tableOf(face));
    if (!surface) return false;
    KvGePoint3d at;
    getPoint(at);
    uv = surface->paramOf(at);
    return true;
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }

 private:
  // The records around the vertex come from the document's record list, not from links: from
  // the first record for a null start, else after the cursor's (start's) record, coming round
  // to the first record. Meeting start's record, or coming back to where the scan began, ends
  // the walk with start, so that a walk whose start has left the document ends too.
  template <class View, class Match>
  View* scan(View* start, View*& cursor, Match match) const {
    File* document = record_->document();
    if (!document) return nullptr;
    const int32_t count = document->recordCount();
    if (!start) {
      for (int32_t i = 0; i < count; ++i) {
        ENTITY* r = document->recordAt(i);
        if (!r) return nullptr;
        if (match(r)) return cursor = viewAs<View>(r);
      }
      return nullptr;
    }
    ENTITY* startRecord = recordOfView(start);
    ENTITY* from = recordOfView(cursor ? cursor : start);
    const int32_t began = from ? from->index() : -1;
    int32_t i = began;
    for (int32_t steps = 0; steps <= count; ++steps) {
      ++i;
      if (i >= count || !document->recordAt(i)) i = 0;
      if (i == began) break;
      ENTITY* r = document->recordAt(i);
      if (!r || r == startRecord) break;
      if (match(r)) return cursor = viewAs<View>(r);
    }
    return cursor = start;
  }
};

template <class View>
View* recordStep(const File& file, RecordClass kind, View* start, View*& cursor) {
  ENTITY* current = recordOfView(cursor ? cursor : start);
  const int32_t count = file.recordCount();
  const int32_t c = current && current->isA(kind) ? current->index() : -1;
  for (int32_t step = 1; step <= count; ++step) {
    const int32_t at = c < 0 ? step - 1 : (c + step) % count;
    if (at == c) break;
    ENTITY* r = file.recordAt(at);
    if (r && r->isA(kind))
      if (auto* view = dynamic_cast<View*>(file.viewOf(r))) return cursor = view;
  }
  return cursor = start;
}

// The face or edge with the id after the current one's; start after the last id.
template <class View>
View* idStep(const File& file, const std::vector<int32_t>& ids, RecordClass kind, View* start,
             View*& cursor) {
  ENTITY* current = recordOfView(cursor ? cursor : start);
  size_t next = 0;
  if (current && current->isA(kind) && current->index() >= 0)
    next = size_t(std::max(file.subentityIdOf(current), 0));
  if (next >= ids.size()) return cursor = start;
  ENTITY* r = file.recordAt(ids[next]);
  auto* view = r && r->isA(kind) ? dynamic_cast<View*>(file.viewOf(r)) : nullptr;
  return cursor = view ? view : start;
}

// The document seen as the access layer's body file.
class FileView final : public KvIBrFile {
 public:
  explicit FileView(File& document) : document_(document) {}
  KvIBrFile* ownerFile() const override { return const_cast<FileView*>(this); }
  bool auxiliaryFlag() const override { return false; }
  KvResult getSubentId(int32_t& type, int32_t& index) const override {
    type = 0;
    index = 0;
    return eOk;
  }
  KvIBrComplex* stepComplex(KvIBrComplex* start, KvIBrComplex*& cursor) const override try {
    return recordStep(document_, RecordClass::Lump, start, cursor);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrEdge* stepEdge(KvIBrEdge* start, KvIBrEdge*& cursor) const override try {
    return idStep(document_, document_.edgeIds(), RecordClass::Edge, start, cursor);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrFace* stepFace(KvIBrFace* start, KvIBrFace*& cursor) const override try {
    return idStep(document_, document_.faceIds(), RecordClass::Face, start, cursor);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrShell* stepShell(KvIBrShell* start, KvIBrShell*& cursor) const override try {
    return recordStep(document_, RecordClass::Shell, start, cursor);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrVertex* stepVertex(KvIBrVertex* start, KvIBrVertex*& cursor) const override try {
    return recordStep(document_, RecordClass::Vertex, start, cursor);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrBrep* stepBrep(KvIBrBrep* start, KvIBrBrep*& cursor) const override try {
    return recordStep(document_, RecordClass::Body, start, cursor);
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  KvIBrEntity* entityOfSubentId(int32_t type, int32_t index) const override try {
    return document_.viewOf(document_.entityOfSubentId(type, index));
  } catch (const ABException& e) {
    throwAsEngineError(e);
  }
  File& document() const { return document_; }

 private:
  File& document_;
};
}  // namespace

std::unique_ptr<KvIBrEntity> makeRecordView(ENTITY* record) {
  if (!record) return nullptr;
  switch (record->recordClass()) {
    case RecordClass::Body:
      return std::make_unique<BrepView>(record);
    case RecordClass::Lump:
      return std::make_unique<ComplexView>(record);
    case RecordClass::Shell:
      return std::make_unique<ShellView>(record);
    case RecordClass::Face:
      return std::make_unique<FaceView>(record);
    case RecordClass::Loop:
      return std::make_unique<LoopView>(record);
    case RecordClass::Coedge:
    case RecordClass::Tcoedge:
      return std::make_unique<CoedgeView>(record);
    case RecordClass::Edge:
    case RecordClass::Tedge:
      return std::make_unique<EdgeView>(record);
    case RecordClass::Vertex:
    case RecordClass::Tvertex:
      return std::make_unique<VertexView>(record);
    default:
      return nullptr;
  }
}

KvGeMatrix3d scaledMatrix(const TransformData& data) {
  // The scale belongs to the axes: a uniform scale on the right leaves the translation alone.
  KvGeMatrix3d matrix;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      matrix.entry[r][c] = data.scale == 1.0 ? data.axes[c][r] : data.axes[c][r] * data.scale;
  for (int r = 0; r < 3; ++r)
    matrix.entry[r][3] = data.axes[3][r];
  return matrix;
}

std::unique_ptr<KvIBrFile> makeFileView(File& document) {
  return std::make_unique<FileView>(document);
}

File* documentOfView(const KvIBrFile* view) {
  const auto* v = dynamic_cast<const FileView*>(view);
  return v ? &v->document() : nullptr;
}

ENTITY* recordOfView(const KvIBrEntity* view) {
  if (const auto* v = dynamic_cast<const RecordView<KvIBrBrep>*>(view)) return v->record();
  if (const auto* v = dynamic_cast<const RecordView<KvIBrComplex>*>(view)) return v->record();
  if (const auto* v = dynamic_cast<const RecordView<KvIBrShell>*>(view)) return v->record();
  if (const auto* v = dynamic_cast<const RecordView<KvIBrFace>*>(view)) return v->record();
  if (const auto* v = dynamic_cast<const RecordView<KvIBrLoop>*>(view)) return v->record();
  if (const auto* v = dynamic_cast<const RecordView<KvIBrCoedge>*>(view)) return v->record();
  if (const auto* v = dynamic_cast<const RecordView<KvIBrEdge>*>(view)) return v->record();
  if (const auto* v = dynamic_cast<const RecordView<KvIBrVertex>*>(view)) return v->record();
  return nullptr;
}

// An open chain starts at its first coedge rather than at none, so that the coedges of a
// damaged loop are still numbered, drawn and coloured instead of vanishing with the loop.
ENTITY* loopRingStart(ENTITY* loop) {
  ENTITY* first = linkAs(loop, field::kLoopCoedge, RecordClass::Coedge);
  std::unordered_set<ENTITY*> met;
  for (ENTITY* c = first; c; c = linkAs(c, field::kCoedgeNext, RecordClass::Coedge))
    if (!met.insert(c).second) return c;
  return first;
}

bool loopContainsVertex(ENTITY* loop, ENTITY* vertex) {
  ENTITY* first = loopRingStart(loop);
  std::unordered_set<ENTITY*> met;
  for (ENTITY* c = first; c && met.insert(c).second;
       c = linkAs(c, field::kCoedgeNext, RecordClass::Coedge)) {
    ENTITY* edge = linkOf(c, field::kCoedgeEdge);
    if (edge && (linkOf(edge, field::kEdgeStart) == vertex || linkOf(edge, field::kEdgeEnd) == vertex))
      return true;
  }
  return false;
}

}  // namespace ACIS
