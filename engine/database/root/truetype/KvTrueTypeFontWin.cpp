#include "KvTrueTypeFontWin.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeTess.h"
#include "KvGeVector3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvPlatformLibrary.h"
#include "KvRaise.h"
#include "KvRxSystemServices.h"
#include "KvTextConversion.h"

namespace {

struct FontLibraries {
  decltype(&::FT_Done_Face) FT_Done_Face;
  decltype(&::FT_Done_FreeType) FT_Done_FreeType;
  decltype(&::FT_Get_Char_Index) FT_Get_Char_Index;
  decltype(&::FT_Get_First_Char) FT_Get_First_Char;
  decltype(&::FT_Get_Next_Char) FT_Get_Next_Char;
  decltype(&::FT_Get_Sfnt_Table) FT_Get_Sfnt_Table;
  decltype(&::FT_Init_FreeType) FT_Init_FreeType;
  decltype(&::FT_Load_Glyph) FT_Load_Glyph;
  decltype(&::FT_Load_Sfnt_Table) FT_Load_Sfnt_Table;
  decltype(&::FT_New_Face) FT_New_Face;
  decltype(&::FT_Outline_Decompose) FT_Outline_Decompose;
  decltype(&::FT_Outline_Embolden) FT_Outline_Embolden;
  decltype(&::FT_Outline_Get_CBox) FT_Outline_Get_CBox;
  decltype(&::FT_Outline_Transform) FT_Outline_Transform;
  decltype(&::FcCharSetAddChar) FcCharSetAddChar;
  decltype(&::FcCharSetCreate) FcCharSetCreate;
  decltype(&::FcCharSetDestroy) FcCharSetDestroy;
  decltype(&::FcCharSetHasChar) FcCharSetHasChar;
  decltype(&::FcConfigSubstitute) FcConfigSubstitute;
  decltype(&::FcDefaultSubstitute) FcDefaultSubstitute;
  decltype(&::FcFontMatch) FcFontMatch;
  decltype(&::FcFontSetDestroy) FcFontSetDestroy;
  decltype(&::FcFontSort) FcFontSort;
  decltype(&::FcPatternAddCharSet) FcPatternAddCharSet;
  decltype(&::FcPatternAddInteger) FcPatternAddInteger;
  decltype(&::FcPatternAddString) FcPatternAddString;
  decltype(&::FcPatternCreate) FcPatternCreate;
  decltype(&::FcPatternDestroy) FcPatternDestroy;
  decltype(&::FcPatternGetCharSet) FcPatternGetCharSet;
  decltype(&::FcPatternGetInteger) FcPatternGetInteger;
  decltype(&::FcPatternGetString) FcPatternGetString;
  decltype(&::hb_blob_create_from_file_or_fail) hb_blob_create_from_file_or_fail;
  decltype(&::hb_blob_destroy) hb_blob_destroy;
  decltype(&::hb_buffer_add_utf16) hb_buffer_add_utf16;
  decltype(&::hb_buffer_clear_contents) hb_buffer_clear_contents;
  decltype(&::hb_buffer_create) hb_buffer_create;
  decltype(&::hb_buffer_destroy) hb_buffer_destroy;
  decltype(&::hb_buffer_get_glyph_infos) hb_buffer_get_glyph_infos;
  decltype(&::hb_buffer_get_glyph_positions) hb_buffer_get_glyph_positions;
  decltype(&::hb_buffer_guess_segment_properties) hb_buffer_guess_segment_properties;
  decltype(&::hb_buffer_set_direction) hb_buffer_set_direction;
  decltype(&::hb_face_create) hb_face_create;
  decltype(&::hb_face_destroy) hb_face_destroy;
  decltype(&::hb_font_create) hb_font_create;
  decltype(&::hb_font_destroy) hb_font_destroy;
  decltype(&::hb_shape) hb_shape;
  decltype(&::fribidi_get_bidi_types) fribidi_get_bidi_types;
  decltype(&::fribidi_get_bracket_types) fribidi_get_bracket_types;
  decltype(&::fribidi_get_par_embedding_levels_ex) fribidi_get_par_embedding_levels_ex;
};

// The font libraries, opened together the first time a font is looked up, read or shaped: most
// conversions draw no text and never load them.
const FontLibraries& fontLibraries() {
  static const FontLibraries table = [] {
    FontLibraries bound{};
    const KvPlatformFunction freetype[] = {
        KV_PLATFORM_FUNCTION(bound, FT_Done_Face),
        KV_PLATFORM_FUNCTION(bound, FT_Done_FreeType),
        KV_PLATFORM_FUNCTION(bound, FT_Get_Char_Index),
        KV_PLATFORM_FUNCTION(bound, FT_Get_First_Char),
        KV_PLATFORM_FUNCTION(bound, FT_Get_Next_Char),
        KV_PLATFORM_FUNCTION(bound, FT_Get_Sfnt_Table),
        KV_PLATFORM_FUNCTION(bound, FT_Init_FreeType),
        KV_PLATFORM_FUNCTION(bound, FT_Load_Glyph),
        KV_PLATFORM_FUNCTION(bound, FT_Load_Sfnt_Table),
        KV_PLATFORM_FUNCTION(bound, FT_New_Face),
        KV_PLATFORM_FUNCTION(bound, FT_Outline_Decompose),
        KV_PLATFORM_FUNCTION(bound, FT_Outline_Embolden),
        KV_PLATFORM_FUNCTION(bound, FT_Outline_Get_CBox),
        KV_PLATFORM_FUNCTION(bound, FT_Outline_Transform),
    };
    kvrxBindPlatformLibrary("libfreetype.so.6", "TrueType fonts", freetype, std::size(freetype));
    const KvPlatformFunction fontconfig[] = {
        KV_PLATFORM_FUNCTION(bound, FcCharSetAddChar),
        KV_PLATFORM_FUNCTION(bound, FcCharSetCreate),
        KV_PLATFORM_FUNCTION(bound, FcCharSetDestroy),
        KV_PLATFORM_FUNCTION(bound, FcCharSetHasChar),
        KV_PLATFORM_FUNCTION(bound, FcConfigSubstitute),
        KV_PLATFORM_FUNCTION(bound, FcDefaultSubstitute),
        KV_PLATFORM_FUNCTION(bound, FcFontMatch),
        KV_PLATFORM_FUNCTION(bound, FcFontSetDestroy),
        KV_PLATFORM_FUNCTION(bound, FcFontSort),
        KV_PLATFORM_FUNCTION(bound, FcPatternAddCharSet),
        KV_PLATFORM_FUNCTION(bound, FcPatternAddInteger),
        KV_PLATFORM_FUNCTION(bound, FcPatternAddString),
        KV_PLATFORM_FUNCTION(bound, FcPatternCreate),
        KV_PLATFORM_FUNCTION(bound, FcPatternDestroy),
        KV_PLATFORM_FUNCTION(bound, FcPatternGetCharSet),
        KV_PLATFORM_FUNCTION(bound, FcPatternGetInteger),
        KV_PLATFORM_FUNCTION(bound, FcPatternGetString),
    };
    kvrxBindPlatformLibrary("libfontconfig.so.1", "finding fonts", fontconfig, std::size(fontconfig));
    const KvPlatformFunction harfbuzz[] = {
        KV_PLATFORM_FUNCTION(bound, hb_blob_create_from_file_or_fail),
        KV_PLATFORM_FUNCTION(bound, hb_blob_destroy),
        KV_PLATFORM_FUNCTION(bound, hb_buffer_add_utf16),
        KV_PLATFORM_FUNCTION(bound, hb_buffer_clear_contents),
        KV_PLATFORM_FUNCTION(bound, hb_buffer_create),
        KV_PLATFORM_FUNCTION(bound, hb_buffer_destroy),
        KV_PLATFORM_FUNCTION(bound, hb_buffer_get_glyph_infos),
        KV_PLATFORM_FUNCTION(bound, hb_buffer_get_glyph_positions),
        KV_PLATFORM_FUNCTION(bound, hb_buffer_guess_segment_properties),
        KV_PLATFORM_FUNCTION(bound, hb_buffer_set_direction),
        KV_PLATFORM_FUNCTION(bound, hb_face_create),
        KV_PLATFORM_FUNCTION(bound, hb_face_destroy),
        KV_PLATFORM_FUNCTION(bound, hb_font_create),
        KV_PLATFORM_FUNCTION(bound, hb_font_destroy),
        KV_PLATFORM_FUNCTION(bound, hb_shape),
    };
    kvrxBindPlatformLibrary("libharfbuzz.so.0", "shaping text", harfbuzz, std::size(harfbuzz));
    const KvPlatformFunction fribidi[] = {
        KV_PLATFORM_FUNCTION(bound, fribidi_get_bidi_types),
        KV_PLATFORM_FUNCTION(bound, fribidi_get_bracket_types),
        KV_PLATFORM_FUNCTION(bound, fribidi_get_par_embedding_levels_ex),
    };
    kvrxBindPlatformLibrary("libfribidi.so.0", "right-to-left text", fribidi, std::size(fribidi));
    return bound;
  }();
  return table;
}

// Calls below name the library functions as their headers do and go through the table.
#define FT_Done_Face (fontLibraries().FT_Done_Face)
#define FT_Done_FreeType (fontLibraries().FT_Done_FreeType)
#define FT_Get_Char_Index (fontLibraries().FT_Get_Char_Index)
#define FT_Get_First_Char (fontLibraries().FT_Get_First_Char)
#define FT_Get_Next_Char (fontLibraries().FT_Get_Next_Char)
#define FT_Get_Sfnt_Table (fontLibraries().FT_Get_Sfnt_Table)
#define FT_Init_FreeType (fontLibraries().FT_Init_FreeType)
#define FT_Load_Glyph (fontLibraries().FT_Load_Glyph)
#define FT_Load_Sfnt_Table (fontLibraries().FT_Load_Sfnt_Table)
#define FT_New_Face (fontLibraries().FT_New_Face)
#define FT_Outline_Decompose (fontLibraries().FT_Outline_Decompose)
#define FT_Outline_Embolden (fontLibraries().FT_Outline_Embolden)
#define FT_Outline_Get_CBox (fontLibraries().FT_Outline_Get_CBox)
#define FT_Outline_Transform (fontLibraries().FT_Outline_Transform)
#define FcCharSetAddChar (fontLibraries().FcCharSetAddChar)
#define FcCharSetCreate (fontLibraries().FcCharSetCreate)
#define FcCharSetDestroy (fontLibraries().FcCharSetDestroy)
#define FcCharSetHasChar (fontLibraries().FcCharSetHasChar)
#define FcConfigSubstitute (fontLibraries().FcConfigSubstitute)
#define FcDefaultSubstitute (fontLibraries().FcDefaultSubstitute)
#define FcFontMatch (fontLibraries().FcFontMatch)
#define FcFontSetDestroy (fontLibraries().FcFontSetDestroy)
#define FcFontSort (fontLibraries().FcFontSort)
#define FcPatternAddCharSet (fontLibraries().FcPatternAddCharSet)
#define FcPatternAddInteger (fontLibraries().FcPatternAddInteger)
#define FcPatternAddString (fontLibraries().FcPatternAddString)
#define FcPatternCreate (fontLibraries().FcPatternCreate)
#define FcPatternDestroy (fontLibraries().FcPatternDestroy)
#define FcPatternGetCharSet (fontLibraries().FcPatternGetCharSet)
#define FcPatternGetInteger (fontLibraries().FcPatternGetInteger)
#define FcPatternGetString (fontLibraries().FcPatternGetString)
#define hb_blob_create_from_file_or_fail (fontLibraries().hb_blob_create_from_file_or_fail)
#define hb_blob_destroy (fontLibraries().hb_blob_destroy)
#define hb_buffer_add_utf16 (fontLibraries().hb_buffer_add_utf16)
#define hb_buffer_clear_contents (fontLibraries().hb_buffer_clear_contents)
#define hb_buffer_create (fontLibraries().hb_buffer_create)
#define hb_buffer_destroy (fontLibraries().hb_buffer_destroy)
#define hb_buffer_get_glyph_infos (fontLibraries().hb_buffer_get_glyph_infos)
#define hb_buffer_get_glyph_positions (fontLibraries().hb_buffer_get_glyph_positions)
#define hb_buffer_guess_segment_properties (fontLibraries().hb_buffer_guess_segment_properties)
#define hb_buffer_set_direction (fontLibraries().hb_buffer_set_direction)
#define hb_face_create (fontLibraries().hb_face_create)
#define hb_face_destroy (fontLibraries().hb_face_destroy)
#define hb_font_create (fontLibraries().hb_font_create)
#define hb_font_destroy (fontLibraries().hb_font_destroy)
#define hb_shape (fontLibraries().hb_shape)
#define fribidi_get_bidi_types (fontLibraries().fribidi_get_bidi_types)
#define fribidi_get_bracket_types (fontLibraries().fribidi_get_bracket_types)
#define fribidi_get_par_embedding_levels_ex (fontLibraries().fribidi_get_par_embedding_levels_ex)

// The classes that can be made by name: a font not yet initialised, and a counted engine.
KvRxObjectPtr newTrueTypeFont() { return KvRxObjectImpl<KvTrueTypeFontWin>::createObject(); }
KvRxObjectPtr newTrueTypeEngine() { return KvRxObjectImpl<KvTrueTypeEngineWin>::createObject(); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvTrueTypeFontBase, KvFont, nullptr)
KV_RX_DEFINE_MEMBERS(KvTrueTypeFont, KvTrueTypeFontBase, nullptr)
KV_RX_DEFINE_MEMBERS(KvTrueTypeFontWin, KvTrueTypeFont, &newTrueTypeFont)
KV_RX_DEFINE_MEMBERS(KvTrueTypeEngine, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvTrueTypeEngineWin, KvTrueTypeEngine, &newTrueTypeEngine)

namespace {

constexpr uint32_t kReadAccess = 0x80000000;
constexpr double kPointTolerance = 1e-10;
constexpr int32_t kExtentsRegen = 7;
// Curves sampled finer than this many chords per segment add nothing a drawing can show; a
// damaged outline asking for more is held to it.
constexpr int kMostChordsPerCurve = 256;

// Fontconfig keeps process-wide state that its calls do not guard.
std::mutex gFontconfigLock;

}  // namespace

// The leak checker's switches, present only in builds with it.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

// Fontconfig's configuration, read on its first use, lives for the process, and parsing some
// system configurations drops blocks it never frees: they are fontconfig's, not ours, so the
// leak checker does not count what is allocated inside.
class FontconfigScope {
 public:
  FontconfigScope() : guard_(gFontconfigLock) {
    if (__lsan_disable) __lsan_disable();
  }
  ~FontconfigScope() {
    if (__lsan_enable) __lsan_enable();
  }

