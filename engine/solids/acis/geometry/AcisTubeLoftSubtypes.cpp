// Tube, pipe, net, closed-loft and loft surfaces: spline-surface members defined by curves, and
// the section curves they share with the skin surfaces.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AcisBspline.h"
#include "AcisCurveGeometry.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisLaw.h"
#include "AcisNamedDefinition.h"
#include "AcisNetSkinCurves.h"
#include "AcisNurbsMakers.h"
#include "AcisRecordGeometry.h"
#include "AcisStreams.h"
#include "AcisSubtypeCores.h"
#include "AcisSubtypeFamilies.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"

namespace ACIS {

namespace {

// The fewest bytes an item read from a file can take in either encoding (a one-digit number and
// its separator), so that counts size nothing beyond the bytes that remain.
constexpr size_t kTubeLoftMinItemBytes = 2;
constexpr double kRangeTolerance = 1e-10;
// Coordinates from this size on are refused, as the geometry kit refuses them.
constexpr double kHugeCoordinate = 1e300;

// The range field of a curve definition (its last interval), or null.
Interval* definitionRange(NamedDefinition& definition) {
  TableRecord* fields = definition.fields();
  if (!fields) return nullptr;
  const RecordSchema& s = fields->schema();
  for (size_t i = s.fields.size(); i-- > 0;)
    if (s.fields[i].kind == FieldKind::Interval) return &fields->field(i).interval;
  return nullptr;
}

bool boundedBothEnds(const Interval& range) { return range.boundedBelow && range.boundedAbove; }

// Whether a curve definition closes on itself with matching ends: ellipses, and intersection
// curves whose approximation is periodic.
bool curvePeriodic(const NamedDefinition& definition) {
  if (definition.word() == "ellipse") return true;
  const TableRecord* fields = definition.fields();
  if (definition.word() != "intcurve" || !fields) return false;
  const RecordSchema& s = fields->schema();
  for (size_t i = 0; i < s.fields.size(); ++i)
    if (s.fields[i].kind == FieldKind::Subtype) {
      const FieldValue& held = fields->field(i);
      const SUBTYPE_OBJECT* subtype = held.extra ? held.extra->subtype : nullptr;
      const BS3_Curve* approx = subtype ? subtype->approximation() : nullptr;
      constexpr int32_t kPeriodicForm = 2;
      return approx && approx->form == kPeriodicForm;
    }
  return false;
}

// The NURBS form of a curve definition over its bounded range; null without one.
std::unique_ptr<KvGeNurbCurve3d> nurbsOfDefinition(const NamedDefinition& definition) {
  const std::unique_ptr<KvGeCurve3d> curve = geCurveOf(definition);
  if (!curve) return nullptr;
  return std::unique_ptr<KvGeNurbCurve3d>(
      kvgeCurveToNurbs(curve.get(), kvgeDefaultTolerance, false));
}

}  // namespace

size_t sectionValueCount(AUXStreamIn& in, int32_t m, int32_t n) {
  if (m < 0 || n < 0)
    throw ABException(2, "section grid " + std::to_string(m) + " by " + std::to_string(n));
  // 2·m·(n+2) in 64 bits cannot overflow for 32-bit m and n; the bytes bound it far lower.
  const uint64_t count = 2 * uint64_t(m) * (uint64_t(n) + 2);
  if (count > in.remaining() / kTubeLoftMinItemBytes)
    throw ABException(2, "section values " + std::to_string(count));
  return size_t(count);
}

// ---- sections and section curves ------------------------------------------------------------

void NetSkinSection::readFields(File* document, AUXStreamIn& in) {
  *this = NetSkinSection();
  const int32_t v = in.version();
  if (v >= 21500) sectionInteger = in.readInt32();
  curve.read(document, in);
  if (v >= 21500) {
    supportSurface.read(document, in);
    supportCurve.readFields(in);
    sectionLogical = in.readLogical(kLogicalTF);
  }
  if (v >= 21200) {
    kind = in.readInt32();
    if (kind == kSectionGrid || kind == kSectionGridNew) {
      m = in.readInt32();
      n = in.readInt32();
      values.resize(sectionValueCount(in, m, n));
      for (double& value : values)
        value = in.readDouble();
    } else {
      for (double& value : d)
        value = in.readDouble();
      // A section that names its curve's range by these values: the range they hold.
      Interval* range = definitionRange(curve);
      if (range && !boundedBothEnds(*range) && d[2] == -1.0 && d[3] == range->lower)
        *range = boundedInterval(d[4], d[5]);
    }
  }
  if (v >= 21200 && v < 21500) {
    sectionFlag = in.readInt32();
    if (sectionFlag == 1 || sectionFlag == 3) {
      supportSurface.read(document, in);
      supportCurve.readFields(in);
    } else if (sectionFlag == 2) {
      in.readVector(sectionVector);
    }
  }
  if (v >= 21500) {
    sectionFlag = in.readLogical(kLogicalTF) ? 1 : 0;
    if (sectionFlag) in.readVector(sectionVector);
  }
}

void NetSkinSection::writeFields(AUXStreamOut& out) {
  const int32_t v = out.version();
  if (v < 21200) {
    // An old file holds the curve alone: a periodic curve takes the range its grid values name
    // for the write, and gets its own back afterwards.
    Interval* range = definitionRange(curve);
    if (kind == kSectionGrid && range && !boundedBothEnds(*range) && curvePeriodic(curve)) {
      // The writer's callers take the document's own exception for data a version cannot hold.
      if (values.size() < 4)
        throw ABException(
            10, "grid section of " + std::to_string(values.size()) + " values below 21200");
      const Interval kept = *range;
      const Interval named = boundedInterval(values[2], values[3]);
      const bool differs = std::fabs(named.lower - kept.lower) > kRangeTolerance ||
                           std::fabs(named.upper - kept.upper) > kRangeTolerance ||
                           !boundedBothEnds(kept);
      if (differs) *range = named;
      try {
        curve.write(out);
      } catch (...) {
        *range = kept;
        throw;
      }
      *range = kept;
      return;
    }
    curve.write(out);
    return;
  }
  if (v >= 21500) out.writeInt32(sectionInteger);
  curve.write(out);
  if (v >= 21500) {
    supportSurface.write(out);
    supportCurve.writeFields(out);
    out.writeLogical(kLogicalTF, sectionLogical);
  }
  if (kind == kSectionGrid || kind == kSectionGridNew) {
    out.writeInt32(kind == kSectionGridNew && v < 21500 ? kSectionGrid : kind);
    out.writeInt32(m);
    out.writeInt32(n);
    for (double value : values)
      out.writeDouble(value);
  } else {
    out.writeInt32(kind);
    for (double value : d)
      out.writeDouble(value);
  }
  if (v < 21500) {
    out.writeInt32(sectionFlag);
    if (sectionFlag == 1 || sectionFlag == 3) {
      supportSurface.write(out);
      supportCurve.writeFields(out);
    } else if (sectionFlag == 2) {
      out.writeVector(sectionVector);
    }
  } else {
    // Read back as a logical: only 0 and 1 are words of it.
    out.writeInt32(sectionFlag != 0 ? 1 : 0);
    if (sectionFlag != 0) out.writeVector(sectionVector);
  }
}

void NetSkinBaseCurve::readFields(File* document, AUXStreamIn& in) {
  sections.clear();
  bsplineCurves.clear();
  curve = NamedDefinition(false);
  curveInteger = -1;
  const int32_t v = in.version();
  const int32_t count = v >= 21200 ? readCount(in, kTubeLoftMinItemBytes) : 1;
  for (int32_t i = 0; i < count; ++i) {
    sections.push_back(std::make_unique<NetSkinSection>());
    sections.back()->readFields(document, in);
  }
  if (v >= 21200) {
    curve.read(document, in);
    const int32_t curves = readCount(in, kTubeLoftMinItemBytes);
    bsplineCurves.resize(size_t(curves));
    for (BS3_Curve& c : bsplineCurves)
      c.readFields(in);
    if (v >= 21500) curveInteger = in.readInt32();
  }
}

void NetSkinBaseCurve::writeFields(AUXStreamOut& out) {
  const int32_t v = out.version();
  if (v >= 21200) {
    out.writeInt32(int32_t(sections.size()));
    for (const auto& section : sections)
      section->writeFields(out);
    curve.write(out);
    out.writeInt32(int32_t(bsplineCurves.size()));
    for (const BS3_Curve& c : bsplineCurves)
      c.writeFields(out);
    if (v >= 21500) out.writeInt32(curveInteger);
  } else if (sections.empty()) {
    // The old form always holds one section: an empty one where there is none.
    NetSkinSection().writeFields(out);
  } else {
    sections.front()->writeFields(out);
  }
  out.newLine();
}

void NetSplineCurveU::readFields(File* document, AUXStreamIn& in) {
  parameter = in.readDouble();
  NetSkinBaseCurve::readFields(document, in);
}

void NetSplineCurveU::writeFields(AUXStreamOut& out) {
  out.writeDouble(parameter);
  out.newLine();
  NetSkinBaseCurve::writeFields(out);
}

void NetSplineCurveV::readFields(File* document, AUXStreamIn& in) {
  NetSplineCurveU::readFields(document, in);
  const int32_t v = in.version();
  surface = NamedDefinition(true);
  if (v >= 20800 && v < 21200) surface.read(document, in);
}

void NetSplineCurveV::writeFields(AUXStreamOut& out) {
  NetSplineCurveU::writeFields(out);
  const int32_t v = out.version();
  if (v >= 20800 && v < 21200) surface.write(out);
}

// ---- the members ----------------------------------------------------------------------------

class Tube_spl_sur : public SplSurSubtype {
 public:
  using SplSurSubtype::SplSurSubtype;
  std::string subtypeName(int32_t) const override { return "tubesur"; }
  // Whether a curve it holds cannot be written at the version.
  bool collectMatching(int32_t version) const override { return curve.collectMatching(version); }
  void clearCurves() { curve = NamedDefinition(false); }
  void readFields(AUXStreamIn& in) override {
    clearCurves();
    base.read(in, document_);
    radius = in.readDouble();
    curve.read(document_, in);
  }
  void writeFields(AUXStreamOut& out) override {
    base.write(out, document_);
    out.writeDouble(radius);
    curve.write(out);
  }

