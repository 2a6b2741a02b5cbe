// The HEADER section of DXF files: its writer, its pre-scan and reader, and the resolution of the
// record names it carries once the rest of the file is loaded. Both walk the rows of
// KvDbDxfHeaderTable, which say how each variable is written and read.
#include "KvDbArrowheads.h"
#include "KvDbCommonDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfHeaderReports.h"
#include "KvDbDxfHeaderState.h"
#include "KvDbDxfHeaderTable.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbLinetypeTable.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbSymbolTables.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvSysvarErrors.h"

using namespace KvDbDxfHeaderReports;

namespace {

using Var = KvDbDxfHeaderVar;
using namespace KvDbDxfFormat;

bool equalsIgnoringCase(const KvString& text, const KvChar* expected) {
  return text.compareIgnoringCase(expected) == 0;
}

// ---------------------------------------------------------------------------------------------
// Resolving

// The table at the id, which must be of the class; null for a null id.
KvSmartPtr<KvDbSymbolTable> openTable(KvDbObjectId id, KvRxClass* expected) {
  if (id.isNull()) return {};
  const KvSmartPtr<KvDbObject> object = id.openOrThrow();
  if (!expected || !object->isKindOf(expected))
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), expected);
  return KvDbSymbolTable::cast(object.get());
}

// The record of the variable's pending name; null, reported when the name is not empty, when
// the table (possibly null) has none of that name.
KvDbObjectId lookupRecord(KvDbDxfLoader& loader, const KvDbSymbolTable* table, Var v) {
  const KvString& name = loader.headerState().pendingName(v);
  if (name.isEmpty()) return KvDbObjectId();
  const KvDbObjectId id = table ? table->fetchRecordId(name) : KvDbObjectId();
  if (id.isNull() || !id.canLoad()) {
    reportMissingName(loader, v, name);
    return KvDbObjectId();
  }
  return id;
}

// The record of the variable's pending name, else the first live record of the table.
KvDbObjectId recordOrFirst(KvDbDxfLoader& loader, const KvDbSymbolTable& table, Var v) {
  const KvDbObjectId id = lookupRecord(loader, &table, v);
  if (!id.isNull()) return id;
  // Empty slots of tables with special records (ByBlock, ByLayer) come as null ids.
  for (const KvSmartPtr<KvDbSymbolTableIterator> it = table.newIterator(true, true); !it->done();
       it->step()) {
    if (!it->recordId().isNull()) return it->recordId();
  }
  return KvDbObjectId();
}

// The block of an arrow name, made when it is a standard arrowhead the drawing lacks. An
// arrowhead that cannot be made here (one this program cannot draw yet, or no entities module
// in this program) counts as missing: it is reported and the load goes on.
//
// A Release 12 header names the arrowhead the dimensions drawn next take, and a program of that
// release makes a predefined one only when it draws such a dimension; the file's dimensions
// take theirs from their styles. So such a header's name is looked up, never made: the drawing
// read holds no block or entity its file did not hold.
KvDbObjectId arrowBlockIdOrNull(KvDbDatabase& db, const KvString& name) {
  if (db.fileVersion() <= KvDb::kDwgAC1009) return kvdbFindArrowBlockId(name, &db);
  try {
    return kvdbArrowBlockId(name, &db);
  } catch (const KvError& e) {
    const KvResult r = e.resultCode();
    if (r != eNotImplementedYet && r != eNotInitializedYet && r != eFileNotFound) throw;
    return KvDbObjectId();
  }
}

