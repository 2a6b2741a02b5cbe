#include "AcisEntity.h"

#include <cmath>
#include <unordered_set>

#include "AcisEdgeRange.h"
#include "AcisTolerances.h"
#include "AcisTransformValue.h"
#include "AcisFile.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

namespace ACIS {

namespace {

const LogicalWords kReversedForward = {"reversed", "forward"};

// What a record the data should not hold, or a required link left null, does to a read or
// write: a report to the document's sink and, when the sink is strict, code 11.
void reportDiscarded(const File* document, const std::string& typeName) {
  ABAuditInfo* sink = document ? document->auditSink() : nullptr;
  if (!sink) return;
  sink->report(typeName + ": Bad entity id: Object discarded");
  if (sink->strict) throw ABException(11, typeName + ": Bad entity id");
}

// The shortest a count's items can be: an integer or pointer takes two bytes of text ("1 "),
// a position six.
constexpr size_t kMinIntegerBytes = 2;
constexpr size_t kMinPositionBytes = 6;

int32_t parseIndex(const std::string& text) {
  try {
    return int32_t(std::stol(text));
  } catch (...) {
    return -1;
  }
}

}  // namespace

// ---- links -----------------------------------------------------------------------------------

ENTITY* EntityRef::get() const {
  if (!resolved_) throw ABException(6, "unresolved link");
  return target_;
}

void EntityRef::resolve(const File& document) {
  if (resolved_) return;
  set(document.recordAt(index_));
}

int32_t EntityRef::indexForWrite() const {
  if (!resolved_) return index_;
  if (!target_) return -1;
  if (!target_->document()) throw ABException(6, "link to a record outside the document");
  return target_->index();
}

// ---- subtypes kept as tokens -----------------------------------------------------------------

namespace {

// Reads the content of an opened subtype up to and including its closing bracket; nested
// subtypes are taken by an explicit stack, so damaged nesting cannot exhaust the call stack.
void readSubtypeBody(AUXStreamIn& in, RawTokenList& out) {
  int depth = 1;
  out.tokens.push_back({kTagIdentLast, in.readIdentifier()});
  while (depth > 0) {
    RawTokenList part;
    in.readRawTokens(part);
    for (RawToken& t : part.tokens)
      out.tokens.push_back(std::move(t));
    if (part.stop == kTagSubtypeStart) {
      if (++depth > kMaxSubtypeDepth) throw ABException(2, "subtypes nested too deep");
      in.readSubtypeStart();
      out.tokens.push_back({kTagSubtypeStart, "{"});
      out.tokens.push_back({kTagIdentLast, in.readIdentifier()});
    } else if (part.stop == kTagSubtypeEnd) {
      in.readSubtypeEnd();
      out.tokens.push_back({kTagSubtypeEnd, "}"});
      --depth;
    } else if (in.atIdentifier()) {
      // Definition words and B-spline names inside a subtype are identifiers in SAB.
      out.tokens.push_back({kTagIdentLast, in.readIdentifier()});
    } else {
      throw ABException(2, "record ends inside a subtype");
    }
  }
}

}  // namespace

void readRawSubtype(AUXStreamIn& in, RawTokenList& out) {
  in.readSubtypeStart();
  out.tokens.push_back({kTagSubtypeStart, "{"});
  readSubtypeBody(in, out);
}

void readRawTokensWithSubtypes(AUXStreamIn& in, RawTokenList& out) {
  for (;;) {
    RawTokenList part;
    in.readRawTokens(part);
    for (RawToken& t : part.tokens)
      out.tokens.push_back(std::move(t));
    if (part.stop == kTagSubtypeStart) {
      readRawSubtype(in, out);
      continue;
    }
    if (part.stop == kTagSubtypeEnd) throw ABException(2, "subtype end outside a subtype");
    out.stop = kTagRecordEnd;
    return;
  }
}

// ---- unknown parts ---------------------------------------------------------------------------

void UnknownPart::readFields(AUXStreamIn& in) {
  // Subtypes among the tokens are kept as tokens and written back, not dropped on writing,
  // which would lose their data.
  version = in.version();
  readRawTokensWithSubtypes(in, tokens);
}

void UnknownPart::resolveLinks(const File& document) {
  targets.assign(tokens.tokens.size(), nullptr);
  for (size_t i = 0; i < tokens.tokens.size(); ++i)
    if (tokens.tokens[i].kind == kTagPointer)
      targets[i] = document.recordAt(parseIndex(tokens.tokens[i].text));
}

void UnknownPart::writeFields(AUXStreamOut& out) {
  // Record indexes change between reading and writing: pointer tokens name the records they
  // named when read, by their current numbers.
  if (targets.size() == tokens.tokens.size()) {
    for (size_t i = 0; i < tokens.tokens.size(); ++i) {
      if (tokens.tokens[i].kind != kTagPointer) continue;
      ENTITY* target = targets[i];
      tokens.tokens[i].text = std::to_string(target && target->document() ? target->index() : -1);
    }
  }
  out.beginTextBlock();
  out.writeRawTokens(tokens);
}

// ---- entity base -----------------------------------------------------------------------------

ENTITY::ENTITY(File* document) { document_ = document; }
ENTITY::~ENTITY() = default;

void ENTITY::readFields(AUXStreamIn& in) {
  attributes.setIndex(in.readPointer());
  if (in.version() >= 700) historyNumber = in.readInt32();
}

void ENTITY::writeFields(AUXStreamOut& out) {
  out.writePointer(attributes.indexForWrite());
  if (out.version() >= 700) out.writeInt32(historyNumber);
}

void ENTITY::resolveLinks(const File& document) {
  attributes.resolve(document);
  if (unknownPart) unknownPart->resolveLinks(document);
}

void ENTITY::collectLinks(std::vector<EntityRef*>& links) { links.push_back(&attributes); }

void ENTITY::audit(ABAuditInfo&) {}

bool ENTITY::isA(RecordClass c) const {
  const RecordClass own = recordClass();
  if (own == c) return true;
  return (c == RecordClass::Coedge && own == RecordClass::Tcoedge) ||
         (c == RecordClass::Edge && own == RecordClass::Tedge) ||
         (c == RecordClass::Vertex && own == RecordClass::Tvertex);
}

void ENTITY::writeRecord(AUXStreamOut& out) {
  // A record known only by a suffix keeps its full name as read, with or without tokens of its
  // own (an attribute of an unknown kind whose fields are all the base's still names that
  // kind). Kept tokens go out always for such a record; for a fully known record only at the
  // version they were read in, since their meaning belongs to that version.
  const bool suffixOnly = unknownPart && !unknownPart->name.empty();
  const bool withTokens = unknownPart && unknownPart->holdsTokens() &&
                          (suffixOnly || unknownPart->version == out.version());
  // A name of older text that starts with "@" would be read by newer text as a counted string.
  if (suffixOnly && !out.binary() && out.version() >= 700 && unknownPart->name[0] == '@')
    throw ABException(10, "record name that text of this version cannot hold");
  out.writeIdentifier(suffixOnly ? unknownPart->name : typeName(out.version()));
  writeFields(out);
  if (withTokens) unknownPart->writeFields(out);
  out.writeRecordEnd();
}

ENTITY* linkOf(ENTITY* record, size_t fieldIndex) {
  auto* t = dynamic_cast<TableRecord*>(record);
  if (!t || fieldIndex >= t->schema().fields.size()) return nullptr;
  const FieldValue& v = t->field(fieldIndex);
  return v.ref.resolved() ? v.ref.get() : nullptr;
}

std::vector<TableRecord*> attributeChain(ENTITY& record) {
  std::vector<TableRecord*> out;
  std::unordered_set<ENTITY*> met;
  for (ENTITY* a = record.attributes.resolved() ? record.attributes.get() : nullptr;
       a && met.insert(a).second; a = linkOf(a, field::kAttribNext)) {
    auto* t = dynamic_cast<TableRecord*>(a);
    if (a->recordClass() != RecordClass::Attrib || !t) throw ABException(13, "attribute expected");
    out.push_back(t);
  }
  return out;
}

// ---- attribute chains ------------------------------------------------------------------------

namespace {

// The attribute a link names: null for none, code 13 for a record of another kind.
TableRecord* attributeOf(const EntityRef& link) {
  ENTITY* target = link.get();
  if (!target) return nullptr;
  if (target->recordClass() != RecordClass::Attrib) throw ABException(13, "attribute expected");
  auto* attribute = dynamic_cast<TableRecord*>(target);
  if (!attribute) throw ABException(13, "attribute expected");
  return attribute;
}

TableRecord& asAttribute(ENTITY* record) {
  if (!record) throw ABException(4, "null attribute");
  if (record->recordClass() != RecordClass::Attrib) throw ABException(13, "attribute expected");
  auto* attribute = dynamic_cast<TableRecord*>(record);
  if (!attribute) throw ABException(13, "attribute expected");
  return *attribute;
}

EntityRef& nextOf(TableRecord& a) { return a.field(field::kAttribNext).ref; }
EntityRef& previousOf(TableRecord& a) { return a.field(field::kAttribPrevious).ref; }
EntityRef& ownerOf(TableRecord& a) { return a.field(field::kAttribOwner).ref; }

// Walks cannot go round for ever on damaged links: a chain holds each record at most once.
size_t chainBound(const File* document) {
  return document ? size_t(document->recordCount()) + 1 : 1u << 20;
}

}  // namespace

void ENTITY::appendAttrib(ENTITY* record) {
  TableRecord& attribute = asAttribute(record);
  if (attributeOf(nextOf(attribute)) || attributeOf(previousOf(attribute)) ||
      ownerOf(attribute).get())
    throw ABException(4, "attribute already linked");
  TableRecord* first = attributeOf(attributes);
  if (!first) {
    attributes.set(&attribute);
  } else {
    TableRecord* last = first;
    // A chain of numbered records may still hold indexes (an append during a read); each
    // attribute passed resolves its chain links first. Only those: the tokens of an unknown
    // part were resolved when read and hold the numbers of the last write since.
    const bool numbered = first->index() != -1 && document_;
    for (size_t steps = 0;; ++steps) {
      if (steps > chainBound(document_)) throw ABException(6, "attribute chain runs in a circle");
      if (numbered)
        for (EntityRef* link :
             {&last->attributes, &nextOf(*last), &previousOf(*last), &ownerOf(*last)})
          link->resolve(*document_);
      TableRecord* next = attributeOf(nextOf(*last));
      if (!next) break;
      last = next;
    }
    nextOf(*last).set(&attribute);
    previousOf(attribute).set(last);
  }
  ownerOf(attribute).set(this);
}

void ENTITY::removeAttrib(ENTITY* record) {
  TableRecord& attribute = asAttribute(record);
  for (size_t steps = 0; TableRecord* own = attributeOf(attribute.attributes); ++steps) {
    if (steps > chainBound(document_)) throw ABException(6, "attribute chain runs in a circle");
    attribute.removeAttrib(own);
    if (File* document = own->document()) document->deleteRecord(own);
  }
  if (ownerOf(attribute).get() != this) throw ABException(4, "attribute of another entity");
  TableRecord* next = attributeOf(nextOf(attribute));
  TableRecord* previous = attributeOf(previousOf(attribute));
  if ((next && ownerOf(*next).get() != this) || (previous && ownerOf(*previous).get() != this))
    throw ABException(6, "neighbouring attribute of another owner");
  TableRecord* first = attributeOf(attributes);
  if (!previous && first != &attribute) {
    // The back links were lost: they are rebuilt from the first attribute on.
    TableRecord* before = nullptr;
    size_t steps = 0;
    for (TableRecord* a = first; a; a = attributeOf(nextOf(*a))) {
      if (++steps > chainBound(document_)) throw ABException(6, "attribute chain runs in a circle");
      if (before) {
        previousOf(*a).set(before);
        nextOf(*before).set(a);
      } else {
        previousOf(*a).set(nullptr);
      }
      before = a;
    }
    previous = attributeOf(previousOf(attribute));
    if (!previous) throw ABException(6, "attribute the chain does not reach");
  }
  if (previous)
    nextOf(*previous).set(next);
  else
    attributes.set(next);
  if (next) previousOf(*next).set(previous);
  nextOf(attribute).set(nullptr);
  previousOf(attribute).set(nullptr);
  ownerOf(attribute).set(nullptr);
}

void ENTITY::adoptAttribs(ENTITY* record) {
  TableRecord& attribute = asAttribute(record);
  const size_t bound = chainBound(document_);
  // The entity's link goes to the start of the chain, so that attributes before the given one
  // stay reachable.
  TableRecord* first = &attribute;
  size_t steps = 0;
  for (TableRecord* a = &attribute; a && steps <= bound; a = attributeOf(previousOf(*a)), ++steps) {
    ownerOf(*a).set(this);
    first = a;
  }
  steps = 0;
  for (TableRecord* a = &attribute; a && steps <= bound; a = attributeOf(nextOf(*a)), ++steps)
    ownerOf(*a).set(this);
  attributes.set(first);
}

void Attrib_Unknown_AsmHeader::readFields(AUXStreamIn& in) {
  ENTITY::readFields(in);
  text = in.readString();
}

void Attrib_Unknown_AsmHeader::writeFields(AUXStreamOut& out) {
  ENTITY::writeFields(out);
  out.writeString(text);
}

// ---- records of a field table ----------------------------------------------------------------

TableRecord::TableRecord(File* document, const RecordSchema& schema)
    : ENTITY(document), schema_(&schema), values_(schema.fields.size()) {
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    values_[i].integer = schema.fields[i].defaultInt;
    values_[i].logical = schema.fields[i].defaultLogical;
    values_[i].text = schema.fields[i].defaultText;
    if (const double* numbers = schema.fields[i].defaultNumbers)
      std::copy(numbers, numbers + 3, values_[i].numbers);
  }
}