  double radius = 0.0;
  NamedDefinition curve{false};
};

class Pipe_spl_sur : public Tube_spl_sur {
 public:
  using Tube_spl_sur::Tube_spl_sur;
  std::string subtypeName(int32_t version) const override {
    return version >= 21200 ? "pipe_spl_sur" : "pipesur";
  }
  void clearCurves() {
    Tube_spl_sur::clearCurves();
    reference = NamedDefinition(false);
    referenceForm_.reset();
    referenceTried_ = false;
  }
  void readSuffix(AUXStreamIn& in) override { formFlag = in.readLogical(kLogicalTF); }
  void writeSuffix(AUXStreamOut& out) override { out.writeLogical(kLogicalTF, formFlag); }
  bool collectMatching(int32_t version) const override {
    return Tube_spl_sur::collectMatching(version) || reference.collectMatching(version);
  }

  void readFields(AUXStreamIn& in) override {
    clearCurves();
    const int32_t v = in.version();
    radius = in.readDouble();
    curve.read(document_, in);
    reference.read(document_, in);
    angleRange = in.readInterval();
    if (v >= 500) {
      base.read(in, document_);
      return;
    }
    // Old files hold the ranges in the pipe's own fields.
    base = SplSurBase();
    base.uRange = angleRange;
    Interval* spine = definitionRange(curve);
    if (spine) base.vRange = *spine;
    if (!boundedBothEnds(base.vRange)) {
      const BS3_Curve* approx = spineApproximation();
      if (approx) {
        base.vRange = boundedInterval(approx->startParam(), approx->endParam());
      } else if (const std::unique_ptr<KvGeCurve3d> ge = geCurveOf(curve)) {
        // A spine of its own form (a circle, say) runs from its start to its end parameter.
        KvGeParamInterval own;
        ge->getInterval(own);
        if (own.isBounded()) base.vRange = boundedInterval(own.lowerBound, own.upperBound);
      }
    }
    if (v >= 300) {
      base.uDiscontinuities.readFields(in);
      base.vDiscontinuities.readFields(in);
    }
  }

