#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace Tolva {

// A message to the maker: a mailto: address with a subject and a footer naming the version, build and
// platform, handed to the desktop's mail program; when none takes it, the address is copied instead so
// the user can write from wherever they read mail. GUI thread.
namespace FeedbackMail {

inline constexpr const char* address = "feedback@tolva.org";

QUrl url(const QString& version, const QString& build, const QString& platform);

enum class Outcome { composed, addressCopied };
// `open` hands a URL to the desktop and answers whether a program took it; `copy` puts text on the
// clipboard.
Outcome compose(const std::function<bool(const QUrl&)>& open, const std::function<void(const QString&)>& copy);

} // namespace FeedbackMail
} // namespace Tolva
