#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/uikit/ViewController.h"

namespace ui {

class Button;
class DocumentPickerViewController;
class Label;

enum class DocumentPickerMode { Import = 0, Open = 1, ExportToService = 2, MoveToService = 3 };

// Hears what the user did with a document picker. A delegate that handles several documents
// overrides the first call; the default hands the first URL to the single-document call.
class DocumentPickerDelegate {
 public:
  virtual void documentPicker(DocumentPickerViewController& controller,
                              const std::vector<std::string>& urls);
  virtual void documentPicker(DocumentPickerViewController& controller, const std::string& url) {
    (void)controller;
    (void)url;
  }
  virtual void documentPickerWasCancelled(DocumentPickerViewController& controller) {
    (void)controller;
  }

 protected:
  ~DocumentPickerDelegate() = default;
};

// The system's document picker: offers documents of the given types (type identifiers) and hands
// the URLs the user picked to its delegate (held weakly), then goes away; Cancel goes away too.
// It shows a title bar with a Cancel button and the types it offers. The user is simulated: a
// pick is given for the picker on screen (pickOnScreen), or prepared for every picker that
// appears (setPreparedChoice). Picked paths become percent-encoded file URLs, as the device gives
// them; URLs pass as written. Main thread.
class DocumentPickerViewController : public ViewController {
 public:
  static constexpr const char* kTitle = "Browse";
  static constexpr const char* kCancelTitle = "Cancel";

  // What the simulated user does with a picker: pick these documents (paths or URLs), or cancel.
  struct UserChoice {
    bool cancel = false;
    std::vector<std::string> documents;
  };

  DocumentPickerViewController(std::vector<std::string> documentTypes, DocumentPickerMode mode);
  ~DocumentPickerViewController() override;

  const std::vector<std::string>& documentTypes() const { return documentTypes_; }
  DocumentPickerMode documentPickerMode() const { return mode_; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
  std::shared_ptr<DocumentPickerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<DocumentPickerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // The simulated user. The picker on screen now, if any.
  static std::shared_ptr<DocumentPickerViewController> pickerOnScreen();
  // Plays the choice on the picker on screen; fails with the reason when there is none (or it is
  // still coming up) or it takes one document only and several are given.
  static ns::Result<void> chooseOnScreen(const UserChoice& choice);
  // A choice made as soon as any picker appears; nothing to let the test or script choose.
  static void setPreparedChoice(std::optional<UserChoice> choice);

  // What the user's pick and Cancel do: the picker goes away and the delegate hears it.
  void pickDocuments(const std::vector<std::string>& documents);
  void cancel();

  void loadView() override;
  void viewWillLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  ns::Result<void> choose(const UserChoice& choice);

  std::vector<std::string> documentTypes_;
  DocumentPickerMode mode_;
  bool allowsMultipleSelection_ = false;
  std::weak_ptr<DocumentPickerDelegate> delegate_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<Button> cancelButton_;
  std::shared_ptr<Label> typesLabel_;
  // Answered once: later picks or cancels of the same picker do nothing.
  bool finished_ = false;
};

}  // namespace ui
