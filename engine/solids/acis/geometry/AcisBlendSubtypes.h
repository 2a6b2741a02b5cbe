// The sum, sub-range and vertex-blend spline surfaces, and the blend surfaces that round the
// junction of two supports along a spine: constant and rolling-ball, G2, variable and
// three-support blends.
#ifndef ACIS_BLEND_SUBTYPES_H
#define ACIS_BLEND_SUBTYPES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AcisBlendSupports.h"
#include "AcisSubtypeCores.h"

namespace ACIS {

// S(u, v) = C1(u) + C2(v) - P.
class Sum_spl_sur : public SplSurSubtype {
 public:
  explicit Sum_spl_sur(File* document) : SplSurSubtype(document) {}
  std::string subtypeName(int32_t version) const override {
    return version >= 21200 ? "sum_spl_sur" : "sumsur";
  }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;
  void readSuffix(AUXStreamIn& in) override { formFlag = in.readLogical(kLogicalTF); }
  void writeSuffix(AUXStreamOut& out) override { out.writeLogical(kLogicalTF, formFlag); }
  bool makeNurbs(BS3_Surface& target) const override;
  // Whether a curve it holds cannot be written at the version.
  bool collectMatching(int32_t version) const override {
    return curve1.collectMatching(version) || curve2.collectMatching(version);
  }

  NamedDefinition curve1{false}, curve2{false};
  double offsetPoint[3] = {0, 0, 0};
};

// The part of another surface inside the base's u and v ranges.
class Sub_spl_sur : public SplSurSubtype {
 public:
  explicit Sub_spl_sur(File* document) : SplSurSubtype(document) {}
  std::string subtypeName(int32_t version) const override {
    return version >= 21200 ? "sub_spl_sur" : "subsur";
  }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;
  // The whole underlying approximation, not limited to the sub-range.
  bool makeNurbs(BS3_Surface& target) const override;
  bool collectMatching(int32_t version) const override { return surface.collectMatching(version); }

  NamedDefinition surface{true};
};

class Vbl_spl_sur : public SplSurSubtype {
 public:
  explicit Vbl_spl_sur(File* document) : SplSurSubtype(document) {}
  std::string subtypeName(int32_t version) const override {
    return version >= 21200 ? "VBL_SURF" : "vertexblendsur";
  }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;
  bool makeNurbs(BS3_Surface&) const override { return false; }
  // The blend keeps no ranges of its own (the base's stay unset), so there is none to judge.
  void audit(ABAuditInfo&, int32_t) override {}
  bool collectMatching(int32_t version) const override {
    for (const auto& boundary : boundaries)
      if (boundary && boundary->collectMatching(version, 0)) return true;
    return false;
  }

  std::vector<std::unique_ptr<BdyGeom>> boundaries;
  int32_t blendInteger = 0;
};

// What every blend carries: two supports, the spine, offsets, radii and the cross section.
class Blend_spl_sur : public SplSurSubtype {
 public:
  enum RadiusCount : int32_t { kNoRadius = -1, kSingleRadius = 0, kTwoRadii = 1 };
  explicit Blend_spl_sur(File* document) : SplSurSubtype(document), crossSection(document) {}
  std::string subtypeName(int32_t) const override { return "spl_sur"; }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;
  // Whether a support, the spine, a radius or the cross section cannot be written at the
  // version (the second argument is passed on to those that take it).
  virtual bool partsNeedNewer(int32_t version, int32_t second) const;
  // Whether the blend cannot be written at the version as it is.
  bool collectMatching(int32_t version) const override { return partsNeedNewer(version, 0); }

  const Var_Radius* radius() const { return radius1.get(); }
  const Var_Radius* secondRadius() const { return radius2.get(); }

  std::unique_ptr<BlendSupport> support1, support2;
  NamedDefinition spine{false};
  double offset1 = 0.0, offset2 = 0.0;
  int32_t radiusCount = kNoRadius;
  std::unique_ptr<Var_Radius> radius1, radius2;
  Var_Cross_Section crossSection;
  Interval crossRange, spineRange;
  int32_t uClosed = 0, vClosed = 0;
  int32_t extraInteger1 = 0, extraInteger2 = 0;
  double extraDouble1 = 0.0, extraDouble2 = 0.0;
  int32_t trailing[3] = {0, 0, 0};
};

class Rb_Blend_spl_sur : public Blend_spl_sur {
 public:
  using Blend_spl_sur::Blend_spl_sur;
  std::string subtypeName(int32_t version) const override {
    return version >= 21200 ? "rb_blend_spl_sur" : "rbblnsur";
  }
  // The ball of the first support's offset rolled along the spine between the two supports.
  bool makeNurbs(BS3_Surface& target) const override;
};

class G2_Blend_spl_sur : public Blend_spl_sur {
 public:
  explicit G2_Blend_spl_sur(File* document) : Blend_spl_sur(document) {
    subtypeVersion = defaultSubtypeVersion();
  }
  int32_t defaultSubtypeVersion() const override { return 21700; }
  std::string subtypeName(int32_t version) const override {
    return version >= 21200 ? "g2_blend_spl_sur" : "exactsur";
  }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;

  double leading[2] = {1.0, 1.0};
};

class Var_blend_spl_sur : public Blend_spl_sur {
 public:
  using Blend_spl_sur::Blend_spl_sur;
  std::string subtypeName(int32_t) const override { return "varblendsplsur"; }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;

  NamedDefinition secondCurve{false};
  bool convex = true;
  bool envelope = true;
  Interval range;
  BS2_Curve curve2d1, curve2d2;
};

// Written as an exact surface where a part of it cannot be written in the target version: one
// that says so beforehand, or one that fails with code 10 when tried (a curve deeper down that
// the version cannot hold).
class Srf_srf_v_bl_spl_sur : public Var_blend_spl_sur {
 public:
  using Var_blend_spl_sur::Var_blend_spl_sur;
  std::string subtypeName(int32_t version) const override {
    if (exactAt_ == version || partsNeedNewer(version, 0)) return "exactsur";
    return version >= 21200 ? "srf_srf_v_bl_spl_sur" : "srfsrfblndsur";
  }
  // Tries the fields into scratch bytes: the write that follows is the exact surface when that
  // attempt fails with code 10. Other codes pass on.
  void beforeWrite(AUXStreamOut& out) override;
  void writeFields(AUXStreamOut& out) override;
  // It writes itself as an exact surface where its parts cannot be written.
  bool collectMatching(int32_t) const override { return false; }

 private:
  // The version the write under way gives the exact surface for; 0 outside such a write.
  int32_t exactAt_ = 0;
};

class Sss_blend_spl_sur : public Blend_spl_sur {
 public:
  explicit Sss_blend_spl_sur(File* document) : Blend_spl_sur(document) {
    subtypeVersion = defaultSubtypeVersion();
  }
  int32_t defaultSubtypeVersion() const override { return 21200; }
  std::string subtypeName(int32_t version) const override {
    return version >= 21200 ? "sss_blend_spl_sur" : "exactsur";
  }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;
  bool partsNeedNewer(int32_t version, int32_t second) const override {
    return Blend_spl_sur::partsNeedNewer(version, second) ||
           (support3 && support3->collectMatching(version, second));
  }

  std::unique_ptr<BlendSupport> support3;
};

}  // namespace ACIS

#endif  // ACIS_BLEND_SUBTYPES_H
