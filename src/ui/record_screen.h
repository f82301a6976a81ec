#pragma once

#include "cards/prompt.h"
#include "cards/record_set.h"
#include "ui/record_set_model.h"

#include <QDialog>
#include <QStringList>
#include <QStyle>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableView;
class QToolBar;
class QVBoxLayout;

namespace parkora::data {
class Connection;
}

namespace parkora::ui {

// The frame of a small record screen: a title strip, a toolbar, fields bound to the columns of
// one record set and a read-only grid of the set's rows whose selected row is the row the fields
// edit. A field writes its column into the current row as the operator changes it; every step
// of the screen ends by showing the current row again.
class RecordScreen : public QDialog {
    Q_OBJECT

public:
    ~RecordScreen() override;

    cards::RecordSet& recordSet() { return *set_; }

protected:
    RecordScreen(data::Connection& connection, cards::Prompt& prompt, cards::RecordSetDefinition definition,
                 const QString& caption, QWidget* parent);

    data::Connection& db() { return db_; }
    cards::Prompt& prompt() { return prompt_; }

    // The layout below the toolbar, for the screen's fields and grid.
    QVBoxLayout* body() { return body_; }
    QToolBar* toolBar() { return toolBar_; }
    QAction* addToolAction(const QString& text, QStyle::StandardPixmap icon, std::function<void()> step);

    // Fields. Text fields store an empty text as NULL; integer fields accept digits and a sign.
    QLineEdit* textField(const std::string& column, int maxLength);
    QLineEdit* integerField(const std::string& column);
    QLineEdit* readOnlyField(const std::string& column);
    // A drop-down of fixed texts; the empty text stands for NULL. A stored text that is not among
    // the choices is shown as one more choice, so that nothing stored is hidden or lost.
    QComboBox* choiceField(const std::string& column, const QStringList& choices);
    void setChoices(QComboBox* field, const QStringList& choices);
    // A check box over a text flag: "True" when ticked, "False" when cleared; shown ticked only
    // for the exact text "True".
    QCheckBox* flagField(const std::string& column, const QString& caption);

    QTableView* grid(std::vector<RecordSetModel::Column> columns);
    QTableView* gridView() const { return grid_; }

    // Runs one step: a database error reaches the operator with the server's text and stops the
    // step. Afterwards the current row is shown again. Returns whether the step ran through.
    bool step(const std::function<void()>& body);
    // Shows the current row in the fields and selects it in the grid.
    void showCurrent();

    // The steps every record screen has.
    void firstRecord();
    void priorRecord();
    void nextRecord();
    void lastRecord();
    void removeRecord();

    // A row started and never stored is dropped when the screen closes.
    void done(int result) override;

private:
    struct Binding {
        enum class Kind { Text, Integer, ReadOnly, Choice, Flag };
        Kind kind;
        QWidget* widget;
        std::string column;
        QStringList choices;
    };

    void setColumn(const std::string& column, data::Value value);
    void showBinding(Binding& b);
    void gridRowChosen(int row);
    Binding* bindingOf(QWidget* widget);

    data::Connection& db_;
    cards::Prompt& prompt_;
    std::unique_ptr<cards::RecordSet> set_;
    std::unique_ptr<RecordSetModel> model_;
    QToolBar* toolBar_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QTableView* grid_ = nullptr;
    std::vector<Binding> bindings_;
    bool showing_ = false; // the screen itself is filling fields or selecting the grid row
};

// The title strip across the top of a screen.
QWidget* makeTitleStrip(const QString& caption, QWidget* parent);

} // namespace parkora::ui