 private:
  std::lock_guard<std::mutex> guard_;
};

std::string utf8(const KvString& text) {
  KvArray<char> bytes;
  kvrxWideToUtf8(text.c_str(), text.length(), bytes);
  return std::string(bytes.data(), size_t(bytes.length()));
}

KvString fromUtf8(const char* bytes) {
  return bytes ? KvString(bytes, int32_t(std::strlen(bytes)), kvCodePageUtf8) : KvString();
}

bool samePoint(const KvGePoint2d& a, const KvGePoint2d& b) {
  return std::fabs(a.x - b.x) <= kPointTolerance && std::fabs(a.y - b.y) <= kPointTolerance;
}

KvGePoint2d mid(const KvGePoint2d& a, const KvGePoint2d& b) {
  return KvGePoint2d((a.x + b.x) / 2, (a.y + b.y) / 2);
}

}  // namespace

struct KvTrueTypeFontWin::Face {
  ~Face() {
    if (shaper) hb_font_destroy(shaper);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string path;
  int32_t index = 0;
  // The face as HarfBuzz reads it, made on the first shaping; its scale is the em size, so its
  // positions are in font units.
  hb_font_t* shaper = nullptr;
};

double kvTrueTypeDeviation(int32_t quality) {
  if (quality <= 50) return 2.0;
  if (quality < 100) return 4.0 - 0.04 * quality;
  return 0.02;
}

void kvInvertIndexMap(const KvArray<int32_t>& map, int32_t count, KvArray<int32_t>& inverse) {
  inverse.clear();
  inverse.resize(std::max(count, 0), -1);
  for (int32_t i = map.length() - 1; i >= 0; --i) {
    const int32_t at = map[i];
    if (at < 0 || at >= count) kvThrowError(eInvalidIndex);
    inverse.writableAt(at) = i;
  }
}

bool kvPointInPolygon(double x, double y, int32_t count, const KvGePoint3d* points) {
  bool inside = false;
  for (int32_t k = 0; k + 1 < count; ++k) {
    const KvGePoint3d& p1 = points[k];
    const KvGePoint3d& p2 = points[k + 1];
    const bool crosses = (p1.y <= y && y < p2.y) || (p2.y <= y && y < p1.y);
    if (!crosses) continue;
    const double xc = p2.x + (p1.x - p2.x) * (y - p2.y) / (p1.y - p2.y);
    if (std::fabs(x - xc) <= 1e-10) return true;
    if (x < xc) inside = !inside;
  }
  return inside;
}

bool kvFindFontFace(const KvString& family, bool bold, bool italic, KvString& path,
                    int32_t& faceIndex) {
  const std::string name = utf8(family);
  if (name.empty()) return false;
  FontconfigScope scope;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  // Fontconfig always answers with some face: only one of the family asked for counts.
  bool sameFamily = false;
  FcChar8* found = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &found) == FcResultMatch; ++i)
    if (fromUtf8(reinterpret_cast<const char*>(found)).compareIgnoringCase(family) == 0)
      sameFamily = true;
  FcChar8* file = nullptr;
  int index = 0;
  if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    path = fromUtf8(reinterpret_cast<const char*>(file));
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    faceIndex = index;
  } else {
    sameFamily = false;
  }
  FcPatternDestroy(match);
  return sameFamily;
}

