// The skin surface: the section curves it is skinned through (each a net/loft section curve with
// five values, a vector, a value, its surface below 21200, a law and a parameter curve), the
// curve definitions it keeps, and the three option flags. Every value is kept and written back
// unchanged; the surface evaluates through its stored approximation only.
#include "AcisSkinSubtypes.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisLaw.h"
#include "AcisNetSkinCurves.h"
#include "AcisSchemas.h"
#include "AcisSubtypeCores.h"
#include "AcisSubtypeFamilies.h"

namespace ACIS {

namespace {

// The fewest bytes an item read from a file can take in either encoding, so that counts size
// nothing beyond the bytes that remain.
constexpr size_t kSkinMinItemBytes = 2;

const LogicalWords kSkinReversal = {"reversed", "forward"};
const LogicalWords kSkin2p1Surface = {"TRUE", "FALSE"};
const LogicalWords kSkinArcLength = {"ARC", "ISO"};
const LogicalWords kSkinPerpendicular = {"PERPENDICULAR", "SKIN"};

// The parameter-curve definitions that stand inline: the pcurve record's own definition fields
// (reversal, subtype, the two offsets) and the null one without any.
const std::vector<RecordSchema>& pcurveDefinitionSchemas() {
  static const std::vector<RecordSchema> schemas = [] {
    std::vector<RecordSchema> list = {
        {"pcurve",
         RecordClass::PCurve,
         false,
         {logical(kSkinReversal), spec(FieldKind::Subtype), spec(FieldKind::Double),
          spec(FieldKind::Double)}},
        {"null_pcurve", RecordClass::PCurve, false, {}},
    };
    for (RecordSchema& s : list)
      s.definitionOnly = true;
    return list;
  }();
  return schemas;
}

const RecordSchema* findPCurveDefinition(const std::string& lowerWord) {
  for (const RecordSchema& s : pcurveDefinitionSchemas())
    if (lowerWord == s.typeName) return &s;
  return nullptr;
}

}  // namespace

std::unique_ptr<NamedDefinition> readPCurveDefByName(File* document, AUXStreamIn& in) {
  const std::string spelled = in.readIdentifier();
  const std::string word = toLower(spelled);
  const RecordSchema* schema = findPCurveDefinition(word);
  if (!schema) {
    if (document && document->auditSink() && document->auditSink()->strict)
      document->auditSink()->reportFixable("Unknown entity " + spelled);
    throw ABException(6, "Unknown entity " + spelled);
  }
  auto fields = std::make_unique<TableRecord>(document, *schema);
  fields->readFields(in);
  auto definition = std::make_unique<NamedDefinition>(false);
  definition->assign(word, std::move(fields));
  return definition;
}

std::unique_ptr<NamedDefinition> nullPCurveDef(File* document) {
  auto definition = std::make_unique<NamedDefinition>(false);
  definition->assign("null_pcurve",
                     std::make_unique<TableRecord>(document, *findPCurveDefinition("null_pcurve")));
  return definition;
}

// A section curve of a skin: the net/loft section curve with the values skinning ties to it.
// The five doubles are kept as d0 .. d4 and exchanged in the order d1, d2, d3, d4, d0.
class SkinSurCurve : public NetSkinBaseCurve {
 public:
  explicit SkinSurCurve(File* document) : document_(document) { resetOwn(); }

  void readFields(File* document, AUXStreamIn& in) override {
    resetOwn();
    const int32_t v = in.version();
    for (int k = 1; k <= 5; ++k)
      d[k % 5] = in.readDouble();
    NetSkinBaseCurve::readFields(document, in);
    in.readVector(vector);
    // From 21200 the section no longer holds its surface.
    surface = NamedDefinition(true);
    if (v < 21200) surface.read(document, in);
    value = in.readDouble();
    if (v >= 400) law->readFields(in);
    if (v >= 600) pcurve = readPCurveDefByName(document, in);
  }

  void writeFields(AUXStreamOut& out) override {
    const int32_t v = out.version();
    for (int k = 1; k <= 5; ++k)
      out.writeDouble(d[k % 5]);
    NetSkinBaseCurve::writeFields(out);
    out.writeVector(vector);
    if (v < 21200) surface.write(out);
    out.writeDouble(value);
    if (v >= 400) law->writeFields(out);
    if (v >= 600) {
      pcurve->write(out);
      out.newLine();
    }
  }

