#include "KvDbDimensionXData.h"

#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDimStyleConversion.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimension.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

const KvChar kJogPositionApp[] = u"ACAD_DSTYLE_DIMJAG_POSITION";
const KvChar kJogApp[] = u"ACAD_DSTYLE_DIMJAG";
const KvChar kAngularExtensionApp[] = u"ACAD_DSTYLE_DIMANGULAR_EXTENSION";
const KvChar kRadialExtensionApp[] = u"ACAD_DSTYLE_DIMRADIAL_EXTENSION";
const KvChar kInspectionApp[] = u"ACAD_DSTYLE_DIMINSPECT";
const KvChar kTextAlignApp[] = u"ACAD_DSTYLE_DIMTALN";

constexpr int32_t kXdInt16 = 1070;
constexpr int16_t kJogFlagsMarker = 387;
constexpr int16_t kJogPositionMarker = 389;
constexpr int16_t kJogHeightMarker = 388;
constexpr int16_t kExtensionOnMarker = 387;
constexpr int16_t kExtensionStartMarker = 388;
constexpr int16_t kExtensionEndMarker = 390;
constexpr int16_t kInspectionMarker = 393;
constexpr int16_t kInspectionFlagsMarker = 394;
constexpr int16_t kInspectionText1Marker = 395;
constexpr int16_t kInspectionText2Marker = 396;
constexpr int16_t kTextAlignMarker = 392;

KvResBufPtr findValue(const KvDbObject& object, const KvChar* app, int16_t marker) {
  const KvResBufPtr head = object.xDataFor(KvString(app));
  return kvdbFindDstyleXdataValueQuiet(head.get(), marker);
}

double realOr(const KvResBufPtr& item, double missing) {
  return item && item->groupCode() >= 1040 && item->groupCode() <= 1042 ? item->doubleValue()
                                                                        : missing;
}

int16_t int16Or(const KvResBufPtr& item, int16_t missing) {
  return item && item->groupCode() == kXdInt16 ? item->int16Value() : missing;
}

}  // namespace

KvResBufPtr kvdbFindDstyleXdataValueQuiet(const KvResBuf* chain, int16_t marker) {
  if (!chain) return nullptr;
  for (KvResBufPtr item = chain->nextInChain(); item; item = item->nextInChain()) {
    if (item->groupCode() != kXdInt16) return nullptr;
    const KvResBufPtr value = item->nextInChain();
    if (item->int16Value() == marker) return value;
    if (!value) return nullptr;
    item = value;
  }
  return nullptr;
}

bool kvdbDstyleXdataJogSymbolOn(const KvDbDimension& d) {
  d.requireOpenForRead();
  return (int16Or(findValue(d, kJogPositionApp, kJogFlagsMarker), 0) & 1) != 0;
}

KvGePoint3d kvdbDstyleXdataJogPosition(const KvDbDimension& d) {
  d.requireOpenForRead();
  const KvResBufPtr value = findValue(d, kJogPositionApp, kJogPositionMarker);
  return value && value->groupCode() == 1010 ? value->point3dValue() : KvGePoint3d();
}

void kvdbPutDstyleXdataJogPosition(KvDbDimension& d, const KvGePoint3d& position) {
  d.requireOpenForWrite();
  std::vector<KvResBufPtr> items;
  for (KvResBufPtr item = d.xDataFor(KvString(kJogPositionApp)); item; item = item->nextInChain())
    items.push_back(item);
  if (items.empty()) {
    if (KvDbDatabase* database = d.owningDatabase())
      database->ensureRegApp(KvString(kJogPositionApp));
    items.push_back(KvResBuf::createWithString(1001, kJogPositionApp));
  }
  bool flags = false, point = false;
  for (size_t i = 1; i + 1 < items.size(); i += 2) {
    if (items[i]->groupCode() != kXdInt16) break;
    if (items[i]->int16Value() == kJogFlagsMarker && items[i + 1]->groupCode() == kXdInt16) {
      items[i + 1] = KvResBuf::createWithInt16(kXdInt16, int16_t(items[i + 1]->int16Value() | 2));
      flags = true;
    } else if (items[i]->int16Value() == kJogPositionMarker) {
      items[i + 1] = KvResBuf::createWithPoint3d(1010, position);
      point = true;
    }
  }
  if (!flags) {
    items.push_back(KvResBuf::createWithInt16(kXdInt16, kJogFlagsMarker));
    items.push_back(KvResBuf::createWithInt16(kXdInt16, 3));
  }
  if (!point) {
    items.push_back(KvResBuf::createWithInt16(kXdInt16, kJogPositionMarker));
    items.push_back(KvResBuf::createWithPoint3d(1010, position));
  }
  for (size_t i = 0; i + 1 < items.size(); ++i)
    items[i]->linkNext(items[i + 1].get());
  items.back()->linkNext(nullptr);
  d.setXData(items.front().get());
}

