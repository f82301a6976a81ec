/*
 * Wraps the Firebird client interface, so that callers work with SQL text, :NAME parameters, Value
 * objects and DbError. A Connection attaches, starts a transaction and replaces it at commit() and
 * rollback(). A Statement is prepared in that transaction, writes bound values into a raw input
 * buffer, executes, and decodes the fetched row from an output buffer on request. Prepared
 * statements and column descriptions are cached on first use, and the insert methods build on both
 * caches. Event registrations share the attachment but wait and call their handlers on a thread of
 * their own.
 */
#include "data/database.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace parkora::data {

using namespace Firebird;

namespace {

IMaster* master() {
    static IMaster* m = fb_get_master_interface();
    return m;
}

IUtil* util() {
    return master()->getUtilInterface();
}

// A status vector that turns errors into DbError.
class Status {
public:
    Status() : status_(master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    // Lets a Status be passed as &st where the interface wants a CheckStatusWrapper*. That wrapper
    // records an error and does not throw it, so check() or failed() has to follow the interface
    // call.
    CheckStatusWrapper* operator&() { return &wrapper_; }
    bool failed() { return wrapper_.getState() & IStatus::STATE_ERRORS; }
    void reset() { wrapper_.init(); }

    void check() {
        if (failed()) {
            throw error();
        }
    }

    // Collects the text and the codes first and then empties the vector, so that the same Status
    // can serve a cleanup call afterwards.
    DbError error() {
        char text[2048];
        util()->formatStatus(text, sizeof text, &wrapper_);
        std::vector<long> codes;
        const intptr_t* v = wrapper_.getErrors();
        // The vector is a run of entries ended by isc_arg_end. An entry is a kind and one value,
        // or a kind, a length and a pointer for isc_arg_cstring, hence the steps of 2 and 3. An
        // isc_arg_gds entry followed by one string argument is walked in two steps of 2 and gives
        // one code.
        while (v && *v != isc_arg_end) {
            const intptr_t kind = v[0];
            if (kind == isc_arg_gds) {
                codes.push_back(static_cast<long>(v[1]));
            }
            v += kind == isc_arg_cstring ? 3 : 2;
        }
        wrapper_.init();
        return DbError(text, std::move(codes));
    }

private:
    IStatus* status_;
    CheckStatusWrapper wrapper_;
};

// Runs f with a fresh status and throws DbError when the status holds an error afterwards. The
// void case is separate because there is no result to keep while the status is checked.
template <typename F> auto call(F&& f) {
    Status st;
    if constexpr (std::is_void_v<decltype(f(&st))>) {
        f(&st);
        st.check();
    } else {
        auto r = f(&st);
        st.check();
        return r;
    }
}

// Accepts capitals only, so text that may hold small letters goes through upper() first. Digits
// and '$' are allowed after the first character.
bool identifierChar(char c, bool first) {
    return (c >= 'A' && c <= 'Z') || c == '_' || (!first && ((c >= '0' && c <= '9') || c == '$'));
}

std::string upper(std::string_view s) {
    return upperName(s);
}

// Replaces :NAME parameters by '?' outside literals, quoted names and comments.
std::string translateNamedParameters(std::string_view sql, std::vector<std::string>& names) {
    // One entry goes into names for each '?' written, so names[i] belongs to input parameter i. A
    // repeated name is listed again: "A = :X OR B = :x" becomes "A = ? OR B = ?" with the names X
    // and X. A '?' already in the text gets an empty name, which keeps the positions in step.
    std::string out;
    out.reserve(sql.size());
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    // A doubled quote is a quote inside the literal and not its end, so both are
                    // skipped: in 'O''N :X' the :X stays text. A literal that is never closed runs
                    // to the end of the SQL.
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, sql.size());
            out.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // The line break is not part of the piece copied; the next round copies it, so the
            // comment still ends there in the translated text.
            std::size_t j = sql.find('\n', i);
            j = j == std::string_view::npos ? sql.size() : j;
            out.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            std::size_t j = sql.find("*/", i + 2);
            j = j == std::string_view::npos ? sql.size() : j + 2;
            out.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '?') {
            names.emplace_back();
            out.push_back('?');
            ++i;
        } else if (c == ':' && i + 1 < sql.size() && identifierChar(upper(sql.substr(i + 1, 1))[0], true)) {
            // The name runs as far as identifier characters go and is kept in capitals, the form
            // set() looks for: ":kind," gives KIND, and the comma is copied in the next round.
            std::size_t j = i + 1;
            while (j < sql.size() && identifierChar(upper(sql.substr(j, 1))[0], false)) {
                ++j;
            }
            names.push_back(upper(sql.substr(i + 1, j - i - 1)));
            out.push_back('?');
            i = j;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

// Used to turn a parameter's length in bytes into characters: a VARCHAR(100) in UTF8 is described
// with 400 bytes, and 400 / 4 is 100. A set not listed counts as one byte per character, as
// WIN1254 is.
unsigned bytesPerCharacter(unsigned charset) {
    switch (charset) {
    case 4: // UTF8
        return 4;
    case 3: // UNICODE_FSS
        return 3;
    default:
        return 1;
    }
}

std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    return s;
}

// The message buffers are plain bytes, so values are copied in and out with memcpy instead of
// being read through a pointer of another type.
template <typename T> void store(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
template <typename T> T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Reads day, month and year in this order. Text behind the year is ignored, so "05.03.2024 10:30"
// gives 5 March 2024; a missing part or an impossible date gives nothing.
std::optional<Date> parseDate(std::string_view s) {
    int d = 0, m = 0, y = 0;
    if (std::sscanf(std::string(s).c_str(), "%d.%d.%d", &d, &m, &y) != 3) {
        return std::nullopt;
    }
    Date r{y, m, d};
    return r.valid() ? std::optional(r) : std::nullopt;
}

// The seconds may be missing: "08:30" fills two numbers and leaves the third at 0, while "08"
// alone gives nothing.
std::optional<Time> parseTime(std::string_view s) {
    int h = 0, m = 0, sec = 0;
    if (std::sscanf(std::string(s).c_str(), "%d:%d:%d", &h, &m, &sec) < 2) {
        return std::nullopt;
    }
    Time r{h, m, sec, 0};
    return r.valid() ? std::optional(r) : std::nullopt;
}

ISC_DATE encodeDate(const Date& d) {
    return util()->encodeDate(static_cast<unsigned>(d.year), static_cast<unsigned>(d.month),
                              static_cast<unsigned>(d.day));
}

ISC_TIME encodeTime(const Time& t) {
    return util()->encodeTime(static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute),
                              static_cast<unsigned>(t.second), static_cast<unsigned>(t.fraction));
}

std::string valueText(const Value& v) {
    struct V {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const {
            char buf[64];
            // Fifteen significant digits hide the binary rest of a decimal fraction: 0.1 is
            // written as 0.1 and not as 0.10000000000000001.
            std::snprintf(buf, sizeof buf, "%.15g", d);
            return buf;
        }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Date& d) const { return d.text(); }
        std::string operator()(const Time& t) const { return t.text(); }
        std::string operator()(const Bytes& b) const { return b.data; }
    };
    return std::visit(V{}, v);
}

