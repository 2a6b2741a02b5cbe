#include "KvMdDeserializer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "KvAnsiString.h"
#include "KvError.h"
#include "KvFormatDouble.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeSurface.h"
#include "KvMdAttribJson.h"
#include "KvMdBodyStorage.h"
#include "KvMdJsonFormat.h"
#include "KvMdOptionRecordsJson.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvString.h"

using KvJsonData::JNode;
using KvJsonData::JProperty;
using KvJsonData::JValue;
using KvJsonData::throwReaderError;

namespace {

// Numbers below this are always accepted; a document with more objects of a kind accepts
// numbers up to their count, so that a large body reads back while a small document cannot
// make the reader create more elements than it could have written.
constexpr int32_t kMdReaderSmallestBound = kMdIdStride;
// A body's own nesting is a dozen levels; geometry nested inside may take a few hundred more.
constexpr int32_t kMdReaderDeepestLevel = 512;

// The kind code a "type" property names, 0 when it names none.
int32_t mdReaderKindOf(const JNode* node) {
  if (node->isArray()) return 0;
  const JProperty* type = KvJsonData::findProperty(node, "type", nullptr);
  if (!type || type->value().type() != KvJsonData::kString) return 0;
  const uint32_t kind =
      kvEnumValue(KvString(type->value().string()).toAnsi(), kvmdTopologyTypeNames);
  return kind >= uint32_t(kMdVertex) && kind <= uint32_t(kMdBody) ? int32_t(kind) : 0;
}

// Where a delayed link stores the object it finds: the member itself, seen as untyped.
template <class T>
const void** mdReaderLinkSlot(T** member) {
  return static_cast<const void**>(static_cast<void*>(member));
}

template <class T>
KvArray<T*> mdReaderListOf(int32_t count) {
  KvArray<T*> list;
  list.reserve(count);
  return list;
}

}  // namespace

KvMdDeserializer::KvMdDeserializer(KvJsonData::NodeCursor& cursor)
    : KvGeJsonDeserializer(cursor), cursor_(cursor) {}

KvMdDeserializer::~KvMdDeserializer() = default;

std::unique_ptr<KvMdBody> KvMdDeserializer::readBody(KvJsonData::NodeCursor& cursor,
                                                     const char* name) {
  KvMdDeserializer deserializer(cursor);
  return deserializer.read(name);
}

KvJsonData::Reader& KvMdDeserializer::reader() { return kvGeJsonReaderOf(cursor_); }

std::unique_ptr<KvMdBody> KvMdDeserializer::read(const char* name) {
  reader();
  JValue& value = cursor_.findTyped(cursor_.entry(), name, KvJsonData::kObject);
  prescan(value.node());
  prepareStorage();
  readTopology(name, kMdBody);
  storage_ = nullptr;
  return std::move(body_);
}

