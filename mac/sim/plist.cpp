/*
 * Reads the XML property list text in one forward pass with a small cursor. The cursor skips
 * whitespace, comments, `<?…>` and DOCTYPE declarations, reads tag names, and reads element text
 * with entity unescaping. It skips unwanted values by counting opening and closing tags.
 * parsePlist drives it: an optional plist wrapper, then one dict whose key/value pairs are read in
 * turn and stored by value type. Any failure writes its reason and the cursor's offset into the
 * optional error string and returns none.
 */
#include "mac/sim/plist.h"

#include <cctype>
#include <cstdlib>

namespace kvr8::mac::sim {

namespace {

// Holds only a reference to the text, so the text must outlive the reader; pos only moves forward.
struct Reader {
    const std::string& s;
    std::size_t pos = 0;
    std::string error;

    // Loops because comments and declarations may follow one another; each pass removes one and
    // skips whitespace again. An unclosed one moves pos to the end, so the next tag() returns
    // none.
    void skipSpaceAndComments() {
        for (;;) {
            while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
            if (s.compare(pos, 4, "<!--") == 0) {
                const auto end = s.find("-->", pos);
                pos = end == std::string::npos ? s.size() : end + 3;
            } else if (s.compare(pos, 2, "<?") == 0 || s.compare(pos, 9, "<!DOCTYPE") == 0) {
                const auto end = s.find('>', pos);
                pos = end == std::string::npos ? s.size() : end + 1;
            } else {
                return;
            }
        }
    }

    // The next tag's name ("dict", "/dict", "true/"), or none at the end.
    std::optional<std::string> tag() {
        skipSpaceAndComments();
        if (pos >= s.size() || s[pos] != '<') return std::nullopt;
        const auto end = s.find('>', pos);
        if (end == std::string::npos) return std::nullopt;
        // The name is everything between '<' and '>', attributes included at first, e.g.
        // "<string>" gives "string" and "<true/>" gives "true/".
        std::string name = s.substr(pos + 1, end - pos - 1);
        const auto blank = name.find(' ');
        // Drops attributes but keeps a self-closing slash: "<plist version=\"1.0\">" gives
        // "plist", and "<dict a=\"b\"/>" gives "dict/".
        if (blank != std::string::npos && name.back() != '/') name = name.substr(0, blank);
        else if (blank != std::string::npos) name = name.substr(0, blank) + "/";
        pos = end + 1;
        return name;
    }

    // Replaces only the five predefined entities; any other '&' sequence, or one with no ';', is
    // copied as is. The result is not rescanned: "&amp;lt;" becomes "&lt;", because i jumps to the
    // ';' and the loop's ++i steps past it.
    static std::string unescape(const std::string& t) {
        std::string out;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '&') {
                out += t[i];
                continue;
            }
            const auto semi = t.find(';', i);
            const std::string ent = semi == std::string::npos ? "" : t.substr(i + 1, semi - i - 1);
            const char* rep = ent == "amp" ? "&" : ent == "lt" ? "<" : ent == "gt" ? ">" : ent == "quot" ? "\"" : ent == "apos" ? "'" : nullptr;
            if (!rep) {
                out += t[i];
                continue;
            }
            out += rep;
            i = semi;
        }
        return out;
    }

    // Text up to the closing tag of `name`.
    std::optional<std::string> textUntil(const std::string& name) {
        const std::string close = "</" + name + ">";
        // A literal search for the first "</name>", with no nesting; pos ends just past it.
        const auto end = s.find(close, pos);
        if (end == std::string::npos) return std::nullopt;
        std::string t = unescape(s.substr(pos, end - pos));
        pos = end + close.size();
        return t;
    }

    // Skips a value that opened with `name` (nested containers included).
    bool skipValue(const std::string& name) {
        if (name.back() == '/') return true;
        int depth = 1;
        while (depth > 0) {
            auto t = tag();
            if (!t) {
                const auto next = s.find('<', pos);
                if (next == std::string::npos) return false;
                pos = next;
                continue;
            }
            if ((*t)[0] == '/') --depth;
            else if (t->back() != '/') ++depth;
        }
        return true;
    }
};

}  // namespace

std::optional<InfoDictionary> parsePlist(const std::string& text, std::string* error) {
    Reader r{text, 0, {}};
    // The offset is r.pos when the failure is found, i.e. just past the last tag or text read.
    auto fail = [&](const std::string& why) -> std::optional<InfoDictionary> {
        if (error) *error = why + " at offset " + std::to_string(r.pos);
        return std::nullopt;
    };
    auto t = r.tag();
    // The plist wrapper is optional; a bare top-level dict is accepted. Nothing after the dict's
    // close is read.
    if (t && *t == "plist") t = r.tag();
    if (!t || *t != "dict") return fail("no top-level dict");
    InfoDictionary dict;
    for (;;) {
        t = r.tag();
        if (!t) return fail("unterminated dict");
        if (*t == "/dict") break;
        if (*t != "key") return fail("expected key");
        auto key = r.textUntil("key");
        if (!key) return fail("unterminated key");
        auto v = r.tag();
        if (!v) return fail("missing value");
        if (*v == "string") {
            auto s = r.textUntil("string");
            if (!s) return fail("unterminated string");
            // A duplicate key overwrites the earlier value.
            dict[*key] = *s;
        } else if (*v == "string/") {
            dict[*key] = std::string();
        } else if (*v == "integer") {
            auto s = r.textUntil("integer");
            char* end = nullptr;
            // Base 0 accepts decimal, 0x hex and leading-zero octal: "0x10" gives 16 and "010"
            // gives 8. Leading whitespace passes; any trailing character, even a space, leaves
            // *end nonzero and fails. An out-of-range number is stored as the limit strtoll
            // returns.
            const long long n = s ? std::strtoll(s->c_str(), &end, 0) : 0;
            if (!s || end == s->c_str() || *end) return fail("bad integer");
            dict[*key] = static_cast<std::int64_t>(n);
        } else if (*v == "real") {
            auto s = r.textUntil("real");
            char* end = nullptr;
            const double d = s ? std::strtod(s->c_str(), &end) : 0;
            if (!s || end == s->c_str() || *end) return fail("bad real");
            dict[*key] = d;
        } else if (*v == "true/" || *v == "false/") {
            dict[*key] = *v == "true/";
        } else if (!r.skipValue(*v)) {
            return fail("unterminated value");
        }
    }
    return dict;
}

}  // namespace kvr8::mac::sim
