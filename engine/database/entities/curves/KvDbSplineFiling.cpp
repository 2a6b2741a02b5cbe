// The spline's DWG record, DXF groups and the round trip of its Release 2013 flags through
// extended data in older DWG files.
#include <algorithm>
#include <cmath>

#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityImpl.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectId.h"
#include "KvDbSpline.h"
#include "KvDbSplineImpl.h"
#include "KvDbSplineKnotRepair.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

using namespace KvDbSplineBits;

// Scenario of the DWG record: which of the two definitions follows.
constexpr int32_t kControlScenario = 1;
constexpr int32_t kFitScenario = 2;
// Consecutive fit points closer than this are one point; farther than the limit, the data are
// beyond what the geometry can hold.
constexpr double kSameFitPoint = 1e-10;
constexpr double kFitPointGapLimit = 1e16;
// Counts from outside reserve at most this much room before the data prove them.
constexpr int32_t kReserveLimit = 4096;

const KvChar kSplineDataApp[] = u"ACAD_SPLINE_DATA";
const KvChar kSplineData2App[] = u"ACAD_SPLINE_DATA2";
const KvChar kSubclass[] = u"AcDbSpline";

// The DXF flag bits of the knot parameterisations (group 70), in the order they are tried.
struct ParameterizationBit {
  int32_t bit;
  int32_t value;
};
constexpr ParameterizationBit kParameterizationBits[] = {
    {32, KvGe::kChord},
    {64, KvGe::kSqrtChord},
    {128, KvGe::kUniform},
    {256, KvGe::kCustomParameterization},
    {512, KvGe::kNotDefinedKnotParam},
};

int32_t readCount(KvDbDwgFiler& filer) {
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  return count;
}

// Appends a fit point unless it repeats the last one kept; false for a point beyond the gap
// limit from it.
bool appendFitPoint(KvArray<KvGePoint3d>& points, const KvGePoint3d& point) {
  if (!points.isEmpty()) {
    const double gap = point.distanceTo(points.last());
    if (gap < kSameFitPoint) return true;
    if (!(gap <= kFitPointGapLimit)) return false;
  }
  points.append(point);
  return true;
}

KvResBufPtr itemAfter(const KvResBufPtr& item, int32_t steps) {
  KvResBufPtr at = item;
  for (int32_t i = 0; i < steps && at; ++i)
    at = at->nextInChain();
  return at;
}

int16_t int16At(const KvResBufPtr& chain, int32_t position) {
  const KvResBufPtr item = itemAfter(chain, position);
  return item ? item->int16Value() : int16_t(0);
}

// 1001 application followed by pairs of 1070 tags and 1070 values.
void attachXData(KvDbObject* self, KvDbDatabase* database, const KvChar* application,
                 std::initializer_list<int16_t> values) {
  if (database) database->ensureRegApp(KvString(application));
  const KvResBufPtr chain = KvResBuf::createWithString(1001, application);
  KvResBufPtr tail = chain;
  for (int16_t v : values)
    tail = tail->linkNext(KvResBuf::createWithInt16(1070, v).get());
  self->setXData(chain.get());
}

void removeXData(KvDbObject* self, const KvResBufPtr& chain) {
  chain->linkNext(nullptr);
  self->setXData(chain.get());
}

}  // namespace

// --- DWG
// ------------------------------------------------------------------------------------------