void KvMdDeserializer::prescan(JNode* root) {
  struct Found {
    const JNode* node;
    int32_t kind;
    double index;
    bool indexed;
  };
  std::vector<Found> found;
  int64_t perKind[9] = {};
  // Depth first in list order without recursion. What reads the tree afterwards (geometry,
  // attributes kept whole) recurses, so a tree deeper than any body is refused here.
  std::vector<std::pair<JNode*, int32_t>> pending{{root, 0}};
  std::vector<JNode*> children;
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > kMdReaderDeepestLevel)
      throwReaderError(&cursor_, "body nested deeper than %d levels", int(kMdReaderDeepestLevel));
    if (const int32_t kind = mdReaderKindOf(node)) {
      const JProperty* index = KvJsonData::findProperty(node, "index", nullptr);
      const bool indexed = index && index->value().type() == KvJsonData::kNumber;
      found.push_back({node, kind, indexed ? index->value().number() : 0.0, indexed});
      ++perKind[kind];
    }
    children.clear();
    for (JProperty* p = node->first(); p; p = node->after(p)) {
      ++properties_;
      const int32_t type = p->value().type();
      if (type == KvJsonData::kObject || type == KvJsonData::kArray)
        children.push_back(p->value().node());
    }
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.push_back({*child, depth + 1});
  }

  numbers_.reserve(found.size());
  std::vector<std::vector<bool>> taken(9);
  for (const Found& f : found) {
    int32_t number = 0;
    if (f.indexed) {
      if (!(f.index >= -2147483648.0 && f.index <= 2147483647.0) ||
          f.index != std::trunc(f.index)) {
        char text[kvrxFormatDoubleBufferSize];
        kvrxFormatDoubleNarrow(text, sizeof text, f.index, 'g', 15, 0);
        throwReaderError(&cursor_, "expected integer, found real %s", text);
      }
      number = int32_t(f.index);
      const int64_t bound = std::max<int64_t>(kMdReaderSmallestBound, perKind[f.kind]);
      if (number < 0 || number >= bound)
        throwReaderError(&cursor_, "topology with type %d and id %d is out of bounds", int(f.kind),
                         int(number));
    } else {
      number = counters_[f.kind]++;
    }
    maxima_[f.kind] = std::max(maxima_[f.kind], number + 1);
    std::vector<bool>& used = taken[size_t(f.kind)];
    if (used.size() <= size_t(number)) used.resize(size_t(number) + 1, false);
    // Two objects of one element would each relink it, the second undoing the first.
    if (used[size_t(number)])
      throwReaderError(&cursor_, "topology with type %d and id %d appears twice", int(f.kind),
                       int(number));
    used[size_t(number)] = true;
    numbers_[f.node] = {f.kind, number};
  }
}

void KvMdDeserializer::prepareStorage() {
  KvMdTopologyFactory factory;
  body_.reset(factory.createEmptyBody());
  storage_ = body_->storage;
  storage_->growVertices(maxima_[kMdVertex]);
  storage_->growEdges(maxima_[kMdEdge]);
  storage_->growCoedges(maxima_[kMdCoedge]);
  storage_->growLoops(maxima_[kMdLoop]);
  storage_->growFaces(maxima_[kMdFace]);
  storage_->growShells(maxima_[kMdShell]);
  storage_->growComplexes(maxima_[kMdComplex]);
  for (int32_t kind = kMdVertex; kind <= kMdComplex; ++kind)
    counters_[kind] = 0;
}

KvMdTopology* KvMdDeserializer::elementAt(int32_t kind, int32_t number) const {
  KvMdTopology* element = kind == kMdBody ? body_.get() : storage_->lookup(kind, number);
  if (!element) throw KvError_InvalidIndex();
  return element;
}

KvMdTopology* KvMdDeserializer::readTopology(const char* name, int32_t expectedKind) {
  const JNode* node = cursor_.enterObject(name);
  const uint32_t kind = cursor_.getEnum("type", kvmdTopologyTypeNames);
  KvMdAttribList attribs;
  kvmdReadAttribs(cursor_, attribs);
  if (kind != uint32_t(expectedKind))
    throwReaderError(&cursor_, "expected topology type %d, found %d", int(expectedKind),
                     int(int32_t(kind)));
  // The first pass numbered every element object below the body, this one among them.
  const auto at = numbers_.find(node);
  if (at == numbers_.end()) throwReaderError(&cursor_, "referenced topology is not within body");
  KvMdTopology* element = elementAt(expectedKind, at->second.number);
  switch (expectedKind) {
    case kMdBody:
      readBodyContents(static_cast<KvMdBody&>(*element));
      break;
    case kMdComplex:
      readComplexContents(static_cast<KvMdComplex&>(*element));
      break;
    case kMdShell:
      readShellContents(static_cast<KvMdShell&>(*element));
      break;
    case kMdFace:
      readFaceContents(static_cast<KvMdFace&>(*element));
      break;
    case kMdLoop:
      readLoopContents(static_cast<KvMdLoop&>(*element));
      break;
    case kMdCoedge:
      readCoedgeContents(static_cast<KvMdCoedge&>(*element));
      break;
    case kMdEdge:
      readEdgeContents(static_cast<KvMdEdge&>(*element));
      break;
    default:
      readVertexContents(static_cast<KvMdVertex&>(*element));
      break;
  }
  element->attribs = attribs;
  reader().mapReadObject({kvmdLinkTopology, element});
  cursor_.exitNode();
  return element;
}

