/*
 * Keeps the workstation's configuration in an INI file and derives paths, limits and connection
 * parameters from it. Getters read the QSettings object at each call and fall back to a default or
 * an empty string, so they work before the file exists. Setters all go through write(), which
 * restricts the folder and the file before it stores and syncs the values. Paths are stored as
 * given and "~" is expanded on reading. Two free functions at the end build photo file names.
 */
#include "session/settings.h"

#include <QDir>
#include <QSettings>
#include <QString>

#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace parkora::session {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDataRoot = "paths/dataRoot";
constexpr const char* kDatabasePath = "database/path";
constexpr const char* kDatabaseUser = "database/user";
constexpr const char* kDatabasePassword = "database/password";
constexpr const char* kMasterName = "master/name";
constexpr const char* kDefaultMasterName = "yonetici";
constexpr const char* kMasterHash = "master/passwordHash";
constexpr const char* kListenerPort = "gate/listenerPort";
constexpr const char* kRelayTimeout = "gate/relayTimeoutMs";

std::string homeFolder() {
    return QDir::homePath().toStdString();
}

// Only "~" alone and a leading "~/" are expanded. With the home folder /home/a, "~/Parkora" gives
// "/home/a/Parkora", as substr(1) keeps the slash; "~b/x" comes back unchanged.
std::string expandHome(const std::string& path) {
    if (path == "~") {
        return homeFolder();
    }
    if (path.rfind("~/", 0) == 0) {
        return homeFolder() + path.substr(1);
    }
    return path;
}

std::string joined(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

void setMode(const fs::path& path, mode_t mode) {
    if (::chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("cannot set the permissions of " + path.string());
    }
}

// The settings file's folder is closed unless it is plainly not the program's own: a folder
// shared by everybody (sticky, like /tmp), somebody else's, the root or the home folder.
bool mayCloseFolder(const fs::path& folder) {
    struct stat st {};
    // stat() follows symbolic links, so the owner and the sticky bit are those of the folder a
    // link leads to. A folder that cannot be examined is left as it is.
    if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_ISVTX) != 0 || st.st_uid != ::geteuid()) {
        return false;
    }
    std::error_code ec;
    // Comparing canonical paths also recognises the home folder when it is reached through a link
    // or "..".
    const fs::path real = fs::weakly_canonical(folder, ec);
    return !ec && real != real.root_path() && real != fs::weakly_canonical(homeFolder(), ec);
}

} // namespace

fs::path Settings::defaultFile() {
    return fs::path(homeFolder()) / ".config" / "Parkora" / "parkora.ini";
}

Settings::Settings(fs::path file)
    : file_(std::move(file)),
      ini_(std::make_unique<QSettings>(QString::fromStdString(file_.string()), QSettings::IniFormat)) {}

Settings::~Settings() = default;

// An entry that is present but empty is returned as "", not as the fallback. databasePath() and
// databaseUser() therefore test for empty themselves, while an empty master name stays empty and
// so turns the master login off.
std::string Settings::text(const char* key, const std::string& fallback) const {
    const QVariant v = ini_->value(QString::fromLatin1(key));
    return v.isValid() ? v.toString().toStdString() : fallback;
}

void Settings::write(std::initializer_list<std::pair<const char*, std::string>> values) {
    // The folder is closed before anything is written into it, and the file exists with
    // owner-only permissions before the password reaches it: the file is replaced on every
    // write, and the replacement keeps the permissions of the file it replaces.
    const fs::path folder = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        throw std::runtime_error("cannot create " + folder.string() + ": " + ec.message());
    }
    if (mayCloseFolder(folder)) {
        setMode(folder, 0700);
    }
    if (!fs::exists(file_)) {
        // With this mask the new file starts as 0666 less 077, which is 0600, and is at no moment
        // open to others. The mask belongs to the whole process, so it is put back at once, before
        // the result is tested.
        const mode_t old = ::umask(077);
        FILE* f = std::fopen(file_.c_str(), "a");
        ::umask(old);
        if (!f) {
            throw std::runtime_error("cannot create " + file_.string());
        }
        std::fclose(f);
    }
    // Narrows a file that already existed with wider permissions.
    setMode(file_, 0600);

    for (const auto& [key, value] : values) {
        ini_->setValue(QString::fromLatin1(key), QString::fromStdString(value));
    }
    // setValue() changes only the values in memory; sync() writes them, and without it status()
    // could not yet report a failed write.
    ini_->sync();
    // Set again before the status is tested, so a failed write also leaves the file owner-only.
    setMode(file_, 0600);
    if (ini_->status() != QSettings::NoError) {
        throw std::runtime_error("cannot write " + file_.string());
    }
}

