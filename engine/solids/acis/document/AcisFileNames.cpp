// Persistent names of faces and edges: made where missing, looked up from a persistent path, and
// carried from the previous state of a solid to the state read anew by matching edges and faces.
//
// A name is the pair (u, w) of the first history entry (1, u, w) of a face's or edge's
// "persubent" attribute.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <numbers>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "AcisBrepViews.h"
#include "AcisEdgeCurve.h"
#include "AcisFile.h"
#include "AcisTopologyBuilder.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace ACIS {

namespace {

constexpr const char* kNameType = "persubent-acadSolidHistory-attrib";
constexpr const char* kNameLookup = "persubent-acadsolidhistory-attrib";  // as the table looks up
// Names past this first number are not taken as the start of the next one.
constexpr uint32_t kFirstNumberBound = 5000;

size_t historyField(const TableRecord& attribute) {
  const std::vector<FieldSpec>& fields = attribute.schema().fields;
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].kind == FieldKind::HistoryEntries) return i;
  return fields.size();
}

bool isNameAttribute(const ENTITY* record) {
  const auto* t = dynamic_cast<const TableRecord*>(record);
  return t && t->recordClass() == RecordClass::Attrib &&
         std::string(t->schema().typeName) == kNameType;
}

// The first entry of a name attribute; a record without entries reads as (1, -1, 0).
void nameTriple(TableRecord& attribute, int32_t& a, int32_t& u, int32_t& w) {
  a = 1, u = -1, w = 0;
  const size_t at = historyField(attribute);
  if (at >= attribute.schema().fields.size()) return;
  const std::vector<int32_t>& entries = attribute.field(at).more().integers;
  if (entries.size() >= 3) a = entries[0], u = entries[1], w = entries[2];
}

void namePair(TableRecord& attribute, int32_t& u, int32_t& w) {
  int32_t a;
  nameTriple(attribute, a, u, w);
}

TableRecord* firstNameAttribute(ENTITY& record) {
  for (TableRecord* a : attributeChain(record))
    if (isNameAttribute(a)) return a;
  return nullptr;
}

TableRecord* makeNameAttribute(File& document, ENTITY& owner, int32_t u, int32_t w, int32_t a = 1) {
  TableRecord* made = makeRecord(document, kNameLookup);
  const size_t at = historyField(*made);
  if (at < made->schema().fields.size()) {
    made->field(at).more().integers = {a, u, w};
  }
  owner.appendAttrib(made);
  return made;
}

TableRecord* tableLinkOfKind(ENTITY* record, size_t fieldIndex, RecordClass kind) {
  auto* target = dynamic_cast<TableRecord*>(linkOf(record, fieldIndex));
  return target && target->isA(kind) ? target : nullptr;
}

bool isReversed(TableRecord& coedge) {
  return coedge.schema().fields.size() > field::kCoedgeSense &&
         coedge.field(field::kCoedgeSense).logical;
}

// The coedge after this one in its own sense: next for a forward coedge, previous for a reversed
// one; against it with against set.
TableRecord* followingCoedge(TableRecord& coedge, bool against) {
  const bool back = isReversed(coedge) != against;
  return tableLinkOfKind(&coedge, back ? field::kCoedgePrevious : field::kCoedgeNext,
                         RecordClass::Coedge);
}

// The edges of a face's first loop from its first coedge, each once, in that coedge's sense (or
// against it).
std::vector<TableRecord*> firstLoopEdges(ENTITY* face, bool against) {
  std::vector<TableRecord*> out;
  TableRecord* loop = tableLinkOfKind(face, field::kFaceLoop, RecordClass::Loop);
  TableRecord* first = tableLinkOfKind(loop, field::kLoopCoedge, RecordClass::Coedge);
  if (!first) return out;
  const bool back = isReversed(*first) != against;
  std::unordered_set<const ENTITY*> met;
  for (TableRecord* c = first; c && met.insert(c).second;
       c = tableLinkOfKind(c, back ? field::kCoedgePrevious : field::kCoedgeNext,
                           RecordClass::Coedge))
    if (TableRecord* e = tableLinkOfKind(c, field::kCoedgeEdge, RecordClass::Edge))
      out.push_back(e);
  return out;
}

