#include "AcisBspline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ACIS {

namespace Enum {
namespace {
const EnumEntry kBsFormWords[] = {{"open", 0}, {"closed", 1}, {"periodic", 2}, {"unknown", 3}};
const EnumEntry kBsSingWords[] = {{"none", 0}, {"low", 1}, {"high", 2}, {"both", 3}};
const EnumEntry kLevelWords[] = {
    {"full", 0}, {"summary", 1}, {"none", 2}, {"historical", 3}, {"optimal", 4}};
const EnumEntry kBigFormWords[] = {
    {"OPEN", 0}, {"CLOSED", 1}, {"PERIODIC", 2}, {"CLOSURE_UNSET", 3}};
const EnumEntry kBigSingWords[] = {{"NON_SINGULAR", 0},
                                   {"SINGULAR_LOW", 1},
                                   {"SINGULAR_HIGH", 2},
                                   {"SINGULAR_BOTH", 3},
                                   {"SINGULARITY_UNKNOWN", 4}};
}  // namespace
const EnumTable kBsForm = {kBsFormWords, 4};
const EnumTable kBsSing = {kBsSingWords, 4};
const EnumTable kSaveApproxLevel = {kLevelWords, 5};
const EnumTable kBsBigForm = {kBigFormWords, 4};
const EnumTable kBsBigSing = {kBigSingWords, 5};
}  // namespace Enum

namespace {

// Every number takes at least two bytes of text ("0 ") and more in binary.
constexpr size_t kMinNumberBytes = 2;

// B-spline forms and singularities: enumeration tokens from version 200, words before.
int32_t readFormWord(AUXStreamIn& in, const EnumTable& table) {
  if (in.version() >= 200) return in.readEnum(table);
  return parseEnumWord(table, in.readIdentifier());
}

void writeFormWord(AUXStreamOut& out, const EnumTable& table, int32_t value) {
  if (out.version() >= 200) {
    out.writeEnum(table, value);
    return;
  }
  if (value < 0 || value >= table.count) throw ABException(3, "B-spline word");
  out.writeIdentifier(table.entries[value].word);
}

// Distinct knot values with multiplicities; the end multiplicities are one more than written.
std::vector<double> readKnots(AUXStreamIn& in, int32_t n, int32_t degree) {
  std::vector<std::pair<double, int32_t>> pairs;
  pairs.reserve(size_t(n));
  int64_t total = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double value = in.readDouble();
    const int32_t multiplicity = in.readInt32();
    if (multiplicity < 0) throw ABException(2, "knot multiplicity");
    pairs.emplace_back(value, multiplicity);
    total += multiplicity;
  }
  if (!pairs.empty()) {
    ++pairs.front().second;
    ++pairs.back().second;
    total += 2;
  }
  // Each knot beyond degree + 1 stands for a control point still to be read.
  if (total - degree - 1 > int64_t(in.remaining() / kMinNumberBytes))
    throw ABException(2, "knot multiplicities");
  std::vector<double> knots;
  knots.reserve(size_t(total));
  for (const auto& [value, multiplicity] : pairs)
    knots.insert(knots.end(), size_t(multiplicity), value);
  return knots;
}

using KnotEntries = std::vector<std::pair<double, int32_t>>;

// The file form of an expanded knot vector: distinct values with multiplicities, the end ones
// one less, and no entry above the degree (the last value's rest before its full parts).
KnotEntries compressKnots(const std::vector<double>& knots, int32_t degree) {
  KnotEntries distinct;
  for (double k : knots) {
    if (!distinct.empty() && distinct.back().first == k)
      ++distinct.back().second;
    else
      distinct.emplace_back(k, 1);
  }
  if (!distinct.empty()) {
    --distinct.front().second;
    --distinct.back().second;
  }
  KnotEntries entries;
  const int32_t limit = std::max(degree, 1);
  for (size_t i = 0; i < distinct.size(); ++i) {
    auto [value, m] = distinct[i];
    if (i + 1 < distinct.size()) {
      for (; m > limit; m -= limit)
        entries.emplace_back(value, limit);
      entries.emplace_back(value, m);
    } else {
      int32_t parts = 0;
      for (; m > limit; m -= limit)
        ++parts;
      entries.emplace_back(value, m);
      entries.insert(entries.end(), size_t(parts), {value, limit});
    }
  }
  return entries;
}

