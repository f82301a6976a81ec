/*
 * Checks the configuration kept in an INI file and the photo names and folders derived from it.
 * Tests that need a file put it in their own TempDir, fill it through the setters or as raw text,
 * and compare what the getters return. Where persistence matters, a new Settings object does the
 * reading. The access modes of the file and its folder are checked as well as the values.
 */
#include "session/settings.h"
#include "support/test_db.h"

#include <QDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>

using namespace parkora;
using session::Settings;
namespace fs = std::filesystem;

namespace {

// The mask keeps setuid, setgid and sticky besides the nine permission bits, so a mode such as
// 01777 can be compared whole. A failed stat is reported as a test failure but does not stop the
// test.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::string home() {
    return QDir::homePath().toStdString();
}

TEST(Settings, UnwrittenValuesReadAsDefaultsAndCreateNothing) {
    test::TempDir dir;
    const fs::path file = dir.path() / "conf" / "parkora.ini";
    const Settings s(file);
    EXPECT_EQ(s.dataRoot(), home() + "/Parkora");
    EXPECT_EQ(s.databasePath(), home() + "/Parkora/PARKORA.GDB");
    EXPECT_EQ(s.databaseUser(), "SYSDBA");
    EXPECT_EQ(s.databasePassword(), "");
    EXPECT_EQ(s.masterName(), "yonetici");
    EXPECT_EQ(s.masterPasswordHash(), "");
    EXPECT_EQ(s.listenerPort(), 11001);
    EXPECT_EQ(s.relayTimeoutMs(), 2000);
    EXPECT_EQ(s.photoReadFolder(), home() + "/Parkora/FOTOGRAFLAR/");
    // Constructing the object and calling getters must leave the disk untouched, so even the conf
    // folder is still absent here.
    EXPECT_FALSE(fs::exists(file.parent_path()));
    EXPECT_EQ(Settings::defaultFile(), fs::path(home()) / ".config/Parkora/parkora.ini");
}

TEST(Settings, EveryValueSurvivesTheFileAsWritten) {
    test::TempDir dir;
    const fs::path file = dir.path() / "parkora.ini";
    // Texts that an INI file must escape: separators, quotes, comment signs, outer blanks,
    // Turkish letters; the hash has commas and dollar signs.
    const std::string password = " p=a;s#s,\"w'o\\rd Şğİı ";
    const std::string hash = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNo";
    {
        // This object is destroyed at the end of the block, before a second one reads the file, so
        // the checks below do not depend on values held in the writer.
        Settings s(file);
        s.setDataRoot("/srv/Parkora Veri");
        s.setDatabaseUser("PARKORA");
        s.setDatabasePassword(password);
        s.setMaster("Yönetici", hash);
        s.setListenerPort(11050);
        s.setRelayTimeoutMs(750);
        // The database path follows the data root until it is written.
        EXPECT_EQ(s.databasePath(), "/srv/Parkora Veri/PARKORA.GDB");
        // Once written, the path no longer follows the data root, and the host and port in front
        // of it must come back unchanged.
        s.setDatabasePath("anamakina/3051:/data/PARKORA.GDB");
    }
    const Settings s(file);
    EXPECT_EQ(s.dataRoot(), "/srv/Parkora Veri");
    EXPECT_EQ(s.databasePath(), "anamakina/3051:/data/PARKORA.GDB");
    EXPECT_EQ(s.databaseUser(), "PARKORA");
    EXPECT_EQ(s.databasePassword(), password);
    EXPECT_EQ(s.masterName(), "Yönetici");
    EXPECT_EQ(s.masterPasswordHash(), hash);
    EXPECT_EQ(s.listenerPort(), 11050);
    EXPECT_EQ(s.relayTimeoutMs(), 750);
    const auto p = s.connectionParams();
    EXPECT_EQ(p.database, "anamakina/3051:/data/PARKORA.GDB");
    EXPECT_EQ(p.user, "PARKORA");
    EXPECT_EQ(p.password, password);
}

TEST(Settings, HomeFolderShorthandInPaths) {
    test::TempDir dir;
    Settings s(dir.path() / "parkora.ini");
    // The getter returns the expanded path, and the derived database path gets the same expansion:
    // ~/Otopark leads to Otopark/PARKORA.GDB under the home folder.
    s.setDataRoot("~/Otopark");
    EXPECT_EQ(s.dataRoot(), home() + "/Otopark");
    EXPECT_EQ(s.databasePath(), home() + "/Otopark/PARKORA.GDB");
    s.setDatabasePath("~/db/PARKORA.GDB");
    EXPECT_EQ(s.databasePath(), home() + "/db/PARKORA.GDB");
}

