#pragma once

#include <stdexcept>
#include <string>

namespace ns {

// A named exception for programming errors (a contract the caller broke), with the device's name
// and reason texts.
class Exception : public std::runtime_error {
 public:
  Exception(std::string name, std::string reason)
      : std::runtime_error(name + ": " + reason),
        name_(std::move(name)),
        reason_(std::move(reason)) {}

  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string name_;
  std::string reason_;
};

}  // namespace ns
