#include "KvDbVariantFiling.h"

#include "KvCmColor.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbExtensionRecords.h"

namespace {

using Value = KvGiVariantValue;

constexpr int kBooleanCode = 291;
constexpr int kIntegerCode = 271;
constexpr int kDoubleCode = 469;
constexpr int kStringCode = 301;
constexpr int kElementCode = 300;
constexpr int kTableEndCode = 292;
constexpr int kColorIndexCode = 62;
constexpr int kTrueColorCode = 420;
constexpr int kColorNameCode = 430;

constexpr int kMaxDepth = 32;
constexpr int kMaxValues = 65536;

// --- DWG ----------------------------------------------------------------------------------------

void writeDwg(KvDbDwgFiler& filer, const Value& value) {
  filer.writeInt16(int16_t(value.typeOf()));
  switch (value.typeOf()) {
    case Value::kBoolean:
      filer.writeBool(value.boolValue());
      break;
    case Value::kInteger:
      filer.writeInt16(int16_t(value.intValue()));
      break;
    case Value::kDouble:
      filer.writeDouble(value.doubleValue());
      break;
    case Value::kColor: {
      KvCmColor color;
      color.setPackedColor(value.colorValue());
      color.writeDwg(filer);
      break;
    }
    case Value::kString:
      filer.writeString(value.stringValue());
      break;
    case Value::kTable: {
      int16_t defined = 0;
      for (size_t i = 0; i < value.elementCount(); ++i)
        if (value.elementValue(i).typeOf() != Value::kUndefined) ++defined;
      filer.writeInt16(defined);
      for (size_t i = 0; i < value.elementCount(); ++i) {
        if (value.elementValue(i).typeOf() == Value::kUndefined) continue;
        filer.writeString(value.elementName(i));
        writeDwg(filer, value.elementValue(i));
      }
      break;
    }
    default:
      break;
  }
}

// budget counts the values still allowed; reading stops with an undefined value once it is
// spent or the nesting is too deep.
Value readDwg(KvDbDwgFiler& filer, int depth, int& budget) {
  Value value;
  if (depth > kMaxDepth || --budget < 0) return value;
  switch (filer.readInt16()) {
    case Value::kBoolean:
      value.assignBool(filer.readBool());
      break;
    case Value::kInteger:
      value.assignInt(filer.readInt16());
      break;
    case Value::kDouble:
      value.assignDouble(filer.readDouble());
      break;
    case Value::kColor: {
      KvCmColor color;
      color.readDwg(filer);
      value.assignColor(color.packedColor());
      break;
    }
    case Value::kString:
      value.assignString(filer.readString());
      break;
    case Value::kTable: {
      value.assignTable();
      const int16_t count = filer.readInt16();
      for (int16_t i = 0; i < count && budget > 0; ++i) {
        const KvString name = filer.readString();
        value.setElement(name, readDwg(filer, depth + 1, budget));
      }
      break;
    }
    default:
      break;
  }
  return value;
}

// --- DXF, through a filer or a chain of items ---------------------------------------------------

class FilerSink {
 public:
  explicit FilerSink(KvDbDxfFiler& filer) : filer_(filer) {}
  void boolean(int code, bool v) { filer_.writeBool(code, v); }
  void integer(int code, int16_t v) { filer_.writeInt16(code, v); }
  void real(int code, double v) { filer_.writeDouble(code, v); }
  void text(int code, const KvString& v) { filer_.writeString(code, v); }
  void color(const KvCmColor& c) { c.writeDxfGroups(filer_, 0); }

 private:
  KvDbDxfFiler& filer_;
};

class ChainSink {
 public:
  ChainSink(KvResBufPtr& head, KvResBufPtr tail) : head_(head), tail_(std::move(tail)) {}
  void boolean(int code, bool v) { add(KvResBuf::createWithBool(code, v)); }
  void integer(int code, int16_t v) { add(KvResBuf::createWithInt16(code, v)); }
  void real(int code, double v) { add(KvResBuf::createWithReal(code, v)); }
  void text(int code, const KvString& v) { add(KvResBuf::createWithString(code, v)); }
  void color(const KvCmColor& c) {
    add(KvResBuf::createWithInt16(kColorIndexCode, c.indexValue()));
    if (c.isRgb()) add(KvResBuf::newWithInt32(kTrueColorCode, int32_t(c.packedColor() & 0xFFFFFF)));
  }
  const KvResBufPtr& tail() const { return tail_; }

