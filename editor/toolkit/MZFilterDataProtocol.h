#pragma once

// The filters' edit-data protocol: a filter type to keep and restore.
class MZFilterDataProtocol {
 public:
  virtual ~MZFilterDataProtocol() = default;
  virtual unsigned long type() const = 0;
  virtual void setType(unsigned long type) = 0;
};
