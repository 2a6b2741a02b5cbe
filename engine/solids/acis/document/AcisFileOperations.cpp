// Documents taken apart: a body or a face copied out as a document of its own, a document split
// into one per body, and a solid exploded into face documents, curves and points.
//
// Every extraction cuts down a copy of the document, read back from its own bytes, rather than
// relinking the source's records for a while: the source stays as it was whatever fails on the
// way, and its partner rings are never left pruned.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "AcisEdgeCurve.h"
#include "AcisFile.h"
#include "AcisTopologyBuilder.h"
#include "KvGeCurve3d.h"
#include "KvGePoint3d.h"

namespace ACIS {

namespace {

// Each extracted document is a copy of the whole document cut down, so splitting and exploding
// cost documents made times records: past these bounds a document is not taken apart.
constexpr size_t kMaxExtractedBodies = 256;
constexpr uint64_t kMaxExtractionWork = uint64_t(64) << 20;

TableRecord* tableLink(ENTITY* record, size_t fieldIndex) {
  return dynamic_cast<TableRecord*>(linkOf(record, fieldIndex));
}

TableRecord* tableLinkOfKind(ENTITY* record, size_t fieldIndex, RecordClass kind) {
  TableRecord* target = tableLink(record, fieldIndex);
  return target && target->isA(kind) ? target : nullptr;
}

void setLink(TableRecord& record, size_t fieldIndex, ENTITY* target) {
  if (record.schema().fields.size() > fieldIndex) record.field(fieldIndex).ref.set(target);
}

bool isTopology(const ENTITY& record) {
  switch (record.recordClass()) {
    case RecordClass::Body:
    case RecordClass::Lump:
    case RecordClass::Shell:
    case RecordClass::SubShell:
    case RecordClass::Wire:
    case RecordClass::Face:
    case RecordClass::Loop:
    case RecordClass::Coedge:
    case RecordClass::Tcoedge:
    case RecordClass::Edge:
    case RecordClass::Tedge:
    case RecordClass::Vertex:
    case RecordClass::Tvertex:
      return true;
    default:
      return false;
  }
}

// The coedges of a loop's cycle in order, each once; the cycle ends where it repeats, so a
// damaged next link cannot hold the walk.
std::vector<TableRecord*> loopCycle(ENTITY* loop) {
  std::vector<TableRecord*> out;
  std::unordered_set<const ENTITY*> met;
  for (TableRecord* c = tableLinkOfKind(loop, field::kLoopCoedge, RecordClass::Coedge);
       c && met.insert(c).second; c = tableLinkOfKind(c, field::kCoedgeNext, RecordClass::Coedge))
    out.push_back(c);
  return out;
}

// The loops of a face in chain order, each once.
std::vector<TableRecord*> faceLoops(ENTITY* face) {
  std::vector<TableRecord*> out;
  std::unordered_set<const ENTITY*> met;
  for (TableRecord* l = tableLinkOfKind(face, field::kFaceLoop, RecordClass::Loop);
       l && met.insert(l).second; l = tableLinkOfKind(l, field::kLoopNext, RecordClass::Loop))
    out.push_back(l);
  return out;
}

// The edge's curve in edge direction; without one, its start point.
void edgeCurveOrPoint(TableRecord& edge, std::vector<std::unique_ptr<KvGeCurve3d>>& curves,
                      std::vector<KvGePoint3d>& points) {
  if (std::unique_ptr<KvGeCurve3d> curve = makeEdgeGeCurve(edge, 1)) {
    curves.push_back(std::move(curve));
    return;
  }
  if (ENTITY* start = linkOf(&edge, field::kEdgeStart)) points.push_back(vertexPosition(start));
}

}  // namespace

std::unique_ptr<File> File::copyThroughBytes(
    std::unordered_map<const ENTITY*, ENTITY*>& counterpart) {
  counterpart.clear();
  auto copy = std::make_unique<File>();
  copy->clock = clock;
  try {
    std::string bytes;
    writeToBytes(bytes, readBinary ? kWordBinary : kWordText, streamOption, nullptr);
    if (!copy->readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr,
                             streamOption, nullptr, false))
      return nullptr;
  } catch (...) {
    return nullptr;
  }
  // The reader puts the bodies first (after a leading ASM header, which it adds when there is
  // none), the other records keeping their order: the same order of this document's records
  // pairs them with the copy's.
  std::vector<const ENTITY*> order;
  for (const auto& record : records_)
    order.push_back(record.get());
  const bool headed = !order.empty() && order.front()->isA(RecordClass::AsmHeader);
  std::stable_partition(order.begin() + (headed ? 1 : 0), order.end(),
                        [](const ENTITY* r) { return r->isA(RecordClass::Body); });
  const size_t offset = headed ? 0 : 1;
  if (size_t(copy->recordCount()) != order.size() + offset) return nullptr;
  for (size_t k = 0; k < order.size(); ++k) {
    ENTITY* mine = copy->recordAt(int32_t(k + offset));
    if (mine->recordClass() != order[k]->recordClass()) return nullptr;
    counterpart.emplace(order[k], mine);
  }
  return copy;
}

