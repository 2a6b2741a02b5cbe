// The hatch around saves of older versions, and its audit.
//
// Release 13 and older have no hatch: an insert of an anonymous block takes its place, and the
// whole hatch travels in the insert's "ACAD" extended data ("HATCH" for a pattern, then
// "R14_HATCH_DATA" with every loop and edge, written by the DWG loop filing on an extended-data
// filer), from which a later load makes the hatch again.
#include <cmath>
#include <cstring>
#include <string>

#include "HatchXDataFiler.h"
#include "KvAuditInfo.h"
#include "KvCmEntityColor.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFileType.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbRecomposeData.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGeTolerance.h"
#include "KvResBuf.h"

namespace {

// Entries of the message table.
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToFalse = 560;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgRepaired = 567;
constexpr int32_t kMsgSourceMissing = 603;
constexpr int32_t kMsgSourceIsHatch = 604;
constexpr int32_t kMsgSourceWithoutReactor = 605;
constexpr int32_t kMsgAssociativityRemoved = 606;
constexpr int32_t kMsgNoSources = 607;
constexpr int32_t kMsgNoPattern = 608;
constexpr int32_t kMsgInvalidBoundary = 611;
constexpr int32_t kMsgNoLoops = 612;
constexpr int32_t kMsgDuplicateVertices = 613;
constexpr int32_t kMsgIgnored = 695;

constexpr uint8_t kTrueColorMethod = 0xC2;
constexpr int16_t kOldHatchMarker = 19;
const KvChar kAcad[] = u"ACAD";
const KvChar kR14Data[] = u"R14_HATCH_DATA";

void report(KvAuditInfo& info, const KvDbObject* self, const KvString& name, int32_t value,
            int32_t fix) {
  info.printError(self, name, kvdbMessageText(self, value), kvdbMessageText(self, fix));
  info.addErrorsFound(1);
}

class ChainBuilder {
 public:
  explicit ChainBuilder(const KvChar* application)
      : head_(KvResBuf::createWithString(1001, application)), tail_(head_.get()) {}

  void add(KvResBufPtr item) { tail_ = tail_->linkNext(item.get()).get(); }
  void text(const KvString& value) { add(KvResBuf::createWithString(1000, value)); }
  void brace(const KvChar* value) { add(KvResBuf::createWithString(1002, value)); }
  void int16(int16_t value) { add(KvResBuf::createWithInt16(1070, value)); }
  void int32(int32_t value) { add(KvResBuf::newWithInt32(1071, value)); }
  void real(double value) { add(KvResBuf::createWithReal(1040, value)); }
  void point(int32_t code, const KvGePoint3d& p) { add(KvResBuf::createWithPoint3d(code, p)); }
  void handle(const KvDbObjectId& id) {
    KvResBufPtr item = KvResBuf::create(1005);
    item->storeHandle(id.handleValue());
    add(item);
  }
  // The groups the loop filing writes for one loop, after the current end.
  void loop(const KvDbHatchLoop& loop) {
    KvStaticRxObject<HatchXDataFiler> filer(tail_);
    kvdbWriteHatchLoopDwg(filer, loop, KvDbHatchLoopForm::kXData);
    tail_ = filer.current();
  }

  KvResBufPtr head() const { return head_; }

