// The MINSERT entity: a block reference that repeats its block in a grid of rows and columns.
#ifndef KV_DB_MINSERT_BLOCK_H
#define KV_DB_MINSERT_BLOCK_H

#include "KvDbBlockReference.h"

class KvDbMInsertBlock : public KvDbBlockReference {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbMInsertBlock)

  KvDbMInsertBlock();

  // Counts below 1 count as 1 when drawing; the audit repairs them.
  int16_t fetchRowCount() const;
  void putRowCount(int16_t rows);
  int16_t fetchColumnCount() const;
  void putColumnCount(int16_t columns);
  // Along the block's y and x axes, in drawing units.
  double fetchRowSpacing() const;
  void putRowSpacing(double spacing);
  double fetchColumnSpacing() const;
  void putColumnSpacing(double spacing);

  // The block reference's transform; the spacings follow the largest axis scale, and a mirror
  // negates the column spacing.
  KvResult transformBy(const KvGeMatrix3d& matrix) override;

  // A grid is not taken apart: eCannotExplodeEntity into a block (and so into the owner's
  // space), eNotApplicable for loose entities.
  KvResult explodeToBlock(KvDbBlockTableRecord* block,
                          KvArray<KvDbObjectId>* ids = nullptr) const override;
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  // The block once in every cell of the grid (KvDbMInsertBlockDrawing.cpp), then the attributes
  // in every cell; complete without viewport drawing.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // Release 12 readers take 70, 71, 44 and 45 into the grid: writing them keeps it.
  void writeR12GridGroups(KvDbDxfFiler& filer) const override;
};

using KvDbMInsertBlockPtr = KvSmartPtr<KvDbMInsertBlock>;

#endif  // KV_DB_MINSERT_BLOCK_H
