// The units formatter of the database root, for texts that no drawing's settings govern:
// distances in decimal units to four places, angles in whole degrees, colours only as red,
// green and blue. A drawing's own formatter (KvDbUnitsFormatter) reads its header instead.
#ifndef KV_DB_BASE_UNITS_FORMATTER_H
#define KV_DB_BASE_UNITS_FORMATTER_H

#include "KvCmColor.h"
#include "KvCmColorBaseImpl.h"
#include "KvString.h"
#include "KvUnitsFormatter.h"

class KvDbBaseUnitsFormatter : public KvUnitsFormatter {
  KV_RX_DECLARE_MEMBERS(KvDbBaseUnitsFormatter)
 public:
  // Colours are read, never written: raises eNotImplementedYet.
  virtual KvString formatColor(const KvCmColorBase& color) const;
  // A colour by red, green and blue: black unless the text is an RGB text ("RGB:r,g,b" or
  // "r,g,b"; eInvalidInput when malformed), whatever other colour the text names.
  virtual KvCmColorBaseImpl unformatColor(const KvString& text) const;
  virtual KvString formatLinear(double value) const;
  // Any of the distance forms; eInvalidInput for other text.
  virtual double unformatLinear(const KvString& text) const;
  // In [0, 2 pi) first.
  virtual KvString formatAngle(double radians) const;
  virtual double unformatAngle(const KvString& text) const;
};

#endif  // KV_DB_BASE_UNITS_FORMATTER_H
