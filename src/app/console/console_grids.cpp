/*
 * Defines what the console's passage log and panel table load and how their cells look. For each
 * grid, a definition names the table and the columns to read, a column list pairs captions with
 * those column names, and a cell function answers the model's questions role by role. The column
 * name ties the three together, so a renamed column has to change in all of them. Separately,
 * panelOfRow and durumuOfRow read the record set directly, including columns the grid doesn't
 * show.
 */
#include "app/console/console_grids.h"

#include "app/console/icons.h"
#include "gate/listener.h"

#include <QBrush>
#include <QFont>

namespace parkora::app {

namespace {

// Searches by database column name, not caption, and gives the position in the grid. That can
// differ from the position in the record set: CIHAZADI is 0 in the panel grid but 1 in
// panelDefinition. A column the grid doesn't show gives -1.
int gridColumn(const ui::RecordSetModel& model, const std::string& column) {
    const auto& columns = model.gridColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].column == column) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A value that holds no string, such as a number or a null, gives the same empty text as an empty
// string, so callers can't tell these apart.
std::string textOf(const data::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    return {};
}

// The row counts from the start of the loaded window, not of the table. The fallback is static
// because the function returns a reference, which must outlive the call.
const data::Value& rowValue(const cards::RecordSet& set, int row, const char* column) {
    static const data::Value none;
    const int i = set.columnIndex(column);
    // The sign tests must come before the cast below, where -1 would turn into a huge index.
    if (i < 0 || row < 0 || row >= set.rowsInWindow()) {
        return none;
    }
    return set.windowRow(row)[static_cast<std::size_t>(i)];
}

} // namespace

cards::RecordSetDefinition logDefinition() {
    cards::RecordSetDefinition d;
    d.table = "ISLEM";
    d.key = "SIRA";
    d.order = {{"SIRA", true}};
    // PLAKANO and SAAT are loaded with each row but have no entry in logColumns, so the grid
    // doesn't show them.
    d.columns = {"SIRA",      "DURUM",   "DURUM2",     "ISLEM",      "CARINO",   "TCKIMLIKNO", "ADSOYAD",
                 "FIRMADI",   "BLOKADI", "DAIRENO",    "ZADSOYAD",   "ETIKETNO", "PANELADI",   "KAPIAD",
                 "ISLEMTIPI", "TARIH",   "GIRISSAATI", "CIKISSAATI", "ACIKLAMA", "PLAKANO",    "SAAT"};
    d.pageSize = 55;
    // Ten pages around the visible part: scrolling through the whole log keeps memory flat.
    d.maxWindowRows = 550;
    return d;
}

std::vector<ui::RecordSetModel::Column> logColumns() {
    return {
        {QStringLiteral("Sıra"), "SIRA"},
        {QStringLiteral("Durum"), "DURUM"},
        {QStringLiteral("Geçiş Tipi"), "DURUM2"},
        {QStringLiteral("Kayıt Tipi"), "ISLEM"},
        {QStringLiteral("No"), "CARINO"},
        {QStringLiteral("Tc Kimlik No"), "TCKIMLIKNO"},
        {QStringLiteral("Ad Soyad"), "ADSOYAD"},
        {QStringLiteral("Firma Adı"), "FIRMADI"},
        {QStringLiteral("Blok Adı"), "BLOKADI"},
        {QStringLiteral("Daire No"), "DAIRENO"},
        {QStringLiteral("Ziyaret Edilen Kişi"), "ZADSOYAD"},
        {QStringLiteral("Etiket No"), "ETIKETNO"},
        {QStringLiteral("Panel Adı"), "PANELADI"},
        {QStringLiteral("Otopark Adı"), "KAPIAD"},
        {QStringLiteral("İşlem Tipi"), "ISLEMTIPI"},
        {QStringLiteral("Tarih"), "TARIH"},
        {QStringLiteral("Giriş Saati"), "GIRISSAATI"},
        {QStringLiteral("Çıkış Saati"), "CIKISSAATI"},
        {QStringLiteral("Açıklama"), "ACIKLAMA"},
    };
}

