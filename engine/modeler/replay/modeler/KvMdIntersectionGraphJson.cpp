#include "KvMdIntersectionGraphJson.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvMdDeserializer.h"
#include "KvMdIntersectionElements.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdJsonFormat.h"
#include "KvMdSerializer.h"
#include "KvMdTopology.h"
#include "KvString.h"

using KvJsonData::JNode;
using KvJsonData::throwReaderError;

namespace {

const void* graphJsonElementKey(const KvMdIntersectionElement* element) {
  return static_cast<const void*>(element);
}

// Pairs ordered by (kind of topo1 + kind of topo2, kind of topo1, kind of topo2, id of topo1,
// id of topo2): the written order follows the topologies, not the order the builder met them.
struct GraphJsonPairKey {
  int64_t values[5];
  bool operator<(const GraphJsonPairKey& other) const {
    return std::lexicographical_compare(values, values + 5, other.values, other.values + 5);
  }
};

GraphJsonPairKey graphJsonPairKeyOf(const KvMdTopologyPair& pair) {
  const int64_t t1 = pair.first ? pair.first->type() : 0;
  const int64_t t2 = pair.second ? pair.second->type() : 0;
  const int64_t id1 = pair.first ? pair.first->id : 0;
  const int64_t id2 = pair.second ? pair.second->id : 0;
  return {{t1 + t2, t1, t2, id1, id2}};
}

}  // namespace

// --- Writing.

void KvMdIntersectionGraphSerializer::writeIntersectionGraph(const char* name,
                                                             const KvMdIntersectionGraph& graph,
                                                             bool compact) {
  KvJsonData::Writer& writer = kvGeJsonWriterOf(cursor_);
  graph_ = &graph;
  cursor_.addObject(name, compact);
  writer.mapWrittenObject({kvmdLinkGraph, static_cast<const void*>(&graph)});
  writeCurves();
  writeElementLists();
  writeIntersections();
  cursor_.exitNode();
  graph_ = nullptr;
}

void KvMdIntersectionGraphSerializer::writeCurves() {
  cursor_.addArray("curves2d");
  for (int32_t i = 0; i < graph_->ownedCurve2dCount(); ++i)
    writeCurve2d(nullptr, *graph_->ownedCurve2d(i), true);
  cursor_.exitNode();
  cursor_.addArray("curves3d");
  for (int32_t i = 0; i < graph_->ownedCurve3dCount(); ++i)
    writeCurve3d(nullptr, *graph_->ownedCurve3d(i), true);
  cursor_.exitNode();
}

void KvMdIntersectionGraphSerializer::writeElementLists() {
  KvMdSerializer elements(cursor_);
  cursor_.addArray("pointElements");
  for (int32_t i = 0; i < graph_->pointElementCount(); ++i)
    elements.writeIntersectionElement(*graph_->pointElement(i));
  cursor_.exitNode();
  cursor_.addArray("curveElements");
  for (int32_t i = 0; i < graph_->curveElementCount(); ++i)
    elements.writeIntersectionElement(*graph_->curveElement(i));
  cursor_.exitNode();
  cursor_.addArray("surfaceElements");
  for (int32_t i = 0; i < graph_->surfaceElementCount(); ++i)
    elements.writeIntersectionElement(*graph_->surfaceElement(i));
  cursor_.exitNode();
}

void KvMdIntersectionGraphSerializer::writeIntersections() {
  KvArray<KvMdTopologyPair> listed = graph_->intersectionPairs();
  std::vector<KvMdTopologyPair> pairs(listed.begin(), listed.end());
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const KvMdTopologyPair& a, const KvMdTopologyPair& b) {
                     return graphJsonPairKeyOf(a) < graphJsonPairKeyOf(b);
                   });
  KvMdSerializer references(cursor_);
  cursor_.addArray("intersections");
  for (const KvMdTopologyPair& pair : pairs) {
    cursor_.addObject(nullptr);
    references.writeTopologyReference("topo1", pair.first);
    references.writeTopologyReference("topo2", pair.second);
    cursor_.addArray("elems");
    for (const KvMdIntersectionElement* element :
         graph_->intersectionsFor(pair.first, pair.second, false))
      references.writeElementReference(nullptr, element);
    cursor_.exitNode();
    cursor_.exitNode();
  }
  cursor_.exitNode();
}

