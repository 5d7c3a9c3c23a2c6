#pragma once

#include <string_view>

namespace objc {

// The type encoding of a C++ structure that crosses by name, specialised next to the structure by
// the library that defines it:
//
//   template <>
//   struct objc::TypeEncoding<cg::Rect> {
//     static constexpr std::string_view value = "{CGRect={CGPoint=dd}{CGSize=dd}}";
//   };
//
// The structure must be trivially copyable and laid out as the encoding says; ClassBuilder checks
// the size and alignment when it registers a method that uses it. Scalars, enums, objects,
// strings, classes, selectors and std::function blocks are encoded by the binder itself.
template <class T>
struct TypeEncoding;

}  // namespace objc
