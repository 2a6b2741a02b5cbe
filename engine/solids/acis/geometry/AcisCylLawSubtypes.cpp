// Cylinder, law, deformed and T-spline surfaces, with the T-spline's subtransform object: read,
// kept and written field by field; their geometry is the base's approximation.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AcisBspline.h"
#include "AcisEntity.h"
#include "AcisBlendSubtypes.h"
#include "AcisFile.h"
#include "AcisLaw.h"
#include "AcisNamedDefinition.h"
#include "AcisStreams.h"
#include "AcisSubtype.h"
#include "AcisSubtypeCores.h"
#include "AcisSubtypeFamilies.h"

namespace ACIS {

namespace {

// The fewest bytes a law can take in either encoding.
constexpr size_t kCylLawMinItemBytes = 2;

const LogicalWords kCylLawTrueFalse = {"True", "False"};

// Field positions of a straight-line definition: root, direction, range.
constexpr size_t kStraightRoot = 0;
constexpr size_t kStraightDirection = 1;

bool isDecimalWord(const std::string& text) {
  if (text.empty() || text.size() > 10) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] >= '0' && text[i] <= '9') && !(i == 0 && text[i] == '-' && text.size() > 1))
      return false;
  return true;
}

}  // namespace

// ---- the cylinder surface ---------------------------------------------------------------------

// A sum of a curve and a straight line through a point. Old versions know it only as the sum
// surface of those two curves, which is what it writes there.
// A sum surface whose second curve is the straight line through its point: its exact NURBS
// form is the sum surface's.
class Cyl_sur : public Sum_spl_sur {
 public:
  using Sum_spl_sur::Sum_spl_sur;
  int32_t defaultSubtypeVersion() const override { return 21201; }
  std::string subtypeName(int32_t version) const override {
    if (version >= 21200) return "cyl_spl_sur";
    return version >= 20800 ? "cylsur" : "sumsur";
  }

  void readFields(AUXStreamIn& in) override {
    dropApproximation();
    curve1 = NamedDefinition(false);
    curve1.read(document_, in);
    in.readVector(direction);
    in.readPosition(offsetPoint);
    curve2 = straightThroughPoint();
    base.read(in, document_);
    flag = false;
  }

  void writeFields(AUXStreamOut& out) override {
    // Below the versions that name it, the sum surface it is.
    if (out.version() < 20800) return Sum_spl_sur::writeFields(out);
    out.newLine();
    curve1.write(out);
    out.newLine();
    out.writeVector(direction);
    out.writePosition(offsetPoint);
    base.write(out, document_);
  }

  double direction[3] = {0, 0, 0};
  // Not part of the file form.
  bool flag = false;

 private:
  // The second curve of the sum: the straight line through the point along the direction.
  NamedDefinition straightThroughPoint() const {
    NamedDefinition line(false);
    auto fields = std::make_unique<TableRecord>(document_, *findCurveDefinition("straight"));
    for (int i = 0; i < 3; ++i) {
      fields->field(kStraightRoot).numbers[i] = offsetPoint[i];
      fields->field(kStraightDirection).numbers[i] = direction[i];
    }
    line.assign("straight", std::move(fields));
    return line;
  }
};

// ---- the law surface --------------------------------------------------------------------------

class Law_spl_sur : public SplSurSubtype {
 public:
  explicit Law_spl_sur(File* document) : SplSurSubtype(document), law(document) {}
  std::string subtypeName(int32_t version) const override {
    return version >= 400 ? "lawsur" : "exactsur";
  }
  void readSuffix(AUXStreamIn& in) override { formFlag = in.readLogical(kLogicalTF); }
  void writeSuffix(AUXStreamOut& out) override { out.writeLogical(kLogicalTF, formFlag); }

  void readFields(AUXStreamIn& in) override {
    const int32_t v = in.version();
    double ranges[4] = {0, 0, 0, 0};
    if (v < 500)
      for (double& r : ranges)
        r = in.readDouble();
    law.readFields(in);
    further.clear();
    const int32_t count = readCount(in, kCylLawMinItemBytes);
    for (int32_t i = 0; i < count; ++i) {
      further.push_back(std::make_unique<LawDef>(document_));
      further.back()->readFields(in);
    }
    base.read(in, document_);
    if (v < 500) {
      base.uRange = boundedInterval(ranges[0], ranges[1]);
      base.vRange = boundedInterval(ranges[2], ranges[3]);
    }
  }

  void writeFields(AUXStreamOut& out) override {
    const int32_t v = out.version();
    if (v < 400) return writeExactFallback(out);
    if (v < 500) {
      out.writeDouble(base.uRange.lower);
      out.writeDouble(base.uRange.upper);
      out.writeDouble(base.vRange.lower);
      out.writeDouble(base.vRange.upper);
      out.newLine();
    }
    law.writeFields(out);
    out.writeInt32(int32_t(further.size()));
    for (const auto& l : further)
      l->writeFields(out);
    base.write(out, document_);
  }

  LawDef law;
  std::vector<std::unique_ptr<LawDef>> further;
};

// ---- the deformed surface ---------------------------------------------------------------------

