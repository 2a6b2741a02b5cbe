// MText contents between Unicode and the narrow text of the files before Release 2007, segment by
// segment: a font code with a character-set option, or a big font, puts the text after it in
// another code page than the drawing's (DWGCODEPAGE).
#ifndef KV_MTEXT_CONTENTS_CODE_PAGE_H
#define KV_MTEXT_CONTENTS_CODE_PAGE_H

#include "KvAnsiString.h"
#include "KvDbObjectId.h"
#include "KvRuntimeTypes.h"
#include "KvString.h"

class KvDbDatabase;

// The code page a font code names, reading from its backslash at code up to end: the first "c"
// option's character set when it has a code page, else the big font's, else 0.
KvCodePage fontCodeCodePage(const char* code, const char* end);

// Contents read from an older file (their narrow form is the file's bytes in DWGCODEPAGE) as
// Unicode. A style id that does not open as a text style stands for the drawing's first one;
// when that fails too the open's error is raised.
void kvMTextContentsToUnicode(KvString& result, const KvString& contents, KvDbDatabase* database,
                              KvDbObjectId textStyleId);

// The narrow contents to write to an older file: codes in DWGCODEPAGE, each text in the code page
// of its font's character set or big font. Characters a code page cannot hold become "\U+"
// escapes. The result carries DWGCODEPAGE.
void kvMTextContentsToCodePage(KvAnsiString& result, const KvString& contents,
                               KvDbDatabase* database, KvDbObjectId textStyleId);

// The narrow contents of kvMTextContentsToCodePage as the characters that a DXF filer, which
// encodes wide text in the drawing's code page, writes back to exactly their bytes. False, and
// result untouched, when no such characters exist (an escape inside a segment of another code
// page): the Unicode contents are then to be written, which the filer escapes without loss.
bool kvMTextNarrowContentsForDxf(KvString& result, const KvString& narrow, KvCodePage codePage);

#endif  // KV_MTEXT_CONTENTS_CODE_PAGE_H
