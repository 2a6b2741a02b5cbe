#include "KvDbUnitsFormatter.h"

#include <cmath>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvError.h"
#include "KvFormatDouble.h"
#include "KvGeMatrix3d.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvRxObject.h"
#include "KvUnitsFormatting.h"

// The root's base formatter is not the parent: the root library builds on this one, so the
// distance and angle parsers that base would lend are the same runtime parsers, called here.
KV_RX_DEFINE_MEMBERS(KvDbUnitsFormatter, KvUnitsFormatter, nullptr)

namespace {

using Method = KvCmEntityColor::ColorMethod;

bool isDigit(KvChar c) { return c >= u'0' && c <= u'9'; }

// An integer from 0 to upper written in decimal, blanks around it allowed; eInvalidInput for
// anything else.
int32_t boundedInteger(const KvString& text, int32_t upper) {
  const KvChar* p = text.c_str();
  while (*p == u' ' || *p == u'\t')
    ++p;
  if (*p == u'+') ++p;
  if (!isDigit(*p)) kvThrowError(eInvalidInput);
  int64_t value = 0;
  for (; isDigit(*p); ++p) {
    value = value * 10 + (*p - u'0');
    if (value > upper) kvThrowError(eInvalidInput);
  }
  while (*p == u' ' || *p == u'\t')
    ++p;
  if (*p != 0) kvThrowError(eInvalidInput);
  return int32_t(value);
}

KvString withoutQuotes(const KvString& text) {
  int32_t first = 0, last = text.length();
  const KvChar* p = text.c_str();
  while (last > first && p[last - 1] == u'"')
    --last;
  while (first < last && p[first] == u'"')
    ++first;
  return text.substring(first, last - first);
}

}  // namespace

KvString KvDbUnitsFormatter::formatDistanceText(double value, int32_t units, int32_t precision,
                                                int32_t zeroSuppression, int32_t unitMode) const {
  return lengthToText(value, units, precision, zeroSuppression, unitMode);
}

KvString KvDbUnitsFormatter::formatAngleText(double value, int32_t units, int32_t precision,
                                             int32_t zeroSuppression, int32_t unitMode) const {
  return angleToText(value, units, precision, zeroSuppression, unitMode);
}

double KvDbUnitsFormatter::parseDistanceText(const KvString& text) const {
  return kvrxParseDistance(text);
}

KvString KvDbUnitsFormatterImpl::formatColor(const KvCmColorBase& color) {
  KvString text;
  switch (color.methodCode()) {
    case Method::kByLayer:
      return KvString(u"BYLAYER");
    case Method::kByBlock:
      return KvString(u"BYBLOCK");
    case Method::kByColor:
      return text.setFormatted(u"RGB:%d,%d,%d", int(color.redValue()), int(color.greenValue()),
                               int(color.blueValue()));
    case Method::kByACI:
    case Method::kForeground:
      return text.setFormatted(u"%d", int(color.indexValue()));
    case Method::kNone:
      return KvString(u"NONE");
    default:
      return text;
  }
}

KvCmColor KvDbUnitsFormatterImpl::parseColor(const KvString& input) {
  KvCmColor color;
  color.changeMethod(Method::kByLayer);
  KvString text = withoutQuotes(input);
  text.toUpper();
  // "NONE" is what formatColor writes for a colour of none, so it must read back as one.
  if (text == u"." || text == u"NONE") {
    color.changeMethod(Method::kNone);
    return color;
  }
  if (text == u"BYLAYER") return color;
  if (text == u"BYBLOCK") {
    color.changeMethod(Method::kByBlock);
    return color;
  }
  const bool rgbPrefix = text.substring(0, 4) == u"RGB:";
  if (rgbPrefix || kvCountSeparatedNumbers(text, u',') >= 1) {
    if (rgbPrefix) text = text.substring(4);
    if (kvCountSeparatedNumbers(text, u',') != 2) kvThrowError(eInvalidInput);
    const KvString comma(u",");
    const int32_t red = boundedInteger(kvStringTakeToken(text, comma), 255);
    const int32_t green = boundedInteger(kvStringTakeToken(text, comma), 255);
    const int32_t blue = boundedInteger(kvStringTakeToken(text, comma), 255);
    color.assignRgb(uint8_t(red), uint8_t(green), uint8_t(blue));
    return color;
  }
  color.changeMethod(Method::kByACI);
  static constexpr const KvChar* kNames[] = {u"RED",  u"YELLOW",  u"GREEN", u"CYAN",
                                             u"BLUE", u"MAGENTA", u"WHITE"};
  for (int16_t i = 0; i < 7; ++i) {
    if (text == kNames[i]) {
      color.setIndexColor(int16_t(i + 1));
      return color;
    }
  }
  color.setIndexColor(int16_t(boundedInteger(kvStringTakeToken(text, KvString(u",")), 256)));
  return color;
}

KvString KvDbUnitsFormatterImpl::lengthText(double value) const {
  if (!database_) return formatDistanceText(value, 2, 4, 0, 0);
  return formatDistanceText(value, database_->fetchLUNITS(), database_->fetchLUPREC(),
                            database_->fetchDIMZIN(), database_->fetchUNITMODE());
}

KvString KvDbUnitsFormatterImpl::angleText(double value) const {
  if (!database_) return formatAngleText(value, 0, 0, 0, 0);
  return formatAngleText(value, database_->fetchAUNITS(), database_->fetchAUPREC(),
                         database_->fetchDIMZIN(), database_->fetchUNITMODE());
}

KvDbDatabase* KvDbUnitsFormatterImpl::requireDatabase() const {
  if (!database_) kvThrowError(eNoDatabase);
  return database_;
}

