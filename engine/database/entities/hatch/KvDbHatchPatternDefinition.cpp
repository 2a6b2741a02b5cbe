// The hatch's pattern definition: its line families in the hatch plane, built from the pattern
// manager or the user parameters and carried along when the angle, scale, spacing or doubling
// change.
#include <cmath>
#include <numbers>
#include <vector>

#include "KvAbstractViewPE.h"
#include "KvDbAbstractViewportData.h"
#include "KvDbDatabase.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbViewSysVars.h"
#include "KvError.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvHatchPatternManager.h"

namespace {

constexpr double kZeroScale = 1e-10;

KvDbHatchImpl* hatchOf(const KvDbHatch* hatch) { return KvDbHatchImpl::of(hatch); }

bool endsWith(const KvString& name, const KvChar* suffix) {
  const KvString s(suffix);
  return name.length() >= s.length() && name.lastChars(s.length()) == s;
}

// The ",_I" and ",_O" suffixes name the island style, not the pattern.
KvString withoutStyleSuffix(const KvString& name) {
  if (endsWith(name, u",_I") || endsWith(name, u",_O")) return name.firstChars(name.length() - 3);
  return name;
}

struct UcsFrame {
  KvGePoint3d origin;
  KvGeVector3d xAxis;
  KvGeVector3d yAxis;
  KvGeVector3d zAxis;
  double elevation = 0.0;
};

// The database's current user coordinate system: that of the active model viewport with
// TILEMODE on, else that of the current layout's viewport. False when there is none to read.
bool currentUcs(KvDbDatabase* database, UcsFrame& frame) {
  if (!database) return false;
  try {
    const KvDbObjectPtr viewport = kvdbCurrentViewportObject(database);
    const KvSmartPtr<KvDbAbstractViewportData> data = kvdbViewportDataOf(viewport.get());
    data->fetchUcs(viewport.get(), frame.origin, frame.xAxis, frame.yAxis);
    frame.elevation = data->fetchElevation(viewport.get());
  } catch (const KvError&) {
    return false;
  }
  frame.zAxis = frame.xAxis.cross(frame.yAxis);
  if (frame.zAxis.length() <= 1e-10) return false;
  frame.zAxis = frame.zAxis.unitCopy();
  return true;
}

// The angle that turns from about the axis onto to, in (-pi, pi].
double signedAngle(const KvGeVector3d& from, const KvGeVector3d& to, const KvGeVector3d& axis) {
  return std::atan2(from.cross(to).dotProduct(axis), from.dotProduct(to));
}

KvArray<KvHatchPatternLine> userLineFamily(bool doubled) {
  KvArray<KvHatchPatternLine> lines;
  KvHatchPatternLine line;
  line.offset = KvGeVector2d(0.0, 1.0);
  lines.pushBack(line);
  if (doubled) {
    line.angle = std::numbers::pi / 2.0;
    lines.pushBack(line);
  }
  return lines;
}

// The pattern's parameters and lines, to put back when a change fails half way.
struct PatternState {
  explicit PatternState(const KvDbHatchImpl& h)
      : type(h.patternType_),
        name(h.patternName_),
        solid(h.isSolidFill_),
        angle(h.patternAngle_),
        scale(h.patternScale_),
        doubled(h.isPatternDouble_),
        lines(h.patternLines_) {}
  void restore(KvDbHatchImpl& h) const {
    h.patternType_ = type;
    h.patternName_ = name;
    h.isSolidFill_ = solid;
    h.patternAngle_ = angle;
    h.patternScale_ = scale;
    h.isPatternDouble_ = doubled;
    h.patternLines_ = lines;
  }
  int32_t type;
  KvString name;
  bool solid;
  double angle;
  double scale;
  bool doubled;
  KvArray<KvHatchPatternLine> lines;
};

// Takes the lines back to the pattern's own size and direction about the origin, lets the
// caller store the new value, and builds the definition again.
template <typename Store>
void changePatternParameter(KvDbHatchImpl& impl, Store store) {
  const PatternState before(impl);
  try {
    kvdbUntransformHatchPattern(impl.patternLines_, impl.patternScale_, impl.patternAngle_,
                                impl.originPoint());
    store(impl);
    impl.buildPatternDefinition(true);
  } catch (...) {
    before.restore(impl);
    throw;
  }
}

}  // namespace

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
  if (std::fabs(scale) < kZeroScale) scale = 1.0;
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

