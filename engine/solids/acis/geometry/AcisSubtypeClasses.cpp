// The subtype classes: the intersection-curve family (the int_cur core and the fields each
// member adds), the exact and rotational spline surfaces over the spline-surface base, and the
// explicit, implicit and law parameter curves; and the factory of subtypes by name, which
// searches these and then the families of classes kept in files of their own.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AcisBspline.h"
#include "AcisCurveGeometry.h"
#include "AcisFile.h"
#include "AcisLaw.h"
#include "AcisNamedDefinition.h"
#include "AcisRecordGeometry.h"
#include "AcisSubtypeCores.h"
#include "AcisSubtypeFamilies.h"
#include "AcisSurfaceAdapters.h"
#include "AcisSchemas.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeSurface.h"

namespace ACIS {

void NamedDefinition::read(File* document, AUXStreamIn& in) {
  const std::string spelled = in.readIdentifier();
  word_ = toLower(spelled);
  const RecordSchema* schema = surface_ ? findSurfaceDefinition(word_) : findCurveDefinition(word_);
  if (!schema) {
    if (document && document->auditSink() && document->auditSink()->strict)
      document->auditSink()->reportFixable("Unknown entity " + spelled);
    throw ABException(6, "Unknown entity " + spelled);
  }
  fields_ = std::make_unique<TableRecord>(document, *schema);
  fields_->readFields(in);
}

void NamedDefinition::write(AUXStreamOut& out) const {
  if (!fields_) {
    out.writeIdentifier(surface_ ? "null_surface" : "null_curve");
    return;
  }
  out.writeIdentifier(word_);
  fields_->writeFields(out);
}

bool NamedDefinition::collectMatching(int32_t version) const {
  if (!fields_) return false;
  for (size_t i = 0; i < fields_->schema().fields.size(); ++i) {
    const FieldValue& v = fields_->field(i);
    if (fields_->schema().fields[i].kind == FieldKind::Subtype && v.extra && v.extra->subtype &&
        v.extra->subtype->collectMatching(version))
      return true;
  }
  return false;
}

bool NamedDefinition::boundedRange(Interval& range) const {
  if (!fields_ || surface_) return false;
  const RecordSchema& s = fields_->schema();
  for (size_t i = s.fields.size(); i-- > 0;)
    if (s.fields[i].kind == FieldKind::Interval) {
      range = fields_->field(i).interval;
      return range.boundedBelow && range.boundedAbove;
    }
  return false;
}

namespace {

const LogicalWords kSurfWords = {"surf1", "surf2"};
const LogicalWords kTrueFalse = {"True", "False"};
const LogicalWords kLeftRight = {"left", "right"};
const EnumEntry kExtendWords[] = {{"EXTEND_213", 0},
                                  {"EXTEND_213_G2", 1},
                                  {"EXTEND_214_G2", 2},
                                  {"EXTEND_G1", 3},
                                  {"UNEXTENDED", 4}};
const EnumTable kIntCurveExtendType = {kExtendWords, 5};
const EnumEntry kCurveExtensionWords[] = {{"curvature", 0}, {"tangent", 1}};
const EnumTable kCurveExtensionType = {kCurveExtensionWords, 2};
const EnumEntry kLeftRightEdgeWords[] = {{"left", 0}, {"middle", 1}, {"right", 2}};
const EnumTable kLeftRightEdge = {kLeftRightEdgeWords, 3};
const EnumEntry kExactExtendWords[] = {
    {"UNEXTENDED", 0}, {"EXTENDED_G1", 1}, {"VERSION_212_G2", 2}};
const EnumTable kExactSplSurExtendType = {kExactExtendWords, 3};

// ---- the fields members add after their core ----------------------------------------------

enum class Tail : uint8_t {
  Int32,
  Double,
  Position,
  Vector,
  Interval,
  Logical,
  Enum,
  CurveDef,
  SurfaceDef,
  Bs2,
  NewLine,
  // The edge side of a spring curve: a word of three from 21200, "left"/"right" before.
  SpringSide,
  // An interval of old versions only, read and dropped; written from the base curve's range.
  ProjectionInterval,
  // The composite curve's offsets, closure and component curves.
  Components,
  // The fields of an intcurve definition without its word.
  IntcurveFields,
  // One law.
  Law,
  // A count and that many laws.
  LawList,
  // Two laws from version 202, two doubles before (a law of a plain number either way).
  OffsetLaws,
  // The law's start and end below version 500; later the curve's range stands for them.
  LawRange,
  // A deformation: its key, then its fields.
  Deformation,
  // The hint pairs of a deformed curve.
  CurveHints,
};

struct TailSpec {
  Tail kind;
  int32_t from = 0;
  int32_t below = 0;
  const LogicalWords* words = nullptr;
  const EnumTable* table = nullptr;
  int64_t defaultInt = 0;
  bool defaultLogical = false;
  double defaultDouble = 0.0;
};

struct TailValue {
  int64_t integer = 0;
  double numbers[3] = {0, 0, 0};
  bool logical = false;
  Interval interval;
  std::unique_ptr<NamedDefinition> definition;
  std::unique_ptr<TableRecord> record;
  BS2_Curve curve;
  std::vector<double> doubles;
  std::vector<std::unique_ptr<NamedDefinition>> components;
  std::vector<std::unique_ptr<LawDef>> laws;
  std::unique_ptr<ACIS::Deformation> deformation;
  hint_cur_data hints;
};

enum class Family : uint8_t { IntCur, ExactSplSur, RotSplSur, ParCur };

struct SubtypeKind {
  const char* shortName;  // below longFrom
  const char* longName;
  Family family;
  std::vector<TailSpec> tail;
  int32_t longFrom = 21200;
  // Below this version the member is written in the exact-curve form ("exactcur").
  int32_t exactFormBelow = 0;
  // Whether the exact-curve form can be written from what the member holds.
  bool exactFormFromCore = true;
  bool suffixFlag = false;
};

TailSpec tail(Tail kind, int32_t from = 0, int32_t below = 0) { return {kind, from, below}; }
TailSpec logicalTail(const LogicalWords& words, int32_t from, bool initial) {
  TailSpec s{Tail::Logical, from};
  s.words = &words;
  s.defaultLogical = initial;
  return s;
}
TailSpec enumTail(const EnumTable& table, int32_t from, int64_t initial) {
  TailSpec s{Tail::Enum, from};
  s.table = &table;
  s.defaultInt = initial;
  return s;
}
TailSpec doubleTail(double initial) {
  TailSpec s{Tail::Double};
  s.defaultDouble = initial;
  return s;
}

const std::vector<SubtypeKind>& subtypeKinds() {
  static const std::vector<SubtypeKind> kinds = {
      {"exactcur", "exact_int_cur", Family::IntCur,
       {tail(Tail::Interval, 201), enumTail(kIntCurveExtendType, 21500, 4),
        enumTail(kIntCurveExtendType, 21500, 4)}},
      {"surfintcur", "int_int_cur", Family::IntCur, {}},
      {"parcur", "par_int_cur", Family::IntCur,
       {logicalTail(kSurfWords, 105, true), logicalTail(kLogicalTF, 21700, false)}},
      {"surfcur", "surf_int_cur", Family::IntCur, {logicalTail(kSurfWords, 105, false)}},
      {"bldcur", "blend_int_cur", Family::IntCur, {logicalTail(kSurfWords, 105, false)}},
      {"offintcur", "off_int_cur", Family::IntCur, {tail(Tail::Double), tail(Tail::Double)}},
      {"perspsil", "persp_silh_int_cur", Family::IntCur, {tail(Tail::Position)}},
      {"parasil", "para_silh_int_cur", Family::IntCur, {tail(Tail::Vector), tail(Tail::Double)}},
      {"subsetintcur", "subset_int_cur", Family::IntCur,
       {enumTail(kCurveExtensionType, 0, 0), tail(Tail::CurveDef)}},
      {"offsurfintcur", "off_surf_int_cur", Family::IntCur,
       {tail(Tail::Interval), tail(Tail::Interval), tail(Tail::CurveDef), tail(Tail::Interval),
        tail(Tail::Double), tail(Tail::Double), doubleTail(1.0)}},
      {"projcur", "proj_int_cur", Family::IntCur,
       {tail(Tail::CurveDef), tail(Tail::ProjectionInterval, 0, 21200),
        logicalTail(kSurfWords, 0, false)}},
      {"blndsprngcur", "spring_int_cur", Family::IntCur, {tail(Tail::SpringSide)}},
      // The exact-curve form of a composite curve is its components joined.
      {"exactcur", "comp_int_cur", Family::IntCur, {tail(Tail::Components)}, 20900, 20900, false},
      {"offsetintcur", "offset_int_cur", Family::IntCur,
       {tail(Tail::CurveDef), tail(Tail::Double), tail(Tail::Double), tail(Tail::Vector),
        tail(Tail::OffsetLaws)}},
      {"lawintcur", "law_int_cur", Family::IntCur,
       {tail(Tail::LawRange), tail(Tail::Law), tail(Tail::LawList)}},
      {"exactcur", "defm_int_cur", Family::IntCur,
       {tail(Tail::CurveDef), tail(Tail::Deformation), tail(Tail::CurveHints)}, 21200, 21200},
      {"exactcur", "sss_int_cur", Family::IntCur,
       {tail(Tail::SurfaceDef), tail(Tail::NewLine), tail(Tail::Bs2)}, 21200, 21200},
      {"exactsur", "exact_spl_sur", Family::ExactSplSur, {}},
      {"rotsur", "rot_spl_sur", Family::RotSplSur, {}, 21200, 0, true, true},
      {"exppc", "exp_par_cur", Family::ParCur,
       {tail(Tail::Bs2), tail(Tail::Double), tail(Tail::NewLine), tail(Tail::SurfaceDef),
        tail(Tail::NewLine)}},
      // The explicit curve's fields, then its law and the two bounds of its range.
      {"lawpc", "law_par_cur", Family::ParCur,
       {tail(Tail::Bs2), tail(Tail::Double), tail(Tail::NewLine), tail(Tail::SurfaceDef),
        tail(Tail::NewLine), tail(Tail::Law), tail(Tail::Double), tail(Tail::Double)}},
      {"imppc", "imp_par_cur", Family::ParCur,
       {tail(Tail::IntcurveFields), logicalTail(kSurfWords, 0, true)}},
  };
  return kinds;
}

bool present(const TailSpec& s, int32_t version) {
  return version >= s.from && (s.below == 0 || version < s.below);
}

// The subtype field of an intcurve definition (after its reversal).
constexpr size_t kIntcurveSubtype = 1;

class TableSubtype : public SUBTYPE_OBJECT {
 public:
  TableSubtype(File* document, const SubtypeKind& kind)
      : SUBTYPE_OBJECT(document), kind_(&kind), tail_(kind.tail.size()) {
    resetTail();
  }

