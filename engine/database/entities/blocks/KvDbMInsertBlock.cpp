#include "KvDbMInsertBlock.h"

#include <cmath>

#include "KvAuditInfo.h"
#include "KvDb2dEntityImpl.h"
#include "KvDbBlockReferenceImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbMessageText.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"

namespace {

constexpr int32_t kMsgRowCount = 766;
constexpr int32_t kMsgColumnCount = 767;
constexpr int32_t kMsgNotPositive = 536;
constexpr int32_t kMsgSetTo = 552;

class KvDbMInsertBlockImpl : public KvDbBlockReferenceImpl {
 public:
  void putRowCount(int16_t rows) override { rows_ = rows; }
  void putColumnCount(int16_t columns) override { columns_ = columns; }
  void putRowSpacing(double spacing) override { rowSpacing_ = spacing; }
  void putColumnSpacing(double spacing) override { columnSpacing_ = spacing; }

  void audit(KvDbObject* self, KvAuditInfo& info) override {
    KvDbBlockReferenceImpl::audit(self, info);
    const bool fixing = info.isFixing();
    int32_t found = 0;
    auto check = [&](int16_t& count, int32_t message) {
      if (count >= 1) return;
      ++found;
      info.printErrorText(kvdbObjectDescription(self), kvdbMessageText(self, message, int(count)),
                          kvdbMessageText(self, kMsgNotPositive),
                          kvdbMessageText(self, kMsgSetTo, 1));
      if (fixing) count = 1;
    };
    check(rows_, kMsgRowCount);
    check(columns_, kMsgColumnCount);
    if (found == 0) return;
    info.addErrorsFound(found);
    if (fixing) info.addErrorsFixed(found);
  }

  // The block reference's copy, whose spacings then follow the matrix as the transform's do.
  KvResult transformedCopyBody(const KvDbBlockReference* reference, const KvGeMatrix3d& matrix,
                               KvSmartPtr<KvDbEntity>& copy) const override;

  double rowSpacing_ = 0.0;
  double columnSpacing_ = 0.0;
  int16_t rows_ = 0;
  int16_t columns_ = 0;
};

KvDbMInsertBlockImpl* gridOf(const KvDbMInsertBlock* insert) {
  return static_cast<KvDbMInsertBlockImpl*>(insert->referenceImpl());
}

// The largest axis scale of the matrix scales both spacings; a mirror also turns the columns.
void transformSpacings(KvDbMInsertBlockImpl& grid, const KvGeMatrix3d& matrix) {
  const double s = matrix.largestAxisScale();
  grid.rowSpacing_ *= s;
  grid.columnSpacing_ *= s;
  if (matrix.determinant3x3() < 0.0) grid.columnSpacing_ = -grid.columnSpacing_;
}

KvResult KvDbMInsertBlockImpl::transformedCopyBody(const KvDbBlockReference* reference,
                                                   const KvGeMatrix3d& matrix,
                                                   KvSmartPtr<KvDbEntity>& copy) const {
  const KvResult result = KvDbBlockReferenceImpl::transformedCopyBody(reference, matrix, copy);
  if (result != eOk) return result;
  const KvSmartPtr<KvDbMInsertBlock> grid = KvDbMInsertBlock::cast(copy.get());
  if (!grid) {
    copy = nullptr;
    kvThrowError(eNotThatKindOfClass);
  }
  transformSpacings(*gridOf(grid.get()), matrix);
  return eOk;
}

KvDbObjectId findBlock(KvDbDatabase* database, const KvString& name) {
  if (!database || name.isEmpty()) return KvDbObjectId();
  const KvSmartPtr<KvDbObject> table = database->blockTableId().open();
  const KvSmartPtr<KvDbSymbolTable> blocks = KvDbSymbolTable::cast(table.get());
  return blocks ? blocks->fetchRecordId(name) : KvDbObjectId();
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(KvDbMInsertBlock, KvDbBuiltinType::kMInsertBlock,
                                  KvDbBlockReference, nullptr)

KvDbMInsertBlock::KvDbMInsertBlock() : KvDbBlockReference(new KvDbMInsertBlockImpl()) {}

int16_t KvDbMInsertBlock::fetchRowCount() const {
  requireOpenForRead();
  return gridOf(this)->rows_;
}
void KvDbMInsertBlock::putRowCount(int16_t rows) {
  requireOpenForWrite();
  gridOf(this)->rows_ = rows;
}
int16_t KvDbMInsertBlock::fetchColumnCount() const {
  requireOpenForRead();
  return gridOf(this)->columns_;
}
void KvDbMInsertBlock::putColumnCount(int16_t columns) {
  requireOpenForWrite();
  gridOf(this)->columns_ = columns;
}
double KvDbMInsertBlock::fetchRowSpacing() const {
  requireOpenForRead();
  return gridOf(this)->rowSpacing_;
}
void KvDbMInsertBlock::putRowSpacing(double spacing) {
  requireOpenForWrite();
  gridOf(this)->rowSpacing_ = spacing;
}
double KvDbMInsertBlock::fetchColumnSpacing() const {
  requireOpenForRead();
  return gridOf(this)->columnSpacing_;
}
void KvDbMInsertBlock::putColumnSpacing(double spacing) {
  requireOpenForWrite();
  gridOf(this)->columnSpacing_ = spacing;
}

KvResult KvDbMInsertBlock::transformBy(const KvGeMatrix3d& matrix) {
  const KvResult result = KvDbBlockReference::transformBy(matrix);
  if (result != eOk) return result;
  transformSpacings(*gridOf(this), matrix);
  return eOk;
}

KvResult KvDbMInsertBlock::explodeToBlock(KvDbBlockTableRecord*, KvArray<KvDbObjectId>*) const {
  return eCannotExplodeEntity;
}

KvResult KvDbMInsertBlock::explodeDefault(KvArray<KvDbObjectPtr>&) const { return eNotApplicable; }

void KvDbMInsertBlock::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbBlockReference::writeDwgFields(filer);
  const KvDbMInsertBlockImpl* impl = gridOf(this);
  filer.writeInt16(impl->columns_);
  filer.writeInt16(impl->rows_);
  filer.writeDouble(impl->columnSpacing_);
  filer.writeDouble(impl->rowSpacing_);
}

void KvDbMInsertBlock::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbBlockReference::readDwgFields(filer);
  KvDbMInsertBlockImpl* impl = gridOf(this);
  impl->columns_ = filer.readInt16();
  impl->rows_ = filer.readInt16();
  impl->columnSpacing_ = filer.readDouble();
  impl->rowSpacing_ = filer.readDouble();
}

