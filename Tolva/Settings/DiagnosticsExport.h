#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace Tolva {

class Library;

// Help > Export Diagnostics…: asks where to save, then counts, writes the report (DiagnosticsReport) off
// the GUI thread and says so when the file could not be written. GUI thread.
namespace DiagnosticsExport {

void start(QWidget* parent, std::weak_ptr<Library> library);
// The same without asking: the report goes to `path`; `done` hears on the GUI thread whether it was written.
void writeTo(const QString& path, std::weak_ptr<Library> library, std::function<void(bool written)> done);

} // namespace DiagnosticsExport
} // namespace Tolva
