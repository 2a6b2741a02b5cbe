#include "KvError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KvResult.h"
#include "KvResultMessages.h"
#include "KvRuntimeHeap.h"
#include "KvRxClass.h"
#include "KvString.h"

namespace kverrortest {

namespace {

std::u16string textOf(const KvString& s) { return std::u16string(s.view()); }
std::u16string textOf(const KvChar* s) { return s ? std::u16string(s) : u"<null>"; }

struct MessageCase {
  int32_t id;
  const char16_t* text;
};

// Entries whose wording is fixed letter for letter, misspellings, blanks and escapes included.
const MessageCase kFixedMessages[] = {
    {eOk, u"No error"},
    {eInvalidDrawing, u"Invalid Drawing"},
    {eNotImplementedYet, u"Not implemented yet"},
    {eNotApplicable, u"Not applicable"},
    {eInvalidInput, u"Invalid input"},
    {eOutOfMemory, u"Out of memory"},
    {eNullObjectPointer, u"Null object pointer"},
    {eNullObjectId, u"Null object Id"},
    {eKeyNotFound, u"Key not found"},
    {eDuplicateKey, u"Duplicate key"},
    {eInvalidIndex, u"Invalid index"},
    {eDeletedEntry, u"Deleted entry"},
    {eWrongObjectType, u"Wrong object type"},
    {eWrongDatabase, u"Wrong Database"},
    {eEndOfObject, u"End of oject"},
    {eEndOfFile, u"Unexpected end of file"},
    {eCantOpenFile, u"Can't open file"},
    {eFileNotFound, u"File not found"},
    {eNotOpenForRead, u"Not opened for read"},
    {eNotOpenForWrite, u"Not opened for write"},
    {eNotThatKindOfClass, u"Not that kind of class"},
    {eInvalidGroupCode, u"Invalid group code"},
    {eInvalidResBuf, u"Invalid ResBuf"},
    {eBadDxfSequence, u"Bad Dxf sequence"},
    {eDwgCRCError, u"CRC does not match"},
    {eDwgObjectImproperlyRead, u"Object improperly read"},
    {eIsWriteProtected, u"Is write protected"},
    {eNoDatabase, u"No Database"},
    {eGeneralModelingFailure, u"General modeling failure"},
    {eOutOfRange, u"Out of range"},
    {eDegenerateGeometry, u"Degenerate geometry"},
    {eDwgNeedsRecovery, u".dwg file needs recovery"},
    {eRecoveryFailed, u"Recovery failed"},
    {eInvalidOwnerObject, u"Invalid owner Object"},
    {eOwnerNotSet, u"Owner not set"},
    {eEmptyAcisFile, u"Empty ACIS not allowed"},
    {eInvalidContext, u"Invalid context of execution"},
    {eNotInitializedYet, u"Not initialized yet"},
    {eBadObjType, u"Object has wrong type"},
    {eStopPaging, u"Paging is stoped"},
    {eInvalidRoundTripR14Data, u"Invalid RoundTripR14 data"},
    {eInvalidDimStyleResBufData, u"Invalid ResBuf with DimensionStyle data"},
    {eExtendedError, u"Extended error"},
    {eDwgCrcDoesNotMatch, u"CRC does not match"},
    {eInternetDirectoryFull, u"DirectoryFull              "},
    {eInternetValidUrl, u"Valid URL"},
    {eNullPtr, u"Null Ptr"},
    {eCryptProviderUnavailable,
     u"The cryptography service provider \"%ls\" used to protect this drawing is not installed "
     u"on this computer"},
    {eInfinite, u"Infinite / unbounded object"},
    {eDataTooLarge, u"Uncompressed object size is too large to be saved to specified .dwg version"},
    {eMSmemcpySecureInvalidParameter, u"Invalid parameter passed to memcpy_s"},
    {eMSmemmoveSecureInvalidParameter, u"Invalid parameter passed to memmove_s"},
    {497, u"Layout%d"},
    {498, u".dwg file"},
    {509, u"Missing Symbol Table \"%ls\""},
    {532, u"$VZ_AUDIT_GENERATED"},
    {547, u"%ls"},
    {559, u"Set to %#x"},
    {575, u"%ls"},
    {578, u"%ls - \"%ls\""},
    {597, u"Set to ByLayer"},
    {598, u"Set to ByLayer"},
    {600, u"Set to ByLayer"},
    {665, u"\"%ls\" record name \"%ls\""},
    {778, u"%ls address %08X"},
    {849, u"Error unloading module \"%ls\"\nKvError: %ls"},
    {850, u"Object of class %ls can't be cast to %ls."},
    {868, u"Loading from %s ..."},
    {877, u"Database conversion : "},
    {884, u"  (font path: \"%ls\")"},
    {887, u"Modeling operation error:\n%ls"},
    {898, u"'Changed Directly'"},
    {899, u"parameter array"},
    {900, u"null object id(s) found"},
};

TEST(KvResultMessagesTest, EntriesReadExactlyAsFixed) {
  for (const MessageCase& c : kFixedMessages) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(textOf(kvrxMessageText(c.id)), c.text);
    EXPECT_EQ(textOf(kvrxFormatMessageV(c.id, nullptr)), c.text);
  }
}

TEST(KvResultMessagesTest, EveryEntryFromZeroToNineHundredHasAText) {
  for (int32_t id = 0; id <= 900; ++id) {
    if (id == 449) continue;  // names no result: never formatted
    const KvChar* text = kvrxMessageText(id);
    ASSERT_NE(text, nullptr) << id;
    EXPECT_NE(text[0], 0) << id;
  }
  EXPECT_EQ(kvrxMessageText(901), nullptr);
  EXPECT_EQ(kvrxMessageText(-1), nullptr);
}

TEST(KvResultMessagesTest, InternetCodeTextsEndInBlanks) {
  for (int32_t id = eInternetDirectoryFull; id <= eInternetUserCancelledTransfer; ++id) {
    const std::u16string text = textOf(kvrxMessageText(id));
    ASSERT_FALSE(text.empty()) << id;
    EXPECT_EQ(text.back(), u' ') << id;
    EXPECT_NE(text.front(), u' ') << id;
  }
}

TEST(KvResultMessagesTest, CodesPastTheTableGiveTheUnknownMessageText) {
  const MessageCase cases[] = {
      {901, u"Unknown message (code: 901)"},
      {1000, u"Unknown message (code: 1000)"},
      {123456, u"Unknown message (code: 123456)"},
  };
  for (const MessageCase& c : cases) {
    EXPECT_EQ(textOf(kvrxFormatMessageV(c.id, nullptr)), c.text);
    EXPECT_EQ(textOf(KvError(KvResult(c.id)).fullText()), c.text);
  }
}

TEST(KvResultMessagesTest, FormattingFillsThePlaceholdersOfAnEntry) {
  EXPECT_EQ(textOf(kvrxFormatMessage(850, u"KvDbLine", u"KvDbCircle")),
            u"Object of class KvDbLine can't be cast to KvDbCircle.");
  EXPECT_EQ(textOf(kvrxFormatMessage(502, 7, 3)), u"Total errors found during audit 7, fixed 3");
  EXPECT_EQ(textOf(kvrxFormatMessage(578, u"Layer", u"0")), u"Layer - \"0\"");
  EXPECT_EQ(textOf(kvrxFormatMessage(887, u"no face")), u"Modeling operation error:\nno face");
  EXPECT_EQ(textOf(kvrxFormatMessage(497, 2)), u"Layout2");
  EXPECT_EQ(textOf(kvrxFormatMessage(778, u"Header", 0x1A2Bu)), u"Header address 00001A2B");
}

// --- errors -----------------------------------------------------------------------------------

TEST(KvErrorTest, ErrorFromACodeCarriesTheCodeAndItsText) {
  const MessageCase cases[] = {
      {eInvalidInput, u"Invalid input"},
      {eOutOfMemory, u"Out of memory"},
      {eNullPtr, u"Null Ptr"},
      {eEndOfObject, u"End of oject"},
      {eOk, u"No error"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.id);
    const KvError e{KvResult(c.id)};
    EXPECT_EQ(e.resultCode(), c.id);
    EXPECT_EQ(textOf(e.fullText()), c.text);
    try {
      kvThrowError(KvResult(c.id));
      ADD_FAILURE() << "no error";
    } catch (const KvError& thrown) {
      EXPECT_EQ(thrown.resultCode(), c.id);
    }
  }
}

TEST(KvErrorTest, ErrorFromATextIsAnExtendedErrorWithThatText) {
  const KvError e(KvString(u"The layout table is damaged"));
  EXPECT_EQ(int(e.resultCode()), 313);
  EXPECT_EQ(textOf(e.fullText()), u"The layout table is damaged");
}

TEST(KvErrorTest, ChainedErrorsListTheirTextsNewestFirst) {
  const KvError oldest(eOutOfMemory);
  const KvError middle(KvString(u"Cannot grow the page table"), oldest);
  EXPECT_EQ(oldest.context()->referenceCount(), 2);
  EXPECT_EQ(middle.resultCode(), eExtendedError);
  EXPECT_EQ(textOf(middle.fullText()),
            u"Cannot grow the page table\n Previous error: Out of memory");
  {
    const KvError newest(KvString(u"Saving failed"), middle);
    EXPECT_EQ(textOf(newest.fullText()),
              u"Saving failed\n Previous error: Cannot grow the page table\n Previous error: Out "
              u"of memory");
    EXPECT_EQ(textOf(oldest.fullText()), u"Out of memory");
  }
  EXPECT_EQ(middle.context()->referenceCount(), 1);
}

TEST(KvErrorTest, SetPreviousReplacesTheEarlierErrorAndReleasesIt) {
  KvError e(eFileNotFound);
  const KvError first(eInvalidInput);
  e.setPrevious(first);
  EXPECT_EQ(first.context()->referenceCount(), 2);
  EXPECT_EQ(textOf(e.fullText()), u"File not found\n Previous error: Invalid input");
  e.setPrevious(KvError(eOutOfMemory));
  EXPECT_EQ(first.context()->referenceCount(), 1);
  EXPECT_EQ(textOf(e.fullText()), u"File not found\n Previous error: Out of memory");
  EXPECT_EQ(e.resultCode(), eFileNotFound);
}

TEST(KvErrorTest, SetPreviousNeverClosesALoop) {
  // Each case links a chain newest -> ... -> oldest, then asks one of its errors to take
  // another of them (or itself) as its previous error: a link that would lead back is refused.
  const struct {
    const char* what;
    int asker;
    int taken;
    std::u16string expected;  // full text of the newest error afterwards
    bool refused;
  } cases[] = {
      {"an error as its own previous", 0, 0,
       u"Invalid input\n Previous error: Out of memory\n Previous error: File not found", true},
      {"the oldest taking the newest", 2, 0,
       u"Invalid input\n Previous error: Out of memory\n Previous error: File not found", true},
      {"the middle taking the newest", 1, 0,
       u"Invalid input\n Previous error: Out of memory\n Previous error: File not found", true},
      {"the newest taking the oldest skips the middle", 0, 2,
       u"Invalid input\n Previous error: File not found", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvError chain[] = {KvError(eInvalidInput), KvError(eOutOfMemory), KvError(eFileNotFound)};
    chain[1].setPrevious(chain[2]);
    chain[0].setPrevious(chain[1]);
    const int32_t takenCount = chain[c.taken].context()->referenceCount();
    chain[c.asker].setPrevious(chain[c.taken]);
    EXPECT_EQ(textOf(chain[0].fullText()), c.expected);
    // A refused link adds no reference, so no loop of references keeps the contexts alive.
    EXPECT_EQ(chain[c.taken].context()->referenceCount(), takenCount + (c.refused ? 0 : 1));
  }
}

TEST(KvErrorTest, ErrorFromACodeAndANarrowTextChainsTheCodeBehindTheText) {
  const MessageCase cases[] = {
      {eFileNotFound, u"cannot open plan.dwg\n Previous error: File not found"},
      {eInvalidInput, u"cannot open plan.dwg\n Previous error: Invalid input"},
      {eOk, u"cannot open plan.dwg\n Previous error: No error"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.id);
    const KvError e(KvResult(c.id), "cannot open plan.dwg");
    EXPECT_EQ(int(e.resultCode()), 313);
    EXPECT_EQ(textOf(e.fullText()), c.text);
    EXPECT_EQ(textOf(e.description()), u"cannot open plan.dwg");
  }
  // A message without arguments is taken as it is, not as a format.
  const KvError literal(eInvalidInput, "100% sure, 50%d");
  EXPECT_EQ(textOf(literal.fullText()), u"100% sure, 50%d\n Previous error: Invalid input");
}

TEST(KvErrorTest, ErrorFromACodeAndANarrowFormatChainsTheCodeBehindTheFormattedText) {
  const KvError formatted(eInvalidIndex, "index %d of %s", 12, "the list");
  EXPECT_EQ(int(formatted.resultCode()), 313);
  EXPECT_EQ(textOf(formatted.fullText()), u"index 12 of the list\n Previous error: Invalid index");
  const KvError percent(eOutOfMemory, "%d%% done", 50);
  EXPECT_EQ(textOf(percent.fullText()), u"50% done\n Previous error: Out of memory");
}

TEST(KvErrorTest, FileNotFoundNamesTheFileAndIsCaughtAsAFileException) {
  try {
    throw KvError_FileNotFound(KvString(u"C:\\drawings\\plan 2.dwg"));
  } catch (const KvError_FileException& e) {
    EXPECT_EQ(e.resultCode(), eFileNotFound);
    EXPECT_EQ(textOf(e.fullText()), u"File not found: \"C:\\drawings\\plan 2.dwg\". ");
  } catch (...) {
    ADD_FAILURE() << "not caught as a file exception";
  }
  try {
    throw KvError_FileNotFound(KvString(u"50%d %ls.dxf"));  // a name is never a format
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eFileNotFound);
    EXPECT_EQ(textOf(e.fullText()), u"File not found: \"50%d %ls.dxf\". ");
  }
}

TEST(KvErrorTest, FileExceptionTextJoinsCodeTextFileNameAndExtraText) {
  const KvError_FileException e(eEndOfFile, KvString(u"plan.dxf"), KvString(u"Line 12."));
  EXPECT_EQ(e.resultCode(), eEndOfFile);
  EXPECT_EQ(textOf(e.fullText()), u"Unexpected end of file: \"plan.dxf\". Line 12.");
  const KvError_FileException bare(eInvalidInput, KvString());
  EXPECT_EQ(textOf(bare.fullText()), u"Invalid input: \"\". ");
}

TEST(KvErrorTest, NotThatKindOfClassNamesAMissingClassUninitialized) {
  const KvRxClass* root = KvRxObject::staticClass();
  struct Case {
    const KvRxClass* objectClass;
    const KvRxClass* requiredClass;
    const char16_t* text;
  };
  const Case cases[] = {
      {nullptr, root, u"Object of class uninitialized class can't be cast to KvRxObject."},
      {root, nullptr, u"Object of class KvRxObject can't be cast to uninitialized class."},
      {nullptr, nullptr,
       u"Object of class uninitialized class can't be cast to uninitialized class."},
  };
  for (const Case& c : cases) {
    try {
      throw KvError_NotThatKindOfClass(c.objectClass, c.requiredClass);
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
      EXPECT_EQ(textOf(e.fullText()), c.text);
    }
  }
}

TEST(KvErrorTest, IndexAndKeyErrorsCarryTheirCodes) {
  try {
    throw KvError_InvalidIndex();
  } catch (const KvError& e) {
    EXPECT_EQ(int(e.resultCode()), 28);
    EXPECT_EQ(textOf(e.fullText()), u"Invalid index");
  }
  try {
    throw KvError_InvalidKey();
  } catch (const KvError& e) {
    EXPECT_EQ(int(e.resultCode()), 38);
  }
  try {
    throw KvError_InvalidResBuf();
  } catch (const KvError& e) {
    EXPECT_EQ(int(e.resultCode()), 68);
    EXPECT_EQ(textOf(e.fullText()), u"Invalid ResBuf");
  }
}

TEST(KvErrorTest, CopyingAnErrorSharesItsContext) {
  const KvError e(eInvalidInput);
  EXPECT_EQ(e.context()->referenceCount(), 1);
  {
    const KvError copy = e;
    EXPECT_EQ(copy.context().get(), e.context().get());
    EXPECT_EQ(e.context()->referenceCount(), 2);
    const KvError_InvalidIndex derived;
    const KvError sliced = derived;
    EXPECT_EQ(derived.context()->referenceCount(), 2);
  }
  EXPECT_EQ(e.context()->referenceCount(), 1);
}

TEST(KvErrorTest, APlaceFollowsTheMessageKeepsTheCodeAndStaysOnceTold) {
  KvError_FileException e(eDwgNeedsRecovery, KvString(u"plan.dwg"));
  const KvError earlier(eDwgCRCError);
  e.setPrevious(earlier);
  EXPECT_FALSE(e.hasPlace());
  e.tellPlace(KvString());
  EXPECT_FALSE(e.hasPlace());
  e.tellPlace(KvString(u"in section AcDb:Handles"));
  // A caller further out knows less of where the read stopped: its place does not replace it.
  const KvError copy = e;
  copy.tellPlace(KvString(u"in the file"));
  EXPECT_TRUE(e.hasPlace());
  EXPECT_EQ(e.resultCode(), eDwgNeedsRecovery);
  EXPECT_EQ(textOf(e.description()),
            u".dwg file needs recovery: \"plan.dwg\". in section AcDb:Handles");
  earlier.tellPlace(KvString(u"at page 3"));
  EXPECT_EQ(textOf(copy.fullText()),
            u".dwg file needs recovery: \"plan.dwg\". in section AcDb:Handles\n Previous "
            u"error: CRC does not match at page 3");
  // The context keeps its class, so what a caller asks of it by type still answers.
  EXPECT_NE(dynamic_cast<const KvFileExceptionContext*>(e.context().get()), nullptr);
}

// --- runtime heap -----------------------------------------------------------------------------

TEST(KvRuntimeHeapTest, AllocatingZeroBytesGivesNull) { EXPECT_EQ(kvrxAlloc(0), nullptr); }

TEST(KvRuntimeHeapTest, ReallocatingToZeroFreesTheBlockAndGivesNull) {
  void* block = kvrxAlloc(64);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5A, 64);
  EXPECT_EQ(kvrxRealloc(block, 0, 64), nullptr);  // a leak would be reported at exit
}

TEST(KvRuntimeHeapTest, ReallocatingKeepsTheContents) {
  auto* block = static_cast<unsigned char*>(kvrxAlloc(16));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i)
    block[i] = static_cast<unsigned char>(i * 7);
  auto* grown = static_cast<unsigned char*>(kvrxRealloc(block, 4096, 16));
  ASSERT_NE(grown, nullptr);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(grown[i], static_cast<unsigned char>(i * 7));
  grown[4095] = 1;
  kvrxFree(grown);
}

TEST(KvRuntimeHeapTest, OperatorNewGivesAUsableBlockThatOperatorDeleteFrees) {
  void* block = kvrxOperatorNew(48);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0, 48);
  kvrxOperatorDelete(block);
  kvrxFree(nullptr);
}

}  // namespace

}  // namespace kverrortest