JNode* KvMdDeserializer::readReference(const char* name) {
  if (cursor_.peekValue(name, KvJsonData::kLink)) return cursor_.getLinkTarget(name);
  const int32_t count = cursor_.enterArray(name);
  if (count != 2)
    throwReaderError(&cursor_, "topology reference: expected 2 elements, found %d", int(count));
  cursor_.getString(nullptr);
  JNode* target = cursor_.getLinkTarget(nullptr);
  cursor_.exitNode();
  return target;
}

KvMdTopology* KvMdDeserializer::resolveTopologyReference(const char* name, int32_t kind,
                                                         bool absentAllowed) {
  const JNode* target = readReference(name);
  if (!target) {
    if (absentAllowed) return nullptr;
    throwReaderError(&cursor_, "topology reference is null unexpectedly");
  }
  const auto at = numbers_.find(target);
  if (at == numbers_.end()) throwReaderError(&cursor_, "referenced topology is not within body");
  // The number alone would pick the element of the wanted kind that happens to share it.
  if (at->second.kind != kind)
    throwReaderError(&cursor_, "expected topology type %d, found %d", int(kind),
                     int(at->second.kind));
  return elementAt(kind, at->second.number);
}

void KvMdDeserializer::attachToCopair(KvMdCoedge& coedge, KvMdEdge& edge, int32_t place,
                                      bool second) {
  if (place < 0) place = 0;
  const int32_t count = edge.copairs.length();
  char text[160];
  if (place >= count) {
    std::snprintf(text, sizeof text,
                  "copair index %d of coedge %d is out of bounds (edge %d has %d copairs)",
                  int(place), int(coedge.id), int(edge.id), int(count));
    throw KvError(eInvalidInput, text);
  }
  KvMdCoedge*& slot = edge.copairs.writableAt(place)[second ? 1 : 0];
  // A second coedge in one slot would leave the first pointing at an edge that lists it nowhere.
  if (slot && slot != &coedge) {
    std::snprintf(text, sizeof text, "copair %d of edge %d holds another coedge on that side",
                  int(place), int(edge.id));
    throw KvError(eInvalidInput, text);
  }
  slot = &coedge;
}

void KvMdDeserializer::readBodyContents(KvMdBody& body) {
  if (const JValue* type = cursor_.peekValue("bodyType", KvJsonData::kString)) {
    const KvAnsiString text = KvString(type->string()).toAnsi();
    const uint32_t code = kvEnumValue(text, kvmdBodyTypeNames);
    // Refused, not stored as the not-found value: that would be a classification no body has.
    if (code == kvJsonUnknownEnum)
      throwReaderError(&cursor_, "\"bodyType\" names no body type: \"%s\"",
                       static_cast<const char*>(text));
    body.bodyTypeCache = int32_t(code);
  }
  int32_t n = cursor_.enterArrayIfPresent("curves2d");
  for (int32_t i = 0; i < n; ++i) {
    std::unique_ptr<KvGeCurve2d> curve = readCurve2d(nullptr, true);
    storage_->curves2d.pushBack(curve.get());
    curve.release();
  }
  if (n >= 0) cursor_.exitNode();
  n = cursor_.enterArrayIfPresent("curves3d");
  for (int32_t i = 0; i < n; ++i) {
    std::unique_ptr<KvGeCurve3d> curve = readCurve3d(nullptr, true);
    storage_->curves3d.pushBack(curve.get());
    curve.release();
  }
  if (n >= 0) cursor_.exitNode();
  n = cursor_.enterArrayIfPresent("surfaces");
  for (int32_t i = 0; i < n; ++i) {
    std::unique_ptr<KvGeSurface> surface = readSurface(nullptr, true);
    storage_->surfaces.pushBack(surface.get());
    surface.release();
  }
  if (n >= 0) cursor_.exitNode();
  n = cursor_.enterArrayIfPresent("complexes");
  if (n < 0) return;
  KvArray<KvMdComplex*> complexes = mdReaderListOf<KvMdComplex>(n);
  for (int32_t i = 0; i < n; ++i) {
    auto* complex = static_cast<KvMdComplex*>(readTopology(nullptr, kMdComplex));
    complex->ownerBody = &body;
    complexes.pushBack(complex);
  }
  cursor_.exitNode();
  body.complexes = complexes;
}