// Positions count from 0 in the code and from 1 in the message.
DbError conversionError(int index, const char* what) {
    return DbError("Parameter " + std::to_string(index + 1) + ": cannot convert the value to " + what);
}

std::optional<double> asNumber(const Value& v) {
    if (auto i = std::get_if<int64_t>(&v)) {
        return static_cast<double>(*i);
    }
    if (auto d = std::get_if<double>(&v)) {
        return *d;
    }
    // Text counts as a number only when everything after its leading spaces is one: " 12.5" gives
    // 12.5, while "12,5", "12 " and an empty text give nothing. from_chars takes a point as the
    // decimal sign whatever the locale.
    if (auto s = std::get_if<std::string>(&v)) {
        const char* b = s->data();
        const char* e = b + s->size();
        while (b < e && *b == ' ') {
            ++b;
        }
        double r = 0;
        auto [p, ec] = std::from_chars(b, e, r);
        if (ec == std::errc() && p == e && b != e) {
            return r;
        }
    }
    return std::nullopt;
}

} // namespace

std::string upperName(std::string_view name) {
    std::string r(name);
    for (char& c : r) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return r;
}

bool DbError::hasCode(long code) const {
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

// Covers a value that a unique index or constraint already holds, and a row or lock held by
// another transaction. insertNumbered() tries again on exactly these.
bool DbError::isConflict() const {
    return hasCode(isc_no_dup) || hasCode(isc_unique_key_violation) || hasCode(isc_lock_conflict) ||
           hasCode(isc_deadlock) || hasCode(isc_update_conflict);
}

// Table and column names are joined into SQL text, where no parameter can stand for them, so
// anything but a plain name in capitals of at most 31 characters throws. The name is returned so
// that the call can stand inside the expression that builds the SQL.
const std::string& checkedIdentifier(const std::string& name) {
    bool ok = !name.empty() && name.size() <= 31;
    for (std::size_t i = 0; ok && i < name.size(); ++i) {
        ok = identifierChar(name[i], i == 0);
    }
    if (!ok) {
        throw DbError("Not a plain table or column name: " + name);
    }
    return name;
}

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(Connection& connection, std::string_view sql) : conn_(connection) {
    // The statement is prepared at once, so wrong SQL throws here and not at execute(). The
    // buffers then get the sizes the metadata states, and parameters start as NULL until they are
    // set.
    const std::string translated = translateNamedParameters(sql, paramNames_);
    stmt_ = call([&](CheckStatusWrapper* st) {
        return conn_.attachment()->prepare(st, conn_.transaction(), static_cast<unsigned>(translated.size()),
                                           translated.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA);
    });
    inMeta_ = call([&](CheckStatusWrapper* st) { return stmt_->getInputMetadata(st); });
    outMeta_ = call([&](CheckStatusWrapper* st) { return stmt_->getOutputMetadata(st); });
    inBuf_.assign(call([&](CheckStatusWrapper* st) { return inMeta_->getMessageLength(st); }), 0);
    outBuf_.assign(call([&](CheckStatusWrapper* st) { return outMeta_->getMessageLength(st); }), 0);
    const unsigned n = call([&](CheckStatusWrapper* st) { return inMeta_->getCount(st); });
    // The server's count decides. Making the list as long as that keeps an index into paramNames_
    // valid for the input metadata too.
    paramNames_.resize(n);
    clearParameters();
    const unsigned cols = call([&](CheckStatusWrapper* st) { return outMeta_->getCount(st); });
    for (unsigned i = 0; i < cols; ++i) {
        // The alias is the name given with AS, or else the column's own name. That is what makes
        // the SON of nextNumber()'s query a column name here.
        const char* alias = call([&](CheckStatusWrapper* st) { return outMeta_->getAlias(st, i); });
        columnNames_.push_back(trimRight(alias ? alias : ""));
    }
}

Statement::~Statement() {
    Status st;
    // In this interface a successful close() or free() also gives up the reference, so release()
    // follows only a failure; doing both would release twice. The cursor goes before the statement
    // it came from. Errors stay in the status, since a destructor must not throw.
    if (cursor_) {
        cursor_->close(&st);
        if (st.failed()) {
            cursor_->release();
        }
    }
    if (stmt_) {
        stmt_->free(&st);
        if (st.failed()) {
            stmt_->release();
        }
    }
    if (inMeta_) {
        inMeta_->release();
    }
    if (outMeta_) {
        outMeta_->release();
    }
}

// Tells execute() whether to open a cursor. Any other kind of statement is run directly, and a row
// it returns lands in outBuf_ at once.
bool Statement::isQuery() const {
    Status st;
    const unsigned type = stmt_->getType(&st);
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

// Sets the null flags and leaves the old values in the buffer, where they are no longer read. A
// cached statement needs this when a new run might not set every parameter.
void Statement::clearParameters() {
    Status st;
    for (unsigned i = 0; i < paramNames_.size(); ++i) {
        store<short>(&inBuf_[inMeta_->getNullOffset(&st, i)], -1);
    }
    st.check();
}

Statement& Statement::set(std::string_view name, const Value& value) {
    const std::string key = upper(name);
    bool found = false;
    // The loop goes on after a match, because a name can stand in several places: the :T of the
    // card search fills three parameters.
    for (std::size_t i = 0; i < paramNames_.size(); ++i) {
        if (paramNames_[i] == key) {
            bindInput(static_cast<int>(i), value);
            found = true;
        }
    }
    if (!found) {
        throw DbError("Unknown parameter :" + key);
    }
    return *this;
}

// Positions start at 0 and follow the order of the parameters in the SQL, named ones included.
Statement& Statement::set(int position, const Value& value) {
    if (position < 0 || position >= static_cast<int>(paramNames_.size())) {
        throw DbError("Parameter position out of range: " + std::to_string(position));
    }
    bindInput(position, value);
    return *this;
}

// Converts to the type the server described for the parameter, not the type the value has: an
// integer bound to a VARCHAR becomes its digits, and the text "12.5" bound to a NUMERIC becomes a
// number. A value that cannot be converted throws.
void Statement::bindInput(int index, const Value& value) {
    Status st;
    const unsigned i = static_cast<unsigned>(index);
    // The lowest bit of a Firebird type code can carry the nullable mark; without it the code
    // equals one of the SQL_ constants below.
    const unsigned type = inMeta_->getType(&st, i) & ~1u;
    unsigned char* data = &inBuf_[inMeta_->getOffset(&st, i)];
    unsigned char* nullFlag = &inBuf_[inMeta_->getNullOffset(&st, i)];
    const unsigned length = inMeta_->getLength(&st, i);
    const int scale = inMeta_->getScale(&st, i);
    const unsigned charset = inMeta_->getCharSet(&st, i);
    const int subType = inMeta_->getSubType(&st, i);
    st.check();

    if (isNull(value)) {
        store<short>(nullFlag, -1);
        return;
    }
    store<short>(nullFlag, 0);

    auto integral = [&](auto tag) {
        using T = decltype(tag);
        auto n = asNumber(value);
        if (!n) {
            throw conversionError(index, "a number");
        }
        // A NUMERIC is an integer with a negative scale: 12.5 at scale -2 is multiplied by 100 and
        // stored as 1250. Rounding is needed because a product can fall just short, as 0.29 * 100
        // gives 28.999999999999996 and would otherwise be stored as 28.
        const double scaled = std::round(*n * std::pow(10.0, -scale));
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        if (!(scaled >= static_cast<double>(std::numeric_limits<T>::min()) &&
              scaled <= static_cast<double>(std::numeric_limits<T>::max()))) {
            throw conversionError(index, "a number in range");
        }
        // Without a scale an integer is stored from the value itself. The double used for the
        // range test is exact only up to 2^53, so 9007199254740993 would turn into
        // 9007199254740992.
        if (scale == 0) {
            if (auto exact = std::get_if<int64_t>(&value)) {
                store<T>(data, static_cast<T>(*exact));
                return;
            }
        }
        store<T>(data, static_cast<T>(scaled));
    };

    switch (type) {
    case SQL_VARYING:
    case SQL_TEXT: {
        std::string text = valueText(value);
        if (const auto* d = std::get_if<double>(&value); d && std::floor(*d) == *d && std::fabs(*d) < 1e15) {
            text = std::to_string(static_cast<int64_t>(*d));
        }
        const unsigned perChar = bytesPerCharacter(charset);
        // The length is in bytes but a column's width is in characters, so the text is first cut
        // to whole characters that fit.
        text = cutToWidth(text, static_cast<int>(length / perChar));
        // Characters of several bytes can still exceed the length. The text is then cut at the
        // byte limit and loses its last character, which that cut may have split.
        if (text.size() > length) {
            text = cutToWidth(text.substr(0, length), characterCount(text.substr(0, length)) - 1);
        }
        // A VARCHAR is a two-byte length followed by the text, without padding; a CHAR has no
        // length and fills its whole field with blanks behind the text.
        if (type == SQL_VARYING) {
            store<unsigned short>(data, static_cast<unsigned short>(text.size()));
            std::memcpy(data + 2, text.data(), text.size());
        } else {
            std::memset(data, ' ', length);
            std::memcpy(data, text.data(), text.size());
        }
        break;
    }
    case SQL_SHORT:
        integral(int16_t{});
        break;
    case SQL_LONG:
        integral(int32_t{});
        break;
    case SQL_INT64:
        integral(int64_t{});
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        auto n = asNumber(value);
        if (!n) {
            throw conversionError(index, "a number");
        }
        if (type == SQL_FLOAT) {
            store<float>(data, static_cast<float>(*n));
        } else {
            store<double>(data, *n);
        }
        break;
    }
    case SQL_BOOLEAN: {
        auto n = asNumber(value);
        if (!n) {
            throw conversionError(index, "a boolean");
        }
        store<unsigned char>(data, *n != 0 ? 1 : 0);
        break;
    }
    case SQL_TYPE_DATE: {
        std::optional<Date> d;
        if (auto p = std::get_if<Date>(&value)) {
            d = *p;
        } else if (auto s = std::get_if<std::string>(&value)) {
            d = parseDate(*s);
        }
        if (!d || !d->valid()) {
            throw conversionError(index, "a date");
        }
        store<ISC_DATE>(data, encodeDate(*d));
        break;
    }
    case SQL_TYPE_TIME: {
        std::optional<Time> t;
        if (auto p = std::get_if<Time>(&value)) {
            t = *p;
        } else if (auto s = std::get_if<std::string>(&value)) {
            t = parseTime(*s);
        }
        if (!t || !t->valid()) {
            throw conversionError(index, "a time");
        }
        store<ISC_TIME>(data, encodeTime(*t));
        break;
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts{};
        if (auto p = std::get_if<Date>(&value); p && p->valid()) {
            ts.timestamp_date = encodeDate(*p);
        } else if (auto s = std::get_if<std::string>(&value); s && parseDate(*s)) {
            ts.timestamp_date = encodeDate(*parseDate(*s));
        } else {
            throw conversionError(index, "a timestamp");
        }
        store<ISC_TIMESTAMP>(data, ts);
        break;
    }
    case SQL_BLOB: {
        const std::string bytes = valueText(value);
        ISC_QUAD id{};
        // The content of a blob does not travel with the parameters. It is written here as a blob
        // of the current transaction, and the parameter receives only its id.
        IBlob* blob = call([&](CheckStatusWrapper* s) {
            return conn_.attachment()->createBlob(s, conn_.transaction(), &id, 0, nullptr);
        });
        Status bs;
        // One segment's length must fit sixteen bits, so the content goes in pieces: 70000 bytes
        // are written as 32768, 32768 and 4464. An empty value writes no segment and gives an
        // empty blob, which is not NULL.
        for (std::size_t off = 0; off < bytes.size() && !(bs.failed()); off += 32768) {
            const std::size_t n = std::min<std::size_t>(32768, bytes.size() - off);
            blob->putSegment(&bs, static_cast<unsigned>(n), bytes.data() + off);
        }
        if (bs.failed()) {
            // The error is taken out first, because cancel() reports into the same status and
            // would replace it.
            DbError e = bs.error();
            blob->cancel(&bs);
            throw e;
        }
        blob->close(&bs);
        bs.check();
        (void)subType;
        store<ISC_QUAD>(data, id);
        break;
    }
    default:
        throw DbError("Parameter " + std::to_string(index + 1) + " has a type this program does not bind");
    }
}

// Ends the result set but keeps the prepared statement and its parameter values, so the statement
// can be executed again. With no cursor open it only forgets a waiting row.
void Statement::close() {
    if (cursor_) {
        Status st;
        cursor_->close(&st);
        if (st.failed()) {
            cursor_->release();
        }
        cursor_ = nullptr;
    }
    hasRow_ = false;
}

void Statement::execute() {
    // A result set still open from the last run has to end before the statement can run again.
    close();
    if (isQuery()) {
        cursor_ = call([&](CheckStatusWrapper* st) {
            return stmt_->openCursor(st, conn_.transaction(), inMeta_, inBuf_.data(), outMeta_, 0);
        });
    } else {
        call([&](CheckStatusWrapper* st) {
            stmt_->execute(st, conn_.transaction(), inMeta_, inBuf_.data(), outMeta_, outBuf_.data());
        });
        // A statement with output columns that is not a query, such as an INSERT with RETURNING,
        // has already put its row into outBuf_; fetch() hands it out.
        hasRow_ = !columnNames_.empty();
    }
}

bool Statement::fetch() {
    if (!cursor_) {
        const bool had = hasRow_;
        hasRow_ = false;
        return had; // a statement that returned one row (RETURNING) gives it once
    }
    const int r = call([&](CheckStatusWrapper* st) { return cursor_->fetchNext(st, outBuf_.data()); });
    hasRow_ = r == IStatus::RESULT_OK;
    // The cursor is closed as soon as the rows run out. Later calls find no cursor and no waiting
    // row and return false again, so a loop over fetch() needs no close() of its own.
    if (!hasRow_) {
        close();
    }
    return r == IStatus::RESULT_OK;
}

int Statement::columnCount() const {
    return static_cast<int>(columnNames_.size());
}

const std::string& Statement::columnName(int index) const {
    return columnNames_.at(static_cast<std::size_t>(index));
}

// Compares without regard to the case of a to z. When two columns share a name the first one wins.
int Statement::columnIndex(std::string_view name) const {
    const std::string key = upper(name);
    for (std::size_t i = 0; i < columnNames_.size(); ++i) {
        if (upper(columnNames_[i]) == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Value Statement::value(std::string_view name) const {
    const int i = columnIndex(name);
    if (i < 0) {
        throw DbError("Unknown column " + std::string(name));
    }
    return value(i);
}

// Decodes from the buffer of the last row fetched, which the next fetch() overwrites. The result
// is built anew by each call, and a blob is read from the server each time, so a value needed
// twice is better kept.
Value Statement::value(int index) const {
    if (index < 0 || index >= columnCount()) {
        throw DbError("Column index out of range: " + std::to_string(index));
    }
    Status st;
    const unsigned i = static_cast<unsigned>(index);
    const unsigned type = outMeta_->getType(&st, i) & ~1u;
    const unsigned char* data = &outBuf_[outMeta_->getOffset(&st, i)];
    const unsigned char* nullFlag = &outBuf_[outMeta_->getNullOffset(&st, i)];
    const unsigned length = outMeta_->getLength(&st, i);
    const int scale = outMeta_->getScale(&st, i);
    const int subType = outMeta_->getSubType(&st, i);
    st.check();
    if (load<short>(nullFlag) != 0) {
        return std::monostate{};
    }
    // The reverse of the scaling in bindInput(): raw 1250 at scale -2 gives 12.5. Without a scale
    // the integer is returned as such and keeps all its digits.
    auto scaled = [&](int64_t raw) -> Value {
        if (scale == 0) {
            return raw;
        }
        return static_cast<double>(raw) * std::pow(10.0, scale);
    };
    switch (type) {
    case SQL_VARYING:
        // The first two bytes give the length and blanks at the end are kept, whereas a CHAR below
        // arrives padded to its full width and loses them.
        return std::string(reinterpret_cast<const char*>(data + 2), load<unsigned short>(data));
    case SQL_TEXT:
        return trimRight(std::string(reinterpret_cast<const char*>(data), length));
    case SQL_SHORT:
        return scaled(load<int16_t>(data));
    case SQL_LONG:
        return scaled(load<int32_t>(data));
    case SQL_INT64:
        return scaled(load<int64_t>(data));
    case SQL_FLOAT:
        return static_cast<double>(load<float>(data));
    case SQL_DOUBLE:
        return load<double>(data);
    case SQL_BOOLEAN:
        return static_cast<int64_t>(load<unsigned char>(data) != 0);
    case SQL_TYPE_DATE: {
        unsigned y = 0, m = 0, d = 0;
        util()->decodeDate(load<ISC_DATE>(data), &y, &m, &d);
        return Date{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
    }
    case SQL_TYPE_TIME: {
        unsigned h = 0, m = 0, s = 0, f = 0;
        util()->decodeTime(load<ISC_TIME>(data), &h, &m, &s, &f);
        return Time{static_cast<int>(h), static_cast<int>(m), static_cast<int>(s), static_cast<int>(f)};
    }
    case SQL_TIMESTAMP: {
        const auto ts = load<ISC_TIMESTAMP>(data);
        unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, f = 0;
        util()->decodeDate(ts.timestamp_date, &y, &mo, &d);
        util()->decodeTime(ts.timestamp_time, &h, &mi, &s, &f);
        // Value has no alternative for a date with a time, so a timestamp is returned as text: the
        // date, a space and the time without its fraction.
        return Date{static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d)}.text() + " " +
               Time{static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s), 0}.text();
    }
    case SQL_BLOB: {
        ISC_QUAD id = load<ISC_QUAD>(data);
        IBlob* blob = call([&](CheckStatusWrapper* s) {
            return conn_.attachment()->openBlob(s, conn_.transaction(), &id, 0, nullptr);
        });
        std::string bytes;
        char chunk[32768];
        Status bs;
        for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(&bs, sizeof chunk, chunk, &got);
            // RESULT_SEGMENT means that the segment is longer than the chunk and goes on, so its
            // bytes are taken and the loop continues. The end of the blob and an error both leave
            // the loop; the status tells them apart afterwards.
            if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) {
                break;
            }
            bytes.append(chunk, got);
        }
        if (bs.failed()) {
            DbError e = bs.error();
            blob->release();
            throw e;
        }
        blob->close(&bs);
        bs.check();
        // Sub-type 1 is a text blob and becomes a string. The others become Bytes, so that callers
        // can tell text from binary content.
        if (subType == 1) {
            return bytes;
        }
        return Bytes{std::move(bytes)};
    }
    default:
        throw DbError("Column " + columnNames_[i] + " has a type this program does not read");
    }
}

// ---------------------------------------------------------------------------------------------
// Connection

Connection::Connection(const ConnectionParams& params) : params_(params) {
    attach(false);
}

std::unique_ptr<Connection> Connection::create(const ConnectionParams& params) {
    // Made without attaching, since the constructor with parameters would look for a database that
    // already exists.
    std::unique_ptr<Connection> c(new Connection());
    c->params_ = params;
    c->attach(true);
    return c;
}

void Connection::attach(bool createNew) {
    IXpbBuilder* dpb =
        call([&](CheckStatusWrapper* st) { return util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0); });
    // The parameter block is not freed by itself, so it is disposed of both when attaching fails
    // and after it succeeds.
    try {
        call([&](CheckStatusWrapper* st) {
            // An empty user or password is left out of the block, so that the client library
            // applies its own defaults instead of an empty name.
            if (!params_.user.empty()) {
                dpb->insertString(st, isc_dpb_user_name, params_.user.c_str());
            }
            if (!params_.password.empty()) {
                dpb->insertString(st, isc_dpb_password, params_.password.c_str());
            }
            // The character set in which text crosses the connection. Firebird converts between it
            // and a column's own set, and a character missing there is an error.
            dpb->insertString(st, isc_dpb_lc_ctype, params_.charset.c_str());
            dpb->insertInt(st, isc_dpb_sql_dialect, 3);
            if (createNew) {
                dpb->insertString(st, isc_dpb_set_db_charset, "WIN1254");
                dpb->insertInt(st, isc_dpb_page_size, 8192);
            }
        });
        IProvider* provider = master()->getDispatcher();
        att_ = call([&](CheckStatusWrapper* st) {
            const unsigned len = dpb->getBufferLength(st);
            const unsigned char* buf = dpb->getBuffer(st);
            return createNew ? provider->createDatabase(st, params_.database.c_str(), len, buf)
                             : provider->attachDatabase(st, params_.database.c_str(), len, buf);
        });
        provider->release();
    } catch (...) {
        dpb->dispose();
        throw;
    }
    dpb->dispose();
    startTransaction();
    // The collation can be set only by a statement inside the new database, so it follows the
    // start of the transaction. The commit makes it the default for WIN1254 columns that are
    // created later without a collation of their own.
    if (createNew) {
        executeImmediate("ALTER CHARACTER SET WIN1254 SET DEFAULT COLLATION PXW_TURK");
        commit();
    }
}