class Defm_spl_sur : public SplSurSubtype {
 public:
  using SplSurSubtype::SplSurSubtype;
  int32_t defaultSubtypeVersion() const override { return 21200; }
  std::string subtypeName(int32_t version) const override {
    return version >= 21200 ? "defm_spl_sur" : "exactsur";
  }
  // Whether a save for the version must first replace the surface by its approximation.
  bool collectMatching(int32_t version) const override { return version < 21200; }

  void readFields(AUXStreamIn& in) override {
    flag = false;
    values[0] = values[1] = 0.0;
    surface = NamedDefinition(true);
    deformation.reset();
    surface.read(document_, in);
    deformation = readDeformation(document_, in);
    hints.readFields(in);
    base.read(in, document_);
    if (in.version() >= 21500) {
      flag = in.readLogical(kLogicalTF);
      if (flag) {
        values[0] = in.readDouble();
        values[1] = in.readDouble();
      }
    }
  }

  void writeFields(AUXStreamOut& out) override {
    const int32_t v = out.version();
    if (v < 21200) return writeExactFallback(out);
    if (!deformation) throw ABException(6, "deformed surface without its deformation");
    surface.write(out);
    out.writeInt32(deformation->key());
    deformation->writeFields(out);
    hints.writeFields(out);
    base.write(out, document_);
    if (v >= 21500) {
      out.writeLogical(kLogicalTF, flag);
      if (flag) {
        out.writeDouble(values[0]);
        out.writeDouble(values[1]);
      }
    }
  }

  NamedDefinition surface{true};
  std::unique_ptr<Deformation> deformation;
  hint_sur_data hints;
  bool flag = false;
  double values[2] = {0, 0};
};

// ---- the T-spline surface ---------------------------------------------------------------------

class T_spl_subtrans_object : public SUBTYPE_OBJECT {
 public:
  using SUBTYPE_OBJECT::SUBTYPE_OBJECT;
  std::string subtypeName(int32_t) const override { return "t_spl_subtrans_object"; }
  void readFields(AUXStreamIn& in) override {
    first = in.readString();
    logical = in.readLogical(kCylLawTrueFalse);
    second = in.readString();
  }
  void writeFields(AUXStreamOut& out) override {
    out.writeString(first);
    out.writeLogical(kCylLawTrueFalse, logical);
    out.writeString(second);
  }

  std::string first;
  bool logical = true;
  std::string second;
};

class T_spl_sur : public SplSurSubtype {
 public:
  using SplSurSubtype::SplSurSubtype;
  std::string subtypeName(int32_t version) const override {
    return version >= 22300 ? "t_spl_sur" : "exactsur";
  }

  void readFields(AUXStreamIn& in) override {
    base.read(in, document_);
    range1 = in.readInterval();
    range2 = in.readInterval();
    logical = in.readLogical(kCylLawTrueFalse);
    value = in.readDouble();
    readEnumWord(in);
    // The document owns the object; this surface only refers to it.
    subtrans = readSubtypeByName(*document_, in);
    integer = in.readInt32();
  }

  void writeFields(AUXStreamOut& out) override {
    if (out.version() < 22300) return writeExactFallback(out);
    if (!subtrans) throw ABException(6, "T-spline surface without its subtransform");
    base.write(out, document_);
    out.writeInterval(range1);
    out.writeInterval(range2);
    out.writeLogical(kCylLawTrueFalse, logical);
    out.writeDouble(value);
    out.writeEnumText(enumText, enumValue);
    writeSubtype(subtrans, out);
    out.writeInt32(integer);
  }

  Interval range1, range2;
  bool logical = false;
  double value = 0.0;
  // A word of a table this program does not hold: the text stands in text files, the value in
  // binary ones.
  std::string enumText;
  int32_t enumValue = 0;
  SUBTYPE_OBJECT* subtrans = nullptr;
  int32_t integer = 0;

 private:
  void readEnumWord(AUXStreamIn& in) {
    if (dynamic_cast<AUXStreamInTextKV*>(&in)) {
      enumText = in.readIdentifier();
      enumValue = isDecimalWord(enumText) ? int32_t(std::stol(enumText)) : 0;
      return;
    }
    static const EnumTable kNoWords = {nullptr, 0};
    enumValue = in.readEnum(kNoWords);
    enumText = std::to_string(enumValue);
  }
};

template <class T>
std::unique_ptr<SUBTYPE_OBJECT> makeCylLaw(File* document) {
  return std::make_unique<T>(document);
}

std::span<const SubtypeClassEntry> cylLawSubtypes() {
  static const SubtypeClassEntry entries[] = {
      {{"cylsur", "cyl_spl_sur", nullptr}, makeCylLaw<Cyl_sur>},
      {{"lawsur", "law_spl_sur", nullptr}, makeCylLaw<Law_spl_sur>},
      {{"defm_spl_sur", nullptr, nullptr}, makeCylLaw<Defm_spl_sur>},
      {{"t_spl_sur", nullptr, nullptr}, makeCylLaw<T_spl_sur>},
      {{"t_spl_subtrans_object", nullptr, nullptr}, makeCylLaw<T_spl_subtrans_object>},
  };
  return entries;
}

}  // namespace ACIS