 private:
  KvResBufPtr head_;
  KvResBuf* tail_;
};

KvResBufPtr r14HatchData(const KvDbHatchImpl& h) {
  ChainBuilder c(kAcad);
  if (h.isSolidFill_) {
    c.brace(u"{");
  } else {
    c.text(KvString(u"HATCH"));
    c.brace(u"{");
    c.int16(kOldHatchMarker);
    c.text(h.patternName_);
    c.real(h.patternScale_);
    c.real(h.patternAngle_);
    if (h.isAssociative_) {
      c.text(KvString(u"ASC_BOUNDS"));
      c.int16(int16_t(h.loops_.size()));
      for (const KvDbHatchLoop& loop : h.loops_) {
        c.int16(2);
        c.int16(int16_t(loop.sourceIds.length()));
        for (const KvDbObjectId& id : loop.sourceIds)
          c.handle(id);
      }
      c.text(KvString(u"ASC_SEEDPOINT"));
      const KvGePoint2d seed = h.seedPoints_.isEmpty() ? KvGePoint2d() : h.seedPoints_[0];
      c.point(1011, KvGePoint3d(seed.x, seed.y, 0.0));
    }
  }
  c.text(KvString(kR14Data));
  c.text(h.id_.handleText());
  c.point(1011, KvGePoint3d(1.0, 0.0, 0.0));
  c.point(1011, KvGePoint3d(0.0, 1.0, 0.0));
  c.point(1011, KvGePoint3d(0.0, 0.0, 1.0));
  c.real(h.elevation_);
  c.point(1010, KvGePoint3d(h.normal_.x, h.normal_.y, h.normal_.z));
  c.text(h.patternName_);
  c.int16(h.isSolidFill_ ? 1 : 0);
  c.int16(h.patternType_ == KvDbHatch::kCustomPattern ? 2 : 1);
  c.int32(int32_t(h.loops_.size()));
  for (const KvDbHatchLoop& loop : h.loops_) {
    c.loop(loop);
    c.int32(loop.sourceIds.length());
    for (const KvDbObjectId& id : loop.sourceIds)
      c.handle(id);
  }
  c.int16(int16_t(h.hatchStyle_));
  c.int16(int16_t(h.patternType_));
  if (!h.isSolidFill_) {
    c.real(h.patternAngle_);
    c.real(h.patternScale_);
    c.int16(h.isPatternDouble_ ? 1 : 0);
    c.int16(int16_t(h.patternLines_.length()));
    for (const KvHatchPatternLine& line : h.patternLines_) {
      c.real(line.angle);
      c.real(line.basePoint.x);
      c.real(line.basePoint.y);
      c.real(line.offset.x);
      c.real(line.offset.y);
      c.int16(int16_t(line.dashes.length()));
      for (double d : line.dashes)
        c.real(d);
    }
  }
  if (h.hasDerivedLoop()) c.real(h.pixelSize_);
  c.int32(h.seedPoints_.length());
  for (const KvGePoint2d& seed : h.seedPoints_) {
    c.real(seed.x);
    c.real(seed.y);
    c.real(0.0);
  }
  c.brace(u"}");
  return c.head();
}

// Reads items of fixed groups one after another; a missing item or another group raises
// eInvalidResBuf.
class ChainReader {
 public:
  explicit ChainReader(const KvResBuf* at) : at_(at) {}

  const KvResBuf* take(int32_t code) {
    at_ = at_ ? at_->nextInChain().get() : nullptr;
    if (!at_ || at_->groupCode() != code) throw KvError_InvalidResBuf();
    return at_;
  }
  int16_t int16() { return take(1070)->int16Value(); }
  int32_t int32() { return take(1071)->intValue(); }
  double real() { return take(1040)->doubleValue(); }
  // Bounds a count read from the data by what the chain can still hold.
  int32_t count(int32_t value) const {
    if (value < 0) throw KvError_InvalidResBuf();
    int32_t left = 0;
    for (const KvResBuf* p = at_ ? at_->nextInChain().get() : nullptr; p && left <= value;
         p = p->nextInChain().get())
      ++left;
    if (value > left) throw KvError_InvalidResBuf();
    return value;
  }
  const KvResBuf* at() const { return at_; }
  void moveTo(const KvResBuf* at) { at_ = at; }