std::unique_ptr<File> File::extractBody(const ENTITY* body) {
  if (!body || body->document() != this || !body->isA(RecordClass::Body)) return nullptr;
  std::unordered_map<const ENTITY*, ENTITY*> counterpart;
  std::unique_ptr<File> copy = copyThroughBytes(counterpart);
  if (!copy || !copy->keepOnlyBody(counterpart[body])) return nullptr;
  return copy;
}

std::unique_ptr<File> File::extractFace(const ENTITY* face) {
  if (!face || face->document() != this || !face->isA(RecordClass::Face)) return nullptr;
  std::unordered_map<const ENTITY*, ENTITY*> counterpart;
  std::unique_ptr<File> copy = copyThroughBytes(counterpart);
  if (!copy) return nullptr;
  auto* f = dynamic_cast<TableRecord*>(counterpart[face]);
  if (!f || !f->isA(RecordClass::Face)) return nullptr;
  try {
    TableRecord* shell = tableLinkOfKind(f, field::kFaceShell, RecordClass::Shell);
    TableRecord* lump = tableLinkOfKind(shell, field::kShellLump, RecordClass::Lump);
    TableRecord* owner = tableLinkOfKind(lump, field::kLumpBody, RecordClass::Body);
    if (!owner) return nullptr;
    // The chain body, lump, shell leads to the face alone.
    setLink(*owner, field::kBodyLump, lump);
    setLink(*owner, field::kBodyWire, nullptr);
    setLink(*lump, field::kLumpNext, nullptr);
    setLink(*lump, field::kLumpShell, shell);
    setLink(*shell, field::kShellNext, nullptr);
    setLink(*shell, field::kShellSubShell, nullptr);
    setLink(*shell, field::kShellFace, f);
    setLink(*shell, field::kShellWire, nullptr);
    setLink(*f, field::kFaceNext, nullptr);
    setLink(*f, field::kFaceSubShell, nullptr);
    setFaceDoubleSided(*f, true);

    // The topology kept is named here; the walk below adds only what lies outside it
    // (geometry, attributes, transforms), so no neighbouring face comes in through a partner.
    std::unordered_set<const ENTITY*> keep{owner, lump, shell, f};
    std::vector<ENTITY*> edges, vertices;
    for (TableRecord* loop : faceLoops(f)) {
      keep.insert(loop);
      for (TableRecord* coedge : loopCycle(loop)) {
        keep.insert(coedge);
        if (TableRecord* edge = tableLinkOfKind(coedge, field::kCoedgeEdge, RecordClass::Edge);
            edge && keep.insert(edge).second) {
          edges.push_back(edge);
          for (size_t end : {size_t(field::kEdgeStart), size_t(field::kEdgeEnd)})
            if (TableRecord* v = tableLinkOfKind(edge, end, RecordClass::Vertex);
                v && keep.insert(v).second)
              vertices.push_back(v);
        }
      }
    }
    std::vector<ENTITY*> pending;
    for (const ENTITY* record : keep)
      pending.push_back(const_cast<ENTITY*>(record));
    std::vector<EntityRef*> links;
    // Each record enters the set once, so the walk ends after at most every record.
    while (!pending.empty()) {
      ENTITY* record = pending.back();
      pending.pop_back();
      links.clear();
      record->collectLinks(links);
      std::vector<ENTITY*> targets;
      for (EntityRef* link : links)
        if (link->resolved() && link->get()) targets.push_back(link->get());
      if (record->unknownPart)
        for (ENTITY* target : record->unknownPart->targets)
          if (target) targets.push_back(target);
      for (ENTITY* target : targets)
        if (target->document() == copy.get() && !isTopology(*target) && keep.insert(target).second)
          pending.push_back(target);
    }
    for (const auto& record : copy->records_)
      if (record->isA(RecordClass::AsmHeader)) keep.insert(record.get());

    // Each edge's ring keeps the face's coedges: numbered records are the kept ones.
    for (const auto& record : copy->records_)
      record->setIndex(keep.count(record.get()) ? 0 : -1);
    prunePartnerRings(edges);
    // Every vertex links an edge of the face.
    for (ENTITY* v : vertices) {
      auto* vertex = static_cast<TableRecord*>(v);
      if (keep.count(linkOf(vertex, field::kVertexEdge))) continue;
      for (ENTITY* e : edges)
        if (edgeHasVertex(*static_cast<TableRecord*>(e), vertex)) {
          setVertexEdge(*vertex, static_cast<TableRecord*>(e));
          break;
        }
    }
    copy->keepOnly(keep);
  } catch (const ABException&) {
    // A partner ring without a coedge of the face (code 6) is damage of the source: no document,
    // as for a copy that cannot be made, rather than an exception to the modeller.
    return nullptr;
  }
  copy->bodyCountRead = 1;
  return copy;
}