void KvMdDeserializer::readComplexContents(KvMdComplex& complex) {
  const int32_t n = cursor_.enterArrayIfPresent("shells");
  if (n < 0) return;
  KvArray<KvMdShell*> shells = mdReaderListOf<KvMdShell>(n);
  for (int32_t i = 0; i < n; ++i) {
    auto* shell = static_cast<KvMdShell*>(readTopology(nullptr, kMdShell));
    shell->complex = &complex;
    shells.pushBack(shell);
  }
  cursor_.exitNode();
  complex.shells = shells;
}

void KvMdDeserializer::readShellContents(KvMdShell& shell) {
  // Vertices and edges come first so that every edge has its copairs before its coedges come.
  int32_t n = cursor_.enterArrayIfPresent("vertices");
  for (int32_t i = 0; i < n; ++i)
    readTopology(nullptr, kMdVertex);
  if (n >= 0) cursor_.exitNode();
  n = cursor_.enterArrayIfPresent("edges");
  for (int32_t i = 0; i < n; ++i)
    readTopology(nullptr, kMdEdge);
  if (n >= 0) cursor_.exitNode();
  n = cursor_.enterArrayIfPresent("faces");
  if (n >= 0) {
    KvArray<KvMdFace*> faces = mdReaderListOf<KvMdFace>(n);
    for (int32_t i = 0; i < n; ++i) {
      auto* face = static_cast<KvMdFace*>(readTopology(nullptr, kMdFace));
      face->shell = &shell;
      faces.pushBack(face);
    }
    cursor_.exitNode();
    shell.faces = faces;
  }
  n = cursor_.enterArrayIfPresent("freeEdges");
  if (n >= 0) {
    KvArray<KvMdEdge*> edges = mdReaderListOf<KvMdEdge>(n);
    for (int32_t i = 0; i < n; ++i) {
      auto* edge = static_cast<KvMdEdge*>(resolveTopologyReference(nullptr, kMdEdge, false));
      edge->shell = &shell;
      edges.pushBack(edge);
    }
    cursor_.exitNode();
    shell.freeEdges = edges;
  }
  n = cursor_.enterArrayIfPresent("freeVertices");
  if (n >= 0) {
    KvArray<KvMdVertex*> vertices = mdReaderListOf<KvMdVertex>(n);
    for (int32_t i = 0; i < n; ++i) {
      auto* vertex = static_cast<KvMdVertex*>(resolveTopologyReference(nullptr, kMdVertex, false));
      vertex->shell = &shell;
      vertices.pushBack(vertex);
    }
    cursor_.exitNode();
    shell.freeVertices = vertices;
  }
}

void KvMdDeserializer::readFaceContents(KvMdFace& face) {
  reader().readLink(cursor_.getLinkTarget("surface"), mdReaderLinkSlot(&face.surface),
                    kvGeLinkSurface, false);
  face.reversed = cursor_.getBoolOr("reversed", false);
  face.seamless = cursor_.getBoolOr("seamless", false);
  const int32_t n = cursor_.enterArrayIfPresent("loops");
  if (n < 0) return;
  KvArray<KvMdLoop*> loops = mdReaderListOf<KvMdLoop>(n);
  for (int32_t i = 0; i < n; ++i) {
    auto* loop = static_cast<KvMdLoop*>(readTopology(nullptr, kMdLoop));
    loop->face = &face;
    loops.pushBack(loop);
  }
  cursor_.exitNode();
  face.loops = loops;
}

void KvMdDeserializer::readLoopContents(KvMdLoop& loop) {
  const int32_t n = cursor_.enterArrayIfPresent("coedges");
  if (n < 0) return;
  KvArray<KvMdCoedge*> coedges = mdReaderListOf<KvMdCoedge>(n);
  for (int32_t i = 0; i < n; ++i) {
    auto* coedge = static_cast<KvMdCoedge*>(readTopology(nullptr, kMdCoedge));
    coedge->loop = &loop;
    coedges.pushBack(coedge);
  }
  cursor_.exitNode();
  loop.coedges = coedges;
}

