#ifndef KV_DB_HOST_APP_SERVICES_H
#define KV_DB_HOST_APP_SERVICES_H

#include <cstdarg>
#include <cstdint>
#include <type_traits>

#include "KvArray.h"
#include "KvDbHostAppSettings.h"
#include "KvDbObjectId.h"
#include "KvGsDbBridgeInterfaces.h"
#include "KvMutex.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbHostAppProgressMeter;
class KvDbObject;
class KvDbUndoController;
class KvError;
class KvGsDevice;
struct KvFontDescriptor;
class KvPwdCache;
class KvStreamBuf;

// A database as the format-neutral services see it: any runtime object. Operations that need a
// drawing database treat anything but a KvDbDatabase as no database.
using KvDbBaseDatabase = KvRxObject;

// What findFile looks for, which decides where it looks. Hints 9, 10 and 11 are further files
// that lie beside the drawing; 7, 8 and the others are looked for in the program's folder.
enum KvFindFileHint : int32_t {
  kvFindAnyFile = 0,
  kvFindFontFile = 1,  // a font of either kind
  kvFindShapeFontFile = 2,
  kvFindTrueTypeFontFile = 3,
  kvFindEmbeddedImageFile = 4,
  kvFindXRefDrawing = 5,
  kvFindPatternFile = 6,  // a pattern or linetype file
};

// Setters take small values by value and strings by reference.
template <class T>
using KvDbSettingArg = std::conditional_t<std::is_arithmetic_v<T>, T, const T&>;

// What the engine asks of its host application that does not depend on the drawing format:
// files, progress, product names, warnings and messages, fonts, environment, threads. Host
// queries answer false, an empty text or a null object instead of failing. The host object is
// not counted by the engine: its owner decides its lifetime, so referenceCount is 1, and the
// concrete host supplies addReference and release.
class KvDbBaseHostAppServices : public KvRxObject, public KvGsDbHostServicesBridge {
  KV_RX_DECLARE_MEMBERS(KvDbBaseHostAppServices)
 public:
  int32_t referenceCount() const override { return 1; }

  // The path of an existing file for a name as a drawing gives it (a KvFindFileHint says what
  // kind of file it is), or empty.
  virtual KvString findFile(const KvString& fileName, const KvDbBaseDatabase* database,
                            int32_t hint) = 0;
  virtual KvDbHostAppProgressMeter* progressMeter() = 0;
  virtual void releaseProgressMeter(KvDbHostAppProgressMeter* meter);
  virtual KvString productName();
  virtual KvString programName();
  virtual KvString companyName();
  virtual int32_t productKind();
  virtual KvString versionText();
  virtual int32_t majorVersion();
  virtual int32_t minorVersion();
  virtual KvString releaseText();

  // Warnings end in reportWarningTextInGroup, which does nothing here: a host that wants to see
  // them overrides that one operation. A null group is no group.
  virtual void reportWarningCodeInGroup(const char* group, KvResult code);
  virtual void reportWarningCode(KvResult code);
  virtual void reportWarningTextInGroup(const char* group, const KvString& text);
  virtual void reportWarningText(const KvString& text);
  // Objects that a read or a save leaves out of the drawing or of the file: count objects of the
  // class (its DXF name) and the warning that says so, if any (one warning may name several
  // classes, told one call each with the text on the first). The warning goes to
  // reportWarningText; a host that totals what a conversion lost overrides this one, since the
  // warnings it keeps may be cut short.
  virtual void reportLeftOut(const KvString& className, int32_t count, const KvString& text);

  // The message table's text of an entry as it stands: a text with conversions is not formatted
  // without arguments. Empty without system services.
  virtual KvString messageText(int32_t code);
  // The entry formatted with the arguments by the system services; empty without them.
  virtual KvString formatMessageTextV(int32_t code, va_list* args);
  KvString formatMessageText(int32_t code, ...);

  // Extension points whose roles hosts may give them; only their defaults are settled.
  virtual KvRxObjectPtr hookA();
  virtual KvRxObjectPtr hookB();
  virtual void hookC(KvRxObject* object, int32_t first, int32_t second);