void createActiveViewport(KvDbDatabase& db, KvDbSymbolTable& table, const KvDbDxfHeaderState& st) {
  const KvSmartPtr<KvDbViewportTableRecord> vp = KvDbViewportTableRecord::createInstance();
  KvDbViewportTableRecord::applyNewDrawingDefaults(vp.get(), db.fetchMEASUREMENT() != 0);
  vp->putName(u"*Active");
  table.upgradeToWrite();
  table.addRecord(vp.get());
  // Values the header does not give keep the defaults of a new drawing: a viewport needs a view
  // direction and spacings that are not zero.
  if (st.viewCenterRead) vp->putCenterPoint(st.viewCenter);
  if (st.viewSizeRead) vp->putViewHeight(st.viewSize);
  if (st.viewDirectionRead && st.viewDirection.asVector().length() > 0)
    vp->putViewDirection(st.viewDirection.asVector());
  vp->putSnapOn(st.snapMode != 0);
  if (st.snapBaseRead) vp->putSnapBase(st.snapBase);
  if (st.snapUnitRead && st.snapUnit.x > 0 && st.snapUnit.y > 0) vp->putSnapIncrements(st.snapUnit);
  vp->putSnapAngle(st.snapAngle);
  vp->putIsometricSnap(st.snapStyle != 0);
  if (st.snapIsoPairRead) vp->putSnapIsoPair(st.snapIsoPair);
  vp->putGridOn(st.gridMode != 0);
  if (st.gridUnitRead) vp->putGridIncrements(st.gridUnit);
  vp->putFastZoom(st.fastZoom != 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

KvDbDxfHeaderState& KvDbDxfLoader::headerState() {
  if (!headerState_) headerState_ = std::make_shared<KvDbDxfHeaderState>();
  return *headerState_;
}

void KvDbDxfWriter::writeHeaderSection() {
  if (!filer_) kvThrowError(eNullObjectPointer);
  if (!database_) kvThrowError(eNoDatabase);
  KvDbDatabase& db = *database_;
  int32_t maintenance = 0;
  const int32_t version = filer_->dwgVersion(&maintenance);
  filer_->writeTagString(kCodeRecordName, kSection.text);
  filer_->writeString(kCodeName, kHeaderSection.text);
  const KvDbDxfHeaderOut out{*this, db, version, maintenance};
  for (const KvDbDxfHeaderRow& row : kvdbDxfHeaderRows())
    if (row.writtenFor(version)) row.write(out, row);
  filer_->writeTagString(kCodeRecordName, kEndSection.text);
}

void KvDbDxfLoader::prescanHeader(KvDb::DwgVersion& version, KvDbHandle& handseed,
                                  int64_t& headerPosition, int64_t& headerLine) {
  if (!filer_) kvThrowError(eNullObjectPointer);
  KvDbDxfFiler& f = *filer_;
  KvString text;
  // Every pass consumes at least one item, and the filer fails at the end of the stream.
  for (;;) {
    const int code = f.nextGroupCode();
    if (code == kCodeRecordName) {
      f.readString(text);
      if (!equalsIgnoringCase(text, kSection.text)) return;
      if (f.nextGroupCode() != kCodeName) return;
      f.readString(text);
      if (!equalsIgnoringCase(text, kHeaderSection.text)) return;
      headerPosition = f.tell();
      const auto* common = dynamic_cast<const KvDbCommonDxfFilerImpl*>(&f);
      headerLine = common ? int64_t(common->lineCount()) : 0;
      section_ = KvString(kHeaderSection.text);
    } else if (code == kCodeVariableName) {
      f.readString(text);
      text.trimTrailingSpace();
      f.nextGroupCode();
      if (equalsIgnoringCase(text, u"$ACADVER")) {
        f.readString(text);
        const KvDb::DwgVersion named = kvdbDwgVersionFromString(text.toAnsi());
        // The last line of a file cut inside the version names none: it is no signature.
        if (named != KvDb::kDwgUnknown || !readToTheEnd()) version = named;
      } else if (equalsIgnoringCase(text, u"$HANDSEED")) {
        handseed = f.readHandle();
      }
    }
  }
}

void KvDbDxfLoader::prescanHeader() {
  if (!filer_) kvThrowError(eNullObjectPointer);
  KvDbDxfHeaderState& st = headerState();
  st.version = KvDb::DwgVersion(16);
  st.handseed = KvDbHandle();
  st.headerPosition = 0;
  st.headerLine = 0;
  const int64_t start = filer_->tell();
  auto* common = dynamic_cast<KvDbCommonDxfFilerImpl*>(filer_.get());
  const uint64_t startLine = common ? common->lineCount() : 0;
  try {
    prescanHeader(st.version, st.handseed, st.headerPosition, st.headerLine);
  } catch (const KvError& e) {
    // A file that ends inside its header is told where the header is read for good (with the
    // line), and recovered there; what the scan found before the end stands.
    // Bytes that never opened a HEADER section are no drawing, cut or not.
    if (st.headerPosition == 0 || !endedEarly(e)) throw;
  }
  filer_->seek(start, 0);
  if (common) common->setLineCount(startLine);
  if (st.version == KvDb::kDwgUnknown) kvThrowError(eInvalidFileVersion);
}

void KvDbDxfLoader::readHeaderSection() {
  if (!filer_) kvThrowError(eNullObjectPointer);
  if (!database_) kvThrowError(eNoDatabase);
  KvDbDxfFiler& f = *filer_;
  KvDbDatabase& db = *database_;
  KvDbDxfHeaderState& st = headerState();
  st.viewSize = 0;
  st.snapMode = st.snapStyle = st.gridMode = st.fastZoom = 0;
  st.snapAngle = 0;
  st.summaryInfo = nullptr;
  st.customPropertyTag = KvString();
  const KvDbDxfHeaderIn in{*this, f, db, st};

  KvString name;
  while (!f.atSubclassDataEnd()) {
    if (f.nextGroupCode() != kCodeVariableName) kvThrowError(eInvalidGroupCode);
    f.readString(name);
    const int valueCode = f.nextGroupCode();
    try {
      const KvDbDxfHeaderRow* row = name.length() < 2 ? nullptr : kvdbDxfHeaderRowOf(name);
      if (!row) {
        KvString shown = name;
        shown.trimTrailingSpace();
        shown.toUpper();
        throw kvdbUnknownSysvarError(shown);
      }
      row->read(in, *row);
      // The names after it (current layer, text style and the like) are text of that page:
      // read in another, they name no record of the tables and are reset as invalid.
      if (row->id == Var::kDWGCODEPAGE) {
        const int32_t page = kvdbRawHeader(&db).vars.DWGCODEPAGE;
        if (page != 0 && page != 1) common().setDrawingCodePage(KvCodePage(page));
      }
      // The hyperlink base is a header variable and a drawing property at once.
      if (row->id == Var::kHYPERLINKBASE)
        st.summaryBeingRead(db).setHyperlinkBase(db.fetchHYPERLINKBASE());
    } catch (const KvError& e) {
      const KvErrorContext* context = e.context().get();
      if (const auto* unknown = dynamic_cast<const KvErrorContextUnknownSysvar*>(context)) {
        reportUnknown(*this, unknown->name());
        // The unknown variable's items, however many, up to the next variable or the end.
        int code = valueCode;
        while (code != kCodeRecordName && code != kCodeVariableName)
          code = f.nextGroupCode();
        f.pushBackItem();
      } else if (const auto* range = dynamic_cast<const KvInvalidSysvarValueErrCtx*>(context)) {
        reportInvalid(*this, range->name(), range->lowerLimit(), range->upperLimit());
      } else if (const auto* other = dynamic_cast<const KvInvalidSysvarValueDefErrCtx*>(context)) {
        reportInvalid(*this, other->name(), nullptr, nullptr);
      } else {
        throw;
      }
    }
  }
  if (st.summaryInfo) {
    kvdbStoreSummaryInfo(st.summaryInfo.get());
    st.summaryInfo = nullptr;
  }
}

void KvDbDxfLoader::resolveHeaderReferences() {
  if (!database_) kvThrowError(eNoDatabase);
  KvDbDatabase& db = *database_;
  KvDbHeader::Variables& vars = kvdbRawHeader(&db).vars;
  const KvDbDxfHeaderState& st = headerState();
  const auto pending = [&st](Var v) -> const KvString& { return st.pendingName(v); };

  const KvSmartPtr<KvDbSymbolTable> linetypes =
      openTable(db.linetypeTableId(), KvDbLinetypeTable::staticClass());
  const KvSmartPtr<KvDbSymbolTable> layers =
      openTable(db.layerTableId(), KvDbLayerTable::staticClass());
  if (layers) {
    const KvDbObjectId id = recordOrFirst(*this, *layers, Var::kCLAYER);
    if (!id.isNull()) db.assignCLAYER(id);
  }
  if (linetypes) {
    const KvDbObjectId id = recordOrFirst(*this, *linetypes, Var::kCELTYPE);
    if (!id.isNull()) db.assignCELTYPE(id);
  }

  if (!pending(Var::kCMLSTYLE).isEmpty()) {
    // The file's own dictionary, or a new one with its "Standard" style when it has none.
    const KvDbObjectId dictId =
        db.namedObjectsDictionaryId().isNull() ? KvDbObjectId() : db.mlineStyleDictionaryId(true);
    if (!dictId.isNull()) {
      const KvSmartPtr<KvDbObject> object = dictId.openOrThrow();
      const KvSmartPtr<KvDbDictionary> dict = KvDbDictionary::castByBuiltinClass(object.get());
      if (!dict) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
      const KvDbObjectId style = dict->idFor(pending(Var::kCMLSTYLE));
      if (!style.isNull())
        db.assignCMLSTYLE(style);
      else
        reportMissingName(*this, Var::kCMLSTYLE, pending(Var::kCMLSTYLE));
    }
  }

  const struct {
    Var var;
    void (KvDbDatabase::*assign)(KvDbObjectId);
  } arrows[] = {{Var::kDIMBLK, &KvDbDatabase::assignDIMBLK},
                {Var::kDIMBLK1, &KvDbDatabase::assignDIMBLK1},
                {Var::kDIMBLK2, &KvDbDatabase::assignDIMBLK2},
                {Var::kDIMLDRBLK, &KvDbDatabase::assignDIMLDRBLK}};
  for (const auto& arrow : arrows) {
    const KvString& name = pending(arrow.var);
    if (name.isEmpty() || name == u".") continue;
    const KvDbObjectId id = arrowBlockIdOrNull(db, name);
    if (!id.isNull())
      (db.*arrow.assign)(id);
    else
      reportMissingName(*this, arrow.var, name);
  }

  if (!pending(Var::kDIMSTYLE).isEmpty() && !db.dimStyleTableId().isNull()) {
    // A dimension style table of another class fails nothing here: DIMSTYLE is stored without a
    // setter, and the header audit after the load replaces such a table and mends DIMSTYLE.
    const KvSmartPtr<KvDbSymbolTable> styles =
        KvDbSymbolTable::cast(db.dimStyleTableId().openOrThrow().get());
    if (styles) {
      const KvDbObjectId id = lookupRecord(*this, styles.get(), Var::kDIMSTYLE);
      if (!id.isNull()) vars.DIMSTYLE = id;
    }
  }

  const KvSmartPtr<KvDbSymbolTable> textStyles =
      openTable(db.textStyleTableId(), KvDbTextStyleTable::staticClass());
  if (textStyles) {
    if (!pending(Var::kTEXTSTYLE).isEmpty()) {
      const KvDbObjectId id = recordOrFirst(*this, *textStyles, Var::kTEXTSTYLE);
      if (!id.isNull()) db.assignTEXTSTYLE(id);
    }
    if (!pending(Var::kDIMTXSTY).isEmpty()) {
      const KvDbObjectId id = recordOrFirst(*this, *textStyles, Var::kDIMTXSTY);
      if (!id.isNull()) db.assignDIMTXSTY(id);
    }
  }

  const KvSmartPtr<KvDbSymbolTable> ucss = openTable(db.ucsTableId(), KvDbUCSTable::staticClass());
  db.assignUCSNAME(lookupRecord(*this, ucss.get(), Var::kUCSNAME));
  // The paper-space name is resolved like its model-space twin, so that a DXF round trip keeps
  // the named paper-space UCS that the writer wrote.
  db.assignPUCSNAME(lookupRecord(*this, ucss.get(), Var::kPUCSNAME));
  db.assignUCSBASE(lookupRecord(*this, ucss.get(), Var::kUCSBASE));
  db.assignPUCSBASE(lookupRecord(*this, ucss.get(), Var::kPUCSBASE));
  vars.UCSORTHOREF = lookupRecord(*this, ucss.get(), Var::kUCSORTHOREF);
  vars.PUCSORTHOREF = lookupRecord(*this, ucss.get(), Var::kPUCSORTHOREF);

  if (linetypes) {
    const struct {
      Var var;
      void (KvDbDatabase::*assign)(KvDbObjectId);
    } dimLinetypes[] = {{Var::kDIMLTYPE, &KvDbDatabase::assignDIMLTYPE},
                        {Var::kDIMLTEX1, &KvDbDatabase::assignDIMLTEX1},
                        {Var::kDIMLTEX2, &KvDbDatabase::assignDIMLTEX2}};
    for (const auto& entry : dimLinetypes) {
      const KvDbObjectId id = lookupRecord(*this, linetypes.get(), entry.var);
      if (!id.isNull()) (db.*entry.assign)(id);
    }
  }

  const KvSmartPtr<KvDbSymbolTable> viewports =
      openTable(db.viewportTableId(), KvDbViewportTable::staticClass());
  if (viewports && viewports->fetchRecordId(u"*Active").isNull())
    createActiveViewport(db, *viewports, st);
}