void writeKnotEntries(AUXStreamOut& out, const KnotEntries& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    out.writeDouble(entries[i].first);
    out.writeInt32(entries[i].second);
    if ((i + 1) % 5 == 0 || i + 1 == entries.size()) out.newLine();
  }
}

// Fewer than degree + 1 control points define no B-spline the library can hold, so such data
// fail the read (code 2) rather than reach it.
void requireControlPoints(int32_t degree, size_t knotCount) {
  if (degree < 1) throw ABException(2, "B-spline degree");
  if (int64_t(knotCount) - degree - 1 < int64_t(degree) + 1)
    throw ABException(2, "B-spline without enough control points");
}

std::vector<double> readNumbers(AUXStreamIn& in, size_t count) {
  if (count > in.remaining() / kMinNumberBytes) throw ABException(2, "control points");
  std::vector<double> values(count);
  for (double& v : values)
    v = in.readDouble();
  return values;
}

void writePoints(AUXStreamOut& out, const std::vector<double>& values, size_t perPoint) {
  for (size_t i = 0; i < values.size(); ++i) {
    out.writeDouble(values[i]);
    if ((i + 1) % perPoint == 0) out.newLine();
  }
}

Interval knotRange(const std::vector<double>& knots, int32_t degree) {
  Interval range;
  if (knots.size() < size_t(2 * degree + 2) || degree < 0) return range;
  range.lower = knots[size_t(degree)];
  range.upper = knots[knots.size() - 1 - size_t(degree)];
  range.boundedBelow = range.boundedAbove = true;
  return range;
}

std::vector<double> readDoubleList(AUXStreamIn& in) {
  const int32_t n = readCount(in, kMinNumberBytes);
  std::vector<double> values(static_cast<size_t>(n));
  for (double& v : values)
    v = in.readDouble();
  return values;
}

void writeDoubleList(AUXStreamOut& out, const std::vector<double>& values) {
  out.writeInt32(int32_t(values.size()));
  for (double v : values)
    out.writeDouble(v);
}

}  // namespace

// ---- curves ----------------------------------------------------------------------------------

void BS_2_3_Curve::readFields(AUXStreamIn& in) {
  name = toLower(in.readIdentifier());
  degree = 0;
  form = Enum::Bs_Form::kOpen;
  knots.clear();
  points.clear();
  knotTolerance = kDefaultKnotTolerance;
  if (name == "nullbs") return;
  // No other word has a layout to read by, so the data cannot be skipped and are refused.
  if (name != "nubs" && name != "nurbs") throw ABException(3, "B-spline curve " + name);
  degree = in.readInt32();
  if (degree < 1 || uint64_t(degree) > in.remaining()) throw ABException(2, "B-spline degree");
  form = readFormWord(in, Enum::kBsForm);
  knots = readKnots(in, readCount(in, 2 * kMinNumberBytes), degree);
  requireControlPoints(degree, knots.size());
  // A tolerance wider than the whole span would make its knots one.
  const size_t count = knots.size();
  const double span = std::fabs(knots[count - size_t(degree) - 1] - knots[size_t(degree)]);
  if (knotTolerance > span)
    knotTolerance = 0.1 * span / double(int64_t(count) - 2 * int64_t(degree) - 1);
  const size_t perPoint = size_t(dimension) + (rational() ? 1 : 0);
  points = readNumbers(in, size_t(numControlPoints()) * perPoint);
}

void BS_2_3_Curve::writeFields(AUXStreamOut& out) const {
  if (out.version() < 103) throw ABException(6, "B-spline curve below version 103");
  out.writeIdentifier(name);
  if (isNull()) return;
  out.writeInt32(degree);
  writeFormWord(out, Enum::kBsForm, form);
  const KnotEntries entries = compressKnots(knots, degree);
  out.writeInt32(int32_t(entries.size()));
  out.newLine();
  writeKnotEntries(out, entries);
  writePoints(out, points, size_t(dimension) + (rational() ? 1 : 0));
}

// ---- surfaces --------------------------------------------------------------------------------

