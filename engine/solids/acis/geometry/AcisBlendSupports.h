// The small objects blend surfaces describe their construction with, read and written inline in
// the body of the subtype that owns them: the boundary pieces of a vertex blend, the supports a
// blend rolls along, its radius functions and its cross section.
#ifndef ACIS_BLEND_SUPPORTS_H
#define ACIS_BLEND_SUPPORTS_H

#include <cstdint>
#include <memory>
#include <string>

#include "AcisBspline.h"
#include "AcisEntity.h"
#include "AcisNamedDefinition.h"
#include "AcisStreams.h"
#include "KvGePoint3d.h"

namespace ACIS {

// "reversed" / "forward", the reverse word of blend objects and of the offset surface.
extern const LogicalWords kBlendReverseWords;

// What every blend object answers: its fields in file order and whether it (or a part of it)
// needs what the first argument, a document version, cannot hold.
class BlendValueObject : public BASE_OBJECT {
 public:
  explicit BlendValueObject(File* document) { document_ = document; }
  virtual std::string typeName(int32_t version) const = 0;
  virtual void readFields(AUXStreamIn& in) = 0;
  virtual void writeFields(AUXStreamOut& out) const = 0;
  virtual bool collectMatching(int32_t version, int32_t) const {
    (void)version;
    return false;
  }
};

// ---- boundary geometries of a vertex blend ---------------------------------------------------

class BdyGeom : public BlendValueObject {
 public:
  using BlendValueObject::BlendValueObject;
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) const override;

  bool cross = false, smooth1 = false, smooth2 = false;
  double direction[3] = {0, 0, 0};
  double prefixNumber = 0.0;

 protected:
  virtual void readOwnFields(AUXStreamIn& in) = 0;
  virtual void writeOwnFields(AUXStreamOut& out) const = 0;
};

class BdyGeom_PCurve : public BdyGeom {
 public:
  using BdyGeom::BdyGeom;
  std::string typeName(int32_t version) const override { return version >= 200 ? "pcurve" : "0"; }
  NamedDefinition surface{true};
  BS2_Curve curve;
  bool reversed = false;
  double number = 0.0;

 protected:
  void readOwnFields(AUXStreamIn& in) override;
  void writeOwnFields(AUXStreamOut& out) const override;
};

class BdyGeom_Plane : public BdyGeom {
 public:
  using BdyGeom::BdyGeom;
  std::string typeName(int32_t version) const override { return version >= 200 ? "plane" : "1"; }
  double normal[3] = {0, 0, 0};
  double numbers[2] = {0, 0};
  NamedDefinition curve{false};

 protected:
  void readOwnFields(AUXStreamIn& in) override;
  void writeOwnFields(AUXStreamOut& out) const override;
};

class BdyGeom_Circle : public BdyGeom {
 public:
  using BdyGeom::BdyGeom;
  std::string typeName(int32_t version) const override { return version >= 200 ? "circle" : "2"; }
  enum SfType : int32_t { kCylinder = 0, kTorus = 1, kPipe = 2, kGivenTwist = 3 };

  NamedDefinition curve{false};
  // Version 106 only.
  int32_t flag106 = 0;
  double position106[3] = {0, 0, 0};
  int32_t integer106 = 0;
  // Other versions.
  int32_t surfaceType = kCylinder;
  double torusCentre[3] = {0, 0, 0};
  BS2_Curve pipeCurve;
  bool pipeReversed = false;
  double pipeNumber = 0.0;
  double twist[2][3] = {{0, 0, 0}, {0, 0, 0}};
  double numbers[2] = {0, 0};
  bool reversed = false;

 protected:
  void readOwnFields(AUXStreamIn& in) override;
  void writeOwnFields(AUXStreamOut& out) const override;
};

class BdyGeom_DegPoint : public BdyGeom {
 public:
  using BdyGeom::BdyGeom;
  std::string typeName(int32_t version) const override { return version >= 200 ? "deg" : "3"; }
  double points[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

 protected:
  void readOwnFields(AUXStreamIn& in) override;
  void writeOwnFields(AUXStreamOut& out) const override;
};

class BdyGeom_Exact : public BdyGeom {
 public:
  using BdyGeom::BdyGeom;
  std::string typeName(int32_t version) const override { return version >= 200 ? "exact" : "4"; }
  NamedDefinition curve1{false}, curve2{false};

 protected:
  void readOwnFields(AUXStreamIn& in) override;
  void writeOwnFields(AUXStreamOut& out) const override;
};

// Reads an identifier and the boundary of that name ("circle" or "2", ...; any case); an
// unknown name is reported as "Unknown entity" and throws code 6.
std::unique_ptr<BdyGeom> readBdyGeomByName(File* document, AUXStreamIn& in);

// ---- blend supports ----------------------------------------------------------------------

class BlendSupport : public BlendValueObject {
 public:
  enum class Kind : uint8_t { Surface, Curve, Zero, Cos, Point };
  BlendSupport(File* document, Kind kind) : BlendValueObject(document), kind_(kind) {}
  Kind kind() const { return kind_; }
  std::string typeName(int32_t version) const override;
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) const override;
  // The point of the support nearest the given one; false where the support cannot tell.
  virtual bool project(const KvGePoint3d& point, double unused, KvGePoint3d& out) const = 0;

