// kv_bench_drawing KIND FILE: writes one of the benchmarks' large drawings to FILE as the
// Release 12 DXF text the benchmarks make it from, so that scripts can convert the very drawing
// the benchmarks measure with qm.
//   conversion   the drawing of the conversion, DWG file and header benchmarks
//   large-dxf    the drawing of the large DXF read, write and audit benchmarks
// Exit status 0 when written, 1 when FILE cannot be written, 2 for a wrong command line.

#include <cstdio>
#include <cstring>
#include <string>

#include "KvBenchDrawingText.h"

int main(int argc, char** argv) {
  std::string text;
  if (argc == 3 && std::strcmp(argv[1], "conversion") == 0)
    text = kvBenchDrawingText(kBenchLargeDrawing);
  else if (argc == 3 && std::strcmp(argv[1], "large-dxf") == 0)
    text = kvBenchLargeDxfText(kBenchLargeDrawing);
  else {
    std::fprintf(stderr, "usage: kv_bench_drawing conversion|large-dxf FILE\n");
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
