#include "KvDbDxfAcDsData.h"

#include <vector>

#include "KvDbDxfFiler.h"
#include "KvDbDxfFormat.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsRecord.h"
#include "KvError.h"
#include "KvRaise.h"

using namespace KvDbDxfFormat;

namespace {

// Two fixed values open the section; readers require the groups and ignore the values.
constexpr int kCodeFirstFixed = 70;
constexpr int kCodeSecondFixed = 71;
constexpr int16_t kFixedValue = 2;

void expectCode(KvDbDxfFiler& filer, int code) {
  if (filer.nextGroupCode() != code) kvThrowError(eInvalidGroupCode);
}

void writeRecords(KvDbDxfFiler& filer, const KvDsRecordIndex& index, int32_t kind) {
  const KvString name(kAcDsRecord.text);
  for (const auto& [handle, locator] : index.locators(kind)) {
    const std::vector<uint8_t> bytes = index.dataOf(*locator);
    const KvDs::RecordPtr record =
        KvDs::Record::forData(kind, KvDbHandle(handle), bytes.data(), bytes.size());
    filer.writeTagString(kCodeRecordName, name);
    record->writeDxf(filer);
  }
}

}  // namespace

void kvdbWriteAcDsDataSection(KvDbDxfFiler& filer, const KvDs::DatabaseStorage& storage) {
  filer.writeTagString(kCodeRecordName, KvString(kSection.text));
  filer.writeString(kCodeName, KvString(kAcDsDataSection.text));
  filer.writeInt16(kCodeFirstFixed, kFixedValue);
  filer.writeInt16(kCodeSecondFixed, kFixedValue);
  const KvString schemaName(kAcDsSchema.text);
  for (const KvDs::SchemaPtr& schema : storage.schemas) {
    filer.writeTagString(kCodeRecordName, schemaName);
    schema->writeDxf(filer);
  }
  writeRecords(filer, storage.records, KvDs::kSolidKind);
  writeRecords(filer, storage.records, KvDs::kThumbnailKind);
  filer.writeTagString(kCodeRecordName, KvString(kEndSection.text));
}

void kvdbReadAcDsDataSection(
    KvDbDxfFiler& filer, const std::function<KvDs::ObjectPtr(KvDbDxfFiler&)>& readObject,
    const std::function<void(KvDs::Object&, int passedOver)>& attach) {
  expectCode(filer, kCodeFirstFixed);
  filer.readInt16();
  expectCode(filer, kCodeSecondFixed);
  filer.readInt16();
  const KvString endSection(kEndSection.text);
  for (;;) {
    expectCode(filer, kCodeRecordName);
    KvString name = filer.readStringValue();
    name.toUpper();
    if (name == endSection) return;
    filer.pushBackItem();
    const KvDs::ObjectPtr object = readObject(filer);
    // Every pass reads at least the object's name, so the loop ends with the file.
    int passedOver = 0;
    while (filer.nextGroupCode() != kCodeRecordName)
      ++passedOver;
    filer.pushBackItem();
    if (object) attach(*object, passedOver);
  }
}