// --- building -----------------------------------------------------------------------------------

const KvArray<KvHatchPatternLine>& KvDbHatchImpl::buildPatternDefinition(bool force) {
  if (!force && (!patternLines_.isEmpty() || std::fabs(patternScale_) < kZeroScale))
    return patternLines_;
  // Pattern angles count from the x axis of the current user coordinate system.
  double angleOffset = 0.0;
  UcsFrame frame;
  if (currentUcs(database_, frame)) {
    const KvGeVector3d arbitraryX = KvGeMatrix3d::ocsToWcsMatrix(frame.zAxis).axisX();
    angleOffset = -signedAngle(frame.xAxis, arbitraryX, frame.zAxis);
  }
  KvArray<KvHatchPatternLine> base;
  if (patternType_ != KvDbHatch::kUserPattern) {
    if (!database_) throw KvError(eNoDatabase);
    // An unknown name leaves the base empty; the caller decides what that means.
    if (const KvHatchPatternManagerPtr manager = kvdbHatchPatternManagerOf(database_))
      manager->loadPattern(patternType_, withoutStyleSuffix(patternName_),
                           database_->fetchMEASUREMENT(), base);
  } else {
    base = userLineFamily(isPatternDouble_);
  }
  if (!base.isEmpty()) patternLines_ = base;
  kvdbTransformHatchPattern(patternLines_, originPoint(), patternScale_,
                            patternAngle_ + angleOffset);
  updateScalePatterns();
  return patternLines_;
}

namespace {

const KvChar* const kRepresentationCollections[] = {u"ACDB_ANNOTATIONSCALES",
                                                    u"ACDB_ANNOTATIONSCALE_VIEW_COLLECTION"};

}  // namespace

std::vector<KvDbHatchScaleContextData*> KvDbHatchImpl::representations() const {
  std::vector<KvDbHatchScaleContextData*> found;
  KvDbObjectContextDataManager* manager = contextDataManager();
  if (!manager) return found;
  for (const KvChar* name : kRepresentationCollections)
    if (KvDbContextDataSubManager* sub = manager->subManager(KvString(name)))
      for (KvDbContextDataEntry& entry : sub->entries())
        // Data of another class that a file put among the hatch's scales is passed over rather
        // than failing every pattern change of the hatch.
        if (const KvSmartPtr<KvDbHatchScaleContextData> data =
                KvDbHatchScaleContextData::query(entry.data.get()))
          found.push_back(data.get());
  return found;
}

void KvDbHatchImpl::updateScalePatterns() {
  const KvGePoint2d centre = patternOriginInPlane(originPoint(), database_, normal_);
  for (KvDbHatchScaleContextData* data : representations()) {
    KvArray<KvHatchPatternLine> lines = patternLines_;
    double factor = 0.0;
    // A factor of 0 would scale the pattern to infinity.
    if (data->getScale(factor) == eOk && std::fabs(factor) > kZeroScale) {
      const double k = 1.0 / factor;
      for (KvHatchPatternLine* line = lines.beginWritable(); line != lines.endWritable(); ++line) {
        line->basePoint = centre + (line->basePoint - centre) * k;
        line->offset *= k;
        for (double* d = line->dashes.beginWritable(); d != line->dashes.endWritable(); ++d)
          *d *= k;
      }
    }
    KvDbHatchScaleContextDataImpl* impl = data->hatchDataImpl();
    impl->patternLines = lines;
    impl->strokesValid = false;
  }
}

void KvDbHatchImpl::rotateContextDirections(double angle) {
  if (std::fabs(angle) < 2.220446e-16) return;
  for (KvDbHatchScaleContextData* data : representations())
    data->hatchDataImpl()->patternDirection.turnBy(angle, normal_);
}

