// The type-name map: full SAT type name (lower case) to the field table of its record class.
#include <map>

#include "AcisSchemas.h"

namespace ACIS {

namespace {

using SchemaMap = std::map<std::string, const RecordSchema*>;

void addAll(SchemaMap& map, const std::vector<RecordSchema>& schemas) {
  // A name present already keeps its first table.
  for (const RecordSchema& s : schemas) {
    map.emplace(toLower(s.typeName), &s);
    if (s.olderTypeName) map.emplace(toLower(s.olderTypeName), &s);
    if (s.alsoReadAs) map.emplace(toLower(s.alsoReadAs), &s);
  }
}

}  // namespace

const RecordSchema* findSchema(const std::string& lowerName) {
  static const SchemaMap map = [] {
    SchemaMap m;
    addAll(m, topologySchemas());
    addAll(m, geometrySchemas());
    addAll(m, attributeSchemas());
    return m;
  }();
  const auto it = map.find(lowerName);
  return it == map.end() ? nullptr : it->second;
}

const RecordSchema* findExactSchema(const std::string& name, const std::string& lowerName) {
  const RecordSchema* schema = findSchema(lowerName);
  return schema && schema->exactName && name != schema->typeName ? nullptr : schema;
}

const RecordSchema* findCurveDefinition(const std::string& lowerWord) {
  for (const RecordSchema& s : curveDefinitionSchemas())
    if (lowerWord == s.typeName) return &s;
  return nullptr;
}

const RecordSchema* findSurfaceDefinition(const std::string& lowerWord) {
  for (const RecordSchema& s : surfaceDefinitionSchemas())
    if (lowerWord == s.typeName) return &s;
  return nullptr;
}

}  // namespace ACIS
