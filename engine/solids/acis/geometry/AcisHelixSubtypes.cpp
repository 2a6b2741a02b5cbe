// The helix subtypes: the intersection curve that is a helix, and the surfaces a straight
// segment and a circle sweep out along one (a coil), with the helix evaluated exactly and turned
// into NURBS where a library or an old version needs it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <string>

#include "AcisCurveGeometry.h"
#include "AcisFile.h"
#include "AcisHelix.h"
#include "AcisLaw.h"
#include "AcisRecordGeometry.h"
#include "AcisSubtypeCores.h"
#include "AcisSubtypeFamilies.h"
#include "KvError.h"
#include "KvFormatDouble.h"
#include "KvGeCircArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeExternalSurface.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurface.h"
#include "KvGeSweptSurfaceBuilder.h"
#include "KvGeSweptSurfaceSettings.h"

namespace ACIS {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// A fitting tolerance the helix never goes below, so that a degenerate radius or range still
// leaves the conversion a tolerance to work to.
constexpr double kLeastHelixTolerance = 1e-9;
// Sections of a helix line surface: 20 a turn, at least 10; more than this many are not made.
constexpr int32_t kMostHelixSections = 20000;

KvGeVector3d vectorOf(const double v[3]) { return {v[0], v[1], v[2]}; }
KvGePoint3d pointOf(const double v[3]) { return {v[0], v[1], v[2]}; }

void readVectorInto(AUXStreamIn& in, KvGeVector3d& v) {
  double d[3];
  in.readVector(d);
  v = vectorOf(d);
}

void writeVectorLine(AUXStreamOut& out, const KvGeVector3d& v) {
  const double d[3] = {v.x, v.y, v.z};
  out.writeVector(d);
  out.newLine();
}

double boundedLength(const Interval& range) {
  return range.boundedBelow && range.boundedAbove ? range.upper - range.lower : -1.0;
}

// "%f" of the number, locale-free.
std::string fixedNumber(double value) {
  char buffer[kvrxFormatDoubleBufferSize];
  kvrxFormatDoubleNarrow(buffer, sizeof buffer, value, 'f', 6, 0);
  return buffer;
}

std::string vec(const KvGeVector3d& v) {
  return "VEC(" + fixedNumber(v.x) + "," + fixedNumber(v.y) + "," + fixedNumber(v.z) + ")";
}

[[noreturn]] void notForHelices(const char* operation) {
  throw ABException(5, std::string("ACIS::KvGeHelixCurve3d::") + operation);
}

}  // namespace

// ---- the helix ---------------------------------------------------------------------------------

void HelixData::setup() {
  KvGe::ErrorCondition status;
  handedness =
      axis.cross(radius).sameDirectionWithin(normal, kvgeDefaultTolerance, status) ? 1.0 : -1.0;
  const double r = radius.length();
  const double length = boundedLength(range);
  // Without a range of positive length the rise says nothing of the helix's size: the radius
  // alone sets the tolerance.
  double t = length > 0.0 ? std::min(r, length * axis.length() / kTwoPi) : r;
  t *= 0.001;
  tolerance = std::isfinite(t) ? std::max(t, kLeastHelixTolerance) : kLeastHelixTolerance;
}

KvGeVector3d HelixData::turn(const KvGeVector3d& vector, double t) const {
  if (axis.isNotLongerThan(1e-300)) return vector;
  return KvGeMatrix3d::transformVector(KvGeMatrix3d::rotationMatrix(handedness * t, axis), vector);
}

KvGePoint3d HelixData::move(const KvGePoint3d& point, double t) const {
  const double r = radius.length();
  KvGePoint3d moved = root + turn(point - root, t) + axis * (t / kTwoPi);
  if (r > 0.0) moved += turn(radius, t) * (t * taper / kTwoPi);
  return moved;
}

KvGeVector3d HelixData::moveDerivative(const KvGePoint3d& point, double t) const {
  const double a = axis.length();
  KvGeVector3d d = axis * (1.0 / kTwoPi);
  if (a <= 0.0) return d;
  const KvGeVector3d unitAxis = axis * (1.0 / a);
  const KvGeVector3d turned = turn(point - root, t);
  d += unitAxis.cross(turned) * handedness;
  // The growth along the turned radius, and the turn of that growth.
  const double k = taper / kTwoPi;
  const KvGeVector3d turnedRadius = turn(radius, t);
  d += turnedRadius * k + unitAxis.cross(turnedRadius) * (handedness * t * k);
  return d;
}