KvTrueTypeFontWin::KvTrueTypeFontWin() = default;
KvTrueTypeFontWin::~KvTrueTypeFontWin() = default;

uint8_t KvTrueTypeFontWin::setDescriptorFlags(uint32_t flags) {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  descriptorFlags_ = flags;
  const uint8_t charset = uint8_t(flags >> KvFontDescriptor::kCharsetShift);
  // The double-byte character sets and their code pages: ansi_932, ansi_949, ansi_1361,
  // ansi_936, ansi_950.
  static constexpr struct {
    uint8_t charset;
    int32_t codePage;
  } kDoubleByte[] = {{128, 38}, {129, 40}, {130, 42}, {134, 39}, {136, 41}};
  for (const auto& entry : kDoubleByte)
    if (entry.charset == charset) {
      codePage_ = entry.codePage;
      doubleByte_ = true;
    }
  return charset;
}

KvResult KvTrueTypeFontWin::initialize(const KvString& name, const KvFontDescriptor& descriptor) {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  kind_ = 0x20;
  if (descriptor.charset() != 0) setDescriptorFlags(descriptor.flags);
  descriptorFlags_ = descriptor.flags;
  const bool bold = descriptor.isBold();
  const bool italic = descriptor.isItalic();

  KvString path;
  int32_t index = 0;
  KvRxSystemServices* services = kvrxSystemServices();
  const bool isFile = !name.isEmpty() && services && services->accessFile(name, kReadAccess);
  if (isFile) {
    path = name;
  } else {
    // A face list names the members of a collection: the first one found serves.
    KvString list = descriptor.typeface.isEmpty() ? name : descriptor.typeface;
    while (!list.isEmpty() && path.isEmpty()) {
      const int32_t split = list.indexOf(u" & ");
      const KvString family = split < 0 ? list : list.firstChars(split);
      list = split < 0 ? KvString() : list.substring(split + 3);
      if (!kvFindFontFace(family, bold, italic, path, index)) path.clear();
    }
  }
  if (path.isEmpty()) return eInternalFreetypeError;

  auto face = std::make_unique<Face>();
  face->path = utf8(path);
  if (FT_Init_FreeType(&face->library) != 0) return eInternalFreetypeError;
  if (FT_New_Face(face->library, face->path.c_str(), index, &face->face) != 0)
    return eInternalFreetypeError;
  // A collection named by its file: the member of the descriptor's typeface when there is one.
  if (isFile && face->face->num_faces > 1 && !descriptor.typeface.isEmpty()) {
    const FT_Long members = face->face->num_faces;
    for (FT_Long member = 1; member < members; ++member) {
      if (fromUtf8(face->face->family_name).compareIgnoringCase(descriptor.typeface) == 0) break;
      FT_Done_Face(face->face);
      face->face = nullptr;
      if (FT_New_Face(face->library, face->path.c_str(), member, &face->face) != 0)
        return eInternalFreetypeError;
      index = int32_t(member);
    }
  }
  if (!FT_IS_SCALABLE(face->face)) return eInternalFreetypeError;
  face->index = index;
  face_ = std::move(face);
  FT_Face ft = face_->face;
  syntheticBold_ = bold && !(ft->style_flags & FT_STYLE_FLAG_BOLD);
  syntheticItalic_ = italic && !(ft->style_flags & FT_STYLE_FLAG_ITALIC);
  fileName_ = isFile ? name : path;
  faceName_ = fromUtf8(ft->family_name);

  measureCapHeight(descriptor.referenceGlyph);

  // Cell metrics as the system's text metrics give them: the Windows ascent and descent of the
  // OS/2 table where there is one, else the horizontal header's.
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  const TT_Postscript* post =
      static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
  double ascent = ft->ascender;
  double descent = -double(ft->descender);
  double average = ft->units_per_EM / 2.0;
  if (os2 && os2->version != 0xFFFF) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      ascent = os2->usWinAscent;
      descent = os2->usWinDescent;
    }
    if (os2->xAvgCharWidth > 0) average = os2->xAvgCharWidth;
  }
  ascent_ = ascent * scale_;
  below_ = -descent * scale_;
  height_ = (ascent + descent) * scale_;
  internalLeading_ = (ascent + descent - ft->units_per_EM) * scale_;
  averageWidth_ = average * scale_;
  underlineSize_ = post ? post->underlineThickness * scale_ : 0.0;
  return eOk;
}