  // A parameter curve made here: its 2D B-spline on the surface, with the fit tolerance.
  void setParameterCurve(BS2_Curve curve, double fitTolerance,
                         std::unique_ptr<NamedDefinition> surface) {
    resetTail();
    rangeRead_ = false;
    bool fitSet = false;
    for (size_t i = 0; i < tail_.size(); ++i) {
      const Tail kind = kind_->tail[i].kind;
      if (kind == Tail::Bs2) tail_[i].curve = curve;
      if (kind == Tail::Double && !fitSet) tail_[i].numbers[0] = fitTolerance, fitSet = true;
      if (kind == Tail::SurfaceDef) tail_[i].definition = std::move(surface);
    }
  }

  // An explicit parameter curve on a spline of the given subtype goes onto the definition given
  // instead; false, nothing changed, for another subtype or a curve on another surface.
  bool repointSurface(const SUBTYPE_OBJECT* onSpline, std::unique_ptr<NamedDefinition>& to) {
    if (std::string(kind_->longName) != "exp_par_cur" || !onSpline) return false;
    for (size_t i = 0; i < tail_.size(); ++i) {
      if (kind_->tail[i].kind != Tail::SurfaceDef) continue;
      const NamedDefinition* on = tail_[i].definition.get();
      const TableRecord* fields = on ? on->fields() : nullptr;
      if (!fields || on->word() != "spline") return false;
      for (size_t f = 0; f < fields->schema().fields.size(); ++f) {
        const FieldValue& v = fields->field(f);
        if (fields->schema().fields[f].kind == FieldKind::Subtype && v.extra &&
            v.extra->subtype == onSpline) {
          tail_[i].definition = std::move(to);
          return true;
        }
      }
      return false;
    }
    return false;
  }

