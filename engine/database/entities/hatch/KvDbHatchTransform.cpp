// A hatch carried through a 3d matrix: the new plane, the 2d matrix T of old plane coordinates
// to new ones, and T applied to everything the hatch keeps in 2d, its scale and view
// representations too. A mirror mirrors the pattern only while MIRRHATCH is on.
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "KvDbDatabase.h"
#include "KvDbEvalWatcherPE.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbObjectContextDataManager.h"
#include "KvError.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"

namespace {

constexpr double kBulgeIsStraight = 1e-10;

KvGeMatrix2d planePart(const KvGeMatrix3d& p) {
  KvGeMatrix2d t;
  t.entry[0][0] = p.entry[0][0];
  t.entry[0][1] = p.entry[0][1];
  t.entry[0][2] = p.entry[0][3];
  t.entry[1][0] = p.entry[1][0];
  t.entry[1][1] = p.entry[1][1];
  t.entry[1][2] = p.entry[1][3];
  return t;
}

double scaleOf(const KvGeMatrix2d& t) {
  return KvGeMatrix2d::transformVector(t, KvGeVector2d(1.0, 0.0)).length();
}

bool reflects(const KvGeMatrix2d& t) {
  return t.entry[0][0] * t.entry[1][1] - t.entry[0][1] * t.entry[1][0] < 0.0;
}

double transformAngle(const KvGeMatrix2d& t, double angle) {
  return KvGeMatrix2d::transformVector(t, KvGeVector2d(std::cos(angle), std::sin(angle)))
      .polarAngle();
}

KvGeVector2d leftNormal(const KvGeVector2d& v) { return KvGeVector2d(-v.y, v.x); }

// A circular arc as the equal elliptic arc: a clockwise arc measures its angles clockwise from
// the x axis, as a clockwise ellipse measures its parameters from its major axis.
void circleToEllipse(KvDbHatchEdge& e) {
  e.kind = KvDbHatchEdge::kEllipArc;
  e.majorAxis = KvGeVector2d(e.radius, 0.0);
  e.ratio = 1.0;
  e.radius = 0.0;
}

// An elliptic arc under any affine matrix. The arc runs through c + A cos t + B sin t, with A
// the image of the major axis and B that of the (signed) minor axis; its new major axis lies at
// the parameter where that curve is farthest from its centre, and the parameters shift by it.
void transformEllipse(KvDbHatchEdge& e, const KvGeMatrix2d& t) {
  const double sense = e.counterClockwise ? 1.0 : -1.0;
  const KvGeVector2d minor = leftNormal(e.majorAxis) * (e.ratio * sense);
  const KvGeVector2d a = KvGeMatrix2d::transformVector(t, e.majorAxis);
  const KvGeVector2d b = KvGeMatrix2d::transformVector(t, minor);
  const double shift =
      0.5 * std::atan2(2.0 * a.dotProduct(b), a.dotProduct(a) - b.dotProduct(b));
  const KvGeVector2d major = a * std::cos(shift) + b * std::sin(shift);
  const KvGeVector2d other = b * std::cos(shift) - a * std::sin(shift);
  e.center.applyMatrix(t);
  const double length = major.length();
  // A matrix that flattens the arc to a segment leaves nothing to measure.
  if (length <= 1e-300) return;
  e.majorAxis = major;
  e.ratio = other.length() / length;
  e.counterClockwise = major.crossProduct(other) >= 0.0;
  e.startAngle -= shift;
  e.endAngle -= shift;
}

// An edge under the matrix; a circular arc must meet a uniform scaling (the loop turns it into
// an elliptic arc otherwise).
void transformEdge(KvDbHatchEdge& e, const KvGeMatrix2d& t) {
  switch (e.kind) {
    case KvDbHatchEdge::kLine:
      e.start.applyMatrix(t);
      e.end.applyMatrix(t);
      break;
    case KvDbHatchEdge::kCircArc: {
      const double sweep = e.endAngle - e.startAngle;
      const double direction = e.counterClockwise ? e.startAngle : -e.startAngle;
      const double moved = transformAngle(t, direction);
      e.center.applyMatrix(t);
      e.radius *= scaleOf(t);
      if (reflects(t)) e.counterClockwise = !e.counterClockwise;
      e.startAngle = e.counterClockwise ? moved : -moved;
      e.endAngle = e.startAngle + sweep;
      break;
    }
    case KvDbHatchEdge::kEllipArc:
      transformEllipse(e, t);
      break;
    case KvDbHatchEdge::kSpline:
      for (KvGePoint2d* p = e.controlPoints.beginWritable(); p != e.controlPoints.endWritable();
           ++p)
        p->applyMatrix(t);
      for (KvGePoint2d* p = e.fitPoints.beginWritable(); p != e.fitPoints.endWritable(); ++p)
        p->applyMatrix(t);
      e.startTangent = KvGeMatrix2d::transformVector(t, e.startTangent);
      e.endTangent = KvGeMatrix2d::transformVector(t, e.endTangent);
      break;
  }
}

// The edge from one vertex of a chain to the next: a line, or the circular arc of the bulge
// (the tangent of a quarter of the included angle, positive counter-clockwise).
KvDbHatchEdge chainEdge(const KvGePoint2d& from, const KvGePoint2d& to, double bulge) {
  if (std::fabs(bulge) < kBulgeIsStraight) return KvDbHatchEdge::line(from, to);
  const KvGeVector2d chord = to - from;
  const double length = chord.length();
  if (length <= 1e-300) return KvDbHatchEdge::line(from, to);
  const double included = 4.0 * std::atan(bulge);
  const double radius = std::fabs(0.5 * length / std::sin(0.5 * included));
  const double toCentre = 0.5 * length / std::tan(0.5 * included);
  const KvGePoint2d centre = from + chord * 0.5 + leftNormal(chord) * (toCentre / length);
  const double start = (from - centre).polarAngle();
  // A clockwise arc counts its angles clockwise.
  if (bulge > 0.0) return KvDbHatchEdge::arc(centre, radius, start, start + included, true);
  return KvDbHatchEdge::arc(centre, radius, -start, -start - included, false);
}

void transformLine(KvHatchPatternLine& line, const KvGeMatrix2d& t) {
  line.angle = transformAngle(t, line.angle);
  line.basePoint.applyMatrix(t);
  line.offset = KvGeMatrix2d::transformVector(t, line.offset);
  const double s = scaleOf(t);
  for (double* d = line.dashes.beginWritable(); d != line.dashes.endWritable(); ++d)
    *d *= s;
}

}  // namespace