void KvTrueTypeFontWin::measureCapHeight(int32_t referenceGlyph) {
  FT_Face ft = face_->face;
  const FT_ULong reference = referenceGlyph == 1 ? 'M' : 'A';
  double top = 0.0;
  const FT_UInt index = FT_Get_Char_Index(ft, reference);
  if (index != 0 &&
      FT_Load_Glyph(ft, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
      ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE && ft->glyph->outline.n_points > 0) {
    FT_BBox box;
    FT_Outline_Get_CBox(&ft->glyph->outline, &box);
    top = double(box.yMax);
  }
  // A reference capital without a top (missing, empty or wholly below the baseline) would
  // divide by zero: the ascent takes its place, else the em size.
  if (top <= 0.0) top = ft->ascender > 0 ? double(ft->ascender) : double(ft->units_per_EM);
  if (top <= 0.0) top = 1000.0;
  scale_ = 1000.0 / top;
  capHeight_ = 1000.0;
}

KvString KvTrueTypeFontWin::fontName() const {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  return faceName_;
}

KvString KvTrueTypeFontWin::fileName() const {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  return fileName_;
}

KvString KvTrueTypeFontWin::familyName() const { return fontName(); }

KvString KvTrueTypeFontWin::styleName() const {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  return face_ ? fromUtf8(face_->face->style_name) : KvString();
}

double KvTrueTypeFontWin::underlinePosition(double h) const {
  return below_ * h / (std::fabs(capHeight_) > 1e-10 ? capHeight_ : 1.0);
}

double KvTrueTypeFontWin::overlinePosition(double h) const {
  return ascent_ * h / (std::fabs(capHeight_) > 1e-10 ? capHeight_ : 1.0);
}

bool KvTrueTypeFontWin::hasCharacter(uint32_t code) const {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  return face_ && FT_Get_Char_Index(face_->face, code) != 0;
}

int32_t KvTrueTypeFontWin::characterCodes(KvArray<uint16_t>& codes) const {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  codes.clear();
  if (!face_) return 0;
  FT_UInt index = 0;
  for (FT_ULong code = FT_Get_First_Char(face_->face, &index); index != 0 && code <= 0xFFFF;
       code = FT_Get_Next_Char(face_->face, code, &index))
    codes.append(uint16_t(code));
  return codes.length();
}

int64_t KvTrueTypeFontWin::fontData(uint32_t table, uint32_t offset, void* buffer,
                                    uint32_t size) const {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  if (!face_) return -1;
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face_->face, table, 0, nullptr, &length) != 0) return -1;
  if (offset >= length) return 0;
  FT_ULong wanted = length - offset;
  if (!buffer) return int64_t(wanted);
  wanted = std::min<FT_ULong>(wanted, size);
  if (FT_Load_Sfnt_Table(face_->face, table, FT_Long(offset), static_cast<FT_Byte*>(buffer),
                         &wanted) != 0)
    return -1;
  return int64_t(wanted);
}

void KvTrueTypeFontWin::fontDescriptor(KvFontDescriptor& descriptor) const {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  descriptor.typeface = faceName_;
  if (!face_) return;
  const bool bold = (face_->face->style_flags & FT_STYLE_FLAG_BOLD) || syntheticBold_;
  const bool italic = (face_->face->style_flags & FT_STYLE_FLAG_ITALIC) || syntheticItalic_;
  descriptor.flags =
      (descriptor.flags & ~(KvFontDescriptor::kBoldBit | KvFontDescriptor::kItalicBit |
                            (0xFFu << KvFontDescriptor::kCharsetShift))) |
      (bold ? KvFontDescriptor::kBoldBit : 0u) | (italic ? KvFontDescriptor::kItalicBit : 0u) |
      (descriptorFlags_ & (0xFFu << KvFontDescriptor::kCharsetShift));
}

int32_t KvTrueTypeFontWin::logFont(void* buffer, uint32_t size) const {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  constexpr uint32_t kLogFontSize = 92;
  constexpr int32_t kFaceNameUnits = 32;
  if (!face_) return -1;
  if (!buffer || size < kLogFontSize) return int32_t(kLogFontSize);
  std::array<uint8_t, kLogFontSize> record{};
  const auto put32 = [&](size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k)
      record[at + size_t(k)] = uint8_t(uint32_t(v) >> (8 * k));
  };
  FT_Face ft = face_->face;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  const bool bold = (ft->style_flags & FT_STYLE_FLAG_BOLD) || syntheticBold_;
  const bool italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) || syntheticItalic_;
  int32_t weight = os2 && os2->version != 0xFFFF && os2->usWeightClass > 0
                       ? int32_t(os2->usWeightClass)
                       : (bold ? 700 : 400);
  if (syntheticBold_) weight = 700;
  put32(0, int32_t(height_));
  put32(16, weight);
  record[20] = italic ? 1 : 0;
  record[23] = uint8_t(descriptorFlags_ >> KvFontDescriptor::kCharsetShift);
  // The face's own pitch (1 fixed, 2 variable); the family nibble is left unknown.
  record[27] = FT_IS_FIXED_WIDTH(ft) ? 1 : 2;
  const int32_t units = std::min(faceName_.length(), kFaceNameUnits - 1);
  for (int32_t i = 0; i < units; ++i) {
    const KvChar c = faceName_.c_str()[i];
    record[28 + 2 * size_t(i)] = uint8_t(c);
    record[29 + 2 * size_t(i)] = uint8_t(c >> 8);
  }
  std::memcpy(buffer, record.data(), kLogFontSize);
  return int32_t(kLogFontSize);
}

// --- outlines ---------------------------------------------------------------------------------

namespace {

struct OutlineSink {
  std::vector<std::vector<KvTrueTypeGlyph::OutlinePoint>>* contours;
  double scale;
  KvGePoint2d at(const FT_Vector* v) const { return KvGePoint2d(v->x * scale, v->y * scale); }
};

int moveTo(const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  sink->contours->push_back({{sink->at(to), 0}});
  return 0;
}
int lineTo(const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  if (sink->contours->empty()) return 1;
  sink->contours->back().push_back({sink->at(to), 0});
  return 0;
}
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  if (sink->contours->empty()) return 1;
  sink->contours->back().push_back({sink->at(control), 1});
  sink->contours->back().push_back({sink->at(to), 0});
  return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  if (sink->contours->empty()) return 1;
  sink->contours->back().push_back({sink->at(c1), 2});
  sink->contours->back().push_back({sink->at(c2), 2});
  sink->contours->back().push_back({sink->at(to), 0});
  return 0;
}

int chordsFor(double bend, double deviation) {
  if (bend <= 0.0 || deviation <= 0.0) return 1;
  const double n = std::ceil(std::sqrt(bend / deviation));
  return int(std::clamp(n, 1.0, double(kMostChordsPerCurve)));
}

void appendPoint(std::vector<KvGePoint3d>& points, size_t first, const KvGePoint2d& p) {
  if (points.size() > first && samePoint(KvGePoint2d(points.back().x, points.back().y), p)) return;
  points.emplace_back(p, 0.0);
}

