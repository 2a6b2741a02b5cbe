// Entries of the variable dictionary: the "AcDbVariableDictionary" of the named objects
// dictionary, one KvDbDictionaryVar per header variable, each holding the value as text under
// the variable's name. The writers and readers of the header round trip share these operations
// (declared in KvDbHeaderRoundTrip.h).
#ifndef KV_DB_VARIABLE_DICTIONARY_H
#define KV_DB_VARIABLE_DICTIONARY_H

#include "KvDbObjectId.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbDatabase;
class KvDbDictionary;
class KvDbDictionaryVar;
class KvDbObject;
template <class T>
class KvSmartPtr;

// The key of the variable dictionary in the named objects dictionary.
inline constexpr const KvChar* kvdbVariableDictionaryKey = u"AcDbVariableDictionary";

// The variable stored under the name in the variable dictionary, opened in the mode. The cache
// holds the variable dictionary once it is known. With an empty cache a read finds nothing
// (null, nothing opened); a write looks the dictionary up in the named objects dictionary and
// creates and stores it when missing. A write also creates and stores a missing variable (with
// an empty value). An entry of another class (a damaged drawing's proxy object) reads as absent;
// a write erases it, names it to the host and stores the new variable in its place. A named
// objects dictionary or variable dictionary of another class raises KvError_NotThatKindOfClass; a
// named objects dictionary that does not open raises the open's error.
KvSmartPtr<KvDbDictionaryVar> kvdbOpenVariableEntry(KvDbDatabase* database,
                                                    KvSmartPtr<KvDbDictionary>& cache,
                                                    const KvString& name, KvDb::OpenMode mode);

// The variable under the key: kvdbOpenVariableEntry for write when create is set, for read
// otherwise.
KvSmartPtr<KvDbDictionaryVar> kvdbDictionaryVarFor(KvDbDatabase* database,
                                                   KvSmartPtr<KvDbDictionary>& dictionary,
                                                   const KvString& key, bool create);

// The audit information of the recovering read under way: the filer controller's while one is
// attached, else the one the reading entry keeps on the database until the read ends, which the
// steps after the objects are loaded (a DXF or Release 12 file's round trip) report into. Null
// outside a recovering read.
KvAuditInfo* kvdbRoundTripAuditInfo(const KvDbDatabase* database);

// Reports a stored header variable whose value could not be taken over. With the audit
// information of a recovering read (kvdbRoundTripAuditInfo): one audit line ("Database header", "System Variable
// "KEY"", "Invalid", "Ignored"), one error found and, while the audit fixes, the stored object
// erased and one error fixed. Without: the invalid-value error of the key goes to the host as a
// warning and the stored object is erased. stored may be null; when given it must be open for
// write. Raises nothing of its own.
void kvdbReportInvalidVariable(KvDbDatabase* database, const KvString& key, KvDbObject* stored);

#endif  // KV_DB_VARIABLE_DICTIONARY_H
