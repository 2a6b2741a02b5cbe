// Edits of one face or edge of a solid-model document, and the repair an audit asks for.
//
// Attributes take no subentity id, so adding or deleting them leaves every face, edge and
// vertex its id; the lists hold record places, which are numbered again after each edit.
#include <cstring>
#include <unordered_set>
#include <vector>

#include "AcisBrepViews.h"
#include "AcisColors.h"
#include "AcisFile.h"
#include "AcisTopologyBuilder.h"

namespace ACIS {

namespace {

constexpr const char* kTslColourType = "colour-tsl-attrib";
constexpr const char* kMaterialType = "material-adesk-attrib";

// The edges of the face's first loop, round its cycle from the ring start: a coedge that only
// leads into the cycle is not the loop's.
std::vector<ENTITY*> firstLoopEdgesOf(ENTITY* face) {
  std::vector<ENTITY*> edges;
  ENTITY* loop = linkOf(face, field::kFaceLoop);
  if (!loop || !loop->isA(RecordClass::Loop)) return edges;
  std::unordered_set<const ENTITY*> met;
  for (ENTITY* c = loopRingStart(loop);
       c && c->isA(RecordClass::Coedge) && met.insert(c).second; c = linkOf(c, field::kCoedgeNext))
    if (ENTITY* e = linkOf(c, field::kCoedgeEdge); e && e->isA(RecordClass::Edge))
      edges.push_back(e);
  return edges;
}

bool isTslColour(const ENTITY* record) {
  const auto* t = dynamic_cast<const TableRecord*>(record);
  return t && std::strcmp(t->schema().typeName, kTslColourType) == 0;
}

}  // namespace

void File::applyColourToEntity(ENTITY* record, uint32_t packed, uint16_t index, int kinds,
                               bool keep) {
  if (!record || record->document() != this) return;
  std::vector<ENTITY*> targets{record};
  if (record->isA(RecordClass::Face))
    for (ENTITY* edge : firstLoopEdgesOf(record))
      targets.push_back(edge);
  for (ENTITY* target : targets)
    setColorWithIndex(*target, packed, index, false, keep, kinds);
  renumber();
  rebuildSubentityLists();
}

bool File::applyMaterialToFace(int32_t type, int32_t id, uint64_t handle) {
  if (type != 1) return false;
  if (auto* face = dynamic_cast<TableRecord*>(entityOfSubentId(1, id))) {
    setFaceMaterial(*face, handle);
    renumber();
    rebuildSubentityLists();
  }
  return true;
}

bool File::applyMappingToFace(int32_t type, int32_t id, const double matrix[16], uint8_t projection,
                              uint8_t tiling, uint8_t autoTransform) {
  if (type != 1) return false;
  if (auto* face = dynamic_cast<TableRecord*>(entityOfSubentId(1, id))) {
    setFaceMaterialMapping(*face, projection, tiling, autoTransform, matrix);
    renumber();
    rebuildSubentityLists();
  }
  return true;
}

void File::removeMaterials(const std::vector<int32_t>& pairs) {
  for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
    if (pairs[k] != 1) continue;
    ENTITY* face = entityOfSubentId(1, pairs[k + 1]);
    if (!face) continue;
    // Collected first: taking an attribute off changes the chain being walked.
    std::vector<TableRecord*> materials;
    for (TableRecord* a : attributeChain(*face))
      if (std::strcmp(a->schema().typeName, kMaterialType) == 0) materials.push_back(a);
    // Deleted, not left without owner: a record no face holds would still be written with the
    // solid and still count as a material of it.
    for (TableRecord* a : materials) {
      face->removeAttrib(a);
      deleteRecord(a);
    }
  }
  renumber();
  rebuildSubentityLists();
}

void File::auditAndFix(ABAuditInfo& sink) {
  try {
    checkConsistency(sink);
  } catch (...) {
    // What the check found is in the sink; the records' own audits still run.
  }
  for (const auto& record : records_)
    record->audit(sink);
  // Subtypes are named by the number a "ref" gives them; one made here and never read has
  // none of its own and takes its place after the numbered ones.
  std::unordered_map<const SUBTYPE_OBJECT*, int32_t> numbers;
  for (size_t i = 0; i < subtypeNumbers_.size(); ++i)
    numbers.emplace(subtypeNumbers_[i], int32_t(i));
  int32_t unnumbered = int32_t(subtypeNumbers_.size());
  for (const auto& subtype : subtypes_) {
    const auto found = numbers.find(subtype.get());
    subtype->audit(sink, found != numbers.end() ? found->second : unnumbered++);
  }
  if (sink.fixErrors) removeReportedColours(&sink);
}

void File::removeReportedColours(ABAuditInfo* sink) {
  if (!sink || sink->reportedRecords.empty()) return;
  const std::vector<const ENTITY*> reported = sink->reportedRecords;
  std::unordered_set<const ENTITY*> mine;
  for (const auto& record : records_)
    mine.insert(record.get());
  std::unordered_set<const ENTITY*> gone;
  for (const ENTITY* r : reported) {
    // A report may outlive its record: only records still held here are looked at.
    if (!mine.count(r) || gone.count(r) || !isTslColour(r)) continue;
    auto* attribute = const_cast<ENTITY*>(r);
    ENTITY* owner = linkOf(attribute, field::kAttribOwner);
    if (!owner) continue;
    const int32_t before = recordCount();
    try {
      owner->removeAttrib(attribute);
    } catch (const ABException&) {
      continue;
    }
    gone.insert(r);
    // Attributes hanging on the one taken off go with it: later reports must not reach them.
    if (recordCount() != before) {
      mine.clear();
      for (const auto& record : records_)
        mine.insert(record.get());
    }
  }
  if (gone.empty()) return;
  std::unordered_set<const ENTITY*> keep;
  for (const auto& record : records_)
    if (!gone.count(record.get())) keep.insert(record.get());
  keepOnly(keep);
  sink->repaired += int32_t(gone.size());
}

}  // namespace ACIS
