// ICU's functions as trampolines into its libraries, opened on the first call that needs them: a
// start whose text is plain ASCII maps none of ICU or its data.
// ICU's headers would declare its functions exported; here they are the hidden trampolines.
#define U_EXPORT
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

#include <string>

#include "platform/medialibs/LibraryLoader.h"
#include "platform/medialibs/Trampoline.h"

// ICU's headers rename each function after the library's version (u_strToLower ->
// u_strToLower_72): the trampolines take those names, and dlsym must be asked for them too.
#define OMVI_ICU_STRING(name) #name
// The name goes through OMVI_ICU_STRING instead of being stringized here. A macro argument is
// expanded before it is substituted into another macro, but not when # is applied to it directly.
// Going through the helper lets ICU's renaming macro turn the name into its versioned form first;
// writing #name here would give the bare name, which dlsym would not find.
#define OMVI_ICU_NAME(ret, name, params, args, fail) OMVI_ICU_STRING(name),

// What a call reports when ICU cannot be loaded: the failure in its status, and `value`.
#define OMVI_ICU_FAILED(status, value) (icuMissing(status), value)

// X(return type, name, (parameters), (arguments), result when ICU cannot be loaded)
#define OMVI_ICU_FUNCTIONS(X)                                                                      \
  X(int8_t, u_charType, (UChar32 c), (c), U_UNASSIGNED)                                            \
  X(int32_t, u_strCaseCompare,                                                                     \
    (const UChar* s1, int32_t length1, const UChar* s2, int32_t length2, uint32_t options,         \
     UErrorCode* pErrorCode),                                                                      \
    (s1, length1, s2, length2, options, pErrorCode), OMVI_ICU_FAILED(pErrorCode, 0))               \
  X(int32_t, u_strFoldCase,                                                                        \
    (UChar * dest, int32_t destCapacity, const UChar* src, int32_t srcLength, uint32_t options,    \
     UErrorCode* pErrorCode),                                                                      \
    (dest, destCapacity, src, srcLength, options, pErrorCode), OMVI_ICU_FAILED(pErrorCode, 0))     \
  X(int32_t, u_strToLower,                                                                         \
    (UChar * dest, int32_t destCapacity, const UChar* src, int32_t srcLength, const char* locale,  \
     UErrorCode* pErrorCode),                                                                      \
    (dest, destCapacity, src, srcLength, locale, pErrorCode), OMVI_ICU_FAILED(pErrorCode, 0))      \
  X(int32_t, u_strToUpper,                                                                         \
    (UChar * dest, int32_t destCapacity, const UChar* src, int32_t srcLength, const char* locale,  \
     UErrorCode* pErrorCode),                                                                      \
    (dest, destCapacity, src, srcLength, locale, pErrorCode), OMVI_ICU_FAILED(pErrorCode, 0))      \
  X(char*, u_strToUTF8,                                                                            \
    (char* dest, int32_t destCapacity, int32_t* pDestLength, const UChar* src, int32_t srcLength,  \
     UErrorCode* pErrorCode),                                                                      \
    (dest, destCapacity, pDestLength, src, srcLength, pErrorCode),                                 \
    OMVI_ICU_FAILED(pErrorCode, nullptr))                                                          \
  X(void, ubrk_close, (UBreakIterator * bi), (bi), )                                               \
  X(int32_t, ubrk_first, (UBreakIterator * bi), (bi), UBRK_DONE)                                   \
  X(int32_t, ubrk_next, (UBreakIterator * bi), (bi), UBRK_DONE)                                    \
  X(UBreakIterator*, ubrk_open,                                                                    \
    (UBreakIteratorType type, const char* locale, const UChar* text, int32_t textLength,           \
     UErrorCode* status),                                                                          \
    (type, locale, text, textLength, status), OMVI_ICU_FAILED(status, nullptr))                    \
  X(void, ucnv_close, (UConverter * converter), (converter), )                                     \
  X(UConverter*, ucnv_open, (const char* converterName, UErrorCode* err), (converterName, err),    \
    OMVI_ICU_FAILED(err, nullptr))                                                                 \
  X(void, ucnv_resetToUnicode, (UConverter * converter), (converter), )                            \
  X(void, ucnv_setToUCallBack,                                                                     \
    (UConverter * converter, UConverterToUCallback newAction, const void* newContext,              \
     UConverterToUCallback* oldAction, const void** oldContext, UErrorCode* err),                  \
    (converter, newAction, newContext, oldAction, oldContext, err), OMVI_ICU_FAILED(err, void()))  \
  X(int32_t, ucnv_toUChars,                                                                        \
    (UConverter * cnv, UChar * dest, int32_t destCapacity, const char* src, int32_t srcLength,     \
     UErrorCode* pErrorCode),                                                                      \
    (cnv, dest, destCapacity, src, srcLength, pErrorCode), OMVI_ICU_FAILED(pErrorCode, 0))         \
  X(int32_t, ucnv_toUCountPending, (const UConverter* cnv, UErrorCode* status), (cnv, status),     \
    OMVI_ICU_FAILED(status, 0))                                                                    \
  X(void, ucnv_toUnicode,                                                                          \
    (UConverter * converter, UChar * *target, const UChar* targetLimit, const char** source,       \
     const char* sourceLimit, int32_t* offsets, UBool flush, UErrorCode* err),                     \
    (converter, target, targetLimit, source, sourceLimit, offsets, flush, err),                    \
    OMVI_ICU_FAILED(err, void()))                                                                  \
  X(void, UCNV_TO_U_CALLBACK_STOP,                                                                 \
    (const void* context, UConverterToUnicodeArgs* toUArgs, const char* codeUnits, int32_t length, \
     UConverterCallbackReason reason, UErrorCode* err),                                            \
    (context, toUArgs, codeUnits, length, reason, err), OMVI_ICU_FAILED(err, void()))              \
  X(void, ucol_close, (UCollator * coll), (coll), )                                                \
  X(UCollator*, ucol_open, (const char* loc, UErrorCode* status), (loc, status),                   \
    OMVI_ICU_FAILED(status, nullptr))                                                              \
  X(void, ucol_setAttribute,                                                                       \
    (UCollator * coll, UColAttribute attr, UColAttributeValue value, UErrorCode * status),         \
    (coll, attr, value, status), OMVI_ICU_FAILED(status, void()))                                  \
  X(UCollationResult, ucol_strcollUTF8,                                                            \
    (const UCollator* coll, const char* source, int32_t sourceLength, const char* target,          \
     int32_t targetLength, UErrorCode* status),                                                    \
    (coll, source, sourceLength, target, targetLength, status),                                    \
    OMVI_ICU_FAILED(status, UCOL_EQUAL))                                                           \
  X(void, udat_close, (UDateFormat * format), (format), )                                          \
  X(int32_t, udat_format,                                                                          \
    (const UDateFormat* format, UDate dateToFormat, UChar* result, int32_t resultLength,           \
     UFieldPosition* position, UErrorCode* status),                                                \
    (format, dateToFormat, result, resultLength, position, status), OMVI_ICU_FAILED(status, 0))    \
  X(UDateFormat*, udat_open,                                                                       \
    (UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, const char* locale,                   \
     const UChar* tzID, int32_t tzIDLength, const UChar* pattern, int32_t patternLength,           \
     UErrorCode* status),                                                                          \
    (timeStyle, dateStyle, locale, tzID, tzIDLength, pattern, patternLength, status),              \
    OMVI_ICU_FAILED(status, nullptr))                                                              \
  X(UDate, udat_parse,                                                                             \
    (const UDateFormat* format, const UChar* text, int32_t textLength, int32_t* parsePos,          \
     UErrorCode* status),                                                                          \
    (format, text, textLength, parsePos, status), OMVI_ICU_FAILED(status, 0))                      \
  X(void, udat_setLenient, (UDateFormat * fmt, UBool isLenient), (fmt, isLenient), )

