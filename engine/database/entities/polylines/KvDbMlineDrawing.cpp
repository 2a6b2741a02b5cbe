// How a multiline draws: its element lines with their dashes, the fill between the outermost
// elements, joint lines and square caps, round caps and inner arcs at open ends, each in its
// element's colour and linetype and with a selection marker of its own. The explode draws the
// same through the explode engine, which is also what a Release 12 save holds in its place.
#include <algorithm>
#include <cmath>
#include <vector>

#include "KvDbExplodeToBlockForSave.h"
#include "KvDbMline.h"
#include "KvDbMlineImpl.h"
#include "KvDbMlineStyle.h"
#include "KvDbMlineStyleImpl.h"
#include "KvDbSubentPath.h"
#include "KvGiCommonDraw.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTol = 1e-10;
// The multiline flag that switches joints and caps off in its explode.
constexpr uint16_t kNoJointsOrCapsInExplode = 0x8000;
constexpr int32_t kExtentsKind = 7;
constexpr intptr_t kFillMarker = -48;
constexpr intptr_t kJointMarkerBase = 33;
constexpr intptr_t kStartArcMarkerBase = -1;
constexpr intptr_t kEndArcMarkerBase = -32;
constexpr int32_t kFaceKind = 1;
constexpr int32_t kEdgeKind = 2;

double firstParameter(const KvDbMlineVertex& vertex, size_t line) {
  if (line >= vertex.lines.size()) return 0.0;
  const std::vector<double>& p = vertex.lines[line].segmentParameters;
  return p.empty() ? 0.0 : p[0];
}

KvGePoint3d elementPoint(const KvDbMlineVertex& vertex, size_t line) {
  return vertex.position + vertex.miter * firstParameter(vertex, line);
}

// The element points of the first and last line records of the vertex.
KvGePoint3d firstPoint(const KvDbMlineVertex& vertex) { return elementPoint(vertex, 0); }
KvGePoint3d lastPoint(const KvDbMlineVertex& vertex) {
  return elementPoint(vertex, vertex.lines.empty() ? 0 : vertex.lines.size() - 1);
}

const std::vector<double>* recordOf(const KvDbMlineVertex& vertex, bool last) {
  if (vertex.lines.empty()) return nullptr;
  return &vertex.lines[last ? vertex.lines.size() - 1 : 0].segmentParameters;
}

struct Element {
  double offset = 0.0;
  KvCmColor color;
  KvDbObjectId linetype;
};

bool sameLook(const Element& a, const Element& b) {
  return a.color == b.color && a.linetype == b.linetype;
}

// One polyline of an element; the element's first also sets its colour, linetype and marker.
// The explode wants every segment as an entity of its own.
void drawElementPolyline(KvGiSubEntityTraits& traits, const std::vector<KvGePoint3d>& points,
                         KvGiWorldGeometry& geometry, const Element& element,
                         const KvGeVector3d& normal, bool explode, bool first, intptr_t marker) {
  if (points.empty()) return;
  if (first) {
    traits.assignTrueColor(element.color.entityColor());
    if (!element.linetype.isNull()) traits.assignLineType(element.linetype.stub());
    traits.assignSelectionMarker(marker);
  }
  if (!explode) {
    geometry.emitPolyline(int32_t(points.size()), points.data(), &normal, -1);
    return;
  }
  for (size_t i = 1; i < points.size(); ++i)
    geometry.emitPolyline(2, &points[i - 1], &normal, -1);
}

// The record pair of a cap: the outermost with round caps, else the next pair in when inner
// arcs are asked for and there are at least four records. False for no pair.
bool capPair(bool round, bool inner, size_t records, size_t& first) {
  if (round) {
    first = 0;
    return records >= 2;
  }
  first = 1;
  return inner && records >= 4;
}

void capArcs(KvGiWorldGeometry& geometry, KvGiSubEntityTraits& traits,
             const std::vector<Element>& elements, bool round, bool inner,
             const KvDbMlineVertex& vertex, const KvGeVector3d& axis, const KvGeVector3d& tip,
             double angle, double scale, intptr_t markerBase) {
  const size_t n = std::min(vertex.lines.size(), elements.size());
  size_t k = 0;
  if (!capPair(round, inner, n, k)) return;
  for (; k < n - 1 - k; ++k) {
    const size_t other = n - 1 - k;
    const double a = firstParameter(vertex, k), b = firstParameter(vertex, other);
    const KvGePoint3d centre = vertex.position + vertex.miter * ((a + b) / 2.0);
    const double radius = std::abs(a - b) / 2.0;
    traits.assignSelectionMarker(markerBase - intptr_t(k));
    traits.assignTrueColor(elements[k].color.entityColor());
    if (sameLook(elements[k], elements[other])) {
      KvGeVector3d start = tip;
      start.turnBy(angle, axis);
      geometry.emitArc(centre, radius, -axis, start, kPi, 0);
    } else if (scale >= 0.0) {
      geometry.emitArc(centre, radius, -axis, tip, kPi - angle, 0);
      traits.assignTrueColor(elements[other].color.entityColor());
      geometry.emitArc(centre, radius, axis, tip, angle, 0);
    } else {
      geometry.emitArc(centre, radius, axis, tip, angle, 0);
      traits.assignTrueColor(elements[other].color.entityColor());
      geometry.emitArc(centre, radius, -axis, tip, kPi - angle, 0);
    }
    if (!inner) break;
  }
}

