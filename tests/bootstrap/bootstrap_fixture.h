/*
 * Gives a bootstrap test its own preferences, secure store, box store and error handler, and
 * undoes the process-wide swaps afterwards. SetUp installs the replacements and keeps what was
 * there before; TearDown puts those back once the holders are gone. The holders are built on the
 * first call of holders(), from the modules added up to then, so fakes and stored sessions have to
 * be set up before it. Modules and sync gate write to one shared log, which lets a test compare
 * the order of calls across them.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/bootstrap/app_holders.h"
#include "app/providers/account_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/module_data_holder.h"
#include "app/services/backend_api_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/services/secure_store/session_token_store.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/temp_dir.h"
#include "toolkit/error_reporting.h"

namespace quorvel::testing {

// What the fakes did, in order.
using EventLog = std::vector<std::string>;

// A module holder that records its calls.
class FakeModule : public ModuleDataHolder {
 public:
  FakeModule(std::string name, EventLog& log) : name_(std::move(name)), log_(log) {}

  Task<void> initLocalData(InitOptions options) override {
    log_.push_back("init:" + name_ + (options.createDefaults ? ":defaults" : ":empty"));
    // The entry is logged before the throw, so a failing call still shows up in the log. As this
    // is a coroutine, the exception reaches whoever awaits the task, not the caller that creates
    // it.
    if (failInit) throw std::runtime_error(name_ + " init failed");
    co_return;
  }
  Task<void> clearLocalData() override {
    log_.push_back("clear:" + name_);
    if (failClear) throw std::runtime_error(name_ + " clear failed");
    co_return;
  }
  bool hasMeaningfulLocalData() const override { return meaningful; }
  void startupFinished() override { log_.push_back("finished:" + name_); }

  bool failInit = false;
  bool failClear = false;
  bool meaningful = false;

 private:
  std::string name_;
  EventLog& log_;
};

class FakeSync : public SyncGate {
 public:
  explicit FakeSync(EventLog& log) : log_(log) {}
  Task<void> beginSessionSeed() override {
    log_.push_back("sync:seed");
    co_return;
  }
  void markModulesReady(bool triggerSync) override {
    log_.push_back(triggerSync ? "sync:ready" : "sync:ready-quiet");
  }
  Task<void> fullResyncNow() override {
    log_.push_back("sync:full");
    co_return;
  }

 private:
  EventLog& log_;
};

// Private preferences, secure store and box store; the backend is a closed local port, so a
// restored session's background check fails without a reply and the session stays.
class BootstrapTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    setenv("QUORVEL_API_BASE_URL", "http://127.0.0.1:1/", 1);
    previousPreferences_ = setPreferenceStore(preferences_);
    previousSecure_ = PlatformSecureStore::setInstance(secure_);
    previousReporter_ = errorReportHandler();
    // The handler captures the fixture, so TearDown has to put the previous one back before the
    // fixture is destroyed.
    errorReportHandler() = [this](const ErrorReport& report) { reports.push_back(report); };
  }

  void TearDown() override {
    // The holders go first, while the stores they were built on are still installed.
    holders_.reset();
    errorReportHandler() = previousReporter_;
    PlatformSecureStore::setInstance(previousSecure_);
    setPreferenceStore(previousPreferences_);
    TempDirTest::TearDown();
  }

  std::filesystem::path storeFolder() const { return dataHome() / "vurn"; }

  // Builds the holders once and returns the same object afterwards; a module added after the first
  // call is not passed on.
  AppHolders& holders() {
    if (!holders_) {
      AppHolders::Options options;
      options.store = &store_;
      options.storeFolder = [folder = storeFolder()]() -> Task<std::string> {
        std::filesystem::create_directories(folder);
        co_return folder.string();
      };
      options.secureStore = secure_.get();
      options.sync = &sync_;
      for (auto& module : modules_) options.extraModules.push_back(module.get());
      holders_ = std::make_unique<AppHolders>(std::move(options));
    }
    return *holders_;
  }

  // The modules sit behind unique_ptr, so a returned reference stays valid when the vector grows
  // with later additions.
  FakeModule& addModule(const std::string& name) {
    return *modules_.emplace_back(std::make_unique<FakeModule>(name, log));
  }

  // A signed-in session as a previous run left it.
  void storeSession(const std::string& email, const std::string& token) {
    preferences_->setString(kAuthEmailKey, email);
    awaitTask(tokens_.write(token, "Bearer"));
  }

  std::vector<std::string> reportContexts() const {
    std::vector<std::string> contexts;
    for (const auto& report : reports) contexts.push_back(report.context);
    return contexts;
  }

  // Declared ahead of sync_, which binds a reference to it during construction.
  EventLog log;
  std::vector<ErrorReport> reports;
  std::shared_ptr<MemoryPreferenceStore> preferences_ = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<PlatformSecureStore> secure_ =
      std::make_shared<PlatformSecureStore>(nullptr, true);
  // Binds to the object secure_ points to, so it must stay below secure_ in the member order.
  SessionTokenStore tokens_{*secure_};
  vurn::VurnImpl store_;
  FakeSync sync_{log};

 private:
  std::vector<std::unique_ptr<FakeModule>> modules_;
  // Last of the two owners, so it is destroyed before the modules whose raw pointers it was given.
  std::unique_ptr<AppHolders> holders_;
  std::shared_ptr<PreferenceStore> previousPreferences_;
  std::shared_ptr<PlatformSecureStore> previousSecure_;
  ErrorReportHandler previousReporter_;
};

}  // namespace quorvel::testing
