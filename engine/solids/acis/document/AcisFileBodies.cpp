// Documents split into one per body and merged back into one.
#include <algorithm>
#include <functional>
#include <unordered_set>

#include "AcisFile.h"
#include "AcisTopologyBuilder.h"

namespace ACIS {

namespace {

// The links of a vertex's list of the edges at it: they name edges of the vertex's body, they do
// not hold them, so a walk for what a body holds does not follow them.
bool inEdgeList(TableRecord* record, const EntityRef* link) {
  if (!record) return false;
  const std::vector<FieldSpec>& fields = record->schema().fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].kind != FieldKind::VertedgeList || !record->field(i).extra) continue;
    const std::vector<EntityRef>& refs = record->field(i).extra->refs;
    const std::less_equal<const EntityRef*> notAfter;
    if (!refs.empty() && notAfter(refs.data(), link) && notAfter(link, &refs.back())) return true;
  }
  return false;
}

// Every record the record links to, unresolved links and nulls left out.
void linkedRecords(ENTITY& record, std::vector<EntityRef*>& links, std::vector<ENTITY*>& out) {
  links.clear();
  record.collectLinks(links);
  auto* table = dynamic_cast<TableRecord*>(&record);
  for (EntityRef* link : links)
    if (link->resolved() && link->get() && !inEdgeList(table, link)) out.push_back(link->get());
  if (record.unknownPart)
    for (ENTITY* target : record.unknownPart->targets)
      if (target) out.push_back(target);
}

// Splitting reads the document once more per body, so the work grows with bodies times bytes:
// past these bounds a document stays whole.
constexpr size_t kMaxSplitBodies = 256;
constexpr uint64_t kMaxSplitWork = uint64_t(256) << 20;

}  // namespace

bool File::keepOnlyBody(const ENTITY* body) {
  if (!body || body->document() != this || !body->isA(RecordClass::Body)) return false;
  std::unordered_set<const ENTITY*> keep;
  std::vector<ENTITY*> pending{const_cast<ENTITY*>(body)};
  std::vector<EntityRef*> links;
  std::vector<ENTITY*> targets;
  keep.insert(body);
  // Each record enters the set once, so the walk ends after at most every record.
  while (!pending.empty()) {
    ENTITY* record = pending.back();
    pending.pop_back();
    targets.clear();
    linkedRecords(*record, links, targets);
    for (ENTITY* target : targets) {
      if (target->document() != this || target->isA(RecordClass::Body)) continue;
      if (keep.insert(target).second) pending.push_back(target);
    }
  }
  for (const auto& record : records_)
    if (record->isA(RecordClass::AsmHeader)) keep.insert(record.get());
  keepOnly(keep);
  // A vertex left without an edge link takes the first edge that starts or ends at it.
  for (const auto& record : records_) {
    auto* edge = dynamic_cast<TableRecord*>(record.get());
    if (!edge || !edge->isA(RecordClass::Edge)) continue;
    for (size_t end : {size_t(field::kEdgeStart), size_t(field::kEdgeEnd)})
      if (auto* vertex = dynamic_cast<TableRecord*>(linkOf(edge, end));
          vertex && vertex->isA(RecordClass::Vertex) && !linkOf(vertex, field::kVertexEdge))
        setVertexEdge(*vertex, edge);
  }
  bodyCountRead = 1;
  return true;
}

void File::keepOnly(const std::unordered_set<const ENTITY*>& keep) {
  std::vector<EntityRef*> links;
  // Links out of the kept part would dangle once the rest is gone.
  for (const auto& record : records_) {
    if (!keep.count(record.get())) continue;
    links.clear();
    record->collectLinks(links);
    for (EntityRef* link : links)
      if (link->resolved() && link->get() && !keep.count(link->get())) link->set(nullptr);
    if (record->unknownPart)
      for (ENTITY*& target : record->unknownPart->targets)
        if (target && !keep.count(target)) target = nullptr;
  }
  for (const auto& record : records_) {
    if (keep.count(record.get())) continue;
    views_.erase(record.get());
    subentityIds_.erase(record.get());
  }
  brepFile_.reset();
  records_.erase(
      std::remove_if(records_.begin(), records_.end(),
                     [&](const std::unique_ptr<ENTITY>& r) { return !keep.count(r.get()); }),
      records_.end());
  renumber();
  rebuildSubentityLists();
}