void fillCap(KvGiWorldGeometry& geometry, bool round, bool inner, const KvDbMlineVertex& vertex,
             const KvGeVector3d& normal, double angle) {
  size_t k = 0;
  if (!capPair(round, inner, vertex.lines.size(), k)) return;
  const size_t other = vertex.lines.size() - 1 - k;
  const double a = firstParameter(vertex, k), b = firstParameter(vertex, other);
  KvGeVector3d start = vertex.direction;
  start.turnBy(angle, normal);
  geometry.emitArc(vertex.position + vertex.miter * ((a + b) / 2.0), std::abs(a - b) / 2.0, normal,
                   start, kPi, 1);
}

// The element's dashes: the pen state and the point lists of one line record along the chain.
struct Accumulator {
  std::vector<KvGePoint3d> current;
  std::vector<std::vector<KvGePoint3d>> finished;
  bool penUp = false;
  void finish() {
    if (current.empty()) return;
    finished.push_back(std::move(current));
    current.clear();
  }
};

void accumulate(const KvDbMlineVertex& vertex, std::vector<Accumulator>& lines) {
  for (size_t j = 0; j < vertex.lines.size() && j < lines.size(); ++j) {
    Accumulator& line = lines[j];
    const std::vector<double>& p = vertex.lines[j].segmentParameters;
    if (p.empty()) continue;
    const KvGePoint3d start = elementPoint(vertex, j);
    if (p.size() == 1) {
      if (!line.penUp && !line.current.empty()) {
        line.current.push_back(start);
        line.finish();
      }
      continue;
    }
    if (std::abs(p[1]) > kTol && !line.penUp && !line.current.empty()) {
      line.current.push_back(start);
      line.finish();
    }
    for (size_t k = 1; k < p.size(); ++k) {
      line.current.push_back(start + vertex.direction * p[k]);
      if (k % 2 == 0) line.finish();
    }
    line.penUp = p.size() % 2 == 1;
  }
}

// Where the fill ends at an open multiline's last vertex, on its first or last element: moved
// along the direction by a dash at the vertex, else at the end of the previous segment's last
// dash.
KvGePoint3d fillEnd(const std::vector<KvDbMlineVertex>& vertices, bool last) {
  const KvDbMlineVertex& end = vertices.back();
  KvGePoint3d point = last ? lastPoint(end) : firstPoint(end);
  const std::vector<double>* record = recordOf(end, last);
  if (record && record->size() >= 2) return point + end.direction * record->back();
  if (vertices.size() < 2) return point;
  const KvDbMlineVertex& previous = vertices[vertices.size() - 2];
  const std::vector<double>* before = recordOf(previous, last);
  if (before && before->size() > 1 && before->size() % 2 == 1)
    point =
        previous.position + previous.miter * before->front() + previous.direction * before->back();
  return point;
}

}  // namespace

