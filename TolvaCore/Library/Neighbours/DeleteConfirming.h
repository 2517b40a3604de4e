#pragma once

#include <QString>

#include <functional>

namespace Tolva {

// The texts of the question asked before songs are deleted.
struct DeleteConfirmationRequest {
    QString title;
    QString message;
    QString deleteTitle; // the destructive answer
    QString cancelTitle;
};

// Asks the user whether to delete songs (the program shows an alert on its topmost window). Main
// thread; the answer is given once, on the main thread, true for Delete.
class DeleteConfirming {
public:
    virtual ~DeleteConfirming() = default;
    virtual void confirmDeletion(const DeleteConfirmationRequest& request, std::function<void(bool confirmed)> answer) = 0;
};

// Without a window nobody can confirm, so nothing is deleted.
class UnansweredDeleteConfirmation final : public DeleteConfirming {
public:
    void confirmDeletion(const DeleteConfirmationRequest&, std::function<void(bool)> answer) override
    {
        if (answer)
            answer(false);
    }
};

} // namespace Tolva