 private:
  const KvResBuf* at_;
};

// --- the gradient round-trip record ---
// Files before 2004 keep a gradient in the xrecord "ACAD_XREC_ROUNDTRIP": 102 "Gradient1" and a
// binary chunk of little-endian values (and, for a long name, 102 "Gradient4" and a second
// chunk with the name).

const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
// Header, angle, shift, one-colour flag, tint, count and two colour entries.
constexpr int32_t kGradientColorPart = 112;
constexpr int32_t kSplitFirstLength = 88;

class ChunkWriter {
 public:
  void int32(int32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes.pushBack(uint8_t(uint32_t(v) >> (8 * i)));
  }
  void real(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
      bytes.pushBack(uint8_t(bits >> (8 * i)));
  }
  void putInt32At(int32_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes.writableAt(at + i) = uint8_t(uint32_t(v) >> (8 * i));
  }
  KvBinaryData bytes;
};

// Reads within one chunk; running past its end raises eInvalidResBuf.
class ChunkReader {
 public:
  explicit ChunkReader(const KvBinaryData& bytes) : bytes_(bytes) {}
  const uint8_t* take(int32_t n) {
    if (n < 0 || n > bytes_.length() - at_) throw KvError_InvalidResBuf();
    const uint8_t* p = bytes_.begin() + at_;
    at_ += n;
    return p;
  }
  int32_t int32() {
    const uint8_t* p = take(4);
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
  }
  double real() {
    const uint8_t* p = take(8);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
      bits |= uint64_t(p[i]) << (8 * i);
    double v = 0.0;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  bool atEnd() const { return at_ == bytes_.length(); }

 private:
  const KvBinaryData& bytes_;
  int32_t at_ = 0;
};

KvResBufPtr gradientRoundTripChain(const KvDbHatchImpl& h) {
  ChunkWriter w;
  for (int32_t v : {0, 2, 1, 0})
    w.int32(v);
  w.real(h.patternAngle_);
  w.real(h.gradientShift_);
  w.int32(h.gradientOneColor_ ? 1 : 0);
  w.real(h.gradientTint_);
  w.int32(h.gradientColors_.length());
  // Always two entries, whatever the count says.
  for (int32_t i = 0; i < 2; ++i) {
    w.real(i < h.gradientValues_.length() ? h.gradientValues_[i] : 0.0);
    for (int32_t v : {24, 1})
      w.int32(v);
    w.int32(i < h.gradientColors_.length() ? int32_t(h.gradientColors_[i].packedColor()) : 0);
    for (int32_t v : {0, 0, 0})
      w.int32(v);
  }
  const KvString& name = h.gradientName_;
  const int32_t ansi = name.ansiLength();
  auto putName = [&](ChunkWriter& to) {
    to.int32(ansi + 1);
    const char* text = name.toAnsi();
    for (int32_t i = 0; i < ansi; ++i)
      to.bytes.pushBack(uint8_t(text[i]));
    to.bytes.pushBack(0);
  };
  KvResBufPtr head = KvResBuf::createWithString(102, u"Gradient1");
  KvResBufPtr first = KvResBuf::create(1004);
  head->linkNext(first.get());
  if (name.length() + kGradientColorPart + 5 < 128) {
    putName(w);
    w.putInt32At(0, w.bytes.length());
    first->storeByteArray(w.bytes);
    return head;
  }
  w.putInt32At(0, kSplitFirstLength);
  w.putInt32At(4, 3);
  first->storeByteArray(w.bytes);
  ChunkWriter second;
  second.int32(0);
  second.int32(4);
  putName(second);
  second.putInt32At(0, second.bytes.length());
  KvResBufPtr marker = KvResBuf::createWithString(102, u"Gradient4");
  first->linkNext(marker.get());
  KvResBufPtr chunk = KvResBuf::create(1004);
  chunk->storeByteArray(second.bytes);
  marker->linkNext(chunk.get());
  return head;
}

KvCmColor readGradientColorRecord(ChunkReader& r) {
  r.take(8);
  KvCmColor color;
  color.setPackedColor(uint32_t(r.int32()));
  const int32_t flags = r.int32();
  KvString names[2];
  for (int i = 0; i < 2; ++i) {
    const int32_t length = r.int32();
    if (!(flags & (2 << i))) continue;
    const uint8_t* text = r.take(length);
    std::string narrow(reinterpret_cast<const char*>(text), size_t(length > 0 ? length - 1 : 0));
    names[i] = KvString(narrow.c_str(), kvCodePageSystem);
  }
  if (flags & 6) color.assignNames(names[0], names[1]);
  return color;
}

bool isText(const KvResBuf* item, int32_t code, const KvChar* text) {
  return item && item->groupCode() == code && item->stringValue() == KvString(text);
}

// The "ASC_BOUNDS" section that tells an older reader which hatch a boundary object bounds:
// the hatch's handle goes into the object's section (before its closing brace, once), or a
// section of its own is added after the object's other "ACAD" data.
KvResBufPtr withBackPointer(KvResBufPtr acad, const KvDbObjectId& hatch) {
  auto handle = [&] {
    KvResBufPtr item = KvResBuf::create(1005);
    item->storeHandle(hatch.handleValue());
    return item;
  };
  if (!acad) acad = KvResBuf::createWithString(1001, kAcad);
  KvResBuf* section = nullptr;
  for (KvResBuf* p = acad->nextInChain().get(); p && !section; p = p->nextInChain().get())
    if (isText(p, 1000, u"ASC_BOUNDS")) section = p;
  if (!section) {
    KvResBuf* tail = KvResBuf::lastInChain(acad.get()).get();
    tail = tail->linkNext(KvResBuf::createWithString(1000, u"ASC_BOUNDS").get()).get();
    tail = tail->linkNext(KvResBuf::createWithString(1002, u"{").get()).get();
    tail = tail->linkNext(KvResBuf::createWithInt16(1070, kOldHatchMarker).get()).get();
    tail = tail->linkNext(handle().get()).get();
    tail->linkNext(KvResBuf::createWithString(1002, u"}").get());
    return acad;
  }
  // The section's groups end at the brace that closes the one it opened.
  int32_t depth = 0;
  KvResBuf* last = section;
  for (KvResBuf* p = section->nextInChain().get(); p; p = p->nextInChain().get()) {
    if (p->groupCode() == 1005 && p->handleValue() == hatch.handleValue()) return acad;
    if (isText(p, 1002, u"{")) ++depth;
    if (isText(p, 1002, u"}") && --depth <= 0) {
      last->insertChain(handle().get());
      return acad;
    }
    last = p;
  }
  // A section left open is closed after the handle.
  last->linkNext(handle().get())->linkNext(KvResBuf::createWithString(1002, u"}").get());
  return acad;
}

}  // namespace

// --- audit --------------------------------------------------------------------------------------

void KvDbHatchImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  const bool fixing = info.isFixing();
  if (isAssociative_) {
    bool anyId = false;
    for (Loop& loop : loops_) {
      for (int32_t i = 0; i < loop.sourceIds.length();) {
        const KvDbObjectId source = loop.sourceIds[i];
        KvSmartPtr<KvDbObject> object;
        KvString name;
        if (source.openCore(object, KvDb::openForReading) != eOk || !object) {
          name = kvdbMessageText(self, kMsgSourceMissing, source.handleText().wideText());
        } else if (object->isKindOf(KvDbHatch::staticClass())) {
          name = kvdbMessageText(self, kMsgSourceIsHatch,
                                 kvdbObjectDescription(object.get()).wideText());
        } else if (!object->hasPersistentReactor(id_)) {
          name = kvdbMessageText(self, kMsgSourceWithoutReactor,
                                 kvdbObjectDescription(object.get()).wideText());
        } else {
          anyId = true;
          ++i;
          continue;
        }
        report(info, self, name, kMsgInvalid, kMsgAssociativityRemoved);
        if (!fixing) {
          anyId = true;
          ++i;
          continue;
        }
        loop.sourceIds.removeAt(i);
        info.addErrorsFixed(1);
      }
    }
    if (!anyId) {
      report(info, self, kvdbMessageText(self, kMsgNoSources), kMsgInvalid, kMsgSetToFalse);
      if (fixing) {
        isAssociative_ = false;
        info.addErrorsFixed(1);
      }
    }
  }
  // A pattern hatch without lines gets them again from its source. One whose named pattern no
  // source here defines keeps its boundary and its name, from which a reader with the pattern
  // files draws it; only a hatch that names no pattern at all is of no use and goes.
  if (!isSolidFill_ && patternLines_.isEmpty()) {
    if (fixing) {
      try {
        buildPatternDefinition(true);
      } catch (const KvError&) {
        // Outside a database a named pattern has no source; it stays without lines.
      }
    }
    const bool rebuilt = !patternLines_.isEmpty();
    const bool named = patternType_ != KvDbHatch::kUserPattern && !patternName_.isEmpty();
    // Without fixing the text says what a fix would do.
    const bool nameless = patternType_ != KvDbHatch::kUserPattern && !named;
    int32_t fix = nameless ? kMsgRemoved : kMsgRepaired;
    if (fixing && !rebuilt) fix = named ? kMsgIgnored : kMsgRemoved;
    report(info, self, kvdbMessageText(self, kMsgNoPattern), kMsgInvalid, fix);
    if (rebuilt) {
      info.addErrorsFixed(1);
    } else if (fixing && !named) {
      self->setErased(true);
      info.addErrorsFixed(1);
      return;
    }
  }
  if (loops_.empty()) {
    report(info, self, kvdbMessageText(self, kMsgNoLoops), kMsgInvalid, kMsgRemoved);
    if (fixing) {
      self->setErased(true);
      info.addErrorsFixed(1);
    }
    return;
  }
  for (Loop& loop : loops_) {
    if (!loop.isPolyline()) continue;
    int32_t first = -1;
    for (int32_t i = 0; i + 1 < loop.vertices.length() && first < 0; ++i)
      if (loop.vertices[i].isEqualTo(loop.vertices[i + 1])) first = i;
    if (first < 0) continue;
    report(info, self, kvdbMessageText(self, kMsgInvalidBoundary), kMsgDuplicateVertices,
           kMsgRemoved);
    if (!fixing) continue;
    for (int32_t i = first; i + 1 < loop.vertices.length();) {
      if (!loop.vertices[i].isEqualTo(loop.vertices[i + 1])) {
        ++i;
        continue;
      }
      loop.vertices.removeAt(i);
      if (i < loop.bulges.length()) loop.bulges.removeAt(i);
    }
    info.addErrorsFixed(1);
  }
}