KvResult KvDbSplineImpl::readDwgData(KvDbDwgFiler& filer) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  int32_t scenario = filer.readInt32();
  splineFlags_ = 0;
  if (version <= KvDb::kDwgAC1024) {
    if (scenario == kFitScenario)
      splineFlags_ |= kFitType;
    else if (scenario == kControlScenario)
      knotParameterization_ = KvGe::kCustomParameterization;
    else
      // Neither definition follows: the record cannot be a spline.
      return eDwgObjectImproperlyRead;
  } else {
    splineFlags_ = uint32_t(filer.readInt32());
    knotParameterization_ = filer.readInt32();
    // The scenario field of these versions always holds 1; the flags decide.
    scenario = knotParameterization_ != KvGe::kCustomParameterization &&
                       (splineFlags_ & kHasKnotParameterization)
                   ? kFitScenario
                   : kControlScenario;
  }
  const int32_t degree = filer.readInt32();
  KvGeKnotSequence knots(version <= KvDb::kDwgAC1027 ? 1e-10 : 1e-9);
  KvArray<KvGePoint3d> controlPoints;
  KvArray<double> weights;
  KvArray<KvGePoint3d> fit;
  KvGeVector3d startTangent;
  KvGeVector3d endTangent;
  KvGeTolerance fitTolerance;
  getFitTolerance(fitTolerance);
  bool closed = false;
  bool periodic = false;
  if (scenario == kFitScenario) {
    const double tol = filer.readDouble();
    fitTolerance = KvGeTolerance{tol, tol};
    startTangent = filer.readVector3d();
    endTangent = filer.readVector3d();
    const int32_t count = readCount(filer);
    fit.reserve(std::min(count, kReserveLimit));
    for (int32_t i = 0; i < count; ++i)
      if (!appendFitPoint(fit, filer.readPoint3d())) return eGeneralModelingFailure;
  } else {
    const bool rational = filer.readBool();
    closed = filer.readBool();
    periodic = filer.readBool();
    knots.setTolerance(filer.readDouble());
    controlPointTolerance_ = filer.readDouble();
    const int32_t knotCount = readCount(filer);
    const int32_t pointCount = readCount(filer);
    const bool weightsPresent = filer.readBool();
    knots.values().reserve(std::min(knotCount, kReserveLimit));
    for (int32_t i = 0; i < knotCount; ++i)
      knots.append(filer.readDouble());
    controlPoints.reserve(std::min(pointCount, kReserveLimit));
    for (int32_t i = 0; i < pointCount; ++i) {
      controlPoints.append(filer.readPoint3d());
      if (weightsPresent) {
        const double w = filer.readDouble();
        if (rational) weights.append(w);
      }
    }
    if (filer.filerKind() == KvDb::kFileFiler) {
      const KvResult repaired = kvdbRepairSplineKnots(degree, controlPoints, knots, weights);
      if (repaired != eOk) return repaired;
    }
    if (pointCount > 2 && int64_t(knotCount) == int64_t(pointCount) + degree + 1 &&
        !controlPoints.first().isEqualTo(controlPoints.last())) {
      closed = periodic = false;
    } else if (periodic) {
      splineFlags_ |= kClosedPeriodic;
    }
  }
  markGeometryChanged();
  try {
    setDefinitionAndFitData(degree, controlPoints, knots, weights, fit, startTangent, endTangent,
                            startTangent.length() > kvgeDefaultTolerance.equalVector,
                            endTangent.length() > kvgeDefaultTolerance.equalVector, periodic,
                            fitTolerance);
    const auto parameterization = KvGe::KvGeKnotParameterization(knotParameterization_);
    if (scenario == kFitScenario && (splineFlags_ & kHasKnotParameterization))
      setFitKnotParameterization(parameterization);
    else if (scenario == kControlScenario && (splineFlags_ & kFitType))
      buildFitData(parameterization);
    if (version > KvDb::kDwgAC1024 && (splineFlags_ & kClosedPeriodic) &&
        (splineFlags_ & kFitType) && scenario == kFitScenario)
      closeFitCurve();
    // A closed flag on control points whose ends stay apart is corrupt data: refused, never
    // closed by a piece the file does not hold.
    if (closed && !hasFitData() && !isClosed(KvGeTolerance{1e-10, 1e-10})) return eInvalidInput;
    if (closed) makeClosed();
  } catch (const KvError&) {
    return eInvalidInput;
  }
  if (!fit.isEmpty())
    cacheFlags_ =
        uint8_t(endsCoincide() ? (cacheFlags_ | kEndsCoincide) : (cacheFlags_ & ~kEndsCoincide));
  return eOk;
}

