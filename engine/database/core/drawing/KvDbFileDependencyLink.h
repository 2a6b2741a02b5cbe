// An object's reference to an outside file, kept in step with the drawing's list of file
// dependencies.
#ifndef KV_DB_FILE_DEPENDENCY_LINK_H
#define KV_DB_FILE_DEPENDENCY_LINK_H

#include "KvDbFileDependencyRef.h"
#include "KvString.h"

class KvDbDatabase;

// The reference under the names its first users know it by.
class KvDbFileDependencyLink : public KvDbFileDependencyRef {
 public:
  explicit KvDbFileDependencyLink(const KvString& feature = KvString())
      : KvDbFileDependencyRef(feature) {}

  // setFileName.
  void update(const KvString& fileName, KvDbDatabase* database, bool updateList = true);
  // setRegistered.
  void remove(bool remove, KvDbDatabase* database);
};

#endif  // KV_DB_FILE_DEPENDENCY_LINK_H
