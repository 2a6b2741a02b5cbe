#ifndef KV_MD_REPLAY_BOOLEAN_H
#define KV_MD_REPLAY_BOOLEAN_H

// One boolean of two modeller bodies as a replay operator ("Boolean"): the two input bodies, the
// settings and whether the merging callbacks were installed; as output the result code, the
// result body and the tolerance the boolean ended with. The input has a full form (the settings
// object) and a short form (a few named switches the settings are built from). The documents'
// library writes and reads it (KvMdReplayCodecs.h); the library that reads bodies back installs
// the comparison of recorded results (kvmdSetReplayBooleanComparer).

#include <cstdint>
#include <memory>

#include "KvGeReplayHooks.h"
#include "KvGeTolerance.h"
#include "KvMdOptionRecords.h"

class KvMdBody;
class KvMdBooleanCallbacks;

// How two recorded results are compared: a replayed output against a reference by sampled
// distances alone, the operator's own output against a recorded one by every check (counts,
// kinds, boxes and distances).
enum class KvMdReplayBodyComparison : int32_t { kBySampling, kAllChecks };
// Compares the bodies stored under "body" in two output trees, both present, under the
// tolerance; reader errors of either tree are the comparer's to report.
using KvMdReplayBodyTreeComparer = KvReplay::Verdict (*)(KvJsonData::JNode* output,
                                                         KvJsonData::JNode* reference,
                                                         const KvGeTolerance& tolerance,
                                                         KvMdReplayBodyComparison how);
// Installs the comparer and returns the one it replaces.
KvMdReplayBodyTreeComparer kvmdSetReplayBooleanComparer(KvMdReplayBodyTreeComparer comparer);

// The short form of the input and the output record.
class KvMdReplayBooleanAux {
 public:
  // The short form's switches, with their defaults.
  struct ShortForm {
    bool mergeSameGeometries = true;
    bool breakPeriodicFaces = false;
    bool removeAllSeamEdges = false;
    bool removeAddedSeamEdges = false;
    bool splitNonManifoldEdges = false;
    bool validateInput[2] = {true, true};
    bool validateOutput = true;
    bool validateGraph = true;
    bool validateSubdivided = true;
    bool healInput[2] = {true, true};
    bool healImportedInput[2] = {false, false};
    bool markCreatedSeamEdges[2] = {false, false};
    bool reverseInput[2] = {false, false};
    // Absent options leave the validation with the defaults of its options record.
    std::unique_ptr<KvMdValidatorOptions> inputOptions[2];
    std::unique_ptr<KvMdValidatorOptions> outputOptions;
    std::unique_ptr<KvMdValidatorOptions> subdividedOptions;
    std::unique_ptr<KvMdGraphValidatorOptions> graphOptions;
  };

  KvMdReplayBooleanAux() = default;
  ~KvMdReplayBooleanAux();
  KvMdReplayBooleanAux(const KvMdReplayBooleanAux&) = delete;
  KvMdReplayBooleanAux& operator=(const KvMdReplayBooleanAux&) = delete;

  // The previous owned result body is deleted.
  void setResultBody(KvMdBody* body, bool owned);
  KvMdBody* resultBody() const { return resultBody_; }
  // The tolerance results are compared under: the short form's, in bimMode with its point
  // value raised to at least 0.0005233832795.
  KvGeTolerance comparisonTolerance() const;

  // 0 union, 1 subtraction, 2 intersection; -1 unset.
  int32_t type = -1;
  int32_t runMode = 0;
  KvGeTolerance tolerance{1e-10, 1e-6};
  bool bimMode = false;
  bool allowIncompleteSolids = false;
  bool hasOutput = false;
  int32_t code = 0;
  KvGeTolerance outputTolerance{1e-10, 1e-6};

 private:
  KvMdBody* resultBody_ = nullptr;
  bool resultOwned_ = false;
};

class KvMdReplayBoolean : public KvReplay::Operator, public KvMdReplayBooleanAux {
 public:
  KvMdReplayBoolean() = default;
  ~KvMdReplayBoolean() override;

  // Copies of the settings and of each input present; arxMerge when the callbacks are the
  // merging callbacks.
  static std::unique_ptr<KvMdReplayBoolean> create(const KvMdBooleanSettings& settings,
                                                   const KvMdBody* body1, const KvMdBody* body2,
                                                   KvMdBooleanCallbacks* callbacks);

  KvString name() const override;
  // Runs the boolean again on copies of the inputs and keeps its code, result and tolerance.
  void run() override { runBoolean(); }
  // True when the boolean succeeded.
  bool runBoolean();
  // {true, ""} with a result body, {false, "No body in result."} without.
  KvReplay::Verdict validate() override;
  // Against a reference: both without "body" is ok, one without is not ("Output %s reference
  // %s" with "missing" or "exists"); both with are compared by the installed comparer under the
  // comparison tolerance. Without a reference the base behaviour.
  KvReplay::Verdict compareOutput(KvJsonData::JNode* first,
                                  KvJsonData::JNode* second) const override;
  // The present output, written afresh, compared with the recorded one: presence as above, and
  // two bodies by every check. A run that failed has no body to read, so a missing body is a
  // verdict here rather than a reader error.
  KvReplay::Verdict checkExtra(KvJsonData::JNode* output) override;
  bool isComposite() const override { return true; }

  // The short form's meaning: the settings rebuilt from type, runMode, tolerance, bimMode,
  // allowIncompleteSolids and the switches.
  void applyShortForm(const ShortForm& form);

  // The previous owned body of the slot is deleted. Index 0 or 1.
  void setInputBody(int32_t index, KvMdBody* body, bool owned);
  KvMdBody* inputBody(int32_t index) const { return bodies_[index & 1]; }

  KvMdBooleanSettings settings;
  bool arxMerge = false;

 private:
  KvMdBody* bodies_[2] = {nullptr, nullptr};
  bool owned_[2] = {false, false};
};

#endif  // KV_MD_REPLAY_BOOLEAN_H
