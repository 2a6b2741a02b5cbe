#ifndef KV_MD_REPLAY_BODY_REFINER_H
#define KV_MD_REPLAY_BODY_REFINER_H

// One run of the body refiner as a replay operator ("BodyRefiner"): the body with the edges and
// vertices to refine and the refiner's four tolerances as input, the refined body with the
// counterparts of those elements, the tolerance each reached and the ones that failed as
// output. Both bodies are deep copies that keep the elements' ids, by which elements of the two
// sides are matched. The documents' library writes and reads it (KvMdReplayCodecs.h).

#include <cstdint>

#include "KvArray.h"
#include "KvGeReplayHooks.h"

class KvMdBody;
class KvMdBodyRefiner;
class KvMdEdge;
class KvMdTopology;
class KvMdVertex;

class KvMdReplayBodyRefiner;

// What the documents' library adds around the operator's sections for a viewer (output false:
// the input section); returns the node.
using KvMdReplayBodyRefinerExtras = KvJsonData::JNode* (*)(const KvMdReplayBodyRefiner& op,
                                                           KvJsonData::JFile& file,
                                                           KvJsonData::JNode* node, bool output);
// Installs the writer of the extras and returns the one it replaces.
KvMdReplayBodyRefinerExtras kvmdSetReplayBodyRefinerExtras(KvMdReplayBodyRefinerExtras writer);

class KvMdReplayBodyRefiner : public KvReplay::Operator {
 public:
  KvMdReplayBodyRefiner() = default;
  ~KvMdReplayBodyRefiner() override;

  KvString name() const override;
  // Refines a copy of the input body with the recorded settings and records its output.
  void run() override;
  // Through the installed writer; the node itself without one.
  KvJsonData::JNode* writeInputExtras(KvJsonData::JFile& file,
                                      KvJsonData::JNode* node) const override;
  KvJsonData::JNode* writeOutputExtras(KvJsonData::JFile& file,
                                       KvJsonData::JNode* node) const override;

  // The refiner's settings as recorded: analyzeTol its tolerance, refineTol its maximum
  // deviation (dontRefine when that is not set), dontCareTol and maxTol its fine and coarse
  // tolerances.
  void recordSettings(const KvMdBodyRefiner& refiner);
  // A copy of the body, and per listed edge, then per listed vertex, the copy's element of the
  // same id; output picks the side.
  void recordState(bool output, const KvMdBody& body, const KvArray<KvMdEdge*>& edges,
                   const KvArray<KvMdVertex*>& vertices);
  // The reached tolerance of every output element and those whose check failed.
  void recordFailures(const KvMdBodyRefiner& refiner, const KvMdBody& refined);

  // Owned bodies are deleted, borrowed ones left alone.
  void setInputBody(KvMdBody* body, bool owned);
  void setOutputBody(KvMdBody* body, bool owned);
  KvMdBody* inputBody() const { return inputBody_; }
  KvMdBody* outputBody() const { return outputBody_; }

  double analyzeTol = 1e-10;
  double refineTol = 1e-10;
  double dontCareTol = -1.0;
  double maxTol = -1.0;
  bool dontRefine = false;
  KvArray<KvMdTopology*> inputTopos;
  KvArray<KvMdTopology*> outputTopos;
  KvArray<double> tolerances;
  KvArray<KvMdTopology*> failedTopos;

 private:
  KvMdBody* inputBody_ = nullptr;
  bool ownsInput_ = false;
  KvMdBody* outputBody_ = nullptr;
  bool ownsOutput_ = false;
};

#endif  // KV_MD_REPLAY_BODY_REFINER_H
