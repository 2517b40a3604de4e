#pragma once

#include <optional>
#include <vector>

// The arithmetic of the pane strip: offsets, pan rules, stack states and the covering effect. Pure
// functions, so that every rule can be checked from a table.
namespace VeskKit::PaneGeometry {

enum class StackState { offscreenLeft, transitioningLeft, visible, transitioningRight, offscreenRight };
const char* stackStateName(StackState state);

// Width of one pane: the container width over the panes per screen (at least one pane).
double paneWidth(double containerWidth, int panesPerScreen);
int firstVisibleIndex(double offset);
// ⌈min(count − 1, p + n − 1)⌉, at most count − 1: −1 for an empty stack.
int lastVisibleIndex(double offset, int panesPerScreen, int count);
// The first visible index that scrolling to the index can reach: within 0 … count − n.
int scrollTarget(int index, int panesPerScreen, int count);

// Dragging past either end moves the strip only a sixth of a pane per pane dragged.
double rubberBanded(double offset, int count);
// Where the strip goes from a pan's translation (points) and pane width.
double panOffset(double initialOffset, double translation, double paneWidth, int count);

inline constexpr double flickSpeed = 420.0; // points per second
// The pane a released pan settles on: a flick moves one pane from where the pan began, a slow release
// rounds to the nearest pane (halves away from zero); within the stack.
int panDestination(double offset, double initialOffset, double velocity, double initialVelocity, int count);

struct PaneState {
    StackState state = StackState::visible;
    double appearingProgress = 1.0;
    bool preventsHiding = false;
    bool backActsAsClose = false;
};
// Every pane's state for the offset. The old states say which pane just went off to the left.
std::vector<PaneState> paneStates(double offset, int panesPerScreen, int count, bool final,
                                  const std::vector<StackState>& oldStates);

// The look of a pane as the next one covers it, for an appearing progress (1 shown, 0 covered).
struct Covering {
    double overlayAlpha = 0.0;
    double scale = 1.0;
    double translation = 0.0; // to the right, points
    double shadowOffset = 0.0;
    double shadowOpacity = 0.0;
    bool isIdentity() const { return scale == 1.0 && translation == 0.0; }
};
Covering covering(double progress, bool isModal, double width, double pushedScale, double pushedOffset);

// The corner radius table of the pane stack for a key window width (0 without one) and a model major.
double deviceCornerRadius(std::optional<double> keyWindowWidth, int modelMajor);

// The close-instead-of-back rule of a pane's bar.
bool backActsAsClose(int index, int firstVisible, int panesPerScreen);

} // namespace VeskKit::PaneGeometry
