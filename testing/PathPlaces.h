#pragma once

// Places of plain paths for the tests and tools of code that works on places (ns::RootedPlace):
// each path is walked from the descriptor of the nearest folder above it that exists, which is all
// the walk may enter. No sandbox: the caller chose the path.

#include <fcntl.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/foundation/RootedFiles.h"
#include "runtime/kit/ZipArchive.h"

namespace omvi::testing {

// The rules of a walk that may enter the nearest existing folder above `path` (or `path` itself
// when it is a folder that exists).
inline ns::PlaceRules rulesAround(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(path, ec).lexically_normal();
  if (!std::filesystem::is_directory(folder, ec)) folder = folder.parent_path();
  while (!folder.empty() && folder != folder.root_path() &&
         !std::filesystem::is_directory(folder, ec)) {
    folder = folder.parent_path();
  }
  ns::PlaceRules rules;
  if (auto root = ns::RootFolder::open(folder)) {
    rules.sandbox.push_back(root->path());
    rules.allowed.push_back(std::move(root));
  }
  return rules;
}

// The place `path` names (a link at its end followed), folders missing on the way made; an
// invalid place when the walk fails.
inline ns::RootedPlace placeOfPath(const std::filesystem::path& path,
                                   ns::MissingFolders missing = ns::MissingFolders::kCreate) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  const std::filesystem::path parent = absolute.parent_path();
  if (missing == ns::MissingFolders::kCreate) std::filesystem::create_directories(parent, ec);
  const ns::PlaceRules rules = rulesAround(absolute);
  auto place = ns::findPlace(
      rules, std::filesystem::canonical(parent, ec).string() + "/" + absolute.filename().string());
  return place ? std::move(*place) : ns::RootedPlace{};
}

// `path` opened for reading (-1 inside when it cannot be).
inline ns::FileDescriptor openPath(const std::filesystem::path& path, int flags = O_RDONLY) {
  return ns::FileDescriptor(::open(path.c_str(), flags | O_CLOEXEC));
}

// Where an unzip into the folder `path` goes, nothing made yet.
inline omvi::kit::ZipArchive::Destination destinationOfPath(const std::filesystem::path& path) {
  const ns::PlaceRules rules = rulesAround(path);
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec).lexically_normal();
  std::string text = absolute.string();
  // The walk's root is the nearest existing folder, named as the system names it.
  if (!rules.allowed.empty()) {
    const std::filesystem::path written = std::filesystem::absolute(path, ec).lexically_normal();
    std::filesystem::path existing = written;
    while (!existing.empty() && !std::filesystem::is_directory(existing, ec)) {
      existing = existing.parent_path();
    }
    const std::string rest = written.lexically_relative(existing).string();
    text = rules.allowed.front()->path() + (rest == "." ? std::string() : "/" + rest);
  }
  auto destination = omvi::kit::ZipArchive::destinationFor(
      text, [&](const std::string& t) { return ns::findPlace(rules, t); });
  return destination ? std::move(*destination) : omvi::kit::ZipArchive::Destination{};
}

}  // namespace omvi::testing