Connection::~Connection() {
    // The order matters: cached statements and their cursors go first, then the transaction, then
    // the attachment. Work not yet committed is committed here, and rolled back only when that
    // fails.
    statementCache_.clear();
    Status st;
    if (tra_) {
        tra_->commit(&st);
        if (st.failed()) {
            st.reset();
            tra_->rollback(&st);
            if (st.failed()) {
                tra_->release();
            }
        }
        tra_ = nullptr;
    }
    if (att_) {
        st.reset();
        att_->detach(&st);
        if (st.failed()) {
            att_->release();
        }
    }
}

void Connection::startTransaction() {
    IXpbBuilder* tpb =
        call([&](CheckStatusWrapper* st) { return util()->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0); });
    try {
        tra_ = call([&](CheckStatusWrapper* st) {
            // Read committed shows each new statement what other workstations have committed by
            // then, and with record versions a row being changed elsewhere is read as last
            // committed. With nowait a conflict fails at once instead of blocking, which leaves
            // the waiting to insertNumbered().
            tpb->insertTag(st, isc_tpb_write);
            tpb->insertTag(st, isc_tpb_read_committed);
            tpb->insertTag(st, isc_tpb_rec_version);
            tpb->insertTag(st, isc_tpb_nowait);
            return att_->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
        });
    } catch (...) {
        tpb->dispose();
        throw;
    }
    tpb->dispose();
}

