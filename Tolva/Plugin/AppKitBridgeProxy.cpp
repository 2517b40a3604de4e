/*
 * Turns selector-style messages into Qt meta-object calls on the plug-in's object, and reads the
 * object's properties as typed values. A send goes through methodIndex, which maps the selector to
 * a method index or to -1, and the named messages at the end only fix a selector and pack its
 * arguments. The object is held by a QPointer, so once it is destroyed lookups find nothing, sends
 * yield none and values read as false or none.
 */
#include "Tolva/Plugin/AppKitBridgeProxy.h"

#include <QMetaMethod>
#include <QMetaObject>

#include <array>

namespace Tolva {

// The colons give the argument count and the text before the first colon the method name; later
// labels are dropped. So "setDocumentEdited:forWindowTitle:" looks for
// "setDocumentEdited(QVariant,QVariant)", and selectors that differ only in their later labels
// reach the same method.
int AppKitBridgeProxy::methodIndex(const QString& selector) const
{
    if (!instance_)
        return -1;
    const qsizetype arity = selector.count(QLatin1Char(':'));
    const QString name = selector.section(QLatin1Char(':'), 0, 0);
    // Three arguments are the most that send can pass: its array and its switch end there, so a
    // longer selector counts as not answered.
    if (name.isEmpty() || arity > 3)
        return -1;
    QStringList parameters;
    for (qsizetype i = 0; i < arity; ++i)
        parameters << QStringLiteral("QVariant");
    const QByteArray signature = (name + QLatin1Char('(') + parameters.join(QLatin1Char(',')) + QLatin1Char(')')).toLatin1();
    // The lookup compares whole signatures, so a method declared with a QString parameter instead
    // of a QVariant is not found.
    const int index = instance_->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature.constData()));
    if (index < 0)
        return -1;
    const QMetaMethod method = instance_->metaObject()->method(index);
    // Only what the plug-in offers on purpose: invokable methods and slots, never its signals.
    if (method.methodType() != QMetaMethod::Method && method.methodType() != QMetaMethod::Slot)
        return -1;
    return index;
}

bool AppKitBridgeProxy::answers(const QString& selector) const
{
    return methodIndex(selector) >= 0;
}

std::optional<QVariant> AppKitBridgeProxy::send(const QString& selector, const QVariantList& arguments) const
{
    const int index = methodIndex(selector);
    // The method found takes one argument for each colon, so a list of another length is skipped.
    // This also keeps the copy below inside the three values.
    if (index < 0 || arguments.size() != selector.count(QLatin1Char(':')))
        return std::nullopt;
    const QMetaMethod method = instance_->metaObject()->method(index);
    std::array<QVariant, 3> values;
    for (qsizetype i = 0; i < arguments.size(); ++i)
        values[std::size_t(i)] = arguments.at(i);
    QVariant answer;
    // Qt refuses a call whose return slot has another type than the method, so a method that does
    // not return QVariant is invoked without one. Its answer is then an invalid QVariant inside a
    // filled optional, which still means that it was sent.
    const bool returns = method.returnType() == QMetaType::QVariant;
    bool invoked = false;
    switch (arguments.size()) {
    case 0:
        invoked = returns ? method.invoke(instance_, Qt::DirectConnection, Q_RETURN_ARG(QVariant, answer))
                          : method.invoke(instance_, Qt::DirectConnection);
        break;
    case 1:
        invoked = returns ? method.invoke(instance_, Qt::DirectConnection, Q_RETURN_ARG(QVariant, answer), Q_ARG(QVariant, values[0]))
                          : method.invoke(instance_, Qt::DirectConnection, Q_ARG(QVariant, values[0]));
        break;
    case 2:
        invoked = returns ? method.invoke(instance_, Qt::DirectConnection, Q_RETURN_ARG(QVariant, answer),
                                          Q_ARG(QVariant, values[0]), Q_ARG(QVariant, values[1]))
                          : method.invoke(instance_, Qt::DirectConnection, Q_ARG(QVariant, values[0]), Q_ARG(QVariant, values[1]));
        break;
    default:
        invoked = returns ? method.invoke(instance_, Qt::DirectConnection, Q_RETURN_ARG(QVariant, answer),
                                          Q_ARG(QVariant, values[0]), Q_ARG(QVariant, values[1]), Q_ARG(QVariant, values[2]))
                          : method.invoke(instance_, Qt::DirectConnection, Q_ARG(QVariant, values[0]),
                                          Q_ARG(QVariant, values[1]), Q_ARG(QVariant, values[2]));
        break;
    }
    if (!invoked)
        return std::nullopt;
    return answer;
}

bool AppKitBridgeProxy::boolValue(const QString& key) const
{
    if (!instance_)
        return false;
    const QVariant value = instance_->property(key.toLatin1().constData());
    // The type is tested before the value, so a property holding 1 or "true" reads as false
    // instead of being converted. A missing property gives an invalid QVariant and reads as false
    // too.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<QString> AppKitBridgeProxy::stringValue(const QString& key) const
{
    if (!instance_)
        return std::nullopt;
    const QVariant value = instance_->property(key.toLatin1().constData());
    // No conversion here either: a number gives none, while an empty string is a value of its own.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QDateTime> AppKitBridgeProxy::dateValue(const QString& key) const
{
    if (!instance_)
        return std::nullopt;
    const QVariant value = instance_->property(key.toLatin1().constData());
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return value.toDateTime();
}

void AppKitBridgeProxy::configureMainWindowEffect(const QString& sceneIdentifier) const
{
    send(QStringLiteral("configureMainWindowEffectForSceneIdentifier:"), {sceneIdentifier});
}

void AppKitBridgeProxy::configureDockMenu(const QVariantMap& description) const
{
    send(QStringLiteral("configureDockMenu:"), {description});
}

void AppKitBridgeProxy::setDocumentEdited(bool edited, const QString& windowTitle) const
{
    send(QStringLiteral("setDocumentEdited:forWindowTitle:"), {edited, windowTitle});
}

bool AppKitBridgeProxy::growMainWindow(const QString& sceneIdentifier, double deltaWidth) const
{
    // True tells that the method was invoked, not that the window grew: whatever the plug-in
    // returns is dropped. Both values travel in one map because the selector has a single colon.
    return send(QStringLiteral("growMainWindow:"), {QVariantMap{{QStringLiteral("sceneIdentifier"), sceneIdentifier},
                                                                {QStringLiteral("deltaWidth"), deltaWidth}}})
        .has_value();
}

bool AppKitBridgeProxy::restoreMainWindow(const QString& sceneIdentifier) const
{
    return send(QStringLiteral("restoreMainWindow:"),
                {QVariantMap{{QStringLiteral("sceneIdentifier"), sceneIdentifier}}})
        .has_value();
}

void AppKitBridgeProxy::setUpdateChannel(const QString& channel) const
{
    send(QStringLiteral("setUpdateChannel:"), {channel});
}

void AppKitBridgeProxy::checkForUpdates() const
{
    // The colon in the selector calls for one argument, so an invalid QVariant fills the place;
    // with an empty list send would skip the message.
    send(QStringLiteral("checkForUpdates:"), {QVariant()});
}

} // namespace Tolva
