// The maker of a new drawing's default layouts. Layouts belong to a library above the core, so
// the core finds the maker through its runtime class, registered under kvdbDefaultLayoutsClass.
#ifndef KV_DB_DEFAULT_LAYOUTS_H
#define KV_DB_DEFAULT_LAYOUTS_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;

class KvDbDefaultLayouts : public KvRxObject {
 public:
  // The layout "Model" for the model-space block.
  virtual void createModelLayout(KvDbDatabase* database, KvDbObjectId modelSpaceBlock) = 0;
  // The paper layout with the number (named "Layout%d" with it) for the paper-space block.
  virtual void createPaperLayout(KvDbDatabase* database, KvDbObjectId paperSpaceBlock,
                                 int32_t number) = 0;
};

inline constexpr const KvChar* kvdbDefaultLayoutsClass = u"KvDbDefaultLayoutsMaker";

#endif  // KV_DB_DEFAULT_LAYOUTS_H
