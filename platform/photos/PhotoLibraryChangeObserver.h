#pragma once

#include <string>
#include <vector>

namespace ph {

// What changed in the photo library: items added, and whether the set of items the app may see
// changed (a new limited choice). Plain value.
struct Change {
  std::vector<std::string> insertedLocalIdentifiers;
  bool visibilityChanged = false;
};

// Told about every change of the photo library, on a background queue. The photo library holds
// its observers weakly.
class PhotoLibraryChangeObserver {
 public:
  virtual void photoLibraryDidChange(const Change& change) = 0;

 protected:
  ~PhotoLibraryChangeObserver() = default;
};

}  // namespace ph