void Connection::commit() {
    // Cursors belong to the transaction that is about to end. The statements themselves stay
    // prepared and run in the next transaction.
    for (auto& [sql, stmt] : statementCache_) {
        stmt->close();
    }
    call([&](CheckStatusWrapper* st) { tra_->commit(st); });
    // Reached only when the commit succeeded. After a failed one tra_ still holds the old
    // transaction, so the caller can call rollback().
    tra_ = nullptr;
    startTransaction();
}

// Makes the work permanent but keeps the transaction and its open cursors, so unlike commit() it
// closes no cached statement and a result set can be read on.
void Connection::commitRetaining() {
    call([&](CheckStatusWrapper* st) { tra_->commitRetaining(st); });
}

void Connection::rollback() {
    for (auto& [sql, stmt] : statementCache_) {
        stmt->close();
    }
    call([&](CheckStatusWrapper* st) { tra_->rollback(st); });
    tra_ = nullptr;
    startTransaction();
}

void Connection::executeImmediate(std::string_view sql) {
    const std::string text(sql);
    call([&](CheckStatusWrapper* st) {
        att_->execute(st, tra_, static_cast<unsigned>(text.size()), text.c_str(), 3, nullptr, nullptr,
                      nullptr, nullptr);
    });
}

// The exact SQL text is the key, so callers using the same text share one Statement. Executing it
// ends the result set of the earlier caller, and its parameters keep their last values until they
// are set or cleared. The reference stays valid while the cache holds the entry.
Statement& Connection::cachedStatement(const std::string& sql) {
    auto it = statementCache_.find(sql);
    if (it == statementCache_.end()) {
        it = statementCache_.emplace(sql, std::make_unique<Statement>(*this, sql)).first;
    }
    return *it->second;
}

