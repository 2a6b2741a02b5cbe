// The cores the subtype families share: the int_cur core every intersection curve carries (its
// approximation, surfaces, parameter curves and discontinuities) and the spline-surface base (the
// saved approximation, closures, ranges and discontinuities), with the spline-surface member class
// every procedural surface derives from.
#ifndef ACIS_SUBTYPE_CORES_H
#define ACIS_SUBTYPE_CORES_H

#include <cstdint>
#include <memory>
#include <string>

#include "AcisBspline.h"
#include "AcisNamedDefinition.h"
#include "AcisStreams.h"
#include "AcisSubtype.h"

class KvGePoint3d;

namespace ACIS {

class ABAuditInfo;
class ABc_NURBSCurve;
class ABc_NURBSSurface;
class File;

// The defaults of the closure and singularity words: "OPEN" and "NON_SINGULAR".
constexpr int32_t kOpenClosure = 0, kNonSingular = 0;

inline Interval boundedInterval(double lower, double upper) {
  Interval i;
  i.lower = lower;
  i.upper = upper;
  i.boundedBelow = i.boundedAbove = true;
  return i;
}

// ---- the int_cur core --------------------------------------------------------------------------

class IntCurCore {
 public:
  void read(File* document, AUXStreamIn& in) {
    const int32_t v = in.version();
    rebuilt_.reset();
    rebuildTried_ = false;
    discarded = false;
    versionTag = v >= 21500 ? in.readInt32() : 21500;
    level = v >= 500 ? in.readEnum(Enum::kSaveApproxLevel) : Enum::kLevelFull;
    range = Interval();
    if (level == Enum::kLevelFull) {
      approx.readFields(in);
      fitTolerance = in.readDouble();
      if (!approx.isNull())
        range = boundedInterval(approx.startParam(), approx.endParam());
      else
        reportMissingApproximation(document);
    } else if (level == Enum::kLevelSummary) {
      summary.readFields(in);
      fitTolerance = in.readDouble();
      closure = in.readEnumWithDefault(Enum::kBsBigForm, kOpenClosure);
      if (!summary.knots.empty())
        range = boundedInterval(summary.knots.front(), summary.knots.back());
    } else {
      range = in.readInterval();
      closure = in.readEnumWithDefault(Enum::kBsBigForm, kOpenClosure);
    }
    surface1.read(document, in);
    surface2.read(document, in);
    pcurve1.readFields(in);
    pcurve2.readFields(in);
    // A curve given up for want of its approximation must not leave 2D curves that still
    // claim it.
    if (discarded && (hasSide(1) || hasSide(2)))
      throw ABException(11, "discarded intersection curve with its parameter curves");
    auxRange = v >= 107 ? in.readInterval() : Interval();
    if (v >= 300) discontinuities.readFields(in);
    tailInteger = v >= 21200 ? in.readInt32() : 0;
  }

  // The document gives the audit sink and the surfaces' records; it may be null.
  void write(AUXStreamOut& out, File* document) const {
    const int32_t v = out.version();
    if (v >= 21500) out.writeInt32(versionTag);
    // Old versions hold the approximation itself; newer ones above 700 take it in full where
    // it can be had. The core itself keeps the level it was read with.
    const BS3_Curve* full = level == Enum::kLevelFull && !approx.isNull() ? &approx : nullptr;
    if (!full && (v < 500 || v > 700)) full = ensureApproximation(document);
    if (v < 500) {
      if (!full) {
        // Written as "nullbs" the curve would be lost to the reader: the document is not
        // written at this version instead.
        throw ABException(strictSink(document) ? 11 : 10,
                          "intersection curve without its approximation below 500");
      }
      full->writeFields(out);
      out.writeDouble(fitTolerance);
    } else {
      const int32_t written = full ? Enum::kLevelFull : level;
      out.writeEnum(Enum::kSaveApproxLevel, written);
      if (written == Enum::kLevelFull) {
        (full ? *full : approx).writeFields(out);
        out.writeDouble(fitTolerance);
      } else if (level == Enum::kLevelSummary) {
        summary.writeFields(out);
        out.writeDouble(fitTolerance);
        out.writeEnum(Enum::kBsBigForm, closure);
      } else {
        out.writeInterval(range);
        out.writeEnum(Enum::kBsBigForm, closure);
      }
    }
    out.newLine();
    surface1.write(out);
    out.newLine();
    surface2.write(out);
    out.newLine();
    pcurve1.writeFields(out);
    out.newLine();
    pcurve2.writeFields(out);
    out.newLine();
    if (v >= 107) {
      out.writeInterval(auxRange);
      out.newLine();
    }
    if (v >= 300) discontinuities.writeFields(out);
    if (v >= 21200) out.writeInt32(tailInteger);
  }

