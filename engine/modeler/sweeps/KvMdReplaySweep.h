// One sweep of contours along a path as a replay operator ("Sweep"): the profile surface, the
// contours, the path, every sweep option with its tolerance and the sampling counts of the
// accuracy check; as output the code, the body made and the isolines the accuracy check found.
// The recording site lends its inputs and the body it hands to its caller; what the operator
// reads or makes itself is its own. Writing and reading the record come with the codec of the
// modeller's replay documents, which also installs the writer of the input's display extras.
#ifndef KV_MD_REPLAY_SWEEP_H
#define KV_MD_REPLAY_SWEEP_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGeReplayHooks.h"
#include "KvMdOptionRecords.h"

class KvGeCurve3d;
class KvGeSurface;
class KvMdBody;
class KvMdReplaySweep;
class KvMdSweep;

// Writes the extras of an input node and returns the node they went into.
using KvMdReplaySweepExtras = KvJsonData::JNode* (*)(const KvMdReplaySweep& op,
                                                     KvJsonData::JFile& file,
                                                     KvJsonData::JNode* node);
// Installs the writer of the extras and returns the one it replaces.
KvMdReplaySweepExtras kvmdSetReplaySweepExtras(KvMdReplaySweepExtras writer);

class KvMdReplaySweep : public KvReplay::Operator {
 public:
  KvMdReplaySweep();
  ~KvMdReplaySweep() override;

  // The surface and the curves borrowed (they must outlive the operator), the settings copied
  // whole; validSurfClosed false, no body yet and code 255.
  static KvMdReplaySweep* create(const KvGeSurface& surface,
                                 const KvArray<KvArray<KvGeCurve3d*>>& contours,
                                 const KvArray<KvGeCurve3d*>& path,
                                 const KvMdSweepSettings& settings, int32_t nSlice, int32_t nPoint);

  KvString name() const override { return u"Sweep"; }
  // KvError eNotInitializedYet without a surface, eIllegalEntityType for a null contour or path
  // curve; the sweep's own input errors propagate. Sweeps the record again with a sweep object
  // of its own, kept for validate, and takes over the body it makes; the isolines are emptied.
  // True when the code is 0.
  void run() override;
  // A failed code: "Sweep operation failed with code %d". Otherwise the body's topology
  // validation under the settings' tolerance, a solid expected when createSolid is set, else a
  // sheet; errors fail the verdict with "Topology validation errors found:\n" and each error's
  // text on a line of its own. After run, the accuracy check of that sweep with nSlice samples
  // (none below two), nPoint comparison samples and validSurfClosed: its messages fail the
  // verdict under "  Sweep operation target accuracy not reached:\n", and the isolines it
  // finds become the operator's. A record that was never swept again also fails, with
  // "  Sweep operation failed, not created sweeping.\n" appended: nothing proved its accuracy.
  KvReplay::Verdict validate() override;
  // Against a reference: the two "body" entries by every check under the settings' tolerance.
  KvReplay::Verdict compareOutput(KvJsonData::JNode* first,
                                  KvJsonData::JNode* second) const override;
  KvReplay::Verdict checkExtra(KvJsonData::JNode* output) override;
  // "_surfprops" {"visible": false} right after "surface".
  KvJsonData::JNode* writeInputExtras(KvJsonData::JFile& file,
                                      KvJsonData::JNode* node) const override;

  // The surface and the curves are taken over when owned is set; what was owned before is
  // deleted.
  void setInput(KvGeSurface* surface, bool ownsSurface,
                const KvArray<KvArray<KvGeCurve3d*>>& contours, bool ownsContours);
  void setPath(const KvArray<KvGeCurve3d*>& path, bool owned);
  // The settings' reference surface becomes the given one (owned); the surface owned before is
  // deleted.
  void setOwnedRefSurface(KvGeSurface* surface);
  // The body is borrowed (owned false) or taken over; the body held before is deleted when it
  // was owned.
  void setOutput(KvMdBody* body, bool owned, int32_t code);
  // The curves are taken over; the isolines owned before are deleted.
  void setIsolines(const KvArray<KvGeCurve3d*>& isolines);
  // The sweep made by the last run; null before a run, and once the inputs or the body it
  // refers to have been replaced.
  const KvMdSweep* sweep() const { return sweep_.get(); }

  const KvGeSurface* surface() const { return surface_; }
  const KvArray<KvArray<KvGeCurve3d*>>& contours() const { return contours_; }
  const KvArray<KvGeCurve3d*>& path() const { return path_; }
  const KvArray<KvGeCurve3d*>& isolines() const { return isolines_; }
  KvMdBody* body() const { return body_; }
  bool ownsBody() const { return ownsBody_; }
  int32_t code() const { return code_; }

  KvMdSweepSettings settings{KvGeTolerance{0.0, 0.0}};
  bool validSurfClosed = false;
  int32_t nSlice = 0;
  int32_t nPoint = 0;

 private:
  void releaseInput();
  void releasePath();
  void dropSweep();
  // The held sweep's accuracy check, its findings added to the verdict.
  void checkAccuracy(bool& ok, KvString& message);

  KvGeSurface* surface_ = nullptr;
  bool ownsSurface_ = false;
  KvArray<KvArray<KvGeCurve3d*>> contours_;
  bool ownsContours_ = false;
  KvArray<KvGeCurve3d*> path_;
  bool ownsPath_ = false;
  KvGeSurface* refSurface_ = nullptr;
  KvArray<KvGeCurve3d*> isolines_;
  KvMdBody* body_ = nullptr;
  bool ownsBody_ = false;
  int32_t code_ = 255;
  // Refers to the input curves and to the faces of the body it made: it goes before either.
  std::unique_ptr<KvMdSweep> sweep_;
};

#endif  // KV_MD_REPLAY_SWEEP_H