// Prepares for this one run and does not commit; that is left to the caller. A name in params that
// the SQL does not contain throws before anything is executed.
void Connection::execute(std::string_view sql, const std::map<std::string, Value>& params) {
    Statement s(*this, sql);
    for (const auto& [name, value] : params) {
        s.set(name, value);
    }
    s.execute();
}

Value Connection::queryValue(std::string_view sql, const std::map<std::string, Value>& params) {
    Statement s(*this, sql);
    for (const auto& [name, value] : params) {
        s.set(name, value);
    }
    s.execute();
    if (s.fetch() && s.columnCount() > 0) {
        Value v = s.value(0);
        s.close();
        return v;
    }
    // No row gives the same answer as a NULL in the first column, so a caller cannot tell the two
    // apart.
    return std::monostate{};
}

// Asks the system tables once per table and then answers from the cache. An unknown table gives an
// empty list, which is cached as well, so after a table is created or altered forgetColumns() has
// to be called. That call also ends the references handed out here.
const std::vector<ColumnInfo>& Connection::columns(const std::string& table) {
    const std::string key = upper(table);
    auto it = columnCache_.find(key);
    if (it != columnCache_.end()) {
        return it->second;
    }
    Statement& s = cachedStatement(
        "SELECT RF.RDB$FIELD_NAME, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = :TABLENAME ORDER BY RF.RDB$FIELD_POSITION");
    s.set("TABLENAME", key);
    s.execute();
    std::vector<ColumnInfo> cols;
    while (s.fetch()) {
        ColumnInfo c;
        c.name = trimRight(std::get<std::string>(s.value(0)));
        const Value width = s.value(1);
        const Value type = s.value(2);
        const Value sub = s.value(3);
        c.fieldType = isNull(type) ? 0 : static_cast<int>(std::get<int64_t>(type));
        c.subType = isNull(sub) ? 0 : static_cast<int>(std::get<int64_t>(sub));
        const bool isText = c.fieldType == 14 || c.fieldType == 37; // CHAR, VARCHAR
        // A width is kept for CHAR and VARCHAR alone and counts characters; other columns get 0.
        c.width = isText && !isNull(width) ? static_cast<int>(std::get<int64_t>(width)) : 0;
        cols.push_back(std::move(c));
    }
    return columnCache_.emplace(key, std::move(cols)).first->second;
}

