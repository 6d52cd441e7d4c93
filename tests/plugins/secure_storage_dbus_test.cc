/*
 * Tests the libsecret facade, and the PlatformSecureStore built on it, against a real
 * gnome-keyring daemon on a private D-Bus session bus. SetUp redirects the process-wide
 * preferences, log sink and runtime directory; a test then starts the bus and the keyring, which
 * have to come up in that order because the keyring finds the bus through the environment. The
 * facade is checked for what it reports, the store for how it falls back when the service is
 * missing, locked or gone. TearDown closes the connections before it ends the two daemons.
 */
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/common/debug_log.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/facade_call.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "plugins/secure_storage/libsecret_secure_storage.h"
#include "tests/support/await_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using Availability = PlatformSecureStore::Availability;
using Error = SecureStorageFacade::Error;

// Used both to start the keyring unlocked and to unlock it later, so the two have to be the same
// value.
constexpr const char* kPassword = "test-password";

// The placeholder is replaced by the test's own socket directory. The policy lets a client own any
// name, which the keyring needs to claim its service name.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// A process this test started and ends, by its id.
class Child {
 public:
  Child() = default;
  explicit Child(GPid pid) : pid_(pid) {}
  // Leaves 0 behind in the source, so only one object ever stops a given process.
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, 0)) {}
  Child& operator=(Child&& other) noexcept {
    // Ends the process held so far, which would otherwise be left running without an owner.
    stop();
    pid_ = std::exchange(other.pid_, 0);
    return *this;
  }
  ~Child() { stop(); }

  // With WNOHANG, waitpid returns 0 as long as the child is alive.
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  // Waits until the process has really ended, so it neither stays a zombie nor goes on writing
  // into the test's directory. Once the id is 0 another call does nothing.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
    pid_ = 0;
  }

 private:
  GPid pid_ = 0;
};

