// One revolution as a replay operator ("Revolution"): the profile plane, the contours, the
// axis point and vector, the two angles, the option bits handed on unchanged, and the
// tolerance; as output the body made and the code. The recording site lends its inputs and the
// body it hands to its caller; what the operator makes itself when it runs again is its own.
// Writing and reading the record come with the codec of the modeller's replay documents.
#ifndef KV_MD_REPLAY_REVOLUTION_H
#define KV_MD_REPLAY_REVOLUTION_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeReplayHooks.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeSurface;
class KvMdBody;

class KvMdReplayRevolution : public KvReplay::Operator {
 public:
  KvMdReplayRevolution() = default;
  ~KvMdReplayRevolution() override;

  // The inputs borrowed: they must outlive the operator. No body yet and code 255.
  static KvMdReplayRevolution* create(const KvGeSurface& surface,
                                      const KvArray<KvArray<KvGeCurve3d*>>& contours,
                                      const KvGePoint3d& axisPoint, const KvGeVector3d& axisVector,
                                      double startAngle, double endAngle, int32_t options,
                                      const KvGeTolerance& tolerance);

  KvString name() const override { return u"Revolution"; }
  // Revolves the held contours again (null curves left out) and keeps the new body and code.
  // KvError eNotInitializedYet without a surface, eInvalidInput for a surface that is no plane.
  void run() override;
  // A failed code: "Revolution operation failed with code %d". Otherwise the body's topology
  // validation under the tolerance, the parameter curves and face regions left unchecked:
  // "Topology validation errors found:\n" and each error's text on a line of its own.
  KvReplay::Verdict validate() override;
  // Against a reference: the two "body" entries by every check under the tolerance.
  KvReplay::Verdict compareOutput(KvJsonData::JNode* first,
                                  KvJsonData::JNode* second) const override;
  KvReplay::Verdict checkExtra(KvJsonData::JNode* output) override;

  // The body is borrowed (owned false) or taken over; the body held before is deleted when it
  // was owned.
  void setOutput(KvMdBody* body, bool owned, int32_t code);
  // The surface and the curves are taken over when owned is set; what was owned before is
  // deleted.
  void setInput(KvGeSurface* surface, bool ownsSurface,
                const KvArray<KvArray<KvGeCurve3d*>>& contours, bool ownsContours);

  const KvGeSurface* surface() const { return surface_; }
  const KvArray<KvArray<KvGeCurve3d*>>& contours() const { return contours_; }
  KvMdBody* body() const { return body_; }
  int32_t code() const { return code_; }

  KvGePoint3d axisPoint{0.0, 0.0, 0.0};
  KvGeVector3d axisVector{0.0, 0.0, 0.0};
  double startAngle = 0.0;
  double endAngle = 0.0;
  int32_t options = 0;
  KvGeTolerance tolerance{1e-10, 1e-10};

 private:
  void releaseInput();

  KvGeSurface* surface_ = nullptr;
  bool ownsSurface_ = false;
  KvArray<KvArray<KvGeCurve3d*>> contours_;
  bool ownsContours_ = false;
  KvMdBody* body_ = nullptr;
  bool ownsBody_ = false;
  int32_t code_ = 255;
};

#endif  // KV_MD_REPLAY_REVOLUTION_H
