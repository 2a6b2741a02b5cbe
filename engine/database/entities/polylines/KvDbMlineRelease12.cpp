// The multiline in a Release 12 save, which has no multiline: an insert of an anonymous block
// holding what the multiline shows as lines and arcs, each element in its colour and linetype.
// The fill is not part of it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbLine.h"
#include "KvDbMline.h"
#include "KvDbMlineImpl.h"
#include "KvDbMlineStyle.h"
#include "KvDbMlineStyleImpl.h"
#include "KvDbSaveReplacement.h"
#include "KvGeMatrix3d.h"

namespace {

constexpr double kTol = 1e-10;

struct Element {
  KvCmColor color;
  KvDbObjectId linetype;
};

class Pieces {
 public:
  explicit Pieces(const KvGeVector3d& normal) : normal_(normal) {}

  void line(const KvGePoint3d& from, const KvGePoint3d& to, const Element& element) {
    if (from.isEqualTo(to)) return;
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(from);
    line->putEndPoint(to);
    style(*line, element);
    entities.push_back(KvDbEntityPtr(line.get()));
  }

  // Half a turn from one element point to the other, round the side the tip points to.
  void arc(const KvGePoint3d& a, const KvGePoint3d& b, const KvGeVector3d& tip,
           const Element& element) {
    const KvGePoint3d centre = a + (b - a) * 0.5;
    const double radius = a.distanceTo(b) * 0.5;
    if (!(radius > kTol)) return;
    const KvGeVector3d xAxis = KvGeMatrix3d::ocsToWcsMatrix(normal_).axisX();
    const double angleA = xAxis.angleAroundReference(a - centre, normal_);
    const double angleB = xAxis.angleAroundReference(b - centre, normal_);
    const double angleTip = xAxis.angleAroundReference(tip, normal_);
    const auto sweepFrom = [](double from, double to) {
      const double turn = 6.283185307179586;
      double d = to - from;
      while (d < 0.0)
        d += turn;
      return d;
    };
    const bool fromA = sweepFrom(angleA, angleTip) <= sweepFrom(angleA, angleB);
    const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
    arc->putNormal(normal_);
    arc->putCenter(centre);
    arc->putRadius(radius);
    arc->putStartAngle(fromA ? angleA : angleB);
    arc->putEndAngle(fromA ? angleB : angleA);
    style(*arc, element);
    entities.push_back(KvDbEntityPtr(arc.get()));
  }

  std::vector<KvDbEntityPtr> entities;

 private:
  static void style(KvDbEntity& entity, const Element& element) {
    entity.setColorValue(element.color);
    if (!element.linetype.isNull()) entity.putLinetypeId(element.linetype);
  }

  KvGeVector3d normal_;
};

KvGePoint3d elementPoint(const KvDbMlineVertex& vertex, size_t line) {
  const std::vector<double>& p = vertex.lines[line].segmentParameters;
  return vertex.position + vertex.miter * (p.empty() ? 0.0 : p[0]);
}

// The element lines with their dashes: each record's first parameter places the element on the
// miter, the others alternately start and stop it along the segment.
void addElementLines(const KvDbMlineImpl& impl, const std::vector<Element>& elements,
                     Pieces& pieces) {
  const bool closed = (impl.flags_ & KvDbMline::kClosed) != 0;
  for (size_t j = 0; j < elements.size(); ++j) {
    std::vector<KvGePoint3d> current;
    bool penUp = false;
    auto finish = [&] {
      for (size_t i = 1; i < current.size(); ++i)
        pieces.line(current[i - 1], current[i], elements[j]);
      current.clear();
    };
    for (const KvDbMlineVertex& vertex : impl.vertices_) {
      if (j >= vertex.lines.size()) continue;
      const std::vector<double>& p = vertex.lines[j].segmentParameters;
      if (p.empty()) continue;
      const KvGePoint3d start = elementPoint(vertex, j);
      if (p.size() == 1) {
        if (!penUp && !current.empty()) {
          current.push_back(start);
          finish();
        }
        continue;
      }
      if (std::abs(p[1]) > kTol && !penUp && !current.empty()) {
        current.push_back(start);
        finish();
      }
      for (size_t k = 1; k < p.size(); ++k) {
        current.push_back(start + vertex.direction * p[k]);
        if (k % 2 == 0) finish();
      }
      penUp = p.size() % 2 == 1;
    }
    if (closed && !current.empty() && !impl.vertices_.empty() &&
        j < impl.vertices_.front().lines.size())
      current.push_back(elementPoint(impl.vertices_.front(), j));
    finish();
  }
}

}  // namespace