 private:
  void add(const KvResBufPtr& item) { tail_ = kvdbAppendItem(head_, tail_, item); }
  KvResBufPtr& head_;
  KvResBufPtr tail_;
};

template <class Sink>
void writeDxf(Sink& sink, const Value& value) {
  switch (value.typeOf()) {
    case Value::kBoolean:
      sink.boolean(kBooleanCode, value.boolValue());
      break;
    case Value::kInteger:
      sink.integer(kIntegerCode, int16_t(value.intValue()));
      break;
    case Value::kDouble:
      sink.real(kDoubleCode, value.doubleValue());
      break;
    case Value::kColor: {
      KvCmColor color;
      color.setPackedColor(value.colorValue());
      sink.color(color);
      sink.boolean(kBooleanCode, false);
      break;
    }
    case Value::kString:
      sink.text(kStringCode, value.stringValue());
      break;
    case Value::kTable:
      for (size_t i = 0; i < value.elementCount(); ++i) {
        if (value.elementValue(i).typeOf() == Value::kUndefined) continue;
        sink.text(kElementCode, value.elementName(i));
        writeDxf(sink, value.elementValue(i));
      }
      sink.boolean(kTableEndCode, false);
      break;
    default:
      break;
  }
}

// The next group of a DXF filer: take() consumes it (false at the end of the subclass data),
// leave() gives it back.
class FilerSource {
 public:
  explicit FilerSource(KvDbDxfFiler& filer) : filer_(filer) {}
  bool take(int& code) {
    if (filer_.atSubclassDataEnd()) return false;
    code = filer_.nextGroupCode();
    return true;
  }
  void leave() { filer_.pushBackItem(); }
  bool boolean() { return filer_.readBool(); }
  int16_t integer() { return filer_.readInt16(); }
  double real() { return filer_.readDouble(); }
  KvString text() {
    KvString s;
    filer_.readString(s);
    return s;
  }
  // The colour groups start with the group just taken.
  uint32_t color() {
    filer_.pushBackItem();
    KvCmColor c;
    c.readDxfGroups(filer_, 0);
    return c.packedColor();
  }

 private:
  KvDbDxfFiler& filer_;
};

class ChainSource {
 public:
  explicit ChainSource(KvResBufPtr item) : next_(std::move(item)) {}
  bool take(int& code) {
    if (!next_) return false;
    current_ = next_;
    next_ = next_->nextInChain();
    code = current_->groupCode();
    return true;
  }
  void leave() { next_ = current_; }
  bool boolean() { return current_->boolValue(); }
  int16_t integer() { return current_->int16Value(); }
  double real() { return current_->doubleValue(); }
  KvString text() { return current_->stringValue(); }
  // The items hold no colour names: a 430 item gives a colour by colour.
  uint32_t color() {
    KvCmColor c;
    int code = current_->groupCode();
    if (code == kColorIndexCode) {
      c.setIndexColor(current_->int16Value());
      if (!take(code)) return c.packedColor();
      if (code != kTrueColorCode) {
        leave();
        return c.packedColor();
      }
    }
    if (code == kTrueColorCode)
      c.setPackedColor(0xC2000000u | (uint32_t(current_->intValue()) & 0xFFFFFF));
    return c.packedColor();
  }
  const KvResBufPtr& rest() const { return next_; }

 private:
  KvResBufPtr current_;
  KvResBufPtr next_;
};

template <class Source>
Value readDxf(Source& source, int depth, int& budget) {
  Value value;
  int code = 0;
  while (depth <= kMaxDepth && --budget >= 0 && source.take(code)) {
    // Inside a table only elements and the table's end may follow.
    if (value.typeOf() == Value::kTable && code != kElementCode && code != kTableEndCode) {
      source.leave();
      return value;
    }
    switch (code) {
      case kElementCode: {
        const KvString name = source.text();
        value.setElement(name, readDxf(source, depth + 1, budget));
        continue;
      }
      case kBooleanCode:
        value.assignBool(source.boolean());
        return value;
      case kIntegerCode:
        value.assignInt(source.integer());
        return value;
      case kDoubleCode:
        value.assignDouble(source.real());
        return value;
      case kStringCode:
        value.assignString(source.text());
        return value;
      case kColorIndexCode:
      case kTrueColorCode:
      case kColorNameCode: {
        value.assignColor(source.color());
        // The marker that closes a colour.
        if (source.take(code) && code != kBooleanCode) source.leave();
        return value;
      }
      case kTableEndCode:
        // Only a table writes this group, also one without elements.
        if (value.typeOf() != Value::kTable) value.assignTable();
        return value;
      default:
        source.leave();
        return value;
    }
  }
  return value;
}

}  // namespace

void kvdbWriteVariantDwg(KvDbDwgFiler& filer, const KvGiVariantValue& value) {
  writeDwg(filer, value);
}

KvGiVariantValue kvdbReadVariantDwg(KvDbDwgFiler& filer) {
  int budget = kMaxValues;
  return readDwg(filer, 0, budget);
}

void kvdbWriteVariantDxf(KvDbDxfFiler& filer, const KvGiVariantValue& value) {
  FilerSink sink(filer);
  writeDxf(sink, value);
}

KvGiVariantValue kvdbReadVariantDxf(KvDbDxfFiler& filer) {
  FilerSource source(filer);
  int budget = kMaxValues;
  return readDxf(source, 0, budget);
}

KvResBufPtr kvdbAppendVariantItems(KvResBufPtr& head, KvResBufPtr tail,
                                   const KvGiVariantValue& value) {
  ChainSink sink(head, std::move(tail));
  writeDxf(sink, value);
  return sink.tail();
}

KvResBufPtr kvdbReadVariantItems(KvResBufPtr item, KvGiVariantValue& value) {
  ChainSource source(std::move(item));
  int budget = kMaxValues;
  value = readDxf(source, 0, budget);
  return source.rest();
}
