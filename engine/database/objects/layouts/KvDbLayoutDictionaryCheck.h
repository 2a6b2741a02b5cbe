// The header audit's check of the layout dictionary, provided to the core while the objects
// module is loaded (KvDbLayoutDictionaryAudit.h).
#ifndef KV_DB_LAYOUT_DICTIONARY_CHECK_H
#define KV_DB_LAYOUT_DICTIONARY_CHECK_H

#include <cstdint>

class KvAuditInfo;
class KvDbDatabase;

// Visits the entries of "ACAD_LAYOUT" in dictionary order. An entry that does not open as a
// layout, a layout whose block does not open as a block table record, and a layout whose block
// names another layout are each one error, reported under "ACAD_LAYOUT Dictionary". When fixing,
// the first two are removed from the dictionary; the third is removed when its block names a
// layout of the dictionary that opens, and otherwise the block is pointed back at it. Then each
// paper-space block record that no layout of the dictionary ties to itself both ways is one
// error, reported with the block ("Paper Space has no Layout"); when fixing, it gets a new layout
// named "Layout%d" from the layout count up, holding the block's viewports. Returns the errors
// found. A missing layout dictionary is no error; a named objects dictionary or a
// layout dictionary of another class raises KvError_NotThatKindOfClass.
int32_t kvdbAuditLayoutDictionary(KvDbDatabase* database, KvAuditInfo& info, bool fixing);

#endif  // KV_DB_LAYOUT_DICTIONARY_CHECK_H
