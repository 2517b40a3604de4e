#pragma once

#include "TolvaCore/Shell/PreferenceTree.h"
#include "TolvaCore/Shell/SettingsEnvironment.h"

#include <memory>

// Node makers shared by the files that build the settings tree. Internal to TolvaCore/Shell.
namespace Tolva::SettingsTreeNodes {

using Kind = PreferenceNode::Kind;
using Environment = std::shared_ptr<const SettingsEnvironment>;

QString text(const char* key, const char* table);
PreferenceNodePtr node(Kind kind, const QString& title, const QString& key = {});
PreferenceNodePtr group(const QString& title, std::vector<PreferenceNodePtr> children,
                        std::optional<QString> description = std::nullopt);
PreferenceNodePtr section(const QString& title, const char* symbol, const QColor& color,
                          std::vector<PreferenceNodePtr> children);
PreferenceNodePtr toggle(const QString& title, const char* key, std::optional<QString> description = std::nullopt);
PreferenceNodePtr choice(const QString& title, const char* key, QStringList labels);
PreferenceNodePtr action(const QString& title, std::function<void()> run, bool enabled = true, bool destructive = false);
PreferenceNodePtr value(const QString& title, const QString& shown);
PreferenceNodePtr screen(const QString& title, PreferenceNode::Screen which, const QString& argument = {});
PreferenceNodePtr conditional(std::function<PreferenceNodePtr()> getter);
// The action, or nothing when it is empty.
std::function<void()> orNothing(std::function<void()> run);
// A Boolean setting as stored.
bool isOn(const char* key);
// A date as "abbreviated date, short time".
QString shortDateTime(const QDateTime& date);

// The colours the section icons and the highlight choices share.
QColor leafGreen();
QColor yellow();
QColor orange();
QColor strawberry();
QColor purple();
QColor systemBlue();

// The sections of the second top-level group made by the second file.
PreferenceNodePtr connectionsSection(const Environment& environment);
PreferenceNodePtr syncSection(const Environment& environment);
PreferenceNodePtr servicesSection(const Environment& environment);
// The Last.fm row: asks whether one is signed in and runs the sign-in flow; never reads the session key.
PreferenceNodePtr lastFmRow(const Environment& environment);
PreferenceNodePtr softwareUpdateSection(const Environment& environment);

} // namespace Tolva::SettingsTreeNodes
