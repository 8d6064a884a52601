#include "stores/ErrorDescription.h"

#include "domain/DomainValidationError.h"
#include "repository/DataFileError.h"
#include "repository/PersistenceError.h"

namespace ErrorDescription {

QString of(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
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

QString current() {
    return of(std::current_exception());
}

} // namespace ErrorDescription
