#pragma once

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace VeskKitCore {

enum class LoggingLevel { off, medium, all };
enum class LogType { debug, info, warning, error };

QString rawValue(LoggingLevel level);
QString rawValue(LogType type);
// Exact, case-sensitive matches of the raw values ("medium", not "Medium").
std::optional<LoggingLevel> loggingLevelFromRawValue(const QString& raw);
std::optional<LogType> logTypeFromRawValue(const QString& raw);

// The shared levelled logger, a thin layer over Qt's logging: a line goes to its component's category
// ("tolva.library", ...), whose rules (QT_LOGGING_RULES) decide whether it is written; warnings and errors
// are by default. A sink installed for tests instead receives one formatted line per admitted log call:
// "HH:mm:ss.SSS [name] type: message".
class DLogger {
public:
    using Sink = std::function<void(const QString& line)>;

    static DLogger& shared();

    // Qt's spelling of the "HH:mm:ss.SSS" timestamp.
    static inline const QString timestampFormat = QStringLiteral("HH:mm:ss.zzz");

    // off admits nothing, medium warnings and errors, all every type.
    static bool admits(LoggingLevel level, LogType type);
    static QString formatLine(const QDateTime& time, const QString& name, LogType type, const QString& message);

    // An empty sink goes back to Qt's logging. Callable from any thread; the sink is called on the
    // logging thread and must be thread-safe itself.
    void setSink(Sink sink);
    bool hasSink() const noexcept { return hasSink_.load(std::memory_order_acquire); }

    // Without a category the line goes to "tolva.kit".
    void log(const QString& name, LoggingLevel level, const QString& message, LogType type,
             const QLoggingCategory* category = nullptr);

private:
    DLogger() = default;

    mutable std::mutex mutex_;
    std::shared_ptr<const Sink> sink_;
    std::atomic<bool> hasSink_{false};
};

// Gives a component its own logging level (medium unless set) and name for its log lines. The name of
// a line is the logging name when one is set, else the component's own type name.
class Logging {
public:
    Logging() = default;
    // A component's log under its name, into its category.
    Logging(const QString& name, const QLoggingCategory& category);
    Logging(const Logging& other);
    Logging& operator=(const Logging& other);
    virtual ~Logging() = default;

    LoggingLevel loggingLevel() const noexcept { return level_.load(std::memory_order_relaxed); }
    void setLoggingLevel(LoggingLevel level) noexcept { level_.store(level, std::memory_order_relaxed); }

    std::optional<QString> loggingName() const;
    void setLoggingName(const std::optional<QString>& name);

    // The category lines go to; "tolva.kit" unless set. Set once, before the object is shared.
    void setLoggingCategory(const QLoggingCategory& category) noexcept { category_ = &category; }
    const QLoggingCategory* loggingCategory() const noexcept { return category_; }

    void log(const QString& message, LogType type = LogType::debug) const;

private:
    QString lineName() const;

    std::atomic<LoggingLevel> level_{LoggingLevel::medium};
    const QLoggingCategory* category_ = nullptr;
    mutable std::mutex nameMutex_;
    std::optional<QString> name_;
};

} // namespace VeskKitCore