  // The font used when a drawing's font cannot be found.
  virtual KvString alternateFontName() = 0;
  // The file that maps font names to their substitutes; empty: none.
  virtual KvString fontMapFileName();
  // The substitute the font map (fontMapFileName) gives a font name, through the font services;
  // kind 3 (shape files) gets none.
  virtual KvString mappedFontName(const KvString& fontName, int32_t fontKind);
  // The font to use in place of one that cannot be found; empty when there is none.
  virtual KvString substituteFontName(const KvString& fontName, int32_t fontKind) = 0;
  // The font questions below go to the font services registered in the root dictionary, with
  // this host; without font services they answer false and find nothing.
  // The TrueType file of the descriptor's typeface.
  virtual bool ttfFileNameByDescriptor(const KvFontDescriptor& descriptor, KvString& fileName);
  // The folders the ACAD environment variable lists.
  virtual bool fontSearchFolders(KvArray<KvString>& folders);
  // The files of a folder that match a pattern.
  virtual void collectFilePathsInDirectory(KvArray<KvString>& paths, const KvString& folder,
                                           const KvString& pattern);
  // "*unsupported*" whatever it is asked.
  virtual KvString unsupportedText(const KvString& text, int32_t start, int32_t count, int32_t kind,
                                   int32_t flags);
  // The system services' folder for temporary files; empty without them.
  virtual KvString tempPath();
  int16_t fetchMtMode() const override = 0;
  // How many threads an operation may use: use kind 1 is allowed several when bit 0 of MtMode
  // is set, kind 2 when bit 1 is, and then as many as the thread pool service gives; 1 in every
  // other case and when there is no thread pool module. A module "ThreadPool" of another class
  // raises KvError_NotThatKindOfClass.
  int32_t threadCount(int32_t useKind) override;
  // The fewest objects a drawing's object map lists for its load to take the threads
  // threadCount(1) grants; a smaller drawing loads on the calling thread. 0: every drawing.
  virtual int64_t threadedLoadMinObjects() { return 0; }
  // The system services' environment; eNullPtr without them.
  virtual KvResult getEnvVar(const KvString& name, KvString& value);
  virtual KvResult setEnvVar(const KvString& name, const KvString& value);
  // The system services' user name of that kind; empty without them.
  virtual KvString userName(int32_t kind);
};

