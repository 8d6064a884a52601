#pragma once

#include <exception>

// A parse stopped because its caller cancelled it; its results are dropped.
class ParseCancelledError : public std::exception {
public:
    const char* what() const noexcept override { return "ParseCancelledError"; }
};