// --- Reading.

// Every link of one graph, resolved once the reader's owner finishes reading: each place gets
// the object read for the link's target after the object's kind was checked against what the
// place holds, so that a damaged document cannot make a point of a curve or a coedge of a face.
class KvMdIntersectionGraphDeserializer::LinkResolver : public KvJsonData::Reader::Callback {
 public:
  enum What : uint8_t {
    kTopology,
    kCoedge,
    kElement,
    kPointElement,
    kCurveElement,
    kCurve2d,
    kCurve3d,
  };

  explicit LinkResolver(std::shared_ptr<const std::unordered_set<const void*>> ownElements)
      : ownElements_(std::move(ownElements)) {}

  void request(JNode* target, What what, void* place, bool allowNull) {
    requests_.push_back({target, place, what, allowNull});
  }

  void run() override {
    for (const Request& r : requests_)
      resolve(r);
  }

 private:
  struct Request {
    JNode* target;
    void* place;
    What what;
    bool allowNull;
  };

  static int32_t kindOf(What what) {
    switch (what) {
      case kTopology:
      case kCoedge:
        return kvmdLinkTopology;
      case kCurve2d:
        return kvGeLinkCurve2d;
      case kCurve3d:
        return kvGeLinkCurve3d;
      default:
        return kvmdLinkGraphElement;
    }
  }

  void resolve(const Request& r) const {
    const KvDataObjectRef found = r.target ? map->lookup(r.target) : KvDataObjectRef{};
    const int32_t expected = kindOf(r.what);
    if (found.kind == 0 && r.allowNull) {
      clear(r);
      return;
    }
    if (found.kind != expected || !found.object)
      throwReaderError(nullptr, "expected reference to type %d, found type %d", int(expected),
                       int(found.kind));
    // An element of another graph read from the same document would be left dangling when that
    // graph goes; it is not looked at, since it may be gone already.
    if (expected == kvmdLinkGraphElement && !ownElements_->count(found.object))
      throwReaderError(nullptr, "link to an element of another graph");
    void* object = const_cast<void*>(found.object);
    switch (r.what) {
      case kTopology:
        *static_cast<KvMdTopology**>(r.place) = static_cast<KvMdTopology*>(object);
        return;
      case kCoedge: {
        auto* topology = static_cast<KvMdTopology*>(object);
        if (topology->type() != kMdCoedge)
          throwReaderError(nullptr, "expected reference to a coedge, found topology type %d",
                           int(topology->type()));
        *static_cast<KvMdCoedge**>(r.place) = static_cast<KvMdCoedge*>(topology);
        return;
      }
      case kCurve2d:
        *static_cast<const KvGeCurve2d**>(r.place) = static_cast<const KvGeCurve2d*>(object);
        return;
      case kCurve3d:
        *static_cast<const KvGeCurve3d**>(r.place) = static_cast<const KvGeCurve3d*>(object);
        return;
      case kElement:
        *static_cast<KvMdIntersectionElement**>(r.place) =
            static_cast<KvMdIntersectionElement*>(object);
        return;
      case kPointElement: {
        auto* element = static_cast<KvMdIntersectionElement*>(object);
        if (element->kind() != 'p')
          throwReaderError(nullptr, "curve endpoint %s%d is not a point element", element->elemType,
                           int(element->elemId));
        *static_cast<KvMdIntersectionPoint**>(r.place) =
            static_cast<KvMdIntersectionPoint*>(element);
        return;
      }
      case kCurveElement: {
        auto* element = static_cast<KvMdIntersectionElement*>(object);
        if (element->kind() != 'c')
          throwReaderError(nullptr, "incident element %s%d is not a curve element",
                           element->elemType, int(element->elemId));
        *static_cast<KvMdIntersectionElement**>(r.place) = element;
        return;
      }
    }
  }

