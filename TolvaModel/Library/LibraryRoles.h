#pragma once

namespace Tolva {

// Follows library updates (the main window's update banner). May be called off the main thread.
class LibraryUpdateObserving {
public:
    virtual ~LibraryUpdateObserving() = default;
    virtual void libraryUpdateProgress(double fraction, bool isComplete) = 0;
};

// A screen that refetches its content on request.
class LibraryDataControlling {
public:
    virtual ~LibraryDataControlling() = default;
    virtual void updateContent() = 0;
};

} // namespace Tolva
