#pragma once

/* How a shared library opened at run time lists its classes for the object registry, as compiled
 * code lists its classes for the device's runtime. Plain C and constant data: a library that
 * uses it links nothing of the platform and runs no code when it is loaded; the registry calls its
 * methods through their entry points and only plain values cross (UTF-8 text with a length,
 * Booleans), so the process keeps one registry and one string type. */

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* UTF-8 text with its length; the bytes need not end in a NUL. `release`, when set, frees the
 * bytes: whoever receives the text calls it once, when done with them. Static texts leave it
 * NULL. */
typedef struct OmviText {
  const char* bytes;
  size_t length;
  void (*release)(const char* bytes, size_t length);
} OmviText;

/* An argument or the result of an entry point, as its method's type encoding declares it: "@" is
 * an NSString, given as text (nil as the empty text), "B" a Boolean. */
typedef union OmviValue {
  bool boolean;
  OmviText text;
} OmviValue;

/* A method's code. `arguments` holds the arguments after the receiver and the selector, one per
 * colon of the selector; the result goes to `result` (nothing for a "v" method). */
typedef void (*OmviEntryPoint)(OmviValue* result, const OmviValue* arguments);

typedef struct OmviMethod {
  const char* selector;
  /* Type encoding, offsets allowed ("B24@0:8@16"). Return type "v", "B" or "@"; arguments after
   * the receiver and the selector "B" or "@". */
  const char* types;
  /* NULL for a method that only calls its superclass's method of the same selector. */
  OmviEntryPoint entryPoint;
} OmviMethod;

typedef struct OmviClass {
  const char* name;
  /* A class already registered, or one listed earlier in the same list. */
  const char* superclassName;
  size_t instanceMethodCount;
  const OmviMethod* instanceMethods;
  size_t classMethodCount;
  const OmviMethod* classMethods;
} OmviClass;

typedef struct OmviClassList {
  size_t count;
  const OmviClass* classes;
} OmviClassList;

/* The symbol under which a library exports its `const OmviClassList`. */
#define OMVI_CLASS_LIST_SYMBOL "omviClassList"

#ifdef __cplusplus
}
#endif
