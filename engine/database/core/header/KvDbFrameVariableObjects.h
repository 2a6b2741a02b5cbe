// The two drawing objects that keep frame settings outside the header: the raster variables
// ("AcDbRasterVariables" under "ACAD_IMAGE_VARS") and the wipeout variables
// ("AcDbWipeoutVariables" under "ACAD_WIPEOUT_VARS"). Their classes belong to the module that
// supports images and wipeouts; the core reaches them through these interfaces and makes them by
// class name.
#ifndef KV_DB_FRAME_VARIABLE_OBJECTS_H
#define KV_DB_FRAME_VARIABLE_OBJECTS_H

#include <cstdint>

#include "KvDbObject.h"

class KvDbDatabase;

class KvDbRasterVariables : public KvDbObject {
 public:
  // The frame setting, -1 to 3; read access required.
  virtual int16_t imageFrame() const = 0;
  // Write access required; -1 raises eInvalidInput.
  virtual void setImageFrame(int16_t setting) = 0;
  // Set once when the object is made, with the drawing's INSUNITS: the object translates it into
  // the raster unit numbering itself.
  virtual void setUnits(int16_t insUnits) = 0;
  // The image display quality: 0 draft, 1 high; read access required.
  virtual int16_t imageQuality() const = 0;

 protected:
  using KvDbObject::KvDbObject;
};

class KvDbWipeoutVariables : public KvDbObject {
 public:
  virtual bool displayFrame() const = 0;
  // Write access required; with alsoDatabase the database's WIPEOUTFRAME follows the flag.
  virtual void setDisplayFrame(bool on, bool alsoDatabase) = 0;

 protected:
  using KvDbObject::KvDbObject;
};

// True when a module has registered the class of that name.
bool kvdbHasRegisteredClass(const KvChar* className);

// The object under its key in the named objects dictionary, opened in the mode. The raster
// variables are made when the key is absent, in either mode (units from INSUNITS); the wipeout
// variables only for openForWriting (null otherwise). Making one whose class is not registered
// raises "<class> class not registered"; an entry of another class raises
// KvError_NotThatKindOfClass.
KvSmartPtr<KvDbRasterVariables> kvdbOpenRasterVariables(KvDbDatabase* database,
                                                        KvDb::OpenMode mode);
KvSmartPtr<KvDbWipeoutVariables> kvdbOpenWipeoutVariables(KvDbDatabase* database,
                                                          KvDb::OpenMode mode);

#endif  // KV_DB_FRAME_VARIABLE_OBJECTS_H
