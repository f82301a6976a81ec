/*
 * Runs the login from choosing the database to choosing the institution. The login first applies
 * the mode rule, which may swap the connection in DataModule, so the operator check and the
 * institution list then read the database in use. Acceptance alone leaves the login state as it
 * was; it becomes Ok once an institution has been chosen and the choice is closed. The calls
 * therefore go login, chooseInstitution, closeInstitutionChoice.
 */
#include "session/login.h"

#include "session/password.h"
#include "session/settings.h"

#include <stdexcept>

namespace parkora::session {

namespace {

// The server's code for text that the column's character set cannot hold.
constexpr long kTransliterationFailed = 335544565;

bool blank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

// Swaps the host part of the configured path: "old:/data/p.fdb" with host "main" gives
// "main:/data/p.fdb". A path that starts with '/' has no host part, so a colon inside it is kept.
std::string sharedDatabasePath(const std::string& host, const std::string& configuredPath) {
    std::string path = configuredPath;
    if (!path.empty() && path.front() != '/') {
        if (const auto colon = path.find(':'); colon != std::string::npos) {
            path = path.substr(colon + 1);
        }
    }
    return host + ":" + path;
}

ModeResult applyModeRule(DataModule& dm, const Settings& settings) {
    dm.session.mode = ConnectionMode::Server;
    const auto row = dm.institutionSettings();
    if (!row || row->registerHost.empty()) {
        return {};
    }
    data::ConnectionParams params = settings.connectionParams();
    params.database = sharedDatabasePath(row->registerHost, settings.databasePath());
    std::unique_ptr<data::Connection> shared;
    try {
        // Opened beside the current connection, which is replaced only on success. When the shared
        // database cannot be reached, the module keeps its connection and stays in Server mode.
        shared = std::make_unique<data::Connection>(params);
    } catch (const data::DbError& e) {
        return {false, kUnreachableMessage, e.what()};
    }
    dm.replaceConnection(std::move(shared));
    dm.session.mode = ConnectionMode::Client;
    return {};
}

LoginService::LoginService(DataModule& dm, const Settings& settings) : dm_(dm), settings_(settings) {}

bool LoginService::personelEmpty() {
    // RDB$DATABASE has exactly one row, so the query yields 1 when PERSONEL has a row and no row,
    // read as null, when it is empty.
    return data::isNull(
        dm_.db().queryValue("SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM PERSONEL)"));
}

Prefill LoginService::prefill() {
    Prefill p;
    p.masterName = settings_.masterName();
    p.filled = !p.masterName.empty() && personelEmpty();
    return p;
}

// An empty master name in the settings turns this login off. Otherwise the password must match the
// stored hash, or the prefilled form must be unchanged while PERSONEL is still empty.
bool LoginService::masterAccepted(std::string_view name, std::string_view password, bool unchangedPrefill) {
    const std::string master = settings_.masterName();
    if (master.empty() || name != master) {
        return false;
    }
    const std::string hash = settings_.masterPasswordHash();
    if (isPasswordHash(hash) && verifyPassword(hash, password)) {
        return true;
    }
    return unchangedPrefill && personelEmpty();
}

std::optional<LoginService::Operator> LoginService::findOperator(std::string_view name,
                                                                 std::string_view password) {
    // A bound parameter is cut to the column's width; a longer name must not find the row that
    // holds its first characters.
    int width = 0;
    for (const auto& column : dm_.db().columns("PERSONEL")) {
        if (column.name == "KULLANICI") {
            width = column.width;
        }
    }
    // Counted in characters, not bytes, since a Turkish letter can take two bytes in UTF-8. A
    // width of 0 means the column was not found, and the check is skipped.
    if (width > 0 && data::characterCount(name) > width) {
        return std::nullopt;
    }
    data::Statement q(dm_.db(),
                      "SELECT KULLANICI, PAROLA, AD, SOYAD FROM PERSONEL WHERE KULLANICI = :KULLANICI");
    q.set("KULLANICI", std::string(name));
    try {
        q.execute();
        // Several rows may share a name; the first whose password matches wins, and a row with a
        // null PAROLA is passed over.
        while (q.fetch()) {
            const data::Value parola = q.value(1);
            if (data::isNull(parola) || !verifyPassword(textOf(parola), password)) {
                continue;
            }
            return Operator{textOf(q.value(0)), !blank(textOf(q.value(2))) || !blank(textOf(q.value(3)))};
        }
    } catch (const data::DbError& e) {
        if (e.hasCode(kTransliterationFailed)) {
            return std::nullopt; // no row can hold this name
        }
        throw;
    }
    return std::nullopt;
}

LoginResult LoginService::login(std::string_view name, std::string_view password,
                                bool passwordUnchangedFromPrefill) {
    if (attempted_) {
        throw std::logic_error("the login runs once per program");
    }
    // Ends the open transaction first, because replacing the connection would commit whatever it
    // had pending.
    dm_.db().rollback();
    const ModeResult mode = applyModeRule(dm_, settings_);
    // Set after the mode rule, so an exception thrown there leaves the login open to another call,
    // while an unreachable shared database uses it up.
    attempted_ = true;
    LoginResult result;
    if (!mode.reached) {
        dm_.session.loginState = LoginState::Failed;
        result.outcome = LoginOutcome::Unreachable;
        result.message = mode.message;
        result.detail = mode.detail;
        return result;
    }
    if (masterAccepted(name, password, passwordUnchangedFromPrefill)) {
        dm_.session.loginName = std::string(name) + " " + std::string(name);
        result.master = true;
    } else {
        const auto op = findOperator(name, password);
        // A matching operator whose AD and SOYAD are both blank is turned away like an unknown
        // one.
        if (!op || !op->named) {
            dm_.session.loginState = LoginState::Failed;
            return result;
        }
        // Takes the name as the row stores it, not as it was typed.
        dm_.session.loginName = op->kullanici;
    }
    accepted_ = true;
    result.outcome = LoginOutcome::Accepted;
    return result;
}

void LoginService::close() {
    dm_.session.loginState = LoginState::Failed;
}

std::vector<Institution> LoginService::institutions() {
    std::vector<Institution> rows;
    data::Statement q(dm_.db(), "SELECT BLGLKODU, UNVANI, ODA FROM KOOPERATIF ORDER BY BLGLKODU");
    q.execute();
    while (q.fetch()) {
        rows.push_back({numberText(q.value(0)), textOf(q.value(1)), textOf(q.value(2))});
    }
    return rows;
}

void LoginService::chooseInstitution(const Institution& row) {
    if (!accepted_) {
        throw std::logic_error("an institution is chosen after the login");
    }
    dm_.session.institution = row.blglkodu;
    // Ends the transaction in which the institution list was read, so later screens start with a
    // new one.
    dm_.db().rollback();
}

// Returns the message to show while no institution is chosen, leaving the state unchanged; nothing
// returned means the choice is complete.
std::optional<std::string> LoginService::closeInstitutionChoice() {
    if (dm_.session.institution.empty()) {
        return std::string(kChooseInstitutionMessage);
    }
    dm_.session.loginState = LoginState::Ok;
    return std::nullopt;
}

} // namespace parkora::session
