/*
 * Picks a handful of members out of a result's JSON without building a document in memory, while
 * checking the syntax of what it passes over. ReadRunFacts opens the file, runs one Reader over it
 * and turns the outcome into a RunResult or an error text. The Reader is a recursive descent
 * parser: Object and Array walk the punctuation and hand each value to a callback, which must
 * consume exactly that value. The callbacks share one read position that only moves forward. A
 * failure travels up as a plain false, and the flags readError and tooLarge tell its cause.
 */
#include "result_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

#include "kt/cp1251.h"
#include "result_json.h"

namespace kt::results {
namespace {

// The limit is inclusive: 67108864 bytes pass, one more does not. It is held against the size from
// fstat and again against the bytes really read, since a file can grow in between.
constexpr std::uint64_t kMaxResultSize = 64u << 20;
// As deep as the document reader of the comparison goes.
constexpr int kMaxDepth = 1024;

// A member's value as far as the facts need it: a text, a number, or
// something else (checked and passed over).
struct Scalar {
    enum class Kind { Other, Text, Number } kind = Kind::Other;
    std::string text;
    double number = 0;

    // A value of another type reads as an empty text, so "schema": 5 ends up the same as no schema
    // at all.
    std::string Text() const { return kind == Kind::Text ? text : std::string(); }
    std::optional<double> Number() const {
        if (kind != Kind::Number || !std::isfinite(number)) {
            return std::nullopt;
        }
        return number;
    }
};

// A strict JSON reader that pulls the file through a fixed buffer: every
// value is checked, only the members asked for are kept.
class Reader {
public:
    // The descriptor is borrowed: the caller opens it and closes it after the last read.
    explicit Reader(int fd) : fd_(fd) {}

    // Both flags are set by Fill. The parser itself sees only an end of input, so the caller must
    // look at them before it blames the syntax.
    bool tooLarge = false;
    bool readError = false;

    // Accepts one top-level object or array with nothing but white space after it. Members may
    // come in any order, and of a repeated one the last counts. Fields already filled stay filled
    // when false is returned, so the caller must then drop `run`.
    bool Document(RunResult& run, std::string& schema) {
        Space();
        if (Peek() == '[') {
            // JSON, but no result: its schema stays empty.
            const bool ok = Skip(0);
            Space();
            // Peek gives -1 for a failed read as well as for the true end, hence the extra look at
            // readError.
            return ok && Peek() == -1 && !readError;
        }
        if (Peek() != '{') {
            return false;
        }
        const bool ok = Object(1, [&](const std::string& key, int depth) {
            if (key == "mode") {
                // Cleared first so that a repeated "mode" replaces the earlier one whole, instead
                // of mixing the id of one with the text of the other.
                run.modeId.clear();
                run.modeText.clear();
                return Members(depth, [&](const std::string& k, int d) {
                    Scalar s;
                    if (!Capture(d, s)) {
                        return false;
                    }
                    if (k == "id") {
                        run.modeId = s.Text();
                    } else if (k == "text") {
                        run.modeText = s.Text();
                    }
                    return true;
                });
            }
            if (key == "batteries") {
                run.batteries.clear();
                return Elements(depth, [&](int d) {
                    // The battery is added before its value is read, so an element that is no
                    // object still counts as a battery with default fields. The reference from
                    // back() stays valid, as nothing else is added until Battery returns.
                    run.batteries.emplace_back();
                    return Battery(d, run.batteries.back());
                });
            }
            Scalar s;
            if (!Capture(depth, s)) {
                return false;
            }
            if (key == "schema") {
                schema = s.Text();
            } else if (key == "begin_utc") {
                run.beginUtc = ParseRfc3339(s.Text());
            } else if (key == "duration_s") {
                // A missing, non-numeric or negative duration becomes 0.
                run.durationS = std::max(0.0, s.Number().value_or(0.0));
            }
            return true;
        });
        Space();
        return ok && Peek() == -1 && !readError;
    }

private:
    // Looks at the next byte without taking it: 0 to 255, or -1 at the end. The cast matters where
    // char is signed, as a byte 0xFF would otherwise look like the end.
    int Peek() {
        if (pos_ == len_ && !Fill()) {
            return -1;
        }
        return static_cast<unsigned char>(buf_[pos_]);
    }

    // Takes the next byte. At the end the position stays put, so further calls keep giving -1.
    int Get() {
        const int c = Peek();
        if (c >= 0) {
            ++pos_;
        }
        return c;
    }