double kvdbDstyleXdataJogHeight(const KvDbDimension& d) {
  d.requireOpenForRead();
  const KvResBufPtr value = findValue(d, kJogApp, kJogHeightMarker);
  if (!value || value->groupCode() < 1040 || value->groupCode() > 1042) return -1.0;
  return value->doubleValue() < 0.0 ? 0.0 : value->doubleValue();
}

double kvdbJogSymbolHeight(const KvDbDimension& d) {
  const double own = kvdbDstyleXdataJogHeight(d);
  if (own >= 0.0) return own;
  const KvDbObjectId styleId = d.fetchDimensionStyle();
  if (!styleId.isNull()) {
    const KvSmartPtr<KvDbObject> object = styleId.open();
    if (const KvDbDimStyleTableRecordPtr style = KvDbDimStyleTableRecord::query(object.get()))
      return kvdbDimjagOrDefault(style.get());
  }
  return 1.5;
}

bool kvdbDstyleXdataAngularExtensionOn(const KvDbDimension& d) {
  d.requireOpenForRead();
  return int16Or(findValue(d, kAngularExtensionApp, kExtensionOnMarker), 0) != 0;
}

bool kvdbDstyleXdataRadialExtensionOn(const KvDbDimension& d) {
  d.requireOpenForRead();
  return findValue(d, kRadialExtensionApp, kExtensionOnMarker) != nullptr;
}

double kvdbDstyleXdataRadialExtensionStart(const KvDbDimension& d) {
  d.requireOpenForRead();
  return realOr(findValue(d, kRadialExtensionApp, kExtensionStartMarker), 0.0);
}

double kvdbDstyleXdataRadialExtensionEnd(const KvDbDimension& d) {
  d.requireOpenForRead();
  return realOr(findValue(d, kRadialExtensionApp, kExtensionEndMarker), 0.0);
}

bool KvDbDimension::isInspection() const {
  requireOpenForRead();
  return int16Or(findValue(*this, kInspectionApp, kInspectionMarker), 0) == 1;
}

int16_t KvDbDimension::fetchInspectionFlags() const {
  requireOpenForRead();
  return int16Or(findValue(*this, kInspectionApp, kInspectionFlagsMarker), 0);
}

KvString KvDbDimension::fetchInspectionText1() const {
  requireOpenForRead();
  const KvResBufPtr v = findValue(*this, kInspectionApp, kInspectionText1Marker);
  return v && v->groupCode() == 1000 ? v->stringValue() : KvString();
}

KvString KvDbDimension::fetchInspectionText2() const {
  requireOpenForRead();
  const KvResBufPtr v = findValue(*this, kInspectionApp, kInspectionText2Marker);
  return v && v->groupCode() == 1000 ? v->stringValue() : KvString();
}

bool KvDbDimension::isTextAligned() const {
  requireOpenForRead();
  if (const KvResBufPtr v = findValue(*this, kTextAlignApp, kTextAlignMarker))
    return int16Or(v, 0) != 0;
  const KvDbObjectId styleId = fetchDimensionStyle();
  if (styleId.isNull()) return false;
  const KvSmartPtr<KvDbObject> object = styleId.open();
  const KvDbDimStyleTableRecordPtr style = KvDbDimStyleTableRecord::query(object.get());
  return style && kvdbDstyleXdataDimtaln(style.get());
}