void KvDbHatchLoop::transformBy(const KvGeMatrix2d& t, bool keepChain) {
  const bool similar = t.isUniformOrthogonal();
  if (isPolyline()) {
    // A chain whose bulges are all zero is straight: it has no bulges and stays a chain.
    if (keepChain || !hasBulges() || similar) {
      for (KvGePoint2d* v = vertices.beginWritable(); v != vertices.endWritable(); ++v)
        v->applyMatrix(t);
      // A mirror turns each arc's sense: a bulge kept as it was would bow the arc to the wrong side.
      if (reflects(t))
        for (double* b = bulges.beginWritable(); b != bulges.endWritable(); ++b)
          *b = -*b;
      return;
    }
    // Bulges do not survive a matrix that is not a similarity: the chain becomes edges.
    const int32_t n = vertices.length();
    auto bulgeAt = [&](int32_t i) { return i < bulges.length() ? bulges[i] : 0.0; };
    edges.clear();
    for (int32_t i = 0; i + 1 < n; ++i)
      edges.push_back(chainEdge(vertices[i], vertices[i + 1], bulgeAt(i)));
    // Closed by the chain's flag, not by comparing its ends: a closed chain here never repeats
    // its first vertex, so its ends differ and only the flag tells that they join.
    if (closed && n > 1) edges.push_back(chainEdge(vertices[n - 1], vertices[0], bulgeAt(n - 1)));
    vertices = KvArray<KvGePoint2d>();
    bulges = KvArray<double>();
    typeFlags &= ~kPolyline;
  }
  for (KvDbHatchEdge& e : edges) {
    if (!similar && e.kind == KvDbHatchEdge::kCircArc) circleToEllipse(e);
    transformEdge(e, t);
  }
}

