// Annotative objects saved for versions without annotation scaling: each scale's representation
// becomes a plain copy on a layer made for that scale, gathered into an anonymous block whose
// reference takes the object's place; the marks and the drawing's recompose list let a later
// read put the object back together (KvDbAnnotativeRecomposition.h).
#ifndef KV_DB_ANNOTATIVE_DECOMPOSITION_H
#define KV_DB_ANNOTATIVE_DECOMPOSITION_H

#include <cstdint>

#include "KvDbObjectContextData.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbBlockReference;
class KvDbEntity;
class KvDbObject;

inline constexpr const KvChar* kvdbDecompositionMark = u"AcadAnnotativeDecomposition";
inline constexpr const KvChar* kvdbMTextDecompositionMark = u"AcadAnnotativeMTextDecomposition";
inline constexpr const KvChar* kvdbNonAnnotativeHatchMark = u"AcadNonAnnoHatchDecomposition";
inline constexpr const KvChar* kvdbAttributeDecompositionMark =
    u"AcadAnnotativeAttributeDecomposition";
inline constexpr const KvChar* kvdbMAttdefDecompositionMark =
    u"AcadMAttdefInAnnoBlockDecomposition";
inline constexpr const KvChar* kvdbScaleInfoKey = u"ASDK_XREC_ANNO_SCALE_INFO";

// Before the object (open for write) is written as fileType (0 DWG) of version. Release 12 and
// older lose the annotative data. DWG below 2010 and DXF of 2000 to 2007 get, for an annotative
// entity with representations: with SAVEFIDELITY on and several representations, a reference
// to a new "*U" block of per-scale copies in its place (true: the object is out of the drawing
// and must not be converted further); otherwise the entity keeps its place with its current
// scale's state, and with SAVEFIDELITY on moves to its scale's layer. DXF of 2010 and later and
// DWG of 2010 and later are left as they are. An error inside the block's making takes back what
// it did and keeps the entity (false).
bool kvdbDecomposeForSave(KvDbObject* object, int32_t fileType, int32_t version);
// True when kvdbDecomposeForSave leaves every object as it is for a save of that file type and
// version, whatever the object holds (DWG and DXF of 2010 and later, DXF of Release 14 and older
// down to the first version with extended data).
bool kvdbDecompositionLeavesAsIs(int32_t fileType, int32_t version);

// A duplicate of a representation with its context, in no database, for another owner's
// manager; KvError_NotThatKindOfClass when its class makes something else.
KvDbObjectContextDataPtr kvdbDuplicateRepresentation(const KvDbObjectContextData* data);

// "<layer> @ <drawing units per paper unit>" (general form, 4 digits), with " (<number>)" after
// it for a number above 0.
KvString kvdbScaleLayerName(const KvString& layer, double factor, int32_t number);

// Moves the entity (open for write) to the layer made for the scale, made when needed as a copy
// of its layer that records the scale and the former layer and carries the decomposition mark.
// A layer of the name that is not such a layer (the drawing's own) is never renamed: numbered
// names are used instead. A scale whose factor does not count leaves the entity where it is.
void kvdbPlaceOnScaleLayer(KvDbEntity* entity, KvDbObjectId scaleId);

// Makes the representation the only one of a reference copy (open for write) and of its
// attributes; multiline attributes are marked and listed for recomposition.
void kvdbApplyRepresentationToBlockReference(KvDbBlockReference* reference,
                                             KvDbObjectContextData* data);

// The object's (open for write) extended data of the application becomes 1000 "AnnotativeData",
// 1002 "{", 1070 1, 1070 1, 1002 "}"; the application is registered in the object's database.
void kvdbWriteDecompositionMark(KvDbObject* object, const KvChar* application);

// After a read: the reference (open for write) carries the mark of a decomposed object and its
// block holds one copy per scale. The copy of each scale (the first one met) gives one
// representation, the first one the object's own state and its default; the object takes the
// reference's place on the layer the copies were made from, and the block goes. Every copy's
// scale is found before anything changes: a block with a copy whose scale is unknown, or with
// entities that are no copies, stays as it is (false).
// A copy that is a block reference comes back with its attributes, each attribute with the
// representations of its position in every copy; a proxy as first copy comes back alone, as it
// was, without representations.
bool kvdbRecomposeFromCopies(KvDbBlockReference* reference, const KvString& mark);

// After a read: the reference (open for write) carries "AcadAnnotativeAttributeDecomposition" and
// its block holds one reference per scale. A copy of the first takes the reference's place with
// the reference's extended data (less the mark), extension dictionary and representations, its
// block representation entry kept; each of its attributes takes the representations of its
// position in every nested reference. A block entity that is no reference leaves everything as it
// is (false).
bool kvdbRecomposeFromNestedReferences(KvDbBlockReference* reference);

#endif  // KV_DB_ANNOTATIVE_DECOMPOSITION_H
