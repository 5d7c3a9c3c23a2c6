#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/objc/Object.h"

namespace ui {
class View;
}

class SLXWebEngine;

// Told what a web engine does; held weakly.
class SLXWebEngineDelegate {
 public:
  virtual void webEngineDidStartLoad(SLXWebEngine& engine) { (void)engine; }
  virtual void webEngineDidFinishLoad(SLXWebEngine& engine) { (void)engine; }
  virtual void webEngineDidFailLoad(SLXWebEngine& engine, const ns::Error& error) {
    (void)engine;
    (void)error;
  }
  virtual void webEngineDidEvaluateScript(SLXWebEngine& engine, const std::string& script) {
    (void)engine;
    (void)script;
  }

 protected:
  ~SLXWebEngineDelegate() = default;
};

// The stand-in of a page's web view: no HTML is rendered and no script runs, but the state a
// browser keeps is real: the URL and its history, the title, whether a load is under way or
// done, and every script evaluated in the page, in order. Loads finish on a later turn of the
// main loop: a file URL loads when the file exists (its title from its <title> element, else its
// file name) and fails otherwise; other URLs load at once with the URL as title. What a script
// evaluates to comes from the script evaluator, null by default. Main thread.
class SLXWebEngine : public objc::Object {
 public:
  using ScriptEvaluator = std::function<ns::Result<Json>(const std::string& script)>;
  // An error is given when the script failed.
  using Completion = std::function<void(const Json& result, const std::optional<ns::Error>& error)>;

  SLXWebEngine();
  ~SLXWebEngine() override;

  // The view that shows the page; it fills the frame's view.
  const std::shared_ptr<ui::View>& webview() const { return webview_; }

  void setDelegate(std::weak_ptr<SLXWebEngineDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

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

  // Evaluates a script: it is recorded and reported to the delegate at once; the completion runs
  // on a later turn of the main loop with what the evaluator answers.
  void evaluateJavaScript(const std::string& script, Completion completion = nullptr);
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
  void setScriptEvaluator(ScriptEvaluator evaluator) { evaluator_ = std::move(evaluator); }

 private:
  void startLoad();
  void finishLoad(std::uint64_t generation);

  std::shared_ptr<ui::View> webview_;
  std::weak_ptr<SLXWebEngineDelegate> delegate_;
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