// The coedges of an edge's partner ring, each once.
std::vector<TableRecord*> partnerRing(TableRecord& edge) {
  std::vector<TableRecord*> out;
  std::unordered_set<const ENTITY*> met;
  for (TableRecord* c = tableLinkOfKind(&edge, field::kEdgeCoedge, RecordClass::Coedge);
       c && met.insert(c).second;
       c = tableLinkOfKind(c, field::kCoedgePartner, RecordClass::Coedge))
    out.push_back(c);
  return out;
}

bool edgeEnds(TableRecord& edge, KvGePoint3d& start, KvGePoint3d& end) {
  ENTITY* a = linkOf(&edge, field::kEdgeStart);
  ENTITY* b = linkOf(&edge, field::kEdgeEnd);
  if (!a || !b) return false;
  try {
    start = vertexPosition(a);
    end = vertexPosition(b);
  } catch (const ABException&) {
    return false;
  }
  return true;
}

KvGeVector3d edgeDirection(TableRecord& edge) {
  KvGePoint3d a, b;
  return edgeEnds(edge, a, b) ? b - a : KvGeVector3d();
}

bool isElliptical(int32_t kind) {
  return kind == kEllipArc3d || kind == kCircArc3d || kind == kEllipArc2d || kind == kCircArc2d;
}
bool isStraight(int32_t kind) { return kind == kLineSeg3d || kind == kLineSeg2d; }
bool isNurbs(int32_t kind) { return kind == kNurbCurve3d || kind == kNurbCurve2d; }

int32_t curveKindOf(TableRecord& edge) {
  try {
    return edgeCurveKind(edge);
  } catch (const ABException&) {
    return kExternalCurve3d;
  }
}

// The transform of the document's first body; identity when it has none.
KvGeMatrix3d firstBodyMatrix(const File& document) {
  auto* placed =
      tableLinkOfKind(document.firstBody(), field::kBodyTransform, RecordClass::Transform);
  return placed ? scaledMatrix(placed->field(0).more().transform) : KvGeMatrix3d();
}

// A circular arc on the ellipse's own axes, so that its angles keep their meaning.
std::unique_ptr<KvGeCurve3d> circularArcOf(const KvGeEllipArc3d& e) {
  return std::make_unique<KvGeCircArc3d>(e.center(), e.majorAxis().cross(e.minorAxis()),
                                         e.majorAxis(), e.minorRadius(), e.startAng(), e.endAng());
}

// The edge's ellipse placed by the transform: circles come as ellipses of two equal radii.
std::unique_ptr<KvGeEllipArc3d> placedEllipse(TableRecord& edge, const KvGeMatrix3d& transform) {
  std::unique_ptr<KvGeCurve3d> curve = makeEdgeGeCurve(edge, 0);
  if (!curve) return nullptr;
  curve->transformBy(transform);
  // Library curves carry their kind in the implementation; the classes add no data to it.
  if (curve->kind() == kEllipArc3d)
    return std::make_unique<KvGeEllipArc3d>(static_cast<const KvGeEllipArc3d&>(*curve));
  if (curve->kind() == kCircArc3d)
    return std::make_unique<KvGeEllipArc3d>(static_cast<const KvGeCircArc3d&>(*curve));
  return nullptr;
}

}  // namespace

bool File::persistentNameOf(ENTITY& record, int32_t& u, int32_t& w) {
  TableRecord* a = firstNameAttribute(record);
  if (!a) return false;
  namePair(*a, u, w);
  return true;
}

