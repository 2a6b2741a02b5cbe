#include "AcisEntity.h"

#include "AcisFile.h"

namespace ACIS {

namespace {

const LogicalWords kReversedForward = {"reversed", "forward"};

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
  out.writeIdentifier(suffixOnly ? unknownPart->name : typeName(out.version()));
  writeFields(out);
  if (withTokens) unknownPart->writeFields(out);
  out.writeRecordEnd();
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
  }
}

namespace {

bool present(const FieldSpec& f, int32_t version) {
  return version >= f.minVersion && (f.maxVersion == 0 || version < f.maxVersion);
}

}  // namespace

void TableRecord::readFields(AUXStreamIn& in) {
  readVersion_ = in.version();
  if (!schema_->definitionOnly) {
    ENTITY::readFields(in);
    if (schema_->pattern && in.version() >= 700) pattern.setIndex(in.readPointer());
  }
  for (size_t i = 0; i < values_.size(); ++i)
    if (present(schema_->fields[i], in.version())) readField(in, i);
}

void TableRecord::writeFields(AUXStreamOut& out) {
  if (!schema_->definitionOnly) {
    ENTITY::writeFields(out);
    if (schema_->pattern && out.version() >= 700) out.writePointer(pattern.indexForWrite());
  }
  for (size_t i = 0; i < values_.size(); ++i)
    if (present(schema_->fields[i], out.version())) writeField(out, i);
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
      v.integer = in.readInt64();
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
      v.logical = in.readLogical(*f.words);
      break;
    case FieldKind::Enum:
      v.integer = in.readEnum(*f.table);
      break;
    case FieldKind::Interval:
      v.interval = in.readInterval();
      break;
    case FieldKind::Transform: {
      static const LogicalWords kWords[3] = {
          {"rotate", "no_rotate"}, {"reflect", "no_reflect"}, {"shear", "no_shear"}};
      v.more().transform = in.readTransform(kWords);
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
      if (i > 0 && values_[i - 1].logical) v.logical = in.readLogical(*f.words);
      break;
    case FieldKind::TvertexTolerances: {
      const int count = in.version() <= 21200 ? 1 : in.version() < 21500 ? 2 : 3;
      for (int k = 0; k < 3; ++k) {
        v.numbers[k] = k < count ? in.readDouble() : 0.0;
        v.pending[k] = k >= count || v.numbers[k] == -1.0;
        if (v.numbers[k] == -1.0) v.numbers[k] = 0.0;
      }
      if (count == 1 && !v.pending[0]) {
        // One value: the later ones are the tolerance widened by the document's own.
        const double widened =
            v.numbers[0] + (document_ ? document_->header.secondTolerance : 1e-10);
        v.numbers[1] = v.numbers[2] = widened;
        v.pending[1] = v.pending[2] = false;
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
      if (!definition) throw ABException(6, "unknown curve definition " + v.text);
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
  }
}

void TableRecord::writeField(AUXStreamOut& out, size_t i) {
  const FieldSpec& f = schema_->fields[i];
  FieldValue& v = values_[i];
  switch (f.kind) {
    case FieldKind::Pointer:
      out.writePointer(v.ref.indexForWrite());
      break;
    case FieldKind::Int32:
      out.writeInt32(int32_t(v.integer));
      break;
    case FieldKind::Int64:
      out.writeInt64Split(v.integer);
      break;
    case FieldKind::Double:
      if (readVersion_ != 0 && !present(f, readVersion_) && f.defaultInt == -1)
        throw ABException(10, std::string(schema_->typeName) + " value the data do not hold");
      out.writeDouble(v.numbers[0]);
      break;
    case FieldKind::Position:
      out.writePosition(v.numbers);
      break;
    case FieldKind::Vector:
      out.writeVector(v.numbers);
      break;
    case FieldKind::String:
      out.writeString(v.text);
      break;
    case FieldKind::Logical:
      out.writeLogical(*f.words, v.logical);
      break;
    case FieldKind::Enum:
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
      } else if (!v.pending[1]) {
        // The widened tolerance is the best estimate the data hold.
        out.writeDouble(v.numbers[1]);
      } else {
        throw ABException(10, "tolerant vertex without a tolerance");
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
        if (out.version() < 105) throw ABException(6, "pcurve definition below version 105");
        out.writeLogical(kReversedForward, v.logical);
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
  }
}

void TableRecord::resolveLinks(const File& document) {
  ENTITY::resolveLinks(document);
  pattern.resolve(document);
  for (FieldValue& v : values_)
    v.ref.resolve(document);
}

void TableRecord::collectLinks(std::vector<EntityRef*>& links) {
  ENTITY::collectLinks(links);
  links.push_back(&pattern);
  for (size_t i = 0; i < values_.size(); ++i) {
    const FieldKind k = schema_->fields[i].kind;
    if (k == FieldKind::Pointer || (k == FieldKind::PCurveBody && values_[i].integer != 0))
      links.push_back(&values_[i].ref);
  }
}

}  // namespace ACIS
