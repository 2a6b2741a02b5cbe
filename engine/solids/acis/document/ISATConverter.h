// What the modeller of the database solids asks of the solid-model document it holds: read and
// write it, tell the kind of its body and its units, and see it through the B-rep access layer.
// Every operation answers in its result; none lets an exception out.
#ifndef ISATCONVERTER_H
#define ISATCONVERTER_H

#include <cstddef>
#include <cstdint>
#include <string>

class KvIBrFile;

class ISATConverter {
 public:
  virtual ~ISATConverter() = default;
  // Reads SAT or SAB bytes; word receives the format-and-version word. False for any failure.
  virtual bool read(const uint8_t* data, size_t size, int32_t* word, uint8_t option) = 0;
  // Appends the document in the word's form and version; false for any failure.
  virtual bool write(std::string& out, int32_t word, uint8_t option) = 0;
  // 0 no body, 1 wire, 2 solid, 3 planar region, 4 sheet.
  virtual int32_t bodyKind() const = 0;
  virtual double unitsScale() const { return 1.0; }
  virtual KvIBrFile* brepView() const = 0;
};

#endif  // ISATCONVERTER_H