bool File::extractFaceBySubentId(const std::vector<int32_t>& id, std::unique_ptr<File>& out) {
  if (id.size() < 2 || id[0] != 1) return false;
  ENTITY* face = entityOfSubentId(1, id[1]);
  if (!face) return false;
  out = extractFace(face);
  return out != nullptr;
}

bool File::splitIntoBodies(std::vector<std::unique_ptr<File>>& out) {
  std::vector<const ENTITY*> bodies;
  for (const auto& record : records_) {
    if (record->isA(RecordClass::AsmHeader)) continue;
    if (!record->isA(RecordClass::Body)) break;
    bodies.push_back(record.get());
  }
  if (bodies.size() < 2 || bodies.size() > kMaxExtractedBodies) return false;
  std::vector<std::unique_ptr<File>> parts;
  for (const ENTITY* body : bodies) {
    std::unique_ptr<File> part = extractBody(body);
    if (!part) return false;
    parts.push_back(std::move(part));
  }
  for (auto& part : parts)
    out.push_back(std::move(part));
  return true;
}

bool File::explode(std::vector<std::unique_ptr<File>>& documents,
                   std::vector<std::unique_ptr<KvGeCurve3d>>& curves,
                   std::vector<KvGePoint3d>& points) {
  documents.clear();
  curves.clear();
  points.clear();
  try {
    renumber();
    for (const auto& record : records_) {
      if (!record->isA(RecordClass::Wire)) continue;
      // A mark per coedge: a next link that comes round to any coedge met before ends the walk.
      std::unordered_set<const ENTITY*> met;
      for (TableRecord* c = tableLinkOfKind(record.get(), field::kWireCoedge, RecordClass::Coedge);
           c && met.insert(c).second;
           c = tableLinkOfKind(c, field::kCoedgeNext, RecordClass::Coedge))
        if (TableRecord* edge = tableLinkOfKind(c, field::kCoedgeEdge, RecordClass::Edge))
          edgeCurveOrPoint(*edge, curves, points);
    }
    if (!curves.empty() || faceIds_.size() >= 2) {
      if (uint64_t(faceIds_.size()) * records_.size() > kMaxExtractionWork)
        throw ABException(5, "too many faces to explode");
      for (size_t k = 1; k <= faceIds_.size(); ++k) {
        std::unique_ptr<File> part = extractFace(entityOfSubentId(1, int32_t(k)));
        if (!part) throw ABException(6, "face not extracted");
        documents.push_back(std::move(part));
      }
    } else if (ENTITY* face = entityOfSubentId(1, 1)) {
      const std::vector<TableRecord*> loops = faceLoops(face);
      if (loops.empty()) {
        std::unique_ptr<File> part = extractFace(face);
        if (!part) throw ABException(6, "face not extracted");
        documents.push_back(std::move(part));
      }
      for (TableRecord* loop : loops)
        for (TableRecord* coedge : loopCycle(loop))
          if (TableRecord* edge = tableLinkOfKind(coedge, field::kCoedgeEdge, RecordClass::Edge))
            edgeCurveOrPoint(*edge, curves, points);
    }
  } catch (...) {
    // Damage ends the explode as false rather than an exception: the modeller takes either as
    // a solid it cannot explode, and the outputs are emptied as they would be.
    documents.clear();
    curves.clear();
    points.clear();
    return false;
  }
  return true;
}

}  // namespace ACIS