  // A law curve made here: its approximation in full, its range, and the one law, without law
  // data.
  void setLawCurve(const BS3_Curve& approximation, double fitTolerance, const Interval& range,
                   const std::string& law) {
    resetTail();
    setExactCurve(approximation, fitTolerance);
    core_.range = range;
    for (size_t i = 0; i < tail_.size(); ++i) {
      const Tail kind = kind_->tail[i].kind;
      if (kind == Tail::LawRange) {
        tail_[i].numbers[0] = range.lower;
        tail_[i].numbers[1] = range.upper;
      }
      if (kind == Tail::Law) {
        tail_[i].laws.push_back(std::make_unique<LawDef>(document_));
        tail_[i].laws.back()->setExpression(law);
      }
    }
  }

  // The surfaces the curve lies on and its 2D curves there, made here.
  void setSupports(std::unique_ptr<NamedDefinition> first, const BS2_Curve* firstCurve,
                   std::unique_ptr<NamedDefinition> second, const BS2_Curve* secondCurve) {
    core_.setSurface1(std::move(*first));
    core_.setSurface2(std::move(*second));
    core_.pcurve1 = firstCurve ? *firstCurve : BS2_Curve();
    core_.pcurve2 = secondCurve ? *secondCurve : BS2_Curve();
  }

  // An explicit or law parameter curve's surface and its number after the 2D curve, set by a
  // builder; false for another subtype.
  bool setParCurSurface(NamedDefinition surface) {
    for (size_t i = 0; i < tail_.size() && kind_->family == Family::ParCur; ++i)
      if (kind_->tail[i].kind == Tail::SurfaceDef) {
        tail_[i].definition = std::make_unique<NamedDefinition>(std::move(surface));
        return true;
      }
    return false;
  }
  bool setParCurDouble(double value) {
    if (!parCurSurfaceSlot()) return false;
    for (size_t i = 0; i < tail_.size(); ++i)
      if (kind_->tail[i].kind == Tail::Double) {
        tail_[i].numbers[0] = value;
        return true;
      }
    return false;
  }

  // The surface of revolution made anew: the profile about the axis, u over the profile's range
  // and v over the interval given, with no approximation. False for another subtype.
  bool setRotation(NamedDefinition profile, const KvGePoint3d& root, const KvGeVector3d& direction,
                   const Interval& vRange) {
    if (kind_->family != Family::RotSplSur) return false;
    base_ = SplSurBase();
    subtypeVersion_ = kDefaultSubtypeVersion;
    profile_ = std::move(profile);
    const double r[3] = {root.x, root.y, root.z}, d[3] = {direction.x, direction.y, direction.z};
    std::copy(r, r + 3, root_);
    std::copy(d, d + 3, direction_);
    Interval u;
    profile_.boundedRange(u);
    base_.uRange = u;
    base_.vRange = vRange;
    return true;
  }

  // An exact curve made here rather than read: its B-spline is the curve itself, held in full.
  void setExactCurve(const BS3_Curve& curve, double fitTolerance) {
    core_.setApproxCurve(&curve);
    core_.fitTolerance = fitTolerance;
    core_.range = boundedInterval(core_.approx.startParam(), core_.approx.endParam());
  }