void KvDbSplineImpl::writeDwgData(KvDbDwgFiler& filer) const {
  const KvDb::DwgVersion version = filer.dwgVersion();
  int32_t scenario = kControlScenario;
  if (version <= KvDb::kDwgAC1024) {
    scenario =
        hasFitData() && knotParameterization_ == KvGe::kChord ? kFitScenario : kControlScenario;
    filer.writeInt32(scenario);
  } else {
    int32_t parameterization = knotParameterization_;
    if (parameterization != KvGe::kCustomParameterization && !hasFitData())
      parameterization = KvGe::kCustomParameterization;
    scenario = parameterization != KvGe::kCustomParameterization ? kFitScenario : kControlScenario;
    uint32_t flags = splineFlags_;
    if (scenario == kFitScenario)
      flags |= kFitType | kHasKnotParameterization;
    else
      flags &= ~kHasKnotParameterization;
    filer.writeInt32(kControlScenario);
    filer.writeInt32(int32_t(flags));
    filer.writeInt32(parameterization);
  }
  filer.writeInt32(int16_t(KvGeNurbCurve3d::degree()));
  if (scenario == kFitScenario) {
    KvGeTolerance tol;
    getFitTolerance(tol);
    filer.writeDouble(tol.equalPoint);
    KvGeVector3d start, end;
    bool startDefined = false, endDefined = false;
    getFitTangents(start, end, startDefined, endDefined);
    filer.writeVector3d(startDefined ? start : KvGeVector3d());
    filer.writeVector3d(endDefined ? end : KvGeVector3d());
    const KvArray<KvGePoint3d>& fit = KvGeNurbCurve3d::fitPoints();
    filer.writeInt32(fit.length());
    for (const KvGePoint3d& p : fit)
      filer.writePoint3d(p);
    return;
  }
  int32_t degree = 0;
  bool rational = false;
  bool periodic = false;
  KvGeKnotSequence knots(1e-9);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  getDefinition(degree, rational, periodic, knots, points, weights);
  filer.writeBool(rational);
  filer.writeBool(!points.isEmpty() && endsCoincide());
  filer.writeBool(periodic);
  filer.writeDouble(knots.tolerance());
  filer.writeDouble(controlPointTolerance_);
  filer.writeInt32(knots.length());
  filer.writeInt32(points.length());
  filer.writeBool(rational);
  for (double k : knots.asArray())
    filer.writeDouble(k);
  for (int32_t i = 0; i < points.length(); ++i) {
    filer.writePoint3d(points[i]);
    if (rational) filer.writeDouble(weights[i]);
  }
}

void KvDbSpline::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kIdTranslationFiler || kind == KvDb::kIdScanFiler || kind == KvDb::kPurgeFiler)
    return;
  KvDbSplineImpl::of(this)->writeDwgData(filer);
}

void KvDbSpline::readDwgFields(KvDbDwgFiler& filer) {
  KvDbEntity::readDwgFields(filer);
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kIdTranslationFiler || kind == KvDb::kIdScanFiler || kind == KvDb::kPurgeFiler)
    return;
  KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  const KvResult result = impl->readDwgData(filer);
  if (result == eOk) return;
  // The database has no switch that asks for read errors to be thrown: a spline outside a
  // database has nothing to erase and throws, a resident one says so and is erased.
  if (impl->id_.isNull()) throw KvError(result);
  KvDbDatabase* database = filer.database() ? filer.database() : impl->database_;
  if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
    host->reportWarningText(
        KvError_WithId(eDwgObjectImproperlyRead, impl->id_, KvString(u"AcDbSpline")).description());
  setErased(true);
}

// --- DXF
// ------------------------------------------------------------------------------------------

void KvDbSpline::writeDxf(KvDbDxfFiler& filer) const {
  if (filer.dwgVersion() <= KvDb::kDwgAC1009) return;
  KvDbCurve::writeDxf(filer);
}

