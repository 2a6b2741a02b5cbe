#include "KvMdBooleanEvents.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "KvMdIntersectionElements.h"
#include "KvMdIntersectionGraphInfo.h"
#include "KvMdTopology.h"

int32_t KvMdBooleanTopologyIds::topologyId(const void* element) {
  if (!element) return -1;
  return ids_.try_emplace(element, int32_t(ids_.size())).first->second;
}

void KvMdBooleanTopologyIds::reserve(uint32_t count) { ids_.reserve(ids_.size() + count); }

void KvMdBooleanTopologyIds::inherit(const void* piece, const void* original) {
  if (!piece || !original) return;
  const int32_t id = topologyId(original);
  ids_[piece] = id;
}

namespace {

struct EventRecord {
  KvMdTopology* inputs[2] = {nullptr, nullptr};
  KvMdTopology* result = nullptr;
  KvMdIntersectionElement* cause = nullptr;
};

// The entries in the order their elements were created: storage indices grow with creation, and
// the sort keeps the given order among equal ones.
template <class T>
std::vector<std::pair<T*, bool>> inCreationOrder(const KvArray<std::pair<T*, bool>>& entries) {
  std::vector<std::pair<T*, bool>> sorted(entries.begin(), entries.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    const int32_t ia = a.first ? a.first->index : -1;
    const int32_t ib = b.first ? b.first->index : -1;
    return ia < ib;
  });
  return sorted;
}

class EventTable {
 public:
  explicit EventTable(KvMdBooleanTopologyIds& ids) : ids_(ids) {}

  EventRecord& at(const void* element) { return records_[ids_.topologyId(element)]; }
  // The record of an element that has one; the id is made all the same.
  EventRecord* find(const void* element) {
    const auto it = records_.find(ids_.topologyId(element));
    return it == records_.end() ? nullptr : &it->second;
  }
  const std::map<int32_t, EventRecord>& records() const { return records_; }

 private:
  KvMdBooleanTopologyIds& ids_;
  std::map<int32_t, EventRecord> records_;
};

// A kept vertex or edge that is no longer attached did not reach the result after all.
template <class T>
void recordKept(EventTable& table, const KvArray<std::pair<T*, bool>>& kept, int32_t side) {
  for (const auto& [element, inResult] : inCreationOrder(kept)) {
    if (!element) continue;
    EventRecord& record = table.at(element);
    record.inputs[side] = element;
    if (inResult) record.result = element->isAttachedToBody() ? element : nullptr;
  }
}

bool selected(const EventRecord& record, int32_t originMask, int32_t fateMask) {
  const bool has0 = record.inputs[0] != nullptr;
  const bool has1 = record.inputs[1] != nullptr;
  const bool origin = ((originMask & kMdEventFromInput0Only) && !has1) ||
                      ((originMask & kMdEventFromInput1Only) && !has0) ||
                      ((originMask & kMdEventFromBoth) && has0 && has1);
  const bool fate = ((fateMask & kMdEventInResult) && record.result) ||
                    ((fateMask & kMdEventNotInResult) && !record.result);
  return origin && fate;
}

}  // namespace

void kvmdTraverseBooleanEvents(KvMdBooleanTopologyIds& ids, const KvMdIntersectionGraphInfo* graph,
                               const KvMdBooleanEventSource& input0,
                               const KvMdBooleanEventSource& input1,
                               KvMdBooleanCombineInfo::EventCallback* callback, int32_t kindMask,
                               int32_t originMask, int32_t fateMask) {
  if (!callback) return;
  const bool vertices = (kindMask & kMdEventVertices) != 0;
  const bool edges = (kindMask & kMdEventEdges) != 0;
  const bool faces = (kindMask & kMdEventFaces) != 0;
  EventTable table(ids);

  if (graph && vertices)
    for (KvMdIntersectionElement* point : graph->points())
      if (point) table.at(point).cause = point;
  if (graph && edges)
    for (KvMdIntersectionElement* curve : graph->curves())
      if (curve) table.at(curve).cause = curve;

  const KvMdBooleanEventSource* sources[2] = {&input0, &input1};
  for (int32_t side = 1; side >= 0; --side) {
    const KvMdBooleanEventSource& source = *sources[side];
    if (vertices) recordKept(table, source.keptVertices, side);
    if (edges) recordKept(table, source.keptEdges, side);
    if (!faces) continue;
    std::unordered_map<const KvMdFace*, KvMdIntersectionElement*> regions;
    for (const auto& [face, region] : source.faceSurfaceElements)
      regions.try_emplace(face, region);
    for (const auto& [face, inResult] : inCreationOrder(source.keptFaces)) {
      if (!face) continue;
      EventRecord& record = table.at(face);
      record.inputs[side] = face;
      if (inResult) record.result = face;
      if (record.cause) continue;
      const auto region = regions.find(face);
      if (region != regions.end()) record.cause = region->second;
    }
  }

  for (KvMdEdge* edge : input0.copiedEdges) {
    if (!edge) continue;
    if (!edge->isAttachedToBody()) {
      if (EventRecord* record = edges ? table.find(edge) : nullptr) record->result = nullptr;
      continue;
    }
    if (edges) table.at(edge).result = edge;
    if (vertices)
      for (KvMdVertex* v : {edge->start, edge->end})
        if (v) table.at(v).result = v;
  }
  if (vertices)
    for (KvMdVertex* v : input0.copiedVertices)
      if (v) table.at(v).result = v;
  if (faces)
    for (KvMdFace* f : input0.copiedFaces)
      if (f) table.at(f).result = f;

  for (const auto& [id, record] : table.records())
    if (selected(record, originMask, fateMask))
      callback->onEvent(record.inputs[0], record.inputs[1], record.cause, record.result);
}
