// The options of the sweep that made an extruded or swept surface: draft, twist, scale and
// alignment, the transforms of the swept and path entities, and flags. The surfaces keep one and
// file it from their own filing; the modeller's sweep operations read it.
#ifndef KV_DB_SWEEP_OPTIONS_H
#define KV_DB_SWEEP_OPTIONS_H

#include <memory>

#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

class KvDbSweepOptions {
 public:
  enum AlignOption : int32_t {
    kNoAlignment = 0,
    kAlignSweepEntityToPath = 1,
    kTranslateSweepEntityToPath = 2,
    kTranslatePathToSweepEntity = 3
  };

  KvDbSweepOptions();
  KvDbSweepOptions(const KvDbSweepOptions& other);
  KvDbSweepOptions& operator=(const KvDbSweepOptions& other);
  ~KvDbSweepOptions();

  double draftAngle() const;
  void setDraftAngle(double angle);
  double startDraftDist() const;
  void setStartDraftDist(double distance);
  double endDraftDist() const;
  void setEndDraftDist(double distance);
  double twistAngle() const;
  void setTwistAngle(double angle);
  double scaleFactor() const;
  void setScaleFactor(double factor);
  double alignAngle() const;
  void setAlignAngle(double angle);
  AlignOption align() const;
  void setAlign(AlignOption option);
  int32_t miterOption() const;
  void setMiterOption(int32_t option);
  // The three flags and the point the sweep operations keep in memory; never filed.
  bool firstMemoryFlag() const;
  bool secondMemoryFlag() const;
  bool thirdMemoryFlag() const;
  KvGePoint3d memoryPoint() const;
  KvGeVector3d twistRefVec() const;
  void setTwistRefVec(const KvGeVector3d& vector);
  // Flags of groups 290 and 292 to 294, by their group code; false for any other code.
  bool flag(int32_t groupCode) const;
  void setFlag(int32_t groupCode, bool value);

  // Copies the matrix out; answers whether one was stored.
  bool sweepEntityTransform(KvGeMatrix3d& matrix) const;
  void putSweepEntityTransform(const KvGeMatrix3d& matrix);
  bool pathEntityTransform(KvGeMatrix3d& matrix) const;
  void putPathEntityTransform(const KvGeMatrix3d& matrix);

  void readDwgSweepOptions(KvDbDwgFiler& filer);
  void writeDwgSweepOptions(KvDbDwgFiler& filer) const;
  // Reads to the end of the subclass data (the extended data after them stay for the object);
  // eBadDxfSequence when a matrix's sixteen values are broken by another group.
  KvResult readDxfSweepOptions(KvDbDxfFiler& filer);
  void writeDxfSweepOptions(KvDbDxfFiler& filer) const;

 private:
  struct Record;
  std::unique_ptr<Record> record_;
};

// A matrix as the surfaces file theirs: sixteen doubles row by row (DXF: each under the code).
void kvdbReadDwgMatrix(KvDbDwgFiler& filer, KvGeMatrix3d& matrix);
void kvdbWriteDwgMatrix(KvDbDwgFiler& filer, const KvGeMatrix3d& matrix);
void kvdbWriteDxfMatrix(KvDbDxfFiler& filer, int32_t code, const KvGeMatrix3d& matrix);

// Called at a value of the code (its group read): that value and those that follow under the
// same code go into the matrix row by row from entry first on, up to the sixteenth. A value
// under another code ends the run early and is left for the caller. Answers the next entry.
int32_t kvdbReadDxfMatrixRun(KvDbDxfFiler& filer, int32_t code, KvGeMatrix3d& matrix,
                             int32_t first);

#endif  // KV_DB_SWEEP_OPTIONS_H
