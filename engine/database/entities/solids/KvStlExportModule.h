// What the optional module "VZ_STLExport" offers the 3D solid: the solid written as STL to a
// stream. No such module is part of the program; a host may link one into its static module
// table under that name.
#ifndef KV_STL_EXPORT_MODULE_H
#define KV_STL_EXPORT_MODULE_H

#include <cstdint>

#include "KvResult.h"
#include "KvRuntimeTypes.h"
#include "KvRxDynamicLinker.h"

class KvDb3dSolid;
class KvDbDatabase;
class KvStreamBuf;

inline constexpr const KvChar* kvStlExportModuleName = u"VZ_STLExport";

class KvStlExportModule : public KvRxModule {
  KV_RX_DECLARE_MEMBERS(KvStlExportModule)

 public:
  // The solid's faces as STL (text when asciiFormat, else binary) within the deviation; option
  // is 1 from the solid. The stream stays the caller's.
  virtual KvResult exportStl(KvDbDatabase* database, const KvDb3dSolid* solid, KvStreamBuf* stream,
                             bool asciiFormat, double deviation, int32_t option) = 0;
};

#endif  // KV_STL_EXPORT_MODULE_H