bool KvDbMline::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  KvDbMlineImpl* impl = mlineImpl();
  if (impl->vertices_.empty()) return true;
  const KvSmartPtr<KvDbMlineStyle> style = impl->openStyle();
  if (!style) return true;
  const int32_t elementCount = style->elementCount();
  if (elementCount != int32_t(impl->lineCount_)) {
    // A style edited since the multiline was made: the multiline takes its element count.
    impl->lineCount_ = uint8_t(std::clamp(elementCount, 0, 255));
    impl->justificationOffset_ = KvDbMlineImpl::kNotComputed;
    impl->recompute();
  }
  std::vector<Element> elements(size_t(std::max(elementCount, 0)));
  for (size_t i = 0; i < elements.size(); ++i)
    style->fetchElement(int32_t(i), elements[i].offset, elements[i].color, elements[i].linetype);

  KvGiWorldGeometry& geometry = worldDraw->worldGeometry();
  KvGiSubEntityTraits& traits = worldDraw->traits();
  const std::vector<KvDbMlineVertex>& vertices = impl->vertices_;
  const KvGeVector3d normal = impl->normal_;
  const size_t n = elements.size();
  const uint16_t styleFlags = style->fetchFlags();
  const bool closed = (impl->flags_ & kClosed) != 0;
  bool suppressStart = (impl->flags_ & kSuppressStartCaps) != 0;
  bool suppressEnd = (impl->flags_ & kSuppressEndCaps) != 0;
  bool joints = (styleFlags & KvDbMlineStyleImpl::kShowJoints) != 0;
  bool startSquare = (styleFlags & KvDbMlineStyleImpl::kStartSquareCap) != 0;
  bool endSquare = (styleFlags & KvDbMlineStyleImpl::kEndSquareCap) != 0;
  const bool startInner = (styleFlags & KvDbMlineStyleImpl::kStartInnerArcs) != 0;
  const bool startRound = (styleFlags & KvDbMlineStyleImpl::kStartRoundCap) != 0;
  const bool endInner = (styleFlags & KvDbMlineStyleImpl::kEndInnerArcs) != 0;
  const bool endRound = (styleFlags & KvDbMlineStyleImpl::kEndRoundCap) != 0;
  const bool fillOn = (styleFlags & KvDbMlineStyleImpl::kFillOn) != 0;
  const double startAngle = style->fetchStartAngle();
  const double endAngle = style->fetchEndAngle();

  const bool explode = worldDraw->regenKind() == KvGiDrawObjectForExplode::kExplodeKind;
  bool jointsOff = false;
  if (explode) {
    if (impl->flags_ & kNoJointsOrCapsInExplode) {
      jointsOff = true;
      suppressStart = suppressEnd = true;
    }
    traits.assignFillType(2);
  } else {
    const bool extentsLine = worldDraw->regenKind() == kExtentsKind && vertices.size() == 1;
    if ((fillOn && n > 1) || extentsLine) {
      traits.assignFillType(1);
      traits.assignTrueColor(style->fetchFillColor().entityColor());
      traits.assignSelectionMarker(kFillMarker);
      const KvDbMlineVertex& v0 = vertices.front();
      KvGePoint3d a = firstPoint(v0), b = lastPoint(v0);
      if (!closed) {
        const std::vector<double>* first = recordOf(v0, false);
        const std::vector<double>* last = recordOf(v0, true);
        if (first && first->size() > 1) a += v0.direction * std::min((*first)[1], first->back());
        if (last && last->size() > 1) b += v0.direction * std::min((*last)[1], last->back());
      }
      if (vertices.size() == 1) {
        if (extentsLine) {
          const KvGePoint3d line[2] = {a, b};
          geometry.emitPolyline(2, line, nullptr, -1);
        }
      } else {
        auto polygon = [&](const KvGePoint3d& p, const KvGePoint3d& q, const KvGePoint3d& r,
                           const KvGePoint3d& s) {
          const KvGePoint3d corners[4] = {p, q, r, s};
          geometry.emitPolygon(4, corners);
        };
        for (size_t v = 1; v + 1 < vertices.size(); ++v) {
          const KvGePoint3d f = firstPoint(vertices[v]), l = lastPoint(vertices[v]);
          polygon(a, f, l, b);
          a = f;
          b = l;
        }
        const KvDbMlineVertex& end = vertices.back();
        if (closed) {
          polygon(a, firstPoint(end), lastPoint(end), b);
          polygon(firstPoint(end), firstPoint(v0), lastPoint(v0), lastPoint(end));
        } else {
          polygon(a, fillEnd(vertices, false), fillEnd(vertices, true), b);
          if (!suppressStart && (startRound || (startInner && n > 3))) {
            traits.assignSelectionMarker(kFillMarker);
            fillCap(geometry, startRound, startInner, v0, normal, startAngle);
          }
          if (!suppressEnd && (endRound || (endInner && n > 3))) {
            traits.assignSelectionMarker(kFillMarker);
            fillCap(geometry, endRound, endInner, end, normal, endAngle + kPi);
          }
        }
      }
    } else {
      traits.assignFillType(2);
    }
  }

  if (!closed) {
    if (!suppressStart && ((startRound && n > 1) || (startInner && n > 3)))
      capArcs(geometry, traits, elements, startRound, startInner, vertices.front(), normal,
              -vertices.front().direction, startAngle, impl->scale_, kStartArcMarkerBase);
    if (!suppressEnd && ((endRound && n > 1) || (endInner && n > 3)))
      capArcs(geometry, traits, elements, endRound, endInner, vertices.back(), -normal,
              vertices.back().direction, kPi - endAngle, impl->scale_, kEndArcMarkerBase);
  } else {
    startSquare = endSquare = joints;
  }
  if (jointsOff) joints = false;

  size_t records = 0;
  for (const KvDbMlineVertex& vertex : vertices)
    records = std::max(records, vertex.lines.size());
  std::vector<Accumulator> lines(records);
  for (size_t v = 0; v < vertices.size(); ++v) {
    const KvDbMlineVertex& vertex = vertices[v];
    const bool first = v == 0, last = v + 1 == vertices.size();
    const bool joint = (joints && !first && !last) || (first && startSquare && !suppressStart) ||
                       (last && endSquare && !suppressEnd);
    if (joint && !vertex.lines.empty() && !elements.empty()) {
      traits.assignSelectionMarker(kJointMarkerBase + intptr_t(v));
      const size_t back = vertex.lines.size() - 1;
      const Element& e0 = elements.front();
      const Element& e1 = elements[std::min(back, n - 1)];
      const KvGePoint3d s = firstPoint(vertex), t = lastPoint(vertex);
      traits.assignTrueColor(e0.color.entityColor());
      if (sameLook(e0, e1)) {
        const KvGePoint3d line[2] = {s, t};
        geometry.emitPolyline(2, line, &normal, -1);
      } else {
        const KvGePoint3d q =
            vertex.position +
            vertex.miter * ((firstParameter(vertex, 0) + firstParameter(vertex, back)) / 2.0);
        const KvGePoint3d toFirst[2] = {s, q};
        geometry.emitPolyline(2, toFirst, &normal, -1);
        traits.assignTrueColor(e1.color.entityColor());
        const KvGePoint3d toLast[2] = {t, q};
        geometry.emitPolyline(2, toLast, &normal, -1);
      }
    }
    accumulate(vertex, lines);
  }

  for (size_t i = 0; i < n && i < lines.size(); ++i) {
    Accumulator& line = lines[i];
    bool firstOfElement = true;
    for (const std::vector<KvGePoint3d>& points : line.finished) {
      drawElementPolyline(traits, points, geometry, elements[i], normal, explode, firstOfElement,
                          intptr_t(i) + 1);
      firstOfElement = false;
    }
    if (line.current.empty()) continue;
    if (closed) line.current.push_back(elementPoint(vertices.front(), i));
    drawElementPolyline(traits, line.current, geometry, elements[i], normal, explode,
                        firstOfElement, intptr_t(i) + 1);
  }
  return true;
}

