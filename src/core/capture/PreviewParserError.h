/*
 * An exception value that compares and hashes by its code alone.
 */
#pragma once

#include <QHashFunctions>
#include <exception>

// The draft parser's own refusal; carries no message text.
class PreviewParserError : public std::exception {
public:
    enum Code { emptyInput };

    explicit PreviewParserError(Code code) noexcept : m_code(code) {}
    Code code() const noexcept { return m_code; }
    // One fixed text serves while Code has a single value; a second value needs a choice on m_code
    // here.
    const char* what() const noexcept override { return "PreviewParserError.emptyInput"; }

    friend bool operator==(const PreviewParserError& a, const PreviewParserError& b) noexcept {
        return a.m_code == b.m_code;
    }

private:
    Code m_code;
};

inline size_t qHash(const PreviewParserError& e, size_t seed = 0) noexcept {
    return qHash(int(e.code()), seed);
}
