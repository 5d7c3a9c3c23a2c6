#include "tests/support/PageScript.h"

#include <fstream>

#include "tests/support/TestSandbox.h"

namespace omvi::testing {

PageScript& PageScript::line(const Json& command) { return raw(command.dump()); }

PageScript& PageScript::raw(const std::string& text) {
  last_ = text_.size();
  text_ += text;
  text_ += '\n';
  return *this;
}

PageScript& PageScript::with(const Json& fields) {
  Json last = Json::parse(text_.substr(last_), nullptr, false);
  if (!last.is_object()) return *this;
  last.update(fields);
  text_.resize(last_);
  return line(last);
}

PageScript& PageScript::exec(const std::string& feature, const std::string& action,
                             const Json& args) {
  return line({{"exec", feature}, {"action", action}, {"args", args}});
}

PageScript& PageScript::execSync(const std::string& feature, const std::string& action,
                                 const Json& args) {
  return line({{"execSync", feature}, {"action", action}, {"args", args}});
}

std::string PageScript::call(const std::string& feature, const std::string& action,
                             const Json& options, double timeout) {
  const std::string id = "cb" + std::to_string(++calls_);
  exec(feature, action, Json::array({id, options}));
  wait(id, timeout);
  return id;
}

PageScript& PageScript::wait(const std::string& callbackId, double timeout) {
  Json command{{"wait", "callback"}, {"callback", callbackId}};
  if (timeout > 0) command["timeout"] = timeout;
  return line(command);
}

PageScript& PageScript::waitIdle() { return line({{"wait", "idle"}}); }

PageScript& PageScript::tap(const Json& target) { return line({{"tap", target}}); }

PageScript& PageScript::advance(double seconds) { return line({{"advance", seconds}}); }

PageScript& PageScript::screenshot(const std::filesystem::path& path) {
  return line({{"screenshot", path.string()}});
}

PageScript& PageScript::find(const Json& what) { return line({{"find", what}}); }

PageScript& PageScript::event(const std::string& name, const Json& fields) {
  Json command{{"event", name}};
  command.update(fields);
  return line(command);
}

PageScript& PageScript::operator+=(const PageScript& more) {
  if (more.text_.empty()) return *this;
  last_ = text_.size() + more.last_;
  text_ += more.text_;
  calls_ += more.calls_;
  return *this;
}

HostRun PageScript::play(const PlayOptions& options) const {
  const std::filesystem::path work = options.work.empty() ? sandbox() : options.work;
  const std::filesystem::path data = options.data.empty() ? sandbox() / "data" : options.data;
  HostAppOptions run;
  run.waitForIdle = options.waitForIdle;
  run.shellPrefix = options.shellPrefix;
  if (options.manualClock) run.extraArguments = "--manual-clock";
  if (!options.device.is_null()) {
    const std::filesystem::path profile = work / "device.json";
    std::ofstream(profile) << options.device.dump();
    run.extraArguments += " --device '" + profile.string() + "'";
  }
  if (!options.arguments.empty()) run.extraArguments += " " + options.arguments;
  return runHostApp(options.hostapp.empty() ? OMVI_DEFAULT_HOSTAPP : options.hostapp, text_, data,
                    work, run);
}

}  // namespace omvi::testing