// Reads byte by byte, so nothing after the newline is taken from the pipe. A timeout, a read error
// and an end of file before the newline all give nullopt.
std::optional<std::string> readLine(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Polls in slices of 100 ms, so the deadline is checked again even when no data comes.
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

// Each test gets a session bus of its own (no service activation, so nothing can put a prompt on
// a display) with gnome-keyring's secret service on it, keeping its keyrings in the test's private
// data directory. The test's process talks to that bus only.
class SecretServiceTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The preference store and the log sink are global to the process; the previous ones are kept
    // so that TearDown can put them back.
    previousPreferences_ = setPreferenceStore(preferences);
    previousSink_ = setDebugLogSink([this](std::string_view line) { logLines.emplace_back(line); });
    saveVariable("DBUS_SESSION_BUS_ADDRESS");
    saveVariable("XDG_RUNTIME_DIR");
    auto runtime = tempPath() / "run";
    std::filesystem::create_directories(runtime);
    // The runtime directory is meant to be accessible to its owner only.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    g_setenv("XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
    registry.add<SecureStorageFacade>(facade);
  }

  void TearDown() override {
    // The order matters: queued callbacks run while the service is still there, then the
    // connections close, then the keyring stops, and the bus goes last.
    drainMainLoop();
    forgetConnections();
    keyring_.stop();
    bus_.stop();
    for (auto& [name, value] : savedVariables_) {
      // A variable that was not set before is removed again instead of being left as an empty
      // string.
      if (value) {
        g_setenv(name.c_str(), value->c_str(), TRUE);
      } else {
        g_unsetenv(name.c_str());
      }
    }
    setDebugLogSink(previousSink_);
    setPreferenceStore(previousPreferences_);
    TempDirTest::TearDown();
  }

  // Starts the private bus and the keyring, unlocked with a test password. Empty on success, else
  // why the secret service could not start.
  std::string startSecretService() {
    auto busDir = tempPath() / "bus";
    std::filesystem::create_directories(busDir);
    std::string config = kBusConfig;
    // The five characters are the length of the placeholder.
    config.replace(config.find("@DIR@"), 5, busDir.string());
    writeFile(tempPath() / "bus.conf", config);
    std::string configArg = "--config-file=" + (tempPath() / "bus.conf").string();
    // With --nofork the spawned id is the daemon itself, so Child can stop it. The address is
    // printed to standard output, which is the pipe read below.
    std::vector<const char*> busArgv = {"dbus-daemon", configArg.c_str(), "--nofork",
                                        "--print-address=1", nullptr};
    GPid busPid = 0;
    int busOut = -1;
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD the id could not be waited for in Child.
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(busArgv.data()), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                              G_SPAWN_STDERR_TO_DEV_NULL),
                                  nullptr, nullptr, &busPid, nullptr, &busOut, nullptr, &error)) {
      std::string reason = error->message;
      g_error_free(error);
      return "dbus-daemon did not start: " + reason;
    }
    // Taken over before the address is read, so the daemon is also ended when one of the checks
    // below returns early.
    bus_ = Child(busPid);
    // The bus picks its socket name inside the directory itself, so the address is known only from
    // what it prints.
    auto address = readLine(busOut, 10s);
    ::close(busOut);
    if (!address || address->empty()) return "dbus-daemon gave no address";
    busAddress = *address;
    // Set before the keyring starts, since the daemon inherits the environment and finds the bus
    // through it.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), TRUE);
    return startKeyring();
  }

  // Unlocked with the test password, or, when `locked`, as a session without one starts it: the
  // keyrings on disk load locked.
  std::string startKeyring(bool locked = false) {
    std::vector<const char*> argv = {"gnome-keyring-daemon", "--foreground",
                                     "--components=secrets"};
    // With --unlock the daemon takes the password from its standard input.
    if (!locked) argv.push_back("--unlock");
    argv.push_back(nullptr);
    GPid pid = 0;
    int in = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(
            nullptr, const_cast<char**>(argv.data()), nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                        G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, &pid, &in, nullptr, nullptr, &error)) {
      std::string reason = error->message;
      g_error_free(error);
      return "gnome-keyring-daemon did not start: " + reason;
    }
    keyring_ = Child(pid);
    bool written = true;
    // The pipe is closed right after the password, which marks its end. A locked start writes
    // nothing and only closes the pipe.
    if (!locked) {
      written =
          ::write(in, kPassword, strlen(kPassword)) == static_cast<ssize_t>(strlen(kPassword));
    }
    ::close(in);
    if (!written) return "could not hand the password to gnome-keyring-daemon";
    // A successful spawn says only that the process began; it can be used once it owns its name on
    // the bus.
    if (!waitForSecretService()) return "gnome-keyring-daemon did not take the secret service name";
    return "";
  }

  // Ends the keyring and starts it again as a session without the password does.
  std::string restartKeyringLocked() {
    // Connections go first, so that libsecret does not carry its state from the old daemon over to
    // the new one. The bus keeps running, so its address stays valid.
    forgetConnections();
    keyring_.stop();
    return startKeyring(/*locked=*/true);
  }

  // Unlocks the default collection with the password as the desktop's own log-in does, through
  // the keyring's private interface, without a prompt.
  void unlockWithPassword() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus, nullptr) << error->message;
    auto call = [&](const char* path, const char* interface, const char* method,
                    GVariant* arguments) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.secrets", path, interface, method, arguments, nullptr,
          G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
      EXPECT_NE(reply, nullptr) << method << ": " << (error ? error->message : "");
      return reply;
    };
    const char* service = "/org/freedesktop/secrets";
    GVariant* alias = call(service, "org.freedesktop.Secret.Service", "ReadAlias",
                           g_variant_new("(s)", "default"));
    // The plain algorithm sends the secret unencrypted and needs no key exchange, hence the empty
    // argument.
    GVariant* session = call(service, "org.freedesktop.Secret.Service", "OpenSession",
                             g_variant_new("(sv)", "plain", g_variant_new_string("")));
    ASSERT_TRUE(alias && session);
    const gchar* collection = nullptr;
    // The ampersand borrows the path from the reply instead of copying it, so alias, and likewise
    // session, have to stay alive until the unlock call was made.
    g_variant_get(alias, "(&o)", &collection);
    GVariant* output = nullptr;
    const gchar* sessionPath = nullptr;
    g_variant_get(session, "(v&o)", &output, &sessionPath);
    // A secret here is the session path, the parameters (none for plain), the value as bytes and
    // its content type.
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", sessionPath, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword, strlen(kPassword), 1),
        "text/plain");
    GVariant* done =
        call(service, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
             "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", collection, secret));
    // The secret is missing from this list because the message built from it took over its
    // floating reference. A failed call leaves done null.
    for (GVariant* v : {alias, session, output, done}) {
      if (v) g_variant_unref(v);
    }
    g_object_unref(bus);
  }

  bool waitForSecretService() {
    GError* error = nullptr;
    // A connection of its own, so that waiting does not create the shared session connection that
    // GIO keeps for the process.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
      g_error_free(error);
      return false;
    }
    bool owned = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Gives up early when the daemon has exited. Otherwise it asks about every 20 ms, for up to
    // ten seconds.
    while (!owned && keyring_.running() && std::chrono::steady_clock::now() < deadline) {
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
          G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
      // A failed call gives no reply and simply counts as not owned yet.
      if (reply) {
        gboolean has = FALSE;
        g_variant_get(reply, "(b)", &has);
        g_variant_unref(reply);
        owned = has;
      }
      if (!owned) g_usleep(20'000);
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return owned;
  }

  // GIO keeps the first session connection of a process for good, so a test that follows another
  // one in the same process runs in a process of its own (ctest starts one per test anyway). True
  // when the test ran elsewhere.
  bool ranInOwnProcess() {
    // Static, so it is shared by the tests of this process: the first one to get here runs in
    // place and the later ones are sent to a child.
    static bool connected = false;
    if (!connected) {
      connected = true;
      return false;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Names exactly one test. In the child the static starts as false again, so the test runs
    // there directly and spawns nothing further.
    std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::vector<const char*> argv = {"/proc/self/exe", filter.c_str(), nullptr};
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    bool spawned =
        g_spawn_sync(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_STDERR_TO_DEV_NULL,
                     nullptr, nullptr, &out, nullptr, &status, &error);
    EXPECT_TRUE(spawned) << (error ? error->message : "");
    if (error) g_error_free(error);
    // A failed test makes the child exit with a nonzero status, which fails this one too and shows
    // the child's output.
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << (out ? out : "");
    g_free(out);
    return true;
  }

  // Drops the session connections that libsecret and GIO keep, so nothing talks to a dead bus.
  void forgetConnections() {
    secret_service_disconnect();
    // Gives null when no bus can be reached, as in the test without a bus; then there is nothing
    // to close.
    if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      // GIO by default ends the process when the far side closes a session connection, which must
      // not happen to the test when its bus stops.
      g_dbus_connection_set_exit_on_close(session, FALSE);
      g_dbus_connection_close_sync(session, nullptr, nullptr);
      g_object_unref(session);
    }
  }

  void lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_NE(service, nullptr) << error->message;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "no default collection");
    GList* objects = g_list_append(nullptr, collection);
    // Returns how many objects were locked, so 1 means that the default collection really is
    // locked.
    EXPECT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
  }

  // The bus stays up, so later calls still find a bus but no secret service on it.
  void killKeyring() { keyring_.stop(); }

  // The facade's calls, awaited.
  std::pair<std::optional<std::string>, Error> facadeRead(const std::string& key) {
    using Answer = std::pair<std::optional<std::string>, Error>;
    // The awaited task yields a single value, so the two callback arguments are packed into a
    // pair. An empty value together with an empty error means that the key is absent.
    return awaitTask(callFacade<Answer>([this, key](std::function<void(Answer)> done) {
      facade->read(key, [done](std::optional<std::string> value, Error error) {
        done({std::move(value), std::move(error)});
      });
    }));
  }
  std::pair<bool, Error> facadeContains(const std::string& key) {
    using Answer = std::pair<bool, Error>;
    return awaitTask(callFacade<Answer>([this, key](std::function<void(Answer)> done) {
      facade->containsKey(key, [done](bool contains, Error error) { done({contains, error}); });
    }));
  }
  Error facadeWrite(const std::string& key, const std::string& value) {
    return awaitTask(callFacade<Error>(
        [this, key, value](std::function<void(Error)> done) { facade->write(key, value, done); }));
  }
  Error facadeUnlock() {
    return awaitTask(
        callFacade<Error>([this](std::function<void(Error)> done) { facade->unlock(done); }));
  }
  Error facadeRemove(const std::string& key) {
    return awaitTask(callFacade<Error>(
        [this, key](std::function<void(Error)> done) { facade->remove(key, done); }));
  }

  std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
  // Built with the fixture, before SetUp changes the environment, so a constructor that connected
  // at once would reach the wrong bus.
  std::shared_ptr<LibsecretSecureStorage> facade = std::make_shared<LibsecretSecureStorage>();
  PluginRegistry registry;
  std::vector<std::string> logLines;
  std::string busAddress;

 private:
  void saveVariable(const char* name) {
    const char* value = g_getenv(name);
    savedVariables_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

  // Declared before keyring_ and so destroyed after it, which keeps the bus up for as long as the
  // keyring.
  Child bus_;
  Child keyring_;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedVariables_;
  std::shared_ptr<PreferenceStore> previousPreferences_;
  DebugLogSink previousSink_;
};

