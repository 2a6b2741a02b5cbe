#ifndef KV_MD_REPLAY_SCULPT_H
#define KV_MD_REPLAY_SCULPT_H

// One sculpt as a replay operator ("Sculpt"): copies of the input bodies, the tolerance and the
// two flags; as output the number of inputs, the steps completed, the result body and the code.
// The recording site hands the operator the body it gives its caller, borrowed; what the
// operator makes itself when it runs again is its own. Writing and reading the record come with
// the codec of the modeller's replay documents.

#include <cstdint>

#include "KvArray.h"
#include "KvGeReplayHooks.h"
#include "KvGeTolerance.h"

class KvMdBody;
class KvMdSculptImpl;

class KvMdReplaySculpt : public KvReplay::Operator {
 public:
  KvMdReplaySculpt() = default;
  ~KvMdReplaySculpt() override;

  // Deep copies of the sculpt's inputs (owned) and the tolerance; no result, code 0.
  static KvMdReplaySculpt* create(const KvMdSculptImpl& sculpt, const KvGeTolerance& tolerance);

  KvString name() const override { return u"Sculpt"; }
  bool isComposite() const override { return true; }
  // Sculpts copies of the held bodies again (each a solid input when its body type is 1, a
  // sheet otherwise), keeping total, progress, code and, on success, the new body (owned).
  void run() override;
  // No result: "No body in result"; a result that is no solid: "Wrong body type".
  KvReplay::Verdict validate() override;
  // Against a reference: the two "resBody" entries by sampled distances under the tolerance.
  KvReplay::Verdict compareOutput(KvJsonData::JNode* first,
                                  KvJsonData::JNode* second) const override;
  // The present "resBody" against the recorded one by every check.
  KvReplay::Verdict checkExtra(KvJsonData::JNode* output) override;

  // The bodies are taken over when owned is set; the bodies owned before are deleted.
  void setBodies(const KvArray<KvMdBody*>& bodies, bool owned);
  // The body is borrowed (owned false) or taken over; the body held before is deleted when it
  // was owned.
  void setOutput(KvMdBody* body, bool owned, int32_t code, int32_t steps);

  const KvArray<KvMdBody*>& bodies() const { return bodies_; }
  KvMdBody* resultBody() const { return result_; }
  int32_t code() const { return code_; }

  bool dbMode = false;
  // The sculpt's validation switch: recorded and written only, not used by run.
  bool validateFlag = false;
  KvGeTolerance tolerance{1e-10, 1e-10};
  int32_t total = 0;
  int32_t progress = 0;

 private:
  void releaseBodies();

  KvArray<KvMdBody*> bodies_;
  bool ownsBodies_ = false;
  KvMdBody* result_ = nullptr;
  bool ownsResult_ = false;
  int32_t code_ = 0;
};

#endif  // KV_MD_REPLAY_SCULPT_H
