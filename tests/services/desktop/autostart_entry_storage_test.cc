/*
 * Checks the autostart entry as text and as a file: quoting of the program path, the folder it is
 * written to, and what enable and disable leave on disk. AutostartEntry::path() takes no entry and
 * follows the environment, so every entry in a test shares one file. The quoting test makes a
 * round trip: enable writes the file, programStartedBy reads it back through GLib, and the
 * original path must come out.
 */
#include "app/services/desktop/autostart_entry.h"

#include <glib.h>
#include <gmock/gmock.h>

#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

using AutostartEntryTest = TempDirTest;

// The program the desktop would start from the entry's Exec line: the value as a string value,
// field codes ("%%") resolved, then split as the desktop splits it.
std::string programStartedBy(const fs::path& entry) {
  GKeyFile* file = g_key_file_new();
  EXPECT_TRUE(g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr));
  // GLib undoes the key file's escapes here and returns a string of its own, so the key file can
  // be freed before exec is read. A missing value gives null, which becomes an empty line.
  char* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  g_key_file_free(file);
  std::string line = exec ? exec : "";
  g_free(exec);
  std::string resolved;
  // Copies the first percent sign of a pair and skips the second, so "100%%" becomes "100%". A
  // single percent sign is kept as it is.
  for (size_t i = 0; i < line.size(); ++i) {
    resolved += line[i];
    if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == '%') ++i;
  }
  int argc = 0;
  char** argv = nullptr;
  // Splits by shell quoting rules without expanding anything, so $HOME stays literal text. Exactly
  // one argument must result; a space that was not quoted would show up as a second one.
  EXPECT_TRUE(g_shell_parse_argv(resolved.c_str(), &argc, &argv, nullptr)) << resolved;
  EXPECT_EQ(argc, 1) << resolved;
  std::string program = argc > 0 ? argv[0] : "";
  g_strfreev(argv);
  return program;
}

TEST_F(AutostartEntryTest, TheEntryQuotesTheProgramSoNoCharacterChangesWhatRuns) {
  EXPECT_EQ(AutostartEntry("Quorvel", "/opt/quorvel/desktop_host").text(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quorvel\n"
            "Comment=Quorvel startup script\n"
            "Exec=\"/opt/quorvel/desktop_host\"\n"
            "StartupNotify=false\n"
            "Terminal=false\n");

  struct Case {
    std::string path;
    std::string exec;
  };
  // Two layers of escaping meet here. Quoting puts a backslash before a quote, backtick, dollar
  // sign or backslash, then the key file doubles every backslash: a dollar sign ends up behind two
  // backslashes, and one backslash in the path becomes four. Percent signs are doubled, and a line
  // break is written as backslash and n.
  const Case cases[] = {
      {"/home/a b/bin/desktop_host", R"("/home/a b/bin/desktop_host")"},
      {"/tmp/$(reboot)/$HOME/x", R"("/tmp/\\$(reboot)/\\$HOME/x")"},
      {"/tmp/100%/%f/x", R"("/tmp/100%%/%%f/x")"},
      {"/tmp/q\"u`o\\te;|&/x", R"("/tmp/q\\"u\\`o\\\\te;|&/x")"},
      {"/tmp/line\nbreak\ttab/x", R"("/tmp/line\nbreak\ttab/x")"},
      {"/tmp/ünïcode/x", R"("/tmp/ünïcode/x")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    AutostartEntry entry("Quorvel", c.path);
    // Matching from the line break before Exec up to StartupNotify pins the complete line, so
    // nothing may follow the closing quote.
    EXPECT_THAT(entry.text(), ::testing::HasSubstr("\nExec=" + c.exec + "\nStartupNotify"));
    entry.enable();
    EXPECT_EQ(programStartedBy(AutostartEntry::path()), c.path);
  }
}

TEST_F(AutostartEntryTest, LivesInTheConfigFolderTheEnvironmentNames) {
  EXPECT_EQ(AutostartEntry::path(), configHome() / "autostart" / "app.quorvel.linux.desktop");
  // A relative XDG_CONFIG_HOME is treated as if it were unset. The path is worked out on each
  // call, so a change to the environment takes effect at once.
  g_setenv("XDG_CONFIG_HOME", "relative/config", TRUE);
  EXPECT_EQ(AutostartEntry::path(),
            fs::path(g_getenv("HOME")) / ".config" / "autostart" / "app.quorvel.linux.desktop");
  g_unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(AutostartEntry::path(),
            fs::path(g_getenv("HOME")) / ".config" / "autostart" / "app.quorvel.linux.desktop");
}

TEST_F(AutostartEntryTest, EnabledExactlyWhileThePrivateFileExists) {
  AutostartEntry entry("Quorvel", "/opt/quorvel/desktop_host");
  EXPECT_FALSE(entry.isEnabled());
  entry.disable();  // nothing to remove is not a failure

  entry.enable();
  EXPECT_TRUE(entry.isEnabled());
  EXPECT_EQ(readFile(AutostartEntry::path()), entry.text());
  // Mode 0600 for the file and 0700 for its folder: other users can neither read nor replace the
  // entry.
  EXPECT_EQ(fs::status(AutostartEntry::path()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(AutostartEntry::path().parent_path()).permissions(), fs::perms::owner_all);
  // No temporary file may remain beside the entry after a successful write.
  EXPECT_FALSE(fs::exists(AutostartEntry::path().string() + ".tmp"));

  entry.enable();  // again: replaced whole
  EXPECT_EQ(readFile(AutostartEntry::path()), entry.text());
  entry.disable();
  EXPECT_FALSE(entry.isEnabled());
}

TEST_F(AutostartEntryTest, AnUnwritableFolderFailsWithTheReason) {
  fs::create_directories(configHome());
  // A plain file takes the place of the folder. Unlike removed write permission, this also stops a
  // test run as root.
  writeFile(configHome() / "autostart", "not a folder");
  AutostartEntry entry("Quorvel", "/opt/quorvel/desktop_host");
  EXPECT_THROW(entry.enable(), std::runtime_error);
  EXPECT_FALSE(entry.isEnabled());
  EXPECT_THROW(AutostartEntry("Quorvel", "").enable(), std::runtime_error);
}

}  // namespace
}  // namespace quorvel::testing