TEST(Settings, NumbersOutOfRangeFallBackToDefaults) {
    test::TempDir dir;
    const fs::path file = dir.path() / "parkora.ini";
    // The bad values are zero, a negative number, a port above 65535, text, a number with a unit
    // behind it and an empty value.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"listenerPort=0", "listenerPort"},      {"listenerPort=70000", "listenerPort"},
        {"listenerPort=abc", "listenerPort"},    {"listenerPort=", "listenerPort"},
        {"relayTimeoutMs=0", "relayTimeoutMs"},  {"relayTimeoutMs=-5", "relayTimeoutMs"},
        {"relayTimeoutMs=2s", "relayTimeoutMs"}, {"relayTimeoutMs=", "relayTimeoutMs"},
    };
    for (const auto& [line, key] : cases) {
        SCOPED_TRACE(line);
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before Settings opens it. Opening also truncates, so each case sees only its own line.
        std::ofstream(file) << "[gate]\n" << line << "\n";
        const Settings s(file);
        // Both numbers are checked for every line: the bad one must fall back, and the one missing
        // from the file must read as its default.
        EXPECT_EQ(s.listenerPort(), 11001);
        EXPECT_EQ(s.relayTimeoutMs(), 2000);
    }
    // The port limit does not apply to the timeout: 70000 was refused as a port above but is
    // accepted here as milliseconds, while 65535 is still a valid port.
    std::ofstream(file) << "[gate]\nlistenerPort=65535\nrelayTimeoutMs=70000\n";
    const Settings s(file);
    EXPECT_EQ(s.listenerPort(), 65535);
    EXPECT_EQ(s.relayTimeoutMs(), 70000);
}

TEST(Settings, FileIsOwnerOnlyAfterEveryWrite) {
    test::TempDir dir;
    const fs::path folder = dir.path() / "config" / "Parkora";
    const fs::path file = folder / "parkora.ini";
    // Under this mask a plain create would give 0644 for the file and 0755 for the folder, so the
    // 0600 and 0700 expected below must come from Settings itself. The mask belongs to the whole
    // process, so the old one is put back after the loop.
    const mode_t oldUmask = ::umask(022);
    Settings s(file);
    // Every setter used here has to close the modes by itself, so a new setter needs its own
    // entry. The lambdas hold s by reference and run in this order on one file.
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"database password", [&] { s.setDatabasePassword("gizli"); }},
        {"data root", [&] { s.setDataRoot("/srv/Parkora"); }},
        {"database path", [&] { s.setDatabasePath("/srv/Parkora/PARKORA.GDB"); }},
        {"database user", [&] { s.setDatabaseUser("SYSDBA"); }},
        {"master name", [&] { s.setMasterName("yonetici"); }},
        {"master hash", [&] { s.setMasterPasswordHash("$argon2id$x"); }},
        {"master", [&] { s.setMaster("yonetici", "$argon2id$y"); }},
        {"listener port", [&] { s.setListenerPort(11002); }},
        {"relay timeout", [&] { s.setRelayTimeoutMs(1000); }},
    };
    bool first = true;
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        // Before the first write neither the file nor the folder exists, and fs::permissions would
        // throw.
        if (!first) {
            // Somebody opened them up in between; the next write closes them again.
            fs::permissions(file, fs::perms(0644));
            fs::permissions(folder, fs::perms(0755));
        }
        first = false;
        write();
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(modeOf(folder), 0700u);
    }
    ::umask(oldUmask);
    // The password was written first, so finding it now shows that the eight later writes kept it.
    EXPECT_EQ(Settings(file).databasePassword(), "gizli");
}

TEST(Settings, SharedFolderKeepsItsPermissionsButTheFileIsClosed) {
    test::TempDir dir;
    const fs::path shared = dir.path() / "shared";
    fs::create_directory(shared);
    // The folder exists beforehand, open to everybody with the sticky bit set. Narrowing it to
    // 0700 would lock out its other users, so only the file may be closed.
    fs::permissions(shared, fs::perms(01777));
    Settings s(shared / "parkora.ini");
    s.setDatabasePassword("gizli");
    EXPECT_EQ(modeOf(shared), 01777u);
    EXPECT_EQ(modeOf(shared / "parkora.ini"), 0600u);
}

TEST(Photos, FileNameIsTheCardNumberWithoutBlanks) {
    // Inner blanks go as well as outer ones, so "1 25" gives 125.jpg. When nothing is left there
    // is no name at all, not a bare ".jpg".
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"125", "125.jpg"},           {"1 25", "125.jpg"}, {" 7 ", "7.jpg"},
        {"1 000 000", "1000000.jpg"}, {"", std::nullopt},  {"   ", std::nullopt},
    };
    for (const auto& [carino, expected] : cases) {
        EXPECT_EQ(session::photoFileName(carino), expected) << "'" << carino << "'";
    }
    // A card number may arrive as an integer or as text and follows the same rule; a null value
    // gives no name.
    EXPECT_EQ(session::photoFileNameOf(data::Value{int64_t{125}}), "125.jpg");
    EXPECT_EQ(session::photoFileNameOf(data::Value{std::string("4 2")}), "42.jpg");
    EXPECT_EQ(session::photoFileNameOf(data::Value{}), std::nullopt);
}

TEST(Photos, ReadFolderIsFixedWriteFolderFollowsTheInstitution) {
    test::TempDir dir;
    Settings s(dir.path() / "parkora.ini");
    // Both spellings of the root must give the same folders, without a doubled slash.
    for (const std::string root : {"/srv/Parkora", "/srv/Parkora/"}) {
        SCOPED_TRACE(root);
        s.setDataRoot(root);
        EXPECT_EQ(s.photoReadFolder(), "/srv/Parkora/FOTOGRAFLAR/");
        // The read folder ends in a slash and this default does not, so code that appends a file
        // name must allow for both.
        EXPECT_EQ(s.photoWriteFolder(""), "/srv/Parkora/FOTOGRAFLAR");
        // A folder from the database is used as stored.
        EXPECT_EQ(s.photoWriteFolder("/mnt/foto/"), "/mnt/foto/");
    }
}

} // namespace