namespace {

// A name of the oldest files: a count and one integer per character, of which the first seven
// are kept. A code 0, or a token that is no integer, means the name stands as a string token
// after all: it is read again from the count.
std::string readCountedName(AUXStreamIn& in) {
  const AUXStreamIn::Mark mark = in.mark();
  const int32_t n = in.readInt32();
  if (n > 0 && uint64_t(n) > in.remaining() / kMinIntegerBytes)
    throw ABException(2, "name length " + std::to_string(n));
  std::string name;
  for (int32_t k = 0; k < n; ++k) {
    int32_t code = 0;
    try {
      code = in.readInt32();
    } catch (const ABException& e) {
      if (e.code() != 2) throw;
    }
    if (code == 0) {
      in.restore(mark);
      return in.readString();
    }
    if (k < 7) name.push_back(char(code));
  }
  return name;
}

// A 64-bit value of binary files below 21500: the writer puts its low word and then its high
// word, each as a 32-bit integer, and both are taken back. A file that holds the low word alone
// (no integer follows) gives it sign-extended; one that holds the 64-bit tag gives it whole.
int64_t readLowAndHighWords(AUXStreamIn& in) {
  const AUXStreamIn::Mark start = in.mark();
  int32_t low = 0;
  try {
    low = in.readInt32();
  } catch (const ABException& e) {
    if (e.code() != 2) throw;
    in.restore(start);
    return in.readInt64();
  }
  const AUXStreamIn::Mark afterLow = in.mark();
  try {
    const int32_t high = in.readInt32();
    return int64_t(uint64_t(uint32_t(low)) | uint64_t(uint32_t(high)) << 32);
  } catch (const ABException& e) {
    if (e.code() != 2) throw;
    in.restore(afterLow);
    return int64_t(low);
  }
}

bool present(const FieldSpec& f, int32_t version) {
  return version >= f.minVersion && (f.maxVersion == 0 || version < f.maxVersion);
}

}  // namespace