double HelixData::paramOf(const KvGePoint3d& x) const {
  const double a = axis.length();
  if (!(a > 0.0)) return 0.0;
  const KvGeVector3d unitAxis = axis * (1.0 / a);
  // The height along the axis, signed: a point below the root lies on the turns before it.
  const double height = (x - root).dotProduct(unitAxis);
  const KvGePoint3d foot = root + unitAxis * height;
  const KvGeVector3d w = x - foot;
  double theta = 0.0;
  const double rw = radius.length() * w.length();
  if (rw > 0.0) {
    theta = std::acos(std::clamp(radius.dotProduct(w) / rw, -1.0, 1.0));
    if (radius.cross(w).dotProduct(axis * handedness) < -1e-10) theta = kTwoPi - theta;
  }
  const double turns = std::floor((height - a * theta / kTwoPi) / a + 0.5);
  return kTwoPi * turns + theta;
}

void HelixData::readFields(AUXStreamIn& in) {
  double p[3];
  in.readPosition(p);
  root = pointOf(p);
  readVectorInto(in, radius);
  readVectorInto(in, normal);
  readVectorInto(in, axis);
  taper = in.readDouble();
}

void HelixData::writeFields(AUXStreamOut& out) const {
  const double p[3] = {root.x, root.y, root.z};
  out.writePosition(p);
  out.newLine();
  writeVectorLine(out, radius);
  writeVectorLine(out, normal);
  writeVectorLine(out, axis);
  out.writeDouble(taper);
  out.newLine();
}

// ---- the helix as a library curve ------------------------------------------------------------

bool KvGeHelixCurve3d::getNativeCurve(KvGeCurve3d*& curve) const {
  curve = nullptr;
  return false;
}

void KvGeHelixCurve3d::set(void* curve, int32_t, bool makeCopy) {
  if (makeCopy) notForHelices("set");
  helix_ = static_cast<const HelixData*>(curve);
  rangeSet_ = false;
}

KvIGeExternalCurve3d& KvGeHelixCurve3d::assign(const KvIGeExternalCurve3d& other) {
  const auto* helix = dynamic_cast<const KvGeHelixCurve3d*>(&other);
  if (!helix) notForHelices("operator =");
  set(const_cast<HelixData*>(helix->helix_), other.externalKind(), other.isOwnerOfCurve());
  rangeSet_ = helix->rangeSet_;
  range_ = helix->range_;
  return *this;
}

void KvGeHelixCurve3d::setToOwnCurve() {
  if (!owned_) set(const_cast<HelixData*>(helix_), 3, true);
}

void KvGeHelixCurve3d::getInterval(KvGeParamInterval& interval) const {
  const Interval& r = rangeSet_ || !helix_ ? range_ : helix_->range;
  interval = KvGeParamInterval();
  if (r.boundedBelow && r.boundedAbove)
    interval = KvGeParamInterval(r.lower, r.upper);
  else if (r.boundedBelow)
    interval = KvGeParamInterval(true, r.lower);
  else if (r.boundedAbove)
    interval = KvGeParamInterval(false, r.upper);
}

bool KvGeHelixCurve3d::startPointIfBounded(KvGePoint3d& point) const {
  KvGeParamInterval i;
  getInterval(i);
  if (!i.boundedBelow || !helix_) return false;
  point = helix_->point(i.lowerBound);
  return true;
}

bool KvGeHelixCurve3d::endPointIfBounded(KvGePoint3d& point) const {
  KvGeParamInterval i;
  getInterval(i);
  if (!i.boundedAbove || !helix_) return false;
  point = helix_->point(i.upperBound);
  return true;
}

void KvGeHelixCurve3d::evaluate(double param, int32_t count, KvGeVector3d* results) const {
  if (count > 1) notForHelices("evalPoint");
  if (!helix_) notForHelices("evalPoint");
  results[0] = helix_->point(param) - KvGePoint3d::kOrigin;
  if (count == 1) results[1] = helix_->tangent(param);
}

KvGePoint3d KvGeHelixCurve3d::evalPoint(double param) const {
  if (!helix_) notForHelices("evalPoint");
  return helix_->point(param);
}

void KvGeHelixCurve3d::appendSamplePoints(double, double, double, KvArray<KvGePoint3d>&,
                                          KvArray<double>*) const {
  notForHelices("appendSamplePoints");
}

double KvGeHelixCurve3d::paramOf(const KvGePoint3d& point, const KvGeTolerance&) const {
  if (!helix_) notForHelices("paramOf");
  return helix_->paramOf(point);
}

// The range is kept on the curve: the helix it reads belongs to its subtype.
bool KvGeHelixCurve3d::setInterval(const KvGeParamInterval& interval) {
  range_ = Interval();
  range_.lower = interval.lowerBound;
  range_.upper = interval.upperBound;
  range_.boundedBelow = interval.boundedBelow;
  range_.boundedAbove = interval.boundedAbove;
  rangeSet_ = true;
  return true;
}