// The outline's contours as closed polygons: quadratic segments as three points at coarse
// deviations (2 and more) and as chords within the deviation below; cubic segments (CFF
// outlines) always as chords within the deviation.
void flatten(KvTrueTypeGlyph& glyph, double deviation) {
  glyph.points.clear();
  glyph.counts.clear();
  glyph.faces.clear();
  glyph.deviation = deviation;
  for (const auto& contour : glyph.outline) {
    if (contour.empty()) continue;
    const size_t first = glyph.points.size();
    KvGePoint2d current = contour[0].point;
    glyph.points.emplace_back(current, 0.0);
    for (size_t k = 1; k < contour.size();) {
      const auto& p = contour[k];
      if (p.kind == 0) {
        appendPoint(glyph.points, first, p.point);
        current = p.point;
        k += 1;
      } else if (p.kind == 1 && k + 1 < contour.size()) {
        const KvGePoint2d c = p.point;
        const KvGePoint2d e = contour[k + 1].point;
        if (deviation >= 2.0) {
          appendPoint(glyph.points, first, mid(current, c));
          appendPoint(glyph.points, first, mid(c, e));
          appendPoint(glyph.points, first, e);
        } else {
          // The chord error of n chords is |p0 - 2c + p1| / (4 n^2).
          const double bend = std::hypot(current.x - 2 * c.x + e.x, current.y - 2 * c.y + e.y);
          const int n = chordsFor(bend / 4.0, deviation);
          for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n;
            const double u = 1 - t;
            appendPoint(glyph.points, first,
                        KvGePoint2d(u * u * current.x + 2 * u * t * c.x + t * t * e.x,
                                    u * u * current.y + 2 * u * t * c.y + t * t * e.y));
          }
        }
        current = e;
        k += 2;
      } else if (p.kind == 2 && k + 2 < contour.size()) {
        const KvGePoint2d c1 = p.point;
        const KvGePoint2d c2 = contour[k + 1].point;
        const KvGePoint2d e = contour[k + 2].point;
        // The chord error of n chords is at most 6 max|second differences| / (8 n^2).
        const double bend =
            std::max(std::hypot(current.x - 2 * c1.x + c2.x, current.y - 2 * c1.y + c2.y),
                     std::hypot(c1.x - 2 * c2.x + e.x, c1.y - 2 * c2.y + e.y));
        const int n = std::max(2, chordsFor(bend * 0.75, deviation));
        for (int i = 1; i <= n; ++i) {
          const double t = double(i) / n;
          const double u = 1 - t;
          const double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
          appendPoint(glyph.points, first,
                      KvGePoint2d(a * current.x + b * c1.x + cc * c2.x + d * e.x,
                                  a * current.y + b * c1.y + cc * c2.y + d * e.y));
        }
        current = e;
        k += 3;
      } else {
        k += 1;  // a control point without its end: the outline reader never makes one
      }
    }
    const KvGePoint2d start(glyph.points[first].x, glyph.points[first].y);
    if (samePoint(KvGePoint2d(glyph.points.back().x, glyph.points.back().y), start) &&
        glyph.points.size() - first > 1)
      glyph.points.pop_back();
    if (glyph.points.size() - first < 3) {
      glyph.points.resize(first);
      continue;
    }
    glyph.points.emplace_back(start, 0.0);
    glyph.counts.push_back(int32_t(glyph.points.size() - first));
  }
}

struct ContourRecord {
  double area;
  bool hole;
  int32_t first;
  int32_t count;
  int32_t parent;
};

bool contourInside(const ContourRecord& inner, const ContourRecord& outer,
                   const std::vector<KvGePoint3d>& points, bool sparse) {
  const KvGePoint3d* p = points.data() + inner.first;
  const KvGePoint3d* q = points.data() + outer.first;
  const auto in = [&](double x, double y) { return kvPointInPolygon(x, y, outer.count, q); };
  if (sparse) return in(p[0].x, p[0].y) && in(p[inner.count / 2].x, p[inner.count / 2].y);
  if (inner.count > 5)
    return in(p[0].x, p[0].y) && in(p[inner.count / 2].x, p[inner.count / 2].y) &&
           in(p[inner.count / 3].x, p[inner.count / 3].y);
  for (int32_t k = 0; k < inner.count; ++k) {
    if (!in(p[k].x, p[k].y)) return false;
    if (k + 1 < inner.count && !in((p[k].x + p[k + 1].x) / 2, (p[k].y + p[k + 1].y) / 2))
      return false;
  }
  return true;
}

// Outer contours with the holes inside them, from the contours' areas and nesting.
void buildFaces(const std::vector<KvGePoint3d>& points, const std::vector<int32_t>& counts,
                std::vector<int32_t>& faces) {
  faces.clear();
  if (counts.empty()) return;
  if (counts.size() == 1) {
    faces.push_back(counts[0]);
    for (int32_t k = 0; k < counts[0]; ++k)
      faces.push_back(k);
    return;
  }
  std::vector<ContourRecord> records;
  int32_t first = 0;
  for (const int32_t count : counts) {
    double s = 0.0;
    for (int32_t k = 0; k + 1 < count; ++k) {
      const KvGePoint3d& a = points[size_t(first + k)];
      const KvGePoint3d& b = points[size_t(first + k + 1)];
      s += a.x * b.y - b.x * a.y;
    }
    if (std::fabs(s) > 1e-10) {
      const ContourRecord record{std::fabs(s), s < 0, first, count, -1};
      auto at = std::find_if(records.begin(), records.end(),
                             [&](const ContourRecord& r) { return r.area < record.area; });
      records.insert(at, record);
    }
    first += count;
  }
  if (records.empty()) return;
  // The largest contour is outer: the flag marks the contours that turn the other way.
  if (records[0].hole)
    for (ContourRecord& record : records)
      record.hole = !record.hole;
  const bool sparse = records.size() >= 9;
  for (size_t i = records.size(); i-- > 1;) {
    if (sparse && !records[i].hole) continue;
    for (size_t j = i; j-- > 0;) {
      if (contourInside(records[i], records[j], points, sparse)) {
        records[i].parent = int32_t(j);
        records[i].hole = true;
        records[j].hole = false;
        break;
      }
    }
  }
  std::vector<bool> isHole(records.size());
  for (size_t i = 0; i < records.size(); ++i)
    isHole[i] = records[i].parent >= 0 && !records[size_t(records[i].parent)].hole;
  for (size_t i = 0; i < records.size(); ++i) {
    if (isHole[i]) continue;
    faces.push_back(records[i].count);
    for (int32_t k = 0; k < records[i].count; ++k)
      faces.push_back(records[i].first + k);
    for (size_t h = 0; h < records.size(); ++h) {
      if (!isHole[h] || records[h].parent != int32_t(i)) continue;
      faces.push_back(-records[h].count);
      for (int32_t k = 0; k < records[h].count; ++k)
        faces.push_back(records[h].first + k);
    }
  }
}

void buildFaces(KvTrueTypeGlyph& glyph) { buildFaces(glyph.points, glyph.counts, glyph.faces); }

// The faces cut into triangles by the polygon tessellator: each outer contour with its holes.
// An edge is visible when it runs along a contour: between consecutive points, or between a
// contour's last distinct point and its first.
void buildTriangles(KvTrueTypeGlyph& glyph) {
  glyph.triangles.clear();
  glyph.edgeVisibility.clear();
  if (glyph.faces.empty()) return;
  std::vector<KvGePoint2d> flat;
  flat.reserve(glyph.points.size());
  for (const KvGePoint3d& p : glyph.points)
    flat.emplace_back(p.x, p.y);
  // Each contour's first point index and its last distinct one.
  std::vector<std::pair<int32_t, int32_t>> ends;
  int32_t first = 0;
  for (const int32_t count : glyph.counts) {
    int32_t last = first + count - 1;
    while (last > first && samePoint(flat[size_t(last)], flat[size_t(first)]))
      --last;
    ends.emplace_back(first, last);
    first += count;
  }
  const auto visible = [&](int32_t a, int32_t b) -> uint8_t {
    if (std::abs(a - b) == 1) return 1;
    for (const auto& e : ends)
      if ((a == e.first && b == e.second) || (b == e.first && a == e.second)) return 1;
    return 0;
  };
  const int32_t size = int32_t(glyph.faces.size());
  KvArray<int32_t> records;
  for (int32_t at = 0; at < size;) {
    // One face at a time, so that its triangles can turn like its outer contour.
    const int32_t start = at;
    bool outer = true;
    while (at < size && (outer || glyph.faces[size_t(at)] < 0)) {
      const int32_t n = std::abs(glyph.faces[size_t(at)]);
      if (n <= 0 || at + 1 + n > size) return;
      at += 1 + n;
      outer = false;
    }
    // Contours are closed by repeating their first point; the tessellator drops the repeat.
    KvGeTess::triangulateFaces(flat.data(), int32_t(flat.size()), glyph.faces.data() + start,
                               at - start, records, 0);
    double twice = 0;
    const int32_t n = glyph.faces[size_t(start)];
    for (int32_t k = 0; k < n; ++k) {
      const KvGePoint2d& a = flat[size_t(glyph.faces[size_t(start + 1 + k)])];
      const KvGePoint2d& b = flat[size_t(glyph.faces[size_t(start + 1 + (k + 1) % n)])];
      twice += a.x * b.y - b.x * a.y;
    }
    // The tessellator's triangles run clockwise.
    const bool counterClockwise = twice > 0;
    for (int32_t r = 0; r + 3 < records.length(); r += 4) {
      const int32_t a = records[r + 1];
      const int32_t b = counterClockwise ? records[r + 3] : records[r + 2];
      const int32_t c = counterClockwise ? records[r + 2] : records[r + 3];
      glyph.triangles.insert(glyph.triangles.end(), {3, a, b, c});
      glyph.edgeVisibility.insert(glyph.edgeVisibility.end(),
                                  {visible(a, b), visible(b, c), visible(c, a)});
    }
  }
}