KvResult KvDbMline::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  KvGiDrawObjectForExplode engine;
  return engine.collectEntities(this, pieces);
}

KvResult KvDbMline::explodeThroughGraphics(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  KvGiDrawObjectForExplode engine;
  engine.setRegenKind(KvGiDrawObjectForExplode::kGeometryKind);
  return engine.collectEntities(this, pieces);
}

bool KvDbMline::isValidSelectionMarker(intptr_t marker) const {
  const std::vector<KvDbMlineVertex>& vertices = mlineImpl()->vertices_;
  if (vertices.empty()) return false;
  const intptr_t d =
      intptr_t(std::max(vertices.back().lines.size(), vertices.front().lines.size()));
  const intptr_t h = d / 2;
  if (d > 1 && marker >= -h - 31 && marker <= -32) return true;
  if (d > 1 && marker >= -h && marker <= -1) return true;
  if (d > 0 && marker >= 1 && marker <= d) return true;
  return marker >= kJointMarkerBase && marker <= intptr_t(vertices.size()) + kJointMarkerBase;
}

KvResult KvDbMline::subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d&,
                                               const KvGeMatrix3d&,
                                               KvArray<KvDbFullSubentPath>& paths,
                                               const KvArray<KvDbObjectId>*) const {
  requireOpenForRead();
  KvDbFullSubentPath path;
  path.objectIds.pushBack(id());
  path.subentId.type = type;
  if (type == kFaceKind) {
    if (marker != kFillMarker) return eInvalidInput;
    path.subentId.index = 1;
  } else if (type == kEdgeKind) {
    if (!isValidSelectionMarker(marker)) return eInvalidIndex;
    path.subentId.index = marker - kFillMarker;
  } else {
    return eWrongSubentityType;
  }
  paths.pushBack(path);
  return eOk;
}

KvResult KvDbMline::markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                               KvArray<intptr_t>& markers) const {
  requireOpenForRead();
  const KvDbSubentId& part = path.subentId;
  if (part.type == kFaceKind) {
    if (part.index != 1) return eInvalidInput;
    markers.pushBack(kFillMarker);
    return eOk;
  }
  if (part.type == kEdgeKind) {
    const intptr_t marker = part.index + kFillMarker;
    if (!isValidSelectionMarker(marker)) return eInvalidInput;
    markers.pushBack(marker);
    return eOk;
  }
  return eWrongSubentityType;
}

void KvDbMline::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                                   KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                                   bool& keepData) const {
  KvDbEntity::replacementForSave(version, maintenanceRelease, replacement, replacementId, keepData);
  kvdbRelease12ReplacementForSave(*this, version, replacement, keepData);
}