  void writeFields(AUXStreamOut& out) override {
    const int32_t v = out.version();
    out.writeDouble(radius);
    out.newLine();
    curve.write(out);
    out.newLine();
    reference.write(out);
    out.newLine();
    out.writeInterval(angleRange);
    if (v >= 500) {
      base.write(out, document_);
    } else if (v >= 300) {
      out.newLine();
      base.uDiscontinuities.writeFields(out);
      base.vDiscontinuities.writeFields(out);
    }
  }

  // The pipe's circle at spine parameter v: centred on the spine in the plane across its tangent
  // (reversed for a negative radius), angle 0 towards the reference curve's point at v, over
  // the angle range's bounded ends (-pi to pi where open). Null where the frame degenerates.
  std::unique_ptr<ABc_NURBSCurve> crossSectionCurve(const ABc_NURBSCurve& spine,
                                                    double v) const override {
    const ABc_NURBSCurve* ref = referenceNurbs();
    if (!ref || !std::isfinite(v) || !(std::fabs(radius) < kHugeCoordinate) || radius == 0.0)
      return nullptr;
    KvGePoint3d q;
    if (!ref->evalPoint(v, q)) return nullptr;
    double start = -3.141592653589793, end = 3.141592653589793;
    if (angleRange.boundedBelow) start = angleRange.lower;
    if (angleRange.boundedAbove) end = angleRange.upper;
    if (!(end > start) || !std::isfinite(start) || !std::isfinite(end)) return nullptr;
    KvGeVector3d d[2];
    if (!spine.evalDerivs(v, 1, d)) return nullptr;
    const KvGePoint3d c = KvGePoint3d::kOrigin + d[0];
    // A zero tangent leaves the circle without a plane.
    KvGeVector3d t = spine.unitTangentAt(v);
    if (!(t.length() > 0.0)) return nullptr;
    if (radius < 0.0) t = -t;
    KvGeVector3d toward = q - c;
    toward = toward - t * toward.dotProduct(t);
    if (!(toward.length() > kvgeDefaultTolerance.equalPoint)) return nullptr;
    const KvGeEllipArc3d circle(
        KvGeCircArc3d(c, t, toward, std::fabs(radius), 0.0, 6.283185307179586));
    ABc_EllipseSpec input;
    input.ellipse = &circle;
    input.startAngle = start;
    input.endAngle = end;
    auto section = std::make_unique<ABc_NURBSEllipse>(input);
    if (section->numControlPoints() == 0) return nullptr;
    return section;
  }