void Connection::forgetColumns() {
    columnCache_.clear();
}

bool Connection::hasColumn(const std::string& table, const std::string& column) {
    const std::string key = upper(column);
    const auto& cols = columns(table);
    return std::any_of(cols.begin(), cols.end(), [&](const ColumnInfo& c) { return c.name == key; });
}

// Takes the highest number plus one: 1, 2 and 7 give 8, so gaps are not filled, and a table
// without numbers gives 1. The number is not reserved; another workstation can read the same one
// until a row with it is committed.
int64_t Connection::nextNumber(const std::string& table, const std::string& column) {
    Statement& s =
        cachedStatement("SELECT MAX(" + checkedIdentifier(column) + ") SON FROM " + checkedIdentifier(table));
    s.execute();
    Value son;
    if (s.fetch()) {
        son = s.value(0);
    }
    s.close();
    if (isNull(son)) {
        return 1;
    }
    if (auto d = std::get_if<double>(&son)) {
        // A column of floating-point type is rounded first, so that a stored 6.9999999 counts as 7
        // and gives 8.
        return static_cast<int64_t>(std::llround(*d)) + 1;
    }
    return std::get<int64_t>(son) + 1;
}

void Connection::insertRow(const std::string& table,
                           const std::vector<std::pair<std::string, Value>>& values) {
    const auto& cols = columns(table);
    if (cols.empty()) {
        throw DbError("Table unknown: " + table);
    }
    // Builds one '?' per value in the order given: SIRA and ADI for KART give INSERT INTO KART
    // (SIRA,ADI) VALUES (?,?). The same columns in the same order therefore reuse one cached
    // statement. A column the table lacks throws before anything is sent, and the new row is not
    // committed here.
    std::string sql = "INSERT INTO " + checkedIdentifier(table) + " (";
    std::string marks;
    std::vector<Value> bound;
    bound.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string name = upper(values[i].first);
        auto col =
            std::find_if(cols.begin(), cols.end(), [&](const ColumnInfo& c) { return c.name == name; });
        if (col == cols.end()) {
            throw DbError("Column unknown: " + table + "." + name);
        }
        sql += (i ? "," : "") + checkedIdentifier(name);
        marks += i ? ",?" : "?";
        const Value& v = values[i].second;
        // Firebird refuses a text longer than its column, so it is cut to the column's width
        // before binding.
        if (col->text() && std::holds_alternative<std::string>(v)) {
            bound.emplace_back(cutToWidth(std::get<std::string>(v), col->width));
        } else {
            bound.push_back(v);
        }
    }
    sql += ") VALUES (" + marks + ")";
    Statement& s = cachedStatement(sql);
    s.clearParameters();
    for (std::size_t i = 0; i < bound.size(); ++i) {
        s.set(static_cast<int>(i), bound[i]);
    }
    s.execute();
}