bool KvGeHelixCurve3d::setInterval() { notForHelices("setInterval"); }
void KvGeHelixCurve3d::reverseParam() { notForHelices("reverseParam"); }
bool KvGeHelixCurve3d::isEqualTo(const KvIGeExternalCurve3d&, const KvGeTolerance&) const {
  notForHelices("isEqualTo");
}
void KvGeHelixCurve3d::transformBy(const KvGeMatrix3d&) { notForHelices("transformBy"); }
bool KvGeHelixCurve3d::isClosed(const KvGeTolerance&) const { notForHelices("isClosed"); }
double KvGeHelixCurve3d::length(double, double, const KvGeTolerance&) const {
  notForHelices("length");
}
double KvGeHelixCurve3d::paramAtLength(double, double, bool, const KvGeTolerance&) const {
  notForHelices("paramAtLength");
}
bool KvGeHelixCurve3d::area(double, double, double&, const KvGeTolerance&) const {
  notForHelices("area");
}
bool KvGeHelixCurve3d::isPlanar(KvGePlane&, const KvGeTolerance&) const {
  notForHelices("isPlanar");
}
bool KvGeHelixCurve3d::isLinear(KvGeLine3d&, const KvGeTolerance&) const {
  notForHelices("isLinear");
}
KvGePoint3d KvGeHelixCurve3d::closestPointTo(const KvGeCurve3d&, KvGePoint3d&,
                                             const KvGeTolerance&) const {
  notForHelices("closestPointTo");
}
KvGePoint3d KvGeHelixCurve3d::closestPointTo(const KvGePoint3d&, const KvGeTolerance&) const {
  notForHelices("closestPointTo");
}
void KvGeHelixCurve3d::getClosestPointTo(const KvGeCurve3d&, KvGePointOnCurve3d&,
                                         KvGePointOnCurve3d&, const KvGeTolerance&) const {
  notForHelices("getClosestPointTo");
}
void KvGeHelixCurve3d::getClosestPointTo(const KvGePoint3d&, KvGePointOnCurve3d&,
                                         const KvGeTolerance&) const {
  notForHelices("getClosestPointTo");
}
void KvGeHelixCurve3d::getProjClosestPointTo(const KvGeCurve3d&, const KvGeVector3d&,
                                             KvGePointOnCurve3d&, KvGePointOnCurve3d&,
                                             const KvGeTolerance&) const {
  notForHelices("getProjClosestPointTo");
}
void KvGeHelixCurve3d::getProjClosestPointTo(const KvGePoint3d&, const KvGeVector3d&,
                                             KvGePointOnCurve3d&, const KvGeTolerance&) const {
  notForHelices("getProjClosestPointTo");
}
bool KvGeHelixCurve3d::getNormalPoint(const KvGePoint3d&, KvGePointOnCurve3d&,
                                      const KvGeTolerance&) const {
  notForHelices("getNormalPoint");
}
KvGeBoundBlock3d& KvGeHelixCurve3d::orientedBoundBlock(KvGeBoundBlock3d&,
                                                       const KvGeParamInterval&) const {
  notForHelices("orientedBoundBlock");
}
KvGeBoundBlock3d& KvGeHelixCurve3d::orientedBoundBlock(KvGeBoundBlock3d&) const {
  notForHelices("orientedBoundBlock");
}
KvGeBoundBlock3d& KvGeHelixCurve3d::axisAlignedBlock(KvGeBoundBlock3d&,
                                                     const KvGeParamInterval&) const {
  notForHelices("axisAlignedBlock");
}
KvGeBoundBlock3d& KvGeHelixCurve3d::axisAlignedBlock(KvGeBoundBlock3d&) const {
  notForHelices("axisAlignedBlock");
}
double KvGeHelixCurve3d::distanceTo(const KvGePoint3d&, const KvGeTolerance&) const {
  notForHelices("distanceTo");
}
double KvGeHelixCurve3d::distanceTo(const KvGeCurve3d&, const KvGeTolerance&) const {
  notForHelices("distanceTo");
}
KvGeEntity3d* KvGeHelixCurve3d::projectOnPlane(const KvGePlane&, const KvGeVector3d&,
                                               const KvGeTolerance&) const {
  notForHelices("projectOnPlane");
}
KvGeEntity3d* KvGeHelixCurve3d::projectOnPlaneAlongNormal(const KvGePlane&,
                                                          const KvGeTolerance&) const {
  notForHelices("projectOnPlaneAlongNormal");
}
bool KvGeHelixCurve3d::isOn(double, const KvGeTolerance&) const { notForHelices("isOn"); }
bool KvGeHelixCurve3d::isOn(const KvGePoint3d&, double&, const KvGeTolerance&) const {
  notForHelices("isOn");
}
void KvGeHelixCurve3d::getTrimmedOffset(double, const KvGeVector3d&,
                                        std::vector<std::shared_ptr<KvGeCurve3d>>&, int32_t,
                                        const KvGeTolerance&) const {
  notForHelices("getTrimmedOffset");
}
bool KvGeHelixCurve3d::isDegenerate(KvGeEntity3d*&, const KvGeTolerance&) const {
  notForHelices("isDegenerate");
}
bool KvGeHelixCurve3d::isDegenerate(int32_t&, const KvGeTolerance&) const {
  notForHelices("isDegenerate");
}
void KvGeHelixCurve3d::getSplitCurves(double, KvGeCurve3d*&, KvGeCurve3d*&) const {
  notForHelices("getSplitCurves");
}
void KvGeHelixCurve3d::explode(std::vector<std::shared_ptr<KvGeCurve3d>>&) const {
  notForHelices("explode");
}
void KvGeHelixCurve3d::getLocalClosestPoints(const KvGeCurve3d&, KvGePointOnCurve3d&,
                                             KvGePointOnCurve3d&, const KvGeTolerance&) const {
  notForHelices("getLocalClosestPoints");
}

