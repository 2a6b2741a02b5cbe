// The data of a hatch; shared by its operations, its filing and its conversion.
#pragma once

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbEntityImpl.h"
#include "KvDbHatch.h"
#include "KvGeVector3d.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
class KvGeMatrix2d;
class KvResBuf;

class KvDbHatchImpl : public KvDbEntityImpl {
 public:
  using Loop = KvDbHatchLoop;

  static KvDbHatchImpl* of(const KvDbHatch* hatch) {
    return static_cast<KvDbHatchImpl*>(KvDbEntityImpl::of(hatch));
  }

  bool hasDerivedLoop() const;
  // A gradient read from a file is a solid fill of the predefined type; an inconsistent one is
  // repaired and reported through the filer's audit or the host.
  void fixGradientConsistency(KvDbFiler& filer);
  // The user-defined line family (doubled crosswise on request), at the hatch's angle and scale
  // about the pattern origin.
  void buildUserPattern(const KvGePoint2d& origin);
  void clearSourceIds();
  void transformBy(const KvGeMatrix3d& matrix, bool mirrorPattern);

  // The DWG record after the entity's fields.
  void readDwgData(KvDbDwgFiler& filer);
  void writeDwgData(KvDbDwgFiler& filer) const;
  // The groups of the "AcDbHatch" subclass up to the end of the subclass data; the entity's own
  // groups met on the way go to the entity.
  KvResult readDxfData(KvDbDxfFiler& filer, KvDbEntity& self);
  void writeDxfData(KvDbDxfFiler& filer) const;

  // The "ACAD" extended data that carries the hatch through files without the entity, after
  // the 1001 group; false (the hatch partly filled) when the chain is not such data.
  bool restoreFromR14HatchData(const KvResBuf* afterApplication, KvDbDatabase* database);

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Saves before 2004 keep a gradient in the round-trip xrecord of the extension dictionary;
  // loads take it back and remove the record.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  KvGeVector3d normal_{0.0, 0.0, 1.0};
  double elevation_ = 0.0;
  KvString patternName_;
  std::vector<Loop> loops_;
  double patternAngle_ = 0.0;
  double patternScale_ = 1.0;
  bool isAssociative_ = true;
  bool isSolidFill_ = false;
  uint8_t hatchObjectType_ = KvDbHatch::kPatternHatch;
  bool isPatternDouble_ = false;
  double pixelSize_ = 0.0;
  KvArray<KvGePoint2d> seedPoints_;
  int32_t hatchStyle_ = KvDbHatch::kStyleNormal;
  int32_t patternType_ = KvDbHatch::kUserPattern;
  bool gradientOneColor_ = true;
  double gradientShift_ = 0.0;
  double gradientTint_ = 0.0;
  KvString gradientName_;
  KvArray<KvCmColor> gradientColors_;
  KvArray<double> gradientValues_;
  KvArray<KvHatchPatternLine> patternLines_;
};

// Loop and edge records of the DWG form; the conversion runs them on an extended-data filer,
// which gives a spline's degree as a 16-bit value and no fit data.
void kvdbWriteHatchLoopDwg(KvDbDwgFiler& filer, const KvDbHatchLoop& loop, bool xdataForm);
void kvdbReadHatchLoopDwg(KvDbDwgFiler& filer, KvDbHatchLoop& loop, bool xdataForm);
void kvdbWriteHatchEdgeDwg(KvDbDwgFiler& filer, const KvDbHatchEdge& edge, bool xdataForm);
// eInvalidInput for an edge that cannot stand (a spline without control and fit points).
void kvdbReadHatchEdgeDwg(KvDbDwgFiler& filer, KvDbHatchEdge& edge, bool xdataForm);
void kvdbWriteHatchChainDwg(KvDbDwgFiler& filer, const KvDbHatchLoop& loop);
void kvdbReadHatchChainDwg(KvDbDwgFiler& filer, KvDbHatchLoop& loop);
// Drops a last vertex (with its bulge) equal to the first of a closed chain.
void kvdbDropClosingVertex(KvDbHatchLoop& loop);
void kvdbTransformHatchPattern(KvArray<KvHatchPatternLine>& lines, const KvGePoint2d& origin,
                               double scale, double angle);
void kvdbUntransformHatchPattern(KvArray<KvHatchPatternLine>& lines, double scale, double angle,
                                 const KvGePoint2d& origin);
