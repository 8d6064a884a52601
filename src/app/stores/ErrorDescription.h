#pragma once

#include <QString>
#include <exception>

// The text a failure message shows for a caught error: the error's own
// description where it has one, else its what().
namespace ErrorDescription {

QString of(std::exception_ptr error);
// Of the exception being handled; call only inside a catch block.
QString current();

// The JSON parser's fault (QJsonParseError::errorString()) in the interface
// language; a fault the table lacks is said without the parser's English.
QString jsonFault(const QString& fault);

// Why the data file or a copy beside it could not be read, in the interface
// language. The readers word their reasons in English for the log; what the
// user is shown is worded here. Taken when shown, so a change of language
// reaches it.
QString ofRead(std::exception_ptr error);

} // namespace ErrorDescription
