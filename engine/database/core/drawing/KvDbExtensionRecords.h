// The records that materials and visual styles keep in their extension dictionaries between a
// save in an older version and the next load.
#ifndef KV_DB_EXTENSION_RECORDS_H
#define KV_DB_EXTENSION_RECORDS_H

#include "KvDbXrecord.h"
#include "KvResBuf.h"
#include "KvString.h"

class KvDbObject;

// The xrecord under the key of the object's extension dictionary. With create, the dictionary
// and the record are made when missing and the record comes open for write; without, null when
// either is missing. An entry of another class under the key (a damaged file may hold a
// dictionary or a proxy object there) gives null either way: a load takes it as absent and a
// save parks nothing there; it stays for the audit to remove.
KvSmartPtr<KvDbXrecord> kvdbExtensionRecord(KvDbObject* object, const KvString& key, bool create);
// Removes the xrecord under the key (erasing it) and erases the extension dictionary when it is
// left empty. Nothing happens without a dictionary or entry, and an entry of another class stays
// for the audit.
void kvdbRemoveExtensionRecord(KvDbObject* object, const KvString& key);
// Appends an item to a chain being built; head is set by the first call. Returns the new tail.
KvResBufPtr kvdbAppendItem(KvResBufPtr& head, const KvResBufPtr& tail, const KvResBufPtr& item);
// Whether the host keeps round-trip data for older versions (SAVEROUNDTRIP, on without a host).
bool kvdbSaveRoundTrip(KvDbObject* object);

// Objects of classes newer than the file mark themselves for versions that know the class only by
// name: 1000 "AcDbSavedByObjectVersion" and 1070 0 appended to their "ACAD" extended data.
void kvdbAppendSavedByObjectVersion(KvDbObject* object);
// Unlinks the first such 1000 item, with the 1070 right after it, and stores the rest back;
// false when the object has no such item.
bool kvdbRemoveSavedByObjectVersion(KvDbObject* object);

#endif  // KV_DB_EXTENSION_RECORDS_H