  static void clear(const Request& r) {
    switch (r.what) {
      case kTopology:
        *static_cast<KvMdTopology**>(r.place) = nullptr;
        return;
      case kCoedge:
        *static_cast<KvMdCoedge**>(r.place) = nullptr;
        return;
      case kCurve2d:
        *static_cast<const KvGeCurve2d**>(r.place) = nullptr;
        return;
      case kCurve3d:
        *static_cast<const KvGeCurve3d**>(r.place) = nullptr;
        return;
      case kPointElement:
        *static_cast<KvMdIntersectionPoint**>(r.place) = nullptr;
        return;
      default:
        *static_cast<KvMdIntersectionElement**>(r.place) = nullptr;
        return;
    }
  }

  std::shared_ptr<const std::unordered_set<const void*>> ownElements_;
  std::vector<Request> requests_;
};

namespace {

// The elements of one topology pair, put into the graph's list of the pair once the whole
// document was read.
class intersOfCallback : public KvJsonData::Reader::Callback {
 public:
  intersOfCallback(KvMdIntersectionGraph* graph,
                   std::shared_ptr<const std::unordered_set<const void*>> ownElements)
      : graph_(graph), ownElements_(std::move(ownElements)) {}

  void run() override {
    KvMdTopology* topologies[2] = {topologyOf(topo1), topologyOf(topo2)};
    KvArray<KvMdIntersectionElement*>& list =
        graph_->intersectionList(topologies[0], topologies[1]);
    for (JNode* node : elements) {
      const KvDataObjectRef found = node ? map->lookup(node) : KvDataObjectRef{};
      if (found.kind != kvmdLinkGraphElement || !found.object)
        throw KvError(eInvalidInput, "wrong element type");
      if (!ownElements_->count(found.object))
        throw KvError(eInvalidInput, "link to an element of another graph");
      list.append(static_cast<KvMdIntersectionElement*>(const_cast<void*>(found.object)));
    }
  }

  JNode* topo1 = nullptr;
  JNode* topo2 = nullptr;
  std::vector<JNode*> elements;

 private:
  KvMdTopology* topologyOf(JNode* node) const {
    const KvDataObjectRef found = node ? map->lookup(node) : KvDataObjectRef{};
    if (found.kind != kvmdLinkTopology || !found.object)
      throw KvError(eInvalidInput, "expected reference to type %d, found type %d",
                    int(kvmdLinkTopology), int(found.kind));
    return static_cast<KvMdTopology*>(const_cast<void*>(found.object));
  }

  KvMdIntersectionGraph* graph_;
  std::shared_ptr<const std::unordered_set<const void*>> ownElements_;
};

int32_t graphJsonKindIndex(char kind) { return kind == 'p' ? 0 : kind == 'c' ? 1 : 2; }

int32_t graphJsonStoredCount(const KvMdIntersectionGraph& graph, char kind) {
  return kind == 'p'   ? graph.storedPointCount()
         : kind == 'c' ? graph.storedCurveCount()
                       : graph.storedSurfaceCount();
}

}  // namespace

KvMdIntersectionGraphDeserializer::KvMdIntersectionGraphDeserializer(KvJsonData::NodeCursor& cursor)
    : KvGeJsonDeserializer(cursor), cursor_(cursor) {}

KvMdIntersectionGraphDeserializer::~KvMdIntersectionGraphDeserializer() = default;

std::unique_ptr<KvMdIntersectionGraph> KvMdIntersectionGraphDeserializer::readIntersectionGraph(
    KvJsonData::NodeCursor& cursor, const char* name) {
  KvMdIntersectionGraphDeserializer deserializer(cursor);
  return deserializer.read(name);
}

KvJsonData::Reader& KvMdIntersectionGraphDeserializer::reader() {
  return kvGeJsonReaderOf(cursor_);
}

