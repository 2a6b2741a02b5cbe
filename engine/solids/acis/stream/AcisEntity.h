// Records of a solid-model document: the base every record shares (attribute link and, from
// version 700, the history integer), links between records, the tokens a record keeps when its
// type or some of its fields are unknown, and the field tables through which each record class
// reads and writes its fields by version.
#ifndef ACIS_ENTITY_H
#define ACIS_ENTITY_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AcisStreams.h"
#include "AcisSubtype.h"

namespace ACIS {

class ABAuditInfo;
class File;
class ENTITY;
class TableRecord;

// A link to another record: the record index read from the file until the links are resolved,
// the record afterwards.
class EntityRef {
 public:
  EntityRef() = default;
  explicit EntityRef(ENTITY* target) : target_(target) {}
  bool resolved() const { return resolved_; }
  // Throws code 6 while the link still holds an index.
  ENTITY* get() const;
  void set(ENTITY* target) {
    resolved_ = true;
    target_ = target;
    index_ = -1;
  }
  void setIndex(int32_t index) {
    resolved_ = false;
    target_ = nullptr;
    index_ = index;
  }
  void resolve(const File& document);
  int32_t indexForWrite() const;

 private:
  bool resolved_ = true;
  ENTITY* target_ = nullptr;
  int32_t index_ = -1;
};

class BASE_OBJECT {
 public:
  virtual ~BASE_OBJECT() = default;
  File* document() const { return document_; }
  void setDocument(File* document) { document_ = document; }
  int32_t index() const { return index_; }
  void setIndex(int32_t index) { index_ = index; }
  uint8_t auditFlag() const { return auditFlag_; }
  void setAuditFlag(uint8_t flag) { auditFlag_ = flag; }

 protected:
  uint8_t auditFlag_ = 1;
  File* document_ = nullptr;
  int32_t index_ = -1;
};

// The record's unknown type name and the tokens after its known fields, kept so that the record
// is written back as it came.
class UnknownPart {
 public:
  std::string name;
  RawTokenList tokens;
  bool keep = false;
  int32_t version = 0;  // of the stream the tokens were read from
  // The records the pointer tokens named, by token position, once the links are resolved.
  std::vector<ENTITY*> targets;

