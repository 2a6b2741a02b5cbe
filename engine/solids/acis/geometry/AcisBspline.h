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
extern const EnumTable kBsBigForm;        // "OPEN" 0, "CLOSED" 1, "PERIODIC" 2, "CLOSURE_UNSET" 3
extern const EnumTable kBsBigSing;  // "NON_SINGULAR" 0 ... "SINGULARITY_UNKNOWN" 4
constexpr int32_t kLevelFull = 0;
constexpr int32_t kLevelSummary = 1;
constexpr int32_t kLevelNone = 2;
// The form of a geometry-library closure code (1 open, 2 closed, 6 periodic): "closed" 1 for 2,
// "periodic" 2 for 6, "open" 0 for any other code.
constexpr int32_t bsFormFromClosureCode(int32_t code) { return code == 2 ? 1 : code == 6 ? 2 : 0; }
}  // namespace Enum

// A 2D or 3D B-spline curve: "nullbs" (none), "nubs" or "nurbs" (a weight after each point).
class BS_2_3_Curve {
 public:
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
  int32_t form = 0;
  std::vector<double> knots;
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
  int32_t uForm = 0, vForm = 0, uSing = 0, vSing = 0;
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
