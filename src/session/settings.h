#pragma once

#include "data/database.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSettings;

namespace parkora::session {

// The workstation's configuration, kept in an INI file. The file holds the database password
// as it is (the database client needs it in clear), so after every write the file is made
// readable by its owner only (0600) and its folder closed to everybody else (0700). A folder
// that is plainly not the program's own (a sticky one such as /tmp, somebody else's, the root,
// the home folder) keeps its permissions; the file is closed either way.
//
// Values that were never written read as their defaults; the database path follows the data
// root until it is written itself.
class Settings {
public:
    static constexpr int kDefaultListenerPort = 11001;
    static constexpr int kDefaultRelayTimeoutMs = 2000;

    // ~/.config/Parkora/parkora.ini
    static std::filesystem::path defaultFile();

    explicit Settings(std::filesystem::path file = defaultFile());
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // The folder that holds the database, the photos and the templates; by default ~/Parkora.
    // A leading "~/" stands for the home folder.
    std::string dataRoot() const;
    void setDataRoot(const std::string& path);

    // A local file (opened by the embedded engine) or "host:path" / "host/port:path" (a
    // Firebird server); by default <data root>/PARKORA.GDB.
    std::string databasePath() const;
    void setDatabasePath(const std::string& path);

    std::string databaseUser() const; // SYSDBA unless set
    void setDatabaseUser(const std::string& user);
    std::string databasePassword() const; // empty unless set
    void setDatabasePassword(const std::string& password);

    // The master login; "yonetici" until set. An empty name written here: no master login.
    // Empty hash: see LoginService.
    std::string masterName() const;
    void setMasterName(const std::string& name);
    std::string masterPasswordHash() const;
    void setMasterPasswordHash(const std::string& hash);
    // Both at once, in one write.
    void setMaster(const std::string& name, const std::string& hash);

    // UDP port of the panel listener; the default when unset or out of range.
    int listenerPort() const;
    void setListenerPort(int port);
    // Bound of a relay command's connect and write; the default when unset or not positive.
    int relayTimeoutMs() const;
    void setRelayTimeoutMs(int ms);

    // The connection to the database path with the configured user and password.
    data::ConnectionParams connectionParams() const;

    // Where the screens look for photos: <data root>/FOTOGRAFLAR/ (with the trailing slash).
    std::string photoReadFolder() const;
    // Where a new photo is written: the institution's RESIMYOLU as stored when it is not
    // empty, otherwise <data root>/FOTOGRAFLAR.
    std::string photoWriteFolder(std::string_view resimyolu) const;

private:
    std::string text(const char* key, const std::string& fallback) const;
    void write(std::initializer_list<std::pair<const char*, std::string>> values);

    std::filesystem::path file_;
    std::unique_ptr<QSettings> ini_;
};

// The photo file of a card: CARINO as decimal text with every blank removed, then ".jpg";
// nothing for an empty (or all-blank) CARINO.
std::optional<std::string> photoFileName(std::string_view carino);
// The same for CARINO as the database returns it: a number, a text or null.
std::optional<std::string> photoFileNameOf(const data::Value& carino);

} // namespace parkora::session