// The host services of the drawing database: the base's operations plus the database class,
// error reports, the application-held settings, passwords, thumbnails and history files.
class KvDbHostAppServices : public KvDbBaseHostAppServices {
  KV_RX_DECLARE_MEMBERS(KvDbHostAppServices)
 public:
  virtual KvRxClass* databaseClass();
  // A new database made through databaseClass, linked to this host and announced to the
  // application events; with createDefaultObjects it gets the contents of a new drawing, imperial
  // for measurement 0 and metric for any other value.
  KvSmartPtr<KvDbDatabase> newDatabase(bool createDefaultObjects = true, int32_t measurement = 0);
  // A value the new database keeps; this host answers false.
  virtual bool databaseFlag();
  // Reports the error's full text, the errors it follows included, as a warning.
  virtual void reportErrorInGroup(const char* group, const KvError& error);
  virtual void reportError(const KvError& error);
  // Reports the code's text; for an id that is not null a second line follows with the object's
  // description (class name and handle) when it can be opened for reading, else the id's handle
  // in parentheses.
  virtual void reportObjectWarningInGroup(const char* group, KvResult code, KvDbObjectId id);
  virtual void reportObjectWarning(KvResult code, KvDbObjectId id);
  virtual bool hookD();
  // Whether saving for versions up to 2000 keeps the "ACAD_FIELD" entries of extension
  // dictionaries: the round-trip setting (SAVEROUNDTRIP), on unless the host turns it off.
  virtual bool keepFieldsEnabled();
  // Whether fields and the field list go to files of R13 to R2000 (R12 files never hold them);
  // on unless the host turns it off.
  virtual bool newObjectsInOlderFiles() const { return newObjectsInOlderFiles_; }
  void setNewObjectsInOlderFiles(bool on) { newObjectsInOlderFiles_ = on; }
  // Whether the DWG loaders hold every record they read to the rules of its format (sizes and
  // counts that fit the bytes they describe, well-formed proxy graphics and items, records that
  // lie where the object map says and fit the file) and fail the read on the first breach,
  // naming the file, the object and the rule. Off unless the host turns it on: the tests do, for
  // the files our writers make, which must keep every rule; drawings from elsewhere are read
  // with the loaders' usual tolerance.
  virtual bool checksDwgFormat() const { return checksDwgFormat_; }
  void setChecksDwgFormat(bool on) { checksDwgFormat_ = on; }
  // Whether the DWG loaders check the CRCs of a file's header, sections and object records: on
  // unless the host turns it off, which lets a file whose checksums alone are wrong load.
  virtual bool checksSectionCrc() const { return checksSectionCrc_; }
  void setChecksSectionCrc(bool on) { checksSectionCrc_ = on; }
  // The grouping character that the value format code "%th1" asks for: a setting of the host,
  // never the process locale, so that a drawing formats alike on every machine; "," by default.
  virtual KvString userThousandsSeparator() const { return userThousandsSeparator_; }
  void setUserThousandsSeparator(const KvString& separator) { userThousandsSeparator_ = separator; }
  // The environment variables that DIESEL expressions of a drawing may read ("GETENV"), names
  // separated by ";": none by default, so that a drawing cannot copy the converter's environment
  // into what it writes.
  virtual KvString dieselEnvironmentAllowlist() const { return dieselEnvironmentAllowlist_; }
  void setDieselEnvironmentAllowlist(const KvString& names) { dieselEnvironmentAllowlist_ = names; }
  // Whether the engine looks on its own for the files a drawing names and reads them: the image
  // of an IMAGE's definition when the image is drawn or measured, an underlay's document when it
  // is drawn, the drawing of an unresolved external reference when its block is drawn, the
  // texture images of its materials when they are drawn, and the files of its list of file
  // dependencies when a DWG writer lists them. On unless the host turns it off. A host that shows
  // none of them turns it off, so that what it writes depends only on the drawing, never on which
  // of those files lie at hand; a caller that asks for a file itself (loadImage, an underlay's
  // load, a dependency's refresh, kvdbResolveXrefBlock) still has it looked for.
  virtual bool opensReferencedFiles() const { return opensReferencedFiles_; }
  void setOpensReferencedFiles(bool on) { opensReferencedFiles_ = on; }
  // Points per quarter turn when a curve is drawn as chords for a Release 12 file.
  virtual int16_t curveSegmentSetting() const { return 8; }
  // What evaluating and drawing a hatch may cost, from the host's settings: the line limit
  // (MAXHATCHDENSITY), the most boundary segments (HPMAXCONTOURPOINTS; 0 no limit), the boundary
  // size above which a fill is made from a coarsened boundary (HPCUTPOINTSLIMIT; 0 never), and
  // HPLINETYPE (0: hatches draw continuous). A negative setting reads as 0; a limit past the
  // settings' range is stored as their largest value.
  uint32_t hatchElementLimit() const;
  void setHatchElementLimit(uint32_t limit);
  uint32_t hatchBoundaryLimit() const;
  void setHatchBoundaryLimit(uint32_t limit);
  uint32_t hatchFillPointLimit() const;
  void setHatchFillPointLimit(uint32_t limit);
  int16_t hatchLinetypeFromEntity() const;
  void setHatchLinetypeFromEntity(int16_t mode);
  // Whether hatch boundary curves drawn at no deviation are sampled by fixed counts (64 points a
  // full turn of an arc, polyline arcs as finely as the smallest of them); off by default.
  bool hatchFixedArcSampling() const { return hatchFixedArcSampling_; }
  void setHatchFixedArcSampling(bool on) { hatchFixedArcSampling_ = on; }
  // How viewports draw the silhouettes of solids, regions, bodies and surfaces: 0 (the default)
  // as the B-rep renderer derives them from the tessellated body, 1 traced exactly on the faces,
  // any other value not at all.
  int16_t silhouetteMode() const { return silhouetteMode_; }
  void setSilhouetteMode(int16_t mode) { silhouetteMode_ = mode; }
  // The lineweight traced silhouettes are drawn with, when it is -3 (by default), -2 (by block),
  // -1 (by layer) or a real weight; -4, the default, keeps the current lineweight.
  virtual int16_t silhouetteLineweight() const { return silhouetteLineweight_; }
  void setSilhouetteLineweight(int16_t lineweight) { silhouetteLineweight_ = lineweight; }

#define KV_DB_DECLARE_VIRTUAL_SETTING(Type, Name, Default) \
  virtual Type fetch##Name() const { return Name##_; }     \
  virtual void assign##Name(KvDbSettingArg<Type> value) { Name##_ = value; }
#define KV_DB_DECLARE_SETTER_ONLY(Type, Name, Default) \
  virtual void assign##Name(KvDbSettingArg<Type> value) { Name##_ = value; }
  KV_DB_HOST_APP_VIRTUAL_SETTINGS(KV_DB_DECLARE_VIRTUAL_SETTING, KV_DB_DECLARE_SETTER_ONLY)
#undef KV_DB_DECLARE_VIRTUAL_SETTING
#undef KV_DB_DECLARE_SETTER_ONLY

  int16_t fetchMtMode() const override { return MtMode_; }
  // The FONTALT setting.
  KvString alternateFontName() override;