  // The 3D B-spline the core stands for: the one read, else one rebuilt from a 2D curve on its
  // surface (first side 1, then side 2) and kept until the next read; null when neither can
  // be had.
  const BS3_Curve* ensureApproximation(File* document) const;
  // The approximation checked against the curves on the surfaces, or its absence reported;
  // with the sink's fixErrors a missing one is rebuilt and kept as read.
  void audit(ABAuditInfo& sink, File* document);
  // Side 1 or 2 has a 2D curve and a surface to lay it on.
  bool hasSide(int which) const;

  // What a builder sets the core through. The core holds its approximation and its surfaces by
  // value: what it is given becomes its own copy, and whatever was rebuilt before is forgotten.
  // A new empty approximation in place of the one held, handed out through out for the caller
  // to fill; code 6 for no place to hand it to.
  void newApproxCurve(BS3_Curve** out);
  // The curve as the approximation, held in full; code 6 for none.
  void setApproxCurve(const BS3_Curve* curve);
  void setSurface1(NamedDefinition definition);
  void setSurface2(NamedDefinition definition);
  // The approximation the curve answers with: the one held unless it is "nullbs", at level
  // "summary" one rebuilt where none is held; null for none.
  const BS3_Curve* usableApprox(File* document) const;
  // The parameter of the point on that approximation, within 1e-8; code 6 without one.
  double paramOf(const KvGePoint3d& point, File* document) const;
  // Whether that approximation closes over its whole knot range, within 1e-6; code 6 without
  // one.
  bool isClosedApprox(File* document) const;
  // The core's fields and, from 201, its second range once more: the fields of an exact curve,
  // whose own range stands there, for the members written in that form.
  void writeFieldsWithAuxRange(AUXStreamOut& out, File* document) const {
    write(out, document);
    if (out.version() >= 201) out.writeInterval(auxRange);
  }

  // Set on reading a "nullbs" approximation at level "full" under a sink that repairs.
  bool discarded = false;
  int32_t versionTag = 21500;
  int32_t level = Enum::kLevelNone;
  BS3_Curve approx;
  double fitTolerance = 0.0;
  Summary_BS3_Curve summary;
  Interval range;
  int32_t closure = 0;
  NamedDefinition surface1{true}, surface2{true};
  BS2_Curve pcurve1, pcurve2;
  Interval auxRange;
  Discontinuity_info discontinuities;
  int32_t tailInteger = 0;

