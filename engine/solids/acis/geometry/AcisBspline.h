// The B-spline data that procedural curves and surfaces carry (an approximating 3D curve, the
// 2D curves on the supporting surfaces, an approximating surface), their summaries and the
// discontinuity lists, with their text and binary token forms by version. The knot vectors are
// kept expanded; the files hold them as distinct values with multiplicities.
#ifndef ACIS_BSPLINE_H
#define ACIS_BSPLINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "AcisStreams.h"

namespace ACIS {

namespace Enum {
extern const EnumTable kBsForm;           // "open" 0, "closed" 1, "periodic" 2, "unknown" 3
extern const EnumTable kBsSing;           // "none" 0, "low" 1, "high" 2, "both" 3
extern const EnumTable kSaveApproxLevel;  // "full" 0, "summary" 1, "none" 2, "historical" 3, "optimal" 4
// Bs_BigForm and Bs_BigSing are plain values of the two tables below: no value class of their
// own, as only the procedural surfaces' readers and writers meet them.
extern const EnumTable kBsBigForm;        // "OPEN" 0, "CLOSED" 1, "PERIODIC" 2, "CLOSURE_UNSET" 3
extern const EnumTable kBsBigSing;  // "NON_SINGULAR" 0 ... "SINGULARITY_UNKNOWN" 4
constexpr int32_t kLevelFull = 0;
constexpr int32_t kLevelSummary = 1;
constexpr int32_t kLevelNone = 2;
// A B-spline's form in one direction, a value of kBsForm. It stands wherever a number of the
// table does, so that every place that knows a library closure code takes the form through
// setFromClosureCode and nowhere else.
class Bs_Form {
 public:
  static constexpr int32_t kOpen = 0, kClosed = 1, kPeriodic = 2, kUnknown = 3;
  constexpr Bs_Form(int32_t value = kOpen) : value_(value) {}
  constexpr operator int32_t() const { return value_; }
  // The geometry library's closure code: 2 closed, 6 periodic (closed and periodic), any other
  // code (1 open among them) open.
  constexpr Bs_Form& setFromClosureCode(int32_t code) {
    value_ = code == 2 ? kClosed : code == 6 ? kPeriodic : kOpen;
    return *this;
  }

 private:
  int32_t value_;
};
}  // namespace Enum

// A 2D or 3D B-spline curve: "nullbs" (none), "nubs" or "nurbs" (a weight after each point).
// Held as the file's knots and points rather than as a library curve, so that it is written back
// exactly; its control box, closure over the knots and knot queries are asked of the library
// curve nurbsOfBspline makes, not of this class.
class BS_2_3_Curve {
 public:
  static constexpr double kDefaultKnotTolerance = 1e-9;
  explicit BS_2_3_Curve(int32_t dimension) : dimension(dimension) {}
  virtual ~BS_2_3_Curve() = default;
  // Below version 103 writing throws code 6.
  void readFields(AUXStreamIn& in);
  void writeFields(AUXStreamOut& out) const;
  bool isNull() const { return name == "nullbs"; }
  bool rational() const { return name == "nurbs"; }
  int32_t numControlPoints() const { return int32_t(knots.size()) - degree - 1; }
  double startParam() const { return knots.empty() ? 0.0 : knots[size_t(degree)]; }
  double endParam() const {
    return knots.empty() ? 0.0 : knots[knots.size() - 1 - size_t(degree)];
  }

  int32_t dimension;
  std::string name = "nullbs";
  int32_t degree = 0;
  Enum::Bs_Form form;
  std::vector<double> knots;
  // Within it two knots count as one. Reading narrows it for a curve whose whole span is
  // shorter, so that the library does not merge its distinct knots.
  double knotTolerance = kDefaultKnotTolerance;
  // The coordinates of each control point in order, with its weight for "nurbs".
  std::vector<double> points;
};

class BS2_Curve : public BS_2_3_Curve {
 public:
  BS2_Curve() : BS_2_3_Curve(2) {}
};

class BS3_Curve : public BS_2_3_Curve {
 public:
  BS3_Curve() : BS_2_3_Curve(3) {}
};

// Held as the file's knots and points like the curves; knot ranges, reparameterisation and
// offsets are done on the library surface made from it.
class BS3_Surface {
 public:
  // Below version 103 writing throws code 3.
  void readFields(AUXStreamIn& in);
  void writeFields(AUXStreamOut& out) const;
  bool isNull() const { return name == "nullbs"; }
  // The parameter range the control net spans in u or v.
  Interval range(bool u) const;

  std::string name = "nullbs";
  int32_t uDegree = 0, vDegree = 0;
  bool uRational = false, vRational = false;
  Enum::Bs_Form uForm, vForm;
  int32_t uSing = 0, vSing = 0;
  std::vector<double> uKnots, vKnots;
  std::vector<double> points;  // in file order, x y z (and the weight for "nurbs") each
};

class Summary_BS3_Curve {
 public:
  void readFields(AUXStreamIn& in);
  void writeFields(AUXStreamOut& out) const;
  std::vector<double> knots;
};

class Summary_BS3_Surface {
 public:
  void readFields(AUXStreamIn& in);
  void writeFields(AUXStreamOut& out) const;
  Interval range(bool u) const;
  std::vector<double> uKnots, vKnots;
};

class Discontinuity_info {
 public:
  void readFields(AUXStreamIn& in);
  void writeFields(AUXStreamOut& out) const;
  std::vector<double> lists[3];
};

}  // namespace ACIS

#endif  // ACIS_BSPLINE_H
