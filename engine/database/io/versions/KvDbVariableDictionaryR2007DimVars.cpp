// Six dimension variables that a header older than R2007 cannot hold may come with such a file
// as xrecords of "ACAD_2007HEADERVARS_RT", one per variable under its name; only the first item
// of each xrecord's data counts, and only with the group code of its row.
#include <array>
#include <cstdint>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbVariableDictionary.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvResBuf.h"

namespace {

constexpr const KvChar* kDictionaryKey = u"ACAD_2007HEADERVARS_RT";

// The chunk of DIMTFILLCLR: three little-endian 32-bit integers, the third a packed colour
// (method in the top byte). Reading stays inside the chunk: a shorter one raises the stream's
// end-of-file error, and an invalid method raises eInvalidInput.
KvCmColor fillColorFrom(const KvBinaryData& chunk) {
  const KvFlatMemStreamPtr stream =
      KvFlatMemStream::createNew(const_cast<uint8_t*>(chunk.data()), uint64_t(chunk.length()), 0);
  uint32_t words[3] = {};
  for (uint32_t& word : words) {
    uint8_t bytes[4];
    stream->readBytes(bytes, 4);
    word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
  }
  KvCmColor color;
  color.setPackedColor(words[2]);
  return color;
}

struct DimVarRow {
  const KvChar* key;
  int32_t groupCode;
  void (*apply)(KvDbDatabase* database, const KvResBuf& item);
};

constexpr std::array<DimVarRow, 5> kRows = {{
    {u"DIMFXL", 40, [](KvDbDatabase* d, const KvResBuf& v) { d->assignDIMFXL(v.doubleValue()); }},
    {u"DIMFXLON", 290,
     [](KvDbDatabase* d, const KvResBuf& v) { d->assignDIMFXLON(uint8_t(v.boolValue())); }},
    {u"DIMARCSYM", 70,
     [](KvDbDatabase* d, const KvResBuf& v) { d->assignDIMARCSYM(v.int16Value()); }},
    {u"DIMJOGANG", 40,
     [](KvDbDatabase* d, const KvResBuf& v) { d->assignDIMJOGANG(v.doubleValue()); }},
    {u"DIMTFILL", 70,
     [](KvDbDatabase* d, const KvResBuf& v) { d->assignDIMTFILL(v.int16Value()); }},
}};

constexpr const KvChar* kFillColorKey = u"DIMTFILLCLR";
constexpr int32_t kFillColorCode = 1004;

// The first item of the xrecord under the key when it has the row's group code, else null.
KvResBufPtr firstItem(KvDbDatabase* database, const KvDbDictionary& variables, const KvChar* key,
                      int32_t groupCode) {
  const KvSmartPtr<KvDbXrecord> record = KvSmartPtr<KvDbXrecord>::queryFrom(
      variables.openFor(KvString(key), KvDb::openForWriting).get());
  if (!record) return KvResBufPtr();
  KvResBufPtr chain = record->dataChain(database);
  if (!chain || chain->groupCode() != groupCode) return KvResBufPtr();
  return chain;
}

}  // namespace

void kvdbReadR2007DimVars(KvDbDatabase* database) {
  const KvSmartPtr<KvDbDictionary> named = KvDbDictionary::cast(
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  const KvString dictionaryKey(kDictionaryKey);
  const KvSmartPtr<KvDbDictionary> variables =
      KvDbDictionary::cast(named->openFor(dictionaryKey, KvDb::openForWriting).get());
  if (!variables) return;

  for (const DimVarRow& row : kRows) {
    const KvResBufPtr item = firstItem(database, *variables, row.key, row.groupCode);
    if (!item) continue;
    try {
      row.apply(database, *item);
    } catch (const KvError&) {
      kvdbReportInvalidVariable(database, KvString(row.key), nullptr);
    }
  }
  if (const KvResBufPtr item = firstItem(database, *variables, kFillColorKey, kFillColorCode)) {
    // A chunk that does not hold a colour is not a setter's refusal: its error ends the read.
    const KvCmColor color = fillColorFrom(item->byteArrayValue());
    try {
      database->assignDIMTFILLCLR(color);
    } catch (const KvError&) {
      kvdbReportInvalidVariable(database, KvString(kFillColorKey), nullptr);
    }
  }
  named->removeKey(dictionaryKey);
}
