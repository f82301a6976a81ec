/*
 * Holds the program's database connection and reads the first KOOPERATIF row through it, turning
 * nullable column values into plain text for the session and its screens. The row's REGISTER text,
 * trimmed here, is what the login's mode rule uses to decide whether the connection is replaced by
 * one to another computer.
 */
#include "session/data_module.h"

#include "session/settings.h"

#include <QString>

#include <cmath>

namespace parkora::session {

const char* modeName(ConnectionMode mode) {
    return mode == ConnectionMode::Client ? "Client" : "Server";
}

std::string numberText(const data::Value& value) {
    if (const auto* n = std::get_if<int64_t>(&value)) {
        return std::to_string(*n);
    }
    if (const auto* d = std::get_if<double>(&value)) {
        // Whole numbers print without a fraction, so 1.0 gives "1". The finite and 1e15 checks
        // come first to keep the cast within int64_t; other values, such as 2.5, take the
        // seven-digit form below.
        if (std::isfinite(*d) && *d == std::trunc(*d) && std::fabs(*d) < 1e15) {
            return std::to_string(static_cast<int64_t>(*d));
        }
        // The column is single precision: seven digits say all it holds.
        return QString::number(*d, 'g', 7).toStdString();
    }
    if (const auto* s = std::get_if<std::string>(&value)) {
        return *s;
    }
    return {};
}

std::string textOf(const data::Value& value) {
    if (const auto* s = std::get_if<std::string>(&value)) {
        return *s;
    }
    return {};
}

namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

DataModule::DataModule(const Settings& settings)
    : connection_(std::make_unique<data::Connection>(settings.connectionParams())) {}

DataModule::DataModule(std::unique_ptr<data::Connection> connection) : connection_(std::move(connection)) {}

void DataModule::replaceConnection(std::unique_ptr<data::Connection> connection) {
    // The assignment destroys the old connection, so a reference obtained from db() earlier must
    // not be used afterwards.
    connection_ = std::move(connection);
}

std::optional<InstitutionSettings> DataModule::institutionSettings() {
    data::Statement q(db(), "SELECT FIRST 1 BLGLKODU, UNVANI, REGISTER, RESIMYOLU FROM KOOPERATIF "
                            "ORDER BY BLGLKODU");
    q.execute();
    if (!q.fetch()) {
        return std::nullopt;
    }
    InstitutionSettings row;
    row.blglkodu = numberText(q.value(0));
    row.unvani = textOf(q.value(1));
    // Trimmed so that a REGISTER of blanks alone counts as empty and keeps the session in Server
    // mode.
    row.registerHost = trimmed(textOf(q.value(2)));
    row.resimyolu = textOf(q.value(3));
    return row;
}

void addFirstInstitution(data::Connection& db, const std::string& unvani, const std::string& oda) {
    // Literals are typed to pick the intended Value alternative: 1.0 and 5.0 go in as double, the
    // braced ones as int64_t.
    db.insertRow("KOOPERATIF", {{"BLGLKODU", 1.0},
                                {"UNVANI", unvani},
                                {"ODA", oda},
                                {"ZAMAN", int64_t{30}},
                                {"DURUM", std::string("ONLİNE")},
                                {"FAIZTIPI", std::string("Aylık")},
                                {"FAIZORANI", 5.0},
                                {"OPSIYONGUN", int64_t{0}}});
    db.commit();
}

std::string DataModule::photoWriteFolder(const Settings& settings) {
    const auto row = institutionSettings();
    // Without an institution row the settings get an empty folder text and decide on the path from
    // that.
    return settings.photoWriteFolder(row ? row->resimyolu : std::string());
}

} // namespace parkora::session