  // Conversions answer false rather than throw: curves the kit refuses (coordinates that are
  // not finite or reach 1e300) give no surface, nor does a net that leaves that range.
  bool makeNurbs(BS3_Surface& target) const override {
    try {
      const std::unique_ptr<KvGeNurbCurve3d> spineForm = nurbsOfDefinition(curve);
      if (!spineForm || !referenceNurbs()) return false;
      const ABc_NURBSCurve spine(*spineForm);
      const std::unique_ptr<ABc_NURBSSurface> swept = sweepCrossSections(spine);
      if (!swept) return false;
      KvGeNurbSurface surface;
      swept->getGeNurbSurface(surface);
      BS3_Surface made;
      if (!bsplineOfNurbsSurface(surface, made)) return false;
      for (double value : made.points)
        if (!(std::fabs(value) < kHugeCoordinate)) return false;
      target = std::move(made);
      return true;
    } catch (const KvError&) {
      return false;
    }
  }

  NamedDefinition reference{false};
  Interval angleRange;

 private:
  // The reference curve's NURBS form, made once per reading.
  const ABc_NURBSCurve* referenceNurbs() const {
    if (!referenceTried_) {
      referenceTried_ = true;
      const std::unique_ptr<KvGeNurbCurve3d> form = nurbsOfDefinition(reference);
      if (form) referenceForm_ = std::make_unique<ABc_NURBSCurve>(*form);
      if (referenceForm_ && referenceForm_->numControlPoints() == 0) referenceForm_.reset();
    }
    return referenceForm_.get();
  }

  const BS3_Curve* spineApproximation() {
    TableRecord* fields = curve.fields();
    if (!fields || curve.word() != "intcurve") return nullptr;
    const RecordSchema& s = fields->schema();
    for (size_t i = 0; i < s.fields.size(); ++i)
      if (s.fields[i].kind == FieldKind::Subtype) {
        const FieldValue& held = fields->field(i);
        return held.extra && held.extra->subtype ? held.extra->subtype->approximation() : nullptr;
      }
    return nullptr;
  }