bool TableRecord::presentHere(size_t i, int32_t version) const {
  const FieldSpec& f = schema_->fields[i];
  if (!present(f, version)) return false;
  const size_t back = size_t(f.onlyWhenPositiveFieldBack);
  return back == 0 || back > i || values_[i - back].integer > 0;
}

bool TableRecord::holdsField(size_t i) const {
  return i < values_.size() && (readVersion_ == 0 || presentHere(i, readVersion_));
}

namespace {

void refuseBelow(const FieldSpec& f, int32_t version) {
  if (version < f.refusedBelow)
    throw ABException(6, "field the data of version " + std::to_string(version) + " cannot hold");
}

}  // namespace

void TableRecord::readFields(AUXStreamIn& in) {
  readVersion_ = in.version();
  if (!schema_->definitionOnly) {
    ENTITY::readFields(in);
    if (schema_->pattern && in.version() >= 700) pattern.setIndex(in.readPointer());
  }
  for (size_t i = 0; i < values_.size(); ++i) {
    refuseBelow(schema_->fields[i], in.version());
    if (presentHere(i, in.version())) readField(in, i);
  }
  // Directions that parameterise a surface: a zero one, or one older data lack, would leave
  // the surface without a frame.
  for (size_t i = 0; i < values_.size(); ++i) {
    const FieldSpec& f = schema_->fields[i];
    const size_t lengthBack = size_t(f.lengthOfFieldBack);
    if (lengthBack != 0 && lengthBack <= i && !present(f, in.version())) {
      const double* of = values_[i - lengthBack].numbers;
      values_[i].numbers[0] = KvGeVector3d(of[0], of[1], of[2]).length();
    }
    const size_t back = size_t(f.perpendicularToFieldBack);
    if (back == 0 || back > i) continue;
    const bool read = present(f, in.version());
    if (!read && f.defaultNumbers) continue;
    double* v = values_[i].numbers;
    if (read && KvGeVector3d(v[0], v[1], v[2]).length() > 1e-10) continue;
    const double* axis = values_[i - back].numbers;
    const KvGeVector3d reference(axis[0], axis[1], axis[2]);
    if (reference.length() <= 1e-10) continue;
    const KvGeVector3d perpendicular = reference.anyPerpendicular().unitCopy();
    v[0] = perpendicular.x;
    v[1] = perpendicular.y;
    v[2] = perpendicular.z;
  }
}

