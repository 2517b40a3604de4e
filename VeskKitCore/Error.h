#pragma once

#include <QString>
#include <stdexcept>

namespace VeskKitCore {

// Every component throws its own enumeration wrapped in this one shape, so callers can switch on the
// code and still print a readable message.
template <typename Code>
class ErrorOf : public std::runtime_error {
public:
    ErrorOf(Code code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(code), message_(message) {}

    Code code() const noexcept { return code_; }
    const QString& message() const noexcept { return message_; }

private:
    Code code_;
    QString message_;
};

} // namespace VeskKitCore