std::unique_ptr<KvMdIntersectionGraph> KvMdIntersectionGraphDeserializer::read(const char* name) {
  KvJsonData::Reader& target = reader();
  graph_ = std::make_unique<KvMdIntersectionGraph>();
  ownElements_ = std::make_shared<std::unordered_set<const void*>>();
  links_ = std::make_unique<LinkResolver>(ownElements_);
  pairLists_.clear();
  registrations_.clear();
  const size_t depth = cursor_.depth();
  try {
    cursor_.enterObject(name);
    readCurves();
    readElementLists();
    if (cursor_.peekValue("intersections", 0)) readIntersectionLists();
    registerNode(cursor_.current(), kvmdLinkGraph, static_cast<const void*>(graph_.get()));
    cursor_.exitNode();
  } catch (...) {
    // The cursor goes back to where it stood, so that the caller may read on.
    while (cursor_.depth() > depth)
      cursor_.exitNode();
    graph_.reset();
    throw;
  }
  // Only a whole graph reaches the reader: after a failure nothing of it is left to resolve.
  for (const Registration& r : registrations_)
    target.nodeMap().add(r.node, r.ref);
  target.addCallback(std::move(links_));
  for (auto& callback : pairLists_)
    target.addCallback(std::move(callback));
  pairLists_.clear();
  registrations_.clear();
  return std::move(graph_);
}

void KvMdIntersectionGraphDeserializer::registerNode(JNode* node, int32_t kind,
                                                     const void* object) {
  registrations_.push_back({node, KvDataObjectRef{kind, object}});
}

JNode* KvMdIntersectionGraphDeserializer::readReference(const char* name) {
  return KvMdDeserializer(cursor_).readReference(name);
}

void KvMdIntersectionGraphDeserializer::readCurves() {
  for (int32_t dimension = 2; dimension <= 3; ++dimension) {
    const int32_t n = cursor_.enterArrayIfPresent(dimension == 2 ? "curves2d" : "curves3d");
    for (int32_t i = 0; i < n; ++i) {
      const KvJsonData::JValue* entry = cursor_.peekValue(nullptr, KvJsonData::kObject);
      JNode* node = entry ? entry->node() : nullptr;
      if (dimension == 2) {
        std::shared_ptr<const KvGeCurve2d> curve = readCurve2d(nullptr);
        registerNode(node, kvGeLinkCurve2d, graph_->keepCurve(std::move(curve)));
      } else {
        std::shared_ptr<const KvGeCurve3d> curve = readCurve3d(nullptr);
        registerNode(node, kvGeLinkCurve3d, graph_->keepCurve(std::move(curve)));
      }
    }
    if (n >= 0) cursor_.exitNode();
  }
}

void KvMdIntersectionGraphDeserializer::readElementLists() {
  const struct {
    const char* key;
    void (KvMdIntersectionGraphDeserializer::*readEntry)();
  } lists[] = {
      {"pointElements", &KvMdIntersectionGraphDeserializer::readPointElementEntry},
      {"curveElements", &KvMdIntersectionGraphDeserializer::readCurveElementEntry},
      {"surfaceElements", &KvMdIntersectionGraphDeserializer::readSurfaceElementEntry},
  };
  for (const auto& list : lists) {
    const int32_t n = cursor_.enterArrayIfPresent(list.key);
    for (int32_t i = 0; i < n; ++i)
      (this->*list.readEntry)();
    if (n >= 0) cursor_.exitNode();
  }
}

KvMdIntersectionElement* KvMdIntersectionGraphDeserializer::startElementEntry(char kind) {
  cursor_.enterObject(nullptr);
  const int32_t elemId = cursor_.getInt("elemId");
  const int64_t gap = int64_t(elemId) - graphJsonStoredCount(*graph_, kind);
  if (gap < 0) throwReaderError(&cursor_, "element ID %d less than previous", int(elemId));
  // Gaps are bounded per entry and over the whole graph: a few corrupt ids cannot make the
  // reader create elements without limit.
  int64_t& gaps = gaps_[graphJsonKindIndex(kind)];
  if (gap >= kMostGapElements || gaps + gap >= kMostGapElements)
    throwReaderError(&cursor_, "graph overflow %d", int(elemId));
  gaps += gap;
  for (int64_t i = 0; i < gap; ++i)
    graph_->appendStoredGap(kind);
  KvMdIntersectionElement* element = graph_->appendStoredElement(kind);
  ownElements_->insert(graphJsonElementKey(element));
  return element;
}

