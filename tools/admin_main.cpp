// Administration from the command line: databases and (later) operator logins.
#include "data/database.h"
#include "data/schema.h"
#include "options.h"

#include <filesystem>
#include <iostream>

using namespace parkora;

namespace {

int usage() {
    std::cerr << "usage: parkora-admin create-database PATH [--institution NAME] [--user U] [--password P]\n"
                 "The password may also come from PARKORA_DB_PASSWORD.\n";
    return 2;
}

data::ConnectionParams connectionParams(const tools::Options& opt, const std::string& path) {
    data::ConnectionParams p;
    p.database = path;
    p.user = opt.get("user", tools::envOr("PARKORA_DB_USER", "SYSDBA"));
    p.password = opt.get("password", tools::envOr("PARKORA_DB_PASSWORD", ""));
    return p;
}

// The first institution row with the defaults a new institution gets.
void addFirstInstitution(data::Connection& db, const std::string& name, const std::string& path) {
    db.insertRow("KOOPERATIF", {{"BLGLKODU", 1.0},
                                {"UNVANI", name},
                                {"ODA", path},
                                {"ZAMAN", int64_t{30}},
                                {"DURUM", std::string("ONLİNE")},
                                {"FAIZTIPI", std::string("Aylık")},
                                {"FAIZORANI", 5.0},
                                {"OPSIYONGUN", int64_t{0}}});
    db.commit();
}

int createDatabase(const tools::Options& opt) {
    if (opt.positional().size() != 2) {
        return usage();
    }
    const std::string path = opt.positional()[1];
    const auto params = connectionParams(opt, path);
    try {
        data::createDatabase(path, params.user, params.password);
        if (auto name = opt.get("institution")) {
            data::Connection db(params);
            addFirstInstitution(db, *name, path);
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
    tools::Options opt(argc, argv, {});
    if (opt.positional().empty() || !opt.missingValues().empty()) {
        return usage();
    }
    const std::string& command = opt.positional()[0];
    if (command == "create-database") {
        return createDatabase(opt);
    }
    return usage();
}
