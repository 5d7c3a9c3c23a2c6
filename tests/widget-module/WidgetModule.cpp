/*
 * Opens the built widget module once per process and fills a shared table with its exported
 * getters, setters and calls, adding a non-fatal test failure for each symbol it cannot find. It
 * also gives tests both sides of the module's text interface. take copies an answer and then calls
 * the answer's own release function. ownedText makes a heap copy that freeText releases.
 * CountedContext is a reference-counted context: its release deletes it when the count reaches
 * zero and first bumps a counter the caller owns, so a test can see exactly when the module lets a
 * context go.
 */
#include "tests/widget-module/WidgetModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "platform/objc/LoadedImage.h"

namespace omvi::testing {
namespace {

template <class F>
void resolve(const objc::LoadedImage& image, const char* name, F& function) {
  // The symbol address is cast to the exact function-pointer type the header declares; a missing
  // export leaves the field null, and later tests still run.
  function = reinterpret_cast<F>(image.symbol(name));
  if (!function) ADD_FAILURE() << "the module does not export " << name;
}

// Matches the release signature that OmviText expects; the length is not needed because the bytes
// came from new[] in ownedText.
void freeText(const char* bytes, std::size_t) { delete[] bytes; }

OmviText answerOwnText(OBWContext* context) {
  return ownedText(static_cast<CountedContext*>(context)->answer);
}

}  // namespace

const WidgetModule& WidgetModule::shared() {
  // The lambda runs only on the first call; image is itself a function-level static, so the module
  // stays loaded and m.image stays valid after the lambda returns.
  static const WidgetModule module = [] {
    WidgetModule m;
    std::string error;
    static std::unique_ptr<objc::LoadedImage> image =
        objc::LoadedImage::open(OMVI_WIDGET_MODULE_PATH, error);
    if (!image) {
      ADD_FAILURE() << "cannot open the widget module: " << error;
      return m;
    }
    m.image = image.get();
    resolve(*image, "get_syncBusinessWidget", m.getSync);
    resolve(*image, "set_syncBusinessWidget", m.setSync);
    resolve(*image, "get_requestPinBusinessWidget", m.getRequestPin);
    resolve(*image, "set_requestPinBusinessWidget", m.setRequestPin);
    resolve(*image, "get_refreshBusinessWidget", m.getRefresh);
    resolve(*image, "set_refreshBusinessWidget", m.setRefresh);
    resolve(*image, "syncBusinessWidgetByJs", m.syncByJs);
    resolve(*image, "requestPinBusinessWidgetByJs", m.requestPinByJs);
    resolve(*image, "refreshBusinessWidgetByJs", m.refreshByJs);
    resolve(*image, "getBusinessWidgetStatusByJs", m.getStatusByJs);
    resolve(*image, "requestFloatingPermissionByJs", m.requestFloatingByJs);
    resolve(*image, "stopBusinessLiveNotificationByJs", m.stopLiveNotificationByJs);
    resolve(*image, "openPromotedNotificationSettingsByJs", m.openPromotedSettingsByJs);
    return m;
  }();
  return module;
}

std::string take(OmviText text) {
  // A null text becomes an empty string; release is still called when present, since the receiver
  // owns the answer either way.
  std::string value = text.bytes ? std::string(text.bytes, text.length) : std::string();
  if (text.release) text.release(text.bytes, text.length);
  return value;
}

OmviText ownedText(const std::string& value) {
  // For an empty value this is a zero-length new[], which still yields a non-null pointer that
  // freeText can delete.
  char* bytes = new char[value.size()];
  std::memcpy(bytes, value.data(), value.size());
  return {bytes, value.size(), freeText};
}

CountedContext::CountedContext(std::string answer, std::atomic<int>& freed)
    : OBWContext{[](OBWContext* context) { ++static_cast<CountedContext*>(context)->references; },
                 [](OBWContext* context) {
                   auto* self = static_cast<CountedContext*>(context);
                   // references starts at 1 for the creator, and the first lambda adds one per
                   // retain; freed is counted before delete, and it is a reference, so the counter
                   // must outlive every context.
                   if (--self->references == 0) {
                     ++self->freed;
                     delete self;
                   }
                 }},
      freed(freed),
      answer(std::move(answer)) {}

OBWTextOperation CountedContext::textOperation() { return {answerOwnText, this}; }

}  // namespace omvi::testing