namespace {

// Reports ICU's absence the way ICU reports its own failures, through the caller's status, so code
// that already checks U_FAILURE needs no other test.
void icuMissing(UErrorCode* status) {
  // A null status is left alone, and so is one that already holds a failure, which keeps the
  // caller's earlier error. Only a success becomes U_MISSING_RESOURCE_ERROR. This function must be
  // declared above the trampolines, whose OMVI_ICU_FAILED fallbacks call it before yielding their
  // value.
  if (status && U_SUCCESS(*status)) *status = U_MISSING_RESOURCE_ERROR;
}

// The enum and kFunctionNames are expanded from the same list in the same order, so each
// enumerator indexes its own symbol name. kFunctionCount, which follows the last enumerator, is
// the number of functions.
enum FunctionIndex { OMVI_ICU_FUNCTIONS(OMVI_MEDIALIBS_INDEX) kFunctionCount };
// This table is built with OMVI_ICU_NAME rather than the shared naming macro, so every entry is
// the versioned symbol name.
constexpr const char* kFunctionNames[] = {OMVI_ICU_FUNCTIONS(OMVI_ICU_NAME)};

// Returns the table of resolved functions, or nullptr when ICU could not be opened. It is local to
// this file, so ICU is opened no earlier than the first call made here.
void* const* loadedFunctions() {
  // The lambda initialises this static exactly once, thread-safely. A failed open stores nullptr
  // permanently, so ICU is not retried and every trampoline keeps taking its fallback.
  static void* const* const loaded = []() -> void* const* {
    // The table is static so it outlives the lambda and the returned pointer stays valid for the
    // life of the program.
    static void* slots[kFunctionCount];
    // This is the major the headers were compiled against, the same one behind the versioned
    // symbol names. With major N, the sonames are libicuuc.so.N and libicui18n.so.N.
    const std::string major = std::to_string(U_ICU_VERSION_MAJOR_NUM);
    // Both libraries are opened together, because the listed functions span ICU's common library
    // (strings, break iteration, conversion) and its i18n library (collation, dates).
    const std::string sonames[] = {"libicuuc.so." + major, "libicui18n.so." + major};
    return medialibs::openLibraries("ICU", sonames, kFunctionNames, slots) ? slots : nullptr;
  }();
  return loaded;
}

}  // namespace

// Each listed function becomes a trampoline here, below the icuMissing, loadedFunctions and
// kFunctionNames they use. The fallbacks follow ICU's conventions, so callers need no special
// path. Calls that take a status get the failure through icuMissing and return 0, nullptr,
// UCOL_EQUAL or nothing. u_charType gives U_UNASSIGNED, and ubrk_first and ubrk_next give
// UBRK_DONE, so a loop over boundaries ends at once. The close calls, ucnv_resetToUnicode and
// udat_setLenient do nothing.
OMVI_ICU_FUNCTIONS(OMVI_MEDIALIBS_TRAMPOLINE)
