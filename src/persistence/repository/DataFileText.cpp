/*
 * Refuses the text of a data file that is not UTF-8 or in which a JSON object holds the same key
 * twice, throwing JsonDecodeError with a localized message. The two checks share no state. The key
 * check is one pass over the raw bytes with a stack of open brackets: keys gather in the innermost
 * object's frame, are compared once that object closes, and a repeat is reported with the
 * top-level key it lies under. It judges nothing else about the syntax and simply returns on text
 * that breaks off.
 */
#include "repository/DataFileText.h"

#include "language/Localization.h"
#include "support/FastJson.h"
#include "support/Json.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace {

// UTF-16 text shows a byte-order mark, or a zero byte beside every ASCII
// character near its start.
bool looksLikeUtf16(QByteArrayView bytes) {
    if (bytes.size() >= 2 && ((uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) ||
                              (uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF)))
        return true;
    const qsizetype n = std::min<qsizetype>(bytes.size(), 64);
    qsizetype zeros = 0;
    for (qsizetype i = 0; i < n; ++i)
        zeros += bytes[i] == '\0';
    // In ASCII written as UTF-16 half the bytes are zero; the minus one admits an odd length. For
    // 3 bytes with one zero, 1 * 2 >= 2 holds; a full 64-byte sample needs 32 zeros.
    return n >= 2 && zeros * 2 >= n - 1;
}

// Does not reject surrogates: a lone one takes the three-byte branch, which decodeKey relies on to
// keep it distinct. As an example of the two-byte branch, U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Gives U+FFFD when fewer than four characters are left or one is not a hex digit, so callers need
// no bounds check of their own.
char32_t hex4(std::string_view s, size_t at) {
    char32_t value = 0;
    for (size_t k = 0; k < 4; ++k) {
        const int d = at + k < s.size() ? hexDigit(s[at + k]) : -1;
        if (d < 0)
            return 0xFFFD;
        value = value * 16 + char32_t(d);
    }
    return value;
}

// A key as Qt compares it: escapes resolved, so "\u0074itle" is "title". A
// lone surrogate keeps its own code (as Qt keeps it in the text).
std::string decodeKey(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 >= raw.size()) {
            out += raw[i];
            continue;
        }
        const char e = raw[++i];
        switch (e) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            char32_t c = hex4(raw, i + 1);
            // Leaves `i` on the last hex digit; the loop's own increment steps past it.
            i += 4;
            // The second escape takes the six characters after `i`, so its last digit is at i + 6,
            // which must still lie inside the key.
            if (c >= 0xD800 && c < 0xDC00 && i + 6 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u') {
                const char32_t low = hex4(raw, i + 3);
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
            }
            appendUtf8(out, c);
            break;
        }
        // A quote, backslash or slash stands for itself once its backslash is dropped.
        default:
            out += e;
            break;
        }
    }
    return out;
}

// One open bracket. `expectKey` tells a key from a string value and stays false in arrays;
// `sorted` holds while each key is strictly greater than the one before, which rules out a repeat
// without sorting.
struct Frame {
    bool object = false;
    bool expectKey = false;
    bool sorted = true;
    std::vector<std::string> keys;
};

// The first key that an object holds twice, if any.
const std::string* repeatedKey(Frame& frame) {
    if (frame.keys.size() < 2 || frame.sorted)
        return nullptr;
    // Sorts pointers, so the keys are not copied; the result points into the frame and is valid
    // only until that frame is popped.
    std::vector<const std::string*> order;
    order.reserve(frame.keys.size());
    for (const std::string& key : frame.keys)
        order.push_back(&key);
    std::stable_sort(order.begin(), order.end(), [](auto a, auto b) { return *a < *b; });
    for (size_t i = 1; i < order.size(); ++i)
        if (*order[i] == *order[i - 1])
            return order[i];
    return nullptr;
}

// What the user calls the list (or value) a top-level key holds; the key
// itself follows in brackets, for whoever mends the file by hand.
std::optional<QString> userName(const std::string& key) {
    static const std::pair<const char*, const char16_t*> names[] = {
        {"schemaVersion", u"版本号"},           {"stages", u"阶段列表"},
        {"tasks", u"待办列表"},                 {"captures", u"待整理记录列表"},
        {"operations", u"待同步更改列表"},      {"goals", u"想实现的事列表"},
        {"projects", u"项目列表"},              {"contextRecords", u"记录列表"},
        {"focusSessions", u"专注时段列表"},     {"reviews", u"今日总结列表"},
        {"relations", u"关联列表"},             {"agentProgressRecords", u"Agent 进展列表"},
        {"agentTaskLinks", u"Agent 任务关联列表"},
    };
    for (const auto& [raw, name] : names)
        if (key == raw)
            return L(QString::fromUtf16(name));
    return std::nullopt;
}

