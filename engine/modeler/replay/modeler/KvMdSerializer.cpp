#include "KvMdSerializer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeSurface.h"
#include "KvMdAttribJson.h"
#include "KvMdBodyStorage.h"
#include "KvMdIntersectionElements.h"
#include "KvMdJsonFormat.h"
#include "KvMdOptionRecordsJson.h"
#include "KvMdTopology.h"
#include "KvString.h"

namespace {

constexpr uint32_t kMdSerializerBit(int32_t kind) { return 1u << kind; }

// Kind first, then storage position: the order of ids while no kind has 100000 elements, and
// still a strict order beyond. Numbers are storage positions, and the elements of one shell
// or body lie close together in them, so each kind is placed by number over the span its
// numbers cover; a wide span, a repeated number or an element without one falls back to
// sorting.
void mdSerializerSortByNumber(KvArray<KvMdTopology*>& elements) {
  const int32_t n = elements.length();
  if (n < 2) return;
  int64_t lowest[9], highest[9], count[9] = {};
  bool placeable = true;
  for (const KvMdTopology* element : elements) {
    const int32_t kind = element->type();
    const int32_t number = kvmdElementNumber(element);
    if (kind < 1 || kind > 8 || number < 0) {
      placeable = false;
      break;
    }
    lowest[kind] = count[kind] ? std::min<int64_t>(lowest[kind], number) : number;
    highest[kind] = count[kind] ? std::max<int64_t>(highest[kind], number) : number;
    ++count[kind];
  }
  int64_t span = 0;
  for (int32_t kind = 1; placeable && kind <= 8; ++kind)
    if (count[kind]) span += highest[kind] - lowest[kind] + 1;
  if (placeable && span <= 4 * int64_t(n) + 64) {
    std::vector<KvMdTopology*> slots(size_t(span), nullptr);
    int64_t start[9] = {};
    for (int32_t kind = 1, at = 0; kind <= 8; ++kind) {
      start[kind] = at;
      if (count[kind]) at += int32_t(highest[kind] - lowest[kind] + 1);
    }
    for (KvMdTopology* element : elements) {
      const int32_t kind = element->type();
      KvMdTopology*& slot = slots[size_t(start[kind] + kvmdElementNumber(element) - lowest[kind])];
      if (slot) {
        placeable = false;
        break;
      }
      slot = element;
    }
    if (placeable) {
      KvMdTopology** out = elements.beginWritable();
      for (KvMdTopology* element : slots)
        if (element) *out++ = element;
      return;
    }
  }
  std::stable_sort(elements.beginWritable(), elements.endWritable(),
                   [](const KvMdTopology* a, const KvMdTopology* b) {
                     if (a->type() != b->type()) return a->type() < b->type();
                     return kvmdElementNumber(a) < kvmdElementNumber(b);
                   });
}

// Absent entries dropped, then repeats, the first occurrence kept.
template <class T>
KvArray<const T*> mdSerializerDistinct(const KvArray<const T*>& list) {
  KvArray<const T*> kept;
  kept.reserve(list.length());
  std::unordered_set<const T*> seen;
  seen.reserve(size_t(list.length()));
  for (const T* item : list)
    if (item && seen.insert(item).second) kept.pushBack(item);
  return kept;
}

// Counts the element objects open, so that the outermost call starts a fresh record of what
// was written in full.
class MdSerializerNesting {
 public:
  explicit MdSerializerNesting(int32_t& nesting) : nesting_(nesting) { ++nesting_; }
  ~MdSerializerNesting() { --nesting_; }
  bool outermost() const { return nesting_ == 1; }

 private:
  int32_t& nesting_;
};

// The elements as the array name, absent entries left out.
template <class T>
void mdSerializerWriteList(KvMdSerializer& serializer, KvJsonData::NodeCursor& cursor,
                           const char* name, const KvArray<T*>& elements) {
  cursor.addArray(name);
  for (const T* element : elements)
    if (element) serializer.writeTopology(nullptr, *element);
  cursor.exitNode();
}

}  // namespace