// The outline for PolyDraw: quadratic segments raised to cubic ones (control points a third of
// the way from each end to the quadratic control point), cubic segments as they are.
void buildPolyDraw(KvTrueTypeGlyph& glyph) {
  KvTrueTypeGlyph::PolyDraw& out = glyph.polyDraw;
  out = KvTrueTypeGlyph::PolyDraw();
  out.made = true;
  const auto add = [&](const KvGePoint2d& p, uint8_t type) {
    out.points.emplace_back(p, 0.0);
    out.types.push_back(type);
  };
  for (const auto& contour : glyph.outline) {
    if (contour.size() < 2) continue;
    const size_t first = out.points.size();
    KvGePoint2d current = contour[0].point;
    add(current, KvPolyDrawType::kMoveTo);
    for (size_t k = 1; k < contour.size();) {
      const auto& p = contour[k];
      if (p.kind == 0) {
        add(p.point, KvPolyDrawType::kLineTo);
        current = p.point;
        k += 1;
      } else if (p.kind == 1 && k + 1 < contour.size()) {
        const KvGePoint2d c = p.point;
        const KvGePoint2d e = contour[k + 1].point;
        add(KvGePoint2d(current.x / 3 + 2 * c.x / 3, current.y / 3 + 2 * c.y / 3),
            KvPolyDrawType::kBezierTo);
        add(KvGePoint2d(e.x / 3 + 2 * c.x / 3, e.y / 3 + 2 * c.y / 3), KvPolyDrawType::kBezierTo);
        add(e, KvPolyDrawType::kBezierTo);
        current = e;
        k += 2;
      } else if (p.kind == 2 && k + 2 < contour.size()) {
        add(p.point, KvPolyDrawType::kBezierTo);
        add(contour[k + 1].point, KvPolyDrawType::kBezierTo);
        add(contour[k + 2].point, KvPolyDrawType::kBezierTo);
        current = contour[k + 2].point;
        k += 3;
      } else {
        k += 1;
      }
    }
    add(contour[0].point, uint8_t(KvPolyDrawType::kLineTo | KvPolyDrawType::kCloseFigure));
    out.counts.push_back(int32_t(out.points.size() - first));
  }
  buildFaces(out.points, out.counts, out.faces);
  out.normals.assign(out.counts.size(), KvGeVector3d(0.0, 0.0, 1.0));
}

}  // namespace

bool KvTrueTypeFontWin::readOutline(uint32_t glyphIndex, KvTrueTypeGlyph& glyph) {
  return readOutlineOf(*face_, scale_, glyphIndex, glyph);
}

KvTrueTypeFontWin::Face* KvTrueTypeFontWin::linkedFace(uint32_t code) {
  const auto known = linkedFor_.find(code);
  if (known != linkedFor_.end()) return known->second;
  Face* linked = nullptr;
  std::string file;
  int index = 0;
  {
    FontconfigScope scope;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* characters = FcCharSetCreate();
    if (pattern && characters) {
      FcChar8* family = nullptr;
      const std::string own = utf8(faceName_);
      if (!own.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(own.c_str()));
      FcCharSetAddChar(characters, code);
      FcPatternAddCharSet(pattern, FC_CHARSET, characters);
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      // The faces in fontconfig's order of fit for this family and the character: the first
      // that holds the character serves.
      FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
      for (int i = 0; sorted && i < sorted->nfont && file.empty(); ++i) {
        FcCharSet* held = nullptr;
        FcChar8* path = nullptr;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &held) != FcResultMatch ||
            !FcCharSetHasChar(held, code) ||
            FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &path) != FcResultMatch)
          continue;
        int member = 0;
        if (FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &member) != FcResultMatch)
          member = 0;
        const std::string candidate(reinterpret_cast<const char*>(path));
        if (candidate == face_->path && member == face_->index) continue;
        file = candidate;
        index = member;
      }
      (void)family;
      if (sorted) FcFontSetDestroy(sorted);
    }
    if (characters) FcCharSetDestroy(characters);
    if (pattern) FcPatternDestroy(pattern);
  }
  if (!file.empty()) {
    auto& slot = linkedFaces_[{file, index}];
    if (!slot) {
      auto face = std::make_unique<Face>();
      face->path = file;
      face->index = index;
      if (FT_Init_FreeType(&face->library) == 0 &&
          FT_New_Face(face->library, file.c_str(), index, &face->face) == 0 &&
          face->face->units_per_EM > 0)
        slot = std::move(face);
    }
    if (slot && FT_Get_Char_Index(slot->face, code) != 0) linked = slot.get();
  }
  linkedFor_[code] = linked;
  return linked;
}

KvString KvTrueTypeFontWin::linkedFontDescription(uint32_t code) {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  if (!face_ || FT_Get_Char_Index(face_->face, code) != 0) return KvString();
  Face* linked = linkedFace(code);
  return linked && linked->face->family_name ? fromUtf8(linked->face->family_name) : KvString();
}

