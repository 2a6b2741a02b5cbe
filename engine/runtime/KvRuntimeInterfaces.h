#ifndef KV_RUNTIME_INTERFACES_H
#define KV_RUNTIME_INTERFACES_H

// Interfaces whose runtime classes the runtime registers when it starts, for the subsystems that
// implement them: fonts, graphics system, plot styles, raster and PDF services, selection sets,
// overrules, thread pools, units formatting. Each is a class object with its name and parent;
// what the interface offers is declared where it is implemented, except for the fonts, whose
// operations the graphics interface calls from below the database root that implements them, and
// the graphics system's device, view and module (KvGsInterfaces.h), which hosts reach from above
// the graphics system while their class objects are registered here.

#include <cstdint>

#include "KvArray.h"
#include "KvFontDescriptor.h"
#include "KvGsInterfaces.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbBaseHostAppServices;
class KvDbDatabase;
class KvGiTextStyle;
struct KvPsPlotStyleData;

class KvStreamBuf;
class KvGePoint2d;
class KvGePoint3d;
class KvGiCommonDraw;
class KvGiConveyorGeometry;

// What the text drawing tells a font about one character.
struct KvCharacterParams {
  // Bits of flags.
  static constexpr uint16_t kVertical = 0x2;
  static constexpr uint16_t kUnderline = 0x4;
  static constexpr uint16_t kOverline = 0x8;
  static constexpr uint16_t kLastCharacter = 0x10;  // the text's carried state ends after it
  static constexpr uint16_t kMeasureOnly = 0x40;
  static constexpr uint16_t kStrikeThrough = 0x200;

  void setStrikeThrough(bool on) {
    flags = on ? uint16_t(flags | kStrikeThrough) : uint16_t(flags & ~kStrikeThrough);
  }

  // Multiplies the x of the advance that a drawing operation returns.
  double spacingFactor = 1.0;
  uint16_t flags = 0;
  uint16_t textQuality = 50;
};

// A loaded font (SHX shapes or TrueType outlines). Codes are 16-bit character codes; an advance
// is where the pen stands after the character, in the font's own units.
class KvFont : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvFont)
 public:
  // True for SHX fonts (shape, big and unicode SHX fonts), false for TrueType fonts.
  virtual bool isShxFont() const = 0;
  // The font's name; empty for a font that has none.
  virtual KvString fontName() const { return KvString(); }
  // The kind bits its loader set (KvFontKind in the database root); 0 when it declares none.
  virtual uint32_t kindFlags() const { return 0; }
  virtual bool hasCharacter(uint32_t code) const {
    (void)code;
    return false;
  }
  // The file the font was read from: a big font's file name implies the code page of its codes.
  virtual KvString fileName() const { return KvString(); }
  // Whether a big font takes the byte as the first of a two-byte code.
  virtual bool isEscapeCode(uint8_t byte) const {
    (void)byte;
    return false;
  }

  // Reads the font; eOk or the reason it cannot. Fonts made otherwise answer eNotApplicable.
  virtual KvResult loadFromStream(KvStreamBuf* stream);
  // One character into the geometry (null: only the advance). eOk, or eCharacterNotFound with
  // the advance (0, 0).
  virtual KvResult drawCharacter(uint32_t code, KvGePoint2d& advance,
                                 KvGiConveyorGeometry* geometry, const KvCharacterParams& params);
  // The same through a draw object's geometry (null: only the advance).
  virtual KvResult drawCharacterInDraw(uint32_t code, KvGePoint2d& advance, KvGiCommonDraw* draw,
                                       const KvCharacterParams& params);
  virtual double above() const { return 0.0; }
  virtual double below() const { return 0.0; }
  virtual double height() const { return above() + below(); }
  virtual double internalLeading() const { return 0.0; }
  // Offsets of the lines for a text height h.
  virtual double underlinePosition(double h) const { return -0.2 * h; }
  virtual double overlinePosition(double h) const { return 1.2 * h; }
  // True for fonts of strokes (SHX), false for outline fonts.
  virtual bool isShapeFont() const { return isShxFont(); }
  virtual double averageWidth() const { return 0.0; }
  // The advance and the underline and overline segments (two points each; null: not wanted) of
  // one character. A code without a glyph leaves the advance as passed, times the spacing.
  virtual void characterDecorations(uint32_t code, KvGePoint2d& advance, KvGePoint3d* overline,
                                    KvGePoint3d* underline, const KvCharacterParams& params);
  // Replaces the array's contents by the codes in ascending order; returns their number.
  virtual int32_t characterCodes(KvArray<uint16_t>& codes) const {
    codes.clear();
    return 0;
  }
  // Raw bytes of a font table from the offset: the byte count, -1 for fonts without tables.
  virtual int64_t fontData(uint32_t table, uint32_t offset, void* buffer, uint32_t size) const {
    (void)table, (void)offset, (void)buffer, (void)size;
    return -1;
  }
  virtual bool supportsVertical() const { return false; }
  virtual void fontDescriptor(KvFontDescriptor& descriptor) const { (void)descriptor; }
  // The face of another font that has the character, as far as this font knows one; empty when
  // it knows none. flags: 0, the only value asked for.
  virtual KvString substituteFace(uint32_t character, int32_t flags) const {
    (void)character, (void)flags;
    return KvString();
  }
  // The system's description of the face copied into the buffer: its size, -1 when none.
  virtual int32_t logFont(void* buffer, uint32_t size) const {
    (void)buffer, (void)size;
    return -1;
  }
};

