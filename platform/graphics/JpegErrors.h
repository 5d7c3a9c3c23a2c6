#pragma once

// Internal to the JPEG codec: libjpeg's errors turned into a jump back to the caller's setjmp.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace cg::jpeg_errors {

struct ErrorManager {
  jpeg_error_mgr pub{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX]{};
  // Given up because the process ends, not for anything in the file.
  bool cancelled = false;
};

[[noreturn]] void errorExit(j_common_ptr cinfo);

// `strict`: every warning is fatal, for work that has a plain decode to fall back on. Otherwise
// only running out of data is, so a cut file never passes as a grey-filled image.
void install(jpeg_common_struct* cinfo, ErrorManager& err, bool strict = false);

}  // namespace cg::jpeg_errors
