#ifndef KV_SHX_TEST_FILES_H
#define KV_SHX_TEST_FILES_H

// Compiled SHX files built byte by byte for tests: shape files, Unicode fonts and big fonts. All
// numbers are little-endian; each shape is its name, a zero byte and its byte code.

#include <cstdint>
#include <string>
#include <vector>

namespace kvshxtest {

using Bytes = std::vector<uint8_t>;

inline const std::string kShapes10 = "AutoCAD-86 shapes 1.0\r\n\x1a";
inline const std::string kShapes11 = "AutoCAD-86 shapes 1.1\r\n\x1a";
inline const std::string kUnifont = "AutoCAD-86 unifont 1.0\r\n\x1a";
inline const std::string kBigfont = "AutoCAD-86 bigfont 1.0\r\n\x1a";

struct Shape {
  uint16_t code;
  std::string name;
  Bytes program;  // the byte code after the name, its closing 0 included
};

inline void put16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
inline Bytes shapeBytes(const Shape& shape) {
  Bytes b(shape.name.begin(), shape.name.end());
  b.push_back(0);
  b.insert(b.end(), shape.program.begin(), shape.program.end());
  return b;
}
// The font information that follows the name of shape 0: above, below, modes, end.
inline Shape infoShape(const std::string& name, uint8_t above, uint8_t below, uint8_t modes) {
  return {0, name, {above, below, modes, 0}};
}

// Signature, first and last shape number, the index of (code, length), then the shapes.
inline Bytes shapeFile(const std::vector<Shape>& shapes, const std::string& signature = kShapes10,
                       uint16_t first = 0, uint16_t last = 0) {
  Bytes out(signature.begin(), signature.end());
  put16(out, first);
  put16(out, last);
  put16(out, uint32_t(shapes.size()));
  Bytes data;
  for (const Shape& shape : shapes) {
    const Bytes b = shapeBytes(shape);
    put16(out, shape.code);
    put16(out, uint32_t(b.size()));
    data.insert(data.end(), b.begin(), b.end());
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Signature, the record count, then each record: code, length and the shape's bytes.
inline Bytes unicodeFont(const std::vector<Shape>& shapes) {
  Bytes out(kUnifont.begin(), kUnifont.end());
  put16(out, uint32_t(shapes.size()));
  for (const Shape& shape : shapes) {
    const Bytes b = shapeBytes(shape);
    put16(out, shape.code);
    put16(out, uint32_t(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

struct EscapeRange {
  uint16_t first;
  uint16_t last;
};

// Signature, a header count, the index size, the escape ranges, the index of (code, length, file
// offset) and the data block. Entries of code 0xFFFF become unused entries (code 0, offset 0).
inline Bytes bigFont(const std::vector<EscapeRange>& ranges, const std::vector<Shape>& shapes) {
  Bytes out(kBigfont.begin(), kBigfont.end());
  put16(out, 6 + 4 * uint32_t(ranges.size()));
  put16(out, uint32_t(shapes.size()));
  put16(out, uint32_t(ranges.size()));
  for (const EscapeRange& r : ranges) {
    put16(out, r.first);
    put16(out, r.last);
  }
  uint32_t offset = uint32_t(out.size() + 8 * shapes.size());
  Bytes data;
  for (const Shape& shape : shapes) {
    if (shape.code == 0xFFFF) {
      put16(out, 0);
      put16(out, 0);
      put32(out, 0);
      continue;
    }
    const Bytes b = shapeBytes(shape);
    put16(out, shape.code);
    put16(out, uint32_t(b.size()));
    put32(out, offset);
    offset += uint32_t(b.size());
    data.insert(data.end(), b.begin(), b.end());
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace kvshxtest

#endif  // KV_SHX_TEST_FILES_H
