// Render records and their shaders: material, background and light records of older rendering
// applications, read, kept and written back as they came.
#ifndef ACIS_RENDER_RECORDS_H
#define ACIS_RENDER_RECORDS_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AcisEntity.h"
#include "AcisNamedObjectFactory.h"
#include "KvAnsiString.h"

namespace ACIS {

// One parameter of a shader kind: its name and type code (-2 real, -4 colour, -5 vector or
// position, -1 integer, -6 switch).
struct ShaderParameter {
  const char* name;
  int32_t typeCode;
};

// A parameter holds one double, three doubles or one integer, as its type code says.
struct ShaderValue {
  double numbers[3] = {0, 0, 0};
  int32_t integer = 0;
};

class Shader : public BASE_OBJECT, public NamedObjectFactory<Shader, KvAnsiString, const char*> {
 public:
  Shader(File* document, const char* name, std::span<const ShaderParameter> parameters);

  // As many parameters as the kind has, each a name, a type code and the value the kind's
  // choice rule gives (or none).
  void readFields(AUXStreamIn& in);
  void writeFields(AUXStreamOut& out) const;

 protected:
  // Which parameter the value read under this name and code belongs to; -1 for none (nothing
  // read). Most kinds go by the name, without regard to case.
  virtual int choose(const std::string& name, int32_t code) const;
  // The parameter of the kind that has the code; -1 for none.
  int byCode(int32_t code) const;

 private:
  void readValue(AUXStreamIn& in, size_t i);

  std::span<const ShaderParameter> parameters_;
  std::vector<ShaderValue> values_;
};

// The shader whose registry name is exactly the string read, with its fields; an unknown name
// is reported as "Unknown entity" and fails with code 6.
std::unique_ptr<Shader> readShader(File* document, AUXStreamIn& in);

// The render record of the (lower-case) type name; null for a name of no render record.
std::unique_ptr<ENTITY> createRenderRecord(File* document, const std::string& lowerName);

}  // namespace ACIS

#endif  // ACIS_RENDER_RECORDS_H
