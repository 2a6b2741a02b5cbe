#ifndef KV_MD_REPLAY2_INTERSECTION_GRAPH_H
#define KV_MD_REPLAY2_INTERSECTION_GRAPH_H

// One build of an intersection graph as a replay operator ("IntersectionGraph"): the two sides'
// topologies, the bodies they belong to and the tolerance as input, the built graph as output.
// The pair form ("IntersectTopoPair") records one topology pair: each topology copied into a body
// of its own, and what the graph held for the pair before as the inherited graph to start from.
// The documents' library writes and reads it (KvMdReplayCodecs.h) and keeps, between the input
// and the output section, the tables of the objects each section wrote or read, so that the
// output's graph can link to topologies of the input's bodies.

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGeReplayHooks.h"
#include "KvGeTolerance.h"
#include "KvString.h"

class KvMdBody;
class KvMdIntersectionGraph;
class KvMdTopology;
class KvMdReplay2IntersectionGraph;

namespace KvJsonData {
class LinkTable;
}  // namespace KvJsonData

// What the documents' library adds to a section for a viewer (output false: the input section);
// returns the new node.
using KvMdReplayIntersectionGraphExtras =
    KvJsonData::JNode* (*)(const KvMdReplay2IntersectionGraph& op, KvJsonData::JFile& file,
                           KvJsonData::JNode* node, bool output);
// Installs the writer of the extras and returns the one it replaces.
KvMdReplayIntersectionGraphExtras kvmdSetReplayIntersectionGraphExtras(
    KvMdReplayIntersectionGraphExtras writer);

class KvMdReplay2IntersectionGraph : public KvReplay::Operator {
 public:
  KvMdReplay2IntersectionGraph() = default;
  ~KvMdReplay2IntersectionGraph() override;

  // The bodies are those of the side-0 topologies and then of the side-1 topologies, borrowed;
  // KvError eInvalidInput "Topologies from too many solids" for more than two. The arrays are
  // shared with the caller's.
  static std::unique_ptr<KvMdReplay2IntersectionGraph> create(const KvArray<KvMdTopology*>& topos1,
                                                              const KvArray<KvMdTopology*>& topos2,
                                                              const KvGeTolerance& tolerance);

  KvString name() const override;
  // Builds the graph again from the input into a new result graph. With an inherited graph the
  // topologies are marked one by one, so the builder records nothing of its own.
  void run() override;
  KvJsonData::JNode* writeInputExtras(KvJsonData::JFile& file,
                                      KvJsonData::JNode* node) const override;
  KvJsonData::JNode* writeOutputExtras(KvJsonData::JFile& file,
                                       KvJsonData::JNode* node) const override;

  // Owned ones are deleted when replaced and with the operator.
  void setBody(int32_t side, KvMdBody* body, bool owned);
  void setInherited(KvMdIntersectionGraph* graph, bool owned);
  void setGraph(KvMdIntersectionGraph* graph, bool owned);
  void setGraph(std::unique_ptr<KvMdIntersectionGraph> graph);
  KvMdBody* body(int32_t side) const { return side == 0 ? body1_ : body2_; }
  KvMdIntersectionGraph* inherited() const { return inherited_; }
  KvMdIntersectionGraph* graph() const { return graph_; }

  KvGeTolerance tolerance{1e-10, 1e-10};
  KvArray<KvMdTopology*> topos1;
  KvArray<KvMdTopology*> topos2;
  KvString comment;

  // The documents' library keeps here what the input section wrote (writerTable) or read
  // (readerTable) for the output section; it alone knows the tables' class.
  mutable std::shared_ptr<KvJsonData::LinkTable> writerTable;
  mutable std::shared_ptr<KvJsonData::LinkTable> readerTable;

 private:
  KvMdBody* body1_ = nullptr;
  bool ownsBody1_ = false;
  KvMdBody* body2_ = nullptr;
  bool ownsBody2_ = false;
  KvMdIntersectionGraph* inherited_ = nullptr;
  bool ownsInherited_ = false;
  KvMdIntersectionGraph* graph_ = nullptr;
  bool ownsGraph_ = false;
};

#endif  // KV_MD_REPLAY2_INTERSECTION_GRAPH_H