// A macro because both the return and GTEST_SKIP have to leave the test body itself, which a
// helper function could not do. The do-while makes it a single statement.
#define START_SECRET_SERVICE()                                                   \
  do {                                                                           \
    if (ranInOwnProcess()) return;                                               \
    std::string why = startSecretService();                                      \
    if (!why.empty()) GTEST_SKIP() << "no secret service for the test: " << why; \
  } while (0)

TEST_F(SecretServiceTest, FacadeStoresReadsAndDeletesInThePrivateKeyring) {
  START_SECRET_SERVICE();
  EXPECT_EQ(facadeRead("auth_token"), std::make_pair(std::optional<std::string>(), Error()));
  EXPECT_EQ(facadeContains("auth_token"), std::make_pair(false, Error()));
  EXPECT_EQ(facadeWrite("auth_token", "tök-1 with blanks "), Error());
  EXPECT_EQ(facadeWrite("auth_token", "tök-2"), Error());  // replaces, no second item
  // This key begins with the other one, so the checks below show that reading and removing match
  // the whole key and not a prefix.
  EXPECT_EQ(facadeWrite("auth_token_type", "Bearer"), Error());
  EXPECT_EQ(facadeRead("auth_token").first, "tök-2");
  EXPECT_EQ(facadeRead("auth_token_type").first, "Bearer");
  EXPECT_EQ(facadeContains("auth_token"), std::make_pair(true, Error()));
  EXPECT_EQ(facadeRemove("auth_token"), Error());
  EXPECT_EQ(facadeRead("auth_token"), std::make_pair(std::optional<std::string>(), Error()));
  EXPECT_EQ(facadeRead("auth_token_type").first, "Bearer");
  // Removing a key that was never stored is not an error.
  EXPECT_EQ(facadeRemove("never_written"), Error());
  // Shows that the keyring files landed in the test's own data directory.
  EXPECT_TRUE(std::filesystem::exists(dataHome() / "keyrings"));
}