QVariant logCell(const ui::RecordSetModel& model, int row, int column, int role) {
    switch (role) {
    case Qt::BackgroundRole: {
        // The shade follows the record's SIRA, not its place on screen, so a row keeps its colour
        // when others arrive above it: SIRA 101 is grey wherever it stands. SIRA has to stay in
        // logColumns, or gridColumn gives -1 here.
        const int sira = gridColumn(model, "SIRA");
        // Comparing with 0 rather than 1 also covers negative odd numbers, whose remainder is -1
        // in C++.
        const bool odd = data::integerOf(model.cell(row, sira)) % 2 != 0;
        return QBrush(odd ? colours::kOddRow : colours::kEvenRow);
    }
    case Qt::ForegroundRole:
        return QBrush(Qt::black);
    case Qt::ToolTipRole: // the whole text of a cell too narrow for it
        return ui::displayText(model.cell(row, column));
    case Qt::DecorationRole: {
        const std::string name = model.gridColumns()[static_cast<std::size_t>(column)].column;
        const std::string value = textOf(model.cell(row, column));
        // Icons depend on an exact match with the gate's own texts, so a stored text worded
        // differently gets none.
        if (name == "ISLEMTIPI") {
            if (value == gate::texts::kEntry) {
                return icons::entry();
            }
            if (value == gate::texts::kExit) {
                return icons::exit();
            }
        } else if (name == "ACIKLAMA") {
            if (value == gate::texts::kEntryApproved) {
                return icons::entry();
            }
            if (value == gate::texts::kExitApproved) {
                return icons::exit();
            }
            if (value == gate::texts::kEntryBlocked || value == gate::texts::kExitBlocked) {
                return icons::refused();
            }
        }
        return {};
    }
    default:
        return {};
    }
}

cards::RecordSetDefinition panelDefinition() {
    cards::RecordSetDefinition d;
    d.table = "PBAGLANTI";
    d.key = "SIRA";
    // The grid shows just four of these; most of the others are here for panelOfRow, which would
    // get empty values without an error if one were dropped.
    d.columns = {"SIRA",     "CIHAZADI", "DURUMU", "IPADRES", "ACIKLAMA", "KAPIADI",
                 "MAKINENO", "SERINO",   "PORTNO", "ROLE1",   "ROLE2"};
    d.pageSize = 20;
    return d;
}

std::vector<ui::RecordSetModel::Column> panelColumns() {
    return {
        {QStringLiteral("Panel Adı"), "CIHAZADI"},
        {QStringLiteral("İşlem"), "DURUMU"},
        {QStringLiteral("Bağlantı IP"), "IPADRES"},
        {QStringLiteral("Durumu"), "ACIKLAMA"},
    };
}

QVariant panelCell(const ui::RecordSetModel& model, int row, int column, int role) {
    // The names cross over here: the cell captioned "Durumu" is the ACIKLAMA column, while the
    // DURUMU column is captioned "İşlem". Other columns get only a tooltip from this function.
    if (model.gridColumns()[static_cast<std::size_t>(column)].column != "ACIKLAMA") {
        return role == Qt::ToolTipRole ? QVariant(ui::displayText(model.cell(row, column))) : QVariant();
    }
    const bool connected = textOf(model.cell(row, column)) == gate::kConnectedState;
    switch (role) {
    case Qt::DisplayRole:
        // Shows one of two fixed words instead of the stored text, so an empty or unknown state
        // also reads as not connected. The stored text itself isn't visible in this cell.
        return QString::fromUtf8(connected ? gate::kConnectedState : kNotConnectedState);
    case Qt::DecorationRole:
        return connected ? icons::connected() : icons::notConnected();
    case Qt::BackgroundRole:
        return QBrush(connected ? colours::kConnected : colours::kNotConnected);
    case Qt::ForegroundRole:
        return QBrush(colours::kStateText);
    case Qt::FontRole: {
        QFont font;
        font.setBold(true);
        return font;
    }
    default:
        return {};
    }
}

// A row outside the window raises no error: each field is then filled from rowValue's empty
// fallback, so the caller has to pass a valid row. The text fields go through textOf, so a PORTNO
// held as a number would come out empty.
gate::Panel panelOfRow(const cards::RecordSet& panels, int row) {
    gate::Panel p;
    p.sira = data::integerOf(rowValue(panels, row, "SIRA"));
    p.makineNo = data::integerOf(rowValue(panels, row, "MAKINENO"));
    p.cihazAdi = textOf(rowValue(panels, row, "CIHAZADI"));
    p.kapiAdi = textOf(rowValue(panels, row, "KAPIADI"));
    p.ipAdres = textOf(rowValue(panels, row, "IPADRES"));
    p.portNo = textOf(rowValue(panels, row, "PORTNO"));
    p.seriNo = textOf(rowValue(panels, row, "SERINO"));
    p.role1 = textOf(rowValue(panels, row, "ROLE1"));
    p.role2 = textOf(rowValue(panels, row, "ROLE2"));
    return p;
}

// Gives the raw DURUMU text, which the grid shows under "İşlem", not the connection state that
// panelCell works out from ACIKLAMA.
std::string durumuOfRow(const cards::RecordSet& panels, int row) {
    return textOf(rowValue(panels, row, "DURUMU"));
}

} // namespace parkora::app
