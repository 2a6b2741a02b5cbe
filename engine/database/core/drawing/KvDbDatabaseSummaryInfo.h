// The drawing properties: eight texts and a list of custom name/value pairs. They travel in the
// DXF HEADER ("$TITLE" ... "$HYPERLINKBASE", "$CUSTOMPROPERTYTAG"/"$CUSTOMPROPERTY"), in the
// "AcDb:SummaryInfo" section of paged DWG files and in the "DWGPROPS" record of older ones.
//
// The object is not database-resident: nothing checks open modes. The database keeps at most one
// stored object; everybody else works on copies taken with kvdbSummaryInfoOf and handed back
// with kvdbPutSummaryInfo.
#ifndef KV_DB_DATABASE_SUMMARY_INFO_H
#define KV_DB_DATABASE_SUMMARY_INFO_H

#include <cstdint>

#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbUndoFiler;

class KvDbDatabaseSummaryInfo : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDatabaseSummaryInfo)
 public:
  virtual KvString title() const = 0;
  virtual void setTitle(const KvString& value) = 0;
  virtual KvString subject() const = 0;
  virtual void setSubject(const KvString& value) = 0;
  virtual KvString author() const = 0;
  virtual void setAuthor(const KvString& value) = 0;
  virtual KvString keywords() const = 0;
  virtual void setKeywords(const KvString& value) = 0;
  virtual KvString comments() const = 0;
  virtual void setComments(const KvString& value) = 0;
  virtual KvString lastSavedBy() const = 0;
  virtual void setLastSavedBy(const KvString& value) = 0;
  virtual KvString revisionNumber() const = 0;
  virtual void setRevisionNumber(const KvString& value) = 0;
  virtual KvString hyperlinkBase() const = 0;
  virtual void setHyperlinkBase(const KvString& value) = 0;

  // Custom pairs keep their insertion order and may repeat a name. Lookups by name ignore letter
  // case and take the first matching pair.
  virtual int32_t customInfoCount() const = 0;
  virtual void addCustomInfo(const KvString& name, const KvString& value) = 0;
  // True when a pair was removed.
  virtual bool removeCustomInfo(const KvString& name) = 0;
  // eInvalidIndex outside 0 .. count - 1.
  virtual void removeCustomInfoAt(int32_t index) = 0;
  // False, with value emptied, when no pair matches.
  virtual bool customInfo(const KvString& name, KvString& value) const = 0;
  // eInvalidIndex outside 0 .. count - 1.
  virtual void customInfoAt(int32_t index, KvString& name, KvString& value) const = 0;
  // Replaces the value of the first matching pair (its stored name stays), or appends the pair.
  virtual void setCustomInfo(const KvString& name, const KvString& value) = 0;
  // eInvalidIndex for a negative index; an index at or past the count first grows the list with
  // empty pairs.
  virtual void setCustomInfoAt(int32_t index, const KvString& name, const KvString& value) = 0;

  // Not owning; the database the object belongs to.
  virtual KvDbDatabase* database() const = 0;
  virtual void setDatabase(KvDbDatabase* database) = 0;
};

using KvDbDatabaseSummaryInfoPtr = KvSmartPtr<KvDbDatabaseSummaryInfo>;

// A new object bound to the database, holding a copy of the database's stored properties.
// eNullObjectPointer for a null database.
KvDbDatabaseSummaryInfoPtr kvdbSummaryInfoOf(KvDbDatabase* database);

// Stores the object's properties as those of its database, recording the replaced ones for undo.
// eNullObjectPointer for a null object, eNoDatabase for one bound to no database; nothing is
// stored then.
void kvdbPutSummaryInfo(const KvDbDatabaseSummaryInfo* info);
// A save names who saved: the database's stored properties (made when there are none) take the
// name as their last-saved-by text, without an undo record, as the save's time stamp is written.
// An empty name (the system could not tell) leaves the text the drawing had.
void kvdbNoteLastSavedBy(KvDbDatabase* database, const KvString& name);
// The name the DXF header writer and reader use.
inline void kvdbStoreSummaryInfo(const KvDbDatabaseSummaryInfo* info) { kvdbPutSummaryInfo(info); }

// The database's undo operation code of a drawing-properties record.
inline constexpr int16_t kvdbSummaryInfoUndoCode = 14;
// Replays a drawing-properties undo record; the filer stands after the operation code.
void kvdbApplySummaryInfoUndo(KvDbDatabase* database, KvDbUndoFiler& filer);

#endif  // KV_DB_DATABASE_SUMMARY_INFO_H
