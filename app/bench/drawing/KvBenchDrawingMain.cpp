// kv_bench_drawing KIND FILE [ENTITIES]: writes one of the benchmarks' large drawings to FILE as
// the Release 12 DXF text the benchmarks make it from, so that scripts can convert the very
// drawing the benchmarks measure with qm.
//   conversion   the drawing of the conversion, DWG file and header benchmarks
//   large-dxf    the drawing of the large DXF read, write and audit benchmarks
//   ENTITIES     the same drawing with that many entities (1 to 10,000,000) instead of 200,000
// Exit status 0 when written, 1 when FILE cannot be written, 2 for a wrong command line.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KvBenchDrawingText.h"

int main(int argc, char** argv) {
  std::string text;
  long entities = kBenchLargeDrawing;
  if (argc == 4) {
    char* end = nullptr;
    entities = std::strtol(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0' || entities < 1 || entities > 10000000) argc = 0;
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "conversion") == 0)
    text = kvBenchDrawingText(int(entities));
  else if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "large-dxf") == 0)
    text = kvBenchLargeDxfText(int(entities));
  else {
    std::fprintf(stderr, "usage: kv_bench_drawing conversion|large-dxf FILE [ENTITIES]\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if ((file && std::fclose(file) != 0) || !written) {
    std::fprintf(stderr, "kv_bench_drawing: %s could not be written\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