 private:
  static ABAuditInfo* auditSinkOf(const File* document);
  static bool strictSink(const File* document);
  void reportMissingApproximation(const File* document);
  // Shared so that copies of the core keep what was rebuilt once.
  mutable std::shared_ptr<const BS3_Curve> rebuilt_;
  mutable bool rebuildTried_ = false;
};

// ---- the spline-surface base ----------------------------------------------------------------

class SplSurBase {
 public:
  // The document's audit sink hears of invalid ranges at the levels that store only ranges; a
  // strict sink refuses them (code 11). The document may be null.
  void read(AUXStreamIn& in, const File* document) {
    *this = SplSurBase();
    const int32_t v = in.version();
    level = v >= 500 ? in.readEnum(Enum::kSaveApproxLevel) : Enum::kLevelFull;
    if (level == Enum::kLevelFull) {
      approx.readFields(in);
      if (v >= 103) fitTolerance = in.readDouble();
      uClosure = approx.uForm;
      vClosure = approx.vForm;
      uSingularity = approx.uSing;
      vSingularity = approx.vSing;
      uRange = approx.range(true);
      vRange = approx.range(false);
    } else if (level == Enum::kLevelSummary) {
      summary.readFields(in);
      fitTolerance = in.readDouble();
      readClosures(in);
      summaryRanges(uRange, vRange);
    } else {
      uRange = in.readInterval();
      vRange = in.readInterval();
      readClosures(in);
      checkRangesOnRead(document);
    }
    if (v >= 300) {
      uDiscontinuities.readFields(in);
      vDiscontinuities.readFields(in);
    }
  }

  void write(AUXStreamOut& out, const File* document) const {
    const int32_t v = out.version();
    if (v >= 500)
      out.writeEnum(Enum::kSaveApproxLevel, level);
    else if (level != Enum::kLevelFull)
      throw ABException(6, "spline surface without its approximation below 500");
    if (level != Enum::kLevelFull && level != Enum::kLevelSummary) checkRangesOnWrite(document);
    if (level == Enum::kLevelFull) {
      approx.writeFields(out);
      if (v >= 103) {
        out.writeDouble(fitTolerance);
        out.newLine();
      }
    } else if (level == Enum::kLevelSummary) {
      summary.writeFields(out);
      out.newLine();
      out.writeDouble(fitTolerance);
      out.writeEnum(Enum::kBsBigForm, uClosure);
      out.writeEnum(Enum::kBsBigForm, vClosure);
      out.writeEnum(Enum::kBsBigSing, uSingularity);
      out.writeEnum(Enum::kBsBigSing, vSingularity);
      out.newLine();
    } else {
      out.writeInterval(uRange);
      out.writeInterval(vRange);
      out.newLine();
      out.writeEnum(Enum::kBsBigForm, uClosure);
      out.writeEnum(Enum::kBsBigForm, vClosure);
      out.newLine();
      out.writeEnum(Enum::kBsBigSing, uSingularity);
      out.writeEnum(Enum::kBsBigSing, vSingularity);
      out.newLine();
    }
    if (v >= 300) {
      uDiscontinuities.writeFields(out);
      vDiscontinuities.writeFields(out);
    }
  }

  // What procedural surfaces hold below version 500 in place of the base fields.
  void readOld(AUXStreamIn& in) {
    *this = SplSurBase();
    uRange = in.readInterval();
    vRange = in.readInterval();
    if (in.version() >= 300) {
      uDiscontinuities.readFields(in);
      vDiscontinuities.readFields(in);
    }
  }

  void writeOld(AUXStreamOut& out) const {
    out.writeInterval(uRange);
    out.writeInterval(vRange);
    out.newLine();
    if (out.version() >= 300) {
      uDiscontinuities.writeFields(out);
      vDiscontinuities.writeFields(out);
    }
  }

  // The ranges of the summary's knots at level "summary"; unbounded at every other level.
  void summaryRanges(Interval& u, Interval& v) const {
    if (level == Enum::kLevelSummary) {
      u = summary.range(true);
      v = summary.range(false);
    } else {
      u = v = Interval();
    }
  }

  // No approximation at all: the surface is its procedural data over the ranges held.
  void setNoApproximation(int32_t uForm, int32_t vForm, int32_t uSing, int32_t vSing) {
    level = Enum::kLevelNone;
    uClosure = uForm;
    vClosure = vForm;
    uSingularity = uSing;
    vSingularity = vSing;
  }
  // Both ranges bounded at both ends and not reversed.
  bool rangesValid() const;
  // The audit of the base: ranges are all a surface without approximation has to go by, so
  // an invalid one there is an error (number: the subtype's in the document).
  void audit(ABAuditInfo& sink, int32_t number) const;

