// The units formatter of a drawing database: colours, distances, angles and points as a user
// types or reads them, with the number formats of the drawing's header (LUNITS, LUPREC, AUNITS,
// AUPREC, DIMZIN, UNITMODE, ANGBASE, ANGDIR, the UCS).
#ifndef KV_DB_UNITS_FORMATTER_H
#define KV_DB_UNITS_FORMATTER_H

#include <cstdint>
#include <memory>

#include "KvCmColor.h"
#include "KvGePoint3d.h"
#include "KvRuntimeInterfaces.h"
#include "KvString.h"
#include "KvUnitsFormatter.h"

class KvDbDatabase;
class KvResBuf;

class KvDbUnitsFormatter : public KvUnitsFormatter {
  KV_RX_DECLARE_MEMBERS(KvDbUnitsFormatter)
 public:
  virtual KvString colorText(const KvCmColorBase& color) const = 0;
  // A new colour of its own, shared by whoever keeps the pointer.
  virtual std::shared_ptr<KvCmColor> parseColorShared(const KvString& text) const = 0;
  virtual KvString lengthText(double value) const = 0;
  virtual double parseLength(const KvString& text) const = 0;
  virtual KvString angleText(double value) const = 0;
  // Any of the angle forms, in radians within [0, 2 pi); eInvalidInput for other text.
  virtual double parseAngle(const KvString& text) const { return textToAngle(text); }
  virtual double angleFromBase(double angle) const = 0;
  virtual double angleToBase(double angle) const = 0;
  virtual KvString pointText(const KvGePoint3d& point) const = 0;
  virtual KvGePoint3d parsePoint(const KvString& text) const = 0;
  virtual KvGePoint3d worldToUcs(const KvGePoint3d& point) const = 0;
  virtual KvGePoint3d ucsToWorld(const KvGePoint3d& point) const = 0;

  // The number texts of the formatter base (KvUnitsFormatting.h): a distance in the given units
  // (1 scientific, 2 decimal, 3 engineering, 4 architectural, 5 fractional), precision, zero
  // suppression and unit mode; an angle in radians likewise (0 degrees, 1 degrees/minutes/
  // seconds, 2 grads, 3 radians, 4 surveyor's units), first brought within one turn. A distance
  // text reads back in any of the distance forms (eInvalidInput for anything else).
  virtual KvString formatDistanceText(double value, int32_t units, int32_t precision,
                                      int32_t zeroSuppression, int32_t unitMode) const;
  virtual KvString formatAngleText(double value, int32_t units, int32_t precision,
                                   int32_t zeroSuppression, int32_t unitMode) const;
  virtual double parseDistanceText(const KvString& text) const;
};

// The formatter of one database.
class KvDbUnitsFormatterImpl : public KvDbUnitsFormatter {
 public:
  explicit KvDbUnitsFormatterImpl(KvDbDatabase* database = nullptr) : database_(database) {}
  KvDbDatabase* database() const { return database_; }
  void bindDatabase(KvDbDatabase* database) { database_ = database; }

  // "BYLAYER", "BYBLOCK", "RGB:r,g,b", the index in decimal, "NONE"; empty for other methods.
  static KvString formatColor(const KvCmColorBase& color);
  // Accepts what formatColor writes (quotes around it and letter case ignored), "." for none,
  // r,g,b with or without "RGB:", the seven colour names and an index from 0 (ByBlock) to 256
  // (ByLayer). eInvalidInput for anything else.
  static KvCmColor parseColor(const KvString& text);

  KvString colorText(const KvCmColorBase& color) const override { return formatColor(color); }
  std::shared_ptr<KvCmColor> parseColorShared(const KvString& text) const override {
    return std::make_shared<KvCmColor>(parseColor(text));
  }
  // Distance and angle texts with the database's settings; without a database: units 2,
  // precision 4 for distances and units 0, precision 0 for angles, no zero suppression and unit
  // mode 0.
  KvString lengthText(double value) const override;
  double parseLength(const KvString& text) const override { return parseDistanceText(text); }
  KvString angleText(double value) const override;
  // Need a database (eNoDatabase otherwise): the angle against ANGBASE in ANGDIR's sense.
  double angleFromBase(double angle) const override;
  double angleToBase(double angle) const override;
  // "x,y,z", each through lengthText.
  KvString pointText(const KvGePoint3d& point) const override;
  // Up to three comma-separated distances; missing coordinates are 0.
  KvGePoint3d parsePoint(const KvString& text) const override;
  // Need a database: through the frame UCSORG, UCSXDIR, UCSYDIR.
  KvGePoint3d worldToUcs(const KvGePoint3d& point) const override;
  KvGePoint3d ucsToWorld(const KvGePoint3d& point) const override;

 private:
  KvDbDatabase* requireDatabase() const;
  KvDbDatabase* database_;
};

// The formatter of the database, made with its first use and kept as long as the database.
KvDbUnitsFormatter& kvdbUnitsFormatterOf(KvDbDatabase* database);

// The number of separators that each close a well-formed signed number: "12,-3,4" gives 2,
// "12,,3" gives 1.
int32_t kvCountSeparatedNumbers(const KvString& text, KvChar separator);
// The part of text before the first separator, removed from text with the separator; without a
// separator the whole text, leaving it empty.
KvString kvStringTakeToken(KvString& text, const KvString& separator);
// The text of a system variable's value by its result-buffer type code; empty for other codes.
KvString kvdbFormatSysVarValue(KvDbDatabase* database, const KvResBuf& value);

#endif  // KV_DB_UNITS_FORMATTER_H
