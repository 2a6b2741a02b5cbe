// The drawing's scale list and the upkeep that keeps the annotation scale collections in step
// with it: the default scales, the fill after a drawing is read, and the naming of scales cloned
// into a drawing.
#ifndef KV_DB_SCALE_LIST_H
#define KV_DB_SCALE_LIST_H

#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbAuditInfo;
class KvDbDatabase;
class KvDbScale;
class KvDbAnnotationScaleCollectionBase;

// One row of a default scale list.
struct KvDbDefaultScaleRow {
  const KvChar* key;
  const KvChar* name;
  double paperUnits;
  double drawingUnits;
};
// The 17 default scales: metric for MEASUREMENT other than 0, imperial for 0. The first row is
// the unit scale.
const KvDbDefaultScaleRow* kvdbDefaultScaleRows(bool metric);
inline constexpr int kvdbDefaultScaleCount = 17;

// Makes "ACAD_SCALELIST" when it is missing and fills it, when it has no entries, with the
// default scales, putting their contexts in both collections and making the first current.
void kvdbCreateDefaultScaleList(KvDbDatabase* database);

// The step that ends every drawing read: the scale list is fetched with creation (a drawing
// without scales receives the defaults) and the annotation scale collections are filled from it.
// A scale-list entry that stays a proxy throws eDwgNeedsRecovery unless recoveryAuditInfo (the
// audit information of a recovery in progress; null otherwise) is given, when it is reported
// there and erased.
void kvdbPrepareScaleListAfterRead(KvDbDatabase* database, KvDbAuditInfo* recoveryAuditInfo);

// Two scales are equivalent when both their units differ by at most 1e-10.
bool kvdbScalesEquivalent(double paperA, double drawingA, double paperB, double drawingB);

// For a scale cloned into a database: an equivalent scale's id from the collection, or the null
// id with a free name in candidate. Without bind the names tried are base, base_1, base_2...;
// with bind an equivalent scale under base itself is taken first and the free names tried are
// base_XREF, base_XREF(2), base_XREF(3)...
KvDbObjectId kvdbFindEquivalentScale(const KvString& base, bool bind,
                                     const KvDbAnnotationScaleCollectionBase& collection,
                                     KvString& candidate, const KvDbScale& scale);

// Removes a trailing parenthesised number (not at the name's start), then a trailing "_XREF" in
// any letter case.
KvString kvdbStripScaleNameSuffix(const KvString& name);

// The key under which the scale list of the id's database holds the id; empty when there is no
// list or no such entry.
KvString kvdbScaleKeyInScaleList(KvDbObjectId scaleId);

#endif  // KV_DB_SCALE_LIST_H