void BS3_Surface::readFields(AUXStreamIn& in) {
  *this = BS3_Surface();
  name = toLower(in.readIdentifier());
  if (name == "nullbs") return;
  // As for curves, a word of no known layout is refused.
  if (name != "nubs" && name != "nurbs") throw ABException(3, "B-spline surface " + name);
  uDegree = in.readInt32();
  vDegree = in.readInt32();
  if (uDegree < 1 || vDegree < 1 || uint64_t(uDegree) + uint64_t(vDegree) > in.remaining())
    throw ABException(2, "B-spline degree");
  if (name == "nurbs") {
    const std::string which = toLower(in.readIdentifier());
    uRational = which != "v";
    vRational = which != "u";
  }
  uForm = readFormWord(in, Enum::kBsForm);
  vForm = readFormWord(in, Enum::kBsForm);
  uSing = readFormWord(in, Enum::kBsSing);
  vSing = readFormWord(in, Enum::kBsSing);
  // Both counts come first, then both lists.
  const int32_t nu = readCount(in, 2 * kMinNumberBytes);
  const int32_t nv = readCount(in, 2 * kMinNumberBytes);
  uKnots = readKnots(in, nu, uDegree);
  requireControlPoints(uDegree, uKnots.size());
  vKnots = readKnots(in, nv, vDegree);
  requireControlPoints(vDegree, vKnots.size());
  const uint64_t numU = uKnots.size() - size_t(uDegree) - 1;
  const uint64_t numV = vKnots.size() - size_t(vDegree) - 1;
  const uint64_t perPoint = name == "nurbs" ? 4 : 3;
  if (numU * numV > in.remaining() / kMinNumberBytes / perPoint)
    throw ABException(2, "control points");
  points = readNumbers(in, size_t(numU * numV * perPoint));
}

void BS3_Surface::writeFields(AUXStreamOut& out) const {
  if (out.version() < 103) throw ABException(3, "B-spline surface below version 103");
  out.writeIdentifier(name);
  if (isNull()) return;
  out.writeInt32(uDegree);
  out.writeInt32(vDegree);
  if (name == "nurbs") out.writeIdentifier(uRational && vRational ? "both" : uRational ? "u" : "v");
  writeFormWord(out, Enum::kBsForm, uForm);
  writeFormWord(out, Enum::kBsForm, vForm);
  writeFormWord(out, Enum::kBsSing, uSing);
  writeFormWord(out, Enum::kBsSing, vSing);
  // Both counts, then both lists.
  const KnotEntries u = compressKnots(uKnots, uDegree);
  const KnotEntries v = compressKnots(vKnots, vDegree);
  out.writeInt32(int32_t(u.size()));
  out.writeInt32(int32_t(v.size()));
  out.newLine();
  writeKnotEntries(out, u);
  writeKnotEntries(out, v);
  writePoints(out, points, name == "nurbs" ? 4 : 3);
}

Interval BS3_Surface::range(bool u) const {
  return u ? knotRange(uKnots, uDegree) : knotRange(vKnots, vDegree);
}

// ---- summaries and discontinuities ------------------------------------------------------------

void Summary_BS3_Curve::readFields(AUXStreamIn& in) { knots = readDoubleList(in); }

void Summary_BS3_Curve::writeFields(AUXStreamOut& out) const {
  out.writeInt32(int32_t(knots.size()));
  out.newLine();
  for (double v : knots)
    out.writeDouble(v);
  out.newLine();
}

void Summary_BS3_Surface::readFields(AUXStreamIn& in) {
  uKnots = readDoubleList(in);
  vKnots = readDoubleList(in);
}

void Summary_BS3_Surface::writeFields(AUXStreamOut& out) const {
  writeDoubleList(out, uKnots);
  writeDoubleList(out, vKnots);
}

Interval Summary_BS3_Surface::range(bool u) const {
  const std::vector<double>& knots = u && !uKnots.empty() ? uKnots : vKnots;
  Interval range;
  if (knots.empty()) return range;
  range.lower = knots.front();
  range.upper = knots.back();
  range.boundedBelow = range.boundedAbove = true;
  return range;
}

void Discontinuity_info::readFields(AUXStreamIn& in) {
  for (auto& list : lists)
    list = readDoubleList(in);
}

void Discontinuity_info::writeFields(AUXStreamOut& out) const {
  for (const auto& list : lists) {
    writeDoubleList(out, list);
    out.newLine();
  }
}

}  // namespace ACIS
