#include "AcisLaw.h"

#include <cstdio>

#include "AcisBspline.h"
#include "AcisFile.h"
#include "KvFormatDouble.h"

namespace ACIS {

namespace {

const LogicalWords kTransformWords[3] = {
    {"rotate", "no_rotate"}, {"reflect", "no_reflect"}, {"shear", "no_shear"}};

// The smallest a law data object or a deformation can take in either encoding, so that counts
// read from a file size nothing beyond its bytes.
constexpr size_t kMinEntryBytes = 2;

bool isNullLawWord(const std::string& text) { return equalsNoCase(text, "null_law"); }

// "%lg" without the locale: six significant digits, the shorter of the fixed and the
// exponent forms.
std::string shortNumber(double value) {
  char buffer[kvrxFormatDoubleBufferSize];
  kvrxFormatDoubleNarrow(buffer, sizeof buffer, value, 'g', 6, 0);
  return buffer;
}

void readMatrix(AUXStreamIn& in, double axes[4][3]) {
  for (int i = 0; i < 4; ++i)
    in.readPosition(axes[i]);
}

void writeMatrix(AUXStreamOut& out, const double axes[4][3]) {
  for (int i = 0; i < 4; ++i)
    out.writeVector(axes[i]);
}

// A cone definition embedded without its word.
class ConeFields {
 public:
  void read(File* document, AUXStreamIn& in) {
    fields_ = std::make_unique<TableRecord>(document, *findSurfaceDefinition("cone"));
    fields_->readFields(in);
  }
  void write(AUXStreamOut& out) const {
    if (!fields_) throw ABException(6, "deformation without its cone");
    fields_->writeFields(out);
  }

 private:
  std::unique_ptr<TableRecord> fields_;
};

void requireNewVersion(const AUXStreamOut& out, const char* kind) {
  if (out.version() < 21200) throw ABException(6, std::string(kind) + " below 21200");
}

// flatten_cyl, flatten_cone, plane_to_cyl and plane_to_con: a transform and a cone, the last
// two with a double after them.
class ConeDeformation : public Deformation {
 public:
  ConeDeformation(int32_t key, const char* name, bool trailingDouble, bool newOnly)
      : key_(key), name_(name), trailingDouble_(trailingDouble), newOnly_(newOnly) {}
  int32_t key() const override { return key_; }
  void readFields(File* document, AUXStreamIn& in) override {
    transform_ = in.readTransform(kTransformWords);
    cone_.read(document, in);
    if (trailingDouble_) value_ = in.readDouble();
  }
  void writeFields(AUXStreamOut& out) const override {
    if (newOnly_) requireNewVersion(out, name_);
    out.writeTransform(transform_, kTransformWords);
    cone_.write(out);
    if (trailingDouble_) out.writeDouble(value_);
  }

 private:
  int32_t key_;
  const char* name_;
  bool trailingDouble_, newOnly_;
  TransformData transform_;
  ConeFields cone_;
  double value_ = 0.0;
};

class TwistDeformation : public Deformation {
 public:
  int32_t key() const override { return 7; }
  void readFields(File*, AUXStreamIn& in) override {
    in.readPosition(start_);
    in.readPosition(end_);
    first_ = in.readDouble();
    second_ = in.readDouble();
    transform_ = in.readTransform(kTransformWords);
  }
  void writeFields(AUXStreamOut& out) const override {
    requireNewVersion(out, "twist_def");
    out.writePosition(start_);
    out.writePosition(end_);
    out.writeDouble(first_);
    out.writeDouble(second_);
    out.writeTransform(transform_, kTransformWords);
  }

 private:
  double start_[3] = {0, 0, 0}, end_[3] = {0, 0, 0};
  double first_ = 0.0, second_ = 0.0;
  TransformData transform_;
};

class AffineDeformation : public Deformation {
 public:
  int32_t key() const override { return 8; }
  void readFields(File*, AUXStreamIn& in) override {
    readMatrix(in, matrix_.axes);
    in.readVector(vector_);
  }
  void writeFields(AUXStreamOut& out) const override {
    requireNewVersion(out, "affine_def");
    writeMatrix(out, matrix_.axes);
    out.writeVector(vector_);
  }

