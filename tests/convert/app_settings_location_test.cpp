#include "convert/app_settings_location.h"

#include "core/program_layout.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace pelmora;

namespace {

// Where the settings go for each kind of copy of the program. The facts are given, not found,
// so the cases hold whoever runs them (root may write any folder).
TEST(AppSettingsLocation, FollowsHowTheProgramIsInstalled)
{
    struct Case {
        const char* what;
        bool writable;
        bool installed;
        const char* configHome;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"build tree or unpacked copy", true, false, "/xdg", "/home/kim",
            "/opt/pm/bin/pelmora.ini"},
        {"installed, folder not writable", false, true, "", "/home/kim",
            "/home/kim/.config/pelmora/pelmora.ini"},
        {"installed in a folder the user owns", true, true, "", "/home/kim",
            "/home/kim/.config/pelmora/pelmora.ini"},
        {"copy in a read-only folder", false, false, "", "/home/kim",
            "/home/kim/.config/pelmora/pelmora.ini"},
        {"XDG_CONFIG_HOME set", false, true, "/data/cfg", "/home/kim",
            "/data/cfg/pelmora/pelmora.ini"},
        {"relative XDG_CONFIG_HOME is ignored", false, true, "cfg", "/home/kim",
            "/home/kim/.config/pelmora/pelmora.ini"},
        {"no home at all", false, true, "", "", "/opt/pm/bin/pelmora.ini"},
    };
    for (const Case& c : cases) {
        AppSettingsPlace place;
        place.executable = "/opt/pm/bin/pelmora";
        place.executableFolderWritable = c.writable;
        place.installed = c.installed;
        place.configHome = c.configHome;
        place.home = c.home;
        EXPECT_EQ(appSettingsPath(place), std::filesystem::path(c.expected)) << c.what;
    }
}

// The facts of a real folder and of the environment: a fresh temporary folder is writable, and
// is no install layout until the plug-in folder of one exists beside it.
TEST(AppSettingsLocation, GathersTheFactsOfTheExecutablesFolder)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "bin");
    const auto executable = dir / "bin" / "pelmora";
    const AppSettingsPlace portable = AppSettingsPlace::forThisProcess(executable);
    EXPECT_TRUE(portable.executableFolderWritable);
    EXPECT_FALSE(portable.installed);
    std::filesystem::create_directories(ProgramLayout::installedPluginFolder(dir / "bin"));
    EXPECT_TRUE(AppSettingsPlace::forThisProcess(executable).installed);
    EXPECT_FALSE(
        AppSettingsPlace::forThisProcess(dir / "nowhere" / "pelmora").executableFolderWritable);

    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string before = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/data/cfg", 1);
    EXPECT_EQ(AppSettingsPlace::forThisProcess(executable).configHome, "/data/cfg");
    if (saved)
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

} // namespace
