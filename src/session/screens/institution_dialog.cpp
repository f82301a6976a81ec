/*
 * Shows the institutions in a grid and records the chosen one in the login service. The
 * constructor fills the grid in the order of rows_, so a grid row number is also an index into
 * rows_. Double click and Enter lead to choose(), closing the screen leads to reject(). Both ask
 * closeInstitutionChoice(), which returns a message while nothing is recorded, and that answer
 * decides whether the screen may close.
 */
#include "session/screens/institution_dialog.h"

#include "cards/prompt.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace parkora::session {

InstitutionDialog::InstitutionDialog(LoginService& service, cards::Prompt& prompt, QWidget* parent)
    : QDialog(parent), service_(service), prompt_(prompt), grid_(new QTableWidget(this)) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);

    grid_->setObjectName(QStringLiteral("kurumlar"));
    grid_->setColumnCount(3);
    grid_->setHorizontalHeaderLabels(
        {QStringLiteral("Sıra"), QStringLiteral("Ünvanı"), QStringLiteral("Oda")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setTabKeyNavigation(false);
    grid_->verticalHeader()->hide();
    QHeaderView* header = grid_->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->resizeSection(0, 60);
    header->resizeSection(2, 180);

    // When the read fails, rows_ stays empty and reject() handles it like an empty table.
    cards::reportErrors(prompt_, [&] { rows_ = service_.institutions(); });
    grid_->setRowCount(static_cast<int>(rows_.size()));
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const Institution& row = rows_[static_cast<std::size_t>(r)];
        auto* number = new QTableWidgetItem(QString::fromStdString(row.blglkodu));
        number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid_->setItem(r, 0, number);
        grid_->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(row.unvani)));
        grid_->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(row.oda)));
    }
    // With a current row set, Enter works at once. An empty grid has the current row -1, which
    // choose() ignores.
    if (!rows_.empty()) {
        grid_->setCurrentCell(0, 0);
    }
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { choose(row); });
    grid_->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    resize(600, 320);
}

bool InstitutionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose(grid_->currentRow());
            // The key ends here, so neither the table nor the dialog acts on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void InstitutionDialog::choose(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    if (!cards::reportErrors(prompt_,
                             [&] { service_.chooseInstitution(rows_[static_cast<std::size_t>(row)]); })) {
        return;
    }
    // This call sets the state to Ok when it returns nothing. It has to come before accept(),
    // because the login screen reads that state once exec() returns.
    if (!service_.closeInstitutionChoice()) {
        QDialog::accept();
    }
}

// QDialog sends Escape and the close box here. The screen stays visible as long as neither base
// method is called, which is how the message can come back at each attempt.
void InstitutionDialog::reject() {
    const auto message = service_.closeInstitutionChoice();
    if (!message) {
        QDialog::accept();
        return;
    }
    prompt_.information(*message);
    if (rows_.empty()) {
        // The login is ended before the dialog, so the login screen finds the final state.
        service_.close();
        QDialog::reject();
    }
}

} // namespace parkora::session