void KvDbSpline::writeDxfFields(KvDbDxfFiler& filer) const {
  if (filer.dwgVersion() <= KvDb::kDwgAC1009) return;
  KvDbEntity::writeDxfFields(filer);
  KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  filer.writeSubclassMarker(KvString(kSubclass));
  impl->updatePlanarity();
  const bool planar = (impl->cacheFlags_ & kPlanar) != 0;
  const bool linear = (impl->cacheFlags_ & kLinear) != 0;
  if (planar) filer.writeVector3d(210, impl->planeNormal_, 16);
  int32_t degree = 0;
  bool rational = false;
  bool periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  impl->getDefinition(degree, rational, periodic, knots, points, weights);
  const KvArray<KvGePoint3d>& fit = impl->KvGeNurbCurve3d::fitPoints();
  // The fit bits go only into what is written: writing a file leaves the spline's type as it is.
  uint32_t flags = impl->splineFlags_;
  if (fit.length() > 1 && impl->knotParameterization_ != KvGe::kCustomParameterization)
    flags |= kFitType | kHasKnotParameterization;
  const bool fitGroups = !(flags & kFitType) || impl->knotParameterization_ == KvGe::kChord;
  bool ends = false;
  if (!fit.isEmpty() || !points.isEmpty()) ends = impl->endsCoincide();
  int32_t value = (ends ? 3 : 0) | (rational ? 4 : 0) | (planar ? 8 : 0) | (linear ? 16 : 0);
  if (flags & kFitType) {
    value |= 1024;
    for (const ParameterizationBit& p : kParameterizationBits)
      if (p.value == impl->knotParameterization_) value |= p.bit;
  }
  filer.writeInt16(70, int16_t(value));
  filer.writeInt16(71, int16_t(degree));
  filer.writeInt16(72, int16_t(knots.length()));
  filer.writeInt16(73, int16_t(points.length()));
  filer.writeInt16(74, int16_t(fit.length()));
  if (!knots.isEmpty()) filer.writeDouble(42, knots.tolerance(), 16);
  if (!points.isEmpty()) filer.writeDouble(43, impl->controlPointTolerance_, 16);
  if (fitGroups) {
    KvGeTolerance tol;
    impl->getFitTolerance(tol);
    if (!fit.isEmpty()) filer.writeDouble(44, tol.equalPoint, 16);
    KvGeVector3d start, end;
    bool startDefined = false, endDefined = false;
    impl->getFitTangents(start, end, startDefined, endDefined);
    if (!startDefined) start = KvGeVector3d();
    if (!endDefined) end = KvGeVector3d();
    if (start.lengthSqrd() > 0.0 || filer.includesDefaults()) filer.writeVector3d(12, start, 16);
    if (end.lengthSqrd() > 0.0 || filer.includesDefaults()) filer.writeVector3d(13, end, 16);
  }
  for (double k : knots.asArray())
    filer.writeDouble(40, k, 16);
  for (int32_t i = 0; i < points.length(); ++i) {
    filer.writePoint3d(10, points[i], 16);
    if (rational) filer.writeDouble(41, weights[i], 16);
  }
  if (fitGroups)
    for (const KvGePoint3d& p : fit)
      filer.writePoint3d(11, p, 16);
}

KvResult KvDbSpline::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclass))) return eOk;
  KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  impl->splineFlags_ = 0;
  int32_t degree = impl->KvGeNurbCurve3d::degree();
  KvGeKnotSequence knots(1e-7);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvArray<KvGePoint3d> fit;
  KvGeVector3d startTangent;
  KvGeVector3d endTangent;
  bool startDefined = false;
  bool endDefined = false;
  KvGeTolerance fitTolerance{1e-10, 1e-10};
  double controlPointTolerance = 1e-7;
  bool periodic = false;
  auto reserveFor = [](auto& array, int16_t count) {
    if (count > 0 && count < 1000) array.reserve(count);
  };
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10: {
        KvGePoint3d p;
        filer.readPoint3d(p);
        points.append(p);
        break;
      }
      case 11: {
        KvGePoint3d p;
        filer.readPoint3d(p);
        if (fit.isEmpty() || p.distanceTo(fit.last()) >= kSameFitPoint) fit.append(p);
        break;
      }
      case 12:
      case 13: {
        KvGeVector3d v;
        filer.readVector3d(v);
        // A zero tangent, as files write for an undefined one, stays undefined.
        const bool defined = v.length() > kvgeDefaultTolerance.equalVector;
        (code == 12 ? startTangent : endTangent) = defined ? v.unitCopy() : KvGeVector3d();
        (code == 12 ? startDefined : endDefined) = defined;
        break;
      }
      case 40:
        knots.append(filer.readDouble());
        break;
      case 41:
        weights.append(filer.readDouble());
        break;
      case 42:
        knots.setTolerance(filer.readDouble());
        break;
      case 43:
        controlPointTolerance = filer.readDouble();
        break;
      case 44: {
        const double tol = filer.readDouble();
        fitTolerance = KvGeTolerance{tol, tol};
        break;
      }
      case 70: {
        const int32_t value = filer.readInt16();
        periodic = (value & 2) != 0;
        if (periodic) impl->splineFlags_ |= kClosedPeriodic;
        impl->cacheFlags_ = uint8_t((impl->cacheFlags_ & ~(kPlanar | kLinear)) |
                                    ((value & 8) ? kPlanar : 0) | ((value & 16) ? kLinear : 0));
        if (value & 1024) {
          impl->splineFlags_ |= kFitType;
          for (const ParameterizationBit& p : kParameterizationBits)
            if (value & p.bit) {
              impl->knotParameterization_ = p.value;
              break;
            }
        }
        break;
      }
      case 71:
        degree = filer.readInt16();
        break;
      case 72:
        reserveFor(knots.values(), filer.readInt16());
        break;
      case 73: {
        const int16_t count = filer.readInt16();
        reserveFor(points, count);
        reserveFor(weights, count);
        break;
      }
      case 74: {
        const int16_t count = filer.readInt16();
        reserveFor(fit, count);
        if (count != 0)
          impl->splineFlags_ |= kFitType;
        else if (!(impl->splineFlags_ & kFitType))
          impl->knotParameterization_ = KvGe::kCustomParameterization;
        break;
      }
      case 210:
        filer.readVector3d(impl->planeNormal_);
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  if (!fit.isEmpty()) {
    points.clear();
    weights.clear();
    knots.clear();
  } else if (filer.filerKind() == KvDb::kFileFiler) {
    const KvResult repaired = kvdbRepairSplineKnots(degree, points, knots, weights);
    if (repaired != eOk) return repaired;
  }
  if (periodic && points.length() >= 2 &&
      points.first().distanceTo(points.last()) > controlPointTolerance) {
    periodic = false;
    impl->splineFlags_ &= ~kClosedPeriodic;
  }
  impl->controlPointTolerance_ = controlPointTolerance;
  impl->markGeometryChanged();
  impl->setDefinitionAndFitData(degree, points, knots, weights, fit, startTangent, endTangent,
                                startDefined, endDefined, periodic, fitTolerance);
  const auto parameterization = KvGe::KvGeKnotParameterization(impl->knotParameterization_);
  if (!fit.isEmpty())
    impl->setFitKnotParameterization(parameterization);
  else if (impl->splineFlags_ & kFitType)
    impl->buildFitData(parameterization);
  return eOk;
}

