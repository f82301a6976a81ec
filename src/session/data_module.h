#pragma once

#include "data/database.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace parkora::session {

class Settings;

// Where the database of this session is: on this computer ("Server") or on the computer named
// in the institution row's REGISTER ("Client").
enum class ConnectionMode { Server, Client };
const char* modeName(ConnectionMode mode); // "Server" / "Client"

enum class LoginState {
    Pending, // the login screen is open
    Failed,  // the program must end
    Ok,      // an operator is accepted and an institution chosen
};

// The values by which screens hand context to each other for the lifetime of the program;
// nothing of it is stored.
struct Session {
    ConnectionMode mode = ConnectionMode::Server;
    LoginState loginState = LoginState::Pending;
    // The operator's KULLANICI, or for the master login the master name, a blank, the name again.
    std::string loginName;
    // BLGLKODU of the chosen KOOPERATIF row, as text.
    std::string institution;
    // Report variant, set by the main menu before it opens a report screen.
    int raporturu = 0;
    // CARINO of the card being photographed, as its screen shows it.
    std::string photoCard;
    // The card that receives tags: its SIRA as text, and ADI, a blank, SOYADI.
    std::string tagCardKey;
    std::string tagCardHolder;
};

// What the system reads from the first KOOPERATIF row (BLGLKODU order).
struct InstitutionSettings {
    std::string blglkodu; // as text
    std::string unvani;
    std::string registerHost; // REGISTER without surrounding blanks; empty on the main computer
    std::string resimyolu;    // as stored
};

// The data module: the program's one connection (with its one transaction) and the session
// values. Created before any window; lives until the program ends.
class DataModule {
public:
    // Opens the configured database; throws data::DbError with the server's text.
    explicit DataModule(const Settings& settings);
    explicit DataModule(std::unique_ptr<data::Connection> connection);

    data::Connection& db() { return *connection_; }

    // Puts `connection` in place of the current one, which is closed (committing what it has
    // pending).
    void replaceConnection(std::unique_ptr<data::Connection> connection);

    // The first KOOPERATIF row of the open database, or nothing when the table is empty.
    std::optional<InstitutionSettings> institutionSettings();

    // The folder a new photo is written into, from the first KOOPERATIF row of the open
    // database (in Client mode the shared one).
    std::string photoWriteFolder(const Settings& settings);

    Session session;

private:
    std::unique_ptr<data::Connection> connection_;
};

// Stores the first KOOPERATIF row of a new database: BLGLKODU 1, the name, ODA naming the
// database file, and the defaults every new institution gets (ZAMAN 30, DURUM "ONLİNE", FAIZTIPI
// "Aylık", FAIZORANI 5, OPSIYONGUN 0). Commits.
void addFirstInstitution(data::Connection& db, const std::string& unvani, const std::string& oda);

// BLGLKODU (a FLOAT column) as the screens show it: "1" for 1.0, "2.5" for 2.5; empty for null.
std::string numberText(const data::Value& value);
// A text column's value; empty for null.
std::string textOf(const data::Value& value);

} // namespace parkora::session
