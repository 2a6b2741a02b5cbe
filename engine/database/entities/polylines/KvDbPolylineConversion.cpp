// The lightweight polyline around saves and loads of older versions, and its audit.
//
// Vertex identifiers exist in files from "AC1024" on. Saved for "AC1014" to "AC1021" they travel
// in the round-trip xrecord of the extension dictionary: a 102 group naming the list, then 310
// chunks whose bytes form the identifier block, 32-bit little-endian words: the word count
// (identifiers + 1), then the identifiers in vertex order.
#include <cstring>

#include "KvAuditInfo.h"
#include "KvDb2dPolyline.h"
#include "KvDbDatabase.h"
#include "KvDbExtensionRecords.h"
#include "KvDbHostAppServices.h"
#include "KvDbIOModule.h"
#include "KvDbMessageText.h"
#include "KvDbObjectId.h"
#include "KvDbPolyline.h"
#include "KvDbPolylineImpl.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"

namespace {

const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kVertexIdList[] = u"VERTEXIDENTIFIER";
const KvChar kSketchApplication[] = u"AcSynergySketch";
constexpr int32_t kChunkSize = 127;

// Entries of the message table.
constexpr int32_t kMsgNotAtLeast = 544;
constexpr int32_t kMsgTooFewVertices = 718;
constexpr int32_t kMsgVerticesAdded = 719;
constexpr int32_t kMsgBulges = 725;
constexpr int32_t kMsgBulgesCheck = 726;
constexpr int32_t kMsgBulgesFix = 727;
constexpr int32_t kMsgWidths = 728;
constexpr int32_t kMsgWidthsCheck = 729;
constexpr int32_t kMsgWidthsFix = 730;
constexpr int32_t kMsgIds = 731;
constexpr int32_t kMsgIdsCheck = 732;
constexpr int32_t kMsgIdsFix = 733;

void putWord(uint8_t* at, int32_t value) {
  const uint32_t v = uint32_t(value);
  for (int i = 0; i < 4; ++i)
    at[i] = uint8_t(v >> (8 * i));
}

int32_t wordAt(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= uint32_t(at[i]) << (8 * i);
  return int32_t(v);
}

KvResBufPtr vertexIdRoundTripChain(const KvArray<int32_t>& ids) {
  const int32_t words = ids.length() + 1;
  // Sized once for all the words, so that no growth copies the block.
  KvArray<uint8_t> block = KvArray<uint8_t>::constructWithCapacity(words * 4);
  auto pushWord = [&](int32_t value) {
    uint8_t word[4];
    putWord(word, value);
    for (uint8_t byte : word)
      block.pushBack(byte);
  };
  pushWord(words);
  for (int32_t i = 0; i < ids.length(); ++i)
    pushWord(ids[i]);

  KvResBufPtr head = KvResBuf::createWithString(102, KvString(kVertexIdList));
  KvResBufPtr tail = head;
  // A block that fits one chunk is one item; a longer one is cut into whole chunks followed by
  // one item with the rest, empty when the length divides evenly.
  const int32_t length = block.length();
  auto addChunk = [&](int32_t from, int32_t n) {
    KvArray<uint8_t> chunk = KvArray<uint8_t>::constructWithCapacity(n);
    for (int32_t i = 0; i < n; ++i)
      chunk.pushBack(block[from + i]);
    const KvResBufPtr item = KvResBuf::create(310);
    item->storeByteArray(chunk);
    tail = kvdbAppendItem(head, tail, item);
  };
  if (length <= kChunkSize) {
    addChunk(0, length);
  } else {
    const int32_t whole = length / kChunkSize;
    for (int32_t c = 0; c < whole; ++c)
      addChunk(c * kChunkSize, kChunkSize);
    addChunk(whole * kChunkSize, length % kChunkSize);
  }
  return head;
}

// The identifiers of a block whose word count agrees with its length; false otherwise.
bool identifiersOf(const KvArray<uint8_t>& block, KvArray<int32_t>& ids) {
  const int32_t words = block.length() / 4;
  if (words < 1 || wordAt(block.begin()) != words) return false;
  ids.clear();
  ids.reserve(words - 1);
  for (int32_t i = 1; i < words; ++i)
    ids.pushBack(wordAt(block.begin() + 4 * i));
  return true;
}

// The identifier block of a round-trip chain that begins with the identifier list; false for a
// chain that holds something else.
bool roundTripBlock(const KvResBuf* first, KvArray<uint8_t>& block) {
  if (!first || first->groupCode() != 102 || first->stringValue() != KvString(kVertexIdList))
    return false;
  for (KvResBufPtr item = first->nextInChain(); item && item->groupCode() == 310;
       item = item->nextInChain())
    block.appendArray(item->byteArrayValue());
  return true;
}

void reportFinding(KvAuditInfo& info, const KvDbObject* self, const KvString& value,
                   const KvString& validation, const KvString& fix) {
  info.printError(self, value, validation, fix);
  info.addErrorsFound(1);
}

}  // namespace

void KvDbPolylineImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                        KvDb::DwgVersion version) {
  if (version <= KvDb::kDwgAC1012) {
    // A sketch polyline keeps its own data for its application in a proxy entity, which then
    // downgrades itself; the polyline's entity data stay as they are.
    if (!id_.isNull() && xDataForApp(KvString(kSketchApplication))) {
      kvdbSaveAsProxy(self, format, version);
      return;
    }
    KvDbEntityImpl::downgradeForSave(self, format, version);
    // Release 13 and older know this polyline only as a 2D polyline with vertex entities: one
    // takes its identity for the save, and the save's rollback gives the identity back.
    if (id_.isNull()) return;
    const KvSmartPtr<KvDb2dPolyline> twin = KvDb2dPolyline::createInstance();
    static_cast<KvDbPolyline*>(self)->convertToPolyline2d(twin.get(), true);
    return;
  }
  KvDbEntityImpl::downgradeForSave(self, format, version);
  if (version > KvDb::kDwgAC1021 || ids_.isEmpty() || id_.isNull()) return;
  if (!kvdbSaveRoundTrip(self)) return;
  const KvSmartPtr<KvDbXrecord> xrecord = kvdbExtensionRecord(self, KvString(kRoundTripKey), true);
  if (!xrecord) return;
  const KvResBufPtr chain = vertexIdRoundTripChain(ids_);
  xrecord->storeResBufChain(chain.get(), database_);
}

void KvDbPolylineImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                        KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  if (id_.isNull()) return;
  const KvSmartPtr<KvDbXrecord> xrecord = kvdbExtensionRecord(self, KvString(kRoundTripKey), false);
  if (!xrecord) return;
  KvArray<uint8_t> block;
  const KvResBufPtr chain = xrecord->dataChain(database_);
  KvArray<int32_t> stored;
  if (roundTripBlock(chain.get(), block) && identifiersOf(block, stored)) {
    const int32_t count = vertexCount();
    int32_t n = stored.length();
    ids_.resize(count, 0);
    if (n != count) {
      for (int32_t i = 0; i < count; ++i)
        ids_.writableAt(i) = 0;
      if (n > count) n = count;
    }
    for (int32_t i = 0; i < n; ++i)
      ids_.writableAt(i) = stored[i];
  }
  kvdbRemoveExtensionRecord(self, KvString(kRoundTripKey));
}

void KvDbPolylineImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  const bool fixing = info.isFixing();
  const int32_t count = vertexCount();
  if (count < 2) {
    reportFinding(info, self, kvdbMessageText(self, kMsgTooFewVertices, int(count)),
                  kvdbMessageText(self, kMsgNotAtLeast, 2),
                  kvdbMessageText(self, kMsgVerticesAdded, int(2 - count)));
    if (fixing) {
      ensureTwoVertices();
      info.addErrorsFixed(1);
    }
  }
  const int32_t vertices = vertexCount();
  auto checkSide = [&](int32_t length, int32_t valueMsg, int32_t checkMsg, int32_t fixMsg,
                       auto cut) {
    if (length <= vertices) return;
    reportFinding(info, self, kvdbMessageText(self, valueMsg, int(vertices), int(length)),
                  kvdbMessageText(self, checkMsg), kvdbMessageText(self, fixMsg));
    if (fixing) {
      cut();
      info.addErrorsFixed(1);
    }
  };
  checkSide(bulges_.length(), kMsgBulges, kMsgBulgesCheck, kMsgBulgesFix,
            [&] { bulges_.resize(vertices); });
  checkSide(widths_.length(), kMsgWidths, kMsgWidthsCheck, kMsgWidthsFix,
            [&] { widths_.resize(vertices); });
  checkSide(ids_.length(), kMsgIds, kMsgIdsCheck, kMsgIdsFix, [&] { ids_.resize(vertices); });
}