  std::string subtypeName(int32_t version) const override {
    if (version < kind_->exactFormBelow) return "exactcur";
    return version >= kind_->longFrom ? kind_->longName : kind_->shortName;
  }

  // A law the modeller marks as a trail cannot go to an old version, nor can a curve on a
  // surface that cannot.
  bool collectMatching(int32_t version) const override {
    for (const TailValue& t : tail_) {
      for (const auto& law : t.laws)
        if (law && law->collectMatching()) return true;
      if (t.definition && t.definition->collectMatching(version)) return true;
    }
    return kind_->family == Family::IntCur &&
           (core_.surface1.collectMatching(version) || core_.surface2.collectMatching(version));
  }

  void prepareOldVersion() override { subtypeVersion_ = kDefaultSubtypeVersion; }
  void readPrefix(AUXStreamIn& in) override {
    if (splineSurface()) subtypeVersion_ = in.readInt32();
  }
  void writePrefix(AUXStreamOut& out) override {
    if (splineSurface() && out.version() >= 21200) out.writeInt32(subtypeVersion_);
  }
  void readSuffix(AUXStreamIn& in) override {
    if (kind_->suffixFlag) formFlag = in.readLogical(kLogicalTF);
  }
  void writeSuffix(AUXStreamOut& out) override {
    if (kind_->suffixFlag) out.writeLogical(kLogicalTF, formFlag);
  }

  void readFields(AUXStreamIn& in) override {
    resetTail();
    switch (kind_->family) {
      case Family::IntCur:
        core_.read(document_, in);
        break;
      case Family::ExactSplSur:
        base_.read(in, document_);
        exactFlag_ = in.version() >= 21500 ? in.readLogical(kLogicalTF) : false;
        if (in.version() >= 201) {
          exactURange_ = in.readInterval();
          exactVRange_ = in.readInterval();
        }
        extendType_ = in.version() >= 21200 ? in.readEnum(kExactSplSurExtendType) : 0;
        return;
      case Family::RotSplSur:
        profile_.read(document_, in);
        in.readPosition(root_);
        in.readVector(direction_);
        if (in.version() >= 500)
          base_.read(in, document_);
        else
          base_.readOld(in);
        return;
      case Family::ParCur:
        break;
    }
    for (size_t i = 0; i < tail_.size(); ++i)
      readTail(in, i);
    rangeRead_ = kind_->family == Family::ParCur;
  }

  // The two numbers after a law parameter curve's law are the bounds of its range.
  KvGeParamInterval parameterRange() const override {
    if (!rangeRead_) return KvGeParamInterval();
    for (size_t i = 0; i + 2 < tail_.size(); ++i)
      if (kind_->tail[i].kind == Tail::Law && kind_->tail[i + 1].kind == Tail::Double &&
          kind_->tail[i + 2].kind == Tail::Double)
        return KvGeParamInterval(tail_[i + 1].numbers[0], tail_[i + 2].numbers[0], 1e-12);
    return KvGeParamInterval();
  }

  void writeFields(AUXStreamOut& out) override {
    const int32_t v = out.version();
    switch (kind_->family) {
      case Family::IntCur:
        if (v < kind_->exactFormBelow) {
          if (!kind_->exactFormFromCore) return writeJoinedExactForm(out);
          return core_.writeFieldsWithAuxRange(out, document_);
        }
        core_.write(out, document_);
        break;
      case Family::ExactSplSur:
        base_.write(out, document_);
        if (v >= 21500) out.writeLogical(kLogicalTF, exactFlag_);
        if (v >= 201) {
          out.writeInterval(exactURange_);
          out.writeInterval(exactVRange_);
        }
        if (v >= 21200) out.writeEnum(kExactSplSurExtendType, extendType_);
        return;
      case Family::RotSplSur:
        out.newLine();
        profile_.write(out);
        out.newLine();
        out.writePosition(root_);
        out.newLine();
        out.writeVector(direction_);
        out.newLine();
        if (v >= 500)
          base_.write(out, document_);
        else
          base_.writeOld(out);
        return;
      case Family::ParCur:
        break;
    }
    for (size_t i = 0; i < tail_.size(); ++i)
      writeTail(out, i);
  }

 private:
  static constexpr int32_t kDefaultSubtypeVersion = 20900;

  bool splineSurface() const {
    return kind_->family == Family::ExactSplSur || kind_->family == Family::RotSplSur;
  }

  void resetTail() {
    for (size_t i = 0; i < tail_.size(); ++i) {
      const TailSpec& s = kind_->tail[i];
      TailValue& t = tail_[i];
      t = TailValue();
      t.integer = s.defaultInt;
      t.logical = s.defaultLogical;
      t.numbers[0] = s.defaultDouble;
    }
  }

