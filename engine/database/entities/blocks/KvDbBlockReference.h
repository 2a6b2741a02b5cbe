// The INSERT entity: the contents of one block placed at an insertion point with three scale
// factors, a rotation about its normal and the normal. It owns the block's attribute values,
// closed by a sequence end while there are any.
#pragma once

#include <array>
#include <memory>

#include "KvDbAuditController.h"
#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvDbEntityResolvers.h"
#include "KvDbObjectIterator.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbAttribute;
class KvDbAuditInfo;
class KvDbBlockReferenceImpl;
class KvDbSequenceEnd;

class KvDbBlockReference : public KvDbEntity, public KvDbAuditedBlockReference {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbBlockReference)

  KvDbBlockReference();

  KvDbObjectId blockRecordId() const;
  // Moves this reference from the old block record's list of references to the new one's.
  virtual void putBlockRecordId(KvDbObjectId blockRecord);
  // World coordinates.
  virtual KvGePoint3d fetchPosition() const;
  virtual void putPosition(const KvGePoint3d& position);
  std::array<double, 3> fetchScaleFactors() const;
  // Raises eInvalidInput unless 1e-15 < |f| < 1e99 for each factor, and
  // eCannotScaleNonUniformly for unequal magnitudes when the block allows only uniform scaling.
  virtual void putScaleFactors(double x, double y, double z);
  double fetchRotation() const;
  // Stored brought into [0, 2 pi).
  virtual void putRotation(double angle);
  KvGeVector3d fetchNormal() const;
  // The insertion point keeps its coordinates in the object coordinate system; a zero vector
  // raises the geometry library's invalid-input error.
  virtual void putNormal(const KvGeVector3d& normal);

  // Block coordinates to world coordinates: rotation about the normal, the normal's frame, the
  // scale factors, the insertion point, and the block's base point moved to the origin first.
  KvGeMatrix3d insertTransform() const;
  // Decomposes the matrix into normal, position, scale factors and rotation. eInvalidInput for
  // axes that are not mutually perpendicular, eCannotScaleNonUniformly for a non-uniform matrix
  // when the block allows only uniform scaling; nothing changes then.
  virtual KvResult putInsertTransform(const KvGeMatrix3d& matrix);
  // eCannotScaleNonUniformly for a matrix that is not uniformly orthogonal.
  virtual KvResult transformBy(const KvGeMatrix3d& matrix);

  // Write check, then the attribute joins the owned list. eNullObjectPointer (raised) for null;
  // the list's own errors (eIllegalEntityType for an entity of another class) pass out.
  KvDbObjectId appendAttribute(KvDbAttribute* attribute);
  // The owned attributes in order, erased ones passed over.
  KvDbObjectIteratorPtr attributeIterator() const;

  // The owned attributes' sequence end; null when there is none.
  KvSmartPtr<KvDbSequenceEnd> openSequenceEnd(KvDb::OpenMode mode) const;

  KvDbObjectId auditedBlockId() const override;

  // After a change: the sequence end while there are attributes, and the entry in the block's
  // list of references when the reference is not listed yet.
  void beforeClose() override;

  // A file filer's INSERT record is followed by its attribute records and the SEQEND record.
  void writeDxf(KvDbDxfFiler& filer) const override;
  // After the INSERT record, a file filer reads the ATTRIB records that follow and their SEQEND.
  // With a DXF loader, a record of another class ends the chain there, left for the caller (the
  // reference then has no sequence end, which its audit repairs). A record that does not start
  // where one must raises eBadDxfSequence.
  KvResult readDxf(KvDbDxfFiler& filer) override;
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDbBlockReferenceImpl* referenceImpl() const;

 protected:
  explicit KvDbBlockReference(KvDbBlockReferenceImpl* impl);
  // The DXF groups of the block record name: the name, or for an empty one a file filer raises
  // eEmptyRecordName.
  void writeDxfBlockName(KvDbDxfFiler& filer) const;
  bool hasAttributeList() const;
  // The grid groups a multiple insert adds to its Release 12 form; none for a block reference.
  virtual void writeR12GridGroups(KvDbDxfFiler& filer) const;
};

using KvDbBlockReferencePtr = KvSmartPtr<KvDbBlockReference>;

// A scale factor that a block reference can hold: 1e-15 < |f| < 1e99.
bool kvdbIsValidInsertScale(double factor);
// An angle brought into [0, 2 pi); magnitudes beyond 1e15 and values that are not finite
// become 0.
double kvdbNormalizeInsertAngle(double angle);

// The scale factors of a DWG file filer from version AC1015 on: two bits that tell (1, 1, 1),
// x = 1, x = y = z or the general case, then only the values the case needs. Other filers use
// their plain scale form.
void kvdbWriteInsertScale(KvDbDwgFiler& filer, double x, double y, double z);
std::array<double, 3> kvdbReadInsertScale(KvDbDwgFiler& filer);

// Scale, normal, position and rotation of a matrix whose axes are perpendicular; a
// left-handed matrix gives a negative x scale and a right-handed frame.
struct KvDbInsertDecomposition {
  KvGePoint3d position;
  std::array<double, 3> scale{1.0, 1.0, 1.0};
  double rotation = 0.0;
  KvGeVector3d normal{0.0, 0.0, 1.0};
};
KvDbInsertDecomposition kvdbDecomposeBlockMatrix(const KvGeMatrix3d& matrix);

// A Release 12 block name with a leading or trailing space, trimmed and reported against the
// reference when the filer carries audit information; otherwise the name unchanged.
KvString kvdbCleanR12BlockName(KvDbDxfFiler& filer, const KvString& name,
                               const KvDbBlockReference* reference);

// Gives a reference the block that a Release 12 DXF file names before it defines it, once the
// file is read; a block never defined is created empty under the name and reported.
class BlockNameDxfLoadResolver : public DxfLoadResolver {
 public:
  BlockNameDxfLoadResolver(KvDbObjectId reference, KvString name, KvDbAuditInfo* audit)
      : reference_(reference), name_(std::move(name)), audit_(audit) {}
  static std::unique_ptr<DxfLoadResolver> create(KvDbObjectId reference, const KvString& name,
                                                 KvDbAuditInfo* audit);
  void resolve(KvDbDatabase* database) override;

 private:
  KvDbObjectId reference_;
  KvString name_;
  // The loading filer's, which outlives the load's resolvers; null outside recovery and audit.
  KvDbAuditInfo* audit_;
};
