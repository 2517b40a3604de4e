#pragma once

#include "TolvaModel/Library/LibrarySection.h"

#include <functional>
#include <memory>
#include <optional>

namespace Tolva::Car {

class CarInterfaceController;
class CarTemplate;

// The rules every part of the car screen follows when it shows or changes a template: the work runs on
// the GUI thread, a push never stacks more than five templates nor goes over a presented one, and
// section lists carry two markers in their user info. Stateless.
namespace CarUI {

inline constexpr int maximumStackDepth = 5;
inline constexpr const char* librarySectionKey = "librarySection";
inline constexpr const char* placeholderKey = "isPlaceholder";

// Off the GUI thread the same call is made on its next turn. Refusals are silent.
void push(std::shared_ptr<CarTemplate> pushed, CarInterfaceController* controller);
void setRoot(std::shared_ptr<CarTemplate> root, CarInterfaceController* controller);
// At once on the GUI thread, else on its next turn.
void performOnMain(std::function<void()> work);

void setLibrarySection(std::optional<LibrarySection> section, CarTemplate& target);
void setPlaceholder(bool placeholder, CarTemplate& target);
bool isPlaceholder(const CarTemplate& target);
std::optional<LibrarySection> librarySection(const CarTemplate& target);

} // namespace CarUI
} // namespace Tolva::Car