KvResult File::ensurePersistentName(ENTITY* record, std::vector<int32_t>& list) {
  if (!record) return eUnknownHandle;
  // Unsigned throughout: -1 compares as the largest number.
  uint32_t i = list.size() >= 2 ? uint32_t(list[0]) : UINT32_MAX;
  uint32_t j = list.size() >= 2 ? uint32_t(list[1]) : UINT32_MAX;
  KvResult result = eOk;
  if (TableRecord* own = firstNameAttribute(*record)) {
    int32_t u, w;
    namePair(*own, u, w);
    i = uint32_t(u), j = uint32_t(w);
    result = eAlreadyInDb;
  } else {
    for (const auto& r : records_) {
      if (!isNameAttribute(r.get())) continue;
      int32_t u, w;
      namePair(*static_cast<TableRecord*>(r.get()), u, w);
      const uint32_t c = uint32_t(u), d = uint32_t(w);
      if (i < c && c < kFirstNumberBound) i = c;
      if (d >= j && i >= c) {
        if (d >= 100) {
          ++i;
          j = 10;
        } else {
          j = d + 10;
        }
      }
    }
    if (i == UINT32_MAX) i = 1, j = 0;
    makeNameAttribute(*this, *record, int32_t(i), int32_t(j));
  }
  list.push_back(int32_t(i));
  list.push_back(int32_t(j));
  return result;
}

KvResult File::ensurePersistentNameOfSubentity(ENTITY* record, int32_t kind, int32_t,
                                               std::vector<int32_t>& list) {
  if (!record) return eUnknownHandle;
  if (kind != 55) return ensurePersistentName(record, list);
  if (!record->isA(RecordClass::Edge)) return eUnknownHandle;
  TableRecord* coedge = tableLinkOfKind(record, field::kEdgeCoedge, RecordClass::Coedge);
  if (!coedge) return eUnknownHandle;
  TableRecord* partner = tableLinkOfKind(coedge, field::kCoedgePartner, RecordClass::Coedge);
  ENTITY* faces[2] = {
      linkOf(tableLinkOfKind(coedge, field::kCoedgeOwner, RecordClass::Loop), field::kLoopFace),
      partner ? linkOf(tableLinkOfKind(partner, field::kCoedgeOwner, RecordClass::Loop),
                       field::kLoopFace)
              : nullptr};
  int named = 0;
  for (ENTITY* face : faces)
    if (face && face->isA(RecordClass::Face) && ensurePersistentName(face, list) == eAlreadyInDb)
      ++named;
  return named == 2 ? eAlreadyInDb : eUnknownHandle;
}

KvResult File::curveOfEdgeForKind(ENTITY* edge, const KvGeMatrix3d& transform,
                                  std::unique_ptr<KvGeCurve3d>& curve) {
  curve.reset();
  auto* e = dynamic_cast<TableRecord*>(edge);
  if (!e || !e->isA(RecordClass::Edge)) return eInvalidInput;
  const int32_t kind = curveKindOf(*e);
  if (isElliptical(kind)) {
    std::unique_ptr<KvGeEllipArc3d> ellipse = placedEllipse(*e, transform);
    if (!ellipse) return eInvalidStyle;
    if (std::fabs(ellipse->minorRadius() - ellipse->majorRadius()) > 1e-10) {
      // Major radius first, each radius on its own axis: minor then major would stretch the arc
      // along the wrong axis.
      curve = std::make_unique<KvGeEllipArc3d>(
          ellipse->center(), ellipse->majorAxis(), ellipse->minorAxis(), ellipse->majorRadius(),
          ellipse->minorRadius(), ellipse->startAng(), ellipse->endAng());
    } else {
      curve = circularArcOf(*ellipse);
    }
    return eOk;
  }
  if (isStraight(kind)) {
    KvGePoint3d a, b;
    if (!edgeEnds(*e, a, b)) return eInvalidInput;
    curve = std::make_unique<KvGeLineSeg3d>(transform * a, transform * b);
    return eOk;
  }
  return eInvalidStyle;
}

