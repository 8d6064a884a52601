#pragma once

#include <utility>
#include <variant>

// What a parser of outside files gives back: the parsed value or the first
// error met. Parsers of agent files never throw.
template <typename T, typename E> class ParseResult {
public:
    ParseResult(T value) : m_content(std::in_place_index<0>, std::move(value)) {}
    ParseResult(E error) : m_content(std::in_place_index<1>, std::move(error)) {}

    bool isSuccess() const { return m_content.index() == 0; }
    const T& value() const { return std::get<0>(m_content); }
    const E& error() const { return std::get<1>(m_content); }

    friend bool operator==(const ParseResult& a, const ParseResult& b) { return a.m_content == b.m_content; }

private:
    std::variant<T, E> m_content;
};