TEST_F(SecretServiceTest, StoreKeepsSecretsInTheServiceAcrossRestarts) {
  START_SECRET_SERVICE();
  // A value left in the preferences: reading it through the store returns it and moves it into the
  // secret service, as the checks after the block show.
  preferences->setString("auth_pending_registration_token", "legacy-reg");
  {
    PlatformSecureStore store(&registry, false);
    awaitTask(store.write("auth_token", "tok"));
    EXPECT_EQ(store.availability(), Availability::available);
    EXPECT_EQ(awaitTask(store.read("auth_pending_registration_token")), "legacy-reg");
  }
  EXPECT_FALSE(preferences->containsKey("auth_pending_registration_token"));
  // A new store has no values in memory, so what it reads has to come from the service.
  PlatformSecureStore restarted(&registry, false);
  EXPECT_EQ(awaitTask(restarted.read("auth_token")), "tok");
  EXPECT_EQ(awaitTask(restarted.read("auth_pending_registration_token")), "legacy-reg");
  awaitTask(restarted.remove("auth_token"));
  // Asks the facade directly, to see that the value is gone from the service and not only from the
  // store.
  EXPECT_EQ(facadeRead("auth_token").first, std::nullopt);
  // An empty log shows that the store did not fall back to keeping values in the process.
  EXPECT_TRUE(logLines.empty());
}

TEST_F(SecretServiceTest, WithoutABusValuesLiveForTheProcessOnly) {
  // Called without the macro, since this test must not have a secret service.
  if (ranInOwnProcess()) return;
  // Points to a socket that does not exist, so connecting fails instead of reaching the real
  // session bus.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (tempPath() / "no-bus").string()).c_str(),
           TRUE);
  auto error = facadeContains(PlatformSecureStore::kProbeKey).second;
  EXPECT_TRUE(error.has_value());
  {
    PlatformSecureStore store(&registry, false);
    awaitTask(store.write("auth_token", "tok"));
    EXPECT_EQ(store.availability(), Availability::unavailable);
    EXPECT_EQ(awaitTask(store.read("auth_token")), "tok");
  }
  // The write and the read both had to do without the service, yet this is reported only once.
  ASSERT_EQ(logLines.size(), 1u);
  EXPECT_NE(logLines[0].find("running process only"), std::string::npos);
  // The fallback keeps the value in memory and does not write it to the preferences.
  EXPECT_FALSE(preferences->containsKey("auth_token"));
  PlatformSecureStore restarted(&registry, false);
  EXPECT_EQ(awaitTask(restarted.read("auth_token")), std::nullopt);
}