    // Refills the buffer once all of it is consumed; calling it earlier would overwrite unread
    // bytes. After the end, an error or the size limit, done_ keeps it from reading again.
    bool Fill() {
        if (done_) {
            return false;
        }
        ssize_t n = 0;
        do {
            // A read interrupted by a signal before it got any data is simply repeated.
            n = ::read(fd_, buf_, sizeof buf_);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            readError = n < 0;
            done_ = true;
            return false;
        }
        total_ += static_cast<std::uint64_t>(n);
        if (total_ > kMaxResultSize) {
            // pos_ and len_ stay equal here, so the bytes just read are never handed to the
            // parser.
            tooLarge = true;
            done_ = true;
            return false;
        }
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
        return true;
    }

    void Space() {
        for (int c = Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = Peek()) {
            // Stepping on directly is allowed because Peek has just shown that a byte is there.
            ++pos_;
        }
    }

    // An object's members, each handed to `member(key, depth)`, which reads
    // the value; also a value that is no object, passed over.
    template <typename F> bool Members(int depth, F member) {
        // The callback reads its value from wherever the colon or comma left the position, so
        // white space is passed here first, as Elements, Skip and Capture do too.
        Space();
        if (Peek() != '{') {
            return Skip(depth);
        }
        return Object(depth + 1, member);
    }

    // An array's elements, each read by `element(depth)`; also a value that
    // is no array, passed over.
    template <typename F> bool Elements(int depth, F element) {
        Space();
        if (Peek() != '[') {
            return Skip(depth);
        }
        return Array(depth + 1, element);
    }

    // Expects the position on the opening brace, which the caller has seen with Peek. `depth` is
    // the level of this object, with 1 for the outermost; the bound keeps nested input from
    // exhausting the stack.
    template <typename F> bool Object(int depth, F member) {
        if (depth > kMaxDepth) {
            return false;
        }
        ++pos_; // '{'
        Space();
        // The empty object is dealt with before the loop, because the loop insists on a key. That
        // is also why a comma before the closing brace, as in {"a":1,}, is refused.
        if (Peek() == '}') {
            ++pos_;
            return true;
        }
        std::string key;
        for (;;) {
            Space();
            if (Get() != '"' || !String(&key)) {
                return false;
            }
            Space();
            // The callback has to leave the position just behind the value; anything left over
            // would be taken for the separator below and fail the file.
            if (Get() != ':' || !member(key, depth)) {
                return false;
            }
            Space();
            const int c = Get();
            if (c == '}') {
                return true;
            }
            if (c != ',') {
                return false;
            }
        }
    }

    // Works like Object, without keys. In [1,] the element reader meets the bracket, finds no
    // value there and fails.
    template <typename F> bool Array(int depth, F element) {
        if (depth > kMaxDepth) {
            return false;
        }
        ++pos_; // '['
        Space();
        if (Peek() == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            if (!element(depth)) {
                return false;
            }
            Space();
            const int c = Get();
            if (c == ']') {
                return true;
            }
            if (c != ',') {
                return false;
            }
        }
    }

    // Checks one value of any type and keeps nothing of it; the null pointers tell String and
    // Number not to store.
    bool Skip(int depth) {
        Space();
        switch (Peek()) {
        case '{':
            return Object(depth + 1, [this](const std::string&, int d) { return Skip(d); });
        case '[':
            return Array(depth + 1, [this](int d) { return Skip(d); });
        case '"':
            ++pos_;
            return String(nullptr);
        case 't':
            return Literal("true");
        case 'f':
            return Literal("false");
        case 'n':
            return Literal("null");
        default:
            // Whatever starts no other value is tried as a number. Number fails without a digit,
            // so stray characters and the end of the file are refused here too.
            return Number(nullptr);
        }
    }

    // Keeps a text or a number. Objects, arrays, true, false and null are checked by Skip and
    // leave only the kind Other.
    bool Capture(int depth, Scalar& out) {
        Space();
        const int c = Peek();
        if (c == '"') {
            ++pos_;
            out.kind = Scalar::Kind::Text;
            return String(&out.text);
        }
        // The point is listed because Number takes ".5"; without it such a value would pass the
        // check but be lost.
        if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
            out.kind = Scalar::Kind::Number;
            return Number(&out.number);
        }
        out.kind = Scalar::Kind::Other;
        return Skip(depth);
    }

