// The rendering data older applications left in solid-model documents: material, background and
// light records holding shaders, each a small named parameter set. Nothing here renders with
// them; they are read, kept and written back as they came.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AcisEntity.h"
#include "AcisLaw.h"
#include "AcisRenderRecords.h"

namespace ACIS {

namespace {

constexpr int32_t kReal = -2;
constexpr int32_t kColour = -4;
constexpr int32_t kVector = -5;
constexpr int32_t kInteger = -1;
constexpr int32_t kSwitch = -6;

}  // namespace

Shader::Shader(File* document, const char* name, std::span<const ShaderParameter> parameters)
    : NamedObjectFactory(name), parameters_(parameters), values_(parameters.size()) {
  document_ = document;
}

void Shader::readFields(AUXStreamIn& in) {
  for (size_t k = 0; k < parameters_.size(); ++k) {
    const std::string name = in.readString();
    const int32_t code = in.readInt32();
    const int chosen = choose(name, code);
    if (chosen >= 0) readValue(in, size_t(chosen));
  }
}

void Shader::writeFields(AUXStreamOut& out) const {
  for (size_t i = 0; i < parameters_.size(); ++i) {
    out.writeString(parameters_[i].name);
    out.writeInt32(parameters_[i].typeCode);
    const ShaderValue& v = values_[i];
    switch (parameters_[i].typeCode) {
      case kReal:
        out.writeDouble(v.numbers[0]);
        break;
      case kColour:
      case kVector:
        for (double d : v.numbers)
          out.writeDouble(d);
        break;
      default:
        out.writeInt32(v.integer);
    }
  }
}

int Shader::choose(const std::string& name, int32_t) const {
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (equalsNoCase(name, parameters_[i].name)) return int(i);
  return -1;
}

int Shader::byCode(int32_t code) const {
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (parameters_[i].typeCode == code) return int(i);
  return -1;
}

void Shader::readValue(AUXStreamIn& in, size_t i) {
  ShaderValue& v = values_[i];
  switch (parameters_[i].typeCode) {
    case kReal:
      v.numbers[0] = in.readDouble();
      break;
    case kColour:
    case kVector:
      for (double& d : v.numbers)
        d = in.readDouble();
      break;
    default:
      v.integer = in.readInt32();
  }
}

namespace {

constexpr ShaderParameter kChrome[] = {
    {"base color", kColour}, {"vector", kVector}, {"mix", kReal}};
constexpr ShaderParameter kChrome2D[] = {{"ambient factor", kReal},
                                         {"diffuse factor", kReal},
                                         {"specular factor", kReal},
                                         {"chrome factor", kReal},
                                         {"roughness", kReal}};
constexpr ShaderParameter kPlain[] = {{"color", kColour}};
constexpr ShaderParameter kDistant[] = {
    {"intensity", kReal},         {"color", kColour},
    {"location", kVector},        {"to", kVector},
    {"shadows", kSwitch},         {"shadow resolution", kInteger},
    {"shadow quality", kInteger}, {"shadow softness", kReal}};
constexpr ShaderParameter kMirror[] = {{"ambient factor", kReal},
                                       {"diffuse factor", kReal},
                                       {"specular factor", kReal},
                                       {"mirror factor", kReal},
                                       {"roughness", kReal}};
constexpr ShaderParameter kPhong[] = {{"ambient factor", kReal},
                                      {"diffuse factor", kReal},
                                      {"specular factor", kReal},
                                      {"exponent", kReal},
                                      {"specular color", kColour}};
constexpr ShaderParameter kWrappedChecker[] = {
    {"size", kReal}, {"odd color", kColour}, {"even color", kColour}};
constexpr ShaderParameter kMarble[] = {{"scale", kReal},          {"detail", kInteger},
                                       {"ground color", kColour}, {"vein color", kColour},
                                       {"vein contrast", kReal},  {"grain", kReal},
                                       {"grain scale", kReal}};
constexpr ShaderParameter kSimpleWood[] = {
    {"scale", kReal},           {"light wood color", kColour}, {"dark wood color", kColour},
    {"point on axis", kVector}, {"axis direction", kVector},   {"noise", kReal}};

}  // namespace

class Shader_none : public Shader {
 public:
  explicit Shader_none(File* document) : Shader(document, "none", {}) {}
};

// The chrome shader takes its values by type code, whatever their names.
class Shader_chrome : public Shader {
 public:
  explicit Shader_chrome(File* document) : Shader(document, "chrome", kChrome) {}

 protected:
  int choose(const std::string&, int32_t code) const override { return byCode(code); }
};

class Shader_chrome2D : public Shader {
 public:
  explicit Shader_chrome2D(File* document) : Shader(document, "chrome 2D", kChrome2D) {}
};

// The plain shader reads its colour under code -4 and nothing under any other.
class Shader_plain : public Shader {
 public:
  explicit Shader_plain(File* document) : Shader(document, "plain", kPlain) {}

