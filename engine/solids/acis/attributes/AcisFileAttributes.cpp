#include <cstring>
#include <vector>

#include "AcisColors.h"
#include "AcisFile.h"
#include "AcisTopologyBuilder.h"

// Deleting a record moves every later record down one place, and the face, edge and vertex
// lists hold places: each operation that adds or deletes records numbers them again.

namespace ACIS {

namespace {

constexpr const char* kMaterialType = "material-adesk-attrib";
constexpr const char* kMapperType = "materialmapper-adesk-attrib";
// The fields after next, previous and owner: the material's handle as two 32-bit words, low
// first; the mapper's projection, tiling and automatic transform, then its matrix.
constexpr size_t kMaterialLow = 3, kMaterialHigh = 4;
constexpr size_t kMapperProjection = 3, kMapperTiling = 4, kMapperAuto = 5, kMapperMatrix = 6;

bool isColored(const ENTITY& record) {
  switch (record.recordClass()) {
    case RecordClass::Body:
    case RecordClass::Lump:
    case RecordClass::Shell:
    case RecordClass::Wire:
    case RecordClass::Face:
    case RecordClass::Edge:
    case RecordClass::Tedge:
    case RecordClass::Vertex:
    case RecordClass::Tvertex:
      return true;
    default:
      return false;
  }
}

// Every record that may own attributes, collected first: removing attributes moves the
// records' places. A colour, material or mapper a file hangs on another record than usual
// (a loop, a coedge) must go with the rest, or the solid would keep it when written.
std::vector<ENTITY*> attributeOwners(const File& file) {
  std::vector<ENTITY*> out;
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (ENTITY* r = file.recordAt(i); r && !r->isA(RecordClass::Attrib)) out.push_back(r);
  return out;
}

TableRecord* firstOfType(ENTITY& record, const char* typeName) {
  for (TableRecord* a : attributeChain(record))
    if (std::strcmp(a->schema().typeName, typeName) == 0) return a;
  return nullptr;
}

}  // namespace

std::vector<ENTITY*> File::coloredRecords() const {
  std::vector<ENTITY*> out;
  for (int32_t i = 0; i < recordCount(); ++i)
    if (ENTITY* r = recordAt(i); r && isColored(*r)) out.push_back(r);
  return out;
}

void File::applyColour(uint32_t packed, uint16_t index, int kinds, bool keepExisting) {
  // Collected first: setting a colour adds and deletes attribute records, which moves the
  // records' places.
  // Colours of other kinds go: an RGB or TSL colour left beside the new one would still be read
  // as the record's colour.
  for (ENTITY* record : coloredRecords())
    setColorWithIndex(*record, packed, index, true, keepExisting, kinds);
  renumber();
  rebuildSubentityLists();
}

// Attributes of the kind without owner keep their place in the list rather than moving behind
// the others: their order is the file's, and the move served only the deleting of owned ones.
bool File::removeColours(int kinds) {
  bool removed = false;
  for (ENTITY* record : attributeOwners(*this))
    removed = removeColors(*record, kinds) || removed;
  rebuildSubentityLists();
  return removed;
}

void File::removeMaterials() {
  for (ENTITY* record : attributeOwners(*this))
    if (auto* t = dynamic_cast<TableRecord*>(record)) removeAttributes(*t, kMaterialType);
  rebuildSubentityLists();
}

void File::removeMaterialMappers() {
  for (ENTITY* record : attributeOwners(*this))
    if (auto* t = dynamic_cast<TableRecord*>(record)) removeAttributes(*t, kMapperType);
  rebuildSubentityLists();
}

void File::applyMaterial(uint64_t handle, bool keepExisting) {
  uint64_t held = 0;
  for (ENTITY* record : coloredRecords())
    if (auto* t = dynamic_cast<TableRecord*>(record); t && t->isA(RecordClass::Face))
      if (!keepExisting || !faceMaterial(*t, held)) setFaceMaterial(*t, handle);
  rebuildSubentityLists();
}

void File::applyMaterialMapping(const double matrix[16], uint8_t projection, uint8_t tiling,
                                  uint8_t autoTransform, bool keepExisting) {
  for (ENTITY* record : coloredRecords())
    if (auto* t = dynamic_cast<TableRecord*>(record); t && t->isA(RecordClass::Face))
      if (!keepExisting || !firstOfType(*t, kMapperType))
        setFaceMaterialMapping(*t, projection, tiling, autoTransform, matrix);
  rebuildSubentityLists();
}

bool File::faceMaterial(ENTITY& face, uint64_t& handle) {
  const TableRecord* a = firstOfType(face, kMaterialType);
  if (!a) return false;
  handle = uint64_t(uint32_t(a->field(kMaterialLow).integer)) |
           uint64_t(uint32_t(a->field(kMaterialHigh).integer)) << 32;
  return true;
}

bool File::faceMaterialMapper(ENTITY& face, double matrix[16], uint8_t& projection, uint8_t& tiling,
                              uint8_t& autoTransform) {
  const TableRecord* a = firstOfType(face, kMapperType);
  if (!a) return false;
  projection = uint8_t(a->field(kMapperProjection).integer);
  tiling = uint8_t(a->field(kMapperTiling).integer);
  autoTransform = uint8_t(a->field(kMapperAuto).integer);
  for (size_t i = 0; i < 16; ++i)
    matrix[i] = a->field(kMapperMatrix + i).numbers[0];
  return true;
}

}  // namespace ACIS
