#include "KvDbEnvironmentSysVars.h"

#include <cmath>
#include <cstdint>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDate.h"
#include "KvDbDictionary.h"
#include "KvDbEntityExtensions.h"
#include "KvDbGeoCoordinateSystem.h"
#include "KvDbGeoDataAccess.h"
#include "KvDbObject.h"
#include "KvDbObjectContext.h"
#include "KvDbViewSysVars.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvSysVarValueCheck.h"
#include "KvSysvarErrors.h"

namespace {

constexpr int32_t kIdCode = 330;

// The position of the separator that splits a file name, or -1. A "/" anywhere wins over a
// later "\", so "C:/a\b.dwg" splits after "C:/".
int32_t separatorPosition(const KvString& fileName) {
  const std::u16string_view name = fileName.view();
  size_t at = name.rfind(u'/');
  if (at == std::u16string_view::npos) at = name.rfind(u'\\');
  return at == std::u16string_view::npos ? -1 : int32_t(at);
}

KvResBufPtr textValue(const KvString& text) {
  return KvResBuf::createWithString(KvResBufCode::kString, text);
}
KvResBufPtr int16Value(int32_t value) {
  return KvResBuf::createWithInt16(KvResBufCode::kInt16, int16_t(value));
}

void applyDIMUNIT(KvDbDatabase* database, KvResBuf* value) {
  // The split writes DIMLUNIT and DIMFRAC without records of their own; undo brings both back
  // from this one.
  KvResBufPtr fraction = KvResBuf::createWithInt16(276, database->fetchDIMFRAC());
  fraction->linkNext(KvResBuf::createWithInt16(277, database->fetchDIMLUNIT()).get());
  database->recordDimVarsUndo(fraction.get());
  database->assignDIMUNIT(value->int16Value());
}

void applyTEXTSTYLE(KvDbDatabase* database, KvResBuf* value) {
  database->assignTEXTSTYLE(value->objectIdValue(database));
}

void applyTEXTSIZE(KvDbDatabase* database, KvResBuf* value) {
  database->assignTEXTSIZE(value->doubleValue());
}

}  // namespace

KvString kvdbDrawingFileNamePart(const KvString& fileName) {
  const int32_t at = separatorPosition(fileName);
  if (at < 0) return fileName;
  return KvString(fileName.view().substr(size_t(at) + 1));
}

KvString kvdbDrawingFolderPart(const KvString& fileName) {
  const int32_t at = separatorPosition(fileName);
  if (at < 0) return fileName;
  return KvString(fileName.view().substr(0, size_t(at) + 1));
}

double kvdbJulianDateValue(const KvTimeStamp& time) {
  return double(time.julianDay()) + double(time.msecPastMidnight()) / 86400000.0;
}

double kvdbCalendarDateValue(const KvTimeStamp& time) {
  int16_t month = 0, day = 0, year = 0;
  time.getDate(month, day, year);
  double value = double(int64_t(year) * 10000 + month * 100 + day);
  value += time.hour() * 0.01;
  value += time.minute() * 0.0001;
  value += time.second() * 1e-6;
  // The variable's established value scales milliseconds by 1e-8, so from 100 on they add into
  // the seconds' digits. A scale of 1e-9 would not keep them either: beside an eight-digit date
  // a double holds steps of about 4e-9 only.
  value += time.millisecond() * 1e-8;
  return value;
}

KvResBufPtr kvdbSysVarGetDWGNAME(KvDbDatabase* database) {
  if (!database) return nullptr;
  return textValue(kvdbDrawingFileNamePart(database->fileName()));
}

KvResBufPtr kvdbSysVarGetDWGPREFIX(KvDbDatabase* database) {
  if (!database) return nullptr;
  return textValue(kvdbDrawingFolderPart(database->fileName()));
}

KvResBufPtr kvdbSysVarGetDWGTITLED(KvDbDatabase* database) {
  if (!database) return nullptr;
  return int16Value(database->fileName().isEmpty() ? 0 : 1);
}

KvResBufPtr kvdbSysVarGetLOGINNAME(KvDbDatabase*) {
  KvRxSystemServices* services = kvrxSystemServices();
  return textValue(services ? services->userNameOfKind(1) : KvString());
}

KvResBufPtr kvdbSysVarGetSYSCODEPAGE(KvDbDatabase*) {
  KvRxSystemServices* services = kvrxSystemServices();
  return int16Value(services ? int32_t(services->systemCodePage()) : 0);
}

KvResBufPtr kvdbSysVarGetDATE(KvDbDatabase*) {
  return KvResBuf::createWithReal(KvResBufCode::kReal,
                                  kvdbJulianDateValue(KvDbDate(KvTimeStamp::kLocalNow)));
}

KvResBufPtr kvdbSysVarGetCDATE(KvDbDatabase*) {
  return KvResBuf::createWithReal(KvResBufCode::kReal,
                                  kvdbCalendarDateValue(KvDbDate(KvTimeStamp::kLocalNow)));
}

