// Field tables of the attribute records: the attribute base (next, previous, owner) and the
// generic, colour, material and identifier attributes, and the solid-history entries of faces
// and edges. Attributes of other kinds are read
// through the base and keep the rest of their tokens.
#include "AcisSchemas.h"

namespace ACIS {

namespace {

const EnumEntry kSplitWords[] = {{"lose", 0}, {"keep", 1}, {"copy", 2}, {"custom", 3}};
const EnumEntry kMergeWords[] = {{"lose", 0},     {"keep_kept", 1}, {"keep_lost", 2},
                                 {"keep_one", 3}, {"keep_all", 4},  {"custom", 5}};
const EnumEntry kTransWords[] = {{"lose", 0}, {"ignore", 1}, {"apply", 2}, {"custom", 3}};
const EnumEntry kCopyWords[] = {{"lose", 0}, {"keep", 1}, {"copy", 2}, {"custom", 3}};
const EnumTable kSplitAction = {kSplitWords, 4};
const EnumTable kMergeAction = {kMergeWords, 6};
const EnumTable kTransAction = {kTransWords, 4};
const EnumTable kCopyAction = {kCopyWords, 4};

std::vector<FieldSpec> attrib(std::vector<FieldSpec> own = {}) {
  std::vector<FieldSpec> fields = {ptr(), ptr(), ptr()};
  fields.insert(fields.end(), own.begin(), own.end());
  return fields;
}

std::vector<FieldSpec> genName(std::vector<FieldSpec> value = {}) {
  std::vector<FieldSpec> own = {enumeration(kSplitAction), enumeration(kMergeAction),
                                enumeration(kTransAction), enumeration(kCopyAction, 600),
                                spec(FieldKind::String)};
  own.insert(own.end(), value.begin(), value.end());
  return attrib(own);
}

std::vector<FieldSpec> ints(int n) { return std::vector<FieldSpec>(size_t(n), spec(FieldKind::Int32)); }

}  // namespace

const std::vector<RecordSchema>& attributeSchemas() {
  static const std::vector<RecordSchema> schemas = [] {
    std::vector<FieldSpec> mapper = ints(3);
    for (int i = 0; i < 16; ++i)
      mapper.push_back(spec(FieldKind::Double));
    const RecordClass a = RecordClass::Attrib;
    return std::vector<RecordSchema>{
        {"attrib", a, false, attrib()},
        {"color-adesk-attrib", a, false, attrib(ints(1))},
        {"truecolor-adesk-attrib", a, false, attrib(ints(1))},
        {"material-adesk-attrib", a, false, attrib(ints(2))},
        {"materialmapper-adesk-attrib", a, false, attrib(mapper)},
        {"named_attribute-st-attrib", a, false, attrib({spec(FieldKind::String)})},
        {"named_string_attribute-named_attribute-st-attrib", a, false,
         attrib({spec(FieldKind::String), spec(FieldKind::String)})},
        {"id_attribute-st-attrib", a, false, attrib(ints(1))},
        {"display_attribute-st-attrib", a, false, attrib(ints(1))},
        {"ole_attribute-st-attrib", a, false, attrib()},
        {"rgb_color-st-attrib", a, false, attrib({spec(FieldKind::Vector)})},
        {"colour-tsl-attrib", a, false, attrib(ints(1))},
        {"entityId-bsi-attrib", a, false, attrib(ints(2))},
        {"name_attrib-gen-attrib", a, false, genName()},
        {"string_attrib-name_attrib-gen-attrib", a, false, genName({spec(FieldKind::String)})},
        {"integer_attrib-name_attrib-gen-attrib", a, false, genName(ints(1))},
        {"position_attrib-name_attrib-gen-attrib", a, false, genName({spec(FieldKind::Position)})},
        {"real_attrib-name_attrib-gen-attrib", a, false, genName({spec(FieldKind::Double)})},
        {"vector_attrib-name_attrib-gen-attrib", a, false, genName({spec(FieldKind::Vector)})},
        {"int64_attrib-name_attrib-gen-attrib", a, false, genName({spec(FieldKind::Int64)})},
        {"entity_attrib-name_attrib-gen-attrib", a, false, genName({ptr()})},
        {"pointer_attrib-name_attrib-gen-attrib", a, false, genName({ptr()})},
        {"persubent-acadSolidHistory-attrib", a, false,
         attrib({spec(FieldKind::HistoryEntries)}), true},
    };
  }();
  return schemas;
}

}  // namespace ACIS