bool KvMdSerializer::markWrittenInFull(const KvMdTopology* element) {
  std::vector<bool>& marks = element->type() == kMdVertex ? writtenVertices_ : writtenEdges_;
  const int32_t at = element->index;
  if (storage_ && at >= 0 && size_t(at) < marks.size() &&
      storage_->lookup(element->type(), at) == element) {
    if (marks[size_t(at)]) return false;
    marks[size_t(at)] = true;
    return true;
  }
  return writtenElsewhere_.insert(element).second;
}

KvJsonData::Writer& KvMdSerializer::writer() { return kvGeJsonWriterOf(cursor_); }

void KvMdSerializer::writeBody(const char* name, const KvMdBody& body, bool compact) {
  writeTopology(name, body, compact);
}

void KvMdSerializer::writeTopology(const char* name, const KvMdTopology& element, bool compact) {
  MdSerializerNesting nesting(nesting_);
  if (nesting.outermost()) {
    const KvMdBody* body = element.body();
    storage_ = body ? body->storage : nullptr;
    writtenVertices_.assign(storage_ ? size_t(storage_->vertices.length()) : 0, false);
    writtenEdges_.assign(storage_ ? size_t(storage_->edges.length()) : 0, false);
    writtenElsewhere_.clear();
  }
  KvJsonData::Writer& w = writer();
  w.addObject(name, compact);
  w.addEnum("type", element.type(), kvmdTopologyTypeNames);
  w.addInt("index", kvmdElementNumber(&element));
  kvmdWriteAttribs(w, element.attribs);
  w.mapWrittenObject({kvmdLinkTopology, &element});
  switch (element.type()) {
    case kMdBody:
      writeBodyContents(static_cast<const KvMdBody&>(element));
      break;
    case kMdComplex:
      writeComplexContents(static_cast<const KvMdComplex&>(element));
      break;
    case kMdShell:
      writeShellContents(static_cast<const KvMdShell&>(element));
      break;
    case kMdFace:
      writeFaceContents(static_cast<const KvMdFace&>(element));
      break;
    case kMdLoop:
      writeLoopContents(static_cast<const KvMdLoop&>(element));
      break;
    case kMdCoedge:
      writeCoedgeContents(static_cast<const KvMdCoedge&>(element));
      break;
    case kMdEdge:
      writeEdgeContents(static_cast<const KvMdEdge&>(element));
      break;
    case kMdVertex:
      writeVertexContents(static_cast<const KvMdVertex&>(element));
      break;
    default:
      break;
  }
  w.exitNode();
}

void KvMdSerializer::writeTopologyReference(const char* name, const KvMdTopology* element) {
  if (!element) {
    writer().addLink(name, KvDataObjectRef{});
    return;
  }
  writeReferencePair(name, kvmdTopologyLabel(element).c_str(), kvmdLinkTopology, element);
}

void KvMdSerializer::writeReferencePair(const char* name, const char* label, int32_t kind,
                                        const void* target) {
  KvJsonData::Writer& w = writer();
  w.addArray(name, true);
  w.addString(nullptr, KvString(label, kvCodePageUtf8));
  w.addLink(nullptr, target ? KvDataObjectRef{kind, target} : KvDataObjectRef{});
  w.exitNode();
}

