#pragma once

#include <stdexcept>

namespace Tolva::Nearby {

enum class IdentityErrorCode {
    creationFailed,     // OpenSSL could not make the key or certificate
    storeUnavailable,   // no secret service: nearby sharing stays off
    storeFailed,        // the secret service refused a read or write
    damaged,            // the stored identity does not hold a certificate and its key
};

class IdentityError : public std::runtime_error {
public:
    IdentityError(IdentityErrorCode code, const char* what) : std::runtime_error(what), code_(code) {}
    IdentityErrorCode code() const noexcept { return code_; }

private:
    IdentityErrorCode code_;
};

} // namespace Tolva::Nearby
