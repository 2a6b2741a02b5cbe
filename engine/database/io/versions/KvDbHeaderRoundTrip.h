// The header round trip: the database always holds the newest format's contents, and an older
// file keeps what its header cannot hold in records of the named objects dictionary (the
// "ACDBHEADERROUNDTRIPXREC" xrecords, the "AcDbVariableDictionary" variables, the
// "ACAD_2007HEADERVARS_RT" dimension variables and the "DWGPROPS" xrecord). The driver turns
// them back into header values after a load and writes them before a save.
#ifndef KV_DB_HEADER_ROUND_TRIP_H
#define KV_DB_HEADER_ROUND_TRIP_H

#include <cstdint>

#include "KvString.h"

class KvDbDatabase;
class KvDbDictionary;
class KvGePoint2d;
template <class T>
class KvSmartPtr;

// The driver, run around every load (afterLoad, version 33) and before every save (the
// target version). fileType: a KvDbFileType, DWG or ASCII DXF after a load.
void kvdbConvertHeaderForVersion(KvDbDatabase* database, int32_t version, int32_t fileType,
                                 bool afterLoad);
void kvdbUpConvertHeader(KvDbDatabase* database, int32_t fileVersion, int32_t fileType);
void kvdbDownConvertHeader(KvDbDatabase* database, int32_t targetVersion, int32_t fileType);

// The variable dictionary ("AcDbVariableDictionary").
void kvdbWriteVariableDictionary(KvDbDatabase* database);
void kvdbWriteVariableDictionaryForSave(KvDbDatabase* database);
// Files of 2004 and later: the later list's entries go through the header setters; a bad value
// is reported (kvdbReportInvalidVariable) and its entry erased, the others stay. TEXTSIZE then
// follows the current text style. Outside a recovering read a named objects dictionary that does
// not open raises eDwgNeedsRecovery and a variable dictionary of another class raises
// KvError_NotThatKindOfClass; a recovering read passes over both.
void kvdbReadR2004VariableDictionary(KvDbDatabase* database);
// Files of 2000 and older (loaded, recovered or converted up): the full list as above, then the
// read-only entries are taken out, the colour and material dictionaries the round-trip
// dictionary recorded come back and the drawing properties are taken over.
// The plain name is the older files' reader on purpose, and the later files' reader carries its
// version: the loaders, the recovery and the up-conversion all call them by these names.
void kvdbReadVariableDictionary(KvDbDatabase* database);
void kvdbRemoveVariableDictionaryEntries(KvDbDatabase* database);
// Row writers: the dictionary reference may be null and is filled when a row creates it.
void kvdbPutDictionaryVarText(KvDbDatabase* database, KvSmartPtr<KvDbDictionary>& dictionary,
                              const KvString& key, const KvString& value,
                              const KvString& defaultValue);
void kvdbPutDictionaryVarBool(KvDbDatabase* database, KvSmartPtr<KvDbDictionary>& dictionary,
                              const KvString& key, bool value, bool defaultValue);
void kvdbPutDictionaryVarInt(KvDbDatabase* database, KvSmartPtr<KvDbDictionary>& dictionary,
                             const KvString& key, int32_t value, int32_t defaultValue);
void kvdbPutDictionaryVarDouble(KvDbDatabase* database, KvSmartPtr<KvDbDictionary>& dictionary,
                                const KvString& key, double value, double defaultValue);
void kvdbPutDictionaryVarPoint2d(KvDbDatabase* database, KvSmartPtr<KvDbDictionary>& dictionary,
                                 const KvString& key, const KvGePoint2d& value,
                                 const KvGePoint2d& defaultValue);

// The dimension variables that a file older than R2007 may carry ("ACAD_2007HEADERVARS_RT").
void kvdbReadR2007DimVars(KvDbDatabase* database);

// The header round-trip xrecords of R14 and older ("ACDBHEADERROUNDTRIPXREC").
void kvdbWriteHeaderRoundTripXrecord(KvDbDatabase* database);
void kvdbReadHeaderRoundTripXrecord(KvDbDatabase* database);

// The drawing properties of R13 to R2000 files ("DWGPROPS").
void kvdbWriteDwgPropsXrecord(KvDbDatabase* database);
void kvdbReadDwgPropsXrecord(KvDbDatabase* database);

#endif  // KV_DB_HEADER_ROUND_TRIP_H
