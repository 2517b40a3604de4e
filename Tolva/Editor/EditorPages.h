#pragma once

namespace Tolva {

struct PageFactories;

// The editor's page of the main window: the inspector column.
void installEditorPages(PageFactories& pages);

} // namespace Tolva
