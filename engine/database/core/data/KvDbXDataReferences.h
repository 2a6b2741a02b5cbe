// The references an object's extended data holds, given to a filer that keeps nothing else.
#ifndef KV_DB_XDATA_REFERENCES_H
#define KV_DB_XDATA_REFERENCES_H

class KvDbDatabase;
class KvDbDwgFiler;
class KvDbObjectId;
class KvDbObjectImpl;
class KvString;

// The reference writes an id-scan filing of the extended data makes, in its order, read straight
// from the stored bytes: per application block its record (applicationRecord(database, name);
// null without a database), then the object of each handle item, and at the end the null
// reference that closes the chain. The values between them are left out, so only a filer whose
// other writes do nothing may be given this instead of the result-buffer form: turning every
// item into a result buffer was most of a scan over a whole drawing. A block whose items are
// damaged gives the references before the damage, as the result-buffer form does.
void kvdbWriteXDataReferences(const KvDbObjectImpl& impl, KvDbDatabase* database,
                              KvDbDwgFiler& filer,
                              KvDbObjectId (*applicationRecord)(KvDbDatabase*, const KvString&));

#endif  // KV_DB_XDATA_REFERENCES_H
