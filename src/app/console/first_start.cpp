/*
 * Sets up a missing local database in three dependent steps: the folder, then the file with its
 * schema, then the first institution row over a new connection.
 */
#include "app/console/first_start.h"

#include "data/database.h"
#include "data/schema.h"
#include "session/data_module.h"
#include "session/settings.h"

#include <filesystem>

namespace parkora::app {

bool isLocalDatabasePath(const std::string& path) {
    // A leading slash decides first, so /data/a:b.fdb is local, while srv:/data/a.fdb is not.
    return !path.empty() && (path.front() == '/' || path.find(':') == std::string::npos);
}

bool createDatabaseOnFirstStart(const session::Settings& settings) {
    const data::ConnectionParams params = settings.connectionParams();
    if (!isLocalDatabasePath(params.database)) {
        return false;
    }
    namespace fs = std::filesystem;
    const fs::path file(params.database);
    std::error_code ec;
    // A failed check counts as an existing file, so nothing is created where the state is unknown.
    if (fs::exists(file, ec) || ec) {
        return false;
    }
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), ec);
        if (ec) {
            throw data::DbError("Veritabanı klasörü oluşturulamadı: " + file.parent_path().string() + ": " +
                                ec.message());
        }
    }
    data::createDatabase(params.database, params.user, params.password);
    data::Connection db(params);
    session::addFirstInstitution(db, std::string(), params.database);
    return true;
}

} // namespace parkora::app