  NamedDefinition surface{true};
  NamedDefinition curve{false};
  BS2_Curve pcurve;
  double position[3] = {0, 0, 0};
  BS2_Curve secondPcurve;
  int32_t flag = 0;
  double numbers[5] = {1, 1, 1, 1, 1};
  BS2_Curve thirdPcurve;
  bool logical = false;
  // Set by the owning blend from its offset: not a field of the support's own.
  double offsetDistance = 0.0;

 private:
  Kind kind_;
};

class BlendSupport_sur : public BlendSupport {
 public:
  explicit BlendSupport_sur(File* document) : BlendSupport(document, Kind::Surface) {}
  bool project(const KvGePoint3d& point, double unused, KvGePoint3d& out) const override;
};

class BlendSupport_cur : public BlendSupport {
 public:
  explicit BlendSupport_cur(File* document) : BlendSupport(document, Kind::Curve) {}
  bool project(const KvGePoint3d& point, double unused, KvGePoint3d& out) const override;
};

class BlendSupport_zro : public BlendSupport {
 public:
  explicit BlendSupport_zro(File* document) : BlendSupport(document, Kind::Zero) {}
  bool project(const KvGePoint3d&, double, KvGePoint3d&) const override { return false; }
};

class BlendSupport_cos : public BlendSupport {
 public:
  explicit BlendSupport_cos(File* document) : BlendSupport(document, Kind::Cos) {}
  bool project(const KvGePoint3d&, double, KvGePoint3d&) const override { return false; }
};

class BlendSupport_pnt : public BlendSupport {
 public:
  explicit BlendSupport_pnt(File* document) : BlendSupport(document, Kind::Point) {}
  bool project(const KvGePoint3d&, double, KvGePoint3d&) const override { return false; }
};

// Reads a string token and the support of exactly that name (case matters); an unknown name is
// reported as "Unknown entity" and throws code 6.
std::unique_ptr<BlendSupport> readBlendSupportByName(File* document, AUXStreamIn& in);
// The support's name as a string token, then its fields.
void writeBlendSupport(const BlendSupport* support, AUXStreamOut& out);

// ---- radius functions ---------------------------------------------------------------------

class Var_Radius : public BlendValueObject {
 public:
  using BlendValueObject::BlendValueObject;
  std::string typeName(int32_t) const override { return "var_radius"; }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) const override;

  std::string formText = "0";  // from 22300
  bool calibrated = false;
  double numbers[2] = {0, 0};

 protected:
  void readBaseFields(AUXStreamIn& in);
  void writeBaseFields(AUXStreamOut& out) const;
};

class Var_rad_two_ends : public Var_Radius {
 public:
  using Var_Radius::Var_Radius;
  std::string typeName(int32_t) const override { return "two_ends"; }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) const override;
  double ends[2] = {0, 0};
};

class Var_rad_rot_ellipse : public Var_Radius {
 public:
  using Var_Radius::Var_Radius;
  std::string typeName(int32_t) const override { return "elliptical"; }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) const override;
  double values[6] = {0, 0, 0, 0, 0, 0};
  bool left = true;
};

class Var_rad_fixed_width : public Var_Radius {
 public:
  using Var_Radius::Var_Radius;
  std::string typeName(int32_t) const override { return "fixed_width"; }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) const override;
  double width = 0.0;
};

class Var_rad_functional : public Var_Radius {
 public:
  using Var_Radius::Var_Radius;
  std::string typeName(int32_t) const override { return "functional"; }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) const override;
  BS2_Curve function;
};

class Var_rad_edge_offset : public Var_Radius {
 public:
  using Var_Radius::Var_Radius;
  std::string typeName(int32_t) const override { return "edge_offset"; }
  void readFields(AUXStreamIn& in) override;
  // Code 10 below 20800, which has no edge offsets.
  void writeFields(AUXStreamOut& out) const override;
  bool collectMatching(int32_t version, int32_t) const override { return version < 20801; }
  double offset = 0.0;
};

// Reads an identifier and the radius function of that name (any case); an unknown name is
// reported as "Unknown entity" and throws code 6.
std::unique_ptr<Var_Radius> readRadiusByName(File* document, AUXStreamIn& in);
// The radius function's word as an identifier, then its fields.
void writeRadius(const Var_Radius& radius, AUXStreamOut& out);

// ---- cross section --------------------------------------------------------------------------

class Var_Cross_Section : public BlendValueObject {
 public:
  enum Form : int32_t {
    kCircular = 0,
    kThumbweights = 1,
    kRotatedEllipse = 2,
    kRoundedChamfer = 3,
    kG2Continuous = 4,
    kChamfer = 5
  };
  using BlendValueObject::BlendValueObject;
  std::string typeName(int32_t) const override { return "var_cross_section"; }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) const override;
  bool collectMatching(int32_t version, int32_t second) const override {
    return radius && radius->collectMatching(version, second);
  }

  int32_t form = kCircular;
  double numbers[2] = {0, 0};
  bool hasRadius = true;
  std::unique_ptr<Var_Radius> radius;
};

}  // namespace ACIS

#endif  // ACIS_BLEND_SUPPORTS_H