  void readTail(AUXStreamIn& in, size_t i) {
    const TailSpec& s = kind_->tail[i];
    TailValue& t = tail_[i];
    const int32_t v = in.version();
    if (s.kind == Tail::SpringSide) {
      if (v >= 21200)
        t.integer = in.readEnum(kLeftRightEdge);
      else
        t.integer = in.readLogical(kLeftRight) ? 0 : 2;
      return;
    }
    if (!present(s, v)) return;
    switch (s.kind) {
      case Tail::Int32:
        t.integer = in.readInt32();
        break;
      case Tail::Double:
        t.numbers[0] = in.readDouble();
        break;
      case Tail::Position:
      case Tail::Vector:
        in.readPosition(t.numbers);
        break;
      case Tail::Interval:
      case Tail::ProjectionInterval:
        t.interval = in.readInterval();
        break;
      case Tail::Logical:
        t.logical = in.readLogical(*s.words);
        break;
      case Tail::Enum:
        t.integer = in.readEnum(*s.table);
        break;
      case Tail::CurveDef:
      case Tail::SurfaceDef:
        t.definition = std::make_unique<NamedDefinition>(s.kind == Tail::SurfaceDef);
        t.definition->read(document_, in);
        break;
      case Tail::Bs2:
        t.curve.readFields(in);
        break;
      case Tail::NewLine:
      case Tail::SpringSide:
        break;
      case Tail::Components: {
        const int32_t count = readCount(in, 4);
        t.doubles.resize(size_t(count));
        for (double& d : t.doubles)
          d = in.readDouble();
        t.logical = in.readLogical(kTrueFalse);
        for (int32_t k = 0; k < count; ++k) {
          t.components.push_back(std::make_unique<NamedDefinition>(false));
          t.components.back()->read(document_, in);
        }
        break;
      }
      case Tail::IntcurveFields:
        t.record = std::make_unique<TableRecord>(document_, *findCurveDefinition("intcurve"));
        t.record->readFields(in);
        break;
      case Tail::Law:
        t.laws.push_back(readLaw(in));
        break;
      case Tail::LawList: {
        const int32_t count = readCount(in, 2);
        for (int32_t k = 0; k < count; ++k)
          t.laws.push_back(readLaw(in));
        break;
      }
      case Tail::OffsetLaws:
        for (int k = 0; k < 2; ++k) {
          if (v >= 202) {
            t.laws.push_back(readLaw(in));
          } else {
            t.laws.push_back(std::make_unique<LawDef>(document_));
            t.laws.back()->setExpression(formatDouble17(in.readDouble()));
          }
        }
        break;
      case Tail::LawRange:
        if (v >= 500) {
          t.numbers[0] = core_.range.lower;
          t.numbers[1] = core_.range.upper;
        } else {
          t.numbers[0] = in.readDouble();
          t.numbers[1] = in.readDouble();
          if (t.numbers[0] == t.numbers[1]) t.numbers[1] = t.numbers[0] + approxParamLength();
        }
        break;
      case Tail::Deformation:
        t.deformation = readDeformation(document_, in);
        break;
      case Tail::CurveHints:
        t.hints.readFields(in);
        break;
    }
  }

  std::unique_ptr<LawDef> readLaw(AUXStreamIn& in) {
    auto law = std::make_unique<LawDef>(document_);
    law->readFields(in);
    return law;
  }

  double approxParamLength() const {
    if (core_.level == Enum::kLevelFull && !core_.approx.isNull())
      return core_.approx.endParam() - core_.approx.startParam();
    return 0.0;
  }

  void writeTail(AUXStreamOut& out, size_t i) {
    const TailSpec& s = kind_->tail[i];
    const TailValue& t = tail_[i];
    const int32_t v = out.version();
    if (s.kind == Tail::SpringSide) {
      if (v >= 21200)
        out.writeEnum(kLeftRightEdge, int32_t(t.integer));
      else
        out.writeLogical(kLeftRight, t.integer != 2);
      return;
    }
    if (!present(s, v)) return;
    switch (s.kind) {
      case Tail::Int32:
        out.writeInt32(int32_t(t.integer));
        break;
      case Tail::Double:
        out.writeDouble(t.numbers[0]);
        break;
      case Tail::Position:
        out.writePosition(t.numbers);
        break;
      case Tail::Vector:
        out.writeVector(t.numbers);
        break;
      case Tail::Interval:
        out.writeInterval(t.interval);
        break;
      case Tail::ProjectionInterval: {
        // The base curve's range when it is bounded, else the curve's own.
        Interval range = core_.range;
        for (size_t k = 0; k < tail_.size(); ++k)
          if (kind_->tail[k].kind == Tail::CurveDef && tail_[k].definition) {
            Interval base;
            if (tail_[k].definition->boundedRange(base)) range = base;
            break;
          }
        out.writeInterval(range);
        break;
      }
      case Tail::Logical:
        out.writeLogical(*s.words, t.logical);
        break;
      case Tail::Enum:
        out.writeEnum(*s.table, int32_t(t.integer));
        break;
      case Tail::CurveDef:
      case Tail::SurfaceDef:
        if (t.definition)
          t.definition->write(out);
        else
          NamedDefinition(s.kind == Tail::SurfaceDef).write(out);
        break;
      case Tail::Bs2:
        t.curve.writeFields(out);
        break;
      case Tail::NewLine:
        out.newLine();
        break;
      case Tail::SpringSide:
        break;
      case Tail::Components:
        out.writeInt32(int32_t(t.doubles.size()));
        out.newLine();
        for (double d : t.doubles)
          out.writeDouble(d);
        out.newLine();
        out.writeLogical(kTrueFalse, t.logical);
        out.newLine();
        for (const auto& c : t.components) {
          c->write(out);
          out.newLine();
        }
        break;
      case Tail::IntcurveFields:
        if (!t.record) throw ABException(6, "implicit parameter curve without its curve");
        t.record->writeFields(out);
        break;
      case Tail::Law:
        if (t.laws.empty())
          LawDef(document_).writeFields(out);
        else
          t.laws.front()->writeFields(out);
        break;
      case Tail::LawList:
        out.writeInt32(int32_t(t.laws.size()));
        out.newLine();
        for (const auto& law : t.laws)
          law->writeFields(out);
        break;
      case Tail::OffsetLaws:
        for (size_t k = 0; k < 2; ++k) {
          const LawDef* law = k < t.laws.size() ? t.laws[k].get() : nullptr;
          if (v >= 202) {
            if (law)
              law->writeFields(out);
            else
              LawDef(document_).writeFields(out);
            continue;
          }
          // Old versions hold a constant: only a law that is a plain number can become one.
          double value = 0.0;
          if (law && !law->isNull() && !plainNumber(law->expression, value))
            throw ABException(10, "offset law " + law->expression + " below 202");
          out.writeDouble(value);
        }
        out.newLine();
        break;
      case Tail::LawRange:
        if (v < 500) {
          out.writeDouble(t.numbers[0]);
          out.writeDouble(t.numbers[1]);
          out.newLine();
        }
        break;
      case Tail::Deformation:
        if (!t.deformation) throw ABException(6, "deformed curve without its deformation");
        out.writeInt32(t.deformation->key());
        t.deformation->writeFields(out);
        break;
      case Tail::CurveHints:
        t.hints.writeFields(out);
        break;
    }
  }

