#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/foundation/Result.h"
#include "platform/objc/Object.h"

namespace ui {
class ActivityIndicatorView;
class Label;
class ScrollView;
class View;
}  // namespace ui

namespace omvi::core {

class WebEngine;

// Told what a web engine does; held weakly.
class WebEngineDelegate {
 public:
  virtual void webEngineDidStartLoad(WebEngine& engine) { (void)engine; }
  virtual void webEngineDidFinishLoad(WebEngine& engine) { (void)engine; }
  virtual void webEngineDidFailLoad(WebEngine& engine, const ns::Error& error) {
    (void)engine;
    (void)error;
  }
  virtual void webEngineDidEvaluateScript(WebEngine& engine, const std::string& script) {
    (void)engine;
    (void)script;
  }
  // Load progress, from 0 to 1.
  virtual void webEngineDidChangeProgress(WebEngine& engine, double progress) {
    (void)engine;
    (void)progress;
  }
  // A navigation of the page that the URL override kept from loading.
  virtual void webEngineDidInterceptURL(WebEngine& engine, const std::string& url) {
    (void)engine;
    (void)url;
  }
  // The user pulled the page down far enough, or the page began a refresh.
  virtual void webEngineDidPullToRefresh(WebEngine& engine) { (void)engine; }

 protected:
  ~WebEngineDelegate() = default;
};

// The stand-in of a page's web view: no script runs and HTML is only drawn (the body's
// background colour and its text, DocumentLook.h), but the state a browser keeps is real: the URL
// and its history, the title, whether a load is under way or done, its progress, and every
// script evaluated in the page, in order. Loads finish on a later turn of the main loop: a file
// URL loads when the file exists inside the sandbox (its title from its <title> element, else its
// file name) and fails otherwise; other URLs load at once with the URL as title. Preload scripts
// are evaluated as each load starts. What a script evaluates to is set per script text (an
// answer, a failure, or an answer after a delay on the clock), else comes from the script
// evaluator, null by default. The web view is a scroll view that can have a pull-to-refresh
// header. Main thread.
class WebEngine : public objc::Object {
 public:
  using ScriptEvaluator = std::function<ns::Result<Json>(const std::string& script)>;
  // An error is given when the script failed.
  using Completion =
      ns::OnceFunction<void(const Json& result, const std::optional<ns::Error>& error)>;

  WebEngine();
  ~WebEngine() override;

  // The view that shows the page (a ui::ScrollView); it fills the frame's view.
  const std::shared_ptr<ui::View>& webview() const { return webview_; }
  const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
  // What the loaded document shows; empty before a load with a document.
  const std::string& documentText() const;

  void setDelegate(std::weak_ptr<WebEngineDelegate> delegate) { delegate_ = std::move(delegate); }

  // Navigation. A new load drops the entries ahead of the current one.
  void loadRequest(const std::string& url);
  // Text loaded as a page of `mimeType` with `baseURL` as its address ("about:blank" without).
  void loadData(const std::string& data, const std::string& mimeType,
                const std::string& textEncodingName, const std::string& baseURL);
  void reload();
  void stopLoading();
  void goBack();
  void goForward();
  bool canGoBack() const { return index_ > 0; }
  bool canGoForward() const { return index_ + 1 < history_.size(); }

  // The current entry's URL; empty before the first load.
  std::string URL() const;
  const std::string& title() const { return title_; }
  bool isLoading() const { return loading_; }
  // The current entry finished loading (and nothing is loading now).
  bool isLoaded() const { return loaded_; }
  const std::vector<std::string>& history() const { return history_; }
  std::size_t historyIndex() const { return index_; }
  // The loaded text of a data load, empty otherwise.
  const std::string& loadedData() const { return data_; }
  const std::string& mimeType() const { return mimeType_; }

  // A link the page itself follows: the URL override may keep it from loading.
  void navigate(const std::string& url);
  // The override: {"mode": "allow" | "reject", "match": wildcard ("*" any run, "?" one
  // character)}. "reject" keeps matching URLs from loading, "allow" every other one; null or a
  // missing "match" turns it off.
  void setUrlOverride(const Json& options);
  bool overridesURL(const std::string& url) const;

  // Scripts evaluated when each load starts, in order.
  void setPreloadScripts(std::vector<std::string> scripts) { preloadScripts_ = std::move(scripts); }
  void appendPreloadScript(std::string script) { preloadScripts_.push_back(std::move(script)); }
  const std::vector<std::string>& preloadScripts() const { return preloadScripts_; }

  // Pull to refresh: while enabled a drag down past the threshold starts a refresh, as does
  // beginPullToRefresh; the header's spinner turns until endPullToRefresh.
  static constexpr double kPullToRefreshThreshold = 60;
  void setPullToRefreshEnabled(bool enabled);
  bool isPullToRefreshEnabled() const { return pullToRefresh_; }
  void beginPullToRefresh();
  void endPullToRefresh();
  bool isRefreshing() const { return refreshing_; }

  // How the page answers one exact script: a value, a failure (error text) and a delay in
  // seconds on the clock.
  struct ScriptAnswer {
    Json value;
    std::optional<std::string> error;
    double delay = 0;
  };
  void setScriptAnswer(const std::string& script, ScriptAnswer answer);

  // Evaluates a script: it is recorded and reported to the delegate at once; the completion runs
  // on a later turn of the main loop with what the evaluator answers.
  void evaluateJavaScript(const std::string& script, Completion completion = nullptr);
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
  void setScriptEvaluator(ScriptEvaluator evaluator) { evaluator_ = std::move(evaluator); }

 private:
  void startLoad();
  void finishLoad(std::uint64_t generation);
  void setProgress(double progress);
  void show(const std::string& html);
  class ScrollWatcher;

  std::shared_ptr<ui::View> webview_;
  std::shared_ptr<ui::ScrollView> scrollView_;
  std::shared_ptr<ui::Label> textView_;
  std::shared_ptr<ui::ActivityIndicatorView> spinner_;
  std::shared_ptr<ScrollWatcher> watcher_;
  Json urlOverride_;
  std::vector<std::string> preloadScripts_;
  bool pullToRefresh_ = false;
  bool refreshing_ = false;
  std::map<std::string, ScriptAnswer> answers_;
  std::weak_ptr<WebEngineDelegate> delegate_;
  std::vector<std::string> history_;
  std::size_t index_ = 0;
  std::string title_;
  std::string data_;
  std::string mimeType_;
  bool loading_ = false;
  bool loaded_ = false;
  // Bumped by every start and stop, so a stopped load never finishes.
  std::uint64_t generation_ = 0;
  std::vector<std::string> scripts_;
  ScriptEvaluator evaluator_;
};

}  // namespace omvi::core
