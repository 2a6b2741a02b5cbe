#include "KvDbHatch.h"

#include <cmath>
#include <numbers>

#include "KvCmEntityColor.h"
#include "KvDbBuiltinClassTable.h"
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

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbHatch, KvDbBuiltinType::kHatch, KvDbEntity)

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

// --- implementation -----------------------------------------------------------------------------

bool KvDbHatchImpl::hasDerivedLoop() const {
  for (const Loop& loop : loops_)
    if (loop.typeFlags & Loop::kDerived) return true;
  return false;
}

KvGePoint2d KvDbHatchImpl::originPoint() const {
  const KvResBufPtr chain = xDataForApp(KvString(u"ACAD"));
  for (KvResBufPtr item = chain; item; item = item->nextInChain())
    if (item->groupCode() == 1010) {
      const KvGePoint3d p = item->point3dValue();
      return KvGePoint2d(p.x, p.y);
    }
  return KvGePoint2d();
}

void KvDbHatchImpl::resetEvaluationCache() { evaluationCache_ = KvDbHatchEvaluationCache(); }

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
  return hatchOf(this)->originPoint();
}

KvCmColor KvDbHatch::fetchBackgroundColor() const {
  requireOpenForRead();
  KvCmColor color(KvCmEntityColor::kNone);
  const KvResBufPtr chain = xDataFor(KvString(u"HATCHBACKGROUNDCOLOR"));
  const KvResBufPtr value = chain ? chain->nextInChain() : KvResBufPtr();
  if (!value || value->groupCode() != 1071) return color;
  color.setPackedColor(uint32_t(value->intValue()));
  const KvResBufPtr colorName = value->nextInChain();
  const KvResBufPtr bookName = colorName ? colorName->nextInChain() : KvResBufPtr();
  if (colorName && bookName && colorName->groupCode() == 1000 && bookName->groupCode() == 1000)
    color.assignNames(colorName->stringValue(), bookName->stringValue());
  return color;
}

void KvDbHatch::putHatchStyle(HatchStyle style) {
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
  hatchOf(this)->hatchStyle_ = style;
}

void KvDbHatch::putElevation(double elevation) {
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
  hatchOf(this)->elevation_ = elevation;
}

void KvDbHatch::putNormal(const KvGeVector3d& normal) {
  if (normal.length() <= 1e-10) throw KvError(eInvalidInput);
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
  hatchOf(this)->normal_ = normal.unitCopy();
}

void KvDbHatch::putPixelSize(double size) {
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
  hatchOf(this)->pixelSize_ = size;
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
  hatchOf(this)->resetEvaluationCache();
  hatchOf(this)->loops_.push_back(std::move(loop));
}

void KvDbHatch::insertPolylineLoop(int32_t index, int32_t loopType,
                                   const KvArray<KvGePoint2d>& vertices,
                                   const KvArray<double>& bulges) {
  KvDbHatchImpl* impl = hatchOf(this);
  if (index < 0 || size_t(index) > impl->loops_.size()) throw KvError_InvalidIndex();
  KvDbHatchLoop loop = polylineLoop(loopType, vertices, bulges);
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
  impl->loops_.insert(impl->loops_.begin() + index, std::move(loop));
}

void KvDbHatch::appendEdgeLoop(int32_t loopType, const std::vector<KvDbHatchEdge>& edges,
                               const KvArray<KvDbObjectId>& sourceIds) {
  if (loopType & KvDbHatchLoop::kPolyline) throw KvError(eNotApplicable);
  KvDbHatchLoop loop;
  loop.typeFlags = loopType;
  loop.edges = edges;
  loop.sourceIds = sourceIds;
  if (hatchOf(this)->isSolidFill_) loop.chainEdges();
  // A clockwise arc is kept with the x axis as its reference. An edge record has no reference
  // vector of its own (its angles already count from the x axis), so only the reduction of the
  // start into one turn remains; the sweep stays.
  for (KvDbHatchEdge& e : loop.edges) {
    if (e.kind != KvDbHatchEdge::kCircArc || e.counterClockwise) continue;
    const double sweep = e.endAngle - e.startAngle;
    double start = e.startAngle;
    start -= kTwoPi * std::floor(start / kTwoPi);
    e.startAngle = start;
    e.endAngle = start + sweep;
  }
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
  // New sources are checked for the hatch among their reactors at the next close.
  if (!loop.sourceIds.isEmpty()) hatchOf(this)->sourcesLinked_ = false;
  hatchOf(this)->loops_.push_back(std::move(loop));
}

void KvDbHatch::removeLoopAt(int32_t index) {
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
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
  hatchOf(this)->resetEvaluationCache();
  hatchOf(this)->seedPoints_.pushBack(point);
}

void KvDbHatch::setGradient(const KvString& name, const KvArray<KvCmColor>& colors,
                            const KvArray<double>& values) {
  if (colors.length() != values.length()) throw KvError(eInvalidInput);
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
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
  hatchOf(this)->resetEvaluationCache();
  hatchOf(this)->gradientOneColor_ = oneColor;
}

void KvDbHatch::putGradientShift(double shift) {
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
  hatchOf(this)->gradientShift_ = shift;
}

void KvDbHatch::putGradientTint(double tint) {
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
  hatchOf(this)->gradientTint_ = tint;
}

KvResult KvDbHatch::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult base = KvDbEntity::databaseDefaultsHook(database, subEntities);
  if (base != eOk || !database) return base;
  const KvCmColor color = database->fetchHPCOLOR();
  if (color.methodCode() != KvCmEntityColor::kNone && colorValue() == database->fetchCECOLOR())
    setColorValue(color, subEntities);
  // A name no layer has ("." for the current one) leaves the layer.
  if (layerObjectId() == database->fetchCLAYER())
    (void)setLayerByName(database->fetchHPLAYER(), subEntities);
  // Method 3 of a transparency says "the current one".
  const KvCmTransparency transparency = database->fetchHPTRANSPARENCY();
  if (transparency.method() != 3 &&
      fetchTransparency() == database->fetchCETRANSPARENCY().serializeOut())
    putTransparency(transparency.serializeOut(), subEntities);
  return eOk;
}
