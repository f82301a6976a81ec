// One workstation storing passage rows as fast as it can: store_worker DATABASE LABEL COUNT GOFILE
// (user SYSDBA, password from PARKORA_DB_PASSWORD). Waits until GOFILE exists, so that two
// workstations start together.
#include "gate/passage.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

using namespace parkora;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: store_worker DATABASE LABEL COUNT GOFILE\n";
        return 2;
    }
    data::ConnectionParams p;
    p.database = argv[1];
    const char* pw = std::getenv("PARKORA_DB_PASSWORD");
    p.password = pw ? pw : "";
    const std::string label = argv[2];
    const int count = std::atoi(argv[3]);
    try {
        data::Connection db(p);
        gate::PassageStore store(db);
        while (!std::filesystem::exists(argv[4])) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < count; ++i) {
            gate::PassageRow row;
            row.set("KARTID", int64_t{i + 1});
            row.set("ADSOYAD", label + " " + std::to_string(i));
            row.set("DURUM2", std::string(gate::texts::kOnlineSource));
            row.set("TARIH", data::Date{2026, 3, 15});
            row.set("SAAT", data::Time{8, 0, 0, 0});
            store.store(row);
        }
    } catch (const std::exception& e) {
        std::cerr << label << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