void TableRecord::writeFields(AUXStreamOut& out) {
  if (schema_->reportedOnWrite) reportDiscarded(document_, schema_->typeName);
  if (!schema_->definitionOnly) {
    ENTITY::writeFields(out);
    if (schema_->pattern && out.version() >= 700) out.writePointer(pattern.indexForWrite());
  }
  for (size_t i = 0; i < values_.size(); ++i) {
    refuseBelow(schema_->fields[i], out.version());
    if (presentHere(i, out.version())) writeField(out, i);
  }
}

void TableRecord::readField(AUXStreamIn& in, size_t i) {
  const FieldSpec& f = schema_->fields[i];
  FieldValue& v = values_[i];
  switch (f.kind) {
    case FieldKind::Pointer:
      v.ref.setIndex(in.readPointer());
      break;
    case FieldKind::Int32:
      v.integer = in.readInt32();
      break;
    case FieldKind::Int64:
      v.integer = in.binary() && in.version() < 21500 ? readLowAndHighWords(in) : in.readInt64();
      break;
    case FieldKind::Double:
      v.numbers[0] = in.readDouble();
      break;
    case FieldKind::Position:
    case FieldKind::Vector:
      in.readPosition(v.numbers);
      break;
    case FieldKind::String:
      v.text = in.readString();
      break;
    case FieldKind::Logical:
      if (f.optional) {
        const AUXStreamIn::Mark mark = in.mark();
        try {
          v.logical = in.readLogical(*f.words);
        } catch (const ABException&) {
          in.restore(mark);
        }
        break;
      }
      v.logical = in.readLogical(*f.words);
      break;
    case FieldKind::Enum:
      v.integer = in.version() < f.wordsFrom ? in.readInt32() : in.readEnum(*f.table);
      break;
    case FieldKind::Interval:
      v.interval = in.readInterval();
      break;
    case FieldKind::Transform: {
      static const LogicalWords kWords[3] = {
          {"rotate", "no_rotate"}, {"reflect", "no_reflect"}, {"shear", "no_shear"}};
      v.more().transform = in.readTransform(kWords);
      // The record's words follow from its matrix, whatever the file says.
      if (schema_->recordClass == RecordClass::Transform) deriveRotateShear(v.more().transform);
      break;
    }
    case FieldKind::Subtype:
      v.more().subtype = readSubtypeField(document_, in, v.more().raw);
      break;
    case FieldKind::OptionInt:
      if (in.optionByte == 0) v.integer = in.readInt32();
      break;
    case FieldKind::CoedgeSense:
      v.logical = in.version() < 202 ? in.readInt32() != 0 : in.readLogical(kReversedForward);
      break;
    case FieldKind::FaceContainment:
      // Kept rather than dropped for an always-"out" write: "in" marks a double-sided face inside
      // the material, and writing "out" would turn it into a free sheet face for a later reader.
      if (i > 0 && values_[i - 1].logical) v.logical = in.readLogical(*f.words);
      break;
    case FieldKind::TvertexTolerances: {
      const int32_t version = in.version();
      if (version <= 21200) {
        // One value: version 5.00 always leaves it to be estimated, 21200 marks it by -1. The
        // later ones are estimated from it when a later version is written.
        v.numbers[0] = in.readDouble();
        v.pending[0] = version == 500 || (version == 21200 && v.numbers[0] == -1.0);
        if (version == 21200 && v.pending[0]) v.numbers[0] = 0.0;
        v.numbers[1] = v.numbers[2] =
            v.numbers[0] + (document_ ? document_->header.secondTolerance : 1e-10);
        v.pending[1] = v.pending[2] = true;
        break;
      }
      const int count = version < 21500 ? 2 : 3;
      for (int k = 0; k < 3; ++k) {
        v.numbers[k] = k < count ? in.readDouble() : 0.0;
        v.pending[k] = k >= count || v.numbers[k] == -1.0;
        if (v.numbers[k] == -1.0) v.numbers[k] = 0.0;
      }
      break;
    }
    case FieldKind::ConstantInt:
      in.readInt32();
      break;
    case FieldKind::NamedCurve2d: {
      v.integer = in.readInt32();
      v.text = toLower(in.readIdentifier());
      v.more().raw.tokens.clear();
      if (v.text == "null_curve") break;
      const RecordSchema* definition = findCurveDefinition(v.text);
      if (!definition) {
        if (document_ && document_->auditSink() && document_->auditSink()->strict)
          document_->auditSink()->reportFixable("Unknown entity " + v.text);
        throw ABException(6, "Unknown entity " + v.text);
      }
      v.more().definition = std::make_shared<TableRecord>(document_, *definition);
      v.more().definition->readFields(in);
      if (v.integer == 0) v.more().definition.reset();
      break;
    }
    case FieldKind::PCurveBody:
      v.integer = in.readInt32();
      if (v.integer != 0) {
        v.ref.setIndex(in.readPointer());
        if (in.version() >= 105) {
          v.numbers[0] = in.readDouble();
          v.numbers[1] = in.readDouble();
        }
      } else {
        v.logical = in.readLogical(kReversedForward);
        v.more().subtype = readSubtypeField(document_, in, v.more().raw);
        v.numbers[0] = in.readDouble();
        v.numbers[1] = in.readDouble();
      }
      break;
    case FieldKind::HistoryEntries: {
      std::vector<int32_t>& entries = v.more().integers;
      entries.clear();
      v.integer = 0;
      const int32_t n = in.readInt32();
      if (n < 1) break;
      for (int k = 0; k < 3; ++k)
        entries.push_back(in.readInt32());
      if (n == 1) break;
      // The short form ends right after the first triple whatever count it declares.
      const AUXStreamIn::Mark mark = in.mark();
      try {
        RawTokenList rest;
        in.readRawTokens(rest);
        if (rest.tokens.empty() && rest.stop == kTagRecordEnd) {
          v.integer = n;
          break;
        }
      } catch (const ABException& e) {
        if (e.code() != 2) throw;
      }
      in.restore(mark);
      // Each triple takes bytes of the record, so a count beyond them ends reading there.
      for (int32_t t = 1; t < n; ++t)
        for (int k = 0; k < 3; ++k)
          entries.push_back(in.readInt32());
      break;
    }
    case FieldKind::DoublePair:
      in.readDoublePair(v.numbers);
      break;
    case FieldKind::ConstantString:
      in.readString();
      break;
    case FieldKind::SgName:
      v.text = in.version() < 200 ? readCountedName(in) : in.readString();
      break;
    case FieldKind::SgId:
      v.integer = in.version() >= 21500 ? in.readInt64() : int64_t(in.readInt32());
      break;
    case FieldKind::PointList: {
      std::vector<double>& reals = v.more().reals;
      reals.assign(size_t(readCount(in, kMinPositionBytes)) * 3, 0.0);
      for (size_t k = 0; k < reals.size(); k += 3)
        in.readPosition(&reals[k]);
      break;
    }
    case FieldKind::TagValue:
      if (i > 0 && values_[i - 1].logical)
        v.integer = in.readInt32();
      else
        v.ref.setIndex(in.readPointer());
      break;
    case FieldKind::VertedgeList: {
      const size_t n = size_t(readCount(in, kMinIntegerBytes));
      std::vector<EntityRef>& refs = v.more().refs;
      std::vector<int32_t>& flags = v.more().integers;
      refs.assign(n, EntityRef());
      flags.assign(n, 2);
      // A null link read does not take its position: the non-null ones come first.
      size_t at = 0;
      for (size_t k = 0; k < n; ++k) {
        const int32_t index = in.readPointer();
        refs[at].setIndex(index);
        if (in.version() >= 21200) flags[at] = in.readInt32();
        if (index != -1) ++at;
      }
      break;
    }
    case FieldKind::NamedSurface: {
      v.text = toLower(in.readIdentifier());
      const RecordSchema* definition = findSurfaceDefinition(v.text);
      if (!definition) {
        if (ABAuditInfo* sink = document_ ? document_->auditSink() : nullptr)
          sink->reportFixable("Unknown entity " + v.text);
        throw ABException(6, "unknown surface definition " + v.text);
      }
      v.more().definition = std::make_shared<TableRecord>(document_, *definition);
      v.more().definition->readFields(in);
      break;
    }
    case FieldKind::ColorIndex:
      v.integer = uint16_t(in.readInt32());
      break;
    case FieldKind::PackedColor:
      // Kept as read whatever its method byte: failing the whole solid for one attribute would
      // leave the solid out of every converted file. The colour queries refuse a value of no
      // colour method.
      v.integer = uint32_t(in.readInt32());
      break;
    case FieldKind::SurfacePointer:
      v.ref.setIndex(in.readPointer());
      if (v.ref.indexForWrite() == -1) reportDiscarded(document_, schema_->typeName);
      break;
  }
}