bool KvTrueTypeFontWin::readOutlineOf(Face& source, double scale, uint32_t glyphIndex,
                                      KvTrueTypeGlyph& glyph) {
  FT_Face ft = source.face;
  if (FT_Load_Glyph(ft, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return false;
  FT_GlyphSlot slot = ft->glyph;
  glyph.advance = KvGePoint2d(slot->advance.x * scale, slot->advance.y * scale);
  glyph.outline.clear();
  glyph.hasOutline = false;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
    if (syntheticBold_) FT_Outline_Embolden(&slot->outline, ft->units_per_EM / 32);
    if (syntheticItalic_) {
      // The slant of a synthesised italic: about 12 degrees.
      const FT_Matrix shear{0x10000, 0x3851, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &shear);
    }
    OutlineSink sink{&glyph.outline, scale};
    FT_Outline_Funcs funcs{};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    if (FT_Outline_Decompose(&slot->outline, &funcs, &sink) != 0) glyph.outline.clear();
    glyph.hasOutline = !glyph.outline.empty();
  }
  return true;
}

const KvTrueTypeGlyph* KvTrueTypeFontWin::prepareGlyph(uint32_t code, bool glyphIndex,
                                                       int32_t quality) {
  if (!face_) return nullptr;
  auto& cache = glyphIndex ? byIndex_ : byCode_;
  auto found = cache.find(code);
  if (found == cache.end()) {
    // C1 controls the font lacks have no glyph, not the missing-glyph box.
    if (!glyphIndex && code >= 128 && code <= 159 && !hasCharacter(code)) return nullptr;
    const uint32_t index = glyphIndex ? code : FT_Get_Char_Index(face_->face, code);
    auto glyph = std::make_unique<KvTrueTypeGlyph>();
    // A character the face lacks is drawn from a face linked for it, at the same em size, as
    // the system links fonts; without one it is the face's missing-glyph box.
    Face* linked = glyphIndex || index != 0 ? nullptr : linkedFace(code);
    if (linked) {
      const double emScale =
          scale_ * double(face_->face->units_per_EM) / double(linked->face->units_per_EM);
      if (!readOutlineOf(*linked, emScale, FT_Get_Char_Index(linked->face, code), *glyph))
        return nullptr;
    } else if (!readOutline(index, *glyph)) {
      return nullptr;
    }
    found = cache.emplace(code, std::move(glyph)).first;
  }
  KvTrueTypeGlyph& glyph = *found->second;
  const double deviation = kvTrueTypeDeviation(quality);
  if (glyph.deviation == 0.0 || glyph.deviation > deviation || glyph.deviation < deviation / 10) {
    flatten(glyph, deviation);
    buildFaces(glyph);
    glyph.triangles.clear();
    glyph.edgeVisibility.clear();
    if (glyph.points.empty()) {
      glyph.boundsMin = KvGePoint2d();
      glyph.boundsMax = glyph.advance;
    } else {
      glyph.boundsMin = KvGePoint2d(1e300, 1e300);
      glyph.boundsMax = KvGePoint2d(-1e300, -1e300);
      for (const KvGePoint3d& p : glyph.points) {
        glyph.boundsMin =
            KvGePoint2d(std::min(glyph.boundsMin.x, p.x), std::min(glyph.boundsMin.y, p.y));
        glyph.boundsMax =
            KvGePoint2d(std::max(glyph.boundsMax.x, p.x), std::max(glyph.boundsMax.y, p.y));
      }
    }
  }
  return &glyph;
}

bool KvTrueTypeFontWin::glyphBox(uint32_t code, KvGePoint2d& low, KvGePoint2d& high,
                                 KvGePoint2d& advance) {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  if (code < 32) return false;
  const KvTrueTypeGlyph* glyph = prepareGlyph(code, false, 50);
  if (!glyph) return false;
  advance = glyph->advance;
  if (glyph->points.empty()) {
    low = high = KvGePoint2d();
  } else {
    low = glyph->boundsMin;
    high = glyph->boundsMax;
  }
  return true;
}

void KvTrueTypeFontWin::emitGlyph(KvTrueTypeGlyph& glyph, KvGiConveyorGeometry& geometry,
                                  const KvCharacterParams& params) {
  const bool plain = (params.flags & KvTrueTypeFlags::kPlainShells) != 0;
  if (params.flags & KvTrueTypeFlags::kPolyDraw) {
    if (!glyph.polyDraw.made) buildPolyDraw(glyph);
    const KvTrueTypeGlyph::PolyDraw& pd = glyph.polyDraw;
    if (pd.faces.empty()) return;
    KvGiFaceData faceData;
    faceData.normals = pd.normals.data();
    geometry.ttfPolyDrawProc(int32_t(pd.points.size()), pd.points.data(), int32_t(pd.faces.size()),
                             pd.faces.data(), pd.types.data(), plain ? nullptr : &faceData);
    return;
  }
  if (glyph.faces.empty()) return;
  if (params.flags & KvTrueTypeFlags::kTriangles) {
    if (glyph.triangles.empty()) buildTriangles(glyph);
    if (glyph.triangles.empty()) return;
    KvGiEdgeData edges;
    edges.setVisibility(glyph.edgeVisibility.data());
    geometry.shellProc(int32_t(glyph.points.size()), glyph.points.data(),
                       int32_t(glyph.triangles.size()), glyph.triangles.data(), &edges, nullptr,
                       nullptr);
    return;
  }
  // Faces that are not plain say which way they face: up from the glyph's plane, one normal per
  // contour of the list.
  std::vector<KvGeVector3d> normals;
  KvGiFaceData faceData;
  if (!plain) {
    for (size_t at = 0; at < glyph.faces.size(); at += 1 + size_t(std::abs(glyph.faces[at])))
      normals.emplace_back(0.0, 0.0, 1.0);
    faceData.normals = normals.data();
  }
  geometry.shellProc(int32_t(glyph.points.size()), glyph.points.data(), int32_t(glyph.faces.size()),
                     glyph.faces.data(), nullptr, plain ? nullptr : &faceData, nullptr);
}

KvResult KvTrueTypeFontWin::drawCharacter(uint32_t code, KvGePoint2d& advance,
                                          KvGiConveyorGeometry* geometry,
                                          const KvCharacterParams& params) {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  const bool byIndex = (params.flags & KvTrueTypeFlags::kGlyphIndex) != 0;
  if (!byIndex && code < 32) return eOk;
  const KvTrueTypeGlyph* glyph = prepareGlyph(code, byIndex, params.textQuality);
  advance = glyph ? glyph->advance : KvGePoint2d();
  const KvGeVector3d normal(0.0, 0.0, 1.0);
  if (geometry && glyph) {
    // A node with a character cache may take the character by its code; its outline is sent
    // only when the node leaves it.
    bool taken = false;
    const uint32_t caps = geometry->ttfCharProcFlags();
    if (caps != 0) {
      const KvGeBoundBlock3d bounds(KvGePoint3d(glyph->boundsMin, 0.0),
                                    KvGePoint3d(glyph->boundsMax, 0.0));
      taken = geometry->ttfCharProc(code, glyph->advance, KvGePoint3d(),
                                    (caps & KvGiConveyorGeometry::kTtfCharBounds) ? &bounds
                                                                                 : nullptr);
    }
    if (!taken) emitGlyph(const_cast<KvTrueTypeGlyph&>(*glyph), *geometry, params);
  }
  if (std::fabs(advance.x) > 1e-10) advance.x += (params.spacingFactor - 1.0) * averageWidth_;
  const uint16_t lines = glyph ? (KvCharacterParams::kUnderline | KvCharacterParams::kOverline |
                                  KvCharacterParams::kStrikeThrough)
                               : KvCharacterParams::kStrikeThrough;
  if (geometry) {
    const auto line = [&](double y) {
      const KvGePoint3d points[2] = {KvGePoint3d(0.0, y, 0.0), KvGePoint3d(advance.x, y, 0.0)};
      geometry->polylineProc(2, points, &normal, nullptr, -1);
    };
    const uint16_t flags = params.flags & lines;
    if (flags & KvCharacterParams::kUnderline) line(below_);
    if (flags & KvCharacterParams::kOverline) line(ascent_);
    if (flags & KvCharacterParams::kStrikeThrough) line(capHeight_ / 2);
  }
  return glyph ? eOk : eCharacterNotFound;
}

KvResult KvTrueTypeFontWin::drawCharacterInDraw(uint32_t code, KvGePoint2d& advance,
                                                KvGiCommonDraw* draw,
                                                const KvCharacterParams& params) {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  const bool byIndex = (params.flags & KvTrueTypeFlags::kGlyphIndex) != 0;
  if (!byIndex && code < 32) return eOk;
  const KvTrueTypeGlyph* glyph = prepareGlyph(code, byIndex, params.textQuality);
  advance = KvGePoint2d();
  if (!glyph) return eCharacterNotFound;
  KvGePoint2d result = glyph->advance;
  if (std::fabs(result.x) > 1e-10) result.x += (params.spacingFactor - 1.0) * averageWidth_;
  if (draw) {
    KvGiGeometry& geometry = draw->anyGeometry();
    if (draw->regenKind() == kExtentsRegen) {
      if (params.flags & KvTrueTypeFlags::kAdvanceOnlyInExtents) {
        advance = result;
        return eOk;
      }
      if (!glyph->points.empty()) {
        const KvGePoint3d box[2] = {KvGePoint3d(glyph->boundsMin, 0.0),
                                    KvGePoint3d(glyph->boundsMax, 0.0)};
        geometry.emitPolyline(2, box, nullptr, -1);
      } else if (!samePoint(glyph->advance, KvGePoint2d())) {
        const KvGePoint3d box[2] = {KvGePoint3d(), KvGePoint3d(glyph->advance, 0.0)};
        geometry.emitPolyline(2, box, nullptr, -1);
      }
    } else {
      if (!glyph->faces.empty()) {
        KvGiSubEntityTraits& traits = draw->traits();
        const int32_t fill = traits.getFillType();
        traits.assignFillType(1);
        geometry.emitShell(int32_t(glyph->points.size()), glyph->points.data(),
                           int32_t(glyph->faces.size()), glyph->faces.data(), nullptr, nullptr,
                           nullptr);
        traits.assignFillType(fill);
      }
      const auto line = [&](double y) {
        const KvGePoint3d points[2] = {KvGePoint3d(0.0, y, 0.0),
                                       KvGePoint3d(glyph->advance.x, y, 0.0)};
        geometry.emitPolyline(2, points, nullptr, -1);
      };
      if (params.flags & KvCharacterParams::kUnderline) line(below_);
      if (params.flags & KvCharacterParams::kOverline) line(ascent_);
      if (params.flags & KvCharacterParams::kStrikeThrough) line(capHeight_ / 2);
    }
  }
  advance = result;
  return eOk;
}

void KvTrueTypeFontWin::characterDecorations(uint32_t code, KvGePoint2d& advance,
                                             KvGePoint3d* overline, KvGePoint3d* underline,
                                             const KvCharacterParams& params) {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  const bool byIndex = (params.flags & KvTrueTypeFlags::kGlyphIndex) != 0;
  const auto& cache = byIndex ? byIndex_ : byCode_;
  auto found = cache.find(code);
  const KvTrueTypeGlyph* glyph = found == cache.end() ? nullptr : found->second.get();
  if (!glyph && !byIndex && code <= 0xFFFF) {
    // Shaped text caches its glyphs by index: the character's own glyph answers for it.
    const KvChar character = KvChar(code);
    KvArray<uint16_t> glyphs;
    shapeText(&character, 1, glyphs, nullptr, nullptr, nullptr);
    if (glyphs.length() > 0 && glyphs[0] != 0) {
      const auto shaped = byIndex_.find(glyphs[0]);
      if (shaped != byIndex_.end()) glyph = shaped->second.get();
    }
  }
  if (!glyph) return;
  advance = glyph->advance;
  advance.x += (params.spacingFactor - 1.0) * averageWidth_;
  if (underline) {
    underline[0] = KvGePoint3d(0.0, below_, 0.0);
    underline[1] = KvGePoint3d(advance.x, below_, 0.0);
  }
  if (overline) {
    overline[0] = KvGePoint3d(0.0, ascent_, 0.0);
    overline[1] = KvGePoint3d(advance.x, ascent_, 0.0);
  }
}

// --- the engine ---------------------------------------------------------------------------------

KvSmartPtr<KvFont> KvTrueTypeEngineWin::createFont(const KvString& name,
                                                   const KvFontDescriptor& descriptor) {
  const KvSmartPtr<KvTrueTypeFontWin> font = KvRxObjectImpl<KvTrueTypeFontWin>::createObject();
  if (font->initialize(name, descriptor) != eOk) return {};
  KvFontDescriptor chosen;
  font->fontDescriptor(chosen);
  font->setDescriptorFlags(chosen.flags);
  return font;
}

namespace {

KvStaticRxObject<KvTrueTypeEngineWin> gEngine;

}  // namespace

KvTrueTypeEngine* kvTrueTypeEngine() { return &gEngine; }

// --- shaping ------------------------------------------------------------------------------------

namespace {

// A run of characters of one bidirectional level.
struct BidiRun {
  int32_t start;
  int32_t end;
  int level;
};

// The runs in visual order: from the highest level down to the lowest odd one, every sequence
// of runs at that level or above is reversed.
std::vector<BidiRun> visualOrder(std::vector<BidiRun> runs) {
  int highest = 0, lowestOdd = 255;
  for (const BidiRun& run : runs) {
    highest = std::max(highest, run.level);
    if (run.level % 2 == 1) lowestOdd = std::min(lowestOdd, run.level);
  }
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < runs.size() && runs[j].level >= level)
        ++j;
      std::reverse(runs.begin() + std::ptrdiff_t(i), runs.begin() + std::ptrdiff_t(j));
      i = j;
    }
  }
  return runs;
}

}  // namespace