 private:
  TransformData matrix_;
  double vector_[3] = {0, 0, 0};
};

}  // namespace

void reportUnknownEntity(File* document, const std::string& detail) {
  if (document && document->auditSink() && document->auditSink()->strict)
    document->auditSink()->reportFixable("Unknown entity " + detail);
}

// ---- law data ---------------------------------------------------------------------------------

void Transform_Law_Data::readFields(File*, AUXStreamIn& in) {
  transform = in.readTransform(kTransformWords);
}

void Transform_Law_Data::writeFields(AUXStreamOut& out) const {
  out.writeTransform(transform, kTransformWords);
}

void Curve_law_data::readFields(File* document, AUXStreamIn& in) {
  curve = std::make_unique<NamedDefinition>(false);
  curve->read(document, in);
  start = in.readDouble();
  end = in.readDouble();
}

void Curve_law_data::writeFields(AUXStreamOut& out) const {
  if (curve)
    curve->write(out);
  else
    NamedDefinition(false).write(out);
  out.writeDouble(start);
  out.writeDouble(end);
}

void Surface_law_data::readFields(File* document, AUXStreamIn& in) {
  surface = std::make_unique<NamedDefinition>(true);
  surface->read(document, in);
  uRange = in.readInterval();
  vRange = in.readInterval();
}

void Surface_law_data::writeFields(AUXStreamOut& out) const {
  if (surface)
    surface->write(out);
  else
    NamedDefinition(true).write(out);
  out.writeInterval(uRange);
  out.writeInterval(vRange);
}

std::unique_ptr<Law_Data> createLawData(const std::string& name) {
  if (name == "TRANS") return createObject<Transform_Law_Data>();
  if (name == "EDGE") return createObject<Curve_law_data>();
  if (name == "SURF") return createObject<Surface_law_data>();
  return nullptr;
}

// ---- laws -------------------------------------------------------------------------------------

void LawDef::setNumber(double value) { expression = shortNumber(value); }

void LawDef::setVector(const double value[3]) {
  expression = "VEC(" + shortNumber(value[0]) + "," + shortNumber(value[1]) + "," +
               shortNumber(value[2]) + ")";
}

void LawDef::readFields(AUXStreamIn& in) {
  data.clear();
  expression = in.readString();
  if (isNullLawWord(expression)) return;
  // A count of none or less is a law without data, not a damaged one.
  const int32_t count = in.readInt32();
  if (count > 0 && uint64_t(count) > in.remaining() / kMinEntryBytes)
    throw ABException(2, "count " + std::to_string(count));
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = in.readString();
    std::unique_ptr<Law_Data> entry = createLawData(name);
    if (!entry) {
      reportUnknownEntity(document_, name);
      throw ABException(6, "Unknown entity " + name);
    }
    entry->readFields(document_, in);
    data.push_back(std::move(entry));
  }
}

void LawDef::writeFields(AUXStreamOut& out) const {
  out.writeString(expression);
  out.newLine();
  if (isNullLawWord(expression)) return;
  out.writeInt32(int32_t(data.size()));
  out.newLine();
  for (const auto& entry : data) {
    out.writeString(entry->typeName(out.version()));
    entry->writeFields(out);
    out.newLine();
  }
}

// ---- deformations and hints -------------------------------------------------------------------

std::unique_ptr<Deformation> readDeformation(File* document, AUXStreamIn& in) {
  const int32_t key = in.readInt32();
  std::unique_ptr<Deformation> deformation;
  switch (key) {
    case 1:
      deformation = createObject<ConeDeformation>(1, "flatten_cyl", false, true);
      break;
    case 2:
      deformation = createObject<ConeDeformation>(2, "flatten_cone", false, true);
      break;
    case 3:
      deformation = createObject<ConeDeformation>(3, "plane_to_cyl", true, false);
      break;
    case 4:
      deformation = createObject<ConeDeformation>(4, "plane_to_con", true, false);
      break;
    case 7:
      deformation = createObject<TwistDeformation>();
      break;
    case 8:
      deformation = createObject<AffineDeformation>();
      break;
    default: {
      char detail[16];
      std::snprintf(detail, sizeof detail, "%i", int(key));
      reportUnknownEntity(document, detail);
      throw ABException(6, std::string("Unknown entity ") + detail);
    }
  }
  deformation->readFields(document, in);
  return deformation;
}

void hint_cur_data::readFields(AUXStreamIn& in) {
  // Two doubles per entry.
  const int32_t count = readCount(in, 2 * kMinEntryBytes);
  first.resize(size_t(count));
  second.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    first[size_t(i)] = in.readDouble();
    second[size_t(i)] = in.readDouble();
  }
}

void hint_cur_data::writeFields(AUXStreamOut& out) const {
  out.writeInt32(int32_t(first.size()));
  out.newLine();
  for (size_t i = 0; i < first.size(); ++i) {
    out.writeDouble(first[i]);
    out.writeDouble(second[i]);
  }
  out.newLine();
}

void hint_sur_data::readFields(AUXStreamIn& in) {
  // Three doubles per entry.
  const int32_t count = readCount(in, 3 * kMinEntryBytes);
  values.resize(size_t(count));
  pairs.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    values[size_t(i)] = in.readDouble();
    pairs[size_t(i)][0] = in.readDouble();
    pairs[size_t(i)][1] = in.readDouble();
  }
}

void hint_sur_data::writeFields(AUXStreamOut& out) const {
  out.writeInt32(int32_t(values.size()));
  out.newLine();
  for (size_t i = 0; i < values.size(); ++i) {
    out.writeDouble(values[i]);
    out.writeDouble(i < pairs.size() ? pairs[i][0] : 0.0);
    out.writeDouble(i < pairs.size() ? pairs[i][1] : 0.0);
  }
  out.newLine();
}

}  // namespace ACIS