// The font services of the database root, found in the root dictionary under
// kvrxFontServicesName(). The graphics interface's text style loads its fonts through them.
class KvFontServices : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvFontServices)
 public:
  // Resolves the style's main font, big font or shape file in the context of the database (may
  // be null) and stores the font objects and found paths in the style; falls back to the default
  // font, so that the style's font is never null afterwards.
  virtual void loadStyleFonts(KvGiTextStyle& style, KvDbDatabase* database) = 0;
  // The path under which the host's file search finds the style's main font file.
  virtual KvString styleFontPath(const KvGiTextStyle& style, KvDbDatabase* database) = 0;
  virtual KvSmartPtr<KvFont> defaultFont() = 0;

  // The questions the host services forward, asked with the host that forwards them. Services
  // that cannot search a system's fonts answer false and find nothing.
  // The TrueType file of the descriptor's typeface (or, with an empty typeface, the names read
  // from the file the descriptor names).
  virtual bool trueTypeFileName(const KvFontDescriptor& descriptor, KvString& fileName,
                                KvDbBaseHostAppServices* host);
  // The folders that the host's ACAD environment variable lists; false when there are none.
  virtual bool fontSearchPaths(KvArray<KvString>& folders, KvDbBaseHostAppServices* host);
  // Appends the path of every file of the folder that matches the pattern.
  virtual void collectFiles(KvArray<KvString>& files, const KvString& folder,
                            const KvString& pattern);
  // The name the host's font map gives a font name; empty when there is no map or no entry.
  virtual KvString mappedFontName(const KvString& fontName, KvDbBaseHostAppServices* host);
};
KV_RX_DECLARE_INTERFACE(KvGsCache, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGsLight, KvRxObject)
// One style of a plot style table: it writes what it sets into the plot style data, with its
// lineweight as a 1-based position in its table's lineweight list (0 or less: the object's own).
class KvPsPlotStyle : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvPsPlotStyle)
 public:
  virtual void writeData(KvPsPlotStyleData& data) const = 0;
};
// A plot style table as the optional module "PlotStyleServices" reads it from a file.
class KvPsPlotStyleTable : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvPsPlotStyleTable)
 public:
  virtual int32_t plotStyleCount() const = 0;
  // Null outside 0 to plotStyleCount() - 1.
  virtual KvSmartPtr<KvPsPlotStyle> plotStyleAt(int32_t position) const = 0;
  // Null when the table has no style of that name.
  virtual KvSmartPtr<KvPsPlotStyle> plotStyleNamed(const KvString& name) const = 0;
  virtual int32_t lineweightCount() const = 0;
  // Millimetres, for positions 0 to lineweightCount() - 1.
  virtual double lineweightAt(int32_t position) const = 0;
};
// The service of the optional module "PlotStyleServices".
class KvPsPlotStyleServices : public KvRxModule {
  KV_RX_DECLARE_MEMBERS(KvPsPlotStyleServices)
 public:
  // The table the stream holds from its position; null when it cannot be read.
  virtual KvSmartPtr<KvPsPlotStyleTable> loadPlotStyleTable(KvStreamBuf* stream) = 0;
};
// A unit of work that a thread pool runs: run is given the argument it was queued with. A
// KvStaticRxObject<KvApcAtom> may live on the caller's stack as long as the queue is waited for.
class KvApcAtom : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvApcAtom)
 public:
  virtual void run(intptr_t argument);
};
// A queue of work on pool threads: every atom queued runs once on one of its threads; wait
// returns when all have run. An atom must not let an exception escape run.
class KvApcQueue : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvApcQueue)
 public:
  virtual void queueRun(KvApcAtom* atom, intptr_t argument) = 0;
  virtual void wait() = 0;
};
// One thread of a pool, lent to its holders until the last reference goes; the thread then
// goes back to the pool, which keeps it for the next caller.
class KvRxPoolThread : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxPoolThread)
 public:
  using Function = void (*)(void* data);
  // Starts function(data) on the thread and returns; false (nothing started) while the call
  // started before has not ended. What the function throws ends that call and no more.
  virtual bool runAsync(Function function, void* data) = 0;
  // Returns when the call started last has ended; at once when none runs.
  virtual void wait() = 0;
  // The thread's id as kvrxCurrentThreadId answers it on the thread.
  virtual uint32_t threadId() const = 0;
};
// An event that stays set until it is reset; wait sleeps until it is set.
class KvRxPoolEvent : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxPoolEvent)
 public:
  virtual void set() = 0;
  virtual void reset() = 0;
  virtual void wait() = 0;
};
// A few pool threads that run one atom over a run of parameters.
class KvRxPoolThreadGroup : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxPoolThreadGroup)
 public:
  // False when the pool could lend the group no thread: runRange then refuses.
  virtual bool isUsable() const = 0;
  // Runs atom once for each of first, first + 1, ... first + count - 1 on the group's threads;
  // false (nothing run) when the group is not usable or count is negative.
  virtual bool runRange(KvApcAtom* atom, intptr_t first, int32_t count) = 0;
  // Returns when every run handed to the group has ended.
  virtual void wait() = 0;
};
// The service of the optional module "ThreadPool" (kvrxThreadPoolModuleName in KvThreadPool.h).
class KvRxThreadPoolService : public KvRxModule {
  KV_RX_DECLARE_MEMBERS(KvRxThreadPoolService)
 public:
  // The threads the pool offers to one operation, at least 1.
  virtual int32_t threadCount() const = 0;
  // The machine's hardware threads, at least 1, whatever the process may run on: a caller that
  // means to oversubscribe its processors asks this instead of threadCount.
  virtual int32_t hardwareThreadCount() const = 0;
  // A queue that runs its atoms on up to threads threads (1 or more).
  virtual KvSmartPtr<KvApcQueue> newQueue(int32_t threads) = 0;
  // A thread of the pool for the caller alone; null when as many threads are lent as the
  // machine has hardware threads.
  virtual KvSmartPtr<KvRxPoolThread> newThread() = 0;
  virtual KvSmartPtr<KvRxPoolEvent> newEvent() = 0;
  // A group of up to threads pool threads (1 or more).
  virtual KvSmartPtr<KvRxPoolThreadGroup> newThreadGroup(int32_t threads) = 0;
  // The two thread-identity queries: equal exactly when the caller is the thread that made the
  // pool, which the pool calls its main thread; a pool thread never answers the main thread's id.
  virtual uint32_t mainThreadId() const = 0;
  virtual uint32_t currentThreadId() const = 0;
};
// The service of the optional module "RxRasterServices": images read from and written to
// streams in the formats named by four-character tags ("BMP " 0x20504D42, "PNG " 0x20474E50).
class KvRxRasterServices : public KvRxModule {
  KV_RX_DECLARE_MEMBERS(KvRxRasterServices)
 public:
  virtual bool isFormatSupported(uint32_t tag) const = 0;
  // The image the stream holds from its current position; null when it cannot be read.
  virtual KvSmartPtr<KvGiRasterImage> loadImage(KvStreamBuf* stream) = 0;
  // Appends the image in the tag's format; false when it cannot be written.
  virtual bool saveImage(KvGiRasterImage* image, KvStreamBuf* stream, uint32_t tag) = 0;
};
KV_RX_DECLARE_INTERFACE(KvRxPdfToRasterServices, KvRxModule)
KV_RX_DECLARE_INTERFACE(KvPdf2ImageConverter, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiLayerOverrides, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiAuxiliaryData, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvGiDrawableSelectPE, KvRxObject)
// An overrule: registered on a class for one kind of operation, it takes those operations of
// the objects it applies to (the graphics interface keeps the registration and the lookup).
class KvRxOverrule : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxOverrule)
 public:
  // Whether the overrule takes the operations of this object; the default takes every object.
  virtual bool isApplicable(const KvRxObject* object) const;
  // The overrule after this one in the chain it was last found in, so that it can pass a call
  // on; null at the end of the chain.
  KvRxOverrule* nextInChain() const { return next_; }
  void setNextInChain(KvRxOverrule* next) { next_ = next; }

 private:
  KvRxOverrule* next_ = nullptr;
};
KV_RX_DECLARE_INTERFACE(KvDbSelectionMethod, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvDbVisualSelection, KvDbSelectionMethod)
KV_RX_DECLARE_INTERFACE(KvSelectionSetIterator, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvSelectionSet, KvRxObject)

#endif  // KV_RUNTIME_INTERFACES_H
