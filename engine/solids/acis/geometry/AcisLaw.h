// Laws and deformations of procedural curves and surfaces. A law is its expression text and the
// data objects the expression refers to; it is kept and written back as text, never evaluated.
// A deformation is one of a few kinds chosen by an integer key; hint data are lists of doubles.
#ifndef ACIS_LAW_H
#define ACIS_LAW_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AcisNamedDefinition.h"
#include "AcisStreams.h"

namespace ACIS {

class File;

// One data object of a law: "TRANS" (a transform), "EDGE" (a curve definition and two doubles)
// or "SURF" (a surface definition and two intervals).
class Law_Data {
 public:
  virtual ~Law_Data() = default;
  virtual const char* typeName(int32_t version) const = 0;
  virtual void readFields(File* document, AUXStreamIn& in) = 0;
  virtual void writeFields(AUXStreamOut& out) const = 0;
};

class Transform_Law_Data : public Law_Data {
 public:
  const char* typeName(int32_t) const override { return "TRANS"; }
  void readFields(File* document, AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) const override;
  TransformData transform;
};

class Curve_law_data : public Law_Data {
 public:
  const char* typeName(int32_t) const override { return "EDGE"; }
  void readFields(File* document, AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) const override;
  std::unique_ptr<NamedDefinition> curve;
  double start = 0.0, end = 0.0;
};

class Surface_law_data : public Law_Data {
 public:
  const char* typeName(int32_t) const override { return "SURF"; }
  void readFields(File* document, AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) const override;
  std::unique_ptr<NamedDefinition> surface;
  Interval uRange, vRange;
};

// Creates the law data object of a name (exact, case-sensitive); null for an unknown one, code 1
// when it cannot be allocated.
std::unique_ptr<Law_Data> createLawData(const std::string& name);

class LawDef {
 public:
  explicit LawDef(File* document) : document_(document) {}
  // Null: the expression is empty or exactly "null_law". Reading and writing take "null_law"
  // in any case as the null law.
  bool isNull() const { return expression.empty() || expression == "null_law"; }
  void setNull() { expression = "null_law"; }
  void setExpression(std::string text) { expression = std::move(text); }
  // "%lg" of the number with decimal points whatever the locale.
  void setNumber(double value);
  // "VEC(x,y,z)", each number as "%lg" with decimal points.
  void setVector(const double value[3]);
  void clearLawData() { data.clear(); }
  // Whether the expression begins "MTRAIL".
  bool collectMatching() const { return expression.compare(0, 6, "MTRAIL") == 0; }
  // An unknown data name is reported to the document's sink as "Unknown entity" and throws 6;
  // a data count of none or less leaves the law without data.
  void readFields(AUXStreamIn& in);
  void writeFields(AUXStreamOut& out) const;

  std::string expression = "null_law";
  std::vector<std::unique_ptr<Law_Data>> data;

 private:
  File* document_;
};

// A deformation of a deformed curve or surface; the key is read by its owner through
// readDeformation and written by the owner in front of the fields.
class Deformation {
 public:
  virtual ~Deformation() = default;
  virtual int32_t key() const = 0;
  virtual void readFields(File* document, AUXStreamIn& in) = 0;
  // Kinds that older versions cannot hold throw code 6 below 21200.
  virtual void writeFields(AUXStreamOut& out) const = 0;
};

// Reads a deformation key and the fields of its kind: keys 1 flatten_cyl, 2 flatten_cone,
// 3 plane_to_cyl, 4 plane_to_con, 7 twist_def, 8 affine_def. Another key is reported as
// "Unknown entity" and throws code 6; a deformation that cannot be allocated throws code 1.
std::unique_ptr<Deformation> readDeformation(File* document, AUXStreamIn& in);

// Hint values of a deformed curve: pairs of doubles.
class hint_cur_data {
 public:
  void readFields(AUXStreamIn& in);
  void writeFields(AUXStreamOut& out) const;
  std::vector<double> first, second;
};

// Hint values of a deformed surface: a double and a parameter pair per entry.
class hint_sur_data {
 public:
  void readFields(AUXStreamIn& in);
  void writeFields(AUXStreamOut& out) const;
  std::vector<double> values;
  std::vector<std::array<double, 2>> pairs;
};

// "Unknown entity" with the detail to the document's sink, when it has one.
void reportUnknownEntity(File* document, const std::string& detail);

}  // namespace ACIS

#endif  // ACIS_LAW_H
