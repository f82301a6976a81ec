/*
 * Edits two columns of one KOOPERATIF row through a record set that the dialog owns. The
 * constructor opens the row and copies it into the line edits. From then on the typed text lives
 * only in the widgets, until save() copies it back and posts it. Both run their database work
 * inside cards::reportErrors, and its result decides whether save() may close the dialog.
 */
#include "session/screens/client_settings_dialog.h"

#include "cards/prompt.h"
#include "session/data_module.h"
#include "ui/enter_navigator.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace parkora::session {

namespace {

cards::RecordSetDefinition firstInstitutionRow() {
    cards::RecordSetDefinition def;
    def.table = "KOOPERATIF";
    def.key = "BLGLKODU";
    def.columns = {"REGISTER", "RESIMYOLU"};
    def.pageSize = 1;
    return def;
}

QString shown(const data::Value& value) {
    return QString::fromStdString(textOf(value));
}

data::Value stored(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    return text.toStdString();
}

} // namespace

ClientSettingsDialog::ClientSettingsDialog(DataModule& dm, cards::Prompt& prompt, QWidget* parent)
    : QDialog(parent), prompt_(prompt), koop_(dm.db(), prompt, firstInstitutionRow()),
      register_(new QLineEdit(this)), photoFolder_(new QLineEdit(this)) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);

    register_->setObjectName(QStringLiteral("register"));
    photoFolder_->setObjectName(QStringLiteral("resimyolu"));
    for (QLineEdit* field : {register_, photoFolder_}) {
        field->setMinimumWidth(340);
    }
    auto* save = new QPushButton(QStringLiteral("Kaydet"), this);
    save->setObjectName(QStringLiteral("kaydet"));
    connect(save, &QPushButton::clicked, this, &ClientSettingsDialog::save);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Ana Bilgisayarın Adı"), register_);
    fields->addRow(QStringLiteral("Resim Klasoru Uzantısı"), photoFolder_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    cards::reportErrors(prompt_, [&] {
        // The column widths become the input limits; a column without a positive width leaves the
        // line edit at its own limit.
        for (const auto& column : dm.db().columns("KOOPERATIF")) {
            if (column.name == "REGISTER" && column.width > 0) {
                register_->setMaxLength(column.width);
            } else if (column.name == "RESIMYOLU" && column.width > 0) {
                photoFolder_->setMaxLength(column.width);
            }
        }
        koop_.open();
        // An existing row is put into edit state now, so save() has only to set the values and
        // post. On an empty table nothing is appended yet, so that closing without "Kaydet" adds
        // no row.
        if (!koop_.empty()) {
            koop_.edit();
        }
        register_->setText(shown(koop_.value("REGISTER")));
        photoFolder_->setText(shown(koop_.value("RESIMYOLU")));
    });
    ui::EnterNavigator::install(this);
}

ClientSettingsDialog::~ClientSettingsDialog() = default;

void ClientSettingsDialog::keyPressEvent(QKeyEvent* event) {
    // Enter moves to the next field; only "Kaydet" itself, when focused, stores.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // QDialog's own handler would click the default button, and a push button in a dialog is
        // auto-default, so Enter in a text field could post the row.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ClientSettingsDialog::save() {
    const bool storedRow = cards::reportErrors(prompt_, [&] {
        if (!koop_.isOpen()) {
            koop_.open();
        }
        if (koop_.empty()) {
            koop_.append();
        }
        koop_.setValue("REGISTER", stored(register_->text()));
        koop_.setValue("RESIMYOLU", stored(photoFolder_->text()));
        koop_.post();
    });
    // After a reported error the dialog stays open with the typed text, and "Kaydet" can be
    // pressed again.
    if (storedRow) {
        accept();
    }
}

} // namespace parkora::session