void KvMdIntersectionGraphDeserializer::readPointElementEntry() {
  auto* point = static_cast<KvMdIntersectionPoint*>(startElementEntry('p'));
  readIntersectionElement(*point);
}

void KvMdIntersectionGraphDeserializer::readCurveElementEntry() {
  auto* curve = static_cast<KvMdIntersectionCurve*>(startElementEntry('c'));
  readIntersectionElement(*curve);
}

void KvMdIntersectionGraphDeserializer::readSurfaceElementEntry() {
  auto* surface = static_cast<KvMdIntersectionSurface*>(startElementEntry('s'));
  readIntersectionElement(*surface);
}

void KvMdIntersectionGraphDeserializer::readIntersectionElement(KvMdIntersectionElement& element) {
  const char kind = element.kind();
  const std::string type(cursor_.getString("elemType").toAnsi());
  // The kind letter decides how the graph reads the element: it must be that of its list.
  if (type.size() != 3 || type[0] != kind) throwReaderError(&cursor_, "corrupt elemType");
  std::copy(type.begin(), type.end(), element.elemType);
  element.elemType[3] = '\0';
  element.flags = cursor_.peekValue("flags", 0) ? uint32_t(cursor_.getInt("flags")) : 0;
  element.tolerance = cursor_.peekValue("tolerance", 0) ? cursor_.getNumber("tolerance") : 0.0;
  links_->request(readReference("topo1"), LinkResolver::kTopology, &element.topo1, false);
  links_->request(readReference("topo2"), LinkResolver::kTopology, &element.topo2, false);
  switch (kind) {
    case 'p':
      readPointElementContents(static_cast<KvMdIntersectionPoint&>(element));
      break;
    case 'c':
      readCurveElementContents(static_cast<KvMdIntersectionCurve&>(element));
      break;
    default:
      readSurfaceElementContents(static_cast<KvMdIntersectionSurface&>(element));
      break;
  }
  registerNode(cursor_.current(), kvmdLinkGraphElement, graphJsonElementKey(&element));
  cursor_.exitNode();
}

// Each list is sized before the places of its links are handed out: a place must not move
// before the links are resolved.
template <class Record>
static KvArray<Record> graphJsonListOf(int32_t count) {
  KvArray<Record> list;
  list.reserve(count);
  for (int32_t i = 0; i < count; ++i)
    list.append(Record{});
  return list;
}

void KvMdIntersectionGraphDeserializer::readPointElementContents(KvMdIntersectionPoint& point) {
  graph_->appendLiveElement(&point);
  readPoint3d("geom", point.position);
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t n = cursor_.enterArrayIfPresent(side == 0 ? "param1" : "param2");
    if (n >= 0) {
      point.params(side) = graphJsonListOf<KvMdPointParamRep>(n);
      for (int32_t i = 0; i < n; ++i) {
        KvMdPointParamRep& record = point.params(side).writableAt(i);
        cursor_.enterObject(nullptr);
        if (cursor_.peekValue("param", 0)) {
          record.params[0] = cursor_.getNumber("param");
        } else if (cursor_.peekValue("params", 0)) {
          KvGeVector2d uv;
          readVector2d("params", uv);
          record.params[0] = uv.x;
          record.params[1] = uv.y;
        }
        links_->request(readReference("base"), LinkResolver::kTopology, &record.base, false);
        cursor_.exitNode();
      }
      cursor_.exitNode();
    }
    const int32_t m = cursor_.enterArrayIfPresent(side == 0 ? "coedge1" : "coedge2");
    if (m >= 0) {
      point.coedges(side) = graphJsonListOf<KvMdPointCoedgeRep>(m);
      for (int32_t i = 0; i < m; ++i) {
        KvMdPointCoedgeRep& record = point.coedges(side).writableAt(i);
        cursor_.enterObject(nullptr);
        record.uvCurveParam = cursor_.getNumber("uvCurveParam");
        links_->request(readReference("coedge"), LinkResolver::kCoedge, &record.coedge, false);
        record.tolerance = cursor_.peekValue("tolerance", 0) ? cursor_.getNumber("tolerance") : 0.0;
        cursor_.exitNode();
      }
      cursor_.exitNode();
    }
  }
  const int32_t n = cursor_.enterArrayIfPresent("incident");
  if (n >= 0) {
    point.incident = graphJsonListOf<KvMdIntersectionElement*>(n);
    for (int32_t i = 0; i < n; ++i)
      links_->request(readReference(nullptr), LinkResolver::kCurveElement,
                      &point.incident.writableAt(i), false);
    cursor_.exitNode();
  }
}

