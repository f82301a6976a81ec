#pragma once

#include "session/login.h"

#include <QDialog>

#include <vector>

class QTableWidget;

namespace parkora::cards {
class Prompt;
}

namespace parkora::session {

// "Kurum / Firma Seçimi": every KOOPERATIF row with "Sıra", "Ünvanı" and "Oda". A double click
// on a row or Enter in the list chooses it and closes the screen (the login state becomes Ok).
// Closing it without a choice shows "Lütfen Spor Klubu Seçimi Yapınız" and keeps it open, every
// time. With no row to choose from, the message is shown once and the login fails instead: the
// screen could never be left otherwise.
//
// `service` must hold an accepted login and outlive the screen.
class InstitutionDialog final : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Kurum / Firma Seçimi";

    InstitutionDialog(LoginService& service, cards::Prompt& prompt, QWidget* parent = nullptr);

    // Closing without a choice (the close box, Escape).
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(int row);

    LoginService& service_;
    cards::Prompt& prompt_;
    std::vector<Institution> rows_;
    QTableWidget* grid_;
};

} // namespace parkora::session
