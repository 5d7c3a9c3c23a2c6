#pragma once

#include <string>

#include "platform/uikit/TextInput.h"

namespace ui {

class TextField;

// Asked whether a text field may begin and end editing, change its text or return; told when
// it begins and ends. Every method is optional; text fields hold their delegate weakly.
class TextFieldDelegate {
 public:
  virtual bool textFieldShouldBeginEditing(TextField& textField) {
    (void)textField;
    return true;
  }
  virtual void textFieldDidBeginEditing(TextField& textField) { (void)textField; }
  virtual bool textFieldShouldEndEditing(TextField& textField) {
    (void)textField;
    return true;
  }
  virtual void textFieldDidEndEditing(TextField& textField) { (void)textField; }
  // shouldChangeCharactersInRange:replacementString:
  virtual bool textField(TextField& textField, TextRange range, const std::string& replacement) {
    (void)textField;
    (void)range;
    (void)replacement;
    return true;
  }
  virtual bool textFieldShouldClear(TextField& textField) {
    (void)textField;
    return true;
  }
  virtual bool textFieldShouldReturn(TextField& textField) {
    (void)textField;
    return true;
  }

 protected:
  ~TextFieldDelegate() = default;
};

}  // namespace ui
