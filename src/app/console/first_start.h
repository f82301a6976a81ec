#pragma once

#include <string>

namespace parkora::session {
class Settings;
}

namespace parkora::app {

// A database path that the embedded engine opens as a file of this computer: no "host:" or
// "host/port:" in front of it.
bool isLocalDatabasePath(const std::string& path);

// The first start of a workstation: when the configured database is a local file that does not
// exist yet, creates its folder, the database with the whole schema and the first institution
// row. True when it did; throws data::DbError with the server's text when that fails.
bool createDatabaseOnFirstStart(const session::Settings& settings);

} // namespace parkora::app
