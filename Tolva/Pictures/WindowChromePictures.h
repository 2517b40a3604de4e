#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Pictures {

// The small pieces of window chrome on a plain backdrop: the song drag card, the compact More bar,
// the Show More and See All buttons and a glass card.
void saveWindowChromePictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save);

} // namespace Pictures