  mutable std::unique_ptr<ABc_NURBSCurve> referenceForm_;
  mutable bool referenceTried_ = false;
};

class Net_spl_sur : public SplSurSubtype {
 public:
  explicit Net_spl_sur(File* document) : SplSurSubtype(document) { resetLaws(); }
  std::string subtypeName(int32_t version) const override {
    return version >= 21200 ? "net_spl_sur" : "netsur";
  }
  // Whether a curve of the net or one of its laws cannot be written at the version.
  bool collectMatching(int32_t version) const override {
    for (const auto& c : uCurves)
      if (c && c->collectMatching(version)) return true;
    for (const auto& c : vCurves)
      if (c && c->collectMatching(version)) return true;
    for (const auto& law : laws)
      if (law && law->collectMatching()) return true;
    return false;
  }
  void readSuffix(AUXStreamIn& in) override { formFlag = in.readLogical(kLogicalTF); }
  void writeSuffix(AUXStreamOut& out) override { out.writeLogical(kLogicalTF, formFlag); }

  void readFields(AUXStreamIn& in) override {
    uCurves.clear();
    vCurves.clear();
    nodePairs.clear();
    rangePairs.clear();
    nodeVectors.clear();
    resetLaws();
    const int32_t v = in.version();
    const int32_t nu = readCount(in, kTubeLoftMinItemBytes);
    for (int32_t i = 0; i < nu; ++i) {
      uCurves.push_back(std::make_unique<NetSplineCurveU>());
      uCurves.back()->readFields(document_, in);
    }
    const int32_t nv = readCount(in, kTubeLoftMinItemBytes);
    for (int32_t j = 0; j < nv; ++j) {
      vCurves.push_back(std::make_unique<NetSplineCurveV>());
      vCurves.back()->readFields(document_, in);
    }
    // Every node is two doubles of the file.
    const uint64_t nodes = uint64_t(nu) * uint64_t(nv);
    if (nodes > in.remaining() / (2 * kTubeLoftMinItemBytes))
      throw ABException(2, "net nodes " + std::to_string(nodes));
    nodePairs.resize(size_t(nodes));
    for (size_t j = 0; j < size_t(nv); ++j)
      for (size_t i = 0; i < size_t(nu); ++i) {
        auto& pair = nodePairs[i + size_t(nu) * j];
        pair[1] = in.readDouble();
        pair[0] = in.readDouble();
      }
    if (v >= 21200) {
      if (2 * uint64_t(nu) > in.remaining() / kTubeLoftMinItemBytes)
        throw ABException(2, "net ranges " + std::to_string(nu));
      rangePairs.resize(2 * size_t(nu));
      for (double& r : rangePairs)
        r = in.readDouble();
      netInteger = in.readInt32();
      nodeVectors.resize(size_t(nodes));
      for (auto& vec : nodeVectors)
        in.readVector(vec.data());
    } else {
      rangePairs.assign(2 * size_t(nu), -1.0);
      netInteger = 1;
      nodeVectors.assign(size_t(nodes), {0.0, 0.0, 0.0});
    }
    if (v >= 700)
      for (auto& law : laws)
        law->readFields(in);
    base.read(in, document_);
  }

  void writeFields(AUXStreamOut& out) override {
    const int32_t v = out.version();
    const size_t nu = uCurves.size(), nv = vCurves.size();
    out.writeInt32(int32_t(nu));
    out.newLine();
    for (const auto& c : uCurves)
      c->writeFields(out);
    out.newLine();
    out.writeInt32(int32_t(nv));
    out.newLine();
    for (const auto& c : vCurves)
      c->writeFields(out);
    out.newLine();
    for (size_t j = 0; j < nv; ++j) {
      for (size_t i = 0; i < nu; ++i) {
        const size_t at = i + nu * j;
        const std::array<double, 2> pair =
            at < nodePairs.size() ? nodePairs[at] : std::array<double, 2>{0, 0};
        out.writeDouble(pair[1]);
        out.writeDouble(pair[0]);
      }
      out.newLine();
    }
    if (v >= 21200) {
      for (size_t k = 0; k < 2 * nu; ++k)
        out.writeDouble(k < rangePairs.size() ? rangePairs[k] : -1.0);
      out.writeInt32(netInteger);
      static const double kZero[3] = {0, 0, 0};
      for (size_t k = 0; k < nu * nv; ++k)
        out.writeVector(k < nodeVectors.size() ? nodeVectors[k].data() : kZero);
    }
    if (v >= 700) {
      out.newLine();
      for (const auto& law : laws)
        law->writeFields(out);
    }
    base.write(out, document_);
  }

