#ifndef KV_CODE_PAGE_TABLE_H
#define KV_CODE_PAGE_TABLE_H

#include <cstdint>

#include "KvResult.h"
#include "KvRuntimeTypes.h"

class KvString;
class KvAnsiString;

// The engine's 46 code pages: names, Windows code page numbers, lead bytes, big fonts and
// character sets, and the conversion of one character between UTF-16 and a code page.

inline constexpr int32_t kvCodePageCount = 46;

// The code page that kvCodePageSystem stands for: a setting of the system services (default
// "ansi_1252"), never the machine's locale, so that output bytes do not depend on where the
// program runs.
KvCodePage kvrxSystemCodePage();
void kvrxSetSystemCodePage(KvCodePage codePage);
// kvCodePageSystem replaced by the installed system services' code page (left as it is while no
// services are installed); every other value unchanged.
KvCodePage kvrxResolveCodePage(KvCodePage codePage);
// The older numbers of the double-byte code pages (DOS 932, Big5, KSC 5601, Johab, GB 2312) stand
// for the same characters as their ANSI numbers; any other code page is returned as it is.
KvCodePage kvrxCodePageAlias(KvCodePage codePage);

// The table's rows live from its first use (at the latest the runtime's start-up) to the
// runtime's shutdown. Building does nothing while row 0 exists; releasing frees the rows and the
// host's big-font list, and a later lookup builds them afresh. Init is the runtime start-up's
// entry to building.
void kvrxBuildCodePageTable();
void kvrxInitCodePages();
void kvrxReleaseCodePages();

// The row's name ("ansi_1252"); rows above 45 read as row 0.
const KvChar* kvrxCodePageName(KvCodePage codePage);
// The Windows code page of a row after the aliases; 3 (the thread's ANSI code page) for rows
// without one and for "ascii".
uint32_t kvrxWindowsCodePage(KvCodePage codePage);
bool kvrxIsDoubleByteCodePage(KvCodePage codePage);
bool kvrxIsCodePageAvailable(KvCodePage codePage);
bool kvrxIsLeadByte(uint8_t byte, KvCodePage codePage);
KvCodePage kvrxCodePageFromCharset(int32_t charset);
int32_t kvrxCharsetForCharacter(KvChar unit);
// The code page that a big-font file implies; folders are dropped, ".shx" is assumed and case is
// ignored. 0 for an unknown font.
KvCodePage kvrxCodePageOfBigFont(const KvString& fontFile);

// One multibyte character (a byte, or lead byte << 8 | trail byte) to UTF-16; eCodepageNotFound
// when it cannot be mapped.
KvResult kvrxMultiByteCodeToWide(uint16_t code, KvCodePage codePage, KvChar& unit);
// One UTF-16 unit to a multibyte code in the same form; allowSystemFallback also tries the
// system's ANSI and OEM code pages.
KvResult kvrxWideCharToMultiByteCode(KvChar unit, KvCodePage codePage, uint16_t& code,
                                     bool allowSystemFallback);

// The sum over the code units of (1-based position times unit): bytes as signed 8-bit, wide
// units as unsigned 16-bit. Fields store it beside their text.
double kvrxTextChecksum(const KvAnsiString& text);
double kvrxTextChecksum(const KvString& text);

#endif  // KV_CODE_PAGE_TABLE_H