std::string Settings::dataRoot() const {
    return expandHome(text(kDataRoot, "~/Parkora"));
}
void Settings::setDataRoot(const std::string& path) {
    write({{kDataRoot, path}});
}

std::string Settings::databasePath() const {
    const std::string path = text(kDatabasePath, "");
    // The default follows the data root: with /srv/p it is /srv/p/PARKORA.GDB.
    return path.empty() ? joined(dataRoot(), "PARKORA.GDB") : expandHome(path);
}
void Settings::setDatabasePath(const std::string& path) {
    write({{kDatabasePath, path}});
}

std::string Settings::databaseUser() const {
    const std::string user = text(kDatabaseUser, "");
    return user.empty() ? "SYSDBA" : user;
}
void Settings::setDatabaseUser(const std::string& user) {
    write({{kDatabaseUser, user}});
}

std::string Settings::databasePassword() const {
    return text(kDatabasePassword, "");
}
void Settings::setDatabasePassword(const std::string& password) {
    write({{kDatabasePassword, password}});
}

std::string Settings::masterName() const {
    // A new workstation has a master name (not a password), so that its first start can log in
    // while the operator table is empty.
    return text(kMasterName, kDefaultMasterName);
}
void Settings::setMasterName(const std::string& name) {
    write({{kMasterName, name}});
}

std::string Settings::masterPasswordHash() const {
    return text(kMasterHash, "");
}
void Settings::setMasterPasswordHash(const std::string& hash) {
    write({{kMasterHash, hash}});
}

void Settings::setMaster(const std::string& name, const std::string& hash) {
    // One write() stores both with a single sync, so a failure between two setters cannot pair a
    // new name with an old hash.
    write({{kMasterName, name}, {kMasterHash, hash}});
}

int Settings::listenerPort() const {
    bool ok = false;
    const int port = ini_->value(QString::fromLatin1(kListenerPort)).toInt(&ok);
    // The setter stores any number, so the range is kept here. A missing or non-numeric entry
    // clears ok, and 70000 parses but is above 65535; both give the default.
    return ok && port > 0 && port <= 65535 ? port : kDefaultListenerPort;
}
void Settings::setListenerPort(int port) {
    write({{kListenerPort, std::to_string(port)}});
}

int Settings::relayTimeoutMs() const {
    bool ok = false;
    const int ms = ini_->value(QString::fromLatin1(kRelayTimeout)).toInt(&ok);
    return ok && ms > 0 ? ms : kDefaultRelayTimeoutMs;
}
void Settings::setRelayTimeoutMs(int ms) {
    write({{kRelayTimeout, std::to_string(ms)}});
}

data::ConnectionParams Settings::connectionParams() const {
    data::ConnectionParams p;
    p.database = databasePath();
    p.user = databaseUser();
    p.password = databasePassword();
    return p;
}

std::string Settings::photoReadFolder() const {
    // The slash is part of the name, so a file name can be appended directly. photoWriteFolder()
    // builds its default without it.
    return joined(dataRoot(), "FOTOGRAFLAR/");
}

std::string Settings::photoWriteFolder(std::string_view resimyolu) const {
    if (!resimyolu.empty()) {
        // A given folder is used exactly as it is, with no expansion of "~".
        return std::string(resimyolu);
    }
    return joined(dataRoot(), "FOTOGRAFLAR");
}

std::optional<std::string> photoFileName(std::string_view carino) {
    std::string name;
    for (char c : carino) {
        // Inner spaces go too: "12 34 " becomes "1234.jpg". A value of spaces alone gives no name
        // instead of ".jpg".
        if (c != ' ') {
            name += c;
        }
    }
    if (name.empty()) {
        return std::nullopt;
    }
    return name + ".jpg";
}

std::optional<std::string> photoFileNameOf(const data::Value& carino) {
    // An integer takes its decimal text, so 42 gives "42.jpg". A value that is neither integer nor
    // text, null included, has no file name.
    if (const auto* n = std::get_if<int64_t>(&carino)) {
        return photoFileName(std::to_string(*n));
    }
    if (const auto* s = std::get_if<std::string>(&carino)) {
        return photoFileName(std::string_view(*s));
    }
    return std::nullopt;
}

} // namespace parkora::session