// --- saves of older versions --------------------------------------------------------------------

void KvDbHatchImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  // Before Release 14 an insert takes the hatch's place and takes these over itself.
  const bool staysHatch = version >= KvDb::kDwgAC1014;
  if (staysHatch && version <= KvDb::kDwgAC1015 && hatchObjectType_ == KvDbHatch::kGradientHatch &&
      !gradientColors_.isEmpty()) {
    // Files before 2004 have no gradient: the first colour stands for it.
    KvDbEntity* entity = static_cast<KvDbEntity*>(self);
    KvCmColor color = gradientColors_[0];
    // Reduced to an index whether SAVEROUNDTRIP is on or not: what colour the older file can
    // hold does not depend on whether round-trip data is kept beside it.
    if (color.methodCode() == kTrueColorMethod && format == kFileTypeDwg &&
        version > KvDb::kDwgAC1009)
      color.setIndexColor(
          kvcmNearestColorIndex(color.redValue(), color.greenValue(), color.blueValue()));
    entity->setColorValue(color);
  }
  if (staysHatch && version < KvDb::kDwgAC1018 && hatchObjectType_ == KvDbHatch::kGradientHatch &&
      !id_.isNull() && kvdbSaveRoundTrip(self)) {
    const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(self, KvString(kRoundTripKey), true);
    if (record) record->storeResBufChain(gradientRoundTripChain(*this).get(), database_);
  }
  KvDbEntityImpl::downgradeForSave(self, format, version);
}

void KvDbHatchImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  restoreGradientRoundTrip(self);
  if (version < KvDb::kDwgAC1018Early && isSolidFill_) markDuplicateLoops();
  // The representations as read put in order: one default, and the hatch shows the pattern of
  // the scale in force.
  fixDefaultContextData(self, format, version);
  // A hatch that an older version left on a layer made for one scale goes back to its own layer
  // with that scale's representation, unless the drawing's recompose list does that for it.
  if (!kvdbIsRecomposeId(database_, id_)) {
    try {
      restoreAnnotativeLayer(self);
    } catch (const KvError& error) {
      // A damaged scale record of the layer: the hatch stays where the file put it.
      if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr)
        host->reportObjectWarning(error.resultCode(), id_);
    }
  }
}

void KvDbHatchImpl::applyContextData(KvDbObject* self, KvDbObjectContextData* data) {
  const KvSmartPtr<KvDbHatchScaleContextData> scaled = KvDbHatchScaleContextData::query(data);
  // A representation read without pattern lines has none to give: the hatch keeps its own.
  if (!scaled || scaled->hatchDataImpl()->patternLines.isEmpty()) return;
  self->requireOpenForWrite(false);
  patternLines_ = scaled->hatchDataImpl()->patternLines;
  resetEvaluationCache();
}