  bool collectMatching(int32_t version) const {
    return law->collectMatching() || pcurve->collectMatching(version) ||
           curve.collectMatching(version);
  }

  double d[5] = {0, 0, 0, 0, 0};
  double vector[3] = {0, 0, 0};
  double value = 0.0;
  std::unique_ptr<LawDef> law;
  std::unique_ptr<NamedDefinition> pcurve;

 private:
  void resetOwn() {
    for (double& x : d)
      x = 0.0;
    vector[0] = vector[1] = vector[2] = 0.0;
    value = 0.0;
    law = std::make_unique<LawDef>(document_);
    pcurve = nullPCurveDef(document_);
  }

  File* document_;
};

class Skin_spl_sur : public SplSurSubtype {
 public:
  using SplSurSubtype::SplSurSubtype;

  std::string subtypeName(int32_t version) const override {
    return version >= 21200 ? "skin_spl_sur" : "skinsur";
  }
  void readSuffix(AUXStreamIn& in) override { formFlag = in.readLogical(kLogicalTF); }
  void writeSuffix(AUXStreamOut& out) override { out.writeLogical(kLogicalTF, formFlag); }

  // Deletes the section curves and the curve definitions.
  void clear() {
    sectionCurves.clear();
    curveDefinitions.clear();
  }

  void readFields(AUXStreamIn& in) override {
    clear();
    dropApproximation();
    const int32_t v = in.version();
    surfaceFlag = arcLengthFlag = perpendicularFlag = false;
    if (v >= 202) {
      surfaceFlag = in.readLogical(kSkin2p1Surface);
      arcLengthFlag = in.readLogical(kSkinArcLength);
      perpendicularFlag = in.readLogical(kSkinPerpendicular);
    }
    const int32_t n = readCount(in, kSkinMinItemBytes);
    for (int32_t i = 0; i < n; ++i) {
      sectionCurves.push_back(std::make_unique<SkinSurCurve>(document_));
      sectionCurves.back()->readFields(document_, in);
    }
    if (v >= 400) {
      const int32_t m = readCount(in, kSkinMinItemBytes);
      for (int32_t i = 0; i < m; ++i) {
        curveDefinitions.push_back(std::make_unique<NamedDefinition>(false));
        curveDefinitions.back()->read(document_, in);
      }
    }
    // Below 5.0 a procedural surface holds its ranges and discontinuities in place of the base.
    if (v >= 500)
      base.read(in, document_);
    else
      base.readOld(in);
  }

  void writeFields(AUXStreamOut& out) override {
    const int32_t v = out.version();
    if (v >= 202) {
      out.writeLogical(kSkin2p1Surface, surfaceFlag);
      out.writeLogical(kSkinArcLength, arcLengthFlag);
      out.writeLogical(kSkinPerpendicular, perpendicularFlag);
    }
    out.writeInt32(int32_t(sectionCurves.size()));
    out.newLine();
    for (const auto& c : sectionCurves)
      c->writeFields(out);
    if (v >= 400) {
      out.writeInt32(int32_t(curveDefinitions.size()));
      out.newLine();
      for (const auto& c : curveDefinitions) {
        c->write(out);
        out.newLine();
      }
    }
    if (v >= 500)
      base.write(out, document_);
    else
      base.writeOld(out);
  }

  bool collectMatching(int32_t version) const override {
    for (const auto& c : sectionCurves)
      if (c->collectMatching(version)) return true;
    for (const auto& c : curveDefinitions)
      if (c->collectMatching(version)) return true;
    return false;
  }

  bool surfaceFlag = false;
  bool arcLengthFlag = false;
  bool perpendicularFlag = false;
  std::vector<std::unique_ptr<SkinSurCurve>> sectionCurves;
  std::vector<std::unique_ptr<NamedDefinition>> curveDefinitions;
};

namespace {

std::unique_ptr<SUBTYPE_OBJECT> makeSkin(File* document) {
  return std::make_unique<Skin_spl_sur>(document);
}

constexpr SubtypeClassEntry kSkinSubtypes[] = {
    {{"skinsur", "skin_spl_sur", nullptr}, makeSkin},
};

}  // namespace

std::span<const SubtypeClassEntry> skinSubtypes() { return kSkinSubtypes; }

}  // namespace ACIS