 protected:
  int choose(const std::string&, int32_t code) const override { return code == kColour ? 0 : -1; }
};

class Shader_distant : public Shader {
 public:
  explicit Shader_distant(File* document) : Shader(document, "distant", kDistant) {}
};

class Shader_mirror : public Shader {
 public:
  explicit Shader_mirror(File* document) : Shader(document, "mirror", kMirror) {}
};

class Shader_phong : public Shader {
 public:
  explicit Shader_phong(File* document) : Shader(document, "phong", kPhong) {}
};

class Shader_wrapped_checker : public Shader {
 public:
  explicit Shader_wrapped_checker(File* document)
      : Shader(document, "wrapped checker", kWrappedChecker) {}
};

class Shader_marble : public Shader {
 public:
  explicit Shader_marble(File* document) : Shader(document, "marble", kMarble) {}
};

class Shader_simple_wood : public Shader {
 public:
  explicit Shader_simple_wood(File* document) : Shader(document, "simple wood", kSimpleWood) {}
};

namespace {

template <class Kind>
std::unique_ptr<Shader> makeShader(File* document) {
  return std::make_unique<Kind>(document);
}

using ShaderRegistry = NamedObjectFactory<Shader, KvAnsiString, const char*>;

// The registry, in its search order.
constexpr ShaderRegistry::Entry kShaders[] = {
    {"none", makeShader<Shader_none>},
    {"chrome", makeShader<Shader_chrome>},
    {"chrome 2D", makeShader<Shader_chrome2D>},
    {"plain", makeShader<Shader_plain>},
    {"distant", makeShader<Shader_distant>},
    {"mirror", makeShader<Shader_mirror>},
    {"phong", makeShader<Shader_phong>},
    {"wrapped checker", makeShader<Shader_wrapped_checker>},
    {"marble", makeShader<Shader_marble>},
    {"simple wood", makeShader<Shader_simple_wood>},
};

}  // namespace

std::unique_ptr<Shader> readShader(File* document, AUXStreamIn& in) {
  const std::string name = in.readString();
  std::unique_ptr<Shader> shader = ShaderRegistry::create(kShaders, name, document);
  if (!shader) {
    reportUnknownEntity(document, name);
    throw ABException(6, "Unknown entity " + name);
  }
  shader->readFields(in);
  return shader;
}

// The render record base: the entity fields and one integer, then the shaders of the kind.
class RH_Entity : public ENTITY {
 public:
  RH_Entity(File* document, size_t shaderCount) : ENTITY(document), shaders_(shaderCount) {}
  explicit RH_Entity(File* document) : RH_Entity(document, 0) {}
  ~RH_Entity() override = default;

  std::string typeName(int32_t) const override { return "rh_entity"; }
  RecordClass recordClass() const override { return RecordClass::Other; }

  void readFields(AUXStreamIn& in) override {
    ENTITY::readFields(in);
    integer_ = in.readInt32();
    for (std::unique_ptr<Shader>& shader : shaders_) {
      shader.reset();
      shader = readShader(document_, in);
    }
  }

  void writeFields(AUXStreamOut& out) override {
    ENTITY::writeFields(out);
    out.writeInt32(integer_);
    for (const std::unique_ptr<Shader>& shader : shaders_) {
      // Only a read makes these records, and a read that completes fills every shader.
      if (!shader) throw ABException(6, typeName(out.version()) + " without its shader");
      out.writeString(shader->name().c_str());
      shader->writeFields(out);
    }
  }

  const Shader* shader(size_t i) const { return i < shaders_.size() ? shaders_[i].get() : nullptr; }

 private:
  int32_t integer_ = 0;
  std::vector<std::unique_ptr<Shader>> shaders_;
};

class RH_Material : public RH_Entity {
 public:
  explicit RH_Material(File* document) : RH_Entity(document, 4) {}
  std::string typeName(int32_t) const override { return "rh_material-rh_entity"; }
};

class RH_Background : public RH_Entity {
 public:
  explicit RH_Background(File* document) : RH_Entity(document, 1) {}
  std::string typeName(int32_t) const override { return "rh_background-rh_entity"; }
};

class RH_Light : public RH_Entity {
 public:
  explicit RH_Light(File* document) : RH_Entity(document, 1) {}
  std::string typeName(int32_t) const override { return "rh_light-rh_entity"; }
};

std::unique_ptr<ENTITY> createRenderRecord(File* document, const std::string& lowerName) {
  if (lowerName == "rh_entity") return std::make_unique<RH_Entity>(document);
  if (lowerName == "rh_material-rh_entity") return std::make_unique<RH_Material>(document);
  if (lowerName == "rh_background-rh_entity") return std::make_unique<RH_Background>(document);
  if (lowerName == "rh_light-rh_entity") return std::make_unique<RH_Light>(document);
  return nullptr;
}

}  // namespace ACIS
