/*
 * Turns the exception being handled into display text by rethrowing it and matching its type, from
 * the specific errors down to a general sentence.
 */
#include "stores/CaptureErrorText.h"

#include "domain/DomainValidationError.h"
#include "repository/DataFileError.h"
#include "repository/PersistenceError.h"

#include <exception>

namespace CaptureErrorText {

QString current() {
    try {
        // A bare rethrow with no exception being handled ends the program.
        throw;
    } catch (const DomainValidationError& e) {
        return e.description();
    } catch (const PersistenceError& e) {
        return e.description();
    } catch (const DataFileError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("The operation couldn’t be completed.");
}

} // namespace CaptureErrorText
