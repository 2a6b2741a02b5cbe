// The recording of one build of the modeller's B-rep builder, operator "MdBrepBuilder": the
// builder input as the common builder operator records it, the tolerance, and as output a copy
// of the built body with the build's code. Writing the output comes with the codec of the
// modeller's replay documents; an output is never read back.
#ifndef KV_MD_REPLAY_BB_H
#define KV_MD_REPLAY_BB_H

#include <cstdint>
#include <memory>

#include "KvBrepBuilderBaseReplay.h"
#include "KvGeTolerance.h"

class KvMdBody;

class KvMdReplayBB : public KvBrepBuilderBaseReplay {
 public:
  KvMdReplayBB();
  ~KvMdReplayBB() override;

  // The builder's input recorded now, with the tolerance; no body yet and code 255.
  static KvMdReplayBB* create(const KvBrepBuilderBase& builder, const KvGeTolerance& tol);

  KvString name() const override { return u"MdBrepBuilder"; }
  // "code", and "body" when the build succeeded with a body: the codec's.
  KvJsonData::JNode* writeOutput(KvJsonData::JFile& file, bool asReference) const override;
  // Feeds the recording into a fresh modeller builder without attribute setter and builds.
  // Every failure becomes the code: a KvError's own, 5 for any other exception.
  void run() override;
  // A failed code: "Brep builder failed with code %d"; no body: "Brep is null"; otherwise the
  // body's topology validation under the tolerance, parameter curves unchecked and a loop of
  // one edge collapsed to a point (an apex) admitted.
  KvReplay::Verdict validate() override;

  // Takes the body over (null for none); the body held before is deleted.
  void setOutput(KvMdBody* body, int32_t code);
  void setTolerance(const KvGeTolerance& tol) { tolerance_ = tol; }

  const KvGeTolerance& tolerance() const { return tolerance_; }
  const KvMdBody* body() const { return body_.get(); }
  int32_t code() const { return code_; }

 private:
  KvGeTolerance tolerance_{1e-10, 1e-10};
  std::unique_ptr<KvMdBody> body_;
  int32_t code_ = 255;
};

#endif  // KV_MD_REPLAY_BB_H
