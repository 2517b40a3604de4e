#pragma once

#include <QByteArray>
#include <QString>

struct x509_st; // OpenSSL's X509

namespace Tolva::Nearby {

// What a device is known by: the lower-case hex SHA-256 of its certificate's DER form; empty for an
// empty input. Every place that names a peer computes it here, so the forms always agree.
QString certificateFingerprint(const QByteArray& der);
// The DER form of an OpenSSL certificate; empty when it cannot be written.
QByteArray certificateDer(x509_st* certificate);

} // namespace Tolva::Nearby
