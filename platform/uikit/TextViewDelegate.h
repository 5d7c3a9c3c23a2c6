#pragma once

#include <string>

#include "platform/uikit/TextInput.h"

namespace ui {

class TextView;

// Asked whether a text view may begin and end editing or change its text; told when it begins,
// changes and ends. Every method is optional; text views hold their delegate weakly.
class TextViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(TextView& textView) {
    (void)textView;
    return true;
  }
  virtual void textViewDidBeginEditing(TextView& textView) { (void)textView; }
  virtual bool textViewShouldEndEditing(TextView& textView) {
    (void)textView;
    return true;
  }
  virtual void textViewDidEndEditing(TextView& textView) { (void)textView; }
  // shouldChangeTextInRange:replacementText:
  virtual bool textView(TextView& textView, TextRange range, const std::string& replacement) {
    (void)textView;
    (void)range;
    (void)replacement;
    return true;
  }
  virtual void textViewDidChange(TextView& textView) { (void)textView; }
  virtual void textViewDidChangeSelection(TextView& textView) { (void)textView; }

 protected:
  ~TextViewDelegate() = default;
};

}  // namespace ui