KvResult File::curveOfPersistentPath(const std::vector<int32_t>& path,
                                     std::unique_ptr<KvGeCurve3d>& curve) {
  curve.reset();
  if (path.size() < 4) return eInvalidInput;
  const KvGeMatrix3d transform = firstBodyMatrix(*this);
  const int32_t kind = path[1];
  // A pair is compared only when the path holds it whole: the half pair that ends a path of
  // five names nothing, rather than being read past the end.
  const auto matches = [&](int32_t u, int32_t w, size_t a, size_t b) {
    return b < path.size() && u == path[a] && w == path[b];
  };
  // A rule that reads past the end of the path is the caller's error, not a name that is absent.
  const auto element = [&](size_t at) {
    if (at >= path.size()) throw KvError(eInvalidIndex);
    return path[at];
  };
  TableRecord* edge = nullptr;
  std::vector<TableRecord*> listA, listB;
  bool found = false;
  for (size_t at = 0; at < records_.size() && !found; ++at) {
    ENTITY* record = records_[at].get();
    record->setIndex(int32_t(at));
    if (!isNameAttribute(record)) continue;
    auto* attribute = static_cast<TableRecord*>(record);
    int32_t u, w;
    namePair(*attribute, u, w);
    ENTITY* owner = linkOf(attribute, field::kAttribOwner);
    auto* ownerEdge =
        owner && owner->isA(RecordClass::Edge) ? static_cast<TableRecord*>(owner) : nullptr;
    const bool ownerFace = owner && owner->isA(RecordClass::Face);
    if (kind >= 24 && kind <= 27) {
      const bool byFirstPair = path[2] != 0;
      if (byFirstPair ? matches(u, w, 2, 3) : (u == element(8) && w == element(9)))
        edge = ownerEdge, found = true;
    } else if (kind == 43 || kind == 53) {
      if (matches(u, w, 2, 3) && ownerFace) listA = firstLoopEdges(owner, false);
      found = !listA.empty();
    } else if (kind == 54 || kind == 56 || kind == 58 || kind == 60 || kind == 62 || kind == 64) {
      if (matches(u, w, 2, 3) && ownerEdge) edge = ownerEdge, found = true;
    } else if (kind == 55 || kind == 65) {
      if (matches(u, w, 2, 3) && ownerFace) listA = firstLoopEdges(owner, true);
      if (matches(u, w, 4, 5) && ownerFace) listB = firstLoopEdges(owner, true);
      found = !listA.empty() && !listB.empty();
    } else if (kind == 61) {
      if (matches(u, w, 2, 3)) edge = ownerEdge, found = true;
    }
  }
  if (!found) return eInvalidInput;
  if ((kind >= 24 && kind <= 27) || kind == 43 || kind == 53) {
    // Rule A: an arc on the ellipse's axes or a segment between the edge's ends.
    if (kind == 43 || kind == 53) edge = listA.front();
    if (!edge) return eOk;
    const int32_t curveKind = curveKindOf(*edge);
    if (isElliptical(curveKind)) {
      if (std::unique_ptr<KvGeEllipArc3d> ellipse = placedEllipse(*edge, transform))
        curve = circularArcOf(*ellipse);
    } else if (isStraight(curveKind)) {
      // The segment between the edge's own ends, also where no rule gathered points (the first
      // pair of kinds 24 to 27, kinds 43 and 53): failing a path that named a real straight edge
      // for want of a point list would be a plainly wrong answer.
      return curveOfEdgeForKind(edge, transform, curve);
    }
    return eOk;
  }
  if (kind == 55 || kind == 65) {
    for (TableRecord* e : listB)
      if (std::find(listA.begin(), listA.end(), e) != listA.end())
        return curveOfEdgeForKind(e, transform, curve);
    return eOk;
  }
  // The name of a face under kind 61 designates no edge: the curve lookup itself refuses it.
  if (kind == 61) return curveOfEdgeForKind(edge, transform, curve);
  if (!edge) return eOk;
  KvGePoint3d a, b;
  const bool ends = edgeEnds(*edge, a, b);
  if (kind == 56 || kind == 62) {
    if (ends) curve = std::make_unique<KvGeLineSeg3d>(transform * a, transform * b);
    return eOk;
  }
  if (!ends) return eOk;
  return curveOfEdgeForKind(edge, transform, curve);
}