void KvMdIntersectionGraphDeserializer::readCurveElementContents(KvMdIntersectionCurve& curve) {
  graph_->appendLiveElement(&curve);
  links_->request(cursor_.getLinkTarget("geom"), LinkResolver::kCurve3d, &curve.curve3d, false);
  std::pair<double, double> range;
  readRange("range", range);
  curve.range[0] = range.first;
  curve.range[1] = range.second;
  curve.reversed = cursor_.getBoolOr("reversed", false);
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t n = cursor_.enterArrayIfPresent(side == 0 ? "param1" : "param2");
    if (n < 0) continue;
    curve.params(side) = graphJsonListOf<KvMdCurveParamRep>(n);
    for (int32_t i = 0; i < n; ++i) {
      KvMdCurveParamRep& record = curve.params(side).writableAt(i);
      cursor_.enterObject(nullptr);
      links_->request(cursor_.getLinkTarget("geom"), LinkResolver::kCurve2d, &record.curve2d, true);
      readRange("range", range);
      record.range[0] = range.first;
      record.range[1] = range.second;
      record.reversed = cursor_.getBoolOr("reversed", false);
      if (cursor_.peekValue("displacement", 0)) {
        const int32_t count = cursor_.enterArray("displacement");
        if (count != 2)
          throwReaderError(&cursor_, "displacement: expected 2 elements, found %d", int(count));
        record.displacement[0] = cursor_.getInt(nullptr);
        record.displacement[1] = cursor_.getInt(nullptr);
        cursor_.exitNode();
      }
      links_->request(readReference("base"), LinkResolver::kTopology, &record.base, false);
      cursor_.exitNode();
    }
    cursor_.exitNode();
  }
  if (cursor_.enterArray("endpoints") != 2)
    throwReaderError(&cursor_, "intersection curve must have 2 endpoints");
  for (int32_t end = 0; end < 2; ++end)
    links_->request(readReference(nullptr), LinkResolver::kPointElement, &curve.endpoints[end],
                    true);
  cursor_.exitNode();
}

void KvMdIntersectionGraphDeserializer::readSurfaceElementContents(
    KvMdIntersectionSurface& surface) {
  graph_->appendLiveElement(&surface);
  const int32_t n = cursor_.enterArray("boundary");
  surface.boundary = graphJsonListOf<KvMdIntersectionElement*>(n);
  for (int32_t i = 0; i < n; ++i)
    links_->request(readReference(nullptr), LinkResolver::kElement, &surface.boundary.writableAt(i),
                    false);
  cursor_.exitNode();
}

void KvMdIntersectionGraphDeserializer::readIntersectionLists() {
  const int32_t n = cursor_.enterArray("intersections");
  for (int32_t i = 0; i < n; ++i) {
    cursor_.enterObject(nullptr);
    auto callback = std::make_unique<intersOfCallback>(graph_.get(), ownElements_);
    const int32_t count = cursor_.enterArray("elems");
    callback->elements.reserve(size_t(count));
    for (int32_t k = 0; k < count; ++k)
      callback->elements.push_back(readReference(nullptr));
    cursor_.exitNode();
    callback->topo1 = readReference("topo1");
    callback->topo2 = readReference("topo2");
    pairLists_.push_back(std::move(callback));
    cursor_.exitNode();
  }
  cursor_.exitNode();
}