KvGePoint2d KvDbHatchImpl::patternOriginInPlane(const KvGePoint2d& origin, KvDbDatabase* database,
                                                const KvGeVector3d& normal) {
  UcsFrame frame;
  if (!currentUcs(database, frame)) return origin;
  // Columns: the axes, then the origin.
  KvGeMatrix3d ucsToWorld;
  const KvGeVector3d axes[] = {frame.xAxis, frame.yAxis, frame.zAxis};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      ucsToWorld.entry[r][c] = axes[c][r];
  for (int r = 0; r < 3; ++r)
    ucsToWorld.entry[r][3] = frame.origin[r];
  KvGePoint3d inPlane(origin.x, origin.y, frame.elevation);
  inPlane.applyMatrix(KvGeMatrix3d::wcsToOcsMatrix(normal) * ucsToWorld);
  return KvGePoint2d(inPlane.x, inPlane.y);
}

// --- public operations --------------------------------------------------------------------------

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
  impl->resetEvaluationCache();
  if (ignore) impl->hatchStyle_ = kStyleIgnore;
  if (outer) impl->hatchStyle_ = kStyleOuter;
  // A solid fill needs closed chains; a loop that cannot close refuses the change, and the
  // loops chained before it stay chained (the same boundary, in another order).
  if (solid && !impl->isSolidFill_)
    for (KvDbHatchLoop& loop : impl->loops_)
      if (!(loop.typeFlags & KvDbHatchLoop::kNotClosed)) loop.chainEdges();
  if (type == impl->patternType_ && clean == impl->patternName_ && solid == impl->isSolidFill_)
    return;
  const PatternState before(*impl);
  impl->patternType_ = type;
  impl->patternName_ = clean;
  impl->isSolidFill_ = solid;
  impl->patternLines_ = KvArray<KvHatchPatternLine>();
  if (solid) return;
  try {
    impl->buildPatternDefinition(false);
  } catch (...) {
    before.restore(*impl);
    throw;
  }
  if (impl->patternLines_.isEmpty()) {
    before.restore(*impl);
    throw KvError(eHatchInvalidPatternName);
  }
}

void KvDbHatch::putPatternAngle(double angle) {
  if (isSolidFill()) throw KvError(eNotApplicable);
  if (hatchOf(this)->patternAngle_ == angle) return;
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
  const double before = hatchOf(this)->patternAngle_;
  changePatternParameter(*hatchOf(this), [&](KvDbHatchImpl& impl) { impl.patternAngle_ = angle; });
  // Only once the new definition stands, so that a refused change leaves the directions too.
  hatchOf(this)->rotateContextDirections(angle - before);
}

void KvDbHatch::putPatternScale(double scale) {
  if (isSolidFill()) throw KvError(eNotApplicable);
  if (hatchOf(this)->patternScale_ == scale) return;
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
  changePatternParameter(*hatchOf(this), [&](KvDbHatchImpl& impl) { impl.patternScale_ = scale; });
}

void KvDbHatch::putPatternSpace(double space) {
  if (isSolidFill()) throw KvError(eInvalidInput);
  if (hatchOf(this)->patternScale_ == space) return;
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
  changePatternParameter(*hatchOf(this), [&](KvDbHatchImpl& impl) { impl.patternScale_ = space; });
}

void KvDbHatch::putPatternDouble(bool isDouble) {
  if (fetchPatternType() != kUserPattern) throw KvError(eInvalidInput);
  if (isSolidFill()) throw KvError(eNotApplicable);
  if (hatchOf(this)->isPatternDouble_ == isDouble) return;
  requireOpenForWrite();
  hatchOf(this)->resetEvaluationCache();
  changePatternParameter(*hatchOf(this),
                         [&](KvDbHatchImpl& impl) { impl.isPatternDouble_ = isDouble; });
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

void KvDbHatch::fetchPatternDefinitionAt(int32_t index, double& angle, double& baseX,
                                         double& baseY, double& offsetX, double& offsetY,
                                         KvArray<double>& dashes) const {
  requireOpenForRead();
  KvDbHatchImpl* impl = hatchOf(this);
  if (impl->isSolidFill_) throw KvError(eNotApplicable);
  if (impl->patternLines_.isEmpty() && std::fabs(impl->patternScale_) >= kZeroScale)
    impl->buildPatternDefinition(false);
  const KvHatchPatternLine& line = impl->patternLines_.checkedAt(index);
  angle = line.angle;
  baseX = line.basePoint.x;
  baseY = line.basePoint.y;
  offsetX = line.offset.x;
  offsetY = line.offset.y;
  dashes = line.dashes;
  // A copy of its own: the caller's array does not share the definition's.
  dashes.beginWritable();
}
