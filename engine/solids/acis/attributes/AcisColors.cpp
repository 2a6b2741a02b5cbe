#include "AcisColors.h"

#include <cstring>
#include <memory>
#include <vector>

#include "AcisFile.h"

namespace ACIS {

namespace {

constexpr size_t kValue = 3;  // the first field after next, previous and owner

struct Kind {
  int bit;
  const char* typeName;
};
constexpr Kind kKinds[] = {{kColorIndex, "color-adesk-attrib"},
                           {kColorTrue, "truecolor-adesk-attrib"},
                           {kColorRgb, "rgb_color-st-attrib"},
                           {kColorTsl, "colour-tsl-attrib"}};

int kindOf(ENTITY* attribute) {
  auto* t = dynamic_cast<TableRecord*>(attribute);
  if (!t) return 0;
  for (const Kind& k : kKinds)
    if (std::strcmp(t->schema().typeName, k.typeName) == 0) return k.bit;
  return 0;
}

TableRecord* firstOfKind(ENTITY& record, int kind) {
  for (TableRecord* a : attributeChain(record))
    if (kindOf(a) == kind) return a;
  return nullptr;
}

void deleteAttrib(ENTITY& record, TableRecord* attribute) {
  record.removeAttrib(attribute);
  if (File* document = attribute->document()) document->deleteRecord(attribute);
}

void assign(TableRecord& attribute, int kind, uint32_t packed, uint16_t index) {
  FieldValue& v = attribute.field(kValue);
  switch (kind) {
    case kColorIndex:
      v.integer = index;
      break;
    case kColorTrue:
      v.integer = packed;
      break;
    case kColorRgb:
      v.numbers[0] = double((packed >> 16) & 0xFF) / 255.0;
      v.numbers[1] = double((packed >> 8) & 0xFF) / 255.0;
      v.numbers[2] = double(packed & 0xFF) / 255.0;
      break;
    default:
      v.integer = packed & 0xFFFF;
      break;
  }
}

}  // namespace

bool colorIndexOf(ENTITY& record, uint16_t& index) {
  TableRecord* a = firstOfKind(record, kColorIndex);
  if (a) index = uint16_t(a->field(kValue).integer);
  return a != nullptr;
}

bool trueColorOf(ENTITY& record, uint32_t& packed) {
  TableRecord* a = firstOfKind(record, kColorTrue);
  if (!a) return false;
  const uint32_t value = uint32_t(a->field(kValue).integer);
  const uint32_t method = value >> 24;
  if (method < 0xC0 || method > 0xC8 || method == 0xC6) return false;
  packed = value;
  return true;
}

bool rgbColorOf(ENTITY& record, double rgb[3]) {
  TableRecord* a = firstOfKind(record, kColorRgb);
  if (a) std::memcpy(rgb, a->field(kValue).numbers, sizeof(double) * 3);
  return a != nullptr;
}

bool tslColourOf(ENTITY& record, uint16_t& colour) {
  TableRecord* a = firstOfKind(record, kColorTsl);
  if (a) colour = uint16_t(a->field(kValue).integer);
  return a != nullptr;
}

bool hasColor(ENTITY& record, int kinds) {
  for (TableRecord* a : attributeChain(record))
    if (const int kind = kindOf(a); kind != kColorTsl && (kind & kinds) != 0) return true;
  return false;
}

bool removeColors(ENTITY& record, int kinds) {
  bool removed = false;
  for (TableRecord* a : attributeChain(record))
    if ((kindOf(a) & kinds) != 0) {
      deleteAttrib(record, a);
      removed = true;
    }
  return removed;
}

bool setColor(ENTITY& record, uint32_t packed, uint16_t index, bool remove, bool force,
              int kindsToSet, int kindsToTest) {
  if (!force && hasColor(record, kindsToTest)) return false;
  int done = 0;
  bool deleted = false;
  for (TableRecord* a : attributeChain(record)) {
    const int kind = kindOf(a);
    if (kind == 0) continue;
    if ((kind & kindsToSet) != 0 && (done & kind) == 0) {
      assign(*a, kind, packed, index);
      done |= kind;
    } else if (remove) {
      deleteAttrib(record, a);
      deleted = true;
    }
  }
  File* document = record.document();
  if (!document) throw ABException(6, "record outside a document");
  for (const Kind& k : kKinds) {
    if ((kindsToSet & k.bit) == 0 || (done & k.bit) != 0) continue;
    auto attribute = std::make_unique<TableRecord>(document, *findSchema(k.typeName));
    assign(*attribute, k.bit, packed, index);
    TableRecord* raw = attribute.get();
    document->addRecord(std::move(attribute));
    record.appendAttrib(raw);
  }
  return deleted;
}

bool setColorWithIndex(ENTITY& record, uint32_t packed, uint16_t index, bool remove, bool keep,
                       int kinds) {
  return setColor(record, packed, index, remove, !keep, kinds, kColorIndex | kColorTrue);
}

}  // namespace ACIS
