// What the converter's benchmarks share: the engine started once for the process, the writing
// of small DXF texts from which they make their drawings, and the drawings made from them.
#ifndef KV_APP_BENCH_SUPPORT_H
#define KV_APP_BENCH_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <string>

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

inline std::string kvBenchNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

inline void kvBenchGroup(std::string& out, int code, const std::string& value) {
  out += std::to_string(code);
  out += '\n';
  out += value;
  out += '\n';
}

inline void kvBenchPoint(std::string& out, int code, double x, double y, double z) {
  kvBenchGroup(out, code, kvBenchNumber(x));
  kvBenchGroup(out, code + 10, kvBenchNumber(y));
  kvBenchGroup(out, code + 20, kvBenchNumber(z));
}

inline constexpr const char* kBenchLayers[] = {"WALLS", "DOORS", "FURNITURE", "TEXT"};

// A TABLES section holding the four layers, coloured 1 to 4, continuous.
inline void kvBenchLayerTables(std::string& out) {
  kvBenchGroup(out, 0, "SECTION");
  kvBenchGroup(out, 2, "TABLES");
  kvBenchGroup(out, 0, "TABLE");
  kvBenchGroup(out, 2, "LAYER");
  kvBenchGroup(out, 70, "4");
  for (int l = 0; l < 4; ++l) {
    kvBenchGroup(out, 0, "LAYER");
    kvBenchGroup(out, 2, kBenchLayers[l]);
    kvBenchGroup(out, 70, "0");
    kvBenchGroup(out, 62, std::to_string(l + 1));
    kvBenchGroup(out, 6, "CONTINUOUS");
  }
  kvBenchGroup(out, 0, "ENDTAB");
  kvBenchGroup(out, 0, "ENDSEC");
}

// A drawing of `entities` entities over the four layers: LINE, CIRCLE, ARC and POINT in turn,
// a thousand to a row.
inline std::string kvBenchDrawingText(int entities) {
  std::string out;
  kvBenchLayerTables(out);
  kvBenchGroup(out, 0, "SECTION");
  kvBenchGroup(out, 2, "ENTITIES");
  for (int i = 0; i < entities; ++i) {
    const double x = double(i % 1000) * 1.25 + 1.0 / 3.0;
    const double y = double(i / 1000) * 0.75 + 1.0 / 7.0;
    const std::string layer = kBenchLayers[i % 4];
    switch (i % 4) {
      case 0:
        kvBenchGroup(out, 0, "LINE");
        kvBenchGroup(out, 8, layer);
        kvBenchPoint(out, 10, x, y, 1.0 / 9.0);
        kvBenchPoint(out, 11, x + 3.5 / 3.0, y + 1.25 / 7.0, 2.0 / 9.0);
        break;
      case 1:
        kvBenchGroup(out, 0, "CIRCLE");
        kvBenchGroup(out, 8, layer);
        kvBenchPoint(out, 10, x, y, 0);
        kvBenchGroup(out, 40, kvBenchNumber(0.5 + (i % 13) / 9.0));
        break;
      case 2:
        kvBenchGroup(out, 0, "ARC");
        kvBenchGroup(out, 8, layer);
        kvBenchPoint(out, 10, x, y, 0);
        kvBenchGroup(out, 40, kvBenchNumber(1.5));
        kvBenchGroup(out, 50, kvBenchNumber((i % 360) / 1.1));
        kvBenchGroup(out, 51, kvBenchNumber(((i + 135) % 360) / 1.1));
        break;
      default:
        kvBenchGroup(out, 0, "POINT");
        kvBenchGroup(out, 8, layer);
        kvBenchPoint(out, 10, x, y, 1.0 / 3.0);
        break;
    }
  }
  kvBenchGroup(out, 0, "ENDSEC");
  kvBenchGroup(out, 0, "EOF");
  return out;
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

inline constexpr int kBenchLargeDrawing = 200000;

// The drawing of kBenchLargeDrawing entities as a 2018 DWG file, made once for the process.
inline KvMemoryStream& kvBenchLargeDwg2018() {
  static const KvSmartPtr<KvMemoryStream> dwg = kvBenchSavedDwg(
      kvBenchDrawingOf(kvBenchDrawingText(kBenchLargeDrawing)).get(), KvDb::kDwgAC1032);
  return *dwg;
}

#endif  // KV_APP_BENCH_SUPPORT_H
