#include "support/FastJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <simdjson.h>
#include <sys/mman.h>

namespace dom = simdjson::dom;

namespace {

static_assert(sizeof(dom::element) == sizeof(Json::FastValue::bits));
static_assert(std::is_trivially_copyable_v<dom::element>);

dom::element element(const Json::FastValue& v) {
    dom::element e;
    std::memcpy(static_cast<void*>(&e), v.bits, sizeof e);
    return e;
}

Json::FastValue::Type typeOf(const dom::element& e) {
    using Type = Json::FastValue::Type;
    switch (e.type()) {
    case dom::element_type::NULL_VALUE:
        return Type::null;
    case dom::element_type::BOOL:
        return Type::boolean;
    case dom::element_type::INT64:
        return Type::integer;
    case dom::element_type::UINT64:
        return Type::unsignedInteger;
    case dom::element_type::DOUBLE:
        return Type::real;
    case dom::element_type::STRING:
        return Type::string;
    case dom::element_type::ARRAY:
        return Type::array;
    case dom::element_type::OBJECT:
        return Type::object;
    }
    return Type::null;
}

Json::FastValue handle(const dom::element& e) {
    Json::FastValue v;
    std::memcpy(v.bits, static_cast<const void*>(&e), sizeof e);
    v.kind = typeOf(e);
    return v;
}

// Qt keeps an integral double that fits as an integer (so -0 becomes 0).
QJsonValue qtNumber(double d) {
    constexpr double limit = 9223372036854775808.0;
    if (std::trunc(d) == d && d >= -limit && d < limit)
        return QJsonValue(qint64(d));
    return QJsonValue(d);
}

// Deep enough for any record; Qt's own limit is far beyond what the records read.
QJsonValue convert(const dom::element& e, int depth) {
    if (depth > 1024)
        throw Json::FastPathRefused();
    switch (e.type()) {
    case dom::element_type::NULL_VALUE:
        return QJsonValue(QJsonValue::Null);
    case dom::element_type::BOOL:
        return QJsonValue(bool(e.get_bool().value_unsafe()));
    case dom::element_type::INT64:
        return QJsonValue(qint64(e.get_int64().value_unsafe()));
    case dom::element_type::UINT64:
        return qtNumber(double(e.get_uint64().value_unsafe()));
    case dom::element_type::DOUBLE:
        return qtNumber(e.get_double().value_unsafe());
    case dom::element_type::STRING:
        return QJsonValue(Json::toQString(e.get_string().value_unsafe()));
    case dom::element_type::ARRAY: {
        QJsonArray a;
        const dom::array elements = e.get_array().value_unsafe();
        for (const dom::element child : elements)
            a.append(convert(child, depth + 1));
        return a;
    }
    case dom::element_type::OBJECT: {
        QJsonObject o;
        std::string_view previous;
        bool first = true;
        const dom::object members = e.get_object().value_unsafe();
        for (const dom::key_value_pair member : members) {
            if (!first && Json::compareKeys(previous, member.key) >= 0)
                throw Json::FastPathRefused();
            first = false;
            previous = member.key;
            o.insert(Json::toQString(member.key), convert(member.value, depth + 1));
        }
        return o;
    }
    }
    throw Json::FastPathRefused();
}

// Qt refuses a number that rounds to zero although one of its digits is not
// zero (1e-400), wherever it stands; the parser reads it as 0. Qt writes a
// zero as an integer, so a fractional zero is rare: any one sends the bytes
// to Qt, which gives its own reading or error.
bool holdsFractionalZero(const dom::document& doc) {
    const uint64_t* tape = doc.tape.get();
    const size_t end = size_t(tape[0] & simdjson::internal::JSON_VALUE_MASK);
    for (size_t i = 1; i < end; ++i) {
        const auto type = char(tape[i] >> 56);
        if (type == char(simdjson::internal::tape_type::DOUBLE)) {
            double d;
            std::memcpy(&d, &tape[i + 1], sizeof d);
            if (d == 0)
                return true;
            ++i;
        } else if (type == char(simdjson::internal::tape_type::INT64) ||
                   type == char(simdjson::internal::tape_type::UINT64)) {
            ++i; // the number's own word
        }
    }
    return false;
}

// A hint only: the range is a lower bound of the buffer's size.
void adviseHugePages(const void* buffer, size_t size) {
    constexpr uintptr_t page = 4096;
    const uintptr_t from = (uintptr_t(buffer) + page - 1) & ~(page - 1);
    const uintptr_t to = (uintptr_t(buffer) + size) & ~(page - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace

namespace Json {

bool FastValue::boolean() const {
    return element(*this).get_bool().value_unsafe();
}

qint64 FastValue::integer() const {
    return element(*this).get_int64().value_unsafe();
}

quint64 FastValue::unsignedInteger() const {
    return element(*this).get_uint64().value_unsafe();
}

double FastValue::real() const {
    // Qt reads -0 (and -0.0) as 0.
    const double d = element(*this).get_double().value_unsafe();
    return d == 0 ? 0.0 : d;
}

std::string_view FastValue::utf8() const {
    return element(*this).get_string().value_unsafe();
}

QJsonValue FastValue::toQt() const {
    return convert(element(*this), 0);
}

struct FastDocument::Impl {
    dom::parser parser;
    dom::element root;
    simdjson::padded_string copy;
};

FastDocument::FastDocument() : d(std::make_unique<Impl>()) {}
FastDocument::~FastDocument() = default;

std::unique_ptr<FastDocument> FastDocument::parse(const QByteArray& bytes) {
    std::unique_ptr<FastDocument> doc(new FastDocument);
    Impl& impl = *doc->d;
    const auto size = size_t(bytes.size());
    // Shallower than Qt's limit, so that Qt decides about deeper documents.
    if (impl.parser.allocate(std::max<size_t>(size, 64), 600) != simdjson::SUCCESS)
        return nullptr;
    // The parser's buffers are sized for the worst case and touched once;
    // faulting them in by 4 KiB pages costs more than parsing.
    adviseHugePages(impl.parser.doc.tape.get(), size * sizeof(uint64_t));
    adviseHugePages(impl.parser.doc.string_buf.get(), size * 5 / 3);
    adviseHugePages(impl.parser.implementation->structural_indexes.get(), size * sizeof(uint32_t));
    simdjson::simdjson_result<dom::element> result;
    if (bytes.capacity() - bytes.size() >= padding) {
        result = impl.parser.parse(bytes.constData(), size, false);
    } else {
        impl.copy = simdjson::padded_string(bytes.constData(), size);
        result = impl.parser.parse(impl.copy);
    }
    if (result.error() || holdsFractionalZero(impl.parser.doc))
        return nullptr;
    impl.root = result.value_unsafe();
    return doc;
}

std::optional<FastValue> FastDocument::parsePiece(const char* data, size_t size) {
    // Two levels below the document's, where its pieces lie.
    constexpr size_t depth = 598;
    thread_local dom::parser parser;
    if (parser.capacity() < size || parser.max_depth() != depth) {
        // Room for a few large records at once, so that growth is rare.
        if (parser.allocate(std::max<size_t>(size, 16 * 1024), depth) != simdjson::SUCCESS)
            return std::nullopt;
    }
    dom::element root;
    if (parser.parse(data, size, false).get(root) != simdjson::SUCCESS || holdsFractionalZero(parser.doc))
        return std::nullopt;
    return handle(root);
}

FastValue FastDocument::root() const {
    return handle(d->root);
}

qsizetype elementCount(const FastValue& array) {
    const dom::array a = element(array).get_array().value_unsafe();
    const size_t n = a.size();
    // The count saturates for huge arrays: count them instead.
    if (n < 0xFFFFFF)
        return qsizetype(n);
    qsizetype count = 0;
    for (auto it = a.begin(); it != a.end(); ++it)
        ++count;
    return count;
}

void forEachMember(const FastValue& object, void (*each)(void*, std::string_view, const FastValue&),
                   void* context) {
    const dom::object members = element(object).get_object().value_unsafe();
    for (const dom::key_value_pair member : members)
        each(context, member.key, handle(member.value));
}

void forEachElement(const FastValue& array, void (*each)(void*, const FastValue&), void* context) {
    const dom::array elements = element(array).get_array().value_unsafe();
    for (const dom::element child : elements)
        each(context, handle(child));
}

bool hasSortedKeys(const FastValue& object) {
    std::string_view previous;
    bool first = true;
    const dom::object members = element(object).get_object().value_unsafe();
    for (const dom::key_value_pair m : members) {
        if (!first && compareKeys(previous, m.key) >= 0)
            return false;
        first = false;
        previous = m.key;
    }
    return true;
}

bool sortedMembers(const FastValue& object, QVarLengthArray<FastMember, 32>& out, bool check) {
    const dom::object members = element(object).get_object().value_unsafe();
    // The iterator's key and value rather than its pairs, and each member
    // filled in place: a value stored to memory in parts and read back whole
    // stalls the processor on every member.
    for (auto it = members.begin(); it != members.end(); ++it) {
        const std::string_view key = it.key();
        if (check && !out.isEmpty() && compareKeys(out.last().key, key) >= 0)
            return false;
        const dom::element value = it.value();
        FastMember& member = out.emplace_back();
        member.key = key;
        std::memcpy(member.value.bits, static_cast<const void*>(&value), sizeof value);
        member.value.kind = typeOf(value);
    }
    return true;
}

bool isUtf8(QByteArrayView bytes) {
    return simdjson::validate_utf8(bytes.data(), size_t(bytes.size()));
}

std::optional<FastValue> member(const FastValue& object, std::string_view key) {
    const dom::object members = element(object).get_object().value_unsafe();
    for (const dom::key_value_pair m : members)
        if (m.key == key)
            return handle(m.value);
    return std::nullopt;
}

} // namespace Json