double KvDbUnitsFormatterImpl::angleFromBase(double angle) const {
  const KvDbDatabase* db = requireDatabase();
  const double relative = angle - db->fetchANGBASE();
  return db->fetchANGDIR() ? -relative : relative;
}

double KvDbUnitsFormatterImpl::angleToBase(double angle) const {
  const KvDbDatabase* db = requireDatabase();
  return db->fetchANGBASE() + (db->fetchANGDIR() ? -angle : angle);
}

KvString KvDbUnitsFormatterImpl::pointText(const KvGePoint3d& point) const {
  const KvString comma(u",");
  return lengthText(point.x) + comma + lengthText(point.y) + comma + lengthText(point.z);
}

KvGePoint3d KvDbUnitsFormatterImpl::parsePoint(const KvString& input) const {
  KvGePoint3d point(0, 0, 0);
  KvString text = input;
  const KvString comma(u",");
  double* coordinates[] = {&point.x, &point.y, &point.z};
  for (double* c : coordinates) {
    if (text.isEmpty()) break;
    *c = parseLength(kvStringTakeToken(text, comma));
  }
  return point;
}

namespace {

KvGeMatrix3d ucsFrame(const KvDbDatabase* db) {
  const KvGePoint3d origin = db->fetchUCSORG();
  const KvGeVector3d x = db->fetchUCSXDIR();
  const KvGeVector3d y = db->fetchUCSYDIR();
  const KvGeVector3d z = x.cross(y);
  KvGeMatrix3d m;
  const double columns[4][3] = {
      {x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}, {origin.x, origin.y, origin.z}};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r)
      m.entry[r][c] = columns[c][r];
  return m;
}

}  // namespace

KvGePoint3d KvDbUnitsFormatterImpl::ucsToWorld(const KvGePoint3d& point) const {
  return ucsFrame(requireDatabase()) * point;
}

KvGePoint3d KvDbUnitsFormatterImpl::worldToUcs(const KvGePoint3d& point) const {
  return ucsFrame(requireDatabase()).inverted() * point;
}

KvDbUnitsFormatter& kvdbUnitsFormatterOf(KvDbDatabase* database) {
  if (!database) kvThrowError(eNullObjectPointer);
  KvRxObjectPtr& slot = database->databaseImpl()->unitsFormatter_;
  if (!slot) slot = KvRxObjectImpl<KvDbUnitsFormatterImpl>::createObject(database);
  return *static_cast<KvDbUnitsFormatter*>(slot.get());
}

KvDbUnitsFormatter& KvDbDatabase::unitsFormatter() { return kvdbUnitsFormatterOf(this); }

int32_t kvCountSeparatedNumbers(const KvString& text, KvChar separator) {
  int32_t result = 0, digits = 0, signs = 0;
  for (const KvChar* p = text.c_str(); *p; ++p) {
    if (isDigit(*p)) {
      ++digits;
    } else if (*p == u'+' || *p == u'-') {
      if (digits > 0) break;
      ++signs;
    } else if (*p == separator) {
      if (digits < 1 || signs > 1) break;
      ++result;
      digits = signs = 0;
    } else {
      break;
    }
  }
  return result;
}

KvString kvStringTakeToken(KvString& text, const KvString& separator) {
  const int32_t at = text.indexOf(separator.c_str());
  if (at < 0) {
    KvString all = text;
    text = KvString();
    return all;
  }
  KvString token = text.substring(0, at);
  text = text.substring(at + separator.length());
  return token;
}

KvString kvdbFormatSysVarValue(KvDbDatabase* database, const KvResBuf& value) {
  KvStaticRxObject<KvDbUnitsFormatterImpl> unbound;
  const KvDbUnitsFormatter& f = database ? kvdbUnitsFormatterOf(database) : unbound;
  // Points use the drawing's units without zero suppression; a plain real always gives the
  // decimal form with four places.
  auto distance = [&](double v) {
    if (!database) return f.formatDistanceText(v, 2, 4, 0, 0);
    return f.formatDistanceText(v, database->fetchLUNITS(), database->fetchLUPREC(), 0,
                                database->fetchUNITMODE());
  };
  auto angle = [&](double v) {
    if (!database) return f.formatAngleText(v, 0, 0, 1, 0);
    return f.formatAngleText(v, database->fetchAUNITS(), database->fetchAUPREC(), 1,
                             database->fetchUNITMODE());
  };
  const KvString comma(u",");
  KvString text;
  switch (value.groupCode()) {
    case 160:
      return text.setFormatted(u"%lld", static_cast<long long>(value.int64Value()));
    case 280:
      return text.setFormatted(u"%d", int(value.int8Value()));
    case 290:
      return KvString(value.boolValue() ? u"ON" : u"OFF");
    case 5001:
      return f.formatDistanceText(value.doubleValue(), 2, 4, 0, 0);
    case 5002: {
      const KvGePoint3d p = value.point3dValue();
      return distance(p.x) + comma + distance(p.y);
    }
    case 5003:
      return text.setFormatted(u"%d", int(value.int16Value()));
    case 5004:
      return angle(database ? f.angleFromBase(value.doubleValue()) : value.doubleValue());
    case 5005:
      return value.stringValue();
    case 5008:
      return angle(value.doubleValue());
    case 5009: {
      const KvGePoint3d p = value.point3dValue();
      return distance(p.x) + comma + distance(p.y) + comma + distance(p.z);
    }
    case 5010:
      return text.setFormatted(u"%d", int(value.intValue()));
    case 5011:
      return KvDbUnitsFormatterImpl::formatColor(value.colorValue());
    default:
      return text;
  }
}