void KvMdSerializer::writeBodyContents(const KvMdBody& body) {
  if (body.bodyTypeCache != 0) cursor_.addEnum("bodyType", body.bodyTypeCache, kvmdBodyTypeNames);

  KvArray<KvMdTopology*> users = KvMdTopology::getDescendantsByTypeMask(
      KvArray<KvMdTopology*>{const_cast<KvMdBody*>(&body)},
      kMdSerializerBit(kMdEdge) | kMdSerializerBit(kMdCoedge) | kMdSerializerBit(kMdFace));
  mdSerializerSortByNumber(users);
  KvArray<const KvGeCurve2d*> curves2d;
  KvArray<const KvGeCurve3d*> curves3d;
  KvArray<const KvGeSurface*> surfaces;
  for (const KvMdTopology* user : users) {
    switch (user->type()) {
      case kMdEdge: {
        const auto* edge = static_cast<const KvMdEdge*>(user);
        curves3d.pushBack(edge->curve3d);
        if (const KvGeEdgeCurve* ec = edge->ownedEdgeCurve()) {
          const KvGeEdgeCurveData& record = *ec->data();
          curves3d.pushBack(record.curve3d);
          surfaces.pushBack(record.links[0].surface);
          curves2d.pushBack(record.links[0].uvCurve);
          surfaces.pushBack(record.links[1].surface);
          curves2d.pushBack(record.links[1].uvCurve);
        }
        break;
      }
      case kMdCoedge:
        curves2d.pushBack(static_cast<const KvMdCoedge*>(user)->curve2d);
        break;
      case kMdFace:
        surfaces.pushBack(static_cast<const KvMdFace*>(user)->surface);
        break;
      default:
        break;
    }
  }
  cursor_.addArray("curves2d");
  for (const KvGeCurve2d* curve : mdSerializerDistinct(curves2d))
    writeCurve2d(nullptr, *curve, true);
  cursor_.exitNode();
  cursor_.addArray("curves3d");
  for (const KvGeCurve3d* curve : mdSerializerDistinct(curves3d))
    writeCurve3d(nullptr, *curve, true);
  cursor_.exitNode();
  cursor_.addArray("surfaces");
  for (const KvGeSurface* surface : mdSerializerDistinct(surfaces))
    writeSurface(nullptr, *surface, true);
  cursor_.exitNode();
  mdSerializerWriteList(*this, cursor_, "complexes", body.complexes);
}

void KvMdSerializer::writeComplexContents(const KvMdComplex& complex) {
  mdSerializerWriteList(*this, cursor_, "shells", complex.shells);
}

void KvMdSerializer::writeShellContents(const KvMdShell& shell) {
  const KvArray<KvMdTopology*> below = KvMdTopology::getDescendantsByTypeMask(
      KvArray<KvMdTopology*>{const_cast<KvMdShell*>(&shell)},
      kMdSerializerBit(kMdVertex) | kMdSerializerBit(kMdEdge));
  KvArray<KvMdTopology*> vertices;
  KvArray<KvMdTopology*> edges;
  for (KvMdTopology* element : below) {
    if (!markWrittenInFull(element)) continue;
    (element->type() == kMdVertex ? vertices : edges).pushBack(element);
  }
  mdSerializerSortByNumber(vertices);
  mdSerializerSortByNumber(edges);
  mdSerializerWriteList(*this, cursor_, "vertices", vertices);
  mdSerializerWriteList(*this, cursor_, "edges", edges);
  mdSerializerWriteList(*this, cursor_, "faces", shell.faces);
  if (!shell.freeEdges.isEmpty()) {
    cursor_.addArray("freeEdges");
    for (const KvMdEdge* edge : shell.freeEdges)
      writeTopologyReference(nullptr, edge);
    cursor_.exitNode();
  }
  if (!shell.freeVertices.isEmpty()) {
    cursor_.addArray("freeVertices");
    for (const KvMdVertex* vertex : shell.freeVertices)
      writeTopologyReference(nullptr, vertex);
    cursor_.exitNode();
  }
}

void KvMdSerializer::writeFaceContents(const KvMdFace& face) {
  writer().addLink(
      "surface", face.surface ? KvDataObjectRef{kvGeLinkSurface, face.surface} : KvDataObjectRef{});
  if (face.reversed) cursor_.addBool("reversed", true);
  if (face.seamless) cursor_.addBool("seamless", true);
  mdSerializerWriteList(*this, cursor_, "loops", face.loops);
}

void KvMdSerializer::writeLoopContents(const KvMdLoop& loop) {
  mdSerializerWriteList(*this, cursor_, "coedges", loop.coedges);
}

void KvMdSerializer::writeCoedgeContents(const KvMdCoedge& coedge) {
  writer().addLink("curve2d", coedge.curve2d ? KvDataObjectRef{kvGeLinkCurve2d, coedge.curve2d}
                                             : KvDataObjectRef{});
  writeInterval("domain", coedge.domain);
  if (coedge.reversed) cursor_.addBool("reversed", true);
  if (coedge.edge) {
    const int32_t place = coedge.copairIndex();
    if (coedge.isSecondInCopair()) cursor_.addBool("edgeReversed", true);
    if (place != 0) cursor_.addInt("copairIdx", place);
  }
  writeTopologyReference("edge", coedge.edge);
}

