// Administration from the command line: databases and the master login.
#include "data/database.h"
#include "data/schema.h"
#include "session/data_module.h"
#include "options.h"
#include "session/password.h"
#include "session/settings.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <termios.h>
#include <unistd.h>

using namespace parkora;

namespace {

// Exit code 2 marks a wrong call; the commands return 1 when the work itself fails.
int usage() {
    std::cerr << "usage: parkora-admin create-database PATH [--institution NAME] [--user U] [--password P]\n"
                 "       parkora-admin hash-password\n"
                 "       parkora-admin set-master NAME [--settings FILE]\n"
                 "create-database: the database password may also come from PARKORA_DB_PASSWORD.\n"
                 "hash-password reads one password line from standard input (not echoed on a terminal)\n"
                 "and prints its hash.\n"
                 "set-master reads the master password the same way and stores the name and its hash in\n"
                 "the settings file (by default "
              << session::Settings::defaultFile().string() << ").\n";
    return 2;
}

// One line from standard input; on a terminal it asks for it and does not echo it.
std::optional<std::string> readPassword() {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        // The prompt goes to standard error, so standard output carries only the hash and can be
        // redirected.
        std::cerr << "password: " << std::flush;
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            // Only the copy loses ECHO; the untouched settings in saved are needed to restore the
            // terminal after the read.
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    std::string line;
    // False only if the input ends before any character; a last line without a newline still
    // counts. The result is kept instead of returned at once because the terminal has to be
    // restored first.
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the cursor is moved to a new line here.
        std::cerr << "\n";
    }
    if (!got) {
        return std::nullopt;
    }
    // Input with CR LF endings leaves the CR behind: "abc\r\n" arrives as "abc\r" and would hash
    // differently from "abc".
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// An empty line is refused just like missing input. Each failure is reported here, so callers only
// turn an empty result into exit code 1.
std::optional<std::string> readPasswordHash() {
    const auto password = readPassword();
    if (!password || password->empty()) {
        std::cerr << "no password given\n";
        return std::nullopt;
    }
    try {
        return session::hashPassword(*password);
    } catch (const std::runtime_error& e) {
        std::cerr << e.what() << "\n";
        return std::nullopt;
    }
}

int hashPassword(const tools::Options& opt) {
    // The command word itself is counted, so 1 means that nothing follows it.
    if (opt.positional().size() != 1) {
        return usage();
    }
    const auto hash = readPasswordHash();
    if (!hash) {
        return 1;
    }
    std::cout << *hash << "\n";
    return 0;
}

int setMaster(const tools::Options& opt) {
    if (opt.positional().size() != 2 || opt.positional()[1].empty()) {
        return usage();
    }
    // The hash is made before the settings are opened, so a missing password ends the command
    // without touching them.
    const auto hash = readPasswordHash();
    if (!hash) {
        return 1;
    }
    try {
        session::Settings settings(opt.get("settings", session::Settings::defaultFile().string()));
        settings.setMaster(opt.positional()[1], *hash);
        std::cout << "master login stored in " << settings.file().string() << "\n";
    } catch (const std::runtime_error& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}

// The option wins over the environment variable, which wins over the built-in default. A variable
// set to an empty string counts as unset.
data::ConnectionParams connectionParams(const tools::Options& opt, const std::string& path) {
    data::ConnectionParams p;
    p.database = path;
    p.user = opt.get("user", tools::envOr("PARKORA_DB_USER", "SYSDBA"));
    p.password = opt.get("password", tools::envOr("PARKORA_DB_PASSWORD", ""));
    return p;
}

int createDatabase(const tools::Options& opt) {
    if (opt.positional().size() != 2) {
        return usage();
    }
    const std::string path = opt.positional()[1];
    const auto params = connectionParams(opt, path);
    try {
        // The database has to exist before the connection below can open it; both use the same
        // user and password.
        data::createDatabase(path, params.user, params.password);
        if (auto name = opt.get("institution")) {
            // The connection lives only in this block, so it is closed before success is printed.
            data::Connection db(params);
            session::addFirstInstitution(db, *name, path);
        }
    } catch (const data::DbError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    std::cout << "created " << path << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // No flags are declared, so every "--name" expects a value, and one at the end of the line
    // without it leads to the usage text.
    tools::Options opt(argc, argv, {});
    if (opt.positional().empty() || !opt.missingValues().empty()) {
        return usage();
    }
    const std::string& command = opt.positional()[0];
    if (command == "create-database") {
        return createDatabase(opt);
    }
    if (command == "hash-password") {
        return hashPassword(opt);
    }
    if (command == "set-master") {
        return setMaster(opt);
    }
    return usage();
}
