#ifndef EX_HOST_APP_SERVICES_H
#define EX_HOST_APP_SERVICES_H

#include <cstdint>
#include <memory>

#include "KvDbHostAppProgressMeter.h"
#include "KvDbHostAppServices.h"
#include "KvMutex.h"
#include "KvPwdCache.h"
#include "KvString.h"

class AcisBrepBuilderVZ;
class KvAuditInfo;
class KvDbDatabase;
class KvFont;
class KvGsDevice;
class KvStreamBuf;

// The default host application services every host starts from, and the engine's default
// progress meter, which prints through the runtime's console output. It stays abstract in
// addReference and release: the concrete host object decides its own lifetime. Its runtime
// class is KvDbHostAppServices.
class ExHostAppServices : public KvDbHostAppServices2, public KvDbHostAppProgressMeter {
 public:
  ExHostAppServices();
  ~ExHostAppServices() override;
  ExHostAppServices(const ExHostAppServices&) = delete;
  ExHostAppServices& operator=(const ExHostAppServices&) = delete;

  // Looks for the file as named, by its bare name, beside the drawing, in the folders of the
  // environment variable ACAD (separated by ":" or ";"), in the system's fonts folder and in the
  // program's folder, as the hint directs; "\" in a name is a separator. A pattern file (hint 6)
  // is looked for in the ACAD folders and the program's folder only. Each place that has no
  // file of exactly that name is also searched for one whose name differs only in case, since
  // drawings name files as their authors typed them on systems that ignore case. Empty when
  // nothing is found or there are no system services.
  // A referenced drawing (hint 5) is looked for only under the folder of the given database
  // and under the folders set with setXrefSearchFolders, by the stored path (drive dropped,
  // "\" read as "/") and then by its file name, each also with ".dwg" appended. A network
  // share path, and a path that climbs above the folder it is looked for in, find nothing.
  KvString findFile(const KvString& fileName, const KvDbBaseDatabase* database,
                    int32_t hint) override;
  // The folders, besides the drawing's own, in which referenced drawings may be found.
  void setXrefSearchFolders(const KvArray<KvString>& folders) { xrefSearchFolders_ = folders; }
  const KvArray<KvString>& xrefSearchFolders() const { return xrefSearchFolders_; }
  // This object's own meter.
  KvDbHostAppProgressMeter* progressMeter() override;
  // Empty for font kinds 3 and 4, and for "gdt" or "gdt.shx" (any case) of kind 1; the FONTALT
  // setting for every other request.
  KvString substituteFontName(const KvString& fontName, int32_t fontKind) override;
  KvSmartPtr<KvPwdCache> passwordCache() override;

  // A face that can draw a character the font lacks: "Arial", as the font services load it for
  // the drawing, when that font has the character. Otherwise a TrueType font is asked for a face
  // (KvFont::substituteFace), and without an answer gets the face of the character's script
  // ("Gulim" for Hangul syllables U+AC00 to U+D7AF, else "SimSun"); a shape font gets that
  // answer of the loaded Arial font when it is a TrueType font. Any other font, no font, or a
  // shape font without a TrueType Arial gets none (empty). Never raises for missing services.
  virtual KvString substituteFontForChar(const KvFont* font, uint32_t character,
                                         const KvDbDatabase* database);
  // Makes a B-rep builder of the kind (1 builds a solid) through the service
  // "KvModelerGeometryCreator": one instance of the service's class is asked and released, and
  // its answer is returned as it is (eOk when the builder was made, which the caller then owns).
  // eNoInterface while that service is not registered or its instances are no creators; a
  // service that is not a class raises KvError_NotThatKindOfClass. The builder is left as it was
  // unless the creator makes one.
  virtual KvResult modelerGeometryCreator(std::unique_ptr<AcisBrepBuilderVZ>& builder,
                                          int32_t kind);
  // The device that renders the preview image when a drawing is saved. With flags bit 0x8 the
  // database must be a KvDbDatabase (else KvError_NotThatKindOfClass), and a graphics view that
  // shows its active viewport gives a snapshot of the centred square of its device's output
  // (a ThumbnailExtractionDevice). Otherwise, or when the snapshot is empty, the bitmap device of
  // the vectorizer module "WinOpenGL.vxv"; this program links no such module, and the
  // bitmap-device module "WinBitmap.vxv" of its table stands in for it.
  virtual KvSmartPtr<KvGsDevice> previewDevice(KvRxObject* view, const KvDbBaseDatabase* database,
                                               uint32_t flags);
  // The bitmap device a save draws its preview on (kind kDrawingDeviceBitmap): the preview
  // device above, a snapshot of a view that shows the drawing first. None for other kinds, and
  // none when finding it raises KvError: a save goes on without a fresh preview.
  KvSmartPtr<KvGsDevice> createDrawingDevice(int32_t kind, KvDbDatabase* database) override;

  // Reading drawings. Each makes a database without default contents and loads it; the load's
  // errors pass through and the database is dropped. loadDrawingFile opens the file through the
  // system services (read access, the share mode, open existing); their open errors pass through.
  virtual KvSmartPtr<KvDbDatabase> loadDrawingFile(const KvString& fileName, bool codePageFlag,
                                                   bool partialLoad, uint32_t shareMode,
                                                   const KvString& password);
  virtual KvSmartPtr<KvDbDatabase> loadDrawingStream(KvStreamBuf* stream, bool codePageFlag,
                                                     bool partialLoad, const KvString& password);
  // Loads in recovery mode with fixing on. Without an audit information the entities module
  // makes one for this call.
  virtual KvSmartPtr<KvDbDatabase> recoverDrawingStream(KvStreamBuf* stream, KvAuditInfo* auditInfo,
                                                        const KvString& password);

  // The meter prints "Started", "Stopped", the limit and, each time the percentage done has
  // grown by more than 0.7 since the last report, "Progress: <percent>%", each line after the
  // prefix. A limit of 0 reports no progress.
  void start(const KvString& displayString) override;
  void stop() override;
  void meterProgress() override;
  void setLimit(int32_t max) override;
  // While quiet the meter prints nothing but counts and keeps its reports' bookkeeping.
  void setMeterQuiet(bool quiet) { meterQuiet_ = quiet; }
  bool isMeterQuiet() const { return meterQuiet_; }
  void setMeterPrefix(const KvString& prefix) { meterPrefix_ = prefix; }
  KvString meterPrefix() const { return meterPrefix_; }

 protected:
  // Where findFile looks for TrueType fonts after the ACAD folders, ending in "/". By default
  // the folder in which Linux distributions install the Windows core fonts, the fonts that
  // drawings name most.
  virtual KvString systemFontsFolder();

 private:
  int32_t firstCountToCheck() const;

  int32_t meterLimit_ = 0;
  int32_t meterCount_ = 0;
  int32_t meterLastReportCount_ = 0;
  // The first count at which the percentage may have grown enough to report again.
  int32_t meterNextCheck_ = 0;
  bool meterQuiet_ = false;
  KvString meterPrefix_;
  KvArray<KvString> xrefSearchFolders_;

  // The first requests for the cache may come from several threads.
  KvMutex passwordCacheLock_;
  KvSmartPtr<KvPwdCache> passwordCache_;
};

#endif  // EX_HOST_APP_SERVICES_H
