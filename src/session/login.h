#pragma once

#include "session/data_module.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parkora::session {

class Settings;

inline constexpr const char* kUnreachableMessage =
    "Verilen IP Adresiniz Ulaşılamıyor Network Bağlantınızı ve Client Makinanın IP Numaranızı Kontrol "
    "Ediniz!!!";
inline constexpr const char* kChooseInstitutionMessage = "Lütfen Spor Klubu Seçimi Yapınız";

// The connection string of the shared database on the computer `host`: "host:" and the path of
// the configured database on that computer. A configured path that names a server itself
// ("localhost:/srv/PARKORA.GDB") gives its path part.
std::string sharedDatabasePath(const std::string& host, const std::string& configuredPath);

struct ModeResult {
    bool reached = true;
    std::string message; // kUnreachableMessage when the shared database was not reached
    std::string detail;  // the server's text then
};

// The mode rule. Reads the first KOOPERATIF row of the open database; with REGISTER empty (or no
// row) the session stays on it in Server mode. Otherwise it opens the shared database on the
// computer named there with the configured user and password and works on it from then on in
// Client mode. When that fails, the open database stays open (so the client settings can still
// be edited), the mode stays Server and the result carries the message to show.
ModeResult applyModeRule(DataModule& dm, const Settings& settings);

// What the login screen shows when it opens.
struct Prefill {
    // PERSONEL holds no row and a master name is configured: "Kullanıcı" shows the master name,
    // "Parola" a filler that is not the password, and the focus goes to "Giriş".
    bool filled = false;
    std::string masterName;
};

enum class LoginOutcome {
    Accepted,    // go on to the institution choice
    Refused,     // no message; the program ends
    Unreachable, // show the message; the program ends
};

struct LoginResult {
    LoginOutcome outcome = LoginOutcome::Refused;
    bool master = false;
    std::string message; // for Unreachable
    std::string detail;  // for Unreachable: the server's text
};

// One row of the institution choice list.
struct Institution {
    std::string blglkodu; // as text
    std::string unvani;
    std::string oda;
};

// The login and the institution choice, without screens.
//
// The master login is accepted when the typed name equals the configured master name and either
// the typed password verifies against the configured master hash, or PERSONEL holds no row and
// the password field still holds what prefill() put there. Without a master hash (or with a
// value that is no hash string) only the second way is open: the master can then log in only
// while there is no operator, and never by typing a password. No master name: no master login.
// PERSONEL is looked at after the mode rule, so in Client mode it is the shared database's.
//
// Errors of the database server other than an unreachable shared database reach the caller as
// data::DbError with the server's text; the state stays as it was.
class LoginService {
public:
    LoginService(DataModule& dm, const Settings& settings);

    // For the login screen as it opens: reads PERSONEL of the open database.
    Prefill prefill();

    // "Giriş": ends the shared transaction (discarding what is not committed), applies the mode
    // rule, then checks the master login and the operators. Refused and Unreachable set the
    // state Failed; Accepted records the login name and leaves the state Pending until an
    // institution is chosen. Only one login per program: a second call throws std::logic_error.
    LoginResult login(std::string_view name, std::string_view password, bool passwordUnchangedFromPrefill);

    // "Kapat", or the login screen closed any other way than by an accepted "Giriş".
    void close();

    // The institution choice list: every KOOPERATIF row in BLGLKODU order.
    std::vector<Institution> institutions();
    // A row chosen: records its BLGLKODU as the session's institution and ends the shared
    // transaction (discarding what is not committed). Needs an accepted login.
    void chooseInstitution(const Institution& row);
    // Closing the choice screen: the message to show (the screen stays open) while no
    // institution is recorded; otherwise nothing, and the login state becomes Ok.
    std::optional<std::string> closeInstitutionChoice();

    LoginState state() const { return dm_.session.loginState; }

private:
    bool personelEmpty();
    bool masterAccepted(std::string_view name, std::string_view password, bool unchangedPrefill);
    // The first PERSONEL row whose KULLANICI equals `name` and whose PAROLA matches `password`.
    struct Operator {
        std::string kullanici;
        bool named = false; // AD or SOYAD holds a name
    };
    std::optional<Operator> findOperator(std::string_view name, std::string_view password);

    DataModule& dm_;
    const Settings& settings_;
    bool attempted_ = false;
    bool accepted_ = false;
};

} // namespace parkora::session