int64_t Connection::insertNumbered(const std::string& table, const std::string& column,
                                   std::vector<std::pair<std::string, Value>> values) {
    // The caller may pass the number column or leave it out; a value passed for it is overwritten.
    auto slot = std::find_if(values.begin(), values.end(),
                             [&](const auto& p) { return upper(p.first) == upper(column); });
    if (slot == values.end()) {
        values.emplace_back(column, Value{});
        // Adding an element can move the vector's storage, so the iterator is taken anew.
        slot = values.end() - 1;
    }
    // A conflicting row of another workstation is committed within moments; read the number
    // again until it is visible.
    constexpr int kAttempts = 400;
    // Two workstations may both read 7 as the highest number and try 8. One insert succeeds, the
    // other fails with a conflict and reads again, getting 9 once the first row is committed. This
    // rests on a unique key over the column; without one, both rows would be stored as 8.
    for (int attempt = 1;; ++attempt) {
        const int64_t number = nextNumber(table, column);
        slot->second = number;
        try {
            insertRow(table, values);
            return number;
        } catch (const DbError& e) {
            // Errors that waiting cannot cure go to the caller at once, and so does the conflict
            // of the last attempt.
            if (!e.isConflict() || attempt >= kAttempts) {
                throw;
            }
        }
        // Short waits come first, for the usual brief overlap. 19 waits of 0.2 ms and 380 of 2 ms
        // make about 0.76 seconds of sleep before the last attempt.
        std::this_thread::sleep_for(std::chrono::microseconds(attempt < 20 ? 200 : 2000));
    }
}

