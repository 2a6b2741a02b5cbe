// The offset spline surface (another surface moved along its normal) and the taper (draft)
// surfaces a curve on a surface sweeps out at an angle to a direction.
#ifndef ACIS_OFFSET_TAPER_SUBTYPES_H
#define ACIS_OFFSET_TAPER_SUBTYPES_H

#include <cstdint>
#include <string>

#include "AcisSubtypeCores.h"

namespace ACIS {

class Off_spl_sur : public SplSurSubtype {
 public:
  explicit Off_spl_sur(File* document) : SplSurSubtype(document) {}
  std::string subtypeName(int32_t version) const override {
    return version >= 21200 ? "off_spl_sur" : "offsur";
  }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;
  void readSuffix(AUXStreamIn& in) override { formFlag = in.readLogical(kLogicalTF); }
  void writeSuffix(AUXStreamOut& out) override { out.writeLogical(kLogicalTF, formFlag); }
  bool makeNurbs(BS3_Surface& target) const override;

  // Whether the normal runs against the offset surface's own: read from the first reverse word,
  // toggled by the spline definition when its own reversal disagrees.
  bool isNormalFlipped() const { return normalFlipped_; }
  void toggleNormalFlipped() { normalFlipped_ = !normalFlipped_; }

  NamedDefinition surface{true};
  double distance = 0.0;
  Interval uRange, vRange;
  bool reversed1 = false, reversed2 = true;
  bool flag1 = false, flag2 = false;
  int32_t integer = 0;

 private:
  // The envelope of the offset surface's base, where it has a B-spline form: a spline's
  // approximation, or the natural ranges of a bounded analytic surface.
  bool baseEnvelope(Interval& u, Interval& v) const;
  // Below 500 the closures and singularities are the approximation's own.
  void takeOldClosures();
  bool normalFlipped_ = false;
};

// The surface's u direction turned round: every row's points and weights mirrored, the u knots
// reversed in order and negated.
void abcReverseNurbsInU(BS3_Surface& surface);

class Taper_spl_sur : public SplSurSubtype {
 public:
  explicit Taper_spl_sur(File* document) : SplSurSubtype(document) {}
  std::string subtypeName(int32_t) const override { return "tapersur"; }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;
  bool makeNurbs(BS3_Surface& target) const override;

  NamedDefinition curve{false};
  NamedDefinition surface{true};
  BS2_Curve pcurve;
  double e = 0.0;
  double direction[3] = {0, 0, 0};
  double c = 2.0, a = 2.0;
};

// The tapers along an edge: a T/F flag from 21500, D, c and a at the end from 300; "exactsur"
// below 201.
class Edge_taper_spl_sur : public Taper_spl_sur {
 public:
  using Taper_spl_sur::Taper_spl_sur;
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;
  bool makeNurbs(BS3_Surface&) const override { return false; }

  bool flag = false;

 protected:
  virtual void readOwnTail(AUXStreamIn&) {}
  virtual void writeOwnTail(AUXStreamOut&) const {}
};

class Swept_taper_spl_sur : public Edge_taper_spl_sur {
 public:
  using Edge_taper_spl_sur::Edge_taper_spl_sur;
  std::string subtypeName(int32_t version) const override {
    if (version >= 21200) return "swept_tpr_spl_sur";
    return version >= 201 ? "swepttapersur" : "exactsur";
  }
};

class Ruled_taper_spl_sur : public Edge_taper_spl_sur {
 public:
  using Edge_taper_spl_sur::Edge_taper_spl_sur;
  std::string subtypeName(int32_t version) const override {
    if (version >= 21200) return "ruled_tpr_spl_sur";
    return version >= 201 ? "ruledtapersur" : "exactsur";
  }
  int32_t integer = 1;

 protected:
  void readOwnTail(AUXStreamIn& in) override { integer = in.version() >= 600 ? in.readInt32() : 1; }
  void writeOwnTail(AUXStreamOut& out) const override {
    if (out.version() >= 600) out.writeInt32(integer);
  }
};

class Under_Taper_spl_sur : public Taper_spl_sur {
 public:
  using Taper_spl_sur::Taper_spl_sur;
  std::string subtypeName(int32_t version) const override {
    if (version >= 21200) return "ortho_spl_sur";
    return version >= 300 ? "orthosur" : "tapersur";
  }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;
  // From 21500 the own flag follows the fields and the form flag stands in their body.
  void readSuffix(AUXStreamIn& in) override { flag = in.readLogical(kLogicalTF); }
  void writeSuffix(AUXStreamOut& out) override { out.writeLogical(kLogicalTF, flag); }

  bool flag = false;
};

}  // namespace ACIS

#endif  // ACIS_OFFSET_TAPER_SUBTYPES_H