  // A password for a protected drawing; false: the host has none to offer.
  virtual bool askPassword(const KvString& drawingFileName, bool flag, KvString& password);
  // The passwords of this batch, created on first use; the same cache every time.
  virtual KvSmartPtr<KvPwdCache> passwordCache() = 0;
  virtual KvRxObjectPtr hookF();
  virtual int32_t hookG();
  virtual int32_t hookH();
  // The preview image's size for THUMBSIZE 0 to 8 (64 to 2560 pixels square); other values,
  // negative ones included, count as 8.
  virtual void thumbnailSize(int32_t& width, int32_t& height);
  // A drawing device of the kind for the database (kDrawingDeviceBitmap: the bitmap device a
  // save's preview is drawn on); none by default, as this engine draws no bitmaps itself.
  static constexpr int32_t kDrawingDeviceBitmap = 8;
  virtual KvSmartPtr<KvGsDevice> createDrawingDevice(int32_t kind, KvDbDatabase* database);
  // The drawing's companion file (its file name followed by ".history") opened for reading and
  // writing; null when it cannot be read and written or there is no database.
  virtual KvSmartPtr<KvStreamBuf> historyStream(const KvDbDatabase* database);
  // The stream an undo filer records into, and the store of its older pages; this host gives
  // neither, and a filer then records into a memory stream and keeps only what it holds.
  virtual KvSmartPtr<KvStreamBuf> newUndoStream();
  virtual KvSmartPtr<KvDbUndoController> newUndoController();
  virtual int32_t hookI();
  // The host's one layout manager, made through the runtime class "KvDbLayoutManager" on the
  // first request and held as long as the host. eNotInitializedYet while that class is not
  // registered, KvError_NotThatKindOfClass when its constructor makes another kind of object.
  // The first requests may come from several threads: all get the same manager.
  virtual KvRxObjectPtr layoutManager();
  // The host's one plot settings validator, made like the layout manager through the runtime
  // class "KvDbPlotSettingsValidator", under a lock of its own. Returned without a reference:
  // the host holds it as long as it lives.
  virtual KvRxObject* plotSettingsValidator();
  // The host's one hatch pattern manager, made on the first request from the runtime class
  // "KvHatchPatternManager" (loading the entities module when the class is unknown) and held as
  // long as the host. Raises KvError "KvHatchPatternManager class was not found" while no module
  // provides it.
  virtual KvRxObjectPtr hatchPatternManager();
  // The name an audit gives an object whose name it had to make up: message 532
  // ("$VZ_AUDIT_GENERATED"), "_" and the object's handle in parentheses ("(0)" for null).
  virtual KvString auditGeneratedName(const KvDbObject* object);

#define KV_DB_DECLARE_PLAIN_SETTING(Type, Name, Default) \
  Type fetch##Name() const { return Name##_; }           \
  void assign##Name(KvDbSettingArg<Type> value) { Name##_ = value; }
  KV_DB_HOST_APP_PLAIN_SETTINGS(KV_DB_DECLARE_PLAIN_SETTING)
#undef KV_DB_DECLARE_PLAIN_SETTING

#define KV_DB_COUNT_SETTING(Type, Name, Default) +1
  static constexpr int kSettingCount = 0 KV_DB_HOST_APP_VIRTUAL_SETTINGS(
      KV_DB_COUNT_SETTING, KV_DB_COUNT_SETTING) KV_DB_HOST_APP_PLAIN_SETTINGS(KV_DB_COUNT_SETTING);
#undef KV_DB_COUNT_SETTING

 private:
#define KV_DB_SETTING_FIELD(Type, Name, Default) Type Name##_ = Type(Default);
  KV_DB_HOST_APP_VIRTUAL_SETTINGS(KV_DB_SETTING_FIELD, KV_DB_SETTING_FIELD)
  KV_DB_HOST_APP_PLAIN_SETTINGS(KV_DB_SETTING_FIELD)
#undef KV_DB_SETTING_FIELD
  // Declared in the reverse of their release order: the validator goes before the manager.
  KvMutex layoutManagerLock_;
  KvMutex plotSettingsValidatorLock_;
  KvMutex hatchPatternManagerLock_;
  KvRxObjectPtr layoutManager_;
  KvRxObjectPtr plotSettingsValidator_;
  KvRxObjectPtr hatchPatternManager_;
  bool newObjectsInOlderFiles_ = true;
  bool opensReferencedFiles_ = true;
  bool checksDwgFormat_ = false;
  bool checksSectionCrc_ = true;
  bool hatchFixedArcSampling_ = false;
  int16_t silhouetteMode_ = 0;
  int16_t silhouetteLineweight_ = -4;
  KvString userThousandsSeparator_ = KvString(u",");
  KvString dieselEnvironmentAllowlist_;
};

// The second version of the interface; the host implementation derives from it.
class KvDbHostAppServices2 : public KvDbHostAppServices {};

// Tells the database's host, if any, that the object is left out and why:
// "left out: WIPEOUT 2F: Release 12 files have no wipeouts". The class is the object's DXF name.
void kvdbReportObjectLeftOut(KvDbDatabase* database, const KvDbObject* object,
                             const KvString& reason);

#endif  // KV_DB_HOST_APP_SERVICES_H
