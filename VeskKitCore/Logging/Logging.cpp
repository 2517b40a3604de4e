/*
 * Sends log lines either to an installed sink or to Qt's logging categories. A Logging object
 * supplies its level, category and name, drops what nobody would see, and passes the rest to the
 * shared DLogger. Without a sink, Qt's category rules decide what is written; with one, the
 * LoggingLevel decides and the sink receives a finished line with a timestamp. Level off silences
 * both routes. Locks guard the sink and each object's name.
 */
#include "VeskKitCore/Logging/Logging.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <typeinfo>
#include <utility>

namespace VeskKitCore {

namespace {

// Read in both directions, by nameOf() and valueOf(), so a name changed here changes what is
// written and what is accepted.
const std::array<std::pair<LoggingLevel, QLatin1String>, 3> levelNames{{
    {LoggingLevel::off, QLatin1String("off")},
    {LoggingLevel::medium, QLatin1String("medium")},
    {LoggingLevel::all, QLatin1String("all")},
}};

const std::array<std::pair<LogType, QLatin1String>, 4> typeNames{{
    {LogType::debug, QLatin1String("debug")},
    {LogType::info, QLatin1String("info")},
    {LogType::warning, QLatin1String("warning")},
    {LogType::error, QLatin1String("error")},
}};

// A value that is not in the table gives a null string.
template <typename Enum, std::size_t N>
QString nameOf(const std::array<std::pair<Enum, QLatin1String>, N>& names, Enum value)
{
    for (const auto& [candidate, name] : names) {
        if (candidate == value)
            return name;
    }
    return {};
}

// The match is exact and case-sensitive: "medium" is found, "Medium" gives none.
template <typename Enum, std::size_t N>
std::optional<Enum> valueOf(const std::array<std::pair<Enum, QLatin1String>, N>& names, const QString& raw)
{
    for (const auto& [value, name] : names) {
        if (raw == name)
            return value;
    }
    return std::nullopt;
}

// "Tolva::SongRefManager" reads as "SongRefManager".
QString unqualifiedTypeName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence the free() below, which also accepts
    // the null of a failed call.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    const qsizetype lastSeparator = name.lastIndexOf(QLatin1String("::"));
    // In "Tolva::SongRefManager" the last separator is at 5, so the name starts at 7.
    return lastSeparator < 0 ? name : name.mid(lastSeparator + 2);
}

} // namespace

QString rawValue(LoggingLevel level)
{
    return nameOf(levelNames, level);
}

QString rawValue(LogType type)
{
    return nameOf(typeNames, type);
}

std::optional<LoggingLevel> loggingLevelFromRawValue(const QString& raw)
{
    return valueOf(levelNames, raw);
}

std::optional<LogType> logTypeFromRawValue(const QString& raw)
{
    return valueOf(typeNames, raw);
}

DLogger& DLogger::shared()
{
    // Never destroyed: components may log from other statics' destructors.
    static DLogger* logger = new DLogger;
    return *logger;
}

bool DLogger::admits(LoggingLevel level, LogType type)
{
    switch (level) {
    case LoggingLevel::off:
        return false;
    case LoggingLevel::medium:
        return type == LogType::warning || type == LogType::error;
    case LoggingLevel::all:
        return true;
    }
    // Reached only by a value outside the enum, which is refused.
    return false;
}

QString DLogger::formatLine(const QDateTime& time, const QString& name, LogType type, const QString& message)
{
    // Passing all four strings in one arg() call fills the places in a single pass, so a "%1"
    // inside a name or message stays as it is.
    return QStringLiteral("%1 [%2] %3: %4").arg(time.toString(timestampFormat), name, rawValue(type), message);
}

void DLogger::setSink(Sink sink)
{
    std::lock_guard lock(mutex_);
    // An empty function counts as no sink. Shared ownership keeps a replaced sink alive until the
    // calls already running in it return.
    sink_ = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    // Stored while the lock is held, so that two threads setting sinks cannot leave the flag and
    // the pointer disagreeing.
    hasSink_.store(sink_ != nullptr, std::memory_order_release);
}

