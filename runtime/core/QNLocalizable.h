#pragma once

#include <string>

// The runtime's texts. Keys are the English texts themselves; a language's table, when the app
// ships one, holds the translations: "<language>.lproj/QNLocalizableDev.strings" (developer and
// error texts) and "<language>.lproj/QNLocalizableUser.strings" (texts users read) in the main
// bundle, chosen by the user's preferred languages. A text without a translation is answered in
// English. Any thread.
class QNLocalizable {
 public:
  static std::string devLocalizedStringForKey(const std::string& key);
  static std::string userLocalizedStringForKey(const std::string& key);

  static constexpr const char* kDevTable = "QNLocalizableDev";
  static constexpr const char* kUserTable = "QNLocalizableUser";
};