    // Fills one battery. The tables pair a key with the field it goes to, so another plain text or
    // number needs only a new entry.
    bool Battery(int depth, RunBattery& b) {
        static constexpr std::pair<std::string_view, std::string RunBattery::*> kTexts[] = {
            {"device_name", &RunBattery::deviceName},
            {"manufacturer", &RunBattery::manufacturer},
            {"serial", &RunBattery::serial},
            {"unique_id", &RunBattery::uniqueId}};
        static constexpr std::pair<std::string_view, std::optional<double> RunBattery::*>
            kNumbers[] = {{"design_capacity_mWh", &RunBattery::designMWh},
                          {"full_capacity_mWh", &RunBattery::fullMWh}};
        return Members(depth, [&](const std::string& key, int d) {
            if (key == "summary") {
                // Reset first, so a later "summary" without the energy does not leave the value of
                // an earlier one behind.
                b.energyUsedMWh.reset();
                return Members(d, [&](const std::string& k, int dd) {
                    Scalar v;
                    // The comma expression stores the number and then yields true. It runs only
                    // after Capture succeeded; a value that is no number leaves the field empty
                    // without failing the file.
                    return k == "energy_used_mWh" ? Capture(dd, v) && (b.energyUsedMWh = v.Number(), true)
                                                  : Skip(dd);
                });
            }
            Scalar s;
            if (!Capture(d, s)) {
                return false;
            }
            if (key == "battery") {
                // Only the number 2 selects the second battery; a missing number compares unequal
                // and gives 1.
                b.battery = s.Number() == 2.0 ? 2 : 1;
            } else if (key == "cycle_count") {
                const std::optional<double> c = s.Number();
                b.cycles = c ? std::optional(static_cast<std::int64_t>(*c)) : std::nullopt;
            }
            for (const auto& [name, field] : kTexts) {
                if (key == name) {
                    b.*field = s.Text();
                }
            }
            for (const auto& [name, field] : kNumbers) {
                if (key == name) {
                    b.*field = s.Number();
                }
            }
            return true;
        });
    }

    // The first letter was only peeked at, so it is matched again here. What follows the word is
    // left to the enclosing object or array: "truex" fails there for want of a comma or bracket.
    bool Literal(const char* word) {
        for (const char* p = word; *p != '\0'; ++p) {
            if (Get() != static_cast<unsigned char>(*p)) {
                return false;
            }
        }
        return true;
    }

    // Digits are gathered in number_ because a number may straddle two fills of the buffer.
    // Finding none is no error here; Number decides that.
    void Digits() {
        for (int c = Peek(); c >= '0' && c <= '9'; c = Peek()) {
            number_ += static_cast<char>(Get());
        }
    }

    // A number as the document reader takes it: more lenient than JSON
    // about digits around the point (".5", "12."), as strict about the rest,
    // and a number beyond a double is none.
    bool Number(double* out) {
        number_.clear();
        if (Peek() == '-') {
            number_ += static_cast<char>(Get());
        }
        // After a leading zero no further digit is taken, so "012" leaves "12" behind, and the
        // enclosing object or array refuses it.
        if (Peek() == '0') {
            number_ += static_cast<char>(Get());
        } else {
            Digits();
        }
        if (Peek() == '.') {
            number_ += static_cast<char>(Get());
            Digits();
        }
        if (Peek() == 'e' || Peek() == 'E') {
            number_ += static_cast<char>(Get());
            if (Peek() == '+' || Peek() == '-') {
                number_ += static_cast<char>(Get());
            }
            Digits();
        }
        const char* end = number_.data() + number_.size();
        // A number passed over needs converting only to learn whether it is
        // one: without an exponent and with fewer digits than a double's
        // largest value has, it always is, once it has a digit.
        if (out == nullptr && number_.size() < 300 &&
            number_.find_first_of("eE") == std::string::npos &&
            number_.find_first_of("0123456789") != std::string::npos) {
            return true;
        }
        double value = 0;
        const auto r = std::from_chars(number_.data(), end, value);
        // The end pointer catches a half-written exponent: in "1e+" the conversion stops after the
        // "1". A number such as 1e999 fails through the error code.
        if (r.ec != std::errc() || r.ptr != end) {
            return false;
        }
        if (out != nullptr) {
            *out = value;
        }
        return true;
    }