KvGeNurbCurve3d* helixNurbs(const HelixData& helix) {
  if (!(boundedLength(helix.range) > 0.0)) return nullptr;
  KvGeHelixCurve3d outside(&helix);
  const KvGeExternalCurve3d curve(&outside, 0, true);
  // The edges' parameters are the helix's turning angles: the NURBS keeps them.
  return kvgeCurveToNurbs(&curve, KvGeTolerance{helix.tolerance, helix.tolerance}, true);
}

// ---- the helix intersection curve ---------------------------------------------------------

class Helix_int_cur : public SUBTYPE_OBJECT {
 public:
  explicit Helix_int_cur(File* document) : SUBTYPE_OBJECT(document) { core_.versionTag = 20900; }

  std::string subtypeName(int32_t version) const override {
    if (version >= 21200) return "helix_int_cur";
    if (version >= 20800) return "helixintcur";
    return version >= 400 ? "lawintcur" : "exactcur";
  }

  void readFields(AUXStreamIn& in) override {
    const int32_t v = in.version();
    core_.versionTag = v >= 21500 ? in.readInt32() : 20900;
    core_.surface1.assign("", nullptr);
    core_.surface2.assign("", nullptr);
    core_.approx = BS3_Curve();
    core_.level = Enum::kLevelNone;
    helix_ = HelixData();
    helix_.range = in.readInterval();
    helix_.readFields(in);
    if (v >= 21200) {
      readVectorInto(in, axisDirection_);
      core_.surface1.read(document_, in);
      core_.surface2.read(document_, in);
      core_.pcurve1.readFields(in);
      core_.pcurve2.readFields(in);
    } else {
      core_.pcurve1 = BS2_Curve();
      core_.pcurve2 = BS2_Curve();
      const double a = helix_.axis.length();
      axisDirection_ = a > 0.0 ? helix_.axis * (1.0 / a) : KvGeVector3d(0, 0, 1);
    }
    core_.range = helix_.range;
    helix_.setup();
    approximate();
  }

  void writeFields(AUXStreamOut& out) override {
    const int32_t v = out.version();
    if (v < 400) {
      if (core_.level != Enum::kLevelFull || core_.approx.isNull())
        throw ABException(5, "helix curve without its approximation");
      newExactIntCur(document_, core_.approx, core_.fitTolerance)->writeFields(out);
      return;
    }
    if (v < 20800) return lawForm()->writeFields(out);
    if (v >= 21500) out.writeInt32(core_.versionTag);
    out.writeInterval(helix_.range);
    out.newLine();
    helix_.writeFields(out);
    if (v < 21200) return;
    writeVectorLine(out, axisDirection_);
    core_.surface1.write(out);
    out.newLine();
    core_.surface2.write(out);
    out.newLine();
    core_.pcurve1.writeFields(out);
    out.newLine();
    core_.pcurve2.writeFields(out);
    out.newLine();
  }

  const BS3_Curve* approximation() const override {
    return core_.level == Enum::kLevelFull && !core_.approx.isNull() ? &core_.approx : nullptr;
  }
  double approximationFitTolerance() const override {
    return approximation() ? core_.fitTolerance : 0.0;
  }
  const BS2_Curve* parameterCurve(int which) const override {
    const BS2_Curve* curve = which == 1 ? &core_.pcurve1 : which == 2 ? &core_.pcurve2 : nullptr;
    return curve && !curve->isNull() ? curve : nullptr;
  }

  KvGePoint3d helixRoot() const { return helix_.root; }
  KvGeVector3d helixRadiusVector() const { return helix_.radius; }
  KvGeVector3d helixNormalVector() const { return helix_.normal; }
  KvGeVector3d helixAxis() const { return helix_.axis; }
  double helixTaper() const { return helix_.taper; }
  Interval helixRange() const { return helix_.range; }