  void readFields(AUXStreamIn& in);
  void resolveLinks(const File& document);
  void writeFields(AUXStreamOut& out);
  bool holdsTokens() const { return !tokens.tokens.empty(); }
};

// A subtype in brackets read as raw tokens, the brackets and the nested subtypes included.
// Subtypes nest at most this deep.
constexpr int kMaxSubtypeDepth = 64;
void readRawSubtype(AUXStreamIn& in, RawTokenList& out);
// Reads raw tokens up to the record end, taking any subtypes among them whole.
void readRawTokensWithSubtypes(AUXStreamIn& in, RawTokenList& out);

enum class RecordClass : uint8_t {
  Unknown,
  AsmHeader,
  Body,
  Lump,
  Shell,
  SubShell,
  Wire,
  Face,
  Loop,
  Coedge,
  Tcoedge,
  Edge,
  Tedge,
  Vertex,
  Tvertex,
  Point,
  Curve,
  Surface,
  PCurve,
  Transform,
  Attrib,
  // Known records that are neither topology, geometry nor attributes (refinements, vertex
  // templates, annotations).
  Other,
};

enum class FieldKind : uint8_t {
  Pointer,
  Int32,
  Int64,
  Double,
  Position,
  Vector,
  String,
  Logical,
  Enum,
  Interval,
  Transform,
  Subtype,
  // An integer only when the stream's option byte is 0.
  OptionInt,
  // A logical written as the integer 1 (first word) or 0 below version 202.
  CoedgeSense,
  // The face's containment: present only when the sided field before it is true.
  FaceContainment,
  // The tolerant vertex's tolerances (one value up to 21200, two or three later).
  TvertexTolerances,
  // A constant integer of newer versions, read and dropped, written as the field's default.
  ConstantInt,
  // A 2D curve in named-definition form ("null_curve" or a curve word and its fields).
  NamedCurve2d,
  // The pcurve record's body: an index, then a link and offsets or an inline definition.
  PCurveBody,
  // A count and that many integer triples; a record may declare more triples than it holds
  // and end after the first (the declared count is then kept in the value's integer).
  HistoryEntries,
  // Two doubles of a parameter-space position.
  DoublePair,
  // A label string read and dropped, written as the field's default text.
  ConstantString,
  // A name string; below version 200 a count and one integer per character.
  SgName,
  // A 64-bit id from version 21500; one integer below, sign-extended.
  SgId,
  // A count and that many positions.
  PointList,
  // After a logical: an integer when the logical is true, a pointer when it is false.
  TagValue,
  // A count and that many edge links, each with an integer flag from version 21200; null links
  // read do not take a position.
  VertedgeList,
  // A surface definition in line after its word ("null_surface" for none).
  NamedSurface,
  // A pointer that must name a surface record: a null one is reported to the document's sink,
  // and the record's audit reports any other.
  SurfacePointer,
  // A colour index: an integer of which the low 16 bits are kept.
  ColorIndex,
  // A packed colour: method byte on top; a method outside 0xC0..0xC8, or 0xC6, is no colour
  // (kept as read all the same).
  PackedColor,
};

struct FieldSpec {
  FieldKind kind;
  int32_t minVersion = 0;  // present from this version
  int32_t maxVersion = 0;  // present below this version (0: no limit)
  const LogicalWords* words = nullptr;
  const EnumTable* table = nullptr;
  int64_t defaultInt = 0;
  bool defaultLogical = false;
  const char* defaultText = "";
  // Enumerations: an integer below this version, a word from it.
  int32_t wordsFrom = 0;
  // Written inside a text block of a binary stream (readers take both forms).
  bool asText = false;
  // Present only when the integer this many fields back is above 0 (a count of what follows).
  int8_t onlyWhenPositiveFieldBack = 0;
  // Logicals: a token that is neither word is left to the rest of the record, and the field
  // keeps its default.
  bool optional = false;
  // Vectors: the value a record has before reading, and so keeps when the data lack the field.
  const double* defaultNumbers = nullptr;
  // Vectors: when this many fields back stands a vector, a read value shorter than 1e-10, or a
  // field the data lack and that has no default, becomes a unit vector perpendicular to it.
  int8_t perpendicularToFieldBack = 0;
  // Doubles: a field the data lack takes the length of the vector this many fields back.
  int8_t lengthOfFieldBack = 0;
  // Vectors: written of unit length (one no longer than the default tolerance as it is held);
  // the value held stays as read.
  bool unitOnWrite = false;
  // Code 6 below this version when the field is reached, the fields before it read or written.
  int32_t refusedBelow = 0;
};

struct RecordSchema {
  const char* typeName;  // full SAT type name
  RecordClass recordClass;
  bool pattern;  // the pattern link from version 700
  std::vector<FieldSpec> fields;
  bool skipHint = false;
  // A definition written inline after its word: no entity fields of its own.
  bool definitionOnly = false;
  // The name written at versions up to olderUpTo, when the record had another then; both read.
  const char* olderTypeName = nullptr;
  int32_t olderUpTo = 0;
  // Another name the factory creates the record from (the record writes typeName).
  const char* alsoReadAs = nullptr;
  // Only a record spelled exactly typeName is of this class; another spelling falls back to
  // its known suffix with its tokens kept.
  bool exactName = false;
  // Records the data should not hold: writing one is reported to the document's sink, a
  // strict sink refuses the write (code 11), and the record's audit reports it.
  bool reportedOnWrite = false;
};

// What only a few fields hold, kept apart so that the common fields stay small.
struct FieldExtra {
  TransformData transform;
  RawTokenList raw;
  std::shared_ptr<TableRecord> definition;  // an inline named definition
  SUBTYPE_OBJECT* subtype = nullptr;        // the subtype's object, owned by the document
  std::vector<int32_t> integers;
  std::vector<double> reals;
  std::vector<EntityRef> refs;
};

struct FieldValue {
  EntityRef ref;
  int64_t integer = 0;
  double numbers[3] = {0, 0, 0};
  std::string text;
  bool logical = false;
  bool pending[3] = {false, false, false};
  Interval interval;
  std::unique_ptr<FieldExtra> extra;
  FieldExtra& more() {
    if (!extra) extra = std::make_unique<FieldExtra>();
    return *extra;
  }
  // Every value of the other field; a subtype it holds is shared, not copied.
  void assignFrom(const FieldValue& from) {
    ref = from.ref;
    integer = from.integer;
    std::copy(std::begin(from.numbers), std::end(from.numbers), numbers);
    text = from.text;
    logical = from.logical;
    std::copy(std::begin(from.pending), std::end(from.pending), pending);
    interval = from.interval;
    if (from.extra) more() = *from.extra;
  }
};

class ENTITY : public BASE_OBJECT {
 public:
  explicit ENTITY(File* document);
  ~ENTITY() override;