void KvDbMInsertBlock::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbMInsertBlockImpl* impl = gridOf(this);
  filer.writeSubclassMarker(KvString(u"AcDbMInsertBlock"));
  if (hasAttributeList()) filer.writeInt16(66, 1);
  writeDxfBlockName(filer);
  filer.writePoint3d(10, kvdbWcsToOcs(impl->position_, impl->normal_));
  filer.writeDoubleIfNotDefault(41, impl->scale_[0], 1.0);
  filer.writeDoubleIfNotDefault(42, impl->scale_[1], 1.0);
  if (filer.dwgVersion() < KvDb::kDwgAC1010) {
    filer.writeAngleIfNotDefault(50, impl->rotation_, 0.0);
    filer.writeDoubleIfNotDefault(43, impl->scale_[2], 1.0);
  } else {
    filer.writeDoubleIfNotDefault(43, impl->scale_[2], 1.0);
    filer.writeAngleIfNotDefault(50, impl->rotation_, 0.0);
  }
  filer.writeInt16(70, impl->columns_);
  filer.writeInt16(71, impl->rows_);
  filer.writeDoubleIfNotDefault(44, impl->columnSpacing_, 0.0);
  filer.writeDoubleIfNotDefault(45, impl->rowSpacing_, 0.0);
  if (filer.includesDefaults() || !kvdbIsDefaultNormal(impl->normal_))
    filer.writeVector3d(210, impl->normal_);
}

// Reads like the block reference's reader: out-of-range scale factors are repaired and the
// rotation normalised, so that both classes load the same INSERT values alike.
KvResult KvDbMInsertBlock::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbMInsertBlock"))) return eOk;
  KvDbMInsertBlockImpl* impl = gridOf(this);
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 2: {
        KvString name;
        filer.readString(name);
        impl->putBlockRecordId(findBlock(impl->database_, name));
        break;
      }
      case 10:
        filer.readPoint3d(impl->position_);
        break;
      case 41:
      case 42:
      case 43:
        impl->scale_[code - 41] = filer.readDouble();
        break;
      case 50:
        impl->rotation_ = filer.readAngle();
        break;
      case 44:
        impl->columnSpacing_ = filer.readDouble();
        break;
      case 45:
        impl->rowSpacing_ = filer.readDouble();
        break;
      case 70:
        impl->columns_ = filer.readInt16();
        break;
      case 71:
        impl->rows_ = filer.readInt16();
        break;
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        impl->normal_ = kvdbValidateNormalOf(normal, filer, impl->id_);
        break;
      }
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  // The same repairs as the block reference's reader: a multiple insert read from a file is no
  // less a reference that its drawing and transforms rely on.
  impl->repairScaleFactors(this, filer.auditInfo());
  impl->rotation_ = kvdbNormalizeInsertAngle(impl->rotation_);
  impl->position_ = kvdbOcsToWcs(impl->position_, impl->normal_);
  return eOk;
}

// A Release 12 file holds the grid in these groups, which its reader takes back: left out, a
// multiple insert saved as Release 12 DXF would come back as one cell.
void KvDbMInsertBlock::writeR12GridGroups(KvDbDxfFiler& filer) const {
  const KvDbMInsertBlockImpl* impl = gridOf(this);
  filer.writeInt16(70, impl->columns_);
  filer.writeInt16(71, impl->rows_);
  filer.writeDoubleIfNotDefault(44, impl->columnSpacing_, 0.0);
  filer.writeDoubleIfNotDefault(45, impl->rowSpacing_, 0.0);
}
