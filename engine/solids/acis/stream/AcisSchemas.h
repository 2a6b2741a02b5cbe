// The field tables of the record types, one list per record family; the factory joins them.
#ifndef ACIS_SCHEMAS_H
#define ACIS_SCHEMAS_H

#include <vector>

#include "AcisEntity.h"

namespace ACIS {

const std::vector<RecordSchema>& topologySchemas();
const std::vector<RecordSchema>& geometrySchemas();
const std::vector<RecordSchema>& curveDefinitionSchemas();
const std::vector<RecordSchema>& surfaceDefinitionSchemas();
const std::vector<RecordSchema>& attributeSchemas();

// Common field specs.
inline FieldSpec ptr(int32_t from = 0, int32_t below = 0) {
  return {FieldKind::Pointer, from, below};
}
inline FieldSpec spec(FieldKind kind, int32_t from = 0, int32_t below = 0) { return {kind, from, below}; }
inline FieldSpec logical(const LogicalWords& words, int32_t from = 0, int32_t below = 0,
                         bool initial = false) {
  FieldSpec f{FieldKind::Logical, from, below, &words};
  f.defaultLogical = initial;
  return f;
}
inline FieldSpec enumeration(const EnumTable& table, int32_t from = 0, int32_t below = 0) {
  FieldSpec f{FieldKind::Enum, from, below};
  f.table = &table;
  return f;
}

}  // namespace ACIS

#endif  // ACIS_SCHEMAS_H