  std::vector<std::unique_ptr<NetSplineCurveU>> uCurves;
  std::vector<std::unique_ptr<NetSplineCurveV>> vCurves;
  // The pair of u curve i and v curve j is element i + nu·j.
  std::vector<std::array<double, 2>> nodePairs;
  std::vector<double> rangePairs;
  int32_t netInteger = 1;
  std::vector<std::array<double, 3>> nodeVectors;
  std::unique_ptr<LawDef> laws[4];

 private:
  void resetLaws() {
    for (auto& law : laws)
      law = std::make_unique<LawDef>(document_);
  }
};

class Cl_loft_spl_sur : public SplSurSubtype {
 public:
  using SplSurSubtype::SplSurSubtype;
  int32_t defaultSubtypeVersion() const override { return 21201; }
  std::string subtypeName(int32_t version) const override {
    return version >= 21500 ? "cl_loft_spl_sur" : "exactsur";
  }

  void readFields(AUXStreamIn& in) override {
    logicalA = logicalB = logicalC = logicalD = logicalE = false;
    loftInteger = 0;
    extraVector[0] = extraVector[1] = extraVector[2] = 0.0;
    sectionCurves.clear();
    parameters.clear();
    const int32_t v = in.version();
    base.read(in, document_);
    if (v >= 21500) logicalC = in.readLogical(kLogicalTF);
    firstCurve.readFields(document_, in);
    const int32_t count = readCount(in, kTubeLoftMinItemBytes);
    for (int32_t i = 0; i < count; ++i) {
      sectionCurves.push_back(std::make_unique<NetSkinBaseCurve>());
      sectionCurves.back()->readFields(document_, in);
      parameters.push_back(in.readDouble());
    }
    if (v >= 21500) {
      logicalA = in.readLogical(kLogicalTF);
      logicalD = in.readLogical(kLogicalTF);
      loftInteger = in.readInt32();
    }
    logicalB = in.readLogical(kLogicalTF);
    if (logicalA || logicalB) {
      startCurve.readFields(document_, in);
      startValue = in.readDouble();
    }
    logicalE = in.readLogical(kLogicalTF);
    if (logicalD || logicalE) {
      endCurve.readFields(document_, in);
      endValue = in.readDouble();
    }
    selector = in.readInt32();
    if (selector == 0)
      in.readVector(extraVector);
    else if (selector == 1)
      extraCurve.readFields(in);
    else
      throw ABException(6, "closed loft selector " + std::to_string(selector));
    extraRange = in.readInterval();
    if (boundedBothEnds(extraRange)) extraCurve.readFields(in);
  }

  void writeFields(AUXStreamOut& out) override {
    const int32_t v = out.version();
    if (v < 21500) return writeExactFallback(out);
    base.write(out, document_);
    out.writeLogical(kLogicalTF, logicalC);
    firstCurve.writeFields(out);
    out.writeInt32(int32_t(sectionCurves.size()));
    out.newLine();
    for (size_t i = 0; i < sectionCurves.size(); ++i) {
      sectionCurves[i]->writeFields(out);
      out.writeDouble(i < parameters.size() ? parameters[i] : 0.0);
      out.newLine();
    }
    out.writeLogical(kLogicalTF, logicalA);
    out.writeLogical(kLogicalTF, logicalD);
    out.writeInt32(loftInteger);
    out.writeLogical(kLogicalTF, logicalB);
    if (logicalA || logicalB) {
      startCurve.writeFields(out);
      out.writeDouble(startValue);
      out.newLine();
    }
    out.writeLogical(kLogicalTF, logicalE);
    if (logicalD || logicalE) {
      endCurve.writeFields(out);
      out.writeDouble(endValue);
      out.newLine();
    }
    if (selector == 1) {
      out.writeInt32(1);
      extraCurve.writeFields(out);
    } else {
      out.writeInt32(0);
      out.writeVector(extraVector);
    }
    out.writeInterval(extraRange);
    if (boundedBothEnds(extraRange)) extraCurve.writeFields(out);
  }

