#pragma once

#include "cards/record_set.h"
#include "gate/passage.h"
#include "ui/record_set_model.h"

#include <QColor>
#include <QVariant>

#include <string>
#include <vector>

namespace parkora::app {

// What the "Durumu" cell of a panel shows for a row not marked "Bağlandı".
inline constexpr const char* kNotConnectedState = "Bağlanmadı";

// Colours of the console (RGB as the operators know them).
namespace colours {
inline const QColor kOddRow{235, 235, 235};
inline const QColor kEvenRow{255, 255, 255};
inline const QColor kConnected{0, 230, 0};
inline const QColor kNotConnected{255, 0, 0};
inline const QColor kStateText{18, 18, 18};
} // namespace colours

// The passage log: every ISLEM row, newest first, read in pages of 55.
cards::RecordSetDefinition logDefinition();
// The log grid's columns, in order, with their captions.
std::vector<ui::RecordSetModel::Column> logColumns();
// Row backgrounds by SIRA (odd grey, even white), black text, and the icons of "İşlem Tipi" and
// "Açıklama".
QVariant logCell(const ui::RecordSetModel& model, int row, int column, int role);

// The panel table: every PBAGLANTI row in SIRA order, read in pages of 20.
cards::RecordSetDefinition panelDefinition();
// "Panel Adı", "İşlem", "Bağlantı IP", "Durumu".
std::vector<ui::RecordSetModel::Column> panelColumns();
// The "Durumu" cell: "Bağlandı" on green for exactly that word, otherwise "Bağlanmadı" on red;
// bold dark text and an icon either way.
QVariant panelCell(const ui::RecordSetModel& model, int row, int column, int role);

// A window row of the panel table as the gate reads a panel, and its DURUMU.
gate::Panel panelOfRow(const cards::RecordSet& panels, int row);
std::string durumuOfRow(const cards::RecordSet& panels, int row);

} // namespace parkora::app