  void audit(ABAuditInfo& sink, int32_t number) override {
    if (splineSurface()) base_.audit(sink, number);
    if (kind_->family != Family::IntCur) return;
    const std::string name = kind_->longName;
    // These two are made from what they hold, not from an approximation: they check that.
    if (name == "law_int_cur")
      auditLawCurve(sink);
    else if (name == "off_surf_int_cur")
      auditOffsetSurfaceCurve(sink);
    else
      core_.audit(sink, document_);
  }

  void auditLawCurve(ABAuditInfo& sink) const {
    ++sink.checked;
    const LawDef* law = nullptr;
    const std::vector<std::unique_ptr<LawDef>>* data = nullptr;
    for (size_t i = 0; i < tail_.size(); ++i) {
      if (kind_->tail[i].kind == Tail::Law && !tail_[i].laws.empty())
        law = tail_[i].laws.front().get();
      if (kind_->tail[i].kind == Tail::LawList) data = &tail_[i].laws;
    }
    const bool noData = !data || data->empty();
    if ((!law || law->isNull()) && noData) {
      sink.reportFixable("Law_int_cur: The curve has no law data");
      return;
    }
    if (noData) return;
    for (const auto& entry : *data)
      if (!entry || entry->isNull()) {
        sink.reportFixable("Law_int_cur: Definition of law is null");
        return;
      }
  }

  void auditOffsetSurfaceCurve(ABAuditInfo& sink) const {
    ++sink.checked;
    const NamedDefinition* base = nullptr;
    for (size_t i = 0; i < tail_.size() && !base; ++i)
      if (kind_->tail[i].kind == Tail::CurveDef) base = tail_[i].definition.get();
    if (!base || !base->fields() || base->word() == "null_curve")
      sink.reportFixable("Off_surf_int_cur: The curve has no base curve");
    else if (!core_.surface1.fields() || core_.surface1.word() == "null_surface")
      sink.reportFixable("Off_surf_int_cur: The curve has no base surface");
  }

  const BS3_Surface* surfaceApproximation() const override {
    if (!splineSurface() || base_.level != Enum::kLevelFull || base_.approx.isNull()) return nullptr;
    return &base_.approx;
  }

  // A surface of revolution evaluates itself from its profile and axis, and has an exact NURBS
  // form.
  std::unique_ptr<KvGeSurface> geSurface() const override {
    return kind_->family == Family::RotSplSur ? rotSplSurGeSurface(rotation()) : nullptr;
  }
  bool exactNurbs(KvGeNurbSurface& target) const override {
    return kind_->family == Family::RotSplSur && rotSplSurMakeNurbs(rotation(), target);
  }

  const BS2_Curve* parameterCurve(int which) const override {
    const BS2_Curve* curve = nullptr;
    if (kind_->family == Family::IntCur && which == 1) curve = &core_.pcurve1;
    if (kind_->family == Family::IntCur && which == 2) curve = &core_.pcurve2;
    if (kind_->family == Family::ParCur && which == 0)
      for (size_t i = 0; i < tail_.size() && !curve; ++i) {
        if (kind_->tail[i].kind == Tail::Bs2) curve = &tail_[i].curve;
        // An implicit parameter curve is its intersection curve's 2D curve on the surface the
        // word after it names ("surf1" or "surf2").
        if (kind_->tail[i].kind == Tail::IntcurveFields && tail_[i].record && i + 1 < tail_.size()) {
          const FieldValue& held = tail_[i].record->field(kIntcurveSubtype);
          const SUBTYPE_OBJECT* core = held.extra ? held.extra->subtype : nullptr;
          if (core && core != this) return core->parameterCurve(tail_[i + 1].logical ? 1 : 2);
        }
      }
    return curve && !curve->isNull() ? curve : nullptr;
  }

