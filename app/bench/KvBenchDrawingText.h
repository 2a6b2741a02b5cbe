// The DXF texts from which the converter's benchmarks make their drawings, written here rather
// than read from files so that every run measures the same drawing. The header holds no engine
// code: kv_bench_drawing writes the same texts to files for scripts that convert them with qm.
#ifndef KV_BENCH_DRAWING_TEXT_H
#define KV_BENCH_DRAWING_TEXT_H

#include <cstdio>
#include <string>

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

// Where the benchmarks' entity i stands: a thousand to a row, at coordinates of full precision,
// as measured drawings have them.
inline double kvBenchGridX(int i) { return double(i % 1000) * 1.25 + 1.0 / 3.0; }
inline double kvBenchGridY(int i) { return double(i / 1000) * 0.75 + 1.0 / 7.0; }

// The entity kinds both mixes share, at (x, y).
inline void kvBenchLine(std::string& out, const std::string& layer, double x, double y) {
  kvBenchGroup(out, 0, "LINE");
  kvBenchGroup(out, 8, layer);
  kvBenchPoint(out, 10, x, y, 1.0 / 9.0);
  kvBenchPoint(out, 11, x + 3.5 / 3.0, y + 1.25 / 7.0, 2.0 / 9.0);
}
inline void kvBenchArc(std::string& out, const std::string& layer, double x, double y, int i) {
  kvBenchGroup(out, 0, "ARC");
  kvBenchGroup(out, 8, layer);
  kvBenchPoint(out, 10, x, y, 0);
  kvBenchGroup(out, 40, kvBenchNumber(1.5));
  kvBenchGroup(out, 50, kvBenchNumber((i % 360) / 1.1));
  kvBenchGroup(out, 51, kvBenchNumber(((i + 135) % 360) / 1.1));
}
inline void kvBenchPointEntity(std::string& out, const std::string& layer, double x, double y) {
  kvBenchGroup(out, 0, "POINT");
  kvBenchGroup(out, 8, layer);
  kvBenchPoint(out, 10, x, y, 1.0 / 3.0);
}

// A drawing of `entities` entities over the four layers: LINE, CIRCLE, ARC and POINT in turn,
// a thousand to a row.
inline std::string kvBenchDrawingText(int entities) {
  std::string out;
  kvBenchLayerTables(out);
  kvBenchGroup(out, 0, "SECTION");
  kvBenchGroup(out, 2, "ENTITIES");
  for (int i = 0; i < entities; ++i) {
    const double x = kvBenchGridX(i);
    const double y = kvBenchGridY(i);
    const std::string layer = kBenchLayers[i % 4];
    switch (i % 4) {
      case 0:
        kvBenchLine(out, layer, x, y);
        break;
      case 1:
        kvBenchGroup(out, 0, "CIRCLE");
        kvBenchGroup(out, 8, layer);
        kvBenchPoint(out, 10, x, y, 0);
        kvBenchGroup(out, 40, kvBenchNumber(0.5 + (i % 13) / 9.0));
        break;
      case 2:
        kvBenchArc(out, layer, x, y, i);
        break;
      default:
        kvBenchPointEntity(out, layer, x, y);
        break;
    }
  }
  kvBenchGroup(out, 0, "ENDSEC");
  kvBenchGroup(out, 0, "EOF");
  return out;
}

// The size of the benchmarks' large drawings.
inline constexpr int kBenchLargeDrawing = 200000;

inline constexpr const char* kBenchBlocks[] = {"CHAIR", "DESK", "LAMP"};

// One entity of the large DXF drawing's mix: the kind and values follow from the index.
inline void kvBenchLargeDxfEntity(std::string& out, int i) {
  const double x = kvBenchGridX(i);
  const double y = kvBenchGridY(i);
  const std::string layer = kBenchLayers[i % 4];
  switch (i % 5) {
    case 0:
      kvBenchLine(out, layer, x, y);
      break;
    case 1:
      kvBenchGroup(out, 0, "CIRCLE");
      kvBenchGroup(out, 8, layer);
      kvBenchGroup(out, 62, std::to_string(1 + i % 7));
      kvBenchPoint(out, 10, x, y, 1.0 / 9.0);
      kvBenchGroup(out, 40, kvBenchNumber(0.5 + (i % 13) / 9.0));
      break;
    case 2:
      kvBenchArc(out, layer, x, y, i);
      break;
    case 3:
      kvBenchGroup(out, 0, "INSERT");
      kvBenchGroup(out, 8, layer);
      kvBenchGroup(out, 2, kBenchBlocks[i % 3]);
      kvBenchPoint(out, 10, x, y, 0);
      kvBenchGroup(out, 50, kvBenchNumber((i % 90) / 1.3));
      break;
    default:
      kvBenchPointEntity(out, layer, x, y);
      break;
  }
}

// The Release 12 text from which the 40 MB DXF drawing of the large-drawing benchmark is made:
// LINE, CIRCLE, ARC, INSERT and POINT in turn over the four layers, and three blocks.
inline std::string kvBenchLargeDxfText(int entities) {
  std::string out;
  out.reserve(size_t(entities) * 160);
  kvBenchGroup(out, 0, "SECTION");
  kvBenchGroup(out, 2, "HEADER");
  kvBenchGroup(out, 9, "$ACADVER");
  kvBenchGroup(out, 1, "AC1009");
  kvBenchGroup(out, 0, "ENDSEC");
  kvBenchLayerTables(out);
  kvBenchGroup(out, 0, "SECTION");
  kvBenchGroup(out, 2, "BLOCKS");
  for (int b = 0; b < 3; ++b) {
    kvBenchGroup(out, 0, "BLOCK");
    kvBenchGroup(out, 8, "0");
    kvBenchGroup(out, 2, kBenchBlocks[b]);
    kvBenchGroup(out, 70, "0");
    kvBenchPoint(out, 10, 0, 0, 0);
    for (int e = 0; e < 6; ++e)
      if (e % 5 != 3) kvBenchLargeDxfEntity(out, b * 6 + e);
    kvBenchGroup(out, 0, "ENDBLK");
    kvBenchGroup(out, 8, "0");
  }
  kvBenchGroup(out, 0, "ENDSEC");
  kvBenchGroup(out, 0, "SECTION");
  kvBenchGroup(out, 2, "ENTITIES");
  for (int i = 0; i < entities; ++i)
    kvBenchLargeDxfEntity(out, i);
  kvBenchGroup(out, 0, "ENDSEC");
  kvBenchGroup(out, 0, "EOF");
  return out;
}

#endif  // KV_BENCH_DRAWING_TEXT_H
