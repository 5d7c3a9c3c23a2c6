#pragma once

#include <memory>
#include <string>
#include <vector>

namespace objc {

class Class;

// A shared library opened while the process runs, as the dynamic loader opens a weakly linked
// framework: found by its install name, every symbol bound at once, and the classes it lists
// (ClassList.h) registered in the object registry. The library stays loaded for the life of the
// process, since its classes call into it. Thread-safe.
class LoadedImage {
 public:
  // Opens the library. A bare file name is looked for along the main program's own search path,
  // its run-path first, wherever the call comes from (a sanitizer that wraps dlopen would
  // otherwise search the wrapper's); a name with a slash is a path. nullptr, with `error` saying
  // why, when the library cannot be opened or its class list does not register; then none of
  // its classes is registered.
  [[nodiscard]] static std::unique_ptr<LoadedImage> open(const std::string& installName,
                                                         std::string& error);

  LoadedImage(const LoadedImage&) = delete;
  LoadedImage& operator=(const LoadedImage&) = delete;
  ~LoadedImage();

  // The file that was opened.
  const std::string& path() const { return path_; }
  // The classes the library listed, in its order.
  const std::vector<Class*>& classes() const { return classes_; }
  // The address of an exported symbol, nullptr when the library has none of that name.
  void* symbol(const std::string& name) const;

 private:
  LoadedImage(void* handle, std::string path, std::vector<Class*> classes);

  void* handle_;
  std::string path_;
  std::vector<Class*> classes_;
};

}  // namespace objc
