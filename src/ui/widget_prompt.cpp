/*
 * Shows messages and yes/no questions as modal boxes with Turkish captions; each call blocks in
 * exec() until the operator closes the box.
 */
#include "ui/widget_prompt.h"

#include <QMessageBox>
#include <QPushButton>

namespace parkora::ui {

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

void WidgetPrompt::information(const std::string& t) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Bilgi"), text(t), QMessageBox::NoButton,
                    parent_);
    box.addButton(QStringLiteral("Evet"), QMessageBox::YesRole);
    box.exec();
}

bool WidgetPrompt::confirm(const std::string& t) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Uyarı"), text(t), QMessageBox::NoButton, parent_);
    QPushButton* yes = box.addButton(QStringLiteral("Evet"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Hayır"), QMessageBox::NoRole);
    // Enter on a freshly opened box therefore answers no.
    box.setDefaultButton(no);
    box.exec();
    // Only a click on the yes button counts as consent; dismissing the box with Escape returns
    // false.
    return box.clickedButton() == yes;
}

void WidgetPrompt::error(const std::string& t) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Hata"), text(t), QMessageBox::NoButton, parent_);
    box.addButton(QStringLiteral("Tamam"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace parkora::ui