  int32_t level = Enum::kLevelNone;
  BS3_Surface approx;
  double fitTolerance = 0.0;
  Summary_BS3_Surface summary;
  int32_t uClosure = 0, vClosure = 0, uSingularity = 0, vSingularity = 0;
  Interval uRange, vRange;
  Discontinuity_info uDiscontinuities, vDiscontinuities;

 private:
  void checkRangesOnRead(const File* document) const;
  void checkRangesOnWrite(const File* document) const;
  void readClosures(AUXStreamIn& in) {
    // A word of a later modeller gives the first entry rather than losing the document.
    uClosure = in.readEnumWithDefault(Enum::kBsBigForm, kOpenClosure);
    vClosure = in.readEnumWithDefault(Enum::kBsBigForm, kOpenClosure);
    uSingularity = in.readEnumWithDefault(Enum::kBsBigSing, kNonSingular);
    vSingularity = in.readEnumWithDefault(Enum::kBsBigSing, kNonSingular);
  }
};

// A member of the spline-surface family: the subtype version in front of the fields from 21200
// (the member's default below it), the base's fields where the member puts them, and the
// approximation every conversion goes through.
class SplSurSubtype : public SUBTYPE_OBJECT {
 public:
  using SUBTYPE_OBJECT::SUBTYPE_OBJECT;

  // What a subtype of an old version stands for in place of the stored version integer.
  virtual int32_t defaultSubtypeVersion() const { return 20900; }
  void prepareOldVersion() override { subtypeVersion = defaultSubtypeVersion(); }
  void readPrefix(AUXStreamIn& in) override { subtypeVersion = in.readInt32(); }
  void writePrefix(AUXStreamOut& out) override {
    if (out.version() >= 21200) out.writeInt32(subtypeVersion);
  }
  // The member's exact B-spline form; the base has none but the stored approximation.
  virtual bool makeNurbs(BS3_Surface& target) const;
  // The same form as the library's NURBS surface.
  bool exactNurbs(KvGeNurbSurface& target) const override;
  // The cross section of a member swept along a spine, at spine parameter v; the caller owns it,
  // null where the member's frame gives none there. Code 5 for a member that is no sweep.
  virtual std::unique_ptr<ABc_NURBSCurve> crossSectionCurve(const ABc_NURBSCurve& spine,
                                                            double v) const;
  // The surface through the member's cross sections along the spine: u along the sections, v
  // along the spine. The spine is split into Bezier segments, the section at every segment end
  // makes a row of the net, and the rows inside a segment are carried from both ends along the
  // spine's control polygon and blended. Null when a section is missing, the sections do not
  // share one form, or the spine's polygon degenerates.
  std::unique_ptr<ABc_NURBSSurface> sweepCrossSections(const ABc_NURBSCurve& spine) const;
  // The approximating surface every conversion goes through: the stored one at level "full",
  // else the member's own B-spline form (at level "summary" laid on the summary's ranges); null
  // when there is none. Kept until dropped.
  const BS3_Surface* surfaceApproximation() const override;
  // Stores the approximation as the member's own, at level "full"; false without one.
  bool makeFullApproximation();
  bool hasApproximation() const { return base.level != Enum::kLevelNone; }
  // What members without a form of their own for an old version write: the fields of an
  // "exactsur" subtype on their approximation at level "full" (code 6 without one).
  void writeExactFallback(AUXStreamOut& out);
  // Forgets the approximation made from the member's fields (after they change).
  void dropApproximation() { approximationCache_.reset(); }
  void setNoApproximation(int32_t uForm, int32_t vForm, int32_t uSing, int32_t vSing) {
    base.setNoApproximation(uForm, vForm, uSing, vSing);
    dropApproximation();
  }
  void audit(ABAuditInfo& sink, int32_t number) override { base.audit(sink, number); }

  SplSurBase base;
  int32_t subtypeVersion = 20900;

 private:
  mutable std::unique_ptr<BS3_Surface> approximationCache_;
};

}  // namespace ACIS

#endif  // ACIS_SUBTYPE_CORES_H