int32_t propagateEdgeMatches(EdgeMatches& oldToNew, EdgeMatches& newToOld,
                             const std::vector<ENTITY*>& oldSeeds,
                             const std::vector<ENTITY*>& newSeeds) {
  // The two states may hold different counts of edges and faces: an edit changes them, and
  // names must still spread over the part of the solid the edit left alone.
  if (oldSeeds.size() != newSeeds.size()) return 5;
  // A work list of matched pairs whose loops are still to be walked. A pair goes in only when
  // one of its edges was matched just then, and an edge is matched once on each side, so the
  // list takes at most as many pairs as both sides hold edges.
  std::deque<std::pair<ENTITY*, ENTITY*>> pending;
  for (size_t k = 0; k < oldSeeds.size(); ++k)
    pending.emplace_back(oldSeeds[k], newSeeds[k]);
  const auto unmatched = [](EdgeMatches& map, ENTITY* e) {
    auto it = map.find(e);
    return it != map.end() && it->second == nullptr;
  };
  while (!pending.empty()) {
    auto* x = dynamic_cast<TableRecord*>(pending.front().first);
    auto* y = dynamic_cast<TableRecord*>(pending.front().second);
    pending.pop_front();
    if (!x || !y || !x->isA(RecordClass::Edge) || !y->isA(RecordClass::Edge)) return 5;
    // Each old coedge around the edge with the new one whose following edge runs most alike:
    // both loops beside a matched edge are walked, so matches reach past a loop matched before.
    for (TableRecord* f : partnerRing(*x)) {
      TableRecord* g = followingCoedge(*f, false);
      TableRecord* gEdge = g ? tableLinkOfKind(g, field::kCoedgeEdge, RecordClass::Edge) : nullptr;
      KvGePoint3d gStart, gEnd;
      if (!gEdge || !edgeEnds(*gEdge, gStart, gEnd)) continue;
      const KvGeVector3d a = gEnd - gStart;
      TableRecord* bestNew = nullptr;
      double best = std::numeric_limits<double>::max();
      for (TableRecord* l : partnerRing(*y)) {
        TableRecord* h = followingCoedge(*l, false);
        TableRecord* hEdge =
            h ? tableLinkOfKind(h, field::kCoedgeEdge, RecordClass::Edge) : nullptr;
        KvGePoint3d hStart, hEnd;
        if (!hEdge || !edgeEnds(*hEdge, hStart, hEnd)) continue;
        const KvGeVector3d b = hEnd - hStart;
        if (a.length() < 1e-12 || b.length() < 1e-12) continue;
        double angle = a.angleBetween(b);
        if (gStart.distanceTo(hEnd) < gStart.distanceTo(hStart))
          angle = std::fabs(angle - std::numbers::pi);
        if (angle < best) best = angle, bestNew = l;
      }
      if (!bestNew) continue;
      TableRecord* afterNew = followingCoedge(*bestNew, false);
      ENTITY* afterNewEdge = afterNew ? linkOf(afterNew, field::kCoedgeEdge) : nullptr;
      auto matched = oldToNew.find(gEdge);
      const bool againstNew =
          matched != oldToNew.end() && matched->second && matched->second != afterNewEdge;
      // Each side keeps the direction its first coedge's sense gives.
      const bool oldBack = isReversed(*f);
      const bool newBack = isReversed(*bestNew) != againstNew;
      const auto step = [](TableRecord* c, bool back) {
        return tableLinkOfKind(c, back ? field::kCoedgePrevious : field::kCoedgeNext,
                               RecordClass::Coedge);
      };
      std::unordered_set<const ENTITY*> metOld, metNew;
      TableRecord* o = f;
      TableRecord* n = bestNew;
      while (o && n && metOld.insert(o).second) {
        ENTITY* e1 = linkOf(o, field::kCoedgeEdge);
        ENTITY* e2 = linkOf(n, field::kCoedgeEdge);
        if (e1 && e2) {
          bool fresh = false;
          if (unmatched(oldToNew, e1)) oldToNew[e1] = e2, fresh = true;
          if (unmatched(newToOld, e2)) newToOld[e2] = e1, fresh = true;
          if (fresh) pending.emplace_back(e1, e2);
        }
        o = step(o, oldBack);
        // The new loop may be shorter than the old when damaged: it ends where it repeats.
        if (!metNew.insert(n).second) break;
        n = step(n, newBack);
      }
    }
  }
  return 0;
}

