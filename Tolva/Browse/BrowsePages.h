#pragma once

#include "TolvaModel/Library/LibrarySection.h"

#include <QString>

#include <memory>

class QWidget;

namespace Tolva {

class LibraryTableDataProvider;
class Library;
struct PageFactories;
struct WindowServices;

namespace BrowsePages {

// The list provider of a section over the device's library (the artists one reads the library's count
// table with its content); none for the albums, which show as a grid.
std::shared_ptr<LibraryTableDataProvider> dataProvider(LibrarySection section, std::weak_ptr<Library> library);
// The screen of a section: the Songs list, the album grid, or the section's list.
QWidget* rootPane(LibrarySection section, const WindowServices& services);
// The screen of a section in the compact layout: the root pane under a large title that gives way as
// its list scrolls, the pane's own buttons (the album grid's view menu) in a capsule at the title's end.
// A pull past the list's top draws the window's search, when the services have one.
QWidget* compactRootPane(LibrarySection section, const WindowServices& services);
// The symbol or image that stands for the section.
QString iconName(LibrarySection section);

} // namespace BrowsePages

// Fills the section and artist pages and the transfers list of the window.
void installBrowsePages(PageFactories& pages);

} // namespace Tolva