void KvTrueTypeFontWin::shapeText(const KvChar* text, int32_t length, KvArray<uint16_t>& glyphs,
                                  KvArray<int32_t>* clusters, KvArray<KvGePoint2d>* offsets,
                                  KvArray<uint8_t>* attributes) {
  std::lock_guard<std::recursive_mutex> guard(lock_.section());
  if (!text || length <= 0) return;
  if (clusters) {
    clusters->clear();
    clusters->resize(length, -1);
  }
  if (attributes) {
    attributes->clear();
    attributes->resize(length, 1);
  }
  const auto fallback = [&] {
    glyphs.resize(length, 0);
    if (offsets)
      for (int32_t i = 0; i < length; ++i)
        offsets->append(KvGePoint2d());
    if (clusters)
      for (int32_t i = 0; i < length; ++i)
        clusters->writableAt(i) = i;
  };
  if (!face_) {
    fallback();
    return;
  }
  if (!face_->shaper) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(face_->path.c_str());
    if (!blob) {
      fallback();
      return;
    }
    hb_face_t* face = hb_face_create(blob, unsigned(face_->index));
    hb_blob_destroy(blob);
    face_->shaper = hb_font_create(face);
    hb_face_destroy(face);
  }

  // Bidirectional levels of the paragraph, then runs of equal level.
  std::vector<FriBidiChar> characters(text, text + length);
  std::vector<FriBidiCharType> types(static_cast<size_t>(length));
  std::vector<FriBidiBracketType> brackets(static_cast<size_t>(length));
  std::vector<FriBidiLevel> levels(static_cast<size_t>(length));
  fribidi_get_bidi_types(characters.data(), length, types.data());
  fribidi_get_bracket_types(characters.data(), length, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                          levels.data()) == 0) {
    fallback();
    return;
  }
  std::vector<BidiRun> runs;
  for (int32_t i = 0; i < length; ++i) {
    if (runs.empty() || runs.back().level != levels[size_t(i)])
      runs.push_back({i, i + 1, levels[size_t(i)]});
    else
      runs.back().end = i + 1;
  }

  // Ligatures that only change the look stay off; required ones stay on; a vertical face ('@')
  // takes its vertical forms.
  const bool vertical = faceName_.length() > 0 && faceName_.c_str()[0] == u'@';
  const hb_feature_t features[] = {
      {HB_TAG('r', 'l', 'i', 'g'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('h', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('v', 'e', 'r', 't'), vertical ? 1u : 0u, HB_FEATURE_GLOBAL_START,
       HB_FEATURE_GLOBAL_END},
  };
  hb_buffer_t* buffer = hb_buffer_create();
  for (const BidiRun& run : visualOrder(runs)) {
    const bool rightToLeft = run.level % 2 == 1;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text), length,
                        unsigned(run.start), run.end - run.start);
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(face_->shaper, buffer, features, std::size(features));
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
    const int32_t before = glyphs.length();
    for (unsigned g = 0; g < count; ++g) {
      glyphs.append(uint16_t(info[g].codepoint));
      if (offsets)
        offsets->append(KvGePoint2d(position[g].x_offset * scale_, position[g].y_offset * scale_));
      // A character's entry is the first glyph of its cluster.
      if (clusters) {
        const int32_t character = int32_t(info[g].cluster);
        if (character >= run.start && character < run.end) {
          int32_t& entry = clusters->writableAt(character);
          if (entry < 0 || entry > before + int32_t(g)) entry = before + int32_t(g);
        }
      }
    }
    if (clusters) {
      // Characters merged into a cluster share its first glyph.
      int32_t last = -1;
      for (int32_t i = run.start; i < run.end; ++i) {
        int32_t& entry = clusters->writableAt(i);
        if (entry < 0 && last >= 0)
          entry = last;
        else if (entry >= 0)
          last = entry;
      }
    }
    if (attributes && rightToLeft)
      for (int32_t i = run.start; i < run.end; ++i)
        attributes->writableAt(i) = 0;
  }
  hb_buffer_destroy(buffer);
}