  virtual std::string typeName(int32_t version) const = 0;
  virtual RecordClass recordClass() const = 0;
  virtual bool skipHint() const { return false; }
  virtual void readFields(AUXStreamIn& in);
  virtual void writeFields(AUXStreamOut& out);
  virtual void resolveLinks(const File& document);
  // Every link the record holds (for walks, renumbering checks and the consistency check).
  virtual void collectLinks(std::vector<EntityRef*>& links);
  // Checks the record's own data and reports through the sink; nothing by default.
  virtual void audit(ABAuditInfo& sink);
  bool isA(RecordClass c) const;

  void writeRecord(AUXStreamOut& out);

  // The attribute chain. Code 4 for a null attribute, one still linked into a chain, or one
  // another entity owns; code 13 for a link to a record that is no attribute; code 6 for a
  // neighbour of another owner or an attribute the chain does not reach.
  // Hangs a free attribute at the end of the chain.
  void appendAttrib(ENTITY* attribute);
  // Takes the attribute off the chain; it stays a record of the document. Attributes it carries
  // itself are taken off it and deleted from the document.
  void removeAttrib(ENTITY* attribute);
  // Makes this entity the owner of the whole chain holding the attribute, and the attribute its
  // first.
  void adoptAttribs(ENTITY* attribute);

  EntityRef attributes;
  int32_t historyNumber = -1;
  std::unique_ptr<UnknownPart> unknownPart;
};

// A record whose fields follow a field table.
class TableRecord : public ENTITY {
 public:
  TableRecord(File* document, const RecordSchema& schema);
  std::string typeName(int32_t version) const override {
    return schema_->olderTypeName && version <= schema_->olderUpTo ? schema_->olderTypeName
                                                                    : schema_->typeName;
  }
  RecordClass recordClass() const override { return schema_->recordClass; }
  bool skipHint() const override { return schema_->skipHint; }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;
  void resolveLinks(const File& document) override;
  void collectLinks(std::vector<EntityRef*>& links) override;
  void audit(ABAuditInfo& sink) override;

  const RecordSchema& schema() const { return *schema_; }
  FieldValue& field(size_t i) { return values_[i]; }
  const FieldValue& field(size_t i) const { return values_[i]; }
  // The record the link field names (null for none; code 6 while unresolved). Untyped, so that
  // one getter serves every record kind: a caller that needs a class checks it (code 13).
  ENTITY* link(size_t i) const { return values_[i].ref.get(); }
  // Whether the field holds data: false for a field of newer versions than the record was read
  // in (a record made here holds every field).
  bool holdsField(size_t i) const;
  EntityRef pattern;