  NetSkinBaseCurve firstCurve;
  std::vector<std::unique_ptr<NetSkinBaseCurve>> sectionCurves;
  std::vector<double> parameters;
  bool logicalA = false, logicalB = false, logicalC = false, logicalD = false, logicalE = false;
  NetSkinBaseCurve startCurve, endCurve;
  double startValue = 0.0, endValue = 0.0;
  int32_t loftInteger = 0;
  int32_t selector = 0;
  double extraVector[3] = {0, 0, 0};
  BS3_Curve extraCurve;
  Interval extraRange;
};

class Loft_spl_sur : public SplSurSubtype {
 public:
  using SplSurSubtype::SplSurSubtype;
  int32_t defaultSubtypeVersion() const override { return 21201; }
  std::string subtypeName(int32_t version) const override {
    return version >= 21200 ? "loft_spl_sur" : "exactsur";
  }
  void readSuffix(AUXStreamIn& in) override { formFlag = in.readLogical(kLogicalTF); }
  void writeSuffix(AUXStreamOut& out) override { out.writeLogical(kLogicalTF, formFlag); }

  struct Sections {
    std::vector<double> parameters;
    std::vector<std::unique_ptr<NetSkinBaseCurve>> curves;
  };

  void readFields(AUXStreamIn& in) override {
    const int32_t v = in.version();
    for (Sections* s : {&first, &second}) {
      s->parameters.clear();
      s->curves.clear();
      const int32_t count = readCount(in, kTubeLoftMinItemBytes);
      for (int32_t i = 0; i < count; ++i) {
        s->parameters.push_back(in.readDouble());
        s->curves.push_back(std::make_unique<NetSkinBaseCurve>());
        s->curves.back()->readFields(document_, in);
      }
    }
    range1 = in.readInterval();
    range2 = in.readInterval();
    for (bool& l : logicals)
      l = in.readLogical(kLogicalTF);
    loftInteger = in.readInt32();
    secondInteger = v >= 21600 ? in.readInt32() : 0;
    base.read(in, document_);
  }

  void writeFields(AUXStreamOut& out) override {
    const int32_t v = out.version();
    if (v < 21200) return writeExactFallback(out);
    for (const Sections* s : {&first, &second}) {
      out.writeInt32(int32_t(s->curves.size()));
      for (size_t i = 0; i < s->curves.size(); ++i) {
        out.writeDouble(i < s->parameters.size() ? s->parameters[i] : 0.0);
        s->curves[i]->writeFields(out);
      }
    }
    out.writeInterval(range1);
    out.writeInterval(range2);
    for (bool l : logicals)
      out.writeLogical(kLogicalTF, l);
    out.writeInt32(loftInteger);
    if (v >= 21600) out.writeInt32(secondInteger);
    base.write(out, document_);
  }

  Sections first, second;
  Interval range1, range2;
  bool logicals[4] = {false, false, false, false};
  int32_t loftInteger = 0;
  int32_t secondInteger = 0;
};

template <class T>
std::unique_ptr<SUBTYPE_OBJECT> makeTubeLoft(File* document) {
  return std::make_unique<T>(document);
}

std::span<const SubtypeClassEntry> tubeLoftSubtypes() {
  static const SubtypeClassEntry entries[] = {
      {{"tubesur", "tube_spl_sur", nullptr}, makeTubeLoft<Tube_spl_sur>},
      {{"pipe_spl_sur", "pipesur", nullptr}, makeTubeLoft<Pipe_spl_sur>},
      {{"netsur", "net_spl_sur", nullptr}, makeTubeLoft<Net_spl_sur>},
      {{"cl_loft_spl_sur", nullptr, nullptr}, makeTubeLoft<Cl_loft_spl_sur>},
      {{"loft_spl_sur", nullptr, nullptr}, makeTubeLoft<Loft_spl_sur>},
  };
  return entries;
}

}  // namespace ACIS
