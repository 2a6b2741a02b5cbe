// What the converter's benchmarks share: the engine started once for the process, and the
// writing of small DXF texts from which they make their drawings.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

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