 private:
  void approximate() {
    const std::unique_ptr<KvGeNurbCurve3d> nurbs(helixNurbs(helix_));
    if (!nurbs) return;
    bsplineOfNurbs(*nurbs, core_.approx);
    core_.level = Enum::kLevelFull;
    core_.fitTolerance = helix_.tolerance;
  }

  // The law curve the helix is below the versions that name it:
  // P(X) = (r cos X + U sin X)(1 + X g / 2 pi) + X a / 2 pi + root.
  std::unique_ptr<SUBTYPE_OBJECT> lawForm() const {
    if (core_.level != Enum::kLevelFull || core_.approx.isNull())
      throw ABException(5, "helix curve without its approximation");
    const KvGeVector3d root = helix_.root - KvGePoint3d::kOrigin;
    const std::string law = "(" + vec(helix_.radius) + "*COS(X)+" + vec(helix_.normal) +
                            "*SIN(X))*(1+X*" + fixedNumber(helix_.taper / kTwoPi) + ")+X*" +
                            vec(helix_.axis * (1.0 / kTwoPi)) + "+" + vec(root);
    const double tolerance = std::fabs(core_.fitTolerance) <= 1e-10 ? 0.001 : core_.fitTolerance;
    return lawIntCurFromHelix(document_, core_.approx, tolerance, helix_.range, law);
  }

  IntCurCore core_;
  HelixData helix_;
  KvGeVector3d axisDirection_{0, 0, 1};
};

// ---- the helix surfaces -------------------------------------------------------------------

// What both helix surfaces carry besides their profile: the helix, a direction, two surfaces
// and two 2D curves, kept as read.
class HelixSplSur : public SplSurSubtype {
 public:
  HelixSplSur(File* document, const char* name) : SplSurSubtype(document), name_(name) {
    subtypeVersion = defaultSubtypeVersion();
  }

  int32_t defaultSubtypeVersion() const override { return 21201; }
  std::string subtypeName(int32_t version) const override {
    return version >= 21200 ? name_ : "exactsur";
  }

  void readFields(AUXStreamIn& in) override {
    helix_ = HelixData();
    surface1_.assign("", nullptr);
    surface2_.assign("", nullptr);
    dropApproximation();
    readOwnFields(in);
    helix_.setup();
  }

  // Below the versions that name these surfaces they are exact surfaces on their own B-spline
  // form: an "exactsur" name followed by anything else would not read back.
  void writeFields(AUXStreamOut& out) override {
    if (out.version() < 21200) {
      if (!makeFullApproximation())
        throw ABException(6, name_ + std::string(" without its approximation"));
      return writeExactFallback(out);
    }
    writeOwnFields(out);
  }

  const HelixData& helix() const { return helix_; }

 protected:
  virtual void readOwnFields(AUXStreamIn& in) = 0;
  virtual void writeOwnFields(AUXStreamOut& out) = 0;

  void readHelixFields(AUXStreamIn& in) {
    helix_.readFields(in);
    readVectorInto(in, direction_);
    surface1_.read(document_, in);
    surface2_.read(document_, in);
    pcurve1_.readFields(in);
    pcurve2_.readFields(in);
  }

  void writeHelixFields(AUXStreamOut& out) const {
    helix_.writeFields(out);
    writeVectorLine(out, direction_);
    surface1_.write(out);
    surface2_.write(out);
    pcurve1_.writeFields(out);
    pcurve2_.writeFields(out);
    out.newLine();
  }

  HelixData helix_;

 private:
  const char* name_;
  KvGeVector3d direction_;
  NamedDefinition surface1_{true}, surface2_{true};
  BS2_Curve pcurve1_, pcurve2_;
};

class Helix_spl_line : public HelixSplSur {
 public:
  explicit Helix_spl_line(File* document) : HelixSplSur(document, "helix_spl_line") {}