  // A curve saved with only a summary of its approximation has it made again from a 2D curve
  // on its surface; one saved with none has none.
  const BS3_Curve* approximation() const override {
    return kind_->family == Family::IntCur ? core_.usableApprox(document_) : nullptr;
  }
  IntCurCore* intCurCore() override { return kind_->family == Family::IntCur ? &core_ : nullptr; }
  SplSurBase* splSurBase() override { return splineSurface() ? &base_ : nullptr; }

  const NamedDefinition* parameterCurveSurface() const override {
    if (const TailValue* slot = parCurSurfaceSlot())
      return slot->definition && slot->definition->fields() ? slot->definition.get() : nullptr;
    for (size_t i = 0; i + 1 < tail_.size() && kind_->family == Family::ParCur; ++i) {
      if (kind_->tail[i].kind != Tail::IntcurveFields || !tail_[i].record) continue;
      const FieldValue& held = tail_[i].record->field(kIntcurveSubtype);
      SUBTYPE_OBJECT* curve = held.extra ? held.extra->subtype : nullptr;
      const IntCurCore* core = curve && curve != this ? curve->intCurCore() : nullptr;
      if (!core) return nullptr;
      const NamedDefinition& surface = tail_[i + 1].logical ? core->surface1 : core->surface2;
      return surface.fields() ? &surface : nullptr;
    }
    return nullptr;
  }

  // The surface slot of an explicit or law parameter curve; null for another subtype.
  const TailValue* parCurSurfaceSlot() const {
    for (size_t i = 0; i < tail_.size() && kind_->family == Family::ParCur; ++i)
      if (kind_->tail[i].kind == Tail::SurfaceDef) return &tail_[i];
    return nullptr;
  }

  double approximationFitTolerance() const override {
    return approximation() ? core_.fitTolerance : 0.0;
  }

  // The composite curve below the versions that name it: the exact-curve form of its components
  // joined into one B-spline. The core's own approximation and level come back afterwards, so
  // that a later write for a newer version is unchanged.
  void writeJoinedExactForm(AUXStreamOut& out) {
    std::unique_ptr<KvGeNurbCurve3d> joined;
    for (size_t i = 0; i < tail_.size(); ++i)
      if (kind_->tail[i].kind == Tail::Components)
        joined = joinComponents(tail_[i].components, tail_[i].doubles);
    if (!joined)
      throw ABException(10, std::string(kind_->longName) + " whose components make no curve");
    struct Restore {
      IntCurCore& core;
      BS3_Curve approx;
      int32_t level;
      ~Restore() {
        core.approx = std::move(approx);
        core.level = level;
      }
    } restore{core_, core_.approx, core_.level};
    bsplineOfNurbs(*joined, core_.approx);
    core_.level = Enum::kLevelFull;
    core_.writeFieldsWithAuxRange(out, document_);
  }

  // Whether the text is a decimal number and nothing else.
  static bool plainNumber(const std::string& text, double& value) {
    if (text.empty() || text.size() > 60) return false;
    for (char c : text)
      if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
        return false;
    value = parseDouble(text);
    return std::isfinite(value);
  }

