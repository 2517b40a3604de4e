#pragma once

#include <QString>

#include <utility>

namespace Tolva::Maintenance {

// The debug log of the maintenance services: written only where the kit's logger has a sink.
void debugLine(const QString& name, const QString& line);
// A failure a maintenance service handled: a tolva.maintenance warning, and the debug log.
void warningLine(const QString& name, const QString& line);

// One service's lines under its name; each source file names its own, so files can share a batch.
class LogSource {
public:
    explicit LogSource(QString name) : name_(std::move(name)) {}
    void debug(const QString& line) const { debugLine(name_, line); }
    void warn(const QString& line) const { warningLine(name_, line); }

private:
    QString name_;
};

} // namespace Tolva::Maintenance