void File::transferPersistentNames(const std::vector<ENTITY*>& reference) {
  EdgeMatches oldToNew, newToOld;
  std::vector<TableRecord*> oldEdges, oldFaces, newEdges, newFaces;
  for (ENTITY* r : reference) {
    auto* t = dynamic_cast<TableRecord*>(r);
    if (!t) continue;
    if (t->isA(RecordClass::Edge)) oldEdges.push_back(t), oldToNew[t] = nullptr;
    if (t->isA(RecordClass::Face)) oldFaces.push_back(t), oldToNew[t] = nullptr;
  }
  if (oldEdges.empty() && oldFaces.empty()) return;
  for (const auto& r : records_) {
    auto* t = dynamic_cast<TableRecord*>(r.get());
    if (!t) continue;
    if (t->isA(RecordClass::Edge)) newEdges.push_back(t), newToOld[t] = nullptr;
    if (t->isA(RecordClass::Face)) newFaces.push_back(t), newToOld[t] = nullptr;
  }
  // Matching compares every old edge with every new one: past this bound names are not carried.
  constexpr uint64_t kMaxPairs = uint64_t(1) << 26;
  if (uint64_t(oldEdges.size()) * newEdges.size() > kMaxPairs ||
      uint64_t(oldFaces.size()) * newFaces.size() > kMaxPairs)
    return;
  std::vector<int32_t> oldKinds, newKinds;
  for (TableRecord* e : oldEdges)
    oldKinds.push_back(curveKindOf(*e));
  for (TableRecord* e : newEdges)
    newKinds.push_back(curveKindOf(*e));
  const KvGeTolerance& tol = kvgeDefaultTolerance;
  struct Ends {
    bool ok = false;
    KvGePoint3d a, b;
  };
  std::vector<Ends> oldEnds(oldEdges.size()), newEnds(newEdges.size());
  for (size_t k = 0; k < oldEdges.size(); ++k)
    oldEnds[k].ok = edgeEnds(*oldEdges[k], oldEnds[k].a, oldEnds[k].b);
  for (size_t k = 0; k < newEdges.size(); ++k)
    newEnds[k].ok = edgeEnds(*newEdges[k], newEnds[k].a, newEnds[k].b);
  std::vector<std::unique_ptr<KvGeEllipArc3d>> oldEllipses(oldEdges.size()),
      newEllipses(newEdges.size());
  const KvGeMatrix3d identity;
  for (size_t k = 0; k < oldEdges.size(); ++k)
    if (isElliptical(oldKinds[k])) oldEllipses[k] = placedEllipse(*oldEdges[k], identity);
  for (size_t k = 0; k < newEdges.size(); ++k)
    if (isElliptical(newKinds[k])) newEllipses[k] = placedEllipse(*newEdges[k], identity);

  // Seeds: edges matched by their geometry alone.
  std::vector<ENTITY*> oldSeeds, newSeeds;
  for (size_t x = 0; x < oldEdges.size(); ++x) {
    const int32_t kind = oldKinds[x];
    if (!isStraight(kind) && !isElliptical(kind) && !isNurbs(kind)) continue;
    for (size_t y = 0; y < newEdges.size(); ++y) {
      if (newKinds[y] != kind) continue;
      ENTITY *ox = oldEdges[x], *ny = newEdges[y];
      if (isStraight(kind)) {
        const Ends &p = oldEnds[x], &q = newEnds[y];
        if (!p.ok || !q.ok) continue;
        if (!((p.a.isEqualTo(q.a, tol) && p.b.isEqualTo(q.b, tol)) ||
              (p.a.isEqualTo(q.b, tol) && p.b.isEqualTo(q.a, tol))))
          continue;
        // A later match takes the place of an earlier one, so the seed pair moves with it.
        if (oldToNew[ox] == nullptr) {
          oldSeeds.push_back(ox);
          newSeeds.push_back(ny);
        } else {
          for (size_t s = 0; s < oldSeeds.size(); ++s)
            if (oldSeeds[s] == ox) newSeeds[s] = ny;
        }
        oldToNew[ox] = ny;
        newToOld[ny] = ox;
      } else if (isElliptical(kind)) {
        const KvGeEllipArc3d *p = oldEllipses[x].get(), *q = newEllipses[y].get();
        if (p && q && p->center().isEqualTo(q->center(), tol) &&
            p->minorRadius() == q->minorRadius() && p->startAng() == q->startAng() &&
            p->endAng() == q->endAng()) {
          oldToNew[ox] = ny;
          newToOld[ny] = ox;
          break;
        }
      } else {
        oldToNew[ox] = ny;
        newToOld[ny] = ox;
      }
    }
  }
  propagateEdgeMatches(oldToNew, newToOld, oldSeeds, newSeeds);

  // Edges still unmatched: a straight one takes the unmatched new edge sharing an end that runs
  // most alike; an elliptical one the first on the same centre or of the same shape.
  for (size_t x = 0; x < oldEdges.size(); ++x) {
    ENTITY* ox = oldEdges[x];
    if (oldToNew[ox]) continue;
    const int32_t kind = oldKinds[x];
    ENTITY* choice = nullptr;
    double best = std::numeric_limits<double>::max();
    for (size_t y = 0; y < newEdges.size(); ++y) {
      ENTITY* ny = newEdges[y];
      if (newToOld[ny] || newKinds[y] != kind) continue;
      if (isStraight(kind)) {
        const Ends &p = oldEnds[x], &q = newEnds[y];
        if (!p.ok || !q.ok) continue;
        if (!(p.a.isEqualTo(q.a, tol) || p.a.isEqualTo(q.b, tol) || p.b.isEqualTo(q.a, tol) ||
              p.b.isEqualTo(q.b, tol)))
          continue;
        const KvGeVector3d u = p.b - p.a, v = q.b - q.a;
        if (u.length() < 1e-12 || v.length() < 1e-12) continue;
        const double angle = v.angleBetween(u);
        if (angle < best) best = angle, choice = ny;
      } else if (isElliptical(kind)) {
        const KvGeEllipArc3d *p = oldEllipses[x].get(), *q = newEllipses[y].get();
        if (!p || !q) continue;
        const bool sameShape = p->minorRadius() == q->minorRadius() &&
                               p->startAng() == q->startAng() && p->endAng() == q->endAng();
        const bool sameCentre = p->center().isEqualTo(q->center(), tol);
        if ((sameCentre && !sameShape) || (!sameCentre && sameShape)) {
          choice = ny;
          break;
        }
      }
    }
    if (choice) {
      oldToNew[ox] = choice;
      newToOld[choice] = ox;
    }
  }

  // Faces: the first unmatched new face whose first loop holds two of the old face's matched
  // edges.
  for (TableRecord* f : oldFaces) {
    std::vector<ENTITY*> mapped;
    for (TableRecord* e : firstLoopEdges(f, false))
      if (ENTITY* m = oldToNew[e]) mapped.push_back(m);
    if (mapped.size() < 2) continue;
    for (TableRecord* g : newFaces) {
      if (newToOld[g]) continue;
      const std::vector<TableRecord*> edges = firstLoopEdges(g, false);
      int shared = 0;
      for (ENTITY* m : mapped)
        if (std::find(edges.begin(), edges.end(), m) != edges.end()) ++shared;
      if (shared >= 2) {
        oldToNew[f] = g;
        newToOld[g] = f;
        break;
      }
    }
  }

  // Each matched face and edge takes its old name.
  for (ENTITY* r : reference) {
    if (!isNameAttribute(r)) continue;
    auto* attribute = static_cast<TableRecord*>(const_cast<ENTITY*>(r));
    ENTITY* owner = linkOf(attribute, field::kAttribOwner);
    auto it = owner ? oldToNew.find(owner) : oldToNew.end();
    if (it == oldToNew.end() || !it->second || it->second->index() < 1) continue;
    // A record named already keeps its name alone: the first name in a chain is the one every
    // lookup finds, so a second would only add a record.
    if (firstNameAttribute(*it->second)) continue;
    int32_t a, u, w;
    nameTriple(*attribute, a, u, w);
    makeNameAttribute(*this, *it->second, u, w, a);
  }
}

}  // namespace ACIS
