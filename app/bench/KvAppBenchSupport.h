// What the converter's benchmarks share: the engine started once for the process and the
// drawings made from the DXF texts of KvBenchDrawingText.h.
#ifndef KV_APP_BENCH_SUPPORT_H
#define KV_APP_BENCH_SUPPORT_H

#include <cstdlib>
#include <string>

#include "KvBenchDrawingText.h"
#include "KvDbDatabase.h"
#include "KvMemoryStream.h"
#include "KvqServices.h"

// The engine with every module, started once for the process.
inline KvqServices& kvBenchEngine() {
  // Never stopped: stopping it from an exit handler would run after the engine's own
  // function-local statics, made later, are gone. The process ends right after.
  static KvqServices& services = *new KvqServices;
  if (!services.isKitInitialized()) {
    services.initializeKit();
    if (!services.isKitInitialized()) std::abort();
  }
  return services;
}

// The drawing the engine reads from a DXF text.
inline KvSmartPtr<KvDbDatabase> kvBenchDrawingOf(const std::string& text) {
  // The runtime's classes, the memory stream's among them, exist once the engine runs.
  KvqServices& engine = kvBenchEngine();
  const KvSmartPtr<KvMemoryStream> source = KvMemoryStream::createNew(1u << 20);
  source->writeBytes(text.data(), uint32_t(text.size()));
  source->moveTo(0, KvStreamBuf::kBegin);
  return engine.loadDrawingStream(source.get(), false, false, KvString());
}

// The drawing saved as a DWG file of the version given, in memory.
inline KvSmartPtr<KvMemoryStream> kvBenchSavedDwg(KvDbDatabase* database,
                                                  KvDb::DwgVersion version) {
  const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(1u << 20);
  database->saveToStream(out.get(), kFileTypeDwg, version, false, 16);
  return out;
}

// The drawing of kBenchLargeDrawing entities as a 2018 DWG file, made once for the process.
inline KvMemoryStream& kvBenchLargeDwg2018() {
  static const KvSmartPtr<KvMemoryStream> dwg = kvBenchSavedDwg(
      kvBenchDrawingOf(kvBenchDrawingText(kBenchLargeDrawing)).get(), KvDb::kDwgAC1032);
  return *dwg;
}

// The same drawing as a 2000 DWG file, made once for the process.
inline KvMemoryStream& kvBenchLargeDwg2000() {
  static const KvSmartPtr<KvMemoryStream> dwg = kvBenchSavedDwg(
      kvBenchDrawingOf(kvBenchDrawingText(kBenchLargeDrawing)).get(), KvDb::kDwgAC1015);
  return *dwg;
}

#endif  // KV_APP_BENCH_SUPPORT_H
