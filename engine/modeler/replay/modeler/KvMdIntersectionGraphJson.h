#ifndef KV_MD_INTERSECTION_GRAPH_JSON_H
#define KV_MD_INTERSECTION_GRAPH_JSON_H

// Intersection graphs in replay documents. A graph is one object: the 2D and 3D curves it keeps,
// its live point, curve and surface elements (KvMdSerializer::writeIntersectionElement), and per
// topology pair the elements found for it, pairs ordered by the kinds and ids of their
// topologies so that the text does not depend on the order pairs were met. The elements name
// the topologies of bodies written elsewhere in the same document, and each other, by links.

#include <memory>
#include <unordered_set>
#include <vector>

#include "KvDelayedMapping.h"
#include "KvGeJsonSerializer.h"
#include "KvJsonData.h"

class KvMdIntersectionCurve;
class KvMdIntersectionElement;
class KvMdIntersectionGraph;
class KvMdIntersectionPoint;
class KvMdIntersectionSurface;

// The cursor must be a KvJsonData::Writer: links are completed when its owner finishes writing.
class KvMdIntersectionGraphSerializer : public KvGeJsonSerializer {
 public:
  explicit KvMdIntersectionGraphSerializer(KvJsonData::NodeCursor& cursor)
      : KvGeJsonSerializer(cursor), cursor_(cursor) {}

  // The graph as the object name of the current node, registered for links of kind
  // kvmdLinkGraph; compact prints it on one line.
  void writeIntersectionGraph(const char* name, const KvMdIntersectionGraph& graph,
                              bool compact = false);

 private:
  void writeCurves();
  void writeElementLists();
  void writeIntersections();

  KvJsonData::NodeCursor& cursor_;
  const KvMdIntersectionGraph* graph_ = nullptr;
};

// The cursor must be a KvJsonData::Reader that also reads (or read) the bodies whose topologies
// the graph names. Element ids restore positions: a gap in "elemId" becomes removed elements.
// Every link of the graph (to topologies, curves and other elements) and every topology pair's
// list is resolved when the reader's owner runs finishReading; until then they are null or
// empty. Each link is checked for the kind of object its place holds (a coedge where a coedge
// goes, a point element at a curve's end, a curve element in a point's incident list), and every
// link to an element must stay within the graph.
//
// Reading is whole or not at all: a structural fault raises KvDataReaderError with the cursor's
// path, the graph read so far is deleted, and the reader keeps nothing of it, so it may still be
// finished for the rest of its document.
class KvMdIntersectionGraphDeserializer : public KvGeJsonDeserializer {
 public:
  explicit KvMdIntersectionGraphDeserializer(KvJsonData::NodeCursor& cursor);
  KvMdIntersectionGraphDeserializer(const KvMdIntersectionGraphDeserializer&) = delete;
  KvMdIntersectionGraphDeserializer& operator=(const KvMdIntersectionGraphDeserializer&) = delete;
  ~KvMdIntersectionGraphDeserializer();

  // The graph object name of the current node, which the caller owns.
  static std::unique_ptr<KvMdIntersectionGraph> readIntersectionGraph(
      KvJsonData::NodeCursor& cursor, const char* name);

  // Most elements of one kind that id gaps may add, per entry and for the whole graph.
  static constexpr int32_t kMostGapElements = 1000000;

  class LinkResolver;

 private:
  std::unique_ptr<KvMdIntersectionGraph> read(const char* name);
  void readCurves();
  void readElementLists();
  void readPointElementEntry();
  void readCurveElementEntry();
  void readSurfaceElementEntry();
  // Steps into the next entry and makes its element, filling an id gap first.
  KvMdIntersectionElement* startElementEntry(char kind);
  void readIntersectionElement(KvMdIntersectionElement& element);
  void readPointElementContents(KvMdIntersectionPoint& point);
  void readCurveElementContents(KvMdIntersectionCurve& curve);
  void readSurfaceElementContents(KvMdIntersectionSurface& surface);
  void readIntersectionLists();
  // The node the reference name names (a pair [label, link] or a plain link); null for a link
  // without target.
  KvJsonData::JNode* readReference(const char* name);
  void registerNode(KvJsonData::JNode* node, int32_t kind, const void* object);
  KvJsonData::Reader& reader();

  KvJsonData::NodeCursor& cursor_;
  std::unique_ptr<KvMdIntersectionGraph> graph_;
  // What the reader is given once the whole graph was read.
  std::unique_ptr<LinkResolver> links_;
  // The elements this graph holds: links to elements must stay within it.
  std::shared_ptr<std::unordered_set<const void*>> ownElements_;
  std::vector<std::unique_ptr<KvJsonData::Reader::Callback>> pairLists_;
  struct Registration {
    KvJsonData::JNode* node;
    KvDataObjectRef ref;
  };
  std::vector<Registration> registrations_;
  int64_t gaps_[3] = {0, 0, 0};
};

#endif  // KV_MD_INTERSECTION_GRAPH_JSON_H