// --- older versions ------------------------------------------------------------------------------

void KvDbSplineImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbEntityImpl::downgradeForSave(self, format, version);
  if (id_.isNull() || format != kFileTypeDwg || version > KvDb::kDwgAC1024) return;
  const bool periodic = (splineFlags_ & kClosedPeriodic) != 0;
  const bool fitType = (splineFlags_ & kFitType) != 0;
  const int16_t parameterization = int16_t(knotParameterization_);
  if ((periodic || (fitType && knotParameterization_ != KvGe::kChord)) &&
      !hasXDataApp(KvString(kSplineDataApp)))
    attachXData(self, database_, kSplineDataApp,
                {100, int16_t(fitType ? 0 : 1), 101,
                 int16_t((splineFlags_ & kShowControlPoints) ? 1 : 0), 102, parameterization});
  if (periodic && !hasXDataApp(KvString(kSplineData2App)))
    attachXData(self, database_, kSplineData2App, {103, 1, 104, parameterization});
}

void KvDbSplineImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  if (format != kFileTypeDwg || version > KvDb::kDwgAC1024) return;
  const KvResBufPtr data = self->xDataFor(KvString(kSplineDataApp));
  if (data && data->nextInChain() && data->nextInChain()->groupCode() == 1070) {
    if (int16At(data, 2) != 0)
      splineFlags_ &= ~kFitType;
    else
      splineFlags_ |= kFitType;
    if (int16At(data, 4) != 0)
      splineFlags_ |= kShowControlPoints;
    else
      splineFlags_ &= ~kShowControlPoints;
    knotParameterization_ = int16At(data, 6);
    removeXData(self, data);
    // Fit data read with the record is kept as it is.
    if ((splineFlags_ & kFitType) && !hasFitData())
      buildFitData(KvGe::KvGeKnotParameterization(knotParameterization_));
  }
  const KvResBufPtr data2 = self->xDataFor(KvString(kSplineData2App));
  if (data2 && data2->nextInChain() && data2->nextInChain()->groupCode() == 1070) {
    if (int16At(data2, 2) != 0)
      splineFlags_ |= kClosedPeriodic;
    else
      splineFlags_ &= ~kClosedPeriodic;
    removeXData(self, data2);
  }
}

void KvDbSpline::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                                    KvSmartPtr<KvDbObject>& replacement,
                                    KvDbObjectId& replacementId, bool& keepData) const {
  KvDbCurve::replacementForSave(version, maintenanceRelease, replacement, replacementId, keepData);
  kvdbRelease12ReplacementForSave(*this, version, replacement, keepData);
}
