#pragma once

#include "domain/DomainValidationError.h"
#include "repository/DataFileError.h"
#include "repository/PersistenceError.h"

#include <QString>
#include <exception>

// The description a failure message carries for the error being handled;
// call only inside a catch block.
inline QString currentAgentErrorText() {
    try {
        throw;
    } catch (const DomainValidationError& error) {
        return error.description();
    } catch (const PersistenceError& error) {
        return error.description();
    } catch (const DataFileError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
