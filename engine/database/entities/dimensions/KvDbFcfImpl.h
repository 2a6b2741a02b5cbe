// The data of a feature control frame.
#pragma once

#include "KvDbDimStyleRef.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvString.h"

class KvDbFcf;

class KvDbFcfImpl : public DimStyleRef<KvDbEntityImpl> {
 public:
  // Tolerances keep representations per annotation scale.
  KvDbFcfImpl() { createContextDataManager(); }
  static KvDbFcfImpl* of(const KvDbFcf* frame);

  // The style reference, then the frame's dimension-variable overrides.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Release 12 and older: the frame's explode takes its place.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  KvGePoint3d location_;
  KvString text_;
  KvGeVector3d direction_{1.0, 0.0, 0.0};
  KvGeVector3d normal_{0.0, 0.0, 1.0};
  // Carried by DWG files of Release 14 and older only; used nowhere else.
  double legacyHeight_ = 0.0;
};