  const SubtypeKind* kind_;
  std::vector<TailValue> tail_;
  IntCurCore core_;
  SplSurBase base_;
  int32_t subtypeVersion_ = kDefaultSubtypeVersion;
  bool exactFlag_ = false;
  Interval exactURange_, exactVRange_;
  int32_t extendType_ = 0;
  NamedDefinition profile_{false};
  bool rangeRead_ = false;
  double root_[3] = {0, 0, 0};
  double direction_[3] = {0, 0, 0};
  // What the adapters of the surfaces handed out refer to; filled again at each hand-out.
  mutable RotSplSurGeometry rotation_;
  const RotSplSurGeometry& rotation() const {
    rotation_.profile = &profile_;
    rotation_.axisRoot = KvGePoint3d(root_[0], root_[1], root_[2]);
    rotation_.axisDirection = KvGeVector3d(direction_[0], direction_[1], direction_[2]);
    rotation_.uRange = base_.uRange;
    rotation_.vRange = base_.vRange;
    rotation_.uClosure = base_.uClosure;
    rotation_.vClosure = base_.vClosure;
    return rotation_;
  }
};


// The families whose classes live in their own files, searched after the table's rows.
const std::vector<SubtypeFamily>& subtypeFamilies() {
  // clang-format off
  static const std::vector<SubtypeFamily> families = {
      helixSubtypes,
      tubeLoftSubtypes,
      sweepSubtypes,
      cylLawSubtypes,
      blendSubtypes,
      offsetTaperSubtypes,
      skinSubtypes,
  };
  // clang-format on
  return families;
}

}  // namespace

namespace {

// The surface record's fields less those only a record carries, in order, as the definition of
// the record's word; null for no record.
std::unique_ptr<NamedDefinition> surfaceDefinitionOf(File& document, const TableRecord* surface) {
  auto definition = std::make_unique<NamedDefinition>(true);
  if (!surface) return definition;
  const std::string name = surface->schema().typeName;
  const std::string word = name.substr(0, name.find('-'));
  const RecordSchema* schema = findSurfaceDefinition(word);
  if (!schema) throw ABException(13, "parameter curve on " + name);
  auto fields = std::make_unique<TableRecord>(&document, *schema);
  size_t at = 0;
  for (size_t i = 0; i < surface->schema().fields.size() && at < schema->fields.size(); ++i) {
    const FieldKind kind = surface->schema().fields[i].kind;
    if (kind == FieldKind::OptionInt || kind == FieldKind::ConstantInt) continue;
    fields->field(at++).assignFrom(surface->field(i));
  }
  definition->assign(word, std::move(fields));
  return definition;
}

const SubtypeKind& kindNamed(const char* longName) {
  return *std::find_if(subtypeKinds().begin(), subtypeKinds().end(),
                       [&](const SubtypeKind& k) { return std::string(k.longName) == longName; });
}

}  // namespace

// The subtype keeps a copy of the surface's definition, not a reference to the record: it is
// written inline with the subtype and cannot dangle when the record goes.
SUBTYPE_OBJECT* makeExpParCur(File& document, const BS2_Curve& curve,
                              const TableRecord* surface) {
  std::unique_ptr<NamedDefinition> definition = surfaceDefinitionOf(document, surface);
  auto subtype = std::make_unique<TableSubtype>(&document, kindNamed("exp_par_cur"));
  subtype->setParameterCurve(curve, 0.0, std::move(definition));
  return document.addSubtype(std::move(subtype));
}

SUBTYPE_OBJECT* makeParIntCur(File& document, BS3_Curve curve, double fitTolerance,
                              const TableRecord* firstSurface, const BS2_Curve* firstCurve,
                              const TableRecord* secondSurface, const BS2_Curve* secondCurve) {
  auto subtype = std::make_unique<TableSubtype>(&document, kindNamed("par_int_cur"));
  subtype->setExactCurve(std::move(curve), fitTolerance);
  subtype->setSupports(surfaceDefinitionOf(document, firstSurface), firstCurve,
                       surfaceDefinitionOf(document, secondSurface), secondCurve);
  return document.addSubtype(std::move(subtype));
}

std::unique_ptr<SUBTYPE_OBJECT> newExactIntCur(File* document, BS3_Curve bspline,
                                               double fitTolerance) {
  if (bspline.degree < 1 || bspline.numControlPoints() < bspline.degree + 1) return nullptr;
  const size_t stride = bspline.rational() ? 4 : 3;
  if (bspline.points.size() != size_t(bspline.numControlPoints()) * stride) return nullptr;
  // The first kind of the table is the exact curve.
  auto subtype = std::make_unique<TableSubtype>(document, subtypeKinds().front());
  subtype->setExactCurve(std::move(bspline), fitTolerance);
  return subtype;
}

SUBTYPE_OBJECT* makeExactIntCur(File& document, const KvGeNurbCurve3d& curve,
                                double fitTolerance) {
  BS3_Curve bspline;
  bsplineOfNurbs(curve, bspline);
  std::unique_ptr<SUBTYPE_OBJECT> subtype = newExactIntCur(&document, std::move(bspline), fitTolerance);
  return subtype ? document.addSubtype(std::move(subtype)) : nullptr;
}

bool setExpParCurSurface(SUBTYPE_OBJECT& parameterCurve, const SUBTYPE_OBJECT* onSpline,
                         const TableRecord& surface) {
  auto* table = dynamic_cast<TableSubtype*>(&parameterCurve);
  File* document = surface.document();
  if (!table || !document) return false;
  std::unique_ptr<NamedDefinition> definition = surfaceDefinitionOf(*document, &surface);
  return table->repointSurface(onSpline, definition);
}

bool setParCurSurface(SUBTYPE_OBJECT& parameterCurve, NamedDefinition surface) {
  auto* table = dynamic_cast<TableSubtype*>(&parameterCurve);
  return table && table->setParCurSurface(std::move(surface));
}

bool setParCurDouble(SUBTYPE_OBJECT& parameterCurve, double value) {
  auto* table = dynamic_cast<TableSubtype*>(&parameterCurve);
  return table && table->setParCurDouble(value);
}

bool setRotSplSur(SUBTYPE_OBJECT& surface, NamedDefinition profile, const KvGePoint3d& root,
                  const KvGeVector3d& direction, const Interval& vRange) {
  auto* table = dynamic_cast<TableSubtype*>(&surface);
  return table && table->setRotation(std::move(profile), root, direction, vRange);
}

std::unique_ptr<SUBTYPE_OBJECT> lawIntCurFromHelix(File* document, const BS3_Curve& approximation,
                                                   double fitTolerance, const Interval& range,
                                                   const std::string& law) {
  auto subtype = std::make_unique<TableSubtype>(document, *std::find_if(
      subtypeKinds().begin(), subtypeKinds().end(),
      [](const SubtypeKind& k) { return std::string(k.longName) == "law_int_cur"; }));
  subtype->setLawCurve(approximation, fitTolerance, range, law);
  return subtype;
}

std::unique_ptr<SUBTYPE_OBJECT> createSubtype(File* document, const std::string& name) {
  // "exactcur" names both the exact curve and the old form of members without an old name:
  // it is read as the exact curve, the first entry of that name.
  for (const SubtypeKind& kind : subtypeKinds())
    if (equalsNoCase(name, kind.shortName) || equalsNoCase(name, kind.longName))
      return std::make_unique<TableSubtype>(document, kind);
  for (const SubtypeFamily family : subtypeFamilies())
    for (const SubtypeClassEntry& entry : family())
      for (const char* alias : entry.names)
        if (alias && equalsNoCase(name, alias)) return entry.make(document);
  return std::make_unique<SubUnknown>(document, name);
}

}  // namespace ACIS