void KvDbHatchImpl::restoreGradientRoundTrip(KvDbObject* self) {
  if (id_.isNull()) return;
  const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(self, KvString(kRoundTripKey), false);
  if (!record) return;
  const KvResBufPtr chain = record->dataChain(database_);
  const KvResBufPtr first = chain ? chain->nextInChain() : KvResBufPtr();
  if (first && first->groupCode() == 1004) {
    // A record that does not read leaves the hatch as the file gave it.
    try {
      const KvBinaryData bytes = first->byteArrayValue();
      ChunkReader r(bytes);
      for (int i = 0; i < 4; ++i)
        r.int32();
      const double angle = r.real();
      const double shift = r.real();
      const bool oneColor = r.int32() != 0;
      const double tint = r.real();
      r.int32();
      KvArray<double> values;
      KvArray<KvCmColor> colors;
      for (int i = 0; i < 2; ++i) {
        values.pushBack(r.real());
        colors.pushBack(readGradientColorRecord(r));
      }
      KvBinaryData second;
      ChunkReader* names = &r;
      ChunkReader secondReader(second);
      if (r.atEnd()) {
        const KvResBufPtr marker = first->nextInChain();
        const KvResBufPtr chunk = marker ? marker->nextInChain() : KvResBufPtr();
        if (!chunk || chunk->groupCode() != 1004) throw KvError_InvalidResBuf();
        second = chunk->byteArrayValue();
        secondReader.int32();
        secondReader.int32();
        names = &secondReader;
      }
      const int32_t length = names->int32();
      const uint8_t* text = names->take(length);
      std::string narrow(reinterpret_cast<const char*>(text), size_t(length > 0 ? length - 1 : 0));
      hatchObjectType_ = KvDbHatch::kGradientHatch;
      patternAngle_ = angle;
      gradientShift_ = shift;
      gradientOneColor_ = oneColor;
      gradientTint_ = tint;
      gradientValues_ = values;
      gradientColors_ = colors;
      gradientName_ = KvString(narrow.c_str(), kvCodePageSystem);
      isSolidFill_ = true;
      patternType_ = KvDbHatch::kPreDefined;
    } catch (const KvError&) {
    }
  }
  kvdbRemoveExtensionRecord(self, KvString(kRoundTripKey));
}

void KvDbHatch::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                                   KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                                   bool& keepData) const {
  KvDbEntity::replacementForSave(version, maintenanceRelease, replacement, replacementId, keepData);
  if (version >= KvDb::kDwgAC1014) return;
  const KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  KvDbDatabase* database = impl->database_;
  if (!database) return;
  const KvDbBlockTablePtr table = KvDbBlockTablePtr::fromObject(
      database->blockTableId().openOrThrow(KvDb::openForWriting).get());
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(impl->isSolidFill_ ? u"*U" : u"*X"));
  table->addRecord(block.get());
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  reference->copyPropertiesFrom(this);
  if (impl->hatchObjectType_ == kGradientHatch && !impl->gradientColors_.isEmpty())
    reference->setColorValue(impl->gradientColors_[0]);
  reference->putBlockRecordId(block->id());
  KvDbHostAppServices* host = database->hostServices();
  // The block holds the hatch as drawn (lines of the pattern, 2D solids of a fill), kinds every
  // older version has; the hatch itself travels in the extended data.
  KvArray<KvDbObjectPtr> pieces;
  KvResult exploded = eCannotExplodeEntity;
  try {
    exploded = explodeEntity(pieces);
  } catch (const KvError& error) {
    exploded = error.resultCode();
  }
  int32_t added = 0;
  if (exploded == eOk)
    for (const KvDbObjectPtr& piece : pieces)
      if (KvDbEntity* entity = KvSmartPtr<KvDbEntity>::queryFrom(piece.get()).get()) {
        block->addEntity(entity);
        ++added;
      }
  if (host && added == 0)
    host->reportWarningText(kvdbObjectDescription(this) +
                            KvString(u": written as a block reference without its pattern "
                                     u"geometry (it draws nothing)"));
  if (kvdbSaveRoundTrip(const_cast<KvDbHatch*>(this))) {
    const KvResBufPtr chain = r14HatchData(*impl);
    // The file's boundary objects point back at the hatch in their own extended data and no
    // longer have it as a reactor: an older version knows the link only from that data. The
    // save's rollback takes both changes back, and the objects do not count as changed by it.
    for (const KvDbHatchLoop& loop : impl->loops_)
      for (const KvDbObjectId& source : loop.sourceIds) {
        KvDbObjectPtr object;
        if (source.isNull() || source.openCore(object, KvDb::openForWriting) != eOk) continue;
        if (impl->isAssociative_ && !impl->isSolidFill_) {
          // Only this change goes unmarked: a source changed before stays changed, as a 2D
          // polyline standing in for a lightweight one must, which gets its sequence end at its
          // first close from that mark (a source listed in two loops is met here twice).
          KvDbObjectImpl* state = KvDbObjectImpl::of(object.get());
          const bool changed = state->hasState(KvDbObjectState::kModified);
          object->setXData(withBackPointer(object->xDataFor(KvString(kAcad)), impl->id_).get());
          if (!changed) state->setModified(false);
        }
        object->detachPersistentReactor(impl->id_);
      }
    // Data past the limit would be cut with a warning naming the reference, which is no one's
    // yet; the user knows the hatch.
    bool stored = false;
    try {
      if (kvdbXDataFits(reference.get(), chain.get())) {
        reference->setXData(chain.get());
        stored = true;
      }
    } catch (const KvError&) {
    }
    if (!stored && host) host->reportObjectWarning(eCannotSaveHatchRoundtrip, impl->id_);
  }
  replacement = KvSmartPtr<KvDbObject>(reference.get());
  keepData = false;
}