void KvDbMline::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                                   KvSmartPtr<KvDbObject>& replacement,
                                   KvDbObjectId& replacementId, bool& keepData) const {
  KvDbEntity::replacementForSave(version, maintenanceRelease, replacement, replacementId,
                                 keepData);
  if (version > KvDb::kDwgAC1009) return;
  const KvDbMlineImpl* impl = mlineImpl();
  const KvSmartPtr<KvDbMlineStyle> style = impl->openStyle();
  if (!style || impl->vertices_.empty()) return;
  std::vector<Element> elements(size_t(style->elementCount()));
  for (size_t i = 0; i < elements.size(); ++i) {
    double offset = 0.0;
    style->fetchElement(int32_t(i), offset, elements[i].color, elements[i].linetype);
  }
  if (elements.empty()) return;
  Pieces pieces(impl->normal_);
  const uint16_t styleFlags = style->fetchFlags();
  const bool closed = (impl->flags_ & kClosed) != 0;
  const bool joints = (styleFlags & KvDbMlineStyleImpl::kShowJoints) != 0;
  const bool startCaps = !(impl->flags_ & kSuppressStartCaps);
  const bool endCaps = !(impl->flags_ & kSuppressEndCaps);
  const bool startSquare = closed ? joints : (styleFlags & KvDbMlineStyleImpl::kStartSquareCap) != 0;
  const bool endSquare = closed ? joints : (styleFlags & KvDbMlineStyleImpl::kEndSquareCap) != 0;
  const size_t n = impl->vertices_.size();

  // Joint and square cap lines across the elements at a vertex.
  for (size_t v = 0; v < n; ++v) {
    const KvDbMlineVertex& vertex = impl->vertices_[v];
    const bool first = v == 0, last = v + 1 == n;
    const bool drawn = (joints && !first && !last) || (first && startSquare && startCaps) ||
                       (last && endSquare && endCaps);
    if (!drawn || vertex.lines.size() < 2) continue;
    const size_t back = vertex.lines.size() - 1;
    const KvGePoint3d s = elementPoint(vertex, 0);
    const KvGePoint3d t = elementPoint(vertex, back);
    const Element& e0 = elements.front();
    const Element& e1 = elements[std::min(back, elements.size() - 1)];
    if (e0.color == e1.color && e0.linetype == e1.linetype) {
      pieces.line(s, t, e0);
    } else {
      const KvGePoint3d q = s + (t - s) * 0.5;
      pieces.line(s, q, e0);
      pieces.line(t, q, e1);
    }
  }

  // Round caps and inner arcs at the open ends.
  if (!closed) {
    const size_t lines = std::min(elements.size(), impl->vertices_.front().lines.size());
    auto caps = [&](const KvDbMlineVertex& vertex, const KvGeVector3d& tip, bool round,
                    bool inner) {
      const size_t count = std::min(lines, vertex.lines.size());
      if (count < 2) return;
      for (size_t k = round ? 0 : 1; k < count - 1 - k; ++k) {
        if (k >= 1 && !inner) break;
        if (k == 0 && !round) continue;
        if (k >= 1 && count < 4) break;
        pieces.arc(elementPoint(vertex, k), elementPoint(vertex, count - 1 - k), tip, elements[k]);
      }
    };
    const bool startRound = (styleFlags & KvDbMlineStyleImpl::kStartRoundCap) != 0;
    const bool startInner = (styleFlags & KvDbMlineStyleImpl::kStartInnerArcs) != 0;
    const bool endRound = (styleFlags & KvDbMlineStyleImpl::kEndRoundCap) != 0;
    const bool endInner = (styleFlags & KvDbMlineStyleImpl::kEndInnerArcs) != 0;
    if (startCaps) caps(impl->vertices_.front(), -impl->vertices_.front().direction, startRound, startInner);
    if (endCaps) caps(impl->vertices_.back(), impl->vertices_.back().direction, endRound, endInner);
  }

  addElementLines(*impl, elements, pieces);
  const KvSmartPtr<KvDbBlockReference> insert = kvdbInsertOfNewBlock(*this, pieces.entities);
  if (!insert) return;
  replacement = KvSmartPtr<KvDbObject>(insert.get());
  keepData = false;
}
