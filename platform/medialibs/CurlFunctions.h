#pragma once

// The libcurl functions the project calls, one line each, as in FFmpegFunctions.h:
//   X(return type, name, (parameters), (arguments), result when libcurl cannot be loaded)
// curl_easy_setopt, curl_multi_setopt and curl_easy_getinfo are variadic and have trampolines of
// their own (CurlShim.cpp). curl_global_init runs once, when the library is opened.
#define OMVI_CURL_FUNCTIONS(X)                                                                   \
  X(CURL*, curl_easy_init, (), (), nullptr)                                                      \
  X(void, curl_easy_cleanup, (CURL * curl), (curl), )                                            \
  X(void, curl_easy_reset, (CURL * curl), (curl), )                                              \
  X(const char*, curl_easy_strerror, (CURLcode code), (code), "libcurl is not available")        \
  X(CURLM*, curl_multi_init, (), (), nullptr)                                                    \
  X(CURLMcode, curl_multi_cleanup, (CURLM * multi_handle), (multi_handle), CURLM_INTERNAL_ERROR) \
  X(CURLMcode, curl_multi_add_handle, (CURLM * multi_handle, CURL * curl_handle),                \
    (multi_handle, curl_handle), CURLM_INTERNAL_ERROR)                                           \
  X(CURLMcode, curl_multi_remove_handle, (CURLM * multi_handle, CURL * curl_handle),             \
    (multi_handle, curl_handle), CURLM_INTERNAL_ERROR)                                           \
  X(CURLMcode, curl_multi_perform, (CURLM * multi_handle, int* running_handles),                 \
    (multi_handle, running_handles), CURLM_INTERNAL_ERROR)                                       \
  X(CURLMsg*, curl_multi_info_read, (CURLM * multi_handle, int* msgs_in_queue),                  \
    (multi_handle, msgs_in_queue), nullptr)                                                      \
  X(CURLMcode, curl_multi_poll,                                                                  \
    (CURLM * multi_handle, struct curl_waitfd extra_fds[], unsigned int extra_nfds,              \
     int timeout_ms, int* ret),                                                                  \
    (multi_handle, extra_fds, extra_nfds, timeout_ms, ret), CURLM_INTERNAL_ERROR)                \
  X(CURLMcode, curl_multi_timeout, (CURLM * multi_handle, long* milliseconds),                   \
    (multi_handle, milliseconds), CURLM_INTERNAL_ERROR)                                          \
  X(CURLMcode, curl_multi_wakeup, (CURLM * multi_handle), (multi_handle), CURLM_INTERNAL_ERROR)  \
  X(struct curl_slist*, curl_slist_append, (struct curl_slist * list, const char* data),         \
    (list, data), nullptr)                                                                       \
  X(void, curl_slist_free_all, (struct curl_slist * list), (list), )