KvResBufPtr kvdbSysVarGetSTUDENTDRAWING(KvDbDatabase* database) {
  if (!database) return nullptr;
  return int16Value(database->isStudentDrawing() ? 1 : 0);
}

KvResBufPtr kvdbSysVarGetCGEOCS(KvDbDatabase* database) {
  if (!database) return nullptr;
  return textValue(database->geoCoordinateSystemId());
}

KvResBufPtr kvdbSysVarGetCANNOSCALEVALUE(KvDbDatabase* database) {
  if (!database) return nullptr;
  double ratio = 1.0;
  if (const KvSmartPtr<KvDbObjectContext> scale = database->currentAnnotationScale()) {
    double measured = 0.0;
    if (scale->getScale(measured) == eOk) ratio = measured;
  }
  return KvResBuf::createWithReal(KvResBufCode::kReal, ratio);
}

KvResBufPtr kvdbSysVarGetDIMANNO(KvDbDatabase* database) {
  if (!database) return nullptr;
  return int16Value(database->dimAnnoValue() ? 1 : 0);
}

KvResBufPtr kvdbSysVarGetDIMUNIT(KvDbDatabase* database) {
  if (!database) return nullptr;
  return int16Value(database->fetchDIMUNIT());
}

KvResBufPtr kvdbViewSysVarGetTEXTSTYLE(KvDbDatabase* database) {
  if (!database) return nullptr;
  return KvResBuf::createWithObjectId(kIdCode, database->fetchTEXTSTYLE());
}

KvResBufPtr kvdbViewSysVarGetTEXTSIZE(KvDbDatabase* database) {
  if (!database) return nullptr;
  return KvResBuf::createWithReal(KvResBufCode::kReal, database->fetchTEXTSIZE());
}

void kvdbSysVarSetDIMUNIT(KvDbDatabase* database, KvResBuf* value) {
  if (!database || !value) return;
  const int16_t wanted = value->int16Value();
  if (wanted == kvdbSysVarGetDIMUNIT(database)->int16Value()) return;
  // Tested before the will-change notifications rather than after them, so that a refused value
  // leaves no undo mark and no notification behind.
  if (uint16_t(wanted) > 8) throw kvdbInvalidSysvarIntRangeError(KvString(u"DIMUNIT"), 0, 8);
  kvdbRunViewSetter(database, u"DIMUNIT", value, applyDIMUNIT);
}

void kvdbViewSysVarSetTEXTSTYLE(KvDbDatabase* database, KvResBuf* value) {
  if (!database || !value) return;
  const KvDbObjectId wanted = value->objectIdValue(database);
  if (!(wanted != database->fetchTEXTSTYLE())) return;
  KvSysVarValueCheck(KvString(u"TEXTSTYLE"), database, wanted).requireTextStyleRecord(false);
  kvdbRunViewSetter(database, u"TEXTSTYLE", value, applyTEXTSTYLE);
}

void kvdbViewSysVarSetTEXTSIZE(KvDbDatabase* database, KvResBuf* value) {
  if (!database || !value) return;
  const double wanted = value->doubleValue();
  if (wanted == database->fetchTEXTSIZE()) return;
  // The header setter refuses the same values, but only after the will-change notifications.
  if (!(wanted > 0.0) || !std::isfinite(wanted))
    throw kvdbInvalidSysvarValueError(KvString(u"TEXTSIZE"));
  kvdbRunViewSetter(database, u"TEXTSIZE", value, applyTEXTSIZE);
}

bool KvDbDatabase::isStudentDrawing() const { return dbImpl_->educationalFlag_ != 0; }

bool KvDbDatabase::dimAnnoValue() {
  KvDbObjectPtr style;
  if (fetchDIMSTYLE().openCore(style, KvDb::openForReading) != eOk || !style) return false;
  // The class of dimension style records carries the extension, whatever the header names.
  const KvRxClass* styleClass = kvdbBuiltinClass(KvDbBuiltinType::kDimStyleTableRecord);
  if (!styleClass) return false;
  const KvRxObjectPtr found = styleClass->getExtension(KvDbAnnotativeObjectPE::staticClass());
  const auto* extension = dynamic_cast<const KvDbAnnotativeObjectPE*>(found.get());
  return extension && extension->isAnnotative(style.get());
}

KvString KvDbDatabase::geoCoordinateSystemId() {
  KvDbObjectId geoDataId;
  if (kvdbGetGeoDataId(this, geoDataId) != eOk || geoDataId.isNull()) return KvString();
  KvDbObjectPtr geoData;
  if (geoDataId.openCore(geoData, KvDb::openForReading) != eOk || !geoData) return KvString();
  // Without the library of geographic data objects nothing can read the text.
  KvString definition;
  if (!kvdbGeoDataCoordinateSystem(geoData.get(), definition)) return KvString();
  KvSmartPtr<KvDbGeoCoordinateSystem> system;
  if (kvdbCreateGeoCoordinateSystem(definition, system) != eOk || !system) return KvString();
  KvString id;
  if (system->id(id) != eOk) return KvString();
  return id;
}
