// Temporary: removed when the real operations are merged
#include "KvDbDictionary.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvGePoint2d.h"

void kvdbWriteVariableDictionary(KvDbDatabase*) {}
void kvdbWriteVariableDictionaryForSave(KvDbDatabase*) {}
void kvdbReadVariableDictionary(KvDbDatabase*) {}
void kvdbReadVariableDictionaryPre2004(KvDbDatabase*, int32_t) {}
void kvdbRemoveVariableDictionaryEntries(KvDbDatabase*) {}
void kvdbPutDictionaryVarText(KvDbDatabase*, KvSmartPtr<KvDbDictionary>&, const KvString&,
                              const KvString&, const KvString&) {}
void kvdbPutDictionaryVarBool(KvDbDatabase*, KvSmartPtr<KvDbDictionary>&, const KvString&, bool,
                              bool) {}
void kvdbPutDictionaryVarInt(KvDbDatabase*, KvSmartPtr<KvDbDictionary>&, const KvString&, int32_t,
                             int32_t) {}
void kvdbPutDictionaryVarDouble(KvDbDatabase*, KvSmartPtr<KvDbDictionary>&, const KvString&, double,
                                double) {}
void kvdbPutDictionaryVarPoint2d(KvDbDatabase*, KvSmartPtr<KvDbDictionary>&, const KvString&,
                                 const KvGePoint2d&, const KvGePoint2d&) {}
void kvdbReadR2007DimVars(KvDbDatabase*) {}
void kvdbWriteHeaderRoundTripXrecord(KvDbDatabase*) {}
void kvdbReadHeaderRoundTripXrecord(KvDbDatabase*) {}
void kvdbWriteDwgPropsXrecord(KvDbDatabase*) {}
void kvdbReadDwgPropsXrecord(KvDbDatabase*) {}
