#include "AcisOffsetTaperSubtypes.h"

#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AcisBlendSupports.h"
#include "AcisCurveGeometry.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisSubtypeFamilies.h"
#include "KvGeCurve3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetSurface.h"
#include "KvGeSurface.h"

namespace ACIS {

namespace {

bool boundedBoth(const Interval& range) { return range.boundedBelow && range.boundedAbove; }

// The approximating B-spline of a spline surface definition; null for another definition.
const BS3_Surface* splineApproximationOf(const NamedDefinition& definition) {
  const TableRecord* fields = definition.fields();
  if (!fields || definition.word() != "spline") return nullptr;
  for (size_t i = 0; i < fields->schema().fields.size(); ++i) {
    const FieldValue& value = fields->field(i);
    if (value.extra && value.extra->subtype) {
      const BS3_Surface* made = value.extra->subtype->surfaceApproximation();
      return made && !made->isNull() ? made : nullptr;
    }
  }
  return nullptr;
}

void readDirection(AUXStreamIn& in, double d[3], double& c, double& a) {
  in.readVector(d);
  c = in.readDouble();
  a = in.readDouble();
}

void writeDirection(AUXStreamOut& out, const double d[3], double c, double a) {
  out.writeVector(d);
  out.writeDouble(c);
  out.writeDouble(a);
  out.newLine();
}

}  // namespace

// ---- offset surface -----------------------------------------------------------------------

bool Off_spl_sur::baseEnvelope(Interval& u, Interval& v) const {
  const BS3_Surface* under = splineApproximationOf(surface);
  if (!under || under->uKnots.empty() || under->vKnots.empty()) return false;
  u = under->range(true);
  v = under->range(false);
  return boundedBoth(u) && boundedBoth(v);
}

void Off_spl_sur::readFields(AUXStreamIn& in) {
  const int32_t v = in.version();
  dropApproximation();
  surface.assign("", nullptr);
  surface.read(document_, in);
  distance = in.readDouble();
  uRange = vRange = Interval();
  if (v < 500) {
    const double uLower = in.readDouble(), uUpper = in.readDouble();
    const double vLower = in.readDouble(), vUpper = in.readDouble();
    uRange = boundedInterval(uLower, uUpper);
    vRange = boundedInterval(vLower, vUpper);
  } else {
    Interval u, w;
    if (baseEnvelope(u, w)) uRange = u, vRange = w;
  }
  reversed1 = in.readLogical(kBlendReverseWords);
  normalFlipped_ = reversed1;
  reversed2 = v >= 202 ? in.readLogical(kBlendReverseWords) : true;
  flag1 = v >= 21500 ? in.readLogical(kLogicalTF) : false;
  flag2 = false;
  integer = 0;
  if (v >= 21600) {
    flag2 = in.readLogical(kLogicalTF);
    if (flag2 && in.readLogical(kLogicalTF))
      throw ABException(5, "offset surface with a form this reader does not hold");
  }
  if (v >= 500) {
    base.read(in);
  } else {
    base = SplSurBase();
    base.uRange = uRange;
    base.vRange = vRange;
  }
}

void Off_spl_sur::writeFields(AUXStreamOut& out) {
  const int32_t v = out.version();
  surface.write(out);
  out.writeDouble(distance);
  out.newLine();
  if (v < 500) {
    Interval u = uRange, w = vRange;
    if (!boundedBoth(u) || !boundedBoth(w)) baseEnvelope(u, w);
    // Without a B-spline form of the base, the spline base's own ranges where they are bounded.
    if (!boundedBoth(u) && boundedBoth(base.uRange)) u = base.uRange;
    if (!boundedBoth(w) && boundedBoth(base.vRange)) w = base.vRange;
    out.writeDouble(u.lower);
    out.writeDouble(u.upper);
    out.writeDouble(w.lower);
    out.writeDouble(w.upper);
    out.newLine();
  }
  out.writeLogical(kBlendReverseWords, reversed1);
  if (v >= 202) out.writeLogical(kBlendReverseWords, reversed2);
  if (v >= 21500) out.writeLogical(kLogicalTF, flag1);
  if (v >= 21600) {
    out.writeLogical(kLogicalTF, flag2);
    if (flag2) {
      out.writeLogical(kLogicalTF, integer != 0);
      if (integer != 0) throw ABException(5, "offset surface with a form no version holds");
    }
  }
  out.newLine();
  if (v >= 500) base.write(out);
}

bool Off_spl_sur::makeNurbs(BS3_Surface& target) const {
  if (base.level == Enum::kLevelFull && !base.approx.isNull()) {
    target = base.approx;
    return true;
  }
  const BS3_Surface* under = splineApproximationOf(surface);
  if (!under) return false;
  const std::unique_ptr<KvGeSurface> nurbs = nurbsOfBsplineSurface(*under);
  if (!nurbs) return false;
  const KvGeOffsetSurface offset(nurbs.get(), distance, false);
  const std::unique_ptr<KvGeNurbSurface> made(
      kvgeSurfaceToNurbs(&offset, KvGeTolerance{1e-6, 1e-6}, true));
  if (!made) return false;
  BS3_Surface result;
  if (!bsplineOfNurbsSurface(*made, result)) return false;
  target = std::move(result);
  return true;
}

// ---- tapers ---------------------------------------------------------------------------------

void Taper_spl_sur::readFields(AUXStreamIn& in) {
  const int32_t v = in.version();
  dropApproximation();
  curve.assign("", nullptr);
  surface.assign("", nullptr);
  direction[0] = direction[1] = direction[2] = 0.0;
  c = -1.0;
  a = 0.0;
  e = 0.0;
  base = SplSurBase();
  base.uClosure = 0;
  surface.read(document_, in);
  curve.read(document_, in);
  if (v < 300) readDirection(in, direction, c, a);
  pcurve = BS2_Curve();
  if (v >= 500) {
    pcurve.readFields(in);
    e = in.readDouble();
    // At level "summary" the base takes its ranges from the summary.
    base.read(in);
  } else {
    base.uRange = in.readInterval();
    base.vRange = in.readInterval();
    base.uClosure = in.readInt32();
    if (v >= 300) {
      base.uDiscontinuities.readFields(in);
      base.vDiscontinuities.readFields(in);
    }
  }
}

void Taper_spl_sur::writeFields(AUXStreamOut& out) {
  const int32_t v = out.version();
  surface.write(out);
  out.newLine();
  curve.write(out);
  out.newLine();
  if (v < 300) writeDirection(out, direction, c, a);
  if (v >= 500) {
    pcurve.writeFields(out);
    out.writeDouble(e);
    out.newLine();
    base.write(out);
  } else {
    out.writeInterval(base.uRange);
    out.writeInterval(base.vRange);
    out.writeInt32(base.uClosure);
    out.newLine();
    if (v >= 300) {
      base.uDiscontinuities.writeFields(out);
      base.vDiscontinuities.writeFields(out);
    }
  }
}

bool Taper_spl_sur::makeNurbs(BS3_Surface&) const { return false; }

void Edge_taper_spl_sur::readFields(AUXStreamIn& in) {
  flag = false;
  Taper_spl_sur::readFields(in);
  const int32_t v = in.version();
  if (v >= 21500) flag = in.readLogical(kLogicalTF);
  if (v >= 300) readDirection(in, direction, c, a);
  readOwnTail(in);
}

void Edge_taper_spl_sur::writeFields(AUXStreamOut& out) {
  const int32_t v = out.version();
  if (v < 201) return writeExactFallback(out);
  Taper_spl_sur::writeFields(out);
  if (v >= 21500) out.writeLogical(kLogicalTF, flag);
  if (v >= 300) writeDirection(out, direction, c, a);
  writeOwnTail(out);
}

void Under_Taper_spl_sur::readFields(AUXStreamIn& in) {
  flag = false;
  Taper_spl_sur::readFields(in);
  const int32_t v = in.version();
  if (v >= 21500)
    formFlag = in.readLogical(kLogicalTF);
  else if (v >= 300)
    flag = in.readLogical(kLogicalTF);
}

void Under_Taper_spl_sur::writeFields(AUXStreamOut& out) {
  Taper_spl_sur::writeFields(out);
  const int32_t v = out.version();
  if (v >= 21500)
    out.writeLogical(kLogicalTF, formFlag);
  else if (v >= 300)
    out.writeLogical(kLogicalTF, flag);
}

namespace {

template <class Kind>
std::unique_ptr<SUBTYPE_OBJECT> makeOffsetTaperSubtype(File* document) {
  return std::make_unique<Kind>(document);
}

constexpr SubtypeClassEntry kOffsetTaperSubtypes[] = {
    {{"offsur", "off_spl_sur", nullptr}, makeOffsetTaperSubtype<Off_spl_sur>},
    {{"tapersur", "orthosur", "ortho_spl_sur"}, makeOffsetTaperSubtype<Under_Taper_spl_sur>},
    {{"swepttapersur", "swept_tpr_spl_sur", nullptr}, makeOffsetTaperSubtype<Swept_taper_spl_sur>},
    {{"ruledtapersur", "ruled_tpr_spl_sur", nullptr}, makeOffsetTaperSubtype<Ruled_taper_spl_sur>},
};

}  // namespace

std::span<const SubtypeClassEntry> offsetTaperSubtypes() { return kOffsetTaperSubtypes; }

}  // namespace ACIS
