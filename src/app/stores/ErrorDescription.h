#pragma once

#include <QString>
#include <exception>

// The text a failure message shows for a caught error: the error's own
// description where it has one, else its what().
namespace ErrorDescription {

QString of(std::exception_ptr error);
// Of the exception being handled; call only inside a catch block.
QString current();

} // namespace ErrorDescription