void KvMdDeserializer::readCoedgeContents(KvMdCoedge& coedge) {
  reader().readLink(cursor_.getLinkTarget("curve2d"), mdReaderLinkSlot(&coedge.curve2d),
                    kvGeLinkCurve2d, true);
  readInterval("domain", coedge.domain);
  coedge.reversed = cursor_.getBoolOr("reversed", false);
  const bool second = cursor_.getBoolOr("edgeReversed", false);
  const int32_t place = cursor_.getIntOr("copairIdx", 0);
  auto* edge = static_cast<KvMdEdge*>(resolveTopologyReference("edge", kMdEdge, false));
  coedge.edge = edge;
  attachToCopair(coedge, *edge, place, second);
}

void KvMdDeserializer::readEdgeContents(KvMdEdge& edge) {
  reader().readLink(cursor_.getLinkTarget("curve3d"), mdReaderLinkSlot(&edge.curve3d),
                    kvGeLinkCurve3d, false);
  readInterval("domain", edge.domain);
  edge.reversed = cursor_.getBoolOr("reversed", false);
  const int32_t copairs = cursor_.getIntOr("copairsCount", 1);
  // Each place costs memory; the tree must hold at least as many properties as places.
  if (copairs < 0 || copairs > properties_)
    throwReaderError(&cursor_, "copairs count %d of edge %d is out of bounds", int(copairs),
                     int(edge.id));
  edge.copairs = KvArray<KvMdCopair>();
  edge.copairs.resize(copairs);
  auto* start = static_cast<KvMdVertex*>(resolveTopologyReference("start", kMdVertex, false));
  auto* end = static_cast<KvMdVertex*>(resolveTopologyReference("end", kMdVertex, false));
  edge.start = start;
  edge.end = end;
  // Each edge object is read once, so a vertex meets it here once, twice for a closed edge.
  start->incidentEdges.pushBack(&edge);
  if (end != start) end->incidentEdges.pushBack(&edge);
  const JValue* curve = cursor_.peekValue("edgeCurve", KvJsonData::kNone);
  if (!curve) return;
  if (curve->type() == KvJsonData::kString && KvString(curve->string()) == KvString(u"exact")) {
    cursor_.getString("edgeCurve");
    edge.setEdgeCurve(nullptr);
    return;
  }
  cursor_.enterObject("edgeCurve");
  edge.setEdgeCurve(readEdgeCurve(true).release());
  cursor_.exitNode();
}

void KvMdDeserializer::readVertexContents(KvMdVertex& vertex) {
  readPoint3d("point", vertex.point);
  if (cursor_.peekValue("tolerance", KvJsonData::kNone))
    vertex.tolerance = cursor_.getNumber("tolerance");
}

// --- Option records.

namespace {

template <class Record, class Read>
void mdReaderReadRecord(KvJsonData::NodeCursor& cursor, const char* name, Record& record,
                        Read read) {
  cursor.enterObject(name);
  read(cursor, record);
  cursor.exitNode();
}

}  // namespace

void KvMdDeserializer::readBooleanSettings(KvMdBooleanSettings& settings, const char* name) {
  mdReaderReadRecord(cursor_, name, settings, kvmdReadBooleanSettings);
}

void KvMdDeserializer::readValidatorOptions(KvMdValidatorOptions& options, const char* name) {
  mdReaderReadRecord(cursor_, name, options, kvmdReadValidatorOptions);
}

void KvMdDeserializer::readGraphValidatorOptions(KvMdGraphValidatorOptions& options,
                                                 const char* name) {
  mdReaderReadRecord(cursor_, name, options, kvmdReadGraphValidatorOptions);
}

void KvMdDeserializer::readBodyProcessorSettings(KvMdBodyProcessorSettings& settings,
                                                 const char* name) {
  mdReaderReadRecord(cursor_, name, settings, kvmdReadBodyProcessorSettings);
}
