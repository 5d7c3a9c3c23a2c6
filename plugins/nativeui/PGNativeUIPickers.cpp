// Date and time picks.
#include <utility>

#include "platform/foundation/Json.h"
#include "platform/uikit/View.h"
#include "plugins/nativeui/PGNativeUI.h"
#include "runtime/core/Argument.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/Strings.h"
#include "runtime/kit/QNPTDate.h"

namespace {

using P = PGPluginParamHelper;

// Numbers only, anything else counts as absent; fractions are dropped. Calendar fields, clock
// fields and popover edges are kept within a million so that the sums made of them cannot
// overflow.
std::optional<long> integerIn(const Json& options, const char* key) {
  // Values outside ±1000000 do not count as numbers.
  constexpr long kLimit = 1000000;
  return omvi::core::Argument::integer<long>(omvi::core::Argument::member(options, key), -kLimit,
                                             kLimit);
}

}  // namespace

// The default anchor is a 1×1 rectangle at the center of the frame view's bounds, or at the origin
// without a view. Each popover field replaces only its own part: bounds of 320×480 with {left:10}
// give (10,240,1,1).
cg::Rect PGNativeUI::anchorRect(const Json& options) const {
  cg::Rect rect;
  if (auto view = frameView()) {
    const cg::Rect b = view->bounds();
    rect = {{b.midX(), b.midY()}, {1, 1}};
  } else {
    rect = {{0, 0}, {1, 1}};
  }
  const Json popover = P::getJSONValueInDict(options, g_slx_string_popover);
  if (popover.is_object()) {
    double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    if (auto v = integerIn(popover, g_slx_string_left)) x = static_cast<double>(*v);
    if (auto v = integerIn(popover, g_slx_string_top)) y = static_cast<double>(*v);
    if (auto v = integerIn(popover, g_slx_string_width)) w = static_cast<double>(*v);
    if (auto v = integerIn(popover, g_slx_string_height)) h = static_cast<double>(*v);
    rect = {{x, y}, {w, h}};
  }
  return rect;
}

std::shared_ptr<SLXUIDateTimePickerViewController> PGNativeUI::startPick(
    const std::shared_ptr<PGMethod>& command, const Json& options) {
  const Json args = inputsOf(*command, 0);
  const auto requestId = P::getStringValue(command->getArgumentAtIndex(0));
  // Without a string request id nothing is shown and nothing is recorded, so no callback is
  // answered.
  if (!requestId) {
    command->warnArgument(0, "request id", "is not a string: nothing is shown");
    return nullptr;
  }
  // The callback id is kept per request id; a repeated request id replaces the earlier callback.
  m_pDatePickDic[*requestId] = P::getStringValue(P::getObjectAtIndex(0, args), "");
  openCallback(m_pDatePickDic[*requestId]);
  auto picker = std::make_shared<SLXUIDateTimePickerViewController>();
  picker->setRequestId(*requestId);
  auto self = std::static_pointer_cast<PGNativeUI>(shared_from_this());
  picker->setDelegate(std::static_pointer_cast<SLXUIDateTimePickerViewControllerDelegate>(self));
  picker->setTitleText(P::getStringValueInDict(options, "title", ""));
  return picker;
}

void PGNativeUI::pickDate(const std::shared_ptr<PGMethod>& command) {
  const Json options = P::getObjectAtIndex(1, command->getArgumentAtIndex(1));
  auto picker = startPick(command, options);
  if (!picker) return;
  auto field = [&](const char* key, long fallback) {
    return integerIn(options, key).value_or(fallback);
  };
  // Months from the page count from 0, hence the +1; the default range runs from 1900-1-1 to
  // 9999-12-31.
  picker->setMinimumDate(QNPTDate::dateWithYear(field("startYear", 1900),
                                                field("startMonth", 0) + 1, field("startDay", 1)));
  picker->setMaximumDate(QNPTDate::dateWithYear(field("endYear", 9999), field("endMonth", 11) + 1,
                                                field("endDay", 31)));
  const long year = field("setYear", 0);
  // A missing setMonth gives 0 instead of January, so when year, month and day are all missing,
  // the current time is used. setMonth 0 gives 1 and counts as set.
  const long month = integerIn(options, "setMonth") ? *integerIn(options, "setMonth") + 1 : 0;
  const long day = field("setDay", 0);
  picker->setDate(year != 0 || month != 0 || day != 0 ? QNPTDate::dateWithYear(year, month, day)
                                                      : ns::Date::now());
  picker->setPickerMode(1);
  showPick(*picker, options);
}

void PGNativeUI::pickTime(const std::shared_ptr<PGMethod>& command) {
  const Json options = P::getObjectAtIndex(1, command->getArgumentAtIndex(1));
  auto picker = startPick(command, options);
  if (!picker) return;
  const bool is24Hour = P::getBoolValueInDict(options, "is24Hour", true);
  const auto hours = integerIn(options, "__hours");
  const auto minutes = integerIn(options, "__minutes");
  // A preset needs both fields; hours 1 and minutes 30 give a duration of 5400 seconds.
  const bool preset = hours && minutes;
  if (is24Hour) {
    picker->setPickerMode(3);
    if (preset) {
      picker->setCountDownDuration(static_cast<double>(*hours * 3600 + *minutes * 60));
      picker->setDate(QNPTDate::dateWithHour(*hours, *minutes, 0));
    }
  } else {
    picker->setPickerMode(0);
    if (preset) picker->setDate(QNPTDate::dateWithHour(*hours, *minutes, 0));
  }
  showPick(*picker, options);
}

void PGNativeUI::showPick(SLXUIDateTimePickerViewController& picker, const Json& options) {
  picker.showFormRect(anchorRect(options), frameView());
  // A picker without a window was not shown.
  if (picker.window()) return;
  // Nowhere to show it: the request is answered at once.
  auto found = m_pDatePickDic.find(picker.requestId());
  // The callback is removed before answering, so the request cannot be answered twice.
  if (found == m_pDatePickDic.end()) return;
  const std::string cbid = found->second;
  m_pDatePickDic.erase(found);
  answerNotShown(cbid);
}

void PGNativeUI::didSelectDate(SLXUIDateTimePickerViewController& picker, ns::Date date) {
  auto found = m_pDatePickDic.find(picker.requestId());
  if (found == m_pDatePickDic.end()) return;
  const std::string cbid = found->second;
  // The record is erased before answering, so a later select or cancel for the same request does
  // nothing.
  m_pDatePickDic.erase(found);
  toSucessCallback(cbid, QNPTDate::pickerText(date));
}

void PGNativeUI::didCancleSelect(SLXUIDateTimePickerViewController& picker) {
  auto found = m_pDatePickDic.find(picker.requestId());
  if (found == m_pDatePickDic.end()) return;
  const std::string cbid = found->second;
  m_pDatePickDic.erase(found);
  // A cancel answers the page with error -2.
  toErrorCallback(cbid, -2);
}
