#pragma once

#include "session/data_module.h"
#include "session/login.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace parkora::cards {
class Prompt;
}

namespace parkora::session {

class Settings;

// The login screen. It checks the operator through LoginService and, once the operator is
// accepted, asks for the institution on top of itself. It ends accepted when the login state is
// Ok and rejected otherwise: refused credentials (no message), "Kapat", the close box or Escape.
//
// When the shared database named in REGISTER cannot be reached, the message is shown, the client
// settings screen is offered at once so that REGISTER can be corrected, and the login screen
// stays open for another "Giriş" (the login state is pending again).
class LoginDialog final : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Tavlink OGS ve HGS Otopark Geçiş Takip Programı";
    // What "Parola" shows when it is pre-filled for the master login; never a password.
    static constexpr const char* kPasswordFiller = "********";

    LoginDialog(DataModule& dm, const Settings& settings, cards::Prompt& prompt, QWidget* parent = nullptr);
    ~LoginDialog() override;

    // "Kapat" and every other way of closing the screen without an accepted "Giriş".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void prefill();
    void signIn();
    void openClientSettings();
    void freshService();

    DataModule& dm_;
    const Settings& settings_;
    cards::Prompt& prompt_;
    std::unique_ptr<LoginService> service_;

    QLineEdit* user_;
    QLineEdit* password_;
    QPushButton* connection_;
    QPushButton* signIn_;
    QPushButton* close_;

    bool shownOnce_ = false;
    // "Parola" holds the filler and the operator has not touched it since.
    bool fillerIntact_ = false;
};

// The whole login for the main window when it is first shown: the login screen over `parent`
// and, after an accepted "Giriş", the institution choice. True when the login state is Ok.
bool runLogin(DataModule& dm, const Settings& settings, cards::Prompt& prompt, QWidget* parent = nullptr);

} // namespace parkora::session
