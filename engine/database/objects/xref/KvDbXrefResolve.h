// External references: reading a referenced drawing on demand and merging its named things into
// the host (its layers and text styles as dependent "BLOCK|NAME" records, its linetypes,
// dimension styles and blocks lent to the host's tables, its materials, plot style names and
// layer states matched or copied), its nested references, and separating and re-merging an
// attached drawing. Paths are the drawing's stored text; files are found only through the
// host's file search and read only as drawings, by the engine's own reader.
#ifndef KV_DB_XREF_RESOLVE_H
#define KV_DB_XREF_RESOLVE_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbBlockTableRecord;
class KvDbDatabase;
class KvDbEntity;
class KvDbIdMapping;

// Message id of the circular-reference warning: Breaking circular reference from "%ls" to "%ls".
inline constexpr int32_t kvdbCircularXrefMessage = 675;
// The deepest chain of nested references that resolution follows; a reference deeper than this
// is left unresolved with the failure bit, so that a damaged chain cannot recurse without end.
inline constexpr int32_t kvdbMaxXrefNesting = 16;

// Resolves one external reference block (see the file comment): 0 when the reference is
// resolved now or nothing was to do; eNoDatabase for a record in no database;
// eTransactionIsActive while the host has a transaction open; eFileNotFound when the file is not
// found (the block then shows "Xref " and the path); eVetoed when a reactor refused; otherwise
// the code of the reader's or merge's error. Failures set the record's state bits (0x1 failed,
// 0x4 not found) and leave the host as before the attempt; they are reported on the host's
// warning channel and never stop the caller.
KvResult kvdbResolveXrefBlock(KvDbBlockTableRecord* record);

// The merge sequence through a map whose source is the referenced drawing and whose destination
// is the host (clone context 4, context block id the reference block). resolving: the steps only
// a resolution runs (the translation announcement). Errors pass on as KvError; the caller's
// transaction undoes the host changes.
void kvdbMergeXrefDatabase(KvDbIdMapping& map, bool resolving);

// The nested references of a referenced drawing: each of its reference blocks gets a block
// record in the host (or the host's "*U" placeholder for overlays, unused references and
// references leading back to the host), listed in the block's nested references. A circle of
// references is cut with warning 675.
void kvdbXrefResolveNested(KvDbIdMapping& map, KvDbObjectId block);

// Finds the file of a nested reference for the host and rewrites path relative to the host's
// folder when the file is found under it. foundPath receives the file found (empty for none).
void kvdbXrefLocateFile(KvString& path, KvString& foundPath, KvDbDatabase* referenced,
                        KvDbDatabase* host);

// Erases the host's dependent layers, linetypes, text styles and dimension styles of the
// reference block that the last merge did not mark resolved (flag 0x20); a linetype that a kept
// layer uses, and a text style that a kept linetype uses, is marked resolved and stays. Run after
// a resolution while the host's VISRETAIN is on.
void kvdbXrefEraseStaleDependents(KvDbDatabase* host, KvDbObjectId block);

// Formats message 675 and hands it to the host's warning channel.
void kvdbXrefWarnCircular(KvDbDatabase* host, const KvString& from, const KvString& to);

// Undoes what a merge lent to the host: the referenced drawing's ids answer for its own objects
// again, its lent records go back to its own tables under their own names. Nothing happens for
// a drawing without a stored map.
void kvdbXrefSeparateDatabase(KvDbDatabase* referenced);
// Merges a separated, attached drawing into its host again with a new map, inside a host
// transaction that a failure rolls back (the drawing then stays separated). Nothing happens for
// a drawing that is attached to no host block.
void kvdbXrefRemergeDatabase(KvDbDatabase* referenced);
// The layer states of the referenced drawing: with forgetPairs their pairs leave the drawing's
// stored map; those that redirect to copies in the host are erased there.
void kvdbXrefDropLayerStates(KvDbDatabase* host, KvDbDatabase* referenced, bool forgetPairs);

// Gives the lent records of a table back to it: owner, dependent flag and unmangled name.
void kvdbXrefReclaimBlocks(KvDbObjectId blockTable);
void kvdbXrefReclaimRecords(KvDbObjectId table);
// The name a lent record had before a merge mangled it: a leading "$...$" part and everything up
// to the first "|" found from the second character on are dropped.
KvString kvdbXrefUnmangledName(const KvString& name);

// Makes the text that stands in a missing reference's block. The entities module registers it
// under kvdbXrefPlaceholderTextClass; without it the block keeps its contents.
class KvDbXrefPlaceholderText : public KvRxObject {
 public:
  // A text entity with the height and style, then the database's defaults, then the string.
  virtual KvSmartPtr<KvDbEntity> makeText(KvDbDatabase* database, const KvString& text,
                                          double height, KvDbObjectId style) = 0;
};
inline constexpr const KvChar* kvdbXrefPlaceholderTextClass = u"KvDbXrefPlaceholderTextMaker";

void kvdbRegisterXrefResolver();
void kvdbUnregisterXrefResolver();

#endif  // KV_DB_XREF_RESOLVE_H
