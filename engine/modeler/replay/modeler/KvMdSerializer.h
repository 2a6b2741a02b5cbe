#ifndef KV_MD_SERIALIZER_H
#define KV_MD_SERIALIZER_H

// Writes a modeller body, or any one of its elements, into a replay document. An element is one
// object: "type", "index", its "attribs" when it has any, then the keys of its kind; its node is
// registered for links of kind kvmdLinkTopology. A body lists the 2D curves, 3D curves and
// surfaces of its edges, coedges and faces once each; the elements link to those entries. Edges
// and vertices are written in full at the first shell that reaches them, and named elsewhere by
// a one-line pair [label, link].
//
// The cursor must be a KvJsonData::Writer: links are completed when its owner finishes writing.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "KvArray.h"
#include "KvGeJsonSerializer.h"

class KvMdBody;
class KvMdBodyProcessorSettings;
class KvMdBodyStorage;
class KvMdBooleanSettings;
class KvMdGraphValidatorOptions;
class KvMdIntersectionCurve;
class KvMdIntersectionElement;
class KvMdIntersectionGraphOptions;
class KvMdIntersectionPoint;
class KvMdIntersectionSurface;
class KvMdCoedge;
class KvMdComplex;
class KvMdEdge;
class KvMdFace;
class KvMdLoop;
class KvMdShell;
class KvMdTopology;
class KvMdVertex;
struct KvMdValidatorOptions;

class KvMdSerializer : public KvGeJsonSerializer {
 public:
  explicit KvMdSerializer(KvJsonData::NodeCursor& cursor)
      : KvGeJsonSerializer(cursor), cursor_(cursor) {}

  // The body as the element object name of the current node; compact prints it on one line.
  void writeBody(const char* name, const KvMdBody& body, bool compact = false);
  // Any element; a null name is the next entry of the current array. Nested elements are
  // always expanded.
  void writeTopology(const char* name, const KvMdTopology& element, bool compact = false);
  // [label, link] to the element; a link without target for null.
  void writeTopologyReference(const char* name, const KvMdTopology* element);
  void writeReferencePair(const char* name, const char* label, int32_t kind, const void* target);

  // An intersection-graph element as the next entry of the current array: "elemId",
  // "elemType", "flags", "tolerance" when not 0, the two generators and the keys of its kind; its
  // node is registered for links of kind kvmdLinkGraphElement. The element's curves and
  // topologies are links to nodes written elsewhere in the document.
  void writeIntersectionElement(const KvMdIntersectionElement& element);
  void writePointElementContents(const KvMdIntersectionPoint& point);
  void writeCurveElementContents(const KvMdIntersectionCurve& curve);
  void writeSurfaceElementContents(const KvMdIntersectionSurface& surface);
  // [name, link] to the element (its name is its type text and id, "cFF3"); a link without
  // target for null.
  void writeElementReference(const char* name, const KvMdIntersectionElement* element);

  // The option records, each as an object name of the current node.
  void writeBooleanSettings(const char* name, const KvMdBooleanSettings& settings);
  void writeValidatorOptions(const char* name, const KvMdValidatorOptions& options);
  void writeGraphValidatorOptions(const char* name, const KvMdGraphValidatorOptions& options);
  void writeIntersectionGraphOptions(const char* name, const KvMdIntersectionGraphOptions& options);
  void writeBodyProcessorSettings(const char* name, const KvMdBodyProcessorSettings& settings);

  // The kind's own keys, into the object the cursor stands in.
  void writeBodyContents(const KvMdBody& body);
  void writeComplexContents(const KvMdComplex& complex);
  void writeShellContents(const KvMdShell& shell);
  void writeFaceContents(const KvMdFace& face);
  void writeLoopContents(const KvMdLoop& loop);
  void writeCoedgeContents(const KvMdCoedge& coedge);
  void writeEdgeContents(const KvMdEdge& edge);
  void writeVertexContents(const KvMdVertex& vertex);

 private:
  KvJsonData::Writer& writer();

  KvJsonData::NodeCursor& cursor_;
  // Element objects open around the one being written; 0 between calls.
  int32_t nesting_ = 0;
  // Edges and vertices written in full since the outermost call began: one shared by two
  // shells is written once, so that reading it back does not empty its copairs a second time.
  // Those of the body's storage are marked by position, any other in the set.
  bool markWrittenInFull(const KvMdTopology* element);
  const KvMdBodyStorage* storage_ = nullptr;
  std::vector<bool> writtenVertices_;
  std::vector<bool> writtenEdges_;
  std::unordered_set<const KvMdTopology*> writtenElsewhere_;
};

#endif  // KV_MD_SERIALIZER_H
