// The INSERT entity: the contents of one block placed at an insertion point with three scale
// factors, a rotation about its normal and the normal. It owns the block's attribute values,
// closed by a sequence end while there are any.
#ifndef KV_DB_BLOCK_REFERENCE_H
#define KV_DB_BLOCK_REFERENCE_H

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
class KvDbBlockTableRecord;
class KvDbIdMapping;
class KvDbAuditInfo;
class KvDbBlockReferenceImpl;
class KvDbSequenceEnd;
class KvGiViewport;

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
  // The entity's transform body: transformBy.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // A new reference placed by the matrix, with its attributes and annotation-scale
  // representations moved along: eInvalidInput for axes that are not perpendicular,
  // eCannotScaleNonUniformly for any other matrix that is not uniformly orthogonal.
  KvResult copyTransformed(const KvGeMatrix3d& matrix,
                           KvSmartPtr<KvDbEntity>& copy) const override;

  // The block's extents placed by the insertion matrix, with the visible attributes';
  // eInvalidExtents when neither has any. An external reference whose file is not found
  // answers what its drawing covers.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;
  // Adds the extents of the exploded pieces, each taken through the matrix (nested references
  // measured the same way); eInvalidExtents when nothing was added. A block met again inside
  // itself adds nothing.
  KvResult explodedExtents(KvGeExtents3d& extents, const KvGeMatrix3d& matrix) const;

  // The insertion matrix; eOk.
  KvResult compoundTransformDefault(KvGeMatrix3d& matrix) const override;
  // Parts of what the reference inserts: the first of the nested ids answers, which must be
  // given (eInvalidInput without a list; an empty one raises eInvalidIndex; a null first id
  // gives eNullObjectId) and must not be a block reference itself (eInvalidInput).
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view,
                                      KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  // The last entity of the path answers; a block reference only for itself as a whole (type 0),
  // with the path's index as its marker, else eIllegalEntityType. eInvalidInput for a path
  // without ids, eNullObjectId for a null last id.
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;

  // Explode. Loose entities (pieces not in a database) placed by the reference;
  // eCannotExplodeEntity when the block is not explodable.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // Release 12 has no spatial filters: a clipped reference saves as the block of what its clip
  // leaves of it (its clipped explode, each piece of a kind Release 12 lacks exploded for it).
  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;
  // The block's entities deep-cloned into the target and brought into place by the insertion
  // matrix: in place where they take it, as transformed copies or exploded pieces where they do
  // not, and what still resists untransformed inside a new anonymous "*E" block inserted with
  // the matrix. The whole clone is one transaction of the target's database, bracketed by the
  // deep-clone events. eCannotExplodeEntity when the block is not explodable or nothing could be
  // placed (rolled back). New ids go to ids when given.
  KvResult explodeToBlock(KvDbBlockTableRecord* block,
                          KvArray<KvDbObjectId>* ids = nullptr) const override;
  // Into the block record owning the reference: eNotInDatabase without id, eNotApplicable for
  // scale factors of unequal magnitude, eInvalidOwnerObject when the owner is no block record.
  virtual KvResult explodeToOwnerSpace();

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
  // The object taking this reference's id takes its place in the block's list of references
  // when it is a reference to the same block; otherwise the id leaves that list, and a
  // reference to another block is listed there when it closes.
  void handOverHook(KvDbObject* newObject) override;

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
  // The entity's traits with 0x4, 0x2000 for an external reference's block and 0x20 when there
  // are attributes.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  // False, drawing nothing, for an annotative reference outside extents passes: it is drawn
  // per viewport.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;

  explicit KvDbBlockReference(KvDbBlockReferenceImpl* impl);
  // The DXF groups of the block record name: the name, or for an empty one a file filer raises
  // eEmptyRecordName.
  void writeDxfBlockName(KvDbDxfFiler& filer) const;
  bool hasAttributeList() const;
  // The grid groups a multiple insert adds to its Release 12 form; none for a block reference.
  virtual void writeR12GridGroups(KvDbDxfFiler& filer) const;
};

using KvDbBlockReferencePtr = KvSmartPtr<KvDbBlockReference>;

// The turn that makes a block with paper orientation face the paper: in the viewport's view, or
// about the world z axis without one; the identity when the block's x axis points along z.
KvGeMatrix3d kvdbPaperOrientationMatrix(const KvGiViewport* viewport,
                                        const KvGeMatrix3d& insertion);

// Places cloned entities (their ids in order, held as ids) into the target block under the
// matrix (see KvDbBlockReference::explodeToBlock); ids of what was appended go to placedIds, a
// clone replaced by a copy is mapped to the copy in the map when given, and erased. The nested
// copy route of block references needs their normals parallel to normal when given. True when
// anything was placed.
bool kvdbCloneEntitiesTransformed(const KvArray<KvDbObjectId>& clones,
                                  KvDbBlockTableRecord* target, const KvGeMatrix3d& matrix,
                                  KvArray<KvDbObjectId>* placedIds, KvDbIdMapping* map,
                                  const KvGeVector3d* normal);
// In place when the matrix is uniformly orthogonal and keeps handedness (a block reference of
// exactly the block-reference class takes a mirror too), else as a transformed copy. holder
// receives the entity that took the matrix, null on failure.
KvResult kvdbTransformOrCopyEntity(KvDbEntity* entity, const KvGeMatrix3d& matrix,
                                   KvSmartPtr<KvDbEntity>& holder);
// Explodes and takes every piece through kvdbTransformOrCopyEntity; false (pieces emptied) when
// there are none or one fails.
bool kvdbExplodeAndTransform(KvDbEntity* entity, const KvGeMatrix3d& matrix,
                             KvArray<KvSmartPtr<KvDbEntity>>& pieces);
void kvdbAddEntitiesToBlock(KvDbBlockTableRecord* block,
                            const KvArray<KvSmartPtr<KvDbEntity>>& entities,
                            KvArray<KvDbObjectId>* ids);
// The source's extended data onto pieces 2 to n (piece 1 takes the source's identity).
void kvdbCopyXDataToPieces(const KvArray<KvSmartPtr<KvDbEntity>>& pieces,
                           const KvDbEntity* source);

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

#endif  // KV_DB_BLOCK_REFERENCE_H
