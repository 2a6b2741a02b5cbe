// The section geometry service that drawing contexts make by its class name for the views: it
// answers for the live sections of a drawing. The graphics interface it implements has no
// operations yet, so the service holds nothing and is made only to be asked for.
#ifndef KV_GI_SECTION_GEOMETRY_MANAGER_IMPL_H
#define KV_GI_SECTION_GEOMETRY_MANAGER_IMPL_H

#include "KvGiModuleClasses.h"
#include "KvRxClass.h"

class KvGiSectionGeometryManagerImpl : public KvGiSectionGeometryManager {
  KV_RX_DECLARE_MEMBERS(KvGiSectionGeometryManagerImpl)
};

#endif  // KV_GI_SECTION_GEOMETRY_MANAGER_IMPL_H
