// Layout of a newly created database: every table with its columns in table order and every index.
// A new database is created directly at the layout that the "Yeni SQL ler" upgrade brings an older
// database to, so the columns that the upgrade adds sit at the end of their tables, in the order the
// upgrade adds them. Character set and collation are added by the DDL generator, not here.

#include "data/schema.h"

#include <string>
#include <utility>

namespace parkora::data {

namespace {

// A BLOB type starts with neither VARCHAR nor CHAR, so the generator appends no character set and
// the column takes the default one of the database. SEGMENT SIZE is only a hint and does not limit
// the length of a value.
const char* const kTextBlob = "BLOB SUB_TYPE 1 SEGMENT SIZE 1024";
const char* const kBinaryBlob = "BLOB SUB_TYPE 0 SEGMENT SIZE 1024";
// Pictures (KOOPERATIF.LOGO, TEMPKART.RESIM) are plain binary BLOBs in a new database: the
// server reserves sub-types 2 to 8 for itself, and a text BLOB would have its bytes converted
// between character sets on the way.

// The column lists stay one column per line, in table order.
// clang-format off

// ---------------------------------------------------------------------------------------------
// Passage tables
// ---------------------------------------------------------------------------------------------

TableDef kartTable() {
    // Each inner pair is a ColumnDef, name first and SQL type second; leaving the type out would
    // still compile and show up only as broken DDL. The day columns are all text here, also those
    // ending in 1 and 2, whereas KAPITANIM and GECISPLANI declare the numbered ones as TIME, so
    // copying a window between the tables means converting it.
    return {"KART",
            {
                {"SIRA", "INTEGER"},
                {"DURUM", "VARCHAR(20)"},
                {"CARINO", "INTEGER"},
                {"ETIKETNO", "VARCHAR(40)"},
                {"KARTNO", "VARCHAR(40)"},
                {"TCKIMLIKNO", "VARCHAR(11)"},
                {"ADI", "VARCHAR(100)"},
                {"SOYADI", "VARCHAR(80)"},
                {"PLAKANO", "VARCHAR(60)"},
                {"TIPI", "VARCHAR(180)"},
                {"GRUBU", "VARCHAR(150)"},
                {"BASTAR", "DATE"},
                {"BITTAR", "DATE"},
                {"DOGTAR", "DATE"},
                {"HESKODU", "VARCHAR(170)"},
                {"FIRMADI", "VARCHAR(160)"},
                {"DEPARTMAN", "VARCHAR(140)"},
                {"BLOKADI", "VARCHAR(140)"},
                {"DAIRENO", "VARCHAR(20)"},
                {"TELEFONU", "VARCHAR(40)"},
                {"CEPTELEFONU", "VARCHAR(15)"},
                {"ADRES", "VARCHAR(200)"},
                {"IL", "VARCHAR(60)"},
                {"ILCE", "VARCHAR(60)"},
                {"ACILARANKISI", "VARCHAR(120)"},
                {"ACILARANTEL", "VARCHAR(15)"},
                {"KANGRUBU", "VARCHAR(40)"},
                {"REFUYEAD", "VARCHAR(120)"},
                {"REFUYETEL", "VARCHAR(15)"},
                {"VELIADSOYAD", "VARCHAR(160)"},
                {"VELIYAKDERECE", "VARCHAR(60)"},
                {"VELITEL", "VARCHAR(15)"},
                {"KIMALACAK", "VARCHAR(160)"},
                {"KIMBIRAKACAK", "VARCHAR(160)"},
                {"OZELNOT", "VARCHAR(200)"},
                {"ACIKLAMA", "VARCHAR(300)"},
                {"KONTOR", "INTEGER"},
                {"PLANTANIM", "VARCHAR(140)"},
                {"UYELIKTIPI", "VARCHAR(140)"},
                {"FAX", "INTEGER"},
                // Weekly windows, in the order existing databases have them (CARSAMBA last).
                {"SINIRSIZ", "VARCHAR(10)"},
                {"PAZARTESI", "VARCHAR(10)"},
                {"PAZARTESI2", "VARCHAR(10)"},
                {"PAZARTESI1", "VARCHAR(10)"},
                {"SALI", "VARCHAR(10)"},
                {"SALI1", "VARCHAR(10)"},
                {"SALI2", "VARCHAR(10)"},
                {"CARSAMBA1", "VARCHAR(10)"},
                {"CARSAMBA2", "VARCHAR(10)"},
                {"PERSEMBE", "VARCHAR(10)"},
                {"PERSEMBE1", "VARCHAR(10)"},
                {"PERSEMBE2", "VARCHAR(10)"},
                {"CUMA", "VARCHAR(10)"},
                {"CUMA1", "VARCHAR(10)"},
                {"CUMA2", "VARCHAR(10)"},
                {"CUMARTESI", "VARCHAR(10)"},
                {"CUMARTESI1", "VARCHAR(10)"},
                {"CUMARTESI2", "VARCHAR(10)"},
                {"PAZAR", "VARCHAR(10)"},
                {"PAZAR1", "VARCHAR(10)"},
                {"PAZAR2", "VARCHAR(10)"},
                {"CARSAMBA", "VARCHAR(10)"},
                {"GIRISSAATI", "TIME"},
                {"CIKISSAATI", "TIME"},
                {"TURU", "VARCHAR(60)"},
                {"ISLEM", "VARCHAR(50)"},
                {"ENGELLE", "VARCHAR(20)"},
                {"TARIH", "DATE"},
                {"ZUYENO", "INTEGER"},
                {"ZADSOYAD", "VARCHAR(120)"},
                {"ZFIRMA", "VARCHAR(130)"},
                {"ZDEPARTMAN", "VARCHAR(120)"},
                {"ZBLOK", "VARCHAR(100)"},
                {"ZDAIRE", "VARCHAR(80)"},
                {"ZTEL", "VARCHAR(30)"},
                {"ZCEPTEL", "VARCHAR(30)"},
                {"ZSEBEBI", "VARCHAR(200)"},
                // Added by the schema upgrade, in its order; no screen uses them.
                {"DERSPLANIGRUP", "VARCHAR(100)"},
                {"EABONE", "VARCHAR(80)"},
                {"SUABONE", "VARCHAR(80)"},
                {"KIRAARTIS", "VARCHAR(80)"},
                {"KIRACIMESLEK", "VARCHAR(30)"},
                {"KIRACIPLAKA1", "VARCHAR(30)"},
                {"WEBKULLANICI", "VARCHAR(80)"},
                {"WEBPAROLA", "VARCHAR(80)"},
                {"KIRACIPLAKA2", "VARCHAR(30)"},
                {"ARACPLAKASI", "VARCHAR(40)"},
                {"ARACPLAKASI2", "VARCHAR(40)"},
                {"KIRACICEPTEL", "VARCHAR(30)"},
                {"KIRACIISTEL", "VARCHAR(40)"},
                {"KIRACIEVTEL", "VARCHAR(40)"},
                {"KIRACIEMAIL", "VARCHAR(40)"},
                {"KIRACIADSOYAD", "VARCHAR(80)"},
                {"KIRACITCKIMLIK", "VARCHAR(20)"},
            }};
}

// KARTID may repeat, so one card can have several rows. ETIKETNO is an INTEGER here but
// VARCHAR(40) in KART and ISLEM; the tag lookup goes through the text column ETIKETAD instead.
TableDef kartEtiketTable() {
    return {"KARTETIKET",
            {
                {"SIRA", "INTEGER"},
                {"ESIRA", "INTEGER"},
                {"KARTID", "INTEGER"},
                {"ETIKETNO", "INTEGER"},
                {"ETIKETAD", "VARCHAR(120)"},
                {"IZIN", "VARCHAR(20)"},
                {"DURUM", "VARCHAR(50)"},
                {"PLAKANO", "VARCHAR(30)"},
                {"SEC", "VARCHAR(10)"},
                {"TURU", "VARCHAR(140)"},
                {"ADSOYAD", "VARCHAR(120)"},
            }};
}

// The trigger in schemaStatements() names this table, so renaming it means changing the trigger
// too. Columns that share a name with KART have the same type there, except ACIKLAMA (140 here,
// 300 in KART) and ZADSOYAD (140 here, 120 in KART). Keep them in step when widening one: the
// server refuses a string that is too long for its column instead of cutting it.
TableDef islemTable() {
    // In dialect 3 a DATE has no time part, so the moment of a passage takes two columns, TARIH
    // and SAAT. Sorting by time needs both, in that order, as ISLEM_TARIH and ISLEM_KARTID list
    // them.
    return {"ISLEM",
            {
                {"SIRA", "INTEGER"},
                {"KARTID", "INTEGER"},
                {"CARINO", "INTEGER"},
                {"DURUM", "VARCHAR(20)"},
                {"ETIKETNO", "VARCHAR(40)"},
                {"KARTNO", "VARCHAR(40)"},
                {"TCKIMLIKNO", "VARCHAR(11)"},
                {"ADSOYAD", "VARCHAR(100)"},
                {"PLAKANO", "VARCHAR(60)"},
                {"TIPI", "VARCHAR(180)"},
                {"GRUBU", "VARCHAR(150)"},
                {"FIRMADI", "VARCHAR(160)"},
                {"DEPARTMAN", "VARCHAR(140)"},
                {"BLOKADI", "VARCHAR(140)"},
                {"DAIRENO", "VARCHAR(20)"},
                {"TELEFONU", "VARCHAR(40)"},
                {"CEPTELEFONU", "VARCHAR(15)"},
                {"ISLEMTIPI", "VARCHAR(20)"},
                {"TARIH", "DATE"},
                {"GIRISSAATI", "TIME"},
                {"CIKISSAATI", "TIME"},
                {"ACIKLAMA", "VARCHAR(140)"},
                {"SAAT", "TIME"},
                {"PANELSERINO", "VARCHAR(30)"},
                {"PANELNO", "VARCHAR(10)"},
                {"KAPIAD", "VARCHAR(80)"},
                {"PANELADI", "VARCHAR(120)"},
                {"TURU", "VARCHAR(60)"},
                {"ACIKLAMA2", "VARCHAR(180)"},
                {"ETIKETTURU", "VARCHAR(80)"},
                {"ISLEM", "VARCHAR(50)"},
                {"GECISTIPI", "VARCHAR(100)"},
                {"PANELIP", "VARCHAR(30)"},
                {"ZADSOYAD", "VARCHAR(140)"},
                {"ZNO", "INTEGER"},
                {"DURUM2", "VARCHAR(20)"},
                {"PARMAKNO", "VARCHAR(20)"},
            }};
}

// The first 18 columns of the panel table; BAGLANTI is the older device table and carries exactly
// these.
std::vector<ColumnDef> panelBaseColumns() {
    // Returned by value, so pbaglantiTable() can append to its copy without touching BAGLANTI. A
    // column added to this list lands in both tables, and in PBAGLANTI it comes before SERINO, not
    // at the end; one meant for the panel table alone belongs in panelOnly.
    return {
        {"SIRA", "INTEGER"},
        {"CIHAZNO", "INTEGER"},
        {"CIHAZADI", "VARCHAR(120)"},
        {"CONNECTED", "VARCHAR(20)"},
        {"BAGTIP", "VARCHAR(60)"},
        {"IPADRES", "VARCHAR(50)"},
        {"IPPORT", "VARCHAR(60)"},
        {"MAKINENO", "INTEGER"},
        {"PORTNO", "VARCHAR(60)"},
        {"BAUDRATE", "INTEGER"},
        {"PERSONELSAYISI", "INTEGER"},
        {"ACIKLAMA", "VARCHAR(100)"},
        {"DURUMU", "VARCHAR(60)"},
        {"CPORT", "VARCHAR(30)"},
        {"PASSWORD", "VARCHAR(50)"},
        {"BAGLANTITIPI", "INTEGER"},
        {"KAPIADI", "VARCHAR(30)"},
        {"ANA", "VARCHAR(10)"},
    };
}

// Base columns first, then the panel ones: 18 + 4 = 22 columns, with SERINO at position 19. The
// index on MAKINENO is not unique, so the server accepts two panels with the same number.
TableDef pbaglantiTable() {
    const std::vector<ColumnDef> panelOnly = {
        {"SERINO", "VARCHAR(30)"},
        {"ROLE1", "VARCHAR(10)"},
        {"ROLE2", "VARCHAR(10)"},
        {"KAPASITE", "INTEGER"},
    };
    TableDef t{"PBAGLANTI", panelBaseColumns()};
    t.columns.insert(t.columns.end(), panelOnly.begin(), panelOnly.end());
    return t;
}

// The seven plain day columns come first as text and the fourteen TIME columns after them, while
// GECISPLANI puts each day next to its two times, so rows must be copied between the two by column
// name, not by position. The names differ as well: GIRISSAAT and CIKISSAAT here, GIRISSAATI and
// CIKISSAATI there.
TableDef kapiTanimTable() {
    return {"KAPITANIM",
            {
                {"SIRA", "INTEGER"},
                {"KARTID", "INTEGER"},
                {"KAPINO", "INTEGER"},
                {"KAPIAD", "VARCHAR(80)"},
                {"BASTAR", "DATE"},
                {"BITTAR", "DATE"},
                {"SINIRSIZ", "VARCHAR(10)"},
                {"PAZARTESI", "VARCHAR(10)"},
                {"SALI", "VARCHAR(10)"},
                {"CARSAMBA", "VARCHAR(10)"},
                {"PERSEMBE", "VARCHAR(10)"},
                {"CUMA", "VARCHAR(10)"},
                {"CUMARTESI", "VARCHAR(10)"},
                {"PAZAR", "VARCHAR(10)"},
                {"PAZARTESI1", "TIME"},
                {"PAZARTESI2", "TIME"},
                {"SALI1", "TIME"},
                {"SALI2", "TIME"},
                {"CARSAMBA1", "TIME"},
                {"CARSAMBA2", "TIME"},
                {"PERSEMBE1", "TIME"},
                {"PERSEMBE2", "TIME"},
                {"CUMA1", "TIME"},
                {"CUMA2", "TIME"},
                {"CUMARTESI1", "TIME"},
                {"CUMARTESI2", "TIME"},
                {"PAZAR1", "TIME"},
                {"PAZAR2", "TIME"},
                {"GIRISSAAT", "TIME"},
                {"CIKISSAAT", "TIME"},
                {"KAPASITE", "INTEGER"},
            }};
}

// BLGLKODU is the only column of the schema declared NOT NULL, so an insert that leaves it out
// fails. The constraint travels inside the type string, which works because the type is not text:
// for a VARCHAR the generator would append the character set after NOT NULL, where Firebird's
// grammar does not allow it.
TableDef kooperatifTable() {
    return {"KOOPERATIF",
            {
                {"BLGLKODU", "FLOAT NOT NULL"},
                {"UNVANI", "VARCHAR(80)"},
                {"ADI_SOYADI", "VARCHAR(40)"},
                {"TEL1", "VARCHAR(15)"},
                {"TEL2", "VARCHAR(15)"},
                {"FAX", "VARCHAR(15)"},
                {"VERGI_DR", "VARCHAR(20)"},
                {"VERGI_NO", "VARCHAR(20)"},
                {"ADRESI", "VARCHAR(150)"},
                {"TCKIMLIK", "VARCHAR(30)"},
                {"DOGYER", "VARCHAR(60)"},
                {"DOGTAR", "DATE"},
                {"VERGIDAIRE", "DATE"},
                {"VERGINO", "VARCHAR(60)"},
                {"ODA", "VARCHAR(50)"},
                {"TEL", "VARCHAR(40)"},
                {"TEL3", "VARCHAR(30)"},
                {"CEP", "VARCHAR(40)"},
                {"EMAIL", "VARCHAR(30)"},
                {"RESIM", kBinaryBlob},
                {"REGISTER", "VARCHAR(100)"},
                {"AKTIF", "INTEGER"},
                {"FAIZORANI", "FLOAT"},
                {"FAIZTIPI", "VARCHAR(30)"},
                {"OPSIYONGUN", "INTEGER"},
                {"SAYAC", "INTEGER"},
                {"LOGO", kBinaryBlob},
                {"KULLANICI", "VARCHAR(100)"},
                {"GONADRES1", "VARCHAR(140)"},
                {"PAROLA", "VARCHAR(100)"},
                {"WEBEKLE", "VARCHAR(10)"},
                {"WEBADRES", "VARCHAR(300)"},
                {"INDIRIM", "FLOAT"},
                {"OEMAIL", "VARCHAR(40)"},
                {"UNVAN2", "VARCHAR(100)"},
                {"BITISSMS", "VARCHAR(10)"},
                {"SEANSSMS", "VARCHAR(10)"},
                {"DOGUMSMS", "VARCHAR(10)"},
                {"RESIMYOLU", "VARCHAR(220)"},
                {"SOZUNVAN1", "VARCHAR(100)"},
                {"SOZUNVAN2", "VARCHAR(160)"},
                {"DURUM", "VARCHAR(30)"},
                {"ZAMAN", "INTEGER"},
            }};
}

// ---------------------------------------------------------------------------------------------
// Lookup lists, firms, passage plans, tags, operators
// ---------------------------------------------------------------------------------------------

TableDef lookupTable(const char* table, const char* nameColumn) {
    // Both arguments are copied into strings, so the pointers need to be valid only during the
    // call, but neither may be null. lookupTable("GRUPTIPITANIM", "GRUPAD") gives SIRA INTEGER,
    // GRUPAD VARCHAR(80) and ACIKLAMA VARCHAR(90). Table and name column are all that can vary; a
    // list that needs another width gets its own function, as ETIKETTIPITANIM does.
    return {table,
            {
                {"SIRA", "INTEGER"},
                {nameColumn, "VARCHAR(80)"},
                {"ACIKLAMA", "VARCHAR(90)"},
            }};
}

// There is no SIRA column; the index CARI_SIRA is on BLRSKODU, a FLOAT. That is single precision,
// exact for whole numbers up to 16,777,216: the next one, 16,777,217, would be stored as
// 16,777,216. CARIKODU is a separate text column without an index.
TableDef cariTable() {
    return {"CARI",
            {
                {"ADI", "VARCHAR(25)"},
                {"SOYADI", "VARCHAR(25)"},
                {"ADRESI", "VARCHAR(150)"},
                {"ILI", "VARCHAR(20)"},
                {"ILCESI", "VARCHAR(20)"},
                {"TEL1", "VARCHAR(15)"},
                {"TEL2", "VARCHAR(15)"},
                {"GRUBU", "VARCHAR(25)"},
                {"OZEL_KODU1", "VARCHAR(15)"},
                {"OZEL_KODU2", "VARCHAR(15)"},
                {"OZEL_KODU3", "VARCHAR(15)"},
                {"KAYIT_TARIHI", "DATE"},
                {"VERGI_DAIRESI", "VARCHAR(30)"},
                {"VERGI_NO", "VARCHAR(20)"},
                {"EV_TEL", "VARCHAR(15)"},
                {"FAX", "VARCHAR(15)"},
                {"CEPTEL", "VARCHAR(15)"},
                {"NOT1", "VARCHAR(120)"},
                {"NOT2", "VARCHAR(120)"},
                {"E_MAIL", "VARCHAR(100)"},
                {"WEB", "VARCHAR(100)"},
                {"KAYDEDEN", "VARCHAR(20)"},
                {"BLRSKODU", "FLOAT"},
                {"UNVANI", "VARCHAR(80)"},
                {"CARIKODU", "VARCHAR(30)"},
                {"DUZENLEYEN", "VARCHAR(20)"},
                {"RESIM", kBinaryBlob},
                {"ACIKLAMA", "VARCHAR(100)"},
                {"BANKA", "VARCHAR(100)"},
                {"HESAPNO", "VARCHAR(120)"},
                {"SUBE", "VARCHAR(120)"},
                {"IBANNO", "VARCHAR(100)"},
                {"BLOK", "VARCHAR(140)"},
                {"DAIRENO", "VARCHAR(40)"},
            }};
}

// Unlike KART, a plan keeps its day windows as times, grouped day by day from Monday.
TableDef gecisPlaniTable() {
    // Each day takes three columns, one text and two TIME, 7 x 3 = 21 in all. A TIME value stays
    // below 24:00, so a window that lasts until midnight cannot end in 24:00.
    return {"GECISPLANI",
            {
                {"SIRA", "INTEGER"},
                {"GRUPADI", "VARCHAR(120)"},
                {"SINIRSIZ", "VARCHAR(10)"},
                {"GIRISSAATI", "TIME"},
                {"CIKISSAATI", "TIME"},
                {"PAZARTESI", "VARCHAR(10)"},
                {"PAZARTESI1", "TIME"},
                {"PAZARTESI2", "TIME"},
                {"SALI", "VARCHAR(10)"},
                {"SALI1", "TIME"},
                {"SALI2", "TIME"},
                {"CARSAMBA", "VARCHAR(10)"},
                {"CARSAMBA1", "TIME"},
                {"CARSAMBA2", "TIME"},
                {"PERSEMBE", "VARCHAR(10)"},
                {"PERSEMBE1", "TIME"},
                {"PERSEMBE2", "TIME"},
                {"CUMA", "VARCHAR(10)"},
                {"CUMA1", "TIME"},
                {"CUMA2", "TIME"},
                {"CUMARTESI", "VARCHAR(10)"},
                {"CUMARTESI1", "TIME"},
                {"CUMARTESI2", "TIME"},
                {"PAZAR", "VARCHAR(10)"},
                {"PAZAR1", "TIME"},
                {"PAZAR2", "TIME"},
                {"ACIKLAMA", "VARCHAR(140)"},
            }};
}

// Same three columns as lookupTable() builds, but AD is 140 wide instead of 80. Switching to
// lookupTable() would make AD narrower in new databases.
TableDef etiketTipiTanimTable() {
    return {"ETIKETTIPITANIM",
            {
                {"SIRA", "INTEGER"},
                {"AD", "VARCHAR(140)"},
                {"ACIKLAMA", "VARCHAR(90)"},
            }};
}

// PLAKANO and ADSOYAD are as wide as in KARTETIKET, but TURU is 90 here and 140 there: a value
// taken from here fits there, while the other way round it may not.
TableDef etiketTanimTable() {
    return {"ETIKETTANIM",
            {
                {"SIRA", "INTEGER"},
                {"TURU", "VARCHAR(90)"},
                {"AD", "VARCHAR(80)"},
                {"ACIKLAMA", "VARCHAR(160)"},
                {"DURUM", "VARCHAR(20)"},
                {"PLAKANO", "VARCHAR(30)"},
                {"SECIM", "VARCHAR(20)"},
                {"ADSOYAD", "VARCHAR(120)"},
            }};
}

// Built in two steps: 23 fixed columns from the list, then 22 rights columns from the loop, 45 in
// all. A column that has to follow the rights must be pushed after the loop, not added to the
// list.
TableDef personelTable() {
    TableDef t{"PERSONEL",
               {
                   {"SIRA", "INTEGER"},
                   {"AD", "VARCHAR(60)"},
                   {"SOYAD", "VARCHAR(60)"},
                   {"BABAAD", "VARCHAR(80)"},
                   {"SICILNO", "VARCHAR(80)"},
                   {"ADRES1", "VARCHAR(100)"},
                   {"ADRES2", "VARCHAR(80)"},
                   {"CEPTEL", "INTEGER"},
                   {"TEL1", "INTEGER"},
                   {"TEL2", "INTEGER"},
                   {"FAX", "INTEGER"},
                   {"EMAIL", "VARCHAR(60)"},
                   {"BANKAAD", "VARCHAR(80)"},
                   {"HESAPNO", "VARCHAR(60)"},
                   {"ACIKLAMA", "VARCHAR(100)"},
                   {"KULLANICI", "VARCHAR(60)"},
                   // Wide enough for a salted hash string ($argon2id$..., 97 characters).
                   {"PAROLA", "VARCHAR(128)"},
                   {"TCKIMLIK", "VARCHAR(20)"},
                   {"OGDURUMU", "VARCHAR(30)"},
                   {"UYRUGU", "VARCHAR(20)"},
                   {"ISTIHDAM", "VARCHAR(30)"},
                   {"RESIM", kTextBlob},
                   {"ADMINN", "VARCHAR(10)"},
               }};
    // Rights flags YETKI1..YETKI23; number 19 has never existed.
    for (int i = 1; i <= 23; ++i) {
        // Skipping 19 leaves a hole in the names, not in the columns: YETKI18 is the 18th rights
        // column and YETKI20 the 19th. Code that walks the flags must therefore go by name and
        // leave out YETKI19, which the server would reject as an unknown column.
        if (i != 19) {
            t.columns.push_back({"YETKI" + std::to_string(i), "VARCHAR(10)"});
        }
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
// Tables that no screen uses; the database carries them and the upgrade opens or creates them.
// ---------------------------------------------------------------------------------------------

TableDef baglantiTable() {
    // Takes the shared list unchanged, so a statement written for PBAGLANTI that names SERINO,
    // ROLE1, ROLE2 or KAPASITE fails on this table.
    return {"BAGLANTI", panelBaseColumns()};
}

// KARTID and CIHAZNO are bare integers. No table of the schema declares a foreign key, so the
// server neither checks that such a number exists elsewhere nor removes these rows when the row
// they point to is deleted.
TableDef zbaglantiTable() {
    return {"ZBAGLANTI",
            {
                {"SIRA", "INTEGER"},
                {"KARTID", "INTEGER"},
                {"CIHAZNO", "INTEGER"},
                {"ACIKLAMA", "VARCHAR(100)"},
            }};
}

// TUTAR is a single-precision FLOAT, good for about seven significant digits: 1234567.89 is kept
// as 1234567.875. Sums and comparisons must allow for that, for example by rounding before a test
// for equality. The TUTAR columns of BORC, TEMPALACAK and FATURA have the same type.
TableDef odemeTable() {
    return {"ODEME",
            {
                {"SIRA", "INTEGER"},
                {"KARTID", "INTEGER"},
                {"TARIH", "DATE"},
                {"TUTAR", "FLOAT"},
                {"ACIKLAMA", "VARCHAR(100)"},
            }};
}

// KATI, KISISAY and SIRANO are text, so they sort character by character and "10" comes before
// "9". Cast them where numeric order matters.
TableDef aileTable() {
    return {"AILE",
            {
                {"SIRA", "INTEGER"},
                {"ADI", "VARCHAR(50)"},
                {"SOYADI", "VARCHAR(40)"},
                {"EVADRES", "VARCHAR(100)"},
                {"ISADRES", "VARCHAR(100)"},
                {"EVTEL", "VARCHAR(40)"},
                {"ISTEL", "VARCHAR(40)"},
                {"CEPTEL", "VARCHAR(40)"},
                {"PLAKA", "VARCHAR(30)"},
                {"KATI", "VARCHAR(12)"},
                {"DAIRE", "VARCHAR(20)"},
                {"AILEDURUM", "VARCHAR(20)"},
                {"KISISAY", "VARCHAR(20)"},
                {"KIMLIKNO", "VARCHAR(30)"},
                {"SERINO", "VARCHAR(30)"},
                {"TCKIMLIK", "VARCHAR(30)"},
                {"BABAAD", "VARCHAR(30)"},
                {"ANAAD", "VARCHAR(30)"},
                {"DOGYER", "VARCHAR(50)"},
                {"DOGTAR", "DATE"},
                {"VERYER", "VARCHAR(40)"},
                {"VERNEDEN", "VARCHAR(50)"},
                {"MEDHAL", "VARCHAR(40)"},
                {"IL", "VARCHAR(40)"},
                {"ILCE", "VARCHAR(40)"},
                {"MAHALLLE", "VARCHAR(60)"}, // sic: existing databases spell it so
                {"CILTNO", "VARCHAR(40)"},
                {"SIRANO", "VARCHAR(40)"},
                {"AILESIRANO", "VARCHAR(40)"},
                {"KAYITNO", "VARCHAR(20)"},
                {"VERTAR", "DATE"},
                {"ORTAKNO", "VARCHAR(30)"},
                {"RESIM", kTextBlob},
                {"EMAIL", "VARCHAR(40)"},
                {"ACIKLAMA", "VARCHAR(140)"},
            }};
}

// BORCTUTAR and ALACAKTUTAR are separate columns without a default, so one that is left out is
// NULL. NULL spreads through SQL arithmetic: 500 minus NULL is NULL, not 500. Totals that combine
// the two need COALESCE(column, 0).
TableDef bankaHareketTable() {
    return {"BANKAHAREKET",
            {
                {"SIRA", "INTEGER"},
                {"BANKANO", "VARCHAR(20)"},
                {"DEKONT", "VARCHAR(30)"},
                {"ODETAR", "DATE"},
                {"BORCTUTAR", "FLOAT"},
                {"ACIKLAMA", "VARCHAR(100)"},
                {"ISLEMTIPI", "VARCHAR(50)"},
                {"ALACAKTUTAR", "FLOAT"},
                {"KARTID", "INTEGER"},
                {"ADSOYAD", "VARCHAR(70)"},
                {"PARABIRIMI", "VARCHAR(20)"},
                {"ISLEMAD", "VARCHAR(40)"},
                {"SUBE", "VARCHAR(40)"},
                {"HESAPNO", "VARCHAR(40)"},
            }};
}

// Some names have other types than elsewhere: CARINO is VARCHAR(20) here but INTEGER in KART and
// ISLEM, and ISKONTO and KDV are INTEGER here but FLOAT in FATURA. Copies and joins across these
// tables have to convert, and a rate such as 8.5 cannot be kept in this KDV.
TableDef borcTable() {
    return {"BORC",
            {
                {"SIRA", "INTEGER"},
                {"TUTAR", "FLOAT"},
                {"OZELKOD", "VARCHAR(100)"},
                {"EVRAKNO", "INTEGER"},
                {"VADETAR", "DATE"},
                {"ISLEMTAR", "DATE"},
                {"ISLEMTUR", "VARCHAR(40)"},
                {"ACIKLAMA", "VARCHAR(100)"},
                {"KARTID", "INTEGER"},
                {"TUR", "VARCHAR(20)"},
                {"ODEDI", "INTEGER"},
                {"BANKNO", "VARCHAR(10)"},
                {"PARABIRIMI", "VARCHAR(20)"},
                {"GRUP", "VARCHAR(60)"},
                {"ORAN", "FLOAT"},
                {"ODEMETURU", "VARCHAR(20)"},
                {"KOOPID", "VARCHAR(12)"},
                {"GENELTOPLAM", "FLOAT"},
                {"ODEMEAD", "VARCHAR(70)"},
                {"KULLANICI", "VARCHAR(40)"},
                {"CARINO", "VARCHAR(20)"},
                {"ODEMETIPI", "VARCHAR(80)"},
                {"ISKONTO", "INTEGER"},
                {"KDV", "INTEGER"},
                {"ODEME", "VARCHAR(40)"},
                {"FIYATI", "FLOAT"},
                {"HIZMETTUR", "VARCHAR(40)"},
                {"ISLEMTIPI", "VARCHAR(40)"},
                {"KUR", "FLOAT"},
                {"BANKAAD", "VARCHAR(40)"},
            }};
}

// The generator writes a plain CREATE TABLE, so despite the name the rows are permanent, visible
// to other connections once committed, and stay until they are deleted. The first 13 columns match
// those of BORC in name, order and type with one exception: EVRAKNO is VARCHAR(80) here and
// INTEGER there, so text such as "A-17" fits only here.
TableDef tempAlacakTable() {
    return {"TEMPALACAK",
            {
                {"SIRA", "INTEGER"},
                {"TUTAR", "FLOAT"},
                {"OZELKOD", "VARCHAR(100)"},
                {"EVRAKNO", "VARCHAR(80)"},
                {"VADETAR", "DATE"},
                {"ISLEMTAR", "DATE"},
                {"ISLEMTUR", "VARCHAR(40)"},
                {"ACIKLAMA", "VARCHAR(100)"},
                {"KARTID", "INTEGER"},
                {"TUR", "VARCHAR(20)"},
                {"ODEDI", "INTEGER"},
                {"BANKNO", "VARCHAR(10)"},
                {"PARABIRIMI", "VARCHAR(20)"},
                {"ORTAKNO", "VARCHAR(20)"},
                {"DEKONTNO", "VARCHAR(20)"},
                {"ODEMETURU", "VARCHAR(20)"},
                {"MAKBUZNO", "VARCHAR(40)"},
            }};
}

// Starts like a lookup list but carries four more columns, so lookupTable() cannot build it.
// HESAPKODU is 40 wide here and 80 in HESAPTANIM, so a code copied from there may be too long.
TableDef turTanimTable() {
    return {"TURTANIM",
            {
                {"SIRA", "INTEGER"},
                {"TURAD", "VARCHAR(80)"},
                {"ACIKLAMA", "VARCHAR(90)"},
                {"TIPI", "VARCHAR(30)"},
                {"RENGI", "VARCHAR(30)"},
                {"HESAPKODU", "VARCHAR(40)"},
                {"HESAPADI", "VARCHAR(140)"},
            }};
}

// The index ISPROJE_BLOK lists BLOK before CARIKODU, so it helps a search by BLOK or by both, but
// not one by CARIKODU alone.
TableDef isProjeTable() {
    return {"ISPROJE",
            {
                {"SIRA", "INTEGER"},
                {"CARIKODU", "INTEGER"},
                {"BLOK", "VARCHAR(50)"},
                {"ADI", "VARCHAR(100)"},
                {"ACIKLAMA", "VARCHAR(140)"},
            }};
}

// Dates and times sit apart: the time for FATURATAR is in FATURASAAT, the last column. ALIS,
// ISKONTO, KDV and TUTAR are stored values of which the server computes none, so a change to one
// leaves the others as they were.
TableDef faturaTable() {
    return {"FATURA",
            {
                {"SIRA", "INTEGER"},
                {"CARIKOD", "VARCHAR(40)"},
                {"UNVANI", "VARCHAR(100)"},
                {"FATURATAR", "DATE"},
                {"FATURANO", "VARCHAR(40)"},
                {"ACIKLAMA", "VARCHAR(120)"},
                {"OZKOD1", "VARCHAR(40)"},
                {"OZKOD2", "VARCHAR(40)"},
                {"OZKOD3", "VARCHAR(40)"},
                {"SATKARNO", "VARCHAR(40)"},
                {"SATKARTAR", "DATE"},
                {"MAKBUZNO", "VARCHAR(40)"},
                {"TESLIMTAR", "DATE"},
                {"TESLIMNO", "VARCHAR(40)"},
                {"TESLIMALANAD", "VARCHAR(80)"},
                {"ALIS", "FLOAT"},
                {"ISKONTO", "FLOAT"},
                {"KDV", "FLOAT"},
                {"TUTAR", "FLOAT"},
                {"TURU", "VARCHAR(50)"},
                {"TIPI", "VARCHAR(50)"},
                {"MARKASI", "VARCHAR(50)"},
                {"MODELI", "VARCHAR(50)"},
                {"PLAKA", "VARCHAR(30)"},
                {"SASENO", "VARCHAR(40)"},
                {"FREN", "VARCHAR(40)"},
                {"MOTORNO", "VARCHAR(40)"},
                {"TUTARTIPI", "VARCHAR(20)"},
                {"BANKA", "VARCHAR(30)"},
                {"MIKTAR", "FLOAT"},
                {"GIDERTIPI", "VARCHAR(40)"},
                {"VERGINO", "VARCHAR(80)"},
                {"VERGIDAIRESI", "VARCHAR(80)"},
                {"TEL", "VARCHAR(30)"},
                {"FAX", "VARCHAR(30)"},
                {"ILCE", "VARCHAR(30)"},
                {"IL", "VARCHAR(30)"},
                {"ADRES", "VARCHAR(130)"},
                {"AD", "VARCHAR(130)"},
                {"SOYAD", "VARCHAR(130)"},
                {"SEVKSAAT", "TIME"},
                {"FATURASAAT", "TIME"},
            }};
}

// MIKTARI is an INTEGER, whereas MIKTAR in FATURA is a FLOAT, so a quantity of 2.5 can be kept
// there but not here. TUTARI is stored, not derived: with 3 pieces at 10.00, changing the count to
// 4 leaves 30.00 until the writer updates it.
TableDef faturaDetayTable() {
    return {"FATURADETAY",
            {
                {"SIRA", "INTEGER"},
                {"STOKKODU", "VARCHAR(30)"},
                {"STOKADI", "VARCHAR(140)"},
                {"MIKTARI", "INTEGER"},
                {"FIYATI", "FLOAT"},
                {"TUTARI", "FLOAT"},
                {"KDV", "INTEGER"},
            }};
}

// A permanent table like TEMPALACAK. AD and SOYAD hold 30 characters, against 100 for ADI and 80
// for SOYADI in KART, so longer names have to be shortened before the insert or the server rejects
// the row.
TableDef tempKartTable() {
    return {"TEMPKART",
            {
                {"SIRA", "INTEGER"},
                {"GUN", "INTEGER"},
                {"KARTID", "INTEGER"},
                {"CARIKODU", "VARCHAR(30)"},
                {"AD", "VARCHAR(30)"},
                {"SOYAD", "VARCHAR(30)"},
                {"CEPTEL", "VARCHAR(30)"},
                {"EMAIL", "VARCHAR(30)"},
                {"BARKODU", "VARCHAR(30)"},
                {"RESIM", kBinaryBlob},
                {"TARIH", "DATE"},
            }};
}

// One column for each calendar month, January to December, and none for the year, so a row by
// itself does not tell which year it covers. Adding the months up in SQL gives NULL as soon as one
// of them is NULL. The index is on CARIKODU, the last column, not on KARTID.
TableDef tahakkukAyTable() {
    return {"TAHAKKUKAY",
            {
                {"KARTID", "INTEGER"},
                {"ADSOYAD", "VARCHAR(80)"},
                {"OCAK", "FLOAT"},
                {"SUBAT", "FLOAT"},
                {"MART", "FLOAT"},
                {"NISAN", "FLOAT"},
                {"MAYIS", "FLOAT"},
                {"HAZIRAN", "FLOAT"},
                {"TEMMUZ", "FLOAT"},
                {"AGUSTOS", "FLOAT"},
                {"EYLUL", "FLOAT"},
                {"EKIM", "FLOAT"},
                {"KASIM", "FLOAT"},
                {"ARALIK", "FLOAT"},
                {"CARIKODU", "INTEGER"},
            }};
}

// KALAN is an ordinary stored column, so the server does not refresh it when the amounts beside it
// change. The index starts with CARIKODU and can serve a search by that alone, but not one by BLOK
// alone.
TableDef aylikBakiyeTable() {
    return {"AYLIKBAKIYE",
            {
                {"SIRA", "INTEGER"},
                {"CARIKODU", "INTEGER"},
                {"GDONEM", "FLOAT"},
                {"BORC", "FLOAT"},
                {"ODENEN", "FLOAT"},
                {"FAIZ", "FLOAT"},
                {"KALAN", "FLOAT"},
                {"ADSOYAD", "VARCHAR(80)"},
                {"BLOK", "VARCHAR(50)"},
                {"GRUBU", "VARCHAR(80)"},
            }};
}

// One of four tables without a SIRA column, next to KOOPERATIF, CARI and TAHAKKUKAY; the number is
// called SIRANO here. ACIKLAMA is a BLOB in this table and a VARCHAR wherever else it occurs, so
// it has no declared length but must be read as a BLOB.
TableDef tanimlarTable() {
    return {"TANIMLAR",
            {
                {"SIRANO", "INTEGER"},
                {"TANIMNO", "VARCHAR(60)"},
                {"TANIM", "VARCHAR(100)"},
                {"KOD", "VARCHAR(20)"},
                {"ACIKLAMA", kTextBlob},
            }};
}

// The index on HESAPKODU is not unique, so a lookup by code has to expect more than one row.
TableDef hesapTanimTable() {
    return {"HESAPTANIM",
            {
                {"SIRA", "INTEGER"},
                {"HESAPKODU", "VARCHAR(80)"},
                {"HESAPADI", "VARCHAR(140)"},
                {"ACIKLAMA", "VARCHAR(140)"},
            }};
}

// clang-format on

IndexDef plain(const char* name, const char* table, std::vector<std::string> columns) {
    // The two closing values are descending and unique, in the member order of IndexDef; swapping
    // them would compile and build another kind of index. The columns arrive by value and are
    // moved on, which saves a second copy of the strings.
    return {name, table, std::move(columns), false, false};
}

// Firebird follows an index in one direction only, so MAX() and ORDER BY with DESC need a
// descending one to profit from it. The direction applies to the whole key: with {"TARIH", "SAAT"}
// both date and time run from latest to earliest.
IndexDef plainDescending(const char* name, const char* table, std::vector<std::string> columns) {
    return {name, table, std::move(columns), true, false};
}

// Makes the server refuse a second row with the same key, whichever connection writes it, so the
// writer must be ready for a failed insert. With several columns only their combination would have
// to be distinct.
IndexDef unique(const char* name, const char* table, std::vector<std::string> columns) {
    return {name, table, std::move(columns), false, true};
}

} // namespace

// A table exists in a new database only if its builder is called in this list; the DDL and the
// commit points of createDatabase() both follow from it. The schema has neither sequences nor
// triggers that fill in numbers, so inserting code must supply SIRA itself.
const std::vector<TableDef>& schemaTables() {
    // Built on the first call, once even if two threads arrive together, and kept until the
    // program ends, so callers may hold on to the reference.
    static const std::vector<TableDef> tables = {
        kartTable(),
        kartEtiketTable(),
        islemTable(),
        pbaglantiTable(),
        kapiTanimTable(),
        kooperatifTable(),
        lookupTable("BLOKTANIM", "AD"),
        lookupTable("DEPARTMANTANIM", "AD"),
        lookupTable("GRUPTIPITANIM", "GRUPAD"),
        lookupTable("KURAGRUPTANIM", "KURAAD"),
        cariTable(),
        gecisPlaniTable(),
        etiketTipiTanimTable(),
        etiketTanimTable(),
        personelTable(),
        baglantiTable(),
        zbaglantiTable(),
        odemeTable(),
        aileTable(),
        bankaHareketTable(),
        borcTable(),
        tempAlacakTable(),
        turTanimTable(),
        isProjeTable(),
        faturaTable(),
        faturaDetayTable(),
        tempKartTable(),
        tahakkukAyTable(),
        aylikBakiyeTable(),
        tanimlarTable(),
        hesapTanimTable(),
    };
    return tables;
}

// An index name does not prove its columns: KOOPERATIF_SIRA is on BLGLKODU, CARI_SIRA on BLRSKODU,
// and KARTETIKET_SIRA on KARTID and ETIKETNO. ISLEM has two indexes on SIRA, a descending one that
// leads straight to the highest number and an ascending one that keeps the numbers distinct. In
// the other tables the server accepts two rows with the same SIRA.
const std::vector<IndexDef>& schemaIndexes() {
    // Table and column names are plain strings that nothing here checks against schemaTables(). A
    // misspelled one shows up only when the server runs the CREATE INDEX, and by then
    // createDatabase() has already committed the tables. Index names must be distinct across the
    // whole database, not just within a table; each one here starts with the name of its table.
    static const std::vector<IndexDef> indexes = {
        plain("KART_SIRA", "KART", {"SIRA"}),
        plain("KART_CARINO", "KART", {"CARINO"}),
        plain("KARTETIKET_SIRA", "KARTETIKET", {"KARTID", "ETIKETNO"}),
        // The passage decision looks a read tag up by its number on every message.
        plain("KARTETIKET_ETIKETAD", "KARTETIKET", {"ETIKETAD"}),
        plainDescending("ISLEM_SIRA", "ISLEM", {"SIRA"}),
        plainDescending("ISLEM_TARIH", "ISLEM", {"TARIH", "SAAT"}),
        // Keeps two workstations from storing the same passage number.
        unique("ISLEM_SIRA_TEK", "ISLEM", {"SIRA"}),
        // The repeat window reads a card's latest passage of a day straight from this index.
        plainDescending("ISLEM_KARTID", "ISLEM", {"KARTID", "TARIH", "SAAT"}),
        plain("PBAGLANTI_SIRA", "PBAGLANTI", {"SIRA"}),
        // Read messages name their panel by number.
        plain("PBAGLANTI_MAKINENO", "PBAGLANTI", {"MAKINENO"}),
        plain("KAPITANIM_SIRA", "KAPITANIM", {"SIRA"}),
        plain("KOOPERATIF_SIRA", "KOOPERATIF", {"BLGLKODU"}),
        plain("BLOKTANIM_SIRA", "BLOKTANIM", {"SIRA"}),
        plain("BLOKTANIM_ADI", "BLOKTANIM", {"AD"}),
        plain("DEPARTMANTANIM_ADI", "DEPARTMANTANIM", {"AD"}),
        plain("DEPARTMANTANIM_SIRA", "DEPARTMANTANIM", {"SIRA"}),
        plain("GRUPTIPITANIM_SIRA", "GRUPTIPITANIM", {"SIRA"}),
        plain("KURAGRUPTANIM_SIRA", "KURAGRUPTANIM", {"SIRA"}),
        plain("CARI_SIRA", "CARI", {"BLRSKODU"}),
        plain("ETIKETTIPITANIM_SIRA", "ETIKETTIPITANIM", {"SIRA"}),
        plain("ETIKETTANIM_SIRA", "ETIKETTANIM", {"SIRA"}),
        plain("ETIKETTANIM_ADI", "ETIKETTANIM", {"AD"}),
        plain("BAGLANTI_SIRA", "BAGLANTI", {"SIRA"}),
        plain("BORC_EVRAKNO", "BORC", {"EVRAKNO"}),
        plain("BORC_ISLEMTAR", "BORC", {"ISLEMTAR"}),
        plain("ISPROJE_BLOK", "ISPROJE", {"BLOK", "CARIKODU"}),
        plain("TEMPKART_GUN", "TEMPKART", {"GUN"}),
        plain("TAHAKKUKAY_CARIKODU", "TAHAKKUKAY", {"CARIKODU"}),
        plain("AYLIKBAKIYE_CARIKODU", "AYLIKBAKIYE", {"CARIKODU", "BLOK"}),
        plain("HESAPTANIM_KODU", "HESAPTANIM", {"HESAPKODU"}),
    };
    return indexes;
}

} // namespace parkora::data