// ---------------------------------------------------------------------------------------------
// Events

namespace {

// Called by the client library on a thread of its own. It only copies the counts, whose buffer
// belongs to the library, and wakes the waiting thread, which does the rest. The reference count
// starts at 1 for the registration and the library adds its own, so the object lives until both
// have let go.
class EventCallback final : public IEventCallbackImpl<EventCallback, CheckStatusWrapper> {
public:
    void addRef() override { ++refs_; }
    int release() override {
        if (--refs_ == 0) {
            delete this;
            return 0;
        }
        return 1;
    }
    void eventCallbackFunction(unsigned length, const unsigned char* events) override {
        std::lock_guard lock(mutex_);
        result_.assign(events, events + length);
        fired_ = true;
        cv_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<unsigned char> result_;
    bool fired_ = false;

private:
    std::atomic<int> refs_{1};
};

uint32_t eventCount(const std::vector<unsigned char>& epb) {
    // version byte, name length, name, four-byte little-endian count
    if (epb.size() < 2) {
        return 0;
    }
    // The count stands behind the two leading bytes and the name: for a name of 4 letters it
    // starts at byte 6 and the block has 10 bytes. A block too short for that counts as 0.
    const std::size_t at = 2 + epb[1];
    if (epb.size() < at + 4) {
        return 0;
    }
    return static_cast<uint32_t>(epb[at]) | static_cast<uint32_t>(epb[at + 1]) << 8 |
           static_cast<uint32_t>(epb[at + 2]) << 16 | static_cast<uint32_t>(epb[at + 3]) << 24;
}

// Firebird answers a request for events once, so run() queues a new one after each answer. The
// block epb_ carries the count last seen, and the server answers when its own differs. The
// attachment is only borrowed, so the registration has to go before the connection does.
class EventRegistrationImpl final : public EventRegistration {
public:
    EventRegistrationImpl(IAttachment* att, const std::string& name, std::function<void()> onEvent)
        : att_(att), onEvent_(std::move(onEvent)), cb_(new EventCallback) {
        if (name.empty() || name.size() > 255) {
            // Released by hand here and below, because the destructor does not run for an object
            // whose constructor throws.
            cb_->release();
            throw DbError("Event name must be 1 to 255 characters: " + name);
        }
        // EPB_version1, the name's length, the name, a four-byte count of zero.
        epb_.assign(name.size() + 6, 0);
        epb_[0] = 1;
        epb_[1] = static_cast<unsigned char>(name.size());
        std::memcpy(epb_.data() + 2, name.data(), name.size());
        try {
            queue();
        } catch (...) {
            cb_->release();
            throw;
        }
        // Started last, when the first request is queued and the members the thread uses are set.
        thread_ = std::thread([this] { run(); });
    }

    ~EventRegistrationImpl() override {
        {
            std::lock_guard lock(cb_->mutex_);
            // Set under the lock that run() waits with, so the wake-up cannot fall between its
            // test and its wait.
            stop_ = true;
            cb_->cv_.notify_all();
        }
        // The thread has to end before events_ is touched, since run() may still replace it. The
        // handler must not destroy its own registration, as the thread would then wait for itself.
        thread_.join();
        if (events_) {
            Status st;
            events_->cancel(&st);
            if (st.failed()) {
                events_->release();
            }
        }
        cb_->release();
    }

private:
    void queue() {
        IEvents* old = events_;
        events_ = call([&](CheckStatusWrapper* st) {
            return att_->queEvents(st, cb_, static_cast<unsigned>(epb_.size()), epb_.data());
        });
        // The old handle is released only once the new request stands. When queueing throws,
        // events_ still holds the old one for the destructor.
        if (old) {
            old->release();
        }
    }

    void run() {
        // The first answer only tells where the count stands. If it is 5 at registration, the step
        // from 0 to 5 calls nothing and the next one, from 5 to 6, calls the handler. Events that
        // arrive together, say from 6 to 9, give one call.
        bool baseline = true;
        for (;;) {
            std::vector<unsigned char> result;
            {
                std::unique_lock lock(cb_->mutex_);
                cb_->cv_.wait(lock, [&] { return stop_ || cb_->fired_; });
                if (stop_) {
                    return;
                }
                // The answer is taken and the mark cleared under the lock, but the handler runs
                // outside it, so a slow handler does not hold up the library's callback.
                cb_->fired_ = false;
                result = cb_->result_;
            }
            const bool counted = eventCount(result) != eventCount(epb_);
            // Only a complete block replaces the old one, and the next request then asks for
            // changes from this count on.
            if (result.size() == epb_.size()) {
                epb_ = result;
            }
            if (counted && !baseline) {
                // Runs on this thread and not the caller's, so a handler that updates a window has
                // to pass the work on. An exception other than one it handles itself would end the
                // program.
                onEvent_();
            }
            baseline = false;
            try {
                queue();
            } catch (const DbError&) {
                return; // the connection is gone; nothing more will arrive
            }
        }
    }

    IAttachment* att_;
    std::function<void()> onEvent_;
    EventCallback* cb_;
    IEvents* events_ = nullptr;
    std::vector<unsigned char> epb_;
    std::thread thread_;
    bool stop_ = false;
};

} // namespace

std::unique_ptr<EventRegistration> Connection::registerEvent(const std::string& name,
                                                             std::function<void()> onEvent) {
    return std::make_unique<EventRegistrationImpl>(att_, name, std::move(onEvent));
}

} // namespace parkora::data