    // Builds the unit from four hex digits, highest first: "20AC" gives 0x20AC. The -1 at the end
    // of the file is no digit, so it fails as well.
    bool Hex4(std::uint32_t& unit) {
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = Get();
            unit <<= 4;
            if (c >= '0' && c <= '9') {
                unit |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                unit |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                unit |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // One escape after its backslash. A \u escape gives a UTF-16 unit: the
    // first half of a pair waits in `high` for the second; a half without
    // its other half is "?", as the document reader has it.
    bool Escape(std::string* out, std::uint32_t& high) {
        const int c = Get();
        std::uint32_t unit = 0;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            unit = static_cast<std::uint32_t>(c);
            break;
        case 'b':
            unit = '\b';
            break;
        case 'f':
            unit = '\f';
            break;
        case 'n':
            unit = '\n';
            break;
        case 'r':
            unit = '\r';
            break;
        case 't':
            unit = '\t';
            break;
        case 'u':
            if (!Hex4(unit)) {
                return false;
            }
            break;
        default:
            // Taken as the character itself, as the document reader does.
            if (c < 0) {
                return false;
            }
            unit = static_cast<std::uint32_t>(c);
            break;
        }
        // With nothing to store, the syntax is all that counts, and `high` stays 0.
        if (out == nullptr) {
            return true;
        }
        if (high != 0 && unit >= 0xDC00 && unit <= 0xDFFF) {
            kt::cp1251::AppendUtf8(*out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
            return true;
        }
        Unpaired(out, high);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high = unit;
        } else {
            kt::cp1251::AppendUtf8(*out, unit >= 0xDC00 && unit <= 0xDFFF ? '?' : unit);
        }
        return true;
    }

    // Must run before anything else is appended, so that the "?" lands where the lone half stood.
    static void Unpaired(std::string* out, std::uint32_t& high) {
        if (out != nullptr && high != 0) {
            *out += '?';
            high = 0;
        }
    }

    // The bytes after a lead byte `c` of a UTF-8 sequence: the shortest
    // form only, no surrogates, nothing above U+10FFFF.
    bool Continuation(int c, std::string* out) {
        int more = 0;
        int lo = 0x80;
        int hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            // Only the first byte after the lead has a narrower range. E0 80 would start an
            // overlong form, so E0 needs at least A0; ED A0 would start a surrogate, so ED allows
            // at most 9F.
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        for (int i = 0; i < more; ++i) {
            const int b = Get();
            // The end of the file arrives as -1, which is below either lower bound, so a cut
            // sequence is refused.
            if (b < (i == 0 ? lo : 0x80) || b > (i == 0 ? hi : 0xBF)) {
                return false;
            }
            if (out != nullptr) {
                *out += static_cast<char>(b);
            }
        }
        return true;
    }

    // The rest of a text after its opening quote; kept in `out` unless null.
    bool String(std::string* out) {
        if (out != nullptr) {
            out->clear();
        }
        std::uint32_t high = 0;
        for (;;) {
            const int c = Get();
            // Escapes are handled before the call to Unpaired, as the second half of a pair can
            // only come from another escape.
            if (c == '\\') {
                if (!Escape(out, high)) {
                    return false;
                }
                continue;
            }
            // A raw byte or the closing quote ends the wait for a second half; testing the quote
            // first would lose a half at the very end of the text.
            Unpaired(out, high);
            if (c == '"') {
                return true;
            }
            if (c < 0) {
                return false; // the end of the file
            }
            if (out != nullptr) {
                *out += static_cast<char>(c);
            }
            if (c >= 0x80 && !Continuation(c, out)) {
                return false;
            }
        }
    }

    int fd_;
    char buf_[64 * 1024];
    // The unread bytes are those from pos_ up to len_; when both are equal, Peek has to fill the
    // buffer.
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::uint64_t total_ = 0;
    bool done_ = false;
    // Scratch space for the number being read, shared by Number and Digits and cleared at the
    // start of each number.
    std::string number_;
};

} // namespace

// Returns the run, or nothing with the reason in `error`, which must not be null and is left alone
// on success. The descriptor is closed on every path before the result is judged.
std::optional<RunResult> ReadRunFacts(const std::filesystem::path& file, std::string* error) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the check for a regular
    // file could turn it down.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        *error = "cannot be read";
        return std::nullopt;
    }
    RunResult run;
    std::string schema;
    Reader reader(fd);
    // A file already too large is not read at all; the reader's flags then stay clear, so the size
    // is tested once more below.
    const bool ok = static_cast<std::uint64_t>(st.st_size) <= kMaxResultSize &&
                    reader.Document(run, schema);
    ::close(fd);
    // The causes are tested from the most specific on: a failed read or an exceeded limit cuts the
    // text short and would otherwise be reported as "not JSON".
    if (reader.readError) {
        *error = "cannot be read";
        return std::nullopt;
    }
    if (reader.tooLarge || static_cast<std::uint64_t>(st.st_size) > kMaxResultSize) {
        *error = "is larger than 64 MB";
        return std::nullopt;
    }
    if (!ok) {
        *error = "not JSON";
        return std::nullopt;
    }
    // Tested only after the whole file is read, since "schema" may be its last member. A top-level
    // array ends up here with an empty schema.
    if (schema != kResultSchemaId) {
        *error = "not a result (no \"schema\": \"" + std::string(kResultSchemaId) + "\")";
        return std::nullopt;
    }
    run.file = file;
    return run;
}

} // namespace kt::results
