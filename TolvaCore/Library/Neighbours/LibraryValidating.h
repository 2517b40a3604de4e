#pragma once

#include <QVariantList>

namespace Tolva {

class Library;

// The launch check of the maintenance subsystem: song and favourite counts against those recorded at
// the last save.
class LibraryValidating {
public:
    enum class Outcome { valid, suspicious, critical, noExpectations };
    struct Result {
        Outcome outcome = Outcome::noExpectations;
        QVariantList discrepancies;
    };

    virtual ~LibraryValidating() = default;
    virtual void updateExpectations(Library& library) = 0;
    // What the library tells its events' `recoveryNeeded` when the outcome is suspicious or critical.
    virtual Result validate(Library& library) = 0;
};

class DetachedValidation final : public LibraryValidating {
public:
    void updateExpectations(Library&) override {}
    Result validate(Library&) override { return {}; }
};

} // namespace Tolva