  // The segment swept along the helix, sections placed by the helix motion: 20 a turn.
  bool makeNurbs(BS3_Surface& target) const override {
    const Interval& u = base.uRange;
    const Interval& v = base.vRange;
    if (!(boundedLength(u) > 0.0) || !(boundedLength(v) > 0.0)) return false;
    const KvGeVector3d unitAxis = helix_.axis.length() > 0.0
                                      ? helix_.axis * (1.0 / helix_.axis.length())
                                      : KvGeVector3d(0, 0, 1);
    const KvGeVector3d d = helix_.radius * coefficients_.x + helix_.normal * coefficients_.y +
                           unitAxis * coefficients_.z;
    const KvGePoint3d start = helix_.root + helix_.radius;
    const KvGePoint3d profile[2] = {start + d * u.lower, start + d * u.upper};
    const double turns = (v.upper - v.lower) / kTwoPi;
    double wanted = std::trunc(20.0 * turns);
    if (!std::isfinite(wanted)) wanted = kMostHelixSections;
    int32_t c = int32_t(std::clamp(wanted, 10.0, double(kMostHelixSections)));
    if (wanted > kMostHelixSections && document_ && document_->auditSink())
      document_->auditSink()->reportFlagged(
          "Helix_spl_line - " + std::to_string(kMostHelixSections) +
          " sections made of the helix's " + fixedNumber(turns) + " turns");
    target = BS3_Surface();
    target.name = "nubs";
    target.uDegree = 1;
    target.vDegree = 3;
    target.uKnots = {u.lower, u.lower, u.upper, u.upper};
    target.vKnots.assign(4, v.lower);
    for (int32_t k = 1; k <= c - 4; ++k)
      target.vKnots.push_back(v.lower + (v.upper - v.lower) * k / (c - 3));
    target.vKnots.insert(target.vKnots.end(), 4, v.upper);
    // The file holds the points section by section, the profile's two within each.
    target.points.reserve(size_t(c) * 6);
    for (int32_t i = 0; i < c; ++i) {
      const double vi = v.lower + i * (v.upper - v.lower) / (c - 1);
      for (const KvGePoint3d& p : profile) {
        const KvGePoint3d q = helix_.move(p, vi);
        target.points.insert(target.points.end(), {q.x, q.y, q.z});
      }
    }
    return true;
  }

 protected:
  void readOwnFields(AUXStreamIn& in) override {
    base.uRange = in.readInterval();
    base.vRange = in.readInterval();
    helix_.range = in.readInterval();
    readHelixFields(in);
    readVectorInto(in, coefficients_);
  }

  void writeOwnFields(AUXStreamOut& out) override {
    out.writeInterval(base.uRange);
    out.newLine();
    out.writeInterval(base.vRange);
    out.newLine();
    out.writeInterval(helix_.range);
    out.newLine();
    writeHelixFields(out);
    const double c[3] = {coefficients_.x, coefficients_.y, coefficients_.z};
    out.writeVector(c);
  }

 private:
  // The line's direction in the helix frame: w r + o U + m (unit axis).
  KvGeVector3d coefficients_;
};

class Helix_spl_circ : public HelixSplSur {
 public:
  explicit Helix_spl_circ(File* document) : HelixSplSur(document, "helix_spl_circ") {}

  // The profile circle: centre root + r, normal U, angle 0 along the axis, over the u range.
  std::unique_ptr<KvGeCircArc3d> profileCircle() const {
    const Interval& u = base.uRange;
    if (!(boundedLength(u) > 0.0) || !(radius_ > 0.0)) return nullptr;
    if (helix_.normal.isNotLongerThan(1e-12) || helix_.axis.isNotLongerThan(1e-12)) return nullptr;
    return std::make_unique<KvGeCircArc3d>(helix_.root + helix_.radius, helix_.normal, helix_.axis,
                                           radius_, u.lower, u.upper);
  }

  // The circle swept along the helix's NURBS, its frame holding the axis across the tangent
  // so that it moves rigidly with the helix.
  bool makeNurbs(BS3_Surface& target) const override {
    HelixData path = helix_;
    // Over the v range, the parameters the surface spans, rather than the helix's own range.
    path.range = base.vRange;
    const std::unique_ptr<KvGeNurbCurve3d> spine(helixNurbs(path));
    const std::unique_ptr<KvGeCircArc3d> circle = profileCircle();
    if (!spine || !circle) return false;
    const std::unique_ptr<KvGeNurbCurve3d> profile(
        kvgeCurveToNurbs(circle.get(), KvGeTolerance{1e-10, 1e-10}, false));
    if (!profile) return false;
    KvGeSweptSurfaceSettings settings;
    settings.tolerance = KvGeTolerance{helix_.tolerance, helix_.tolerance};
    settings.frameMode = kSweepFrameRefVector;
    settings.referenceVector = helix_.axis;
    KvArray<const KvGeCurve3d*> contours;
    contours.pushBack(profile.get());
    KvGeSweptSurfaceBuilder sweep(contours, spine.get(), settings);
    const std::unique_ptr<KvGeNurbSurface> surface(sweep.takeSurface());
    if (!surface) return false;
    return bsplineOfNurbsSurface(*surface, target);
  }

  // The coil evaluates itself: a bounded external surface over its own copy of an adapter set
  // on this subtype; null without a profile circle.
  std::unique_ptr<KvGeSurface> geSurface() const override {
    if (!profileCircle()) return nullptr;
    Helix_spl_circ_ExternalImpl adapter;
    adapter.set(const_cast<Helix_spl_circ*>(this), nullptr, false);
    return std::make_unique<KvGeExternalBoundedSurface>(static_cast<KvIGeExtSurface*>(&adapter),
                                                        int32_t(kExternalInterface), true);
  }