// --- loads of older versions --------------------------------------------------------------------

bool KvDbHatchImpl::restoreFromR14HatchData(const KvResBuf* chain, KvDbDatabase* database) {
  // Find the marks: "HATCH" outside braces for a pattern, "R14_HATCH_DATA" inside one brace
  // for a solid fill.
  int32_t depth = 0;
  const KvResBuf* mark = nullptr;
  bool pattern = false;
  for (const KvResBuf* p = chain; p && !mark; p = p->nextInChain().get()) {
    if (isText(p, 1002, u"{")) ++depth;
    if (isText(p, 1002, u"}")) --depth;
    if (depth == 0 && isText(p, 1000, u"HATCH")) {
      mark = p;
      pattern = true;
    } else if (depth == 1 && isText(p, 1000, kR14Data)) {
      mark = p;
    }
  }
  if (!mark) return false;
  try {
    isAssociative_ = false;
    bool allSourcesFound = true;
    isSolidFill_ = !pattern;
    ChainReader r(mark);
    if (pattern) {
      const KvResBuf* brace = r.take(1002);
      const KvResBuf* next = brace->nextInChain().get();
      if (next && next->groupCode() == 1070) {
        r.int16();
        r.take(1000);
        patternScale_ = r.real();
        patternAngle_ = r.real();
      }
      const KvResBuf* p = r.at();
      while (p && !isText(p, 1000, kR14Data))
        p = p->nextInChain().get();
      if (!p) return false;
      r.moveTo(p);
    }
    for (int i = 0; i < 4; ++i)
      r.moveTo(r.at() ? r.at()->nextInChain().get() : nullptr);
    elevation_ = r.real();
    const KvGePoint3d n = r.take(1010)->point3dValue();
    normal_ = KvGeVector3d(n.x, n.y, n.z);
    patternName_ = r.take(1000)->stringValue();
    isSolidFill_ = r.int16() != 0;
    patternType_ = r.int16();
    if (patternType_ < 0 || patternType_ > 2) throw KvError_InvalidResBuf();
    const int32_t loops = r.count(r.int32());
    loops_.clear();
    for (int32_t i = 0; i < loops; ++i) {
      Loop loop;
      KvStaticRxObject<HatchXDataFiler> filer(const_cast<KvResBuf*>(r.at()));
      kvdbReadHatchLoopDwg(filer, loop, KvDbHatchLoopForm::kXData);
      r.moveTo(filer.current());
      const int32_t ids = r.count(r.int32());
      if (ids != 0) isAssociative_ = true;
      for (int32_t k = 0; k < ids; ++k) {
        const KvDbHandle handle = r.take(1005)->handleValue();
        KvDbObjectId id;
        if (database) id = database->getObjectIdByHandle(handle);
        KvSmartPtr<KvDbObject> object;
        if (!id.isNull() && id.openCore(object, KvDb::openForReading) == eOk && object)
          loop.sourceIds.pushBack(id);
        else
          allSourcesFound = false;
      }
      loops_.push_back(std::move(loop));
    }
    if (isAssociative_ && !allSourcesFound) {
      isAssociative_ = false;
      clearSourceIds();
    }
    hatchStyle_ = r.int16();
    patternType_ = r.int16();
    patternLines_.clear();
    if (!isSolidFill_) {
      patternAngle_ = r.real();
      patternScale_ = r.real();
      isPatternDouble_ = r.int16() != 0;
      const int32_t lines = r.count(r.int16());
      for (int32_t i = 0; i < lines; ++i) {
        KvHatchPatternLine line;
        line.angle = r.real();
        line.basePoint.x = r.real();
        line.basePoint.y = r.real();
        line.offset.x = r.real();
        line.offset.y = r.real();
        const int32_t dashes = r.count(r.int16());
        for (int32_t d = 0; d < dashes; ++d)
          line.dashes.pushBack(r.real());
        patternLines_.pushBack(line);
      }
    }
    if (hasDerivedLoop()) pixelSize_ = r.real();
    const int32_t seeds = r.count(r.int32());
    seedPoints_.clear();
    for (int32_t i = 0; i < seeds; ++i) {
      const double x = r.real();
      const double y = r.real();
      r.real();
      seedPoints_.pushBack(KvGePoint2d(x, y));
    }
  } catch (const KvError&) {
    return false;
  }
  return true;
}