namespace {

// Which end of its edge a vertex is, as it is written from 21200: 0 the start, 1 the end, 2
// neither (or not known). A 0 or 1 that the edge does not bear out is made again from the edge;
// a 2 stays, since it says nothing wrong.
void settleVertexEdgeEnd(TableRecord& vertex) {
  int64_t& end = vertex.field(field::kVertexEnd).integer;
  if (end != 0 && end != 1) return;
  auto* edge = dynamic_cast<TableRecord*>(vertex.link(field::kVertexEdge));
  const bool isEdge = edge && edge->isA(RecordClass::Edge);
  const ENTITY* start = isEdge ? edge->link(field::kEdgeStart) : nullptr;
  const ENTITY* finish = isEdge ? edge->link(field::kEdgeEnd) : nullptr;
  if ((end == 0 && start == &vertex) || (end == 1 && finish == &vertex)) return;
  end = start == &vertex ? 0 : finish == &vertex ? 1 : 2;
}

}  // namespace

void TableRecord::writeField(AUXStreamOut& out, size_t i) {
  const FieldSpec& f = schema_->fields[i];
  FieldValue& v = values_[i];
  if (f.asText) out.beginTextBlock();
  switch (f.kind) {
    case FieldKind::Pointer:
      out.writePointer(v.ref.indexForWrite());
      break;
    case FieldKind::Int32:
      if (i == field::kVertexEnd && isA(RecordClass::Vertex)) settleVertexEdgeEnd(*this);
      out.writeInt32(int32_t(v.integer));
      break;
    case FieldKind::Int64:
      out.writeInt64Split(v.integer);
      break;
    case FieldKind::Double:
      // A made edge whose vertices changed writes the range they give now.
      if (i == field::kEdgeRangeStart && v.pending[0] && isA(RecordClass::Edge))
        settleEdgeRange(*this);
      if (readVersion_ != 0 && !present(f, readVersion_) && f.defaultInt == -1) {
        // An edge of files before 5.00: its range comes from its vertices on its curve.
        double range[2];
        if (!isA(RecordClass::Edge) || !computeEdgeRange(*this, range[0], range[1]))
          throw ABException(10, std::string(schema_->typeName) + " value the data do not hold");
        v.numbers[0] = range[i == field::kEdgeStart + 1 ? 0 : 1];
      }
      out.writeDouble(v.numbers[0]);
      break;
    case FieldKind::Position:
      out.writePosition(v.numbers);
      break;
    case FieldKind::Vector: {
      const double length = KvGeVector3d(v.numbers[0], v.numbers[1], v.numbers[2]).length();
      if (f.unitOnWrite && length > kvgeDefaultTolerance.equalVector && std::isfinite(length)) {
        const double unit[3] = {v.numbers[0] / length, v.numbers[1] / length,
                                v.numbers[2] / length};
        out.writeVector(unit);
        break;
      }
      out.writeVector(v.numbers);
      break;
    }
    case FieldKind::String:
      out.writeString(v.text);
      break;
    case FieldKind::Logical:
      out.writeLogical(*f.words, v.logical);
      break;
    case FieldKind::Enum:
      if (out.version() < f.wordsFrom)
        out.writeInt32(int32_t(v.integer));
      else
        out.writeEnum(*f.table, int32_t(v.integer));
      break;
    case FieldKind::Interval:
      out.writeInterval(v.interval);
      break;
    case FieldKind::Transform: {
      static const LogicalWords kWords[3] = {
          {"rotate", "no_rotate"}, {"reflect", "no_reflect"}, {"shear", "no_shear"}};
      out.writeTransform(v.more().transform, kWords);
      break;
    }
    case FieldKind::Subtype:
      writeSubtypeField(document_, v.more().subtype, v.more().raw, readVersion_, out);
      break;
    case FieldKind::OptionInt:
      if (out.optionByte == 0) out.writeInt32(int32_t(v.integer));
      break;
    case FieldKind::CoedgeSense:
      if (out.version() < 202)
        out.writeInt32(v.logical ? 1 : 0);
      else
        out.writeLogical(kReversedForward, v.logical);
      break;
    case FieldKind::FaceContainment:
      // The word read back, not always "out" (see the reading side).
      if (i > 0 && values_[i - 1].logical) out.writeLogical(*f.words, v.logical);
      break;
    case FieldKind::TvertexTolerances:
      if (out.version() > 21200) {
        const int count = out.version() < 21500 ? 2 : 3;
        for (int k = 0; k < count; ++k)
          out.writeDouble(v.pending[k] ? -1.0 : v.numbers[k]);
      } else if (!v.pending[0]) {
        out.writeDouble(v.numbers[0]);
      } else if (out.version() == 21200) {
        out.writeDouble(-1.0);
      } else {
        // Older versions hold no pending mark: the estimate is written, the value stays pending.
        // A vertex without the geometry to estimate from (no point) keeps the value it holds.
        double tolerance = v.numbers[0];
        try {
          tolerance = firstToleranceEstimate(*this);
        } catch (const ABException&) {
        }
        out.writeDouble(tolerance);
      }
      break;
    case FieldKind::ConstantInt:
      out.writeInt32(int32_t(f.defaultInt));
      break;
    case FieldKind::NamedCurve2d:
      out.writeInt32(v.more().definition ? 1 : 0);
      if (!v.more().definition) {
        out.writeIdentifier("null_curve");
        break;
      }
      out.writeIdentifier(v.text);
      v.more().definition->writeFields(out);
      break;
    case FieldKind::PCurveBody:
      out.writeInt32(int32_t(v.integer));
      if (v.integer != 0) {
        out.writePointer(v.ref.indexForWrite());
        if (out.version() >= 105) {
          out.writeDouble(v.numbers[0]);
          out.writeDouble(v.numbers[1]);
        }
      } else {
        // Refused after its reversal word, as the format's writers do; the failure ends the
        // whole write, so the word reaches no finished document.
        out.writeLogical(kReversedForward, v.logical);
        if (out.version() < 105) throw ABException(6, "pcurve definition below version 105");
        writeSubtypeField(document_, v.more().subtype, v.more().raw, readVersion_, out);
        out.writeDouble(v.numbers[0]);
        out.writeDouble(v.numbers[1]);
      }
      break;
    case FieldKind::HistoryEntries: {
      const std::vector<int32_t>& entries = v.more().integers;
      out.writeInt32(v.integer >= 1 ? int32_t(v.integer) : int32_t(entries.size() / 3));
      for (int32_t value : entries)
        out.writeInt32(value);
      break;
    }
    case FieldKind::DoublePair:
      out.writeDoublePair(v.numbers);
      break;
    case FieldKind::ConstantString:
      out.writeString(f.defaultText);
      break;
    case FieldKind::SgName:
      if (out.version() >= 200) {
        out.writeString(v.text);
        break;
      }
      out.writeInt32(int32_t(v.text.size()));
      for (char c : v.text)
        out.writeInt32(int32_t(static_cast<signed char>(c)));
      break;
    case FieldKind::SgId:
      if (out.version() >= 21500)
        out.writeInt64Split(v.integer);
      else
        out.writeInt32(int32_t(uint32_t(uint64_t(v.integer))));
      break;
    case FieldKind::PointList: {
      const std::vector<double>& reals = v.more().reals;
      out.writeInt32(int32_t(reals.size() / 3));
      for (size_t k = 0; k + 2 < reals.size(); k += 3)
        out.writePosition(&reals[k]);
      break;
    }
    case FieldKind::TagValue:
      if (i > 0 && values_[i - 1].logical)
        out.writeInt32(int32_t(v.integer));
      else
        out.writePointer(v.ref.indexForWrite());
      break;
    case FieldKind::VertedgeList: {
      const std::vector<EntityRef>& refs = v.more().refs;
      const std::vector<int32_t>& flags = v.more().integers;
      out.writeInt32(int32_t(refs.size()));
      for (size_t k = 0; k < refs.size(); ++k) {
        out.writePointer(refs[k].indexForWrite());
        if (out.version() >= 21200) out.writeInt32(k < flags.size() ? flags[k] : 2);
      }
      break;
    }
    case FieldKind::NamedSurface:
      if (!v.more().definition) {
        out.writeIdentifier("null_surface");
        break;
      }
      out.writeIdentifier(v.text);
      v.more().definition->writeFields(out);
      break;
    case FieldKind::ColorIndex:
    case FieldKind::PackedColor:
      out.writeInt32(int32_t(uint32_t(v.integer)));
      break;
    case FieldKind::SurfacePointer:
      out.writePointer(v.ref.indexForWrite());
      break;
  }
}

