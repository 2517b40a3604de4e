#pragma once

#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaModel/Library/LibrarySection.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace Tolva {

// What the compact layout asks for by name: the home page ("Hello"), a library section's root (its
// raw value, "Songs"...), the More page ("More", with the sections listed under More), an artist's or
// an album's page ("ArtistDetail", "AlbumDetail", with the entity) and the player ("Player").
struct CompactScreenRequest {
    QString name;
    MediaEntityPtr entity;
    QImage artwork;
    std::vector<LibrarySection> sections;
};

// The pages that show one entity; the compact layout compares them before pushing another.
class EntityPage {
public:
    virtual ~EntityPage() = default;
    virtual QString pageName() const = 0;
    virtual MediaEntityPtr entity() const = 0;
};

// Screens are made by the subsystem that owns them, through the factory it installs for its name at
// launch; a name without a factory gets a placeholder pane that says which screen will be there.
// GUI thread only.
namespace CompactScreens {
using Factory = std::function<QWidget*(const CompactScreenRequest& request)>;
void setFactory(const QString& name, Factory factory);
// The screen carries its name in the property below.
QWidget* make(const CompactScreenRequest& request);
inline constexpr const char* screenNameProperty = "compactScreenName";
// The title a screen of the name starts with: the localised section name, the home tab's name, "More".
QString defaultTitle(const CompactScreenRequest& request);
} // namespace CompactScreens

// Stands in for a screen whose subsystem has not installed it.
class PlaceholderPane : public QWidget, public EntityPage {
    Q_OBJECT
public:
    explicit PlaceholderPane(const CompactScreenRequest& request, QWidget* parent = nullptr);

    QString pageName() const override { return request_.name; }
    MediaEntityPtr entity() const override { return request_.entity; }
    const CompactScreenRequest& request() const { return request_; }

private:
    CompactScreenRequest request_;
};

} // namespace Tolva
