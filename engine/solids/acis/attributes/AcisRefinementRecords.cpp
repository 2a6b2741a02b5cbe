// Records kept so that a file round-trips although nothing here uses their values: faceting
// refinements (the settings a mesh generator used), vertex templates, and the annotations a
// modelling operation leaves about the entities it split.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AcisBspline.h"
#include "AcisEntity.h"
#include "AcisRenderRecords.h"

namespace ACIS {

const LogicalWords AUXLogicalHooked = {"hooked", "unhooked"};
const LogicalWords AUXLogicalOutputEE = {"output_ee", "not_output_ee"};

namespace {

// The refinement settings in the order they are written from version 107.
enum Setting : size_t {
  kGrid, kTri, kSurf, kAdj, kGrad, kPostcheck, kStol, kNtol, kDsil, kFlatness, kPixarea, kHmax,
  kGridar, kMgrid, kUgrid, kVgrid, kSettingCount
};

struct SettingSpec {
  const char* keyword;  // "grid " keeps its trailing space
  bool isDouble;
  double initial;
};

constexpr SettingSpec kSettings[kSettingCount] = {
    {"grid ", false, 1},  {"tri", false, 3},    {"surf", false, 0},
    {"adj", false, 0},    {"grad", false, 0},   {"postcheck", false, 0},
    {"stol", true, 0},    {"ntol", true, 3.05551815032959}, {"dsil", true, 0},
    {"flatness", true, 0}, {"pixarea", true, 0}, {"hmax", true, 0},
    {"gridar", true, 0},  {"mgrid", false, 512}, {"ugrid", false, 0},
    {"vgrid", false, 0},
};

char lowerAt(const std::string& word, size_t i) {
  return i < word.size() ? char(std::tolower((unsigned char)word[i])) : '\0';
}

// The refinement record: "eye_refinement" above version 106 with keyword and value pairs,
// "refinement" up to 106 in the old positional form.
class Eye_Refinement : public ENTITY {
 public:
  explicit Eye_Refinement(File* document) : ENTITY(document) {
    for (size_t i = 0; i < kSettingCount; ++i)
      values_[i] = kSettings[i].initial;
  }
  std::string typeName(int32_t version) const override {
    return version > 106 ? "eye_refinement" : "refinement";
  }
  RecordClass recordClass() const override { return RecordClass::Other; }
  bool skipHint() const override { return true; }

  void readFields(AUXStreamIn& in) override {
    ENTITY::readFields(in);
    for (;;) {
      const std::string keyword = in.readString();
      if (keyword.size() < 3) throw ABException(2, "refinement keyword " + keyword);
      const char c0 = lowerAt(keyword, 0), c1 = lowerAt(keyword, 1), c2 = lowerAt(keyword, 2);
      if (c0 == 'e') return;
      if (c0 == 'c') {
        const int which = c1 == 'a' ? 0 : 1;
        extra_[which] = in.readInt32();
        extraKeyword_[which] = keyword;
        continue;
      }
      Setting s;
      switch (c0) {
        case 'a': s = kAdj; break;
        case 'd': s = kDsil; break;
        case 'f': s = kFlatness; break;
        case 'h': s = kHmax; break;
        case 'm': s = kMgrid; break;
        case 'n': s = kNtol; break;
        case 't': s = kTri; break;
        case 'u': s = kUgrid; break;
        case 'v': s = kVgrid; break;
        case 'g': s = keyword.size() > 5 ? kGridar : c2 == 'a' ? kGrad : kGrid; break;
        case 'p': s = c1 == 'o' ? kPostcheck : kPixarea; break;
        case 's': s = c1 == 'u' ? kSurf : kStol; break;
        default: throw ABException(2, "refinement keyword " + keyword);
      }
      values_[s] = kSettings[s].isDouble ? in.readDouble() : double(in.readInt32());
    }
  }

  void writeFields(AUXStreamOut& out) override {
    ENTITY::writeFields(out);
    if (out.version() < 107) {
      out.writeInt32(first_);
      out.writeInt32(second_);
      for (Setting s : {kFlatness, kDsil, kStol, kNtol, kPixarea})
        out.writeDouble(values_[s]);
      out.writeDouble(oldDouble_);
      out.writeInt32(last_);
      return;
    }
    for (size_t i = 0; i < kSettingCount; ++i) {
      out.writeString(kSettings[i].keyword);
      if (kSettings[i].isDouble)
        out.writeDouble(values_[i]);
      else
        out.writeInt32(int32_t(values_[i]));
      // The two integers of the "c" keywords go back where writers put them, after postcheck,
      // when the record had them: dropping them would lose the file's settings.
      if (i == kPostcheck)
        for (int k = 0; k < 2; ++k)
          if (!extraKeyword_[k].empty()) {
            out.writeString(extraKeyword_[k]);
            out.writeInt32(extra_[k]);
          }
    }
    out.writeString("end_fields");
  }

