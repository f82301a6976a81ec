/*
 * Takes a name and a password, has a LoginService check them and leads an accepted login on to the
 * institution choice. The first show prefills the fields, signIn() branches on the outcome, and
 * done() or reject() ends the dialog. What outlives one try is kept in the session of the
 * DataModule, whereas service_ serves a single login() call and has to be replaced before the
 * next. runLogin() takes its answer from the session's login state, not from the dialog's result
 * code.
 */
#include "session/screens/login_dialog.h"

#include "cards/prompt.h"
#include "session/screens/client_settings_dialog.h"
#include "session/screens/institution_dialog.h"
#include "session/settings.h"
#include "ui/enter_navigator.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace parkora::session {

LoginDialog::LoginDialog(DataModule& dm, const Settings& settings, cards::Prompt& prompt, QWidget* parent)
    : QDialog(parent), dm_(dm), settings_(settings), prompt_(prompt),
      service_(std::make_unique<LoginService>(dm, settings)), user_(new QLineEdit(this)),
      password_(new QLineEdit(this)), connection_(new QPushButton(this)),
      signIn_(new QPushButton(QStringLiteral("Giriş"), this)),
      close_(new QPushButton(QStringLiteral("Kapat"), this)) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);

    auto* heading = new QLabel(QString::fromUtf8(kCaption), this);
    heading->setObjectName(QStringLiteral("baslik"));
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    heading->setFont(big);
    heading->setAlignment(Qt::AlignCenter);

    user_->setObjectName(QStringLiteral("kullanici"));
    password_->setObjectName(QStringLiteral("parola"));
    password_->setEchoMode(QLineEdit::Password);
    // Every style shows its own mask character; the operators know "*".
    password_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    for (QLineEdit* field : {user_, password_}) {
        field->setMinimumWidth(260);
    }
    // textEdited is emitted for typing but not for setText(), so prefill() can enter the filler
    // without clearing the flag. Once cleared it stays so: eight asterisks typed by hand count as
    // a typed password.
    connect(password_, &QLineEdit::textEdited, this, [this] { fillerIntact_ = false; });

    connection_->setObjectName(QStringLiteral("baglanti"));
    connection_->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    connection_->setIconSize(QSize(32, 32));
    connection_->setToolTip(QString::fromUtf8(ClientSettingsDialog::kCaption));
    connection_->setAccessibleName(QString::fromUtf8(ClientSettingsDialog::kCaption));
    signIn_->setObjectName(QStringLiteral("giris"));
    close_->setObjectName(QStringLiteral("kapat"));
    signIn_->setDefault(true);
    connect(connection_, &QPushButton::clicked, this, &LoginDialog::openClientSettings);
    connect(signIn_, &QPushButton::clicked, this, &LoginDialog::signIn);
    // The button takes the same virtual reject() as Escape and the close box, so the login is
    // closed in one place.
    connect(close_, &QPushButton::clicked, this, &LoginDialog::reject);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Kullanıcı"), user_);
    fields->addRow(QStringLiteral("Parola"), password_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(connection_);
    buttons->addStretch(1);
    buttons->addWidget(signIn_);
    buttons->addWidget(close_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(heading);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(user_, password_);
    setTabOrder(password_, connection_);
    setTabOrder(connection_, signIn_);
    setTabOrder(signIn_, close_);
    ui::EnterNavigator::install(this);
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events can come again, for example when a minimised window is restored; a second
    // prefill would overwrite what has been typed.
    if (!shownOnce_) {
        shownOnce_ = true;
        prefill();
    }
}

void LoginDialog::keyPressEvent(QKeyEvent* event) {
    // Enter moves from field to field (the navigator has done that by now); it must not reach
    // the dialog's default button as well. A focused button handles Enter itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginDialog::prefill() {
    user_->setFocus();
    Prefill filled;
    // After a reported error the fields stay empty and the flag stays false, and the operator can
    // still type a login by hand.
    if (!cards::reportErrors(prompt_, [&] { filled = service_->prefill(); })) {
        return;
    }
    if (filled.filled) {
        user_->setText(QString::fromStdString(filled.masterName));
        password_->setText(QString::fromUtf8(kPasswordFiller));
        fillerIntact_ = true;
        signIn_->setFocus();
    }
}

// A LoginService throws std::logic_error on a second login(), so another try needs a new object.
// It gets the same DataModule, so the open database and the session state carry over.
void LoginDialog::freshService() {
    service_ = std::make_unique<LoginService>(dm_, settings_);
}

void LoginDialog::signIn() {
    const std::string name = user_->text().toStdString();
    const std::string password = password_->text().toStdString();
    LoginResult result;
    // The flag tells login() whether the field still holds the filler, which spares the service
    // from knowing the filler text.
    const bool ran =
        cards::reportErrors(prompt_, [&] { result = service_->login(name, password, fillerIntact_); });
    if (!ran) {
        // The server's text has been shown and this "Giriş" stops. Another one may follow while
        // the session still works on this computer's database; once the shared database is open
        // the mode rule cannot be run again, so the login fails.
        if (dm_.session.mode == ConnectionMode::Client) {
            service_->close();
            done(Rejected);
            return;
        }
        freshService();
        return;
    }
    // Refused and Unreachable return from inside the switch; only Accepted goes on to the
    // institution choice.
    switch (result.outcome) {
    case LoginOutcome::Refused:
        done(Rejected);
        return;
    case LoginOutcome::Unreachable:
        if (!result.detail.empty()) {
            qWarning("%s", result.detail.c_str());
        }
        prompt_.information(result.message);
        // This computer's database is still open: let the operator correct REGISTER and try again.
        dm_.session.loginState = LoginState::Pending;
        // login() had left the state Failed. With it back at Pending, reject() will again call
        // close() if the operator now gives up.
        freshService();
        // This comes last, as the screen blocks until it is closed. The login screen then waits
        // for the next "Giriş", which reads REGISTER anew through the mode rule.
        openClientSettings();
        return;
    case LoginOutcome::Accepted:
        break;
    }
    // The choice needs the service that accepted this login, since a fresh one would hold no
    // accepted login.
    InstitutionDialog choice(*service_, prompt_, this);
    choice.exec();
    done(service_->state() == LoginState::Ok ? Accepted : Rejected);
}

// A new dialog for each opening reads the row again and so shows what an earlier "Kaydet" stored.
// Its result is not needed here.
void LoginDialog::openClientSettings() {
    ClientSettingsDialog settings(dm_, prompt_, this);
    settings.exec();
}

void LoginDialog::reject() {
    // A state other than Pending is already decided and is left alone. The done() calls in
    // signIn() do not pass through here, which is why the failing one there calls close() itself.
    if (service_->state() == LoginState::Pending) {
        service_->close();
    }
    QDialog::reject();
}

bool runLogin(DataModule& dm, const Settings& settings, cards::Prompt& prompt, QWidget* parent) {
    LoginDialog dialog(dm, settings, prompt, parent);
    dialog.exec();
    return dm.session.loginState == LoginState::Ok;
}

} // namespace parkora::session