TEST_F(SecretServiceTest, LockedKeyringIsAPlatformError) {
  START_SECRET_SERVICE();
  ASSERT_EQ(facadeWrite("auth_token", "tok"), Error());
  lockDefaultCollection();
  // A locked item is neither absent nor deleted.
  EXPECT_TRUE(facadeRead("auth_token").second.has_value());
  EXPECT_TRUE(facadeRemove("auth_token").has_value());
  EXPECT_TRUE(facadeWrite("other", "v").has_value());

  PlatformSecureStore store(&registry, false);
  // The store passes the error on instead of answering that there is no token, which a caller
  // could take for being signed out.
  EXPECT_THROW(awaitTask(store.read("auth_token")), SecureStoreException);
  // A locked keyring still counts as available, unlike a missing service.
  EXPECT_EQ(store.availability(), Availability::available);
  // The facade refuses writes while locked, as shown above, so the store holds this value itself
  // and the next read finds it there instead of failing.
  awaitTask(store.write("auth_token", "fresh"));
  EXPECT_EQ(awaitTask(store.read("auth_token")), "fresh");
  EXPECT_EQ(logLines.size(), 1u);
}

TEST_F(SecretServiceTest, AKeyringLoadedLockedIsUnreadableUntilItIsUnlocked) {
  START_SECRET_SERVICE();
  ASSERT_EQ(facadeWrite("app_lock_pin", "record"), Error());
  ASSERT_EQ(restartKeyringLocked(), "");
  // Nothing can be searched in a collection loaded locked, and its prompt cannot be shown on this
  // bus: what was stored and what never was are both unreadable, never absent.
  for (const char* key : {"app_lock_pin", "never_written"}) {
    SCOPED_TRACE(key);
    auto [value, error] = facadeRead(key);
    EXPECT_EQ(value, std::nullopt);
    EXPECT_TRUE(error.has_value());
  }
  EXPECT_TRUE(facadeRemove("app_lock_pin").has_value());
  // Unlocking would need the prompt, so it fails too.
  EXPECT_TRUE(facadeUnlock().has_value());
  {
    PlatformSecureStore store(&registry, false);
    EXPECT_THROW(awaitTask(store.read("app_lock_pin")), SecureStoreException);
    // The store reports a failed unlock as false, where a failed read throws.
    EXPECT_FALSE(awaitTask(store.unlock()));
  }

  // Unlocked by the desktop meanwhile: read as stored, and an absent key is absent again.
  unlockWithPassword();
  EXPECT_EQ(facadeRead("app_lock_pin"),
            std::make_pair(std::optional<std::string>("record"), Error()));
  EXPECT_EQ(facadeRead("never_written"), std::make_pair(std::optional<std::string>(), Error()));
  // Unlocking a collection that is already open succeeds without doing harm to the answer.
  EXPECT_EQ(facadeUnlock(), Error());
}

TEST_F(SecretServiceTest, ServiceThatGoesAwayKeepsWrittenValuesInTheProcess) {
  START_SECRET_SERVICE();
  PlatformSecureStore store(&registry, false);
  awaitTask(store.write("auth_token", "tok"));
  killKeyring();
  // The service can no longer take the new value, so the store keeps it and the read below does
  // not need the service.
  awaitTask(store.write("auth_token", "tok-2"));
  EXPECT_EQ(awaitTask(store.read("auth_token")), "tok-2");
  awaitTask(store.remove("auth_token"));
  // The keyring still holds the first value, and the removal could not reach it. The store
  // therefore throws instead of calling the key absent.
  EXPECT_THROW(awaitTask(store.read("auth_token")), SecureStoreException);
  // Several calls failed after the keyring went away, but only one line is logged.
  EXPECT_EQ(logLines.size(), 1u);
}

}  // namespace
}  // namespace quorvel::testing
