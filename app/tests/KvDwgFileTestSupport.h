// What the tests of whole DWG files share: memory streams named like files, the little-endian
// reading of the container's fields, an object's state as its complete DWG record of the newest
// version says it is (the oracle of the field-by-field comparisons), and a sample drawing.
#ifndef KV_DWG_FILE_TEST_SUPPORT_H
#define KV_DWG_FILE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbPoint.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"
#include "KvDbFilerController.h"
#include "KvDbObject.h"
#include "KvDwgFileStream.h"
#include "KvMemoryStream.h"

namespace kvdwgfiletest {

class NamedStream : public KvMemoryStreamImpl<KvMemoryStream> {
 public:
  KvString sourceName() const override { return name; }
  KvString name;
};

inline KvSmartPtr<NamedStream> namedStream(const std::string& bytes, const char16_t* name) {
  KvSmartPtr<NamedStream> s(new KvRxObjectImpl<NamedStream>(), kvAdopt);
  s->name = KvString(name);
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

inline std::string contentOf(KvStreamBuf* stream) {
  std::string bytes(size_t(stream->size()), '\0');
  stream->moveTo(0, KvStreamBuf::kBegin);
  if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

inline uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

class SnapshotController : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

// An object as its complete DWG record of the newest version says it is: class and fields,
// references as handles.
struct ObjectState {
  std::string className;
  std::vector<uint8_t> fields;
  bool operator==(const ObjectState&) const = default;
};

inline void PrintTo(const ObjectState& s, std::ostream* os) {
  *os << s.className << " (" << s.fields.size() << " bytes:";
  for (size_t i = 0; i < s.fields.size() && i < 48; ++i)
    *os << ' ' << std::hex << int(s.fields[i]);
  *os << ")";
}

inline ObjectState stateOf(KvDbDatabase* database, KvDbObject* object) {
  KvSmartPtr<SnapshotController> controller(new KvRxObjectImpl<SnapshotController>(), kvAdopt);
  controller->attachDatabase(database, nullptr);
  controller->setVersion(KvDb::kDwgAC1032, 0);
  KvArray<uint8_t> bytes;
  KvStaticRxObject<KvDwgFileStream> out;
  out.setController(controller.get());
  out.attachForWrite(bytes);
  object->writeToDwgFiler(out);
  out.finishWrite();
  KvDbFilerController::clearFilingMarks(database);
  controller->forgetDatabase();
  database->setFilerController(nullptr);
  return {object->dynamicClass()->className().toAnsi(), {bytes.begin(), bytes.end()}};
}

template <class T>
KvSmartPtr<T> openForWrite(KvDbObjectId id) {
  return KvSmartPtr<T>::queryFrom(id.openOrThrow(KvDb::openForWriting).get());
}

// Into a drawing with its default objects: a layer, a text style, a block with a line inserted in
// model space beside a line, a circle, an arc and a point, and a dictionary of the named objects
// dictionary holding an xrecord. The ids of what it made, by their names.
inline std::map<std::string, KvDbObjectId> makeSampleDrawing(KvDbDatabase* db) {
  std::map<std::string, KvDbObjectId> made;
  const auto layer = KvDbLayerTableRecord::createInstance();
  layer->putName(KvString(u"WALLS"));
  KvCmColor red;
  red.setIndexColor(1);
  layer->putColor(red);
  made["layer"] = openForWrite<KvDbSymbolTable>(db->layerTableId())->addRecord(layer.get());
  const auto style = KvDbTextStyleTableRecord::createInstance();
  style->putName(KvString(u"NOTES"));
  style->putFileName(KvString(u"romans.shx"));
  style->putWidthFactor(0.75);
  made["style"] = openForWrite<KvDbSymbolTable>(db->textStyleTableId())->addRecord(style.get());
  const auto door = KvDbBlockTableRecord::createInstance();
  door->putName(KvString(u"DOOR"));
  door->putOrigin(KvGePoint3d(1, 2, 0));
  const KvDbObjectId doorId = openForWrite<KvDbSymbolTable>(db->blockTableId())->addRecord(door.get());
  made["block"] = doorId;
  {
    const auto edge = KvDbLine::createInstance();
    edge->putEndPoint(KvGePoint3d(0.9, 0, 0));
    made["edge"] = openForWrite<KvDbBlockTableRecord>(doorId)->addEntity(edge.get());
  }
  const auto space = openForWrite<KvDbBlockTableRecord>(db->modelSpaceBlockId());
  const auto line = KvDbLine::createInstance();
  line->putStartPoint(KvGePoint3d(1.5, -2.25, 0.125));
  line->putEndPoint(KvGePoint3d(10, 20, 30));
  line->setLayerByName(KvString(u"WALLS"));
  made["line"] = space->addEntity(line.get());
  const auto circle = KvDbCircle::createInstance();
  circle->putCenter(KvGePoint3d(4, 5, 0));
  circle->putRadius(2.25);
  circle->putColorIndex(6);
  made["circle"] = space->addEntity(circle.get());
  const auto arc = KvDbArc::createInstance();
  arc->putCenter(KvGePoint3d(-1, 3, 0));
  arc->putRadius(1.75);
  arc->putStartAngle(0.5);
  arc->putEndAngle(3.5);
  arc->putThickness(0.25);
  made["arc"] = space->addEntity(arc.get());
  const auto point = KvDbPoint::createInstance();
  point->putPosition(KvGePoint3d(7, 8, 9));
  made["point"] = space->addEntity(point.get());
  const auto insert = KvDbBlockReference::createInstance();
  insert->putBlockRecordId(doorId);
  insert->putPosition(KvGePoint3d(3, 3, 0));
  insert->putScaleFactors(2, 1.5, 1);
  insert->putRotation(0.75);
  made["insert"] = space->addEntity(insert.get());
  const auto named = openForWrite<KvDbDictionary>(db->namedObjectsDictionaryId());
  const auto mine = KvDbDictionary::createInstance();
  const KvDbObjectId mineId = named->store(KvString(u"QM_NOTES"), mine.get());
  made["dictionary"] = mineId;
  const auto note = KvDbXrecord::createInstance();
  KvResBufPtr chain = KvResBuf::createWithString(1, KvString(u"kept note"));
  chain->linkNext(KvResBuf::createWithReal(40, 2.5).get());
  EXPECT_EQ(note->storeResBufChain(chain.get()), eOk);
  made["xrecord"] = openForWrite<KvDbDictionary>(mineId)->store(KvString(u"FIRST"), note.get());
  return made;
}

}  // namespace kvdwgfiletest

#endif  // KV_DWG_FILE_TEST_SUPPORT_H
