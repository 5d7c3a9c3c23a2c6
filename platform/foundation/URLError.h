/*
 * Names the URL-loading error domain, its failing-URL key and the codes the HTTP client reports,
 * for urlError to build errors from.
 */
#pragma once

#include <string>

#include "platform/foundation/Error.h"

// The device's URL-loading error domain and the codes the HTTP client reports.
namespace ns {

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
// The URL a failure is about.
inline constexpr const char* kURLErrorFailingURLStringKey = "NSErrorFailingURLStringKey";

inline constexpr long kURLErrorUnknown = -1;
// What a Driver reports for a task cancelled before it completes.
inline constexpr long kURLErrorCancelled = -999;
inline constexpr long kURLErrorBadURL = -1000;
// Both curl's own time-out and an idle deadline passing in the session's turn end with this code.
inline constexpr long kURLErrorTimedOut = -1001;
inline constexpr long kURLErrorUnsupportedURL = -1002;
inline constexpr long kURLErrorCannotFindHost = -1003;
inline constexpr long kURLErrorCannotConnectToHost = -1004;
inline constexpr long kURLErrorNetworkConnectionLost = -1005;
inline constexpr long kURLErrorHTTPTooManyRedirects = -1007;
inline constexpr long kURLErrorResourceUnavailable = -1008;
inline constexpr long kURLErrorNotConnectedToInternet = -1009;
inline constexpr long kURLErrorBadServerResponse = -1011;
// Also reported when the user name or password holds a NUL.
inline constexpr long kURLErrorUserAuthenticationRequired = -1013;
inline constexpr long kURLErrorZeroByteResource = -1014;
inline constexpr long kURLErrorCannotDecodeContentData = -1016;
inline constexpr long kURLErrorCannotParseResponse = -1017;
inline constexpr long kURLErrorFileDoesNotExist = -1100;
inline constexpr long kURLErrorNoPermissionsToReadFile = -1102;
// loadData's failure for a body above its maxBytes.
inline constexpr long kURLErrorDataLengthExceedsMaximum = -1103;
inline constexpr long kURLErrorSecureConnectionFailed = -1200;
inline constexpr long kURLErrorServerCertificateHasBadDate = -1201;
inline constexpr long kURLErrorServerCertificateUntrusted = -1202;
inline constexpr long kURLErrorServerCertificateHasUnknownRoot = -1203;
inline constexpr long kURLErrorServerCertificateNotYetValid = -1204;
// A download whose temporary file cannot be opened or flushed at the end; a failed write of a
// piece gives kURLErrorCannotWriteToFile.
inline constexpr long kURLErrorCannotCreateFile = -3000;
inline constexpr long kURLErrorCannotWriteToFile = -3003;

// An error of the URL domain with its description and the failing URL.
Error urlError(long code, const std::string& description, const std::string& url);

}  // namespace ns