  double circleRadius() const { return radius_; }

 protected:
  void readOwnFields(AUXStreamIn& in) override {
    base.uRange = in.readInterval();
    base.vRange = in.readInterval();
    leading_ = in.readDouble();
    helix_.range = in.readInterval();
    readHelixFields(in);
    radius_ = in.readDouble();
  }

  void writeOwnFields(AUXStreamOut& out) override {
    out.writeInterval(base.uRange);
    out.newLine();
    out.writeInterval(base.vRange);
    out.newLine();
    out.writeDouble(leading_);
    out.newLine();
    out.writeInterval(helix_.range);
    out.newLine();
    writeHelixFields(out);
    out.writeDouble(radius_);
  }

 private:
  double leading_ = 0.0;
  double radius_ = 0.0;
};


// ---- the coil as a library surface ------------------------------------------------------------

namespace {

// The ranges of the document's records compare with this tolerance.
constexpr double kCoilRangeTolerance = 1e-12;

KvGeParamInterval coilInterval(const Interval& i) {
  KvGeParamInterval out;
  out.tolerance = kCoilRangeTolerance;
  out.lowerBound = i.lower;
  out.upperBound = i.upper;
  out.boundedBelow = i.boundedBelow;
  out.boundedAbove = i.boundedAbove;
  return out;
}

bool coilWithinRange(double value, const Interval& range) {
  if (range.boundedBelow && value < range.lower - kCoilRangeTolerance) return false;
  if (range.boundedAbove && value > range.upper + kCoilRangeTolerance) return false;
  return true;
}

}  // namespace

Helix_spl_circ_ExternalImpl::Helix_spl_circ_ExternalImpl() = default;
Helix_spl_circ_ExternalImpl::~Helix_spl_circ_ExternalImpl() = default;

void Helix_spl_circ_ExternalImpl::getEnvelope(KvGeParamInterval& uRange,
                                              KvGeParamInterval& vRange) const {
  if (!surface_) return;
  uRange = coilInterval(surface_->base.uRange);
  vRange = coilInterval(surface_->base.vRange);
}

bool Helix_spl_circ_ExternalImpl::isClosedInU(const KvGeTolerance&) const {
  if (!surface_) return false;
  const Interval& u = surface_->base.uRange;
  if (!u.boundedBelow || !u.boundedAbove) return false;
  return std::fabs(std::fabs(u.upper - u.lower) - 6.283185307179586) <= 1e-10;
}

KvGePoint3d Helix_spl_circ_ExternalImpl::evalPoint(const KvGePoint2d& uv, int32_t order,
                                                   KvArray<KvGeVector3d>& derivatives) const {
  if (order > 1)
    kvgeRaiseNotImplemented(u"ACIS::Helix_spl_circ_ExternalImpl::evalPoint", kExternalSurface);
  if (!surface_ || !circle_) throw KvError(eInvalidIndex);
  const HelixData& h = surface_->helix();
  derivatives.clear();
  if (order > 1) {
    const KvGePoint3d onCircle = circle_->evaluate(uv.x, order, derivatives);
    return h.move(onCircle, uv.y);
  }
  KvGeVector3d d[1];
  const KvGePoint3d onCircle = circle_->evaluate(uv.x, 1, d);
  if (order == 1) {
    derivatives.append(h.turn(d[0], uv.y));
    // The rate of the moved circle point itself: a point off the helix also sweeps about the
    // axis at its own distance, so the helix's tangent alone is not its v derivative.
    derivatives.append(h.moveDerivative(onCircle, uv.y));
  }
  return h.move(onCircle, uv.y);
}

KvGePoint3d Helix_spl_circ_ExternalImpl::evalPoint(const KvGePoint2d& uv, int32_t order,
                                                   KvArray<KvGeVector3d>& derivatives,
                                                   KvGeVector3d& normal) const {
  const KvGePoint3d point = evalPoint(uv, std::max(order, 1), derivatives);
  if (derivatives.length() < 2) throw KvError(eInvalidIndex);
  KvGeVector3d n = derivatives[0].cross(derivatives[1]);
  const double length = n.length();
  n = length > 1e-10 ? n * (1.0 / length) : KvGeVector3d(0, 0, 0);
  normal = normalReversed_ ? -n : n;
  if (order <= 0) derivatives.clear();
  return point;
}

KvGePoint3d Helix_spl_circ_ExternalImpl::evalPoint(const KvGePoint2d& uv) const {
  KvArray<KvGeVector3d> none;
  return evalPoint(uv, 0, none);
}

