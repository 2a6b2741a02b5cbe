// A layer whose DXF record names its linetype before the file's linetype table is read.
#ifndef KV_DB_LINETYPE_DXF_LOAD_RESOLVER_H
#define KV_DB_LINETYPE_DXF_LOAD_RESOLVER_H

#include <memory>

#include "KvDbEntityResolvers.h"
#include "KvDbObjectId.h"
#include "KvString.h"

// Gives the layer the linetype of the name once the whole file is read: the null id when the
// linetype table lacks the name (read later as "Continuous"). A null layer id does nothing; a
// layer that does not open raises the open error, an object that is not a layer record
// KvError_NotThatKindOfClass.
class LinetypeDxfLoadResolver : public DxfLoadResolver {
 public:
  LinetypeDxfLoadResolver(KvDbObjectId layer, KvString linetypeName)
      : layer_(layer), linetypeName_(std::move(linetypeName)) {}
  static std::unique_ptr<DxfLoadResolver> createInstance(KvDbObjectId layer,
                                                         const KvString& linetypeName);
  void resolve(KvDbDatabase* database) override;

 private:
  KvDbObjectId layer_;
  KvString linetypeName_;
};

#endif  // KV_DB_LINETYPE_DXF_LOAD_RESOLVER_H
