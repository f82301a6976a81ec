#pragma once

#include "cards/record_set.h"

#include <QDialog>

class QLineEdit;

namespace parkora::cards {
class Prompt;
}

namespace parkora::session {

class DataModule;

// "Ana Makina Bağlantısı": REGISTER ("Ana Bilgisayarın Adı") and RESIMYOLU ("Resim Klasoru
// Uzantısı") of the first KOOPERATIF row of the database that is open, which before the login is
// the workstation's own. "Kaydet" stores both, posts the row (commit-retaining) and closes the
// screen; closing it any other way stores nothing. An empty field stores null. When the table
// has no row yet, "Kaydet" adds one. The new REGISTER counts from the next "Giriş".
class ClientSettingsDialog final : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Ana Makina Bağlantısı";

    ClientSettingsDialog(DataModule& dm, cards::Prompt& prompt, QWidget* parent = nullptr);
    ~ClientSettingsDialog() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void save();

    cards::Prompt& prompt_;
    cards::RecordSet koop_;
    QLineEdit* register_;
    QLineEdit* photoFolder_;
};

} // namespace parkora::session
