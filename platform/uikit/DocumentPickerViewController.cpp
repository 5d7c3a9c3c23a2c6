/*
 * Simulates a system document picker whose user is played by code. Process-wide state records
 * which picker is coming up, which is on screen, and an optional prepared choice. The appearance
 * callbacks move a picker from coming up to on screen, and then back out when it disappears. A
 * choice given with chooseOnScreen, or a prepared one played after viewDidAppear, goes through
 * choose to pickDocuments or cancel. Each of those answers only once: it dismisses the picker and
 * then tells the weakly held delegate.
 */
#include "platform/uikit/DocumentPickerViewController.h"

#include <mutex>

#include "platform/base/Log.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/SimulationError.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

namespace ui {
namespace {

// The title bar is 56 points tall; content sits 16 points from the edges and below the bar.
constexpr double kDocumentBarHeight = 56;
constexpr double kDocumentMargin = 16;

struct Simulation {
  // Weak pointers, so a dismissed picker is not kept alive by the simulation state.
  std::weak_ptr<DocumentPickerViewController> onScreen;
  // Presented, not yet on screen.
  std::weak_ptr<DocumentPickerViewController> comingUp;
  // Stays set until it is replaced or reset, so it is played on every picker that appears.
  std::optional<DocumentPickerViewController::UserChoice> prepared;
};

// The state is created on first use, and a reset hook is registered once that replaces it with an
// empty Simulation.
Simulation& simulation() {
  static Simulation state;
  static std::once_flag once;
  std::call_once(once, [] {
    base::ProcessState::addResetHook("ui.DocumentPicker", [] { simulation() = Simulation{}; });
  });
  return state;
}

// A URL as written, or a path as the device's percent-encoded file URL.
std::string urlOfDocument(const std::string& document) {
  // A string with a scheme is returned untouched; a bare path such as "/tmp/a b.txt" has no scheme
  // and is turned into a file URL.
  if (auto url = ns::Url::urlWithString(document); url && !url->scheme().empty()) {
    return document;
  }
  return ns::Url::fileUrlWithPath(document).absoluteString();
}

}  // namespace

void DocumentPickerDelegate::documentPicker(DocumentPickerViewController& controller,
                                            const std::vector<std::string>& urls) {
  // With an empty list the single-document call is not made at all.
  if (!urls.empty()) documentPicker(controller, urls.front());
}

DocumentPickerViewController::DocumentPickerViewController(std::vector<std::string> documentTypes,
                                                           DocumentPickerMode mode)
    : documentTypes_(std::move(documentTypes)), mode_(mode) {
  setTitle(kTitle);
}

DocumentPickerViewController::~DocumentPickerViewController() = default;

std::shared_ptr<DocumentPickerViewController> DocumentPickerViewController::pickerOnScreen() {
  return simulation().onScreen.lock();
}

ns::Result<void> DocumentPickerViewController::chooseOnScreen(const UserChoice& choice) {
  DISPATCH_ASSERT_MAIN_THREAD();
  auto picker = pickerOnScreen();
  // A picker that is still animating in gets its own message, which tells the script to advance
  // time first.
  if (!picker && simulation().comingUp.lock()) {
    return ns::simulationError(
        "the document picker is not on the screen yet: it comes up as time passes (an "
        "{\"advance\": 1} line before this one)");
  }
  if (!picker) return ns::simulationError("no document picker is on the screen");
  return picker->choose(choice);
}

void DocumentPickerViewController::setPreparedChoice(std::optional<UserChoice> choice) {
  simulation().prepared = std::move(choice);
}

ns::Result<void> DocumentPickerViewController::choose(const UserChoice& choice) {
  // Cancel takes precedence over any documents listed with it.
  if (choice.cancel) {
    cancel();
    return {};
  }
  // With multiple selection off, two or more documents are refused. An empty list is not refused;
  // it goes on to pickDocuments and the delegate gets no URLs.
  if (choice.documents.size() > 1 && !allowsMultipleSelection_) {
    return ns::simulationError("the document picker takes one document only");
  }
  pickDocuments(choice.documents);
  return {};
}

void DocumentPickerViewController::pickDocuments(const std::vector<std::string>& documents) {
  DISPATCH_ASSERT_MAIN_THREAD();
  // The first answer wins. A later pick or cancel, such as a Cancel tap after a prepared pick,
  // does nothing.
  if (finished_) return;
  finished_ = true;
  std::vector<std::string> urls;
  urls.reserve(documents.size());
  for (const auto& document : documents) urls.push_back(urlOfDocument(document));
  // Holds a strong reference across the dismissal and the delegate call, in case the presenter
  // drops its last reference to this picker.
  auto keep = sharedAs<DocumentPickerViewController>();
  dismissViewControllerAnimated(true);
  if (auto delegate = delegate_.lock()) delegate->documentPicker(*this, urls);
}

void DocumentPickerViewController::cancel() {
  DISPATCH_ASSERT_MAIN_THREAD();
  if (finished_) return;
  finished_ = true;
  // Same strong reference as in pickDocuments, for the same reason.
  auto keep = sharedAs<DocumentPickerViewController>();
  dismissViewControllerAnimated(true);
  if (auto delegate = delegate_.lock()) delegate->documentPickerWasCancelled(*this);
}

void DocumentPickerViewController::loadView() {
  auto root = std::make_shared<View>();
  root->setBackgroundColor(Color::colorWithWhite(0.96, 1));

  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setText(std::string(kTitle));
  titleLabel_->setFont(Font::systemFontOfSize(17, FontWeight::Semibold));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  root->addSubview(titleLabel_);

  cancelButton_ = Button::buttonWithType(ButtonType::System);
  cancelButton_->setTitle(std::string(kCancelTitle), kControlStateNormal);
  cancelButton_->setAccessibilityLabel(std::string(kCancelTitle));
  // Captured weakly, because the button lives in the picker's view and a strong capture would form
  // a cycle.
  std::weak_ptr<DocumentPickerViewController> weak = sharedAs<DocumentPickerViewController>();
  cancelButton_->addTarget(
      [weak](Control&) {
        if (auto self = weak.lock()) self->cancel();
      },
      kControlEventTouchUpInside);
  root->addSubview(cancelButton_);

  // The types offered, one a line, as the picker was set up.
  std::string types;
  // Joins the types with newlines; for example {"public.text", "public.image"} gives
  // "public.text\npublic.image".
  for (const auto& type : documentTypes_) types += (types.empty() ? "" : "\n") + type;
  typesLabel_ = std::make_shared<Label>();
  typesLabel_->setText(types);
  typesLabel_->setFont(Font::systemFontOfSize(13));
  typesLabel_->setTextColor(Color::darkGrayColor());
  typesLabel_->setNumberOfLines(0);
  root->addSubview(typesLabel_);
  setView(root);
}

void DocumentPickerViewController::viewWillLayoutSubviews() {
  auto root = viewIfLoaded();
  // Before loadView has run there is nothing to place.
  if (!root || !titleLabel_) return;
  const cg::Rect bounds = root->bounds();
  const double top = root->safeAreaInsets().top;
  // The title is inset by 80 points on each side, so a 375-point-wide root gives it x 80 and width
  // 215, under the safe-area top.
  titleLabel_->setFrame({{80, top}, {bounds.width() - 160, kDocumentBarHeight}});
  cg::Size cancel = cancelButton_->sizeThatFits({bounds.width(), kDocumentBarHeight});
  // Cancel sits at the left margin, using its fitted width and the full bar height.
  cancelButton_->setFrame({{kDocumentMargin, top}, {cancel.width, kDocumentBarHeight}});
  const double width = bounds.width() - 2 * kDocumentMargin;
  cg::Size types = typesLabel_->sizeThatFits({width, 0});
  // The types list starts below the bar plus one margin (top + 72) and spans the width minus both
  // margins, for example 375 − 32 = 343.
  typesLabel_->setFrame(
      {{kDocumentMargin, top + kDocumentBarHeight + kDocumentMargin}, {width, types.height}});
}

void DocumentPickerViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // Marked as coming up while the appearance transition runs, so chooseOnScreen can tell the
  // script to wait.
  simulation().comingUp = sharedAs<DocumentPickerViewController>();
}

void DocumentPickerViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  auto self = sharedAs<DocumentPickerViewController>();
  // Moves this picker from coming up to on screen.
  simulation().comingUp.reset();
  simulation().onScreen = self;
  // The prepared choice is posted to the main queue rather than played here, so it runs after
  // viewDidAppear has returned.
  if (auto prepared = simulation().prepared) {
    std::weak_ptr<DocumentPickerViewController> weak = self;
    dispatch::MainQueue::shared()->async([weak, choice = *prepared] {
      auto picker = weak.lock();
      if (!picker) return;
      // A refused choice, such as several documents for a single-selection picker, is logged and
      // turned into a cancel so the picker does not stay up.
      if (auto chosen = picker->choose(choice); !chosen) {
        base::log(base::LogLevel::kWarning, "the prepared document pick is cancelled: " +
                                                chosen.error().localizedDescription());
        picker->cancel();
      }
    });
  }
}

void DocumentPickerViewController::viewDidDisappear(bool animated) {
  ViewController::viewDidDisappear(animated);
  // Clears each slot only when it still points to this picker, since a newer picker may already
  // have taken it.
  if (simulation().onScreen.lock().get() == this) simulation().onScreen.reset();
  if (simulation().comingUp.lock().get() == this) simulation().comingUp.reset();
}

}  // namespace ui