bool File::mergeFiles(const std::vector<File*>& sources, bool roundTrip) {
  if (sources.empty()) return true;
  for (const File* source : sources)
    if (!source || source == this) return false;
  // The bodies lead the merged records, as in files that hold several: that is how a reader
  // tells them apart again. The other records keep their order too, rather than the order that
  // swapping bodies forward would leave: written out, each source's records stay together.
  std::vector<std::unique_ptr<ENTITY>> headers, bodies, rest;
  const auto sortIn = [&](std::unique_ptr<ENTITY>& record) {
    if (record->isA(RecordClass::AsmHeader)) {
      // One header record is kept (the first met), not none from the others: the merged
      // document then still leads with one when it is written without the round trip.
      if (headers.empty()) headers.push_back(std::move(record));
    } else if (record->isA(RecordClass::Body)) {
      bodies.push_back(std::move(record));
    } else {
      rest.push_back(std::move(record));
    }
  };
  for (auto& record : records_)
    sortIn(record);
  // An empty document has no header values of its own: it takes the first source's, so the
  // merged bodies are not written with a version and tolerances none of them was read with.
  bool takesForm = records_.empty();
  for (File* source : sources) {
    if (takesForm && !source->records_.empty()) {
      version = source->version;
      readBinary = source->readBinary;
      streamOption = source->streamOption;
      header = source->header;
      takesForm = false;
    }
    for (auto& record : source->records_) {
      record->setDocument(this);
      sortIn(record);
    }
    for (auto& subtype : source->subtypes_) {
      subtype->setDocument(this);
      subtypes_.push_back(std::move(subtype));
    }
    if (!source->subtypesUnderstood_) subtypesUnderstood_ = false;
    // The source's views refer to records it no longer holds.
    source->views_.clear();
    source->brepFile_.reset();
    source->clear();
  }
  views_.clear();
  brepFile_.reset();
  subentityIds_.clear();
  records_.clear();
  for (auto* list : {&headers, &bodies, &rest})
    for (auto& record : *list)
      if (record) records_.push_back(std::move(record));
  bodyCountRead = int32_t(bodies.size());
  renumber();
  // Rebuilt also without the round trip: the lists held this document's old positions, and the
  // sources' faces, edges and vertices had no ids here at all.
  rebuildSubentityLists();
  if (!roundTrip) return true;
  std::string bytes;
  try {
    writeToBytes(bytes, kWordBinary, streamOption, nullptr);
  } catch (...) {
    return false;
  }
  // A failed read would leave this document cleared: the bytes are tried on a scratch document
  // first.
  const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
  if (File scratch; !scratch.readFromBytes(begin, bytes.size(), nullptr, streamOption, nullptr,
                                           false))
    return false;
  // Read over this document: the records it makes take the merged records' place; the header
  // stays this one's.
  const SatHeader kept = header;
  const int32_t keptVersion = version;
  const bool read = readFromBytes(begin, bytes.size(), nullptr, streamOption, nullptr, false);
  header = kept;
  version = keptVersion;
  if (!read) return false;
  renumber();
  rebuildSubentityLists();
  return true;
}

bool readDocumentsPerBody(const uint8_t* data, size_t size, uint8_t option, ABAuditInfo* sink,
                          std::vector<std::unique_ptr<File>>& out, size_t* consumed) {
  if (consumed) *consumed = 0;
  auto document = std::make_unique<File>();
  size_t taken = 0;
  if (!document->readFromBytes(data, size, nullptr, option, sink, false, &taken)) return false;
  size_t leading = 0;
  for (int32_t i = 0; i < document->recordCount(); ++i) {
    const ENTITY* record = document->recordAt(i);
    if (record->isA(RecordClass::AsmHeader)) continue;
    if (!record->isA(RecordClass::Body)) break;
    ++leading;
  }
  if (!document->firstBody()) return false;
  if (consumed) *consumed = taken;
  if (leading < 2 || leading > kMaxSplitBodies || uint64_t(leading) * taken > kMaxSplitWork) {
    out.push_back(std::move(document));
    return true;
  }
  // Each body's document is a fresh read of the same bytes cut down to that body: the records
  // and subtypes it keeps are its own.
  std::vector<std::unique_ptr<File>> split;
  for (size_t n = 0; n < leading; ++n) {
    auto part = std::make_unique<File>();
    if (!part->readFromBytes(data, taken, nullptr, option, nullptr, false)) return false;
    size_t seen = 0;
    const ENTITY* body = nullptr;
    for (int32_t i = 0; i < part->recordCount() && !body; ++i) {
      const ENTITY* record = part->recordAt(i);
      if (record->isA(RecordClass::Body) && seen++ == n) body = record;
    }
    if (!part->keepOnlyBody(body)) return false;
    split.push_back(std::move(part));
  }
  for (auto& part : split)
    out.push_back(std::move(part));
  return true;
}

}  // namespace ACIS
