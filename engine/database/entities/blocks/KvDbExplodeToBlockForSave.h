// The shared replacement step of the conversions that save an entity to a version that cannot
// hold its class: the entity is exploded and its pieces take its place, a single piece directly,
// several as a reference to a new anonymous block "*X" that holds them.
#ifndef KV_DB_EXPLODE_TO_BLOCK_FOR_SAVE_H
#define KV_DB_EXPLODE_TO_BLOCK_FOR_SAVE_H

#include "KvDbDwgVersion.h"
#include "KvDbEntity.h"
#include "KvResult.h"

// Explodes the entity (open for read or write) for the target version: for Release 12 and older
// through the Release 12 explode (only that release's kinds; the five deviations all the host's
// R12SaveDeviation), for later versions through the entity's own explode. With replaceInPlace the
// replacement takes the entity's identity (id, handle, owner) and the answer is null; without,
// a single new piece or the new block reference is the answer and the entity is left as it is.
//
// An explode that fails, produces nothing or produces something other than entities changes
// nothing: the entity is kept as it is (the writers then keep it as a proxy where the target
// version has them), a warning naming it (class and handle) goes to the host, result receives
// the failure (eNotApplicable for an empty explode) and the answer is null. An empty Release 12
// explode is the exception: Release 12 has no proxies, so the writers leave the entity out and
// count it, and no warning here says it is kept. On success result
// receives eOk. Errors of the database (no database: eNoDatabase; a block table or owner of
// another class: the not-that-kind-of-class error) are raised.
KvDbObjectPtr kvdbExplodeToBlockForSave(KvResult* result, KvDbEntity* entity,
                                        KvDb::DwgVersion version, bool replaceInPlace);

// The replacement a save to Release 12 or older writes in place of an entity that version has no
// kind for: its Release 12 explosion (a single piece, or a reference to a new block of them), the
// entity's extended data and extension dictionary going with it. No replacement for later
// versions, for an entity outside a database, or when the explode gives nothing (the entity is
// then named to the host).
void kvdbRelease12ReplacementForSave(const KvDbEntity& entity, KvDb::DwgVersion version,
                                     KvSmartPtr<KvDbObject>& replacement, bool& keepData);

// The replacement step for pieces already made: a single piece takes the entity's place, several
// go into a new "*X" block whose reference does (in place, or as the answer without
// replaceInPlace), as kvdbExplodeToBlockForSave does with the pieces of its own explode.
// With allowEmpty, no pieces make a reference to an empty block (what a clip left of a
// reference), else the entity is kept as with a failed explode.
KvDbObjectPtr kvdbPiecesToBlockForSave(KvResult* result, KvDbEntity* entity,
                                       KvArray<KvDbObjectPtr>& pieces, bool replaceInPlace,
                                       bool allowEmpty = false);

#endif  // KV_DB_EXPLODE_TO_BLOCK_FOR_SAVE_H