 protected:
  void readOldForm(AUXStreamIn& in) {
    first_ = in.readInt32();
    second_ = in.readInt32();
    for (Setting s : {kFlatness, kDsil, kStol, kNtol, kPixarea})
      values_[s] = in.readDouble();
    oldDouble_ = in.readDouble();
    last_ = in.readInt32();
  }

 private:
  double values_[kSettingCount];
  int32_t extra_[2] = {0, 0};
  std::string extraKeyword_[2];  // as read; empty when the record had none
  int32_t first_ = 0, second_ = 0, last_ = 0;
  double oldDouble_ = 4.0;
};

// A "refinement" record is read in the old form whatever the file's version, and written as the
// version asks, like the eye refinement.
class Refinement : public Eye_Refinement {
 public:
  using Eye_Refinement::Eye_Refinement;
  void readFields(AUXStreamIn& in) override {
    ENTITY::readFields(in);
    readOldForm(in);
  }
};

// A count and that many node numbers; the records built on it read and write their entity
// fields themselves around these.
class Af_Node_Mapping : public ENTITY {
 public:
  using ENTITY::ENTITY;
  RecordClass recordClass() const override { return RecordClass::Other; }

 protected:
  void readMapping(AUXStreamIn& in) {
    nodes_.clear();
    count_ = in.readInt32();
    // A count below one holds no integers and goes back as it came. Each integer takes at least
    // two bytes of the record.
    if (count_ <= 0) return;
    if (uint64_t(count_) > in.remaining() / 2)
      throw ABException(2, "count " + std::to_string(count_));
    nodes_.resize(size_t(count_));
    for (int32_t& v : nodes_)
      v = in.readInt32();
  }
  void writeMapping(AUXStreamOut& out) const {
    out.writeInt32(nodes_.empty() ? count_ : int32_t(nodes_.size()));
    for (int32_t v : nodes_)
      out.writeInt32(v);
  }

 private:
  int32_t count_ = 0;
  std::vector<int32_t> nodes_;
};

class VertexTemplate : public Af_Node_Mapping {
 public:
  using Af_Node_Mapping::Af_Node_Mapping;
  std::string typeName(int32_t) const override { return "vertex_template"; }
  void readFields(AUXStreamIn& in) override {
    ENTITY::readFields(in);
    readMapping(in);
  }
  void writeFields(AUXStreamOut& out) override {
    ENTITY::writeFields(out);
    writeMapping(out);
  }
};

class Annotation : public ENTITY {
 public:
  using ENTITY::ENTITY;
  std::string typeName(int32_t) const override { return "annotation"; }
  RecordClass recordClass() const override { return RecordClass::Other; }

  void readFields(AUXStreamIn& in) override {
    ENTITY::readFields(in);
    hooked_ = in.version() >= 700 ? in.readLogical(AUXLogicalHooked) : true;
  }
  void writeFields(AUXStreamOut& out) override {
    ENTITY::writeFields(out);
    if (out.version() >= 700) out.writeLogical(AUXLogicalHooked, hooked_);
  }

 protected:
  bool hooked_ = true;
};

class Split_annotation : public Annotation {
 public:
  using Annotation::Annotation;
  std::string typeName(int32_t) const override { return "split_annotation-annotation"; }

  void readFields(AUXStreamIn& in) override {
    Annotation::readFields(in);
    for (EntityRef& link : links_)
      link.setIndex(in.readPointer());
    if (in.version() >= 700 && !hooked_)
      for (bool& output : outputs_)
        output = in.readLogical(AUXLogicalOutputEE);
  }

  void writeFields(AUXStreamOut& out) override {
    Annotation::writeFields(out);
    for (const EntityRef& link : links_)
      out.writePointer(link.indexForWrite());
    if (out.version() >= 700 && !hooked_)
      for (bool output : outputs_)
        out.writeLogical(AUXLogicalOutputEE, output);
  }

  void resolveLinks(const File& document) override {
    ENTITY::resolveLinks(document);
    for (EntityRef& link : links_)
      link.resolve(document);
  }

  void collectLinks(std::vector<EntityRef*>& links) override {
    ENTITY::collectLinks(links);
    for (EntityRef& link : links_)
      links.push_back(&link);
  }

 private:
  EntityRef links_[3];
  bool outputs_[3] = {false, false, false};
};

}  // namespace

std::unique_ptr<ENTITY> createOtherRecord(File* document, const std::string& lowerName) {
  if (lowerName == "eye_refinement") return std::make_unique<Eye_Refinement>(document);
  if (lowerName == "refinement") return std::make_unique<Refinement>(document);
  if (lowerName == "vertex_template") return std::make_unique<VertexTemplate>(document);
  if (lowerName == "annotation") return std::make_unique<Annotation>(document);
  if (lowerName == "split_annotation-annotation")
    return std::make_unique<Split_annotation>(document);
  return createRenderRecord(document, lowerName);
}

}  // namespace ACIS