namespace {

// The anonymous block that held the hatch drawn for older readers: once the hatch is itself
// again, nothing refers to it, and it would go into every later file as a block of thousands of
// pattern lines. A block another reference still refers to stays.
void eraseBlockOfPieces(const KvDbObjectId& block, const KvDbObjectId& carrier) {
  KvDbObjectPtr object;
  if (block.isNull() || block.openCore(object, KvDb::openForWriting) != eOk) return;
  const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::query(object.get());
  if (!record || !record->isAnonymous() || record->isLayout() || record->isExternalReference() ||
      record->isDependent())
    return;
  KvArray<KvDbObjectId> references;
  record->blockReferenceIds(references);
  for (const KvDbObjectId& id : references) {
    if (id == carrier) continue;
    KvDbObjectPtr other;
    if (id.openCore(other, KvDb::openForReading) == eOk &&
        KvSmartPtr<KvDbBlockReference>::queryFrom(other.get()))
      return;
  }
  record->setErased(true);
}

}  // namespace

bool kvdbRestoreHatchFromBlockReference(KvDbBlockReference* reference) {
  const KvResBufPtr data = reference->xDataFor(KvString(kAcad));
  bool carries = false;
  for (KvResBufPtr p = data; p && !carries; p = p->nextInChain())
    carries = isText(p.get(), 1000, kR14Data);
  if (!carries) return false;
  const KvDbHatchPtr hatch = KvDbHatch::createInstance();
  KvDbHatchImpl* impl = KvDbHatchImpl::of(hatch.get());
  if (!impl->restoreFromR14HatchData(data.get(), reference->owningDatabase())) return false;
  hatch->copyPropertiesFrom(reference);
  const KvGeMatrix3d placed = reference->insertTransform();
  if (!placed.isEqualTo(KvGeMatrix3d())) impl->transformBy(placed);
  const KvDbObjectId pieces = reference->blockRecordId();
  const KvDbObjectId carrier = reference->id();
  reference->passIdentityTo(hatch.get(), true, true);
  // The carrier data has done its work; other applications' data stays with the hatch.
  hatch->setXData(KvResBuf::createWithString(1001, kAcad).get());
  // An associative hatch is a reactor of each of its boundary objects. A pattern's objects have
  // taken it back from their own data by now; nothing tells a solid fill's objects of it.
  if (impl->isAssociative_)
    for (const KvDbHatchLoop& loop : impl->loops_)
      for (const KvDbObjectId& source : loop.sourceIds) {
        KvDbObjectPtr object;
        if (source.isNull() || source.openCore(object, KvDb::openForWriting) != eOk) continue;
        if (!object->hasPersistentReactor(carrier)) object->attachPersistentReactor(carrier);
      }
  eraseBlockOfPieces(pieces, carrier);
  return true;
}
