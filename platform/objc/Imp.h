#pragma once

#include <functional>

namespace objc {

// The one calling form of every method and block (libffi's): `args[i]` points to the buffer of
// argument i as the type encoding lays it out, and `ret` to the return buffer.
// - Methods: args[0] points to the receiver (an Id for instance methods, a Class* for class
//   methods), args[1] to the Selector, args[2..] to the arguments.
// - Blocks: args[0] points to the Id of the block itself, args[1..] to the parameters.
// Buffers by type: "@" and "@?" an Id (std::shared_ptr<Object>; a block is an objc::Block), "#" a
// Class*, ":" a Selector, "*" a const char*, "B" a 1-byte bool, numbers their C type, structures
// their bytes. The return buffer is at least 8 bytes (scalars may be written widened to 8 bytes),
// structures get their size, and for "@" it holds a constructed Id that the implementation assigns.
using Imp = std::function<void(void* ret, void* const* args)>;

}  // namespace objc