// A null `topKey` means the repeat is in the outermost object; otherwise it names the top-level
// key under which the repeat was found, however deep. Keys without a user name are shown raw.
[[noreturn]] void refuseRepeat(const std::string& key, const std::string* topKey) {
    const QString name = QString::fromStdString(key);
    if (!topKey) {
        if (const std::optional<QString> known = userName(key))
            throw JsonDecodeError(L(QStringLiteral("数据文件中的%@（%@）出现了不止一次"), {*known, name}));
        throw JsonDecodeError(L(QStringLiteral("数据文件顶层的键“%@”出现了不止一次"), {name}));
    }
    const QString list = QString::fromStdString(*topKey);
    if (const std::optional<QString> known = userName(*topKey))
        throw JsonDecodeError(L(QStringLiteral("数据文件的%@（%@）中有一条的字段“%@”出现了不止一次"), {*known, list, name}));
    throw JsonDecodeError(L(QStringLiteral("数据文件中 %@ 里的一条记录的键“%@”出现了不止一次"), {list, name}));
}

} // namespace

namespace DataFileText {

void checkEncoding(QByteArrayView bytes) {
    // Comes first because UTF-16 text usually holds zero bytes, and would otherwise get the less
    // specific message below.
    if (looksLikeUtf16(bytes))
        throw JsonDecodeError(L(QStringLiteral("数据文件是 UTF-16 文本，不是 UTF-8 文本")));
    // JSON text never holds a raw zero byte.
    if (bytes.contains('\0') || !Json::isUtf8(bytes))
        throw JsonDecodeError(L(QStringLiteral("数据文件不是 UTF-8 文本")));
}

void checkUniqueKeys(QByteArrayView bytes) {
    const std::string_view text(bytes.data(), size_t(bytes.size()));
    std::vector<Frame> stack;
    // The top-level key whose value is being read, to say where a repeat is.
    std::string topKey;
    // Going byte by byte is sound in UTF-8: no byte of a multi-byte character equals a quote,
    // bracket, comma or backslash.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '{':
        case '[':
            stack.push_back(Frame{c == '{', c == '{', true, {}});
            break;
        case '}':
        case ']':
            if (stack.empty())
                return;
            // Must run before the pop, since `key` points into the frame. Inner objects close
            // first, so their repeats are reported before those of the object around them.
            if (const std::string* key = repeatedKey(stack.back()))
                refuseRepeat(*key, stack.size() > 1 ? &topKey : nullptr);
            stack.pop_back();
            break;
        case ',':
            if (!stack.empty() && stack.back().object)
                stack.back().expectKey = true;
            break;
        case '"': {
            size_t end = i + 1;
            bool escaped = false;
            while (end < text.size() && text[end] != '"') {
                if (text[end] == '\\') {
                    escaped = true;
                    // Skips the escaped character, so \" does not end the string. This may carry
                    // `end` past the text, which the check after the loop catches.
                    ++end;
                }
                ++end;
            }
            if (end >= text.size())
                return;
            if (!stack.empty() && stack.back().expectKey) {
                Frame& frame = stack.back();
                const std::string_view raw = text.substr(i + 1, end - i - 1);
                std::string key = escaped ? decodeKey(raw) : std::string(raw);
                // Compares with the last key only: a, c, b clears the flag at b, and so does a, a,
                // because equal keys are not ascending.
                if (!frame.keys.empty() && frame.sorted && !(frame.keys.back() < key))
                    frame.sorted = false;
                if (stack.size() == 1)
                    topKey = key;
                frame.keys.push_back(std::move(key));
                // The next string in this object is a value until a comma asks for a key again.
                frame.expectKey = false;
            }
            // Jumps to the closing quote, so brackets and commas inside strings never touch the
            // stack.
            i = end;
            break;
        }
        default:
            break;
        }
    }
}

} // namespace DataFileText