void KvMdSerializer::writeEdgeContents(const KvMdEdge& edge) {
  writer().addLink(
      "curve3d", edge.curve3d ? KvDataObjectRef{kvGeLinkCurve3d, edge.curve3d} : KvDataObjectRef{});
  writeInterval("domain", edge.domain);
  if (edge.reversed) cursor_.addBool("reversed", true);
  if (edge.copairs.length() != 1) cursor_.addInt("copairsCount", edge.copairs.length());
  writeTopologyReference("start", edge.start);
  writeTopologyReference("end", edge.end);
  KvGeEdgeCurve* curve = nullptr;
  if (!edge.getEdgeCurve(curve)) return;
  if (!curve) {
    cursor_.addString("edgeCurve", KvString(u"exact"));
    return;
  }
  cursor_.addObject("edgeCurve");
  writeEdgeCurve(*curve, true);
  cursor_.exitNode();
}

void KvMdSerializer::writeVertexContents(const KvMdVertex& vertex) {
  writePoint3d("point", vertex.point);
  if (vertex.hasTolerance()) cursor_.addNumber("tolerance", vertex.tolerance);
}

// --- Intersection-graph elements.

namespace {

const void* mdSerializerElementKey(const KvMdIntersectionElement* element) {
  return static_cast<const void*>(element);
}

// The type text as the element holds it, read no further than its four characters: a text
// without its terminating zero is written whole, and the reader refuses it.
std::string mdSerializerTypeText(const KvMdIntersectionElement& element) {
  return std::string(element.elemType, strnlen(element.elemType, sizeof element.elemType));
}

}  // namespace

void KvMdSerializer::writeElementReference(const char* name,
                                           const KvMdIntersectionElement* element) {
  if (!element) {
    writer().addLink(name, KvDataObjectRef{});
    return;
  }
  const std::string label = mdSerializerTypeText(*element) + std::to_string(element->elemId);
  writeReferencePair(name, label.c_str(), kvmdLinkGraphElement, mdSerializerElementKey(element));
}

void KvMdSerializer::writeIntersectionElement(const KvMdIntersectionElement& element) {
  cursor_.addObject(nullptr);
  cursor_.addInt("elemId", element.elemId);
  cursor_.addString("elemType", KvString(mdSerializerTypeText(element).c_str(), kvCodePageUtf8));
  cursor_.addInt("flags", int32_t(element.flags));
  if (element.tolerance != 0.0) cursor_.addNumber("tolerance", element.tolerance);
  writeTopologyReference("topo1", element.topo1);
  writeTopologyReference("topo2", element.topo2);
  // The keys follow what the element is, not what its type text claims: a wrong kind letter is a
  // fault of the graph to be reported by its validator (and refused by the reader), never a
  // reason to read a point as a curve.
  if (const auto* point = dynamic_cast<const KvMdIntersectionPoint*>(&element))
    writePointElementContents(*point);
  else if (const auto* curve = dynamic_cast<const KvMdIntersectionCurve*>(&element))
    writeCurveElementContents(*curve);
  else if (const auto* surface = dynamic_cast<const KvMdIntersectionSurface*>(&element))
    writeSurfaceElementContents(*surface);
  writer().mapWrittenObject({kvmdLinkGraphElement, mdSerializerElementKey(&element)});
  cursor_.exitNode();
}