KvGePoint2d Helix_spl_circ_ExternalImpl::paramOf(const KvGePoint3d& point,
                                                 const KvGeTolerance&) const {
  if (!surface_ || !circle_) throw KvError(eInvalidIndex);
  const HelixData& h = surface_->helix();
  const double v = h.paramOf(point);
  const Interval& u = surface_->base.uRange;
  const KvGeCircArc3d atV(h.point(v), h.turn(h.normal, v), h.turn(h.axis, v),
                          surface_->circleRadius(), u.lower, u.upper);
  return KvGePoint2d(atV.parameterOf(point), v);
}

bool Helix_spl_circ_ExternalImpl::isOn(const KvGePoint3d& point, KvGePoint2d& uv,
                                       const KvGeTolerance& tol) const {
  if (!surface_ || !circle_) return false;
  uv = paramOf(point, tol);
  if (!coilWithinRange(uv.x, surface_->base.uRange) ||
      !coilWithinRange(uv.y, surface_->base.vRange))
    return false;
  return evalPoint(uv).isEqualTo(point, tol);
}

KvGePoint3d Helix_spl_circ_ExternalImpl::closestPointTo(const KvGePoint3d&,
                                                        const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"ACIS::Helix_spl_circ_ExternalImpl::closestPointTo", kExternalSurface);
  return KvGePoint3d(0, 0, 0);
}

double Helix_spl_circ_ExternalImpl::distanceTo(const KvGePoint3d&, const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"ACIS::Helix_spl_circ_ExternalImpl::distanceTo", kExternalSurface);
  return -1.0;
}

void Helix_spl_circ_ExternalImpl::getClosestPointTo(const KvGePoint3d&, KvGePointOnSurface&,
                                                    const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"ACIS::Helix_spl_circ_ExternalImpl::getClosestPointTo",
                          kExternalSurface);
}

int32_t Helix_spl_circ_ExternalImpl::kind() const { return kExternalSurface; }
bool Helix_spl_circ_ExternalImpl::isOfKind(int32_t kind) const { return kind == kExternalSurface; }

bool Helix_spl_circ_ExternalImpl::project(const KvGePoint3d&, KvGePoint3d&,
                                          const KvGeTolerance&) const {
  return false;
}

KvIGeExtSurface* Helix_spl_circ_ExternalImpl::copy() const {
  auto result = std::make_unique<Helix_spl_circ_ExternalImpl>();
  result->surface_ = surface_;
  result->ownsSurface_ = ownsSurface_;
  result->circle_ = surface_ ? surface_->profileCircle() : nullptr;
  result->normalReversed_ = normalReversed_;
  return result.release();
}

bool Helix_spl_circ_ExternalImpl::getGeSurface(KvGeSurface*&) const { return false; }

KvIGeExternalSurface& Helix_spl_circ_ExternalImpl::operator=(const KvIGeExternalSurface& other) {
  const auto* from = dynamic_cast<const Helix_spl_circ_ExternalImpl*>(&other);
  if (!from) {
    kvgeRaiseNotImplemented(u"ACIS::Helix_spl_circ_ExternalImpl::operator =", kExternalSurface);
    return *this;
  }
  if (from == this) return *this;
  set(const_cast<Helix_spl_circ*>(from->surface_), nullptr, from->ownsSurface_);
  normalReversed_ = from->normalReversed_;
  return *this;
}

void Helix_spl_circ_ExternalImpl::set(void* foreign, void*, bool makeCopy) {
  if (makeCopy) kvgeRaiseNotImplemented(u"ACIS::Helix_spl_circ_ExternalImpl::set", kExternalSurface);
  surface_ = static_cast<const Helix_spl_circ*>(foreign);
  // Never owned, whatever the flag says: the subtype belongs to its document.
  ownsSurface_ = makeCopy;
  circle_ = surface_ ? surface_->profileCircle() : nullptr;
}

void Helix_spl_circ_ExternalImpl::setToOwnSurface() {
  if (!ownsSurface_) set(const_cast<Helix_spl_circ*>(surface_), nullptr, true);
}

namespace {

template <class Kind>
std::unique_ptr<SUBTYPE_OBJECT> makeHelixSubtype(File* document) {
  return std::make_unique<Kind>(document);
}

constexpr SubtypeClassEntry kHelixSubtypes[] = {
    {{"Helix_int_cur", "helixintcur", nullptr}, makeHelixSubtype<Helix_int_cur>},
    {{"helix_spl_circ", nullptr, nullptr}, makeHelixSubtype<Helix_spl_circ>},
    {{"helix_spl_line", nullptr, nullptr}, makeHelixSubtype<Helix_spl_line>},
};

}  // namespace

std::span<const SubtypeClassEntry> helixSubtypes() { return kHelixSubtypes; }

}  // namespace ACIS
