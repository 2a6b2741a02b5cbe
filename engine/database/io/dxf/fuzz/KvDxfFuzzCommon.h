// Drives a DXF filer over arbitrary bytes as a loader would: every item is read by its kind,
// with position tests and point readers in between. Only KvError may come out.
#ifndef KV_DXF_FUZZ_COMMON_H
#define KV_DXF_FUZZ_COMMON_H

#include <cstdint>
#include <cstdlib>

#include "KvDbCommonDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDxfFilerClasses.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector3d.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

// The runtime runs for the whole fuzzing process; memory streams are runtime classes.
inline void kvFuzzStartRuntime() {
  static KvQuietSystemServices services;
  static const bool started = kvrxStartRuntime(&services);
  (void)started;
}

// For targets that read whole sections into drawings: the runtime, the core module and the DXF
// filer classes, started once for the whole fuzzing process.
inline void kvFuzzStartCoreModule() {
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {nullptr, nullptr},
  };
  static KvQuietSystemServices services;
  static const bool started = [] {
    kvrxSetStaticModuleTable(kModules);
    const bool ok = kvrxStartRuntime(&services);
    if (!ok || !kvrxLoadModuleByName(KvString(kvdbCoreModuleName))) abort();
    kvdbRegisterDxfFilerClasses();
    return ok;
  }();
  (void)started;
}

inline KvDb::DwgVersion kvFuzzVersion(uint8_t selector) {
  static constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1009, KvDb::kDwgAC1015,
                                                   KvDb::kDwgAC1021, KvDb::kDwgAC1032};
  return kVersions[selector % 4];
}

inline void kvFuzzReadItems(KvDbCommonDxfFilerImpl& filer, uint8_t selector) {
  try {
    for (int i = 0; i < 100000; ++i) {
      if (selector & 0x10) filer.atSubclassDataEnd();
      if (selector & 0x20) filer.atSubclassMarker(KvString(u"AcDbEntity"));
      const int code = filer.nextGroupCode();
      switch (kvdbGroupCodeKind(code)) {
        case KvDb::kPoint: {
          KvGePoint3d p;
          KvGePoint2d q;
          KvGeScale3d s;
          if (selector & 0x40)
            filer.readPoint2d(q);
          else if (selector & 0x80)
            filer.readScale3d(s);
          else
            filer.readPoint3d(p);
          break;
        }
        case KvDb::kBinaryChunk: {
          KvBinaryData data;
          filer.readBinaryChunk(data);
          break;
        }
        case KvDb::kReal:
        case KvDb::kAngle:
          filer.readDouble();
          filer.readAngle();
          break;
        case KvDb::kObjectRef:
        case KvDb::kSoftPointerRef:
        case KvDb::kHardPointerRef:
        case KvDb::kSoftOwnerRef:
        case KvDb::kHardOwnerRef:
          filer.readHandle();
          break;
        case KvDb::kNone:
          break;
        case KvDb::kBool:
        case KvDb::kInt8:
        case KvDb::kInt16:
        case KvDb::kInt32:
        case KvDb::kInt64:
          filer.readInt64();
          filer.readUInt8();
          break;
        default:
          filer.readStringValue();
          filer.readHandle();
          break;
      }
    }
  } catch (const KvError&) {
    // Bad input is reported by raising; anything else escapes and fails the run.
  }
}

inline KvSmartPtr<KvMemoryStream> kvFuzzStream(const uint8_t* data, size_t size) {
  kvFuzzStartRuntime();
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (size) stream->writeBytes(data, uint32_t(size));
  stream->moveTo(0, KvStreamBuf::kBegin);
  return stream;
}

#endif  // KV_DXF_FUZZ_COMMON_H