KvResult KvDbHatchImpl::transformBy(const KvGeMatrix3d& matrix) {
  const KvGeVector3d newNormal = KvGeMatrix3d::transformVector(matrix, normal_).unitCopy();
  bool mirrorPattern = true;
  if (database_ && matrix.determinant3x3() < 0.0)
    mirrorPattern = database_->fetchMIRRHATCH() != 0;
  KvGeMatrix3d p = KvGeMatrix3d::wcsToOcsMatrix(newNormal) * matrix *
                   KvGeMatrix3d::ocsToWcsMatrix(normal_) *
                   KvGeMatrix3d::translationMatrix(KvGeVector3d(0.0, 0.0, elevation_));
  const double newElevation = p.entry[2][3];
  p = KvGeMatrix3d::translationMatrix(KvGeVector3d(0.0, 0.0, -newElevation)) * p;
  const KvGeMatrix2d t = planePart(p);
  const KvGeVector3d oldNormal = normal_;
  normal_ = newNormal;
  elevation_ = newElevation;
  // Without mirroring the pattern keeps its direction and handedness: only its size follows,
  // and what was evaluated for it no longer fits the boundary.
  if (mirrorPattern) {
    for (KvArray<KvGePoint2d>* points :
         {&evaluationCache_.hatchLineStarts, &evaluationCache_.hatchLineEnds})
      for (KvGePoint2d* q = points->beginWritable(); q != points->endWritable(); ++q)
        q->applyMatrix(t);
    if (evaluationCache_.fillShell) {
      auto shell = std::make_shared<KvDbHatchFillData>(*evaluationCache_.fillShell);
      for (KvGePoint3d* q = shell->vertices.beginWritable(); q != shell->vertices.endWritable();
           ++q)
        q->applyMatrix(p);
      evaluationCache_.fillShell = std::move(shell);
    }
  } else {
    evaluationCache_.cacheValid = false;
  }
  for (KvGePoint2d* s = seedPoints_.beginWritable(); s != seedPoints_.endWritable(); ++s)
    s->applyMatrix(t);
  const KvGeMatrix2d patternMatrix =
      mirrorPattern ? t : KvGeMatrix2d::uniformScaleMatrix(std::fabs(scaleOf(t)));
  // The angle and scale take the matrix the lines take: they are what the definition is built
  // again from, and a rebuild must lay the lines the hatch shows.
  if (!isSolidFill_) {
    const KvGeVector2d v = KvGeMatrix2d::transformVector(
        patternMatrix, KvGeVector2d(std::cos(patternAngle_), std::sin(patternAngle_)));
    patternAngle_ = v.polarAngle();
    patternScale_ *= v.length();
  }
  for (KvHatchPatternLine* line = patternLines_.beginWritable();
       line != patternLines_.endWritable(); ++line)
    transformLine(*line, patternMatrix);
  for (Loop& loop : loops_)
    loop.transformBy(t, false);
  for (KvDbHatchScaleContextData* data : representations()) {
    KvDbHatchScaleContextDataImpl* representation = data->hatchDataImpl();
    const KvArray<KvHatchPatternLine> before = representation->patternLines;
    data->transformBy(t);
    // A scale's pattern keeps its handedness where the hatch's own does, and its strokes were
    // laid for the mirrored one.
    if (!mirrorPattern) {
      KvArray<KvHatchPatternLine> lines = before;
      for (KvHatchPatternLine* line = lines.beginWritable(); line != lines.endWritable(); ++line)
        transformLine(*line, patternMatrix);
      representation->patternLines = lines;
      representation->strokesValid = false;
    }
    // The direction is the pattern's x axis in the world, which a paper-space viewport measures
    // against the pattern angle: it turns as the angle does, and where the pattern is not
    // mirrored it keeps its plane coordinates.
    const KvGeVector3d direction = KvGeMatrix3d::transformVector(
        mirrorPattern ? matrix
                      : KvGeMatrix3d::ocsToWcsMatrix(normal_) *
                            KvGeMatrix3d::wcsToOcsMatrix(oldNormal),
        representation->patternDirection);
    if (direction.length() > 1e-10) representation->patternDirection = direction.unitCopy();
  }
  return eOk;
}

KvResult KvDbHatch::transformByMatrix(const KvGeMatrix3d& matrix) {
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  requireOpenForWrite();
  KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  const KvResult result = impl->transformBy(matrix);
  if (result == eOk) transformXData(matrix);
  KvDbDatabase* database = impl->database_;
  // The representations a drawing file holds are the stored copies, which take the moved ones.
  // While a drawing loads the stored copies are still to be read into the working ones.
  KvDbObjectContextDataManager* manager = impl->contextDataManager();
  if (result == eOk && hasId() && manager && database && !database->isLoading() &&
      !impl->representations().empty())
    manager->saveToExtensionDictionary(this);
  const bool watched = KvDbEvalWatcherPE::staticClass() && KvDbEvalWatcherPE::query(this);
  if (!watched && !matrix.isEqualTo(KvGeMatrix3d()) && !testState0x200() &&
      impl->isAssociative_ && database && !database->isLoading() && !database->isConverting())
    putAssociative(false);
  return result;
}

// The copy takes the transformation of the hatch data itself, which also turns a stretched
// boundary's arcs into elliptic arcs: a matrix the public transform refuses still gives a copy.
KvResult KvDbHatch::copyTransformed(const KvGeMatrix3d& matrix,
                                    KvSmartPtr<KvDbEntity>& copy) const {
  copy = KvSmartPtr<KvDbEntity>();
  requireOpenForRead();
  const KvRxObjectPtr duplicated = duplicate();
  const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::cast(duplicated.get());
  if (!hatch)
    throw KvError_NotThatKindOfClass(duplicated ? duplicated->dynamicClass() : nullptr,
                                     KvDbHatch::staticClass());
  const KvResult result = KvDbHatchImpl::of(hatch.get())->transformBy(matrix);
  if (result != eOk) return result;
  hatch->transformXData(matrix);
  copy = hatch;
  return eOk;
}