namespace {

void writeThroughQt(const QLoggingCategory& category, const QString& name, LogType type, const QString& message)
{
    // Built without a file or line; the name in brackets tells where a message came from.
    const QMessageLogger logger;
    switch (type) {
    case LogType::debug:
        if (category.isDebugEnabled())
            logger.debug(category).noquote() << QLatin1Char('[') + name + QLatin1String("] ") + message;
        return;
    case LogType::info:
        if (category.isInfoEnabled())
            logger.info(category).noquote() << QLatin1Char('[') + name + QLatin1String("] ") + message;
        return;
    case LogType::warning:
        if (category.isWarningEnabled())
            logger.warning(category).noquote() << QLatin1Char('[') + name + QLatin1String("] ") + message;
        return;
    case LogType::error:
        if (category.isCriticalEnabled())
            logger.critical(category).noquote() << QLatin1Char('[') + name + QLatin1String("] ") + message;
        return;
    }
}

} // namespace

void DLogger::log(const QString& name, LoggingLevel level, const QString& message, LogType type,
                  const QLoggingCategory* category)
{
    if (level == LoggingLevel::off)
        return;
    // On this route LoggingLevel::medium filters nothing; only the category's switches count.
    if (!hasSink()) {
        writeThroughQt(category ? *category : Log::kit(), name, type, message);
        return;
    }
    if (!admits(level, type))
        return;
    std::shared_ptr<const Sink> sink;
    {
        // The sink may have been removed since the hasSink() test, so the copy can be null, and
        // the line is then dropped.
        std::lock_guard lock(mutex_);
        sink = sink_;
    }
    // Called outside the lock, so a sink may log or replace itself.
    if (sink)
        (*sink)(formatLine(Clock::current().now().toLocalTime(), name, type, message));
}

// The category is kept by address, so it must outlive this object and its copies.
Logging::Logging(const QString& name, const QLoggingCategory& category) : category_(&category)
{
    setLoggingName(name);
}

// The name is read through the getter, under the other object's lock; the new object starts with
// its own mutex.
Logging::Logging(const Logging& other)
    : level_(other.loggingLevel())
    , category_(other.category_)
    , name_(other.loggingName())
{
}

Logging& Logging::operator=(const Logging& other)
{
    if (this != &other) {
        setLoggingLevel(other.loggingLevel());
        category_ = other.category_;
        // The getter releases the other object's lock before the setter takes this one's, so two
        // objects assigned to each other at once cannot deadlock.
        setLoggingName(other.loggingName());
    }
    return *this;
}

std::optional<QString> Logging::loggingName() const
{
    std::lock_guard lock(nameMutex_);
    return name_;
}

void Logging::setLoggingName(const std::optional<QString>& name)
{
    std::lock_guard lock(nameMutex_);
    name_ = name;
}

void Logging::log(const QString& message, LogType type) const
{
    DLogger& logger = DLogger::shared();
    const LoggingLevel level = loggingLevel();
    if (level == LoggingLevel::off)
        return;
    const QLoggingCategory& category = category_ ? *category_ : Log::kit();
    // The usual case, a debug line nobody switched on, formats nothing.
    if (!logger.hasSink()) {
        const bool enabled = type == LogType::debug ? category.isDebugEnabled()
                             : type == LogType::info ? category.isInfoEnabled()
                                                     : category.isWarningEnabled();
        if (!enabled)
            return;
    }
    // The name is looked up last, because that takes a lock and may demangle a type name, which
    // lines dropped above should not pay for.
    logger.log(lineName(), level, message, type, &category);
}

QString Logging::lineName() const
{
    // A name that is set wins even when it is an empty string; only an absent one falls back to
    // the type's name.
    if (std::optional<QString> name = loggingName())
        return *name;
    return unqualifiedTypeName(typeid(*this));
}

} // namespace VeskKitCore
