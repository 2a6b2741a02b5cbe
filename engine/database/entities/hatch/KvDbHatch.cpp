#include "KvDbHatch.h"

#include <cmath>
#include <numbers>

#include "KvDbDatabase.h"
#include "KvDbHatchImpl.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeTolerance.h"
#include "KvResBuf.h"

namespace {

constexpr uint16_t kHatchType = 78;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

KvDbHatchImpl* hatchOf(const KvDbHatch* hatch) { return KvDbHatchImpl::of(hatch); }

bool endsWith(const KvString& name, const KvChar* suffix) {
  const KvString s(suffix);
  return name.length() >= s.length() && name.lastChars(s.length()) == s;
}

// A closed chain of straight segments may have no bulges; a chain with any stores one each.
KvDbHatchLoop polylineLoop(int32_t loopType, const KvArray<KvGePoint2d>& vertices,
                           const KvArray<double>& bulges) {
  if (!(loopType & KvDbHatchLoop::kPolyline)) throw KvError(eNotApplicable);
  if (vertices.isEmpty()) throw KvError_InvalidIndex();
  KvDbHatchLoop loop;
  loop.typeFlags = loopType;
  loop.vertices = vertices;
  if (!bulges.isEmpty()) {
    loop.bulges = bulges;
    loop.bulges.resize(vertices.length(), 0.0);
  }
  loop.closed = true;
  kvdbDropClosingVertex(loop);
  return loop;
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbHatch, kHatchType, KvDbEntity)

// --- value records ------------------------------------------------------------------------------

KvDbHatchEdge KvDbHatchEdge::line(const KvGePoint2d& start, const KvGePoint2d& end) {
  KvDbHatchEdge e;
  e.kind = kLine;
  e.start = start;
  e.end = end;
  return e;
}

KvDbHatchEdge KvDbHatchEdge::arc(const KvGePoint2d& center, double radius, double startAngle,
                                 double endAngle, bool counterClockwise) {
  KvDbHatchEdge e;
  e.kind = kCircArc;
  e.center = center;
  e.radius = radius;
  e.startAngle = startAngle;
  e.endAngle = endAngle;
  e.counterClockwise = counterClockwise;
  return e;
}

KvDbHatchEdge KvDbHatchEdge::ellipse(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
                                     double ratio, double startParam, double endParam,
                                     bool counterClockwise) {
  KvDbHatchEdge e;
  e.kind = kEllipArc;
  e.center = center;
  e.majorAxis = majorAxis;
  e.ratio = ratio;
  e.startAngle = startParam;
  e.endAngle = endParam;
  e.counterClockwise = counterClockwise;
  return e;
}

bool KvDbHatchLoop::hasBulges() const {
  for (double b : bulges)
    if (b != 0.0) return true;
  return false;
}

void kvdbDropClosingVertex(KvDbHatchLoop& loop) {
  const int32_t n = loop.vertices.length();
  if (n < 2 || !loop.closed || !loop.vertices[n - 1].isEqualTo(loop.vertices[0])) return;
  loop.vertices.removeAt(n - 1);
  if (loop.bulges.length() >= n) loop.bulges.removeAt(n - 1);
}

int32_t kvdbDecodeGradientName(const KvString& name, bool& inverted) {
  KvString rest = name;
  inverted = rest.length() >= 3 && rest.firstChars(3) == KvString(u"INV");
  if (inverted) rest = rest.substring(3);
  static const KvChar* const kShapes[] = {u"SPHERICAL", u"HEMISPHERICAL", u"CURVED", u"LINEAR",
                                          u"CYLINDER"};
  for (int32_t i = 0; i < 5; ++i)
    if (rest == KvString(kShapes[i])) return i + 1;
  return 0;
}

// --- pattern lines ------------------------------------------------------------------------------

void kvdbTransformHatchPattern(KvArray<KvHatchPatternLine>& lines, const KvGePoint2d& origin,
                               double scale, double angle) {
  const KvGeMatrix2d m = KvGeMatrix2d::translationMatrix(origin.asVector()) *
                         KvGeMatrix2d::rotationMatrix(angle) *
                         KvGeMatrix2d::uniformScaleMatrix(scale);
  for (KvHatchPatternLine* line = lines.beginWritable(); line != lines.endWritable(); ++line) {
    line->angle += angle;
    line->offset = KvGeVector2d(line->offset).turnBy(line->angle) * scale;
    line->basePoint.applyMatrix(m);
    for (double* d = line->dashes.beginWritable(); d != line->dashes.endWritable(); ++d)
      *d *= scale;
  }
}

void kvdbUntransformHatchPattern(KvArray<KvHatchPatternLine>& lines, double scale, double angle,
                                 const KvGePoint2d& origin) {
  if (std::fabs(scale) < 1e-10) scale = 1.0;
  const KvGeMatrix2d m = KvGeMatrix2d::uniformScaleMatrix(1.0 / scale) *
                         KvGeMatrix2d::rotationMatrix(-angle) *
                         KvGeMatrix2d::translationMatrix(-origin.asVector());
  for (KvHatchPatternLine* line = lines.beginWritable(); line != lines.endWritable(); ++line) {
    line->offset = KvGeVector2d(line->offset).turnBy(-line->angle) * (1.0 / scale);
    line->angle -= angle;
    line->basePoint.applyMatrix(m);
    for (double* d = line->dashes.beginWritable(); d != line->dashes.endWritable(); ++d)
      *d /= scale;
  }
}

// --- implementation -----------------------------------------------------------------------------

bool KvDbHatchImpl::hasDerivedLoop() const {
  for (const Loop& loop : loops_)
    if (loop.typeFlags & Loop::kDerived) return true;
  return false;
}

void KvDbHatchImpl::buildUserPattern(const KvGePoint2d& origin) {
  KvArray<KvHatchPatternLine> lines;
  KvHatchPatternLine line;
  line.offset = KvGeVector2d(0.0, 1.0);
  lines.pushBack(line);
  if (isPatternDouble_) {
    line.angle = std::numbers::pi / 2.0;
    lines.pushBack(line);
  }
  kvdbTransformHatchPattern(lines, origin, patternScale_, patternAngle_);
  patternLines_ = lines;
}

void KvDbHatchImpl::clearSourceIds() {
  for (Loop& loop : loops_)
    loop.sourceIds.clear();
}

// --- public accessors ---------------------------------------------------------------------------

KvDbHatch::KvDbHatch() : KvDbEntity(new KvDbHatchImpl()) {}

bool KvDbHatch::isSolidFill() const {
  requireOpenForRead();
  return hatchOf(this)->isSolidFill_;
}

KvDbHatch::HatchPatternType KvDbHatch::fetchPatternType() const {
  requireOpenForRead();
  return HatchPatternType(hatchOf(this)->patternType_);
}

KvString KvDbHatch::fetchPatternName() const {
  requireOpenForRead();
  return hatchOf(this)->patternName_;
}

double KvDbHatch::fetchPatternAngle() const {
  requireOpenForRead();
  return hatchOf(this)->patternAngle_;
}

double KvDbHatch::fetchPatternScale() const {
  requireOpenForRead();
  return hatchOf(this)->patternScale_;
}

bool KvDbHatch::isPatternDouble() const {
  requireOpenForRead();
  return hatchOf(this)->isPatternDouble_;
}

KvDbHatch::HatchStyle KvDbHatch::fetchHatchStyle() const {
  requireOpenForRead();
  return HatchStyle(hatchOf(this)->hatchStyle_);
}

bool KvDbHatch::isGradient() const {
  requireOpenForRead();
  return hatchOf(this)->hatchObjectType_ == kGradientHatch;
}

bool KvDbHatch::isHatch() const { return !isGradient(); }

bool KvDbHatch::isAssociative() const {
  requireOpenForRead();
  return hatchOf(this)->isAssociative_;
}

double KvDbHatch::fetchElevation() const {
  requireOpenForRead();
  return hatchOf(this)->elevation_;
}

KvGeVector3d KvDbHatch::fetchNormal() const {
  requireOpenForRead();
  return hatchOf(this)->normal_;
}

double KvDbHatch::fetchPixelSize() const {
  requireOpenForRead();
  return hatchOf(this)->pixelSize_;
}

KvGeMatrix3d KvDbHatch::fetchEcs() const {
  requireOpenForRead();
  return KvGeMatrix3d::ocsToWcsMatrix(hatchOf(this)->normal_);
}

KvResult KvDbHatch::fetchPlane(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  const KvDbHatchImpl* impl = hatchOf(this);
  plane = KvGePlane(KvGePoint3d::kOrigin + impl->normal_ * impl->elevation_, impl->normal_);
  planarity = 1;
  return eOk;
}

KvGePoint2d KvDbHatch::fetchOriginPoint() const {
  requireOpenForRead();
  const KvResBufPtr chain = xDataFor(KvString(u"ACAD"));
  for (KvResBufPtr item = chain; item; item = item->nextInChain())
    if (item->groupCode() == 1010) {
      const KvGePoint3d p = item->point3dValue();
      return KvGePoint2d(p.x, p.y);
    }
  return KvGePoint2d();
}

void KvDbHatch::putHatchStyle(HatchStyle style) {
  requireOpenForWrite();
  hatchOf(this)->hatchStyle_ = style;
}

void KvDbHatch::putElevation(double elevation) {
  requireOpenForWrite();
  hatchOf(this)->elevation_ = elevation;
}

void KvDbHatch::putNormal(const KvGeVector3d& normal) {
  if (normal.length() <= 1e-10) throw KvError(eInvalidInput);
  requireOpenForWrite();
  hatchOf(this)->normal_ = normal.unitCopy();
}

void KvDbHatch::putPixelSize(double size) {
  requireOpenForWrite();
  hatchOf(this)->pixelSize_ = size;
}

void KvDbHatch::setPattern(HatchPatternType type, const KvString& name) {
  requireOpenForWrite();
  KvDbHatchImpl* impl = hatchOf(this);
  KvString clean = name;
  const bool ignore = endsWith(clean, u",_I");
  const bool outer = !ignore && endsWith(clean, u",_O");
  if (ignore || outer) clean = clean.firstChars(clean.length() - 3);
  const bool solid = clean.compareIgnoringCase(u"SOLID") == 0 ||
                     clean.compareIgnoringCase(u"_SOLID") == 0;
  if (solid && type != kPreDefined) throw KvError(eInvalidInput);
  if (ignore) impl->hatchStyle_ = kStyleIgnore;
  if (outer) impl->hatchStyle_ = kStyleOuter;
  if (type == impl->patternType_ && clean == impl->patternName_ && solid == impl->isSolidFill_)
    return;
  const bool kindChanged = solid != impl->isSolidFill_ || type != impl->patternType_;
  impl->patternType_ = type;
  impl->patternName_ = clean;
  impl->isSolidFill_ = solid;
  if (solid) {
    impl->patternLines_.clear();
  } else if (type == kUserPattern) {
    impl->buildUserPattern(fetchOriginPoint());
  } else if (kindChanged) {
    // The named pattern's lines come from the pattern files, which are not read here.
    impl->patternLines_.clear();
  }
}

namespace {

// Takes the lines back to scale 1 and angle 0, lets the caller store the new value, and
// carries them out again (a user pattern is built anew, as its doubling may have changed).
template <typename Store>
void changePatternParameter(KvDbHatch* hatch, Store store) {
  KvDbHatchImpl* impl = KvDbHatchImpl::of(hatch);
  const KvGePoint2d origin = hatch->fetchOriginPoint();
  kvdbUntransformHatchPattern(impl->patternLines_, impl->patternScale_, impl->patternAngle_,
                              origin);
  store(*impl);
  if (impl->patternType_ == KvDbHatch::kUserPattern)
    impl->buildUserPattern(origin);
  else
    kvdbTransformHatchPattern(impl->patternLines_, origin, impl->patternScale_,
                              impl->patternAngle_);
}

}  // namespace

void KvDbHatch::putPatternAngle(double angle) {
  if (isSolidFill()) throw KvError(eNotApplicable);
  if (hatchOf(this)->patternAngle_ == angle) return;
  requireOpenForWrite();
  changePatternParameter(this, [&](KvDbHatchImpl& impl) { impl.patternAngle_ = angle; });
}

void KvDbHatch::putPatternScale(double scale) {
  if (isSolidFill()) throw KvError(eNotApplicable);
  if (hatchOf(this)->patternScale_ == scale) return;
  requireOpenForWrite();
  changePatternParameter(this, [&](KvDbHatchImpl& impl) { impl.patternScale_ = scale; });
}

void KvDbHatch::putPatternSpace(double space) {
  if (isSolidFill()) throw KvError(eInvalidInput);
  if (hatchOf(this)->patternScale_ == space) return;
  requireOpenForWrite();
  changePatternParameter(this, [&](KvDbHatchImpl& impl) { impl.patternScale_ = space; });
}

void KvDbHatch::putPatternDouble(bool isDouble) {
  if (fetchPatternType() != kUserPattern) throw KvError(eInvalidInput);
  if (isSolidFill()) throw KvError(eNotApplicable);
  if (hatchOf(this)->isPatternDouble_ == isDouble) return;
  requireOpenForWrite();
  changePatternParameter(this, [&](KvDbHatchImpl& impl) { impl.isPatternDouble_ = isDouble; });
}

int32_t KvDbHatch::numPatternDefinitions() const {
  requireOpenForRead();
  return hatchOf(this)->patternLines_.length();
}

const KvHatchPatternLine& KvDbHatch::patternDefinitionAt(int32_t index) const {
  requireOpenForRead();
  const KvDbHatchImpl* impl = hatchOf(this);
  if (impl->isSolidFill_) throw KvError(eNotApplicable);
  return impl->patternLines_.checkedAt(index);
}

void KvDbHatch::putAssociative(bool associative) {
  KvDbHatchImpl* impl = hatchOf(this);
  if (impl->isAssociative_ == associative) return;
  requireOpenForWrite();
  impl->isAssociative_ = associative;
  if (associative) return;
  for (KvDbHatchLoop& loop : impl->loops_) {
    for (const KvDbObjectId& source : loop.sourceIds) {
      if (source.isNull()) continue;
      KvSmartPtr<KvDbObject> object;
      if (source.openCore(object, KvDb::openForWriting) == eOk && object)
        object->detachPersistentReactor(impl->id_);
    }
    loop.sourceIds.clear();
  }
}

int32_t KvDbHatch::numLoops() const {
  requireOpenForRead();
  return int32_t(hatchOf(this)->loops_.size());
}

const KvDbHatchLoop& KvDbHatch::loopAt(int32_t index) const {
  requireOpenForRead();
  const KvDbHatchImpl* impl = hatchOf(this);
  if (index < 0 || size_t(index) >= impl->loops_.size()) throw KvError_InvalidIndex();
  return impl->loops_[size_t(index)];
}

int32_t KvDbHatch::loopTypeAt(int32_t index) const { return loopAt(index).typeFlags; }

void KvDbHatch::appendPolylineLoop(int32_t loopType, const KvArray<KvGePoint2d>& vertices,
                                   const KvArray<double>& bulges) {
  KvDbHatchLoop loop = polylineLoop(loopType, vertices, bulges);
  requireOpenForWrite();
  hatchOf(this)->loops_.push_back(std::move(loop));
}

void KvDbHatch::insertPolylineLoop(int32_t index, int32_t loopType,
                                   const KvArray<KvGePoint2d>& vertices,
                                   const KvArray<double>& bulges) {
  KvDbHatchImpl* impl = hatchOf(this);
  if (index < 0 || size_t(index) > impl->loops_.size()) throw KvError_InvalidIndex();
  KvDbHatchLoop loop = polylineLoop(loopType, vertices, bulges);
  requireOpenForWrite();
  impl->loops_.insert(impl->loops_.begin() + index, std::move(loop));
}

void KvDbHatch::appendEdgeLoop(int32_t loopType, const std::vector<KvDbHatchEdge>& edges,
                               const KvArray<KvDbObjectId>& sourceIds) {
  if (loopType & KvDbHatchLoop::kPolyline) throw KvError(eNotApplicable);
  KvDbHatchLoop loop;
  loop.typeFlags = loopType;
  loop.edges = edges;
  loop.sourceIds = sourceIds;
  // A clockwise arc is kept with the x axis as its reference: the start moves by the angle of
  // the old reference, the sweep stays.
  for (KvDbHatchEdge& e : loop.edges) {
    if (e.kind != KvDbHatchEdge::kCircArc || e.counterClockwise) continue;
    const double sweep = e.endAngle - e.startAngle;
    double start = e.startAngle;
    start -= kTwoPi * std::floor(start / kTwoPi);
    e.startAngle = start;
    e.endAngle = start + sweep;
  }
  requireOpenForWrite();
  hatchOf(this)->loops_.push_back(std::move(loop));
}

void KvDbHatch::removeLoopAt(int32_t index) {
  requireOpenForWrite();
  KvDbHatchImpl* impl = hatchOf(this);
  if (impl->loops_.empty()) throw KvError(eNotApplicable);
  if (index < 0 || size_t(index) >= impl->loops_.size()) throw KvError_InvalidIndex();
  impl->loops_.erase(impl->loops_.begin() + index);
}

int32_t KvDbHatch::numSeedPoints() const {
  requireOpenForRead();
  return hatchOf(this)->seedPoints_.length();
}

KvGePoint2d KvDbHatch::seedPointAt(int32_t index) const {
  requireOpenForRead();
  return hatchOf(this)->seedPoints_.checkedAt(index);
}

void KvDbHatch::appendSeedPoint(const KvGePoint2d& point) {
  requireOpenForWrite();
  hatchOf(this)->seedPoints_.pushBack(point);
}

void KvDbHatch::setGradient(const KvString& name, const KvArray<KvCmColor>& colors,
                            const KvArray<double>& values) {
  if (colors.length() != values.length()) throw KvError(eInvalidInput);
  requireOpenForWrite();
  KvDbHatchImpl* impl = hatchOf(this);
  impl->hatchObjectType_ = kGradientHatch;
  impl->isSolidFill_ = true;
  impl->patternType_ = kPreDefined;
  impl->patternName_ = KvString(u"SOLID");
  impl->patternLines_.clear();
  impl->gradientName_ = name;
  impl->gradientColors_ = colors;
  impl->gradientValues_ = values;
}

KvString KvDbHatch::fetchGradientName() const {
  requireOpenForRead();
  return hatchOf(this)->gradientName_;
}

KvArray<KvCmColor> KvDbHatch::fetchGradientColors() const {
  requireOpenForRead();
  return hatchOf(this)->gradientColors_;
}

KvArray<double> KvDbHatch::fetchGradientValues() const {
  requireOpenForRead();
  return hatchOf(this)->gradientValues_;
}

bool KvDbHatch::fetchGradientOneColor() const {
  requireOpenForRead();
  return hatchOf(this)->gradientOneColor_;
}

double KvDbHatch::fetchGradientShift() const {
  requireOpenForRead();
  return hatchOf(this)->gradientShift_;
}

double KvDbHatch::fetchGradientTint() const {
  requireOpenForRead();
  return hatchOf(this)->gradientTint_;
}

void KvDbHatch::putGradientOneColor(bool oneColor) {
  requireOpenForWrite();
  hatchOf(this)->gradientOneColor_ = oneColor;
}

void KvDbHatch::putGradientShift(double shift) {
  requireOpenForWrite();
  hatchOf(this)->gradientShift_ = shift;
}

void KvDbHatch::putGradientTint(double tint) {
  requireOpenForWrite();
  hatchOf(this)->gradientTint_ = tint;
}

// --- transformation -----------------------------------------------------------------------------

namespace {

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

// An edge under a similarity: the centre moves, the radius scales, the angles turn; a
// reflection reverses the direction of an arc.
void transformEdge(KvDbHatchEdge& e, const KvGeMatrix2d& t) {
  const double s = scaleOf(t);
  const bool mirror = reflects(t);
  switch (e.kind) {
    case KvDbHatchEdge::kLine:
      e.start.applyMatrix(t);
      e.end.applyMatrix(t);
      break;
    case KvDbHatchEdge::kCircArc: {
      // A clockwise arc measures its angles clockwise from the x axis.
      e.center.applyMatrix(t);
      e.radius *= s;
      const double sweep = e.endAngle - e.startAngle;
      const double direction = e.counterClockwise ? e.startAngle : -e.startAngle;
      const double moved = transformAngle(t, direction);
      if (mirror) e.counterClockwise = !e.counterClockwise;
      e.startAngle = e.counterClockwise ? moved : -moved;
      e.endAngle = e.startAngle + sweep;
      break;
    }
    case KvDbHatchEdge::kEllipArc:
      e.center.applyMatrix(t);
      e.majorAxis = KvGeMatrix2d::transformVector(t, e.majorAxis);
      if (mirror) e.counterClockwise = !e.counterClockwise;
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

}  // namespace

void KvDbHatchImpl::transformBy(const KvGeMatrix3d& matrix, bool mirrorPattern) {
  const KvGeVector3d newNormal = KvGeMatrix3d::transformVector(matrix, normal_).unitCopy();
  KvGeMatrix3d p = KvGeMatrix3d::wcsToOcsMatrix(newNormal) * matrix *
                   KvGeMatrix3d::ocsToWcsMatrix(normal_) *
                   KvGeMatrix3d::translationMatrix(KvGeVector3d(0.0, 0.0, elevation_));
  const double newElevation = p.entry[2][3];
  p = KvGeMatrix3d::translationMatrix(KvGeVector3d(0.0, 0.0, -newElevation)) * p;
  const KvGeMatrix2d t = planePart(p);
  normal_ = newNormal;
  elevation_ = newElevation;
  for (KvGePoint2d* s = seedPoints_.beginWritable(); s != seedPoints_.endWritable(); ++s)
    s->applyMatrix(t);
  if (!isSolidFill_) {
    const KvGeVector2d v = KvGeMatrix2d::transformVector(
        t, KvGeVector2d(std::cos(patternAngle_), std::sin(patternAngle_)));
    patternAngle_ = v.polarAngle();
    patternScale_ *= v.length();
  }
  // Without mirroring the pattern keeps its handedness: only its size follows.
  const KvGeMatrix2d patternMatrix =
      mirrorPattern ? t : KvGeMatrix2d::uniformScaleMatrix(scaleOf(t));
  for (KvHatchPatternLine* line = patternLines_.beginWritable();
       line != patternLines_.endWritable(); ++line) {
    line->angle = transformAngle(patternMatrix, line->angle);
    line->basePoint.applyMatrix(patternMatrix);
    line->offset = KvGeMatrix2d::transformVector(patternMatrix, line->offset);
    const double s = scaleOf(patternMatrix);
    for (double* d = line->dashes.beginWritable(); d != line->dashes.endWritable(); ++d)
      *d *= s;
  }
  const bool mirror = reflects(t);
  for (Loop& loop : loops_) {
    if (loop.isPolyline()) {
      for (KvGePoint2d* v = loop.vertices.beginWritable(); v != loop.vertices.endWritable(); ++v)
        v->applyMatrix(t);
      if (mirror)
        for (double* b = loop.bulges.beginWritable(); b != loop.bulges.endWritable(); ++b)
          *b = -*b;
    } else {
      for (KvDbHatchEdge& e : loop.edges)
        transformEdge(e, t);
    }
  }
}

KvResult KvDbHatch::transformBy(const KvGeMatrix3d& matrix) {
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  requireOpenForWrite();
  KvDbHatchImpl* impl = hatchOf(this);
  bool mirrorPattern = true;
  if (impl->database_ && matrix.determinant3x3() < 0.0)
    mirrorPattern = impl->database_->fetchMIRRHATCH() != 0;
  impl->transformBy(matrix, mirrorPattern);
  transformXData(matrix);
  KvDbDatabase* database = impl->database_;
  if (impl->isAssociative_ && database && !matrix.isEqualTo(KvGeMatrix3d()) &&
      !database->isLoading())
    putAssociative(false);
  return eOk;
}