 private:
  void readField(AUXStreamIn& in, size_t i);
  void writeField(AUXStreamOut& out, size_t i);
  // Whether the field stands in the data of the version, given the fields before it.
  bool presentHere(size_t i, int32_t version) const;
  const RecordSchema* schema_;
  std::vector<FieldValue> values_;
  // Fields of newer versions that this read did not have, so writing them would invent data.
  int32_t readVersion_ = 0;
};

// A record of which no part of the type name is known: its tokens are kept.
class UnknownEntity : public ENTITY {
 public:
  using ENTITY::ENTITY;
  std::string typeName(int32_t) const override { return {}; }
  RecordClass recordClass() const override { return RecordClass::Unknown; }
};

// The "asmheader" record that documents of version 20800 and later start with. A failed
// allocation of one is std::bad_alloc, as for every record, not an error code of its own.
class Attrib_Unknown_AsmHeader : public ENTITY {
 public:
  explicit Attrib_Unknown_AsmHeader(File* document) : ENTITY(document) {}
  std::string typeName(int32_t) const override { return "asmheader"; }
  RecordClass recordClass() const override { return RecordClass::AsmHeader; }
  void readFields(AUXStreamIn& in) override;
  void writeFields(AUXStreamOut& out) override;
  std::string text = "208.0.4.7009";
};

// The record a field of a table record links to; null for none, for a link still unresolved,
// for a field outside the table and for a record of no table.
ENTITY* linkOf(ENTITY* record, size_t fieldIndex);
// The attributes of the record's chain in order, each once (a chain that comes round again ends
// where it repeats); code 13 when the chain links a record that is no attribute.
std::vector<TableRecord*> attributeChain(ENTITY& record);

// The records of a name (lower case) that no field table describes: refinements, vertex
// templates and annotations; null for another name.
std::unique_ptr<ENTITY> createOtherRecord(File* document, const std::string& lowerName);

// The field tables of the known record types, looked up by full type name (lower case).
const RecordSchema* findSchema(const std::string& lowerName);
// The same for a name as the file spells it: a class that checks its spelling takes only its
// own.
const RecordSchema* findExactSchema(const std::string& name, const std::string& lowerName);
// Named curve definitions that stand inline (tolerant coedges): the fields after the word.
const RecordSchema* findCurveDefinition(const std::string& lowerWord);
// Named surface definitions that stand inline in subtypes.
const RecordSchema* findSurfaceDefinition(const std::string& lowerWord);

// Field positions of the records that the document's walks and checks use.
namespace field {
enum Body : size_t { kBodyLump = 0, kBodyWire = 1, kBodyTransform = 2 };
enum Lump : size_t { kLumpNext = 0, kLumpShell = 1, kLumpBody = 2 };
enum Shell : size_t { kShellNext = 0, kShellSubShell = 1, kShellFace = 2, kShellWire = 3, kShellLump = 4 };
enum Wire : size_t { kWireNext = 0, kWireCoedge = 1, kWireOwner = 2 };
enum Face : size_t { kFaceNext = 0, kFaceLoop = 1, kFaceShell = 2, kFaceSubShell = 3, kFaceSurface = 4 };
enum Loop : size_t { kLoopNext = 0, kLoopCoedge = 1, kLoopFace = 2 };
enum Coedge : size_t {
  kCoedgeNext = 0,
  kCoedgePrevious = 1,
  kCoedgePartner = 2,
  kCoedgeEdge = 3,
  kCoedgeSense = 4,
  kCoedgeOwner = 5,
  kCoedgePCurve = 7,
  kTcoedgeRangeStart = 8,
  kTcoedgeRangeEnd = 9,
};
enum Edge : size_t {
  kEdgeStart = 0,
  kEdgeRangeStart = 1,
  kEdgeEnd = 2,
  kEdgeRangeEnd = 3,
  kEdgeCoedge = 4,
  kEdgeCurve = 5,
  kEdgeSense = 6,
  kTedgeTolerance = 8,
};
enum Vertex : size_t { kVertexEdge = 0, kVertexEnd = 1, kVertexPoint = 2, kTvertexTolerances = 3 };
enum Attrib : size_t { kAttribNext = 0, kAttribPrevious = 1, kAttribOwner = 2 };
}  // namespace field

}  // namespace ACIS

#endif  // ACIS_ENTITY_H
