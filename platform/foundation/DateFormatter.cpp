/*
 * Wraps an ICU UDateFormat behind the formatter's settings. Impl holds the pattern, locale and
 * zone under one mutex, together with a lazily built format. Each setter drops the built format,
 * and ensure() rebuilds it on the next use or whenever the resolved zone differs from the one it
 * was built for. Formatting and parsing both hold the mutex for the whole ICU call, so a shared
 * formatter never drives one UDateFormat from two threads at once.
 */
#include "platform/foundation/DateFormatter.h"

#include <unicode/udat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/base/Mutex.h"
#include "platform/foundation/Strings.h"

namespace ns {
namespace {

using Format = std::unique_ptr<UDateFormat, decltype(&udat_close)>;

constexpr const char* kDefaultLocale = "en_US_POSIX";

// "/usr/share/zoneinfo/Asia/Shanghai" -> "Asia/Shanghai".
std::string zoneFromPath(const std::string& path) {
  // Returns the text after the first "zoneinfo/", or empty when there is none, which callers treat
  // as no answer.
  const std::string marker = "zoneinfo/";
  const auto at = path.find(marker);
  return at == std::string::npos ? std::string() : path.substr(at + marker.size());
}

}  // namespace

struct DateFormatter::Impl {
  mutable base::Mutex mutex;
  std::string pattern;
  std::string locale = kDefaultLocale;
  std::string timeZone;
  // Built on first use and again whenever a setting or the local zone changes.
  mutable Format format{nullptr, &udat_close};
  mutable std::string builtZone;

  // The caller holds mutex. An empty timeZone is resolved again on every call, so a change of TZ
  // shows up as a new zone and forces a rebuild.
  UDateFormat* ensure() const {
    const std::string zone = timeZone.empty() ? localTimeZoneIdentifier() : timeZone;
    if (format && zone == builtZone) return format.get();
    const std::u16string zone16 = str::toUtf16(zone);
    const std::u16string pattern16 = str::toUtf16(pattern);
    UErrorCode status = U_ZERO_ERROR;
    // UDAT_PATTERN for both styles lets the pattern string alone decide the layout.
    format.reset(udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.c_str(), zone16.data(),
                           static_cast<int32_t>(zone16.size()), pattern16.data(),
                           static_cast<int32_t>(pattern16.size()), &status));
    // On failure nothing is cached, so the next call tries again.
    if (U_FAILURE(status)) {
      format.reset();
      return nullptr;
    }
    // Strict parsing makes out-of-range fields fail, for example month 13, instead of rolling them
    // over.
    udat_setLenient(format.get(), false);
    builtZone = zone;
    return format.get();
  }
};

DateFormatter::DateFormatter() : impl_(std::make_unique<Impl>()) {}

DateFormatter::DateFormatter(std::string dateFormat) : DateFormatter() {
  impl_->pattern = std::move(dateFormat);
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::dateFormat() const {
  base::MutexLock lock(impl_->mutex);
  return impl_->pattern;
}

void DateFormatter::setDateFormat(std::string pattern) {
  base::MutexLock lock(impl_->mutex);
  impl_->pattern = std::move(pattern);
  // The zone is unchanged here, so only dropping the format makes ensure() pick up the new
  // pattern.
  impl_->format.reset();
}

std::string DateFormatter::localeIdentifier() const {
  base::MutexLock lock(impl_->mutex);
  return impl_->locale;
}

void DateFormatter::setLocaleIdentifier(std::string identifier) {
  base::MutexLock lock(impl_->mutex);
  impl_->locale = std::move(identifier);
  impl_->format.reset();
}

std::string DateFormatter::timeZone() const {
  base::MutexLock lock(impl_->mutex);
  return impl_->timeZone;
}

void DateFormatter::setTimeZone(std::string identifier) {
  base::MutexLock lock(impl_->mutex);
  impl_->timeZone = std::move(identifier);
  impl_->format.reset();
}

std::string DateFormatter::stringFromDate(Date date) const {
  base::MutexLock lock(impl_->mutex);
  UDateFormat* format = impl_->ensure();
  if (!format) return {};
  // ICU takes milliseconds since 1970 as a double: 1.5 seconds becomes 1500.
  const UDate millis = date.timeIntervalSince1970() * 1000.0;
  std::u16string out(64, u'\0');
  // The first pass uses 64 units. On overflow ICU reports the length it needs, and the second
  // pass, with room for that plus a terminator, is enough.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        udat_format(format, millis, out.data(), static_cast<int32_t>(out.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(length + 1);
      continue;
    }
    if (U_FAILURE(status)) return {};
    out.resize(length);
    return str::fromUtf16(out);
  }
  return {};
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const {
  base::MutexLock lock(impl_->mutex);
  UDateFormat* format = impl_->ensure();
  if (!format) return std::nullopt;
  const std::u16string text16 = str::toUtf16(text);
  int32_t position = 0;
  UErrorCode status = U_ZERO_ERROR;
  const UDate millis =
      udat_parse(format, text16.data(), static_cast<int32_t>(text16.size()), &position, &status);
  // The parse must consume all the text: trailing characters after a valid date make it fail.
  if (U_FAILURE(status) || position != static_cast<int32_t>(text16.size())) return std::nullopt;
  return Date::dateWithTimeIntervalSince1970(millis / 1000.0);
}

std::string DateFormatter::localTimeZoneIdentifier() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    // A leading ':' (POSIX form) is stripped. An absolute path is cut down to its zone after
    // "zoneinfo/". A path without that part leaves the zone empty and falls through to the system
    // setting.
    std::string zone = tz[0] == ':' ? std::string(tz + 1) : std::string(tz);
    if (!zone.empty() && zone[0] == '/') zone = zoneFromPath(zone);
    if (!zone.empty()) return zone;
  }
  std::error_code ec;
  // /etc/localtime normally links into the zoneinfo tree. If it is not a link, or cannot be read,
  // the answer is "UTC".
  const auto target = std::filesystem::read_symlink("/etc/localtime", ec);
  if (!ec) {
    const std::string zone = zoneFromPath(target.string());
    if (!zone.empty()) return zone;
  }
  return "UTC";
}

}  // namespace ns