void KvMdSerializer::writePointElementContents(const KvMdIntersectionPoint& point) {
  writePoint3d("geom", point.position);
  cursor_.addArray("incident");
  for (const KvMdIntersectionElement* curve : point.incident)
    writeElementReference(nullptr, curve);
  cursor_.exitNode();
  for (int32_t side = 0; side < 2; ++side) {
    cursor_.addArray(side == 0 ? "param1" : "param2");
    for (const KvMdPointParamRep& record : point.params(side)) {
      cursor_.addObject(nullptr, true);
      // A vertex has no parameters; any other kind holds none either.
      const int32_t type = record.base ? record.base->type() : 0;
      if (type == kMdEdge)
        cursor_.addNumber("param", record.params[0]);
      else if (type == kMdFace)
        writePoint2d("params", KvGePoint2d(record.params[0], record.params[1]));
      writeTopologyReference("base", record.base);
      cursor_.exitNode();
    }
    cursor_.exitNode();
    cursor_.addArray(side == 0 ? "coedge1" : "coedge2");
    for (const KvMdPointCoedgeRep& record : point.coedges(side)) {
      cursor_.addObject(nullptr, true);
      cursor_.addNumber("uvCurveParam", record.uvCurveParam);
      writeTopologyReference("coedge", record.coedge);
      cursor_.addNumber("tolerance", record.tolerance);
      cursor_.exitNode();
    }
    cursor_.exitNode();
  }
}

void KvMdSerializer::writeCurveElementContents(const KvMdIntersectionCurve& curve) {
  writer().addLink("geom", curve.curve3d ? KvDataObjectRef{kvGeLinkCurve3d, curve.curve3d}
                                         : KvDataObjectRef{});
  writeRange("range", {curve.range[0], curve.range[1]});
  if (curve.reversed) cursor_.addBool("reversed", true);
  cursor_.addArray("endpoints");
  writeElementReference(nullptr, curve.endpoints[0]);
  writeElementReference(nullptr, curve.endpoints[1]);
  cursor_.exitNode();
  for (int32_t side = 0; side < 2; ++side) {
    cursor_.addArray(side == 0 ? "param1" : "param2");
    for (const KvMdCurveParamRep& record : curve.params(side)) {
      cursor_.addObject(nullptr, true);
      writer().addLink("geom", record.curve2d ? KvDataObjectRef{kvGeLinkCurve2d, record.curve2d}
                                              : KvDataObjectRef{});
      writeRange("range", {record.range[0], record.range[1]});
      if (record.reversed) cursor_.addBool("reversed", true);
      if (record.displacement[0] != 0 || record.displacement[1] != 0) {
        cursor_.addArray("displacement", true);
        cursor_.addInt(nullptr, record.displacement[0]);
        cursor_.addInt(nullptr, record.displacement[1]);
        cursor_.exitNode();
      }
      writeTopologyReference("base", record.base);
      cursor_.exitNode();
    }
    cursor_.exitNode();
  }
}

void KvMdSerializer::writeSurfaceElementContents(const KvMdIntersectionSurface& surface) {
  cursor_.addArray("boundary");
  for (const KvMdIntersectionElement* element : surface.boundary)
    writeElementReference(nullptr, element);
  cursor_.exitNode();
}

// --- Option records.

namespace {

template <class Record, class Write>
void mdSerializerWriteRecord(KvJsonData::NodeCursor& cursor, const char* name,
                             const Record& record, Write write) {
  cursor.addObject(name);
  write(cursor, record);
  cursor.exitNode();
}

}  // namespace

void KvMdSerializer::writeBooleanSettings(const char* name, const KvMdBooleanSettings& settings) {
  mdSerializerWriteRecord(cursor_, name, settings, kvmdWriteBooleanSettings);
}

void KvMdSerializer::writeValidatorOptions(const char* name, const KvMdValidatorOptions& options) {
  mdSerializerWriteRecord(cursor_, name, options, kvmdWriteValidatorOptions);
}

void KvMdSerializer::writeGraphValidatorOptions(const char* name,
                                                const KvMdGraphValidatorOptions& options) {
  mdSerializerWriteRecord(cursor_, name, options, kvmdWriteGraphValidatorOptions);
}

void KvMdSerializer::writeIntersectionGraphOptions(const char* name,
                                                   const KvMdIntersectionGraphOptions& options) {
  mdSerializerWriteRecord(cursor_, name, options, kvmdWriteIntersectionGraphOptions);
}

void KvMdSerializer::writeBodyProcessorSettings(const char* name,
                                                const KvMdBodyProcessorSettings& settings) {
  mdSerializerWriteRecord(cursor_, name, settings, kvmdWriteBodyProcessorSettings);
}