void TableRecord::resolveLinks(const File& document) {
  ENTITY::resolveLinks(document);
  pattern.resolve(document);
  for (FieldValue& v : values_) {
    v.ref.resolve(document);
    if (v.extra) {
      for (EntityRef& r : v.extra->refs)
        r.resolve(document);
      if (v.extra->definition) v.extra->definition->resolveLinks(document);
    }
  }
}

void TableRecord::collectLinks(std::vector<EntityRef*>& links) {
  ENTITY::collectLinks(links);
  links.push_back(&pattern);
  for (size_t i = 0; i < values_.size(); ++i) {
    const FieldKind k = schema_->fields[i].kind;
    if (k == FieldKind::Pointer || k == FieldKind::SurfacePointer ||
        (k == FieldKind::PCurveBody && values_[i].integer != 0) ||
        (k == FieldKind::TagValue && !(i > 0 && values_[i - 1].logical)))
      links.push_back(&values_[i].ref);
    if (k == FieldKind::VertedgeList && values_[i].extra)
      for (EntityRef& r : values_[i].extra->refs)
        links.push_back(&r);
  }
}

void TableRecord::audit(ABAuditInfo& sink) {
  if (schema_->reportedOnWrite) {
    sink.reportFlagged("Attribute: " + toLower(schema_->typeName) + " isn't allowed");
    sink.reportedRecords.push_back(this);
  }
  for (size_t i = 0; i < values_.size(); ++i) {
    if (schema_->fields[i].kind != FieldKind::SurfacePointer) continue;
    const EntityRef& ref = values_[i].ref;
    ENTITY* target = ref.resolved() ? ref.get() : nullptr;
    if (!target || !target->isA(RecordClass::Surface))
      sink.reportFlagged(std::string(schema_->typeName) + ": Bad entity id: Object discarded");
    ++sink.checked;
  }
}

}  // namespace ACIS
